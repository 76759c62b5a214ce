#include "usbenum.h"

#include <cfgmgr32.h>
#include <setupapi.h>
#include <usb.h>
#include <usbioctl.h>
#include <usbiodef.h>
#include <usbuser.h>

#include "deviceinterfaces.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "hiddevices.h"
#include "log.h"

namespace {

// The steps of the walk that can fail; a failure logs "OOPS at usbenum:<step>".
enum UsbWalkStep : unsigned {
    STEP_CONTROLLER_SET = 1,
    STEP_CONTROLLER_DETAIL = 2,
    STEP_CONTROLLER_HARDWARE_ID = 3,
    STEP_CONTROLLER_OPEN = 4,
    STEP_HCD_DRIVERKEY_SIZE = 10,
    STEP_HCD_DRIVERKEY = 11,
    STEP_CONTROLLER_PROPERTIES = 12,
    STEP_CONTROLLER_PCI = 13,
    STEP_POWER_MAP = 14,
    STEP_BUS_NUMBER = 15,
    STEP_BUS_ADDRESS = 16,
    STEP_CONTROLLER_INFO = 17,
    STEP_ROOT_HUB_NAME = 18,
    STEP_ROOT_HUB_NAME_LENGTH = 19,
    STEP_HUB_PROPERTIES = 20,
    STEP_HUB_OPEN = 30,
    STEP_HUB_PATH = 31,
    STEP_NODE_INFORMATION = 32,
    STEP_HUB_INFORMATION_EX = 33,
    STEP_HUB_CAPABILITIES = 34,
    STEP_HUB_TOO_DEEP = 35,
    STEP_HUB_AGAIN = 36,
    STEP_PORT_CONNECTOR_SIZE = 40,
    STEP_PORT_CONNECTOR = 41,
    STEP_CONNECTION_V2 = 42,
    STEP_CONNECTION_EX = 43,
    STEP_CONNECTION = 44,
    STEP_CONNECTION_DRIVERKEY = 45,
    STEP_DEVICE_PROPERTIES = 46,
    STEP_CONFIG_DESCRIPTOR = 47,
    STEP_BOS_DESCRIPTOR = 48,
    STEP_CONNECTION_NAME = 49,
    STEP_CONNECTION_NAME_LENGTH = 50,
    STEP_NODE_ALLOCATION = 60,
    STEP_PROPERTY_SIZE = 61,
    STEP_INSTANCE_ID_SIZE = 62,
    STEP_TOO_MANY_DEVICES = 63,
    STEP_DEVICE_LISTED_AGAIN = 70,
    STEP_DEVICE_NOT_ON_HUB = 71,
};

void oops(UsbWalkStep step) {
    logMessage(LOG_ERROR, "OOPS at %s:%u\n", "usbenum", static_cast<unsigned>(step));
}

// Longest hub name whose "\\.\" path fits a MAX_PATH buffer.
const size_t kMaxHubNameLength = MAX_PATH - 4 - 1;
// Longest driver key name taken.
const size_t kMaxDriverKeyLength = 1024;
// Pipes the extended connection information has room for: a device has at
// most 15 IN and 15 OUT endpoints besides its default pipe (USB 2.0, 5.3.1.2).
const size_t kMaxPipes = 30;
// External hubs below a root hub: USB allows seven tiers, the root hub the
// first and a device the last (USB 2.0, 4.1.1).
const int kMaxHubDepth = 5;
// Longest registry property taken, in bytes with its end: a list of
// hardware IDs (REGSTR_VAL_MAX_HCID_LEN), the longest of the texts the walk
// reads (an INF line, a service or class name, a driver key are shorter).
const DWORD kMaxPropertyBytes = 1024;
// Devices below one host controller: USB gives a controller's bus 127
// device addresses, hubs included (USB 2.0, 9.4.6).
const unsigned kMaxDevicesPerController = 127;
// Largest port connector record taken: the record with a companion hub
// name as long as any hub name taken.
const size_t kMaxPortConnectorLength = offsetof(USB_PORT_CONNECTOR_PROPERTIES, CompanionHubSymbolicLinkName) +
                                       (kMaxHubNameLength + 1) * sizeof(WCHAR);

std::string lowerCase(const char* text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool equalNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

void freeDeviceProperties(UsbDeviceProperties* p) {
    if (p == nullptr)
        return;
    std::free(p->instanceId);
    std::free(p->description);
    std::free(p->hardwareId);
    std::free(p->service);
    std::free(p->setupClass);
    std::free(p->friendlyName);
    std::free(p);
}

// `count` wide characters as a new ANSI text.
char* wideToAnsi(const WCHAR* wide, int count) {
    if (count == 0)
        return static_cast<char*>(std::calloc(1, 1));
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return nullptr;
    char* text = static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (text != nullptr && WideCharToMultiByte(CP_ACP, 0, wide, count, text, n, nullptr, nullptr) != n) {
        std::free(text);
        return nullptr;
    }
    return text;
}

// The wide name at `nameOffset` of an answer of `bytes` bytes, up to its
// terminator or the end of the answer.
char* nameFrom(const void* buffer, size_t nameOffset, size_t bytes) {
    if (bytes <= nameOffset)
        return nullptr;
    const auto* wide = reinterpret_cast<const WCHAR*>(static_cast<const char*>(buffer) + nameOffset);
    const size_t count = (bytes - nameOffset) / sizeof(WCHAR);
    size_t length = 0;
    while (length < count && wide[length] != 0)
        ++length;
    return wideToAnsi(wide, static_cast<int>(length));
}

// A status field of a driver's answer as the number it holds: a driver may
// write any value there, not only those its type names.
ULONG numberAt(const void* record, size_t offset) {
    ULONG value = 0;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

bool ioctl(HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
    DWORD n = 0;
    const BOOL ok = DeviceIoControl(h, code, in, inSize, out, outSize, &n, nullptr);
    if (returned != nullptr)
        *returned = n;
    return ok != FALSE;
}

// A record a hub fills whole for an IOCTL whose input is that record, or null
// (with the step's line logged) when the hub does not give it.
template <class Record>
Record* queryHubRecord(HANDLE hub, DWORD code, UsbWalkStep step) {
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    DWORD n = 0;
    if (record == nullptr || !ioctl(hub, code, record, sizeof *record, record, sizeof *record, &n) ||
        n < sizeof *record) {
        oops(step);
        std::free(record);
        return nullptr;
    }
    return record;
}

// A registry property of a device as a new text; null when it cannot be read.
char* readDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property) {
    DWORD required = 0;
    SetupDiGetDeviceRegistryPropertyA(set, info, property, nullptr, nullptr, 0, &required);
    if (required == 0)
        return nullptr;
    if (required > kMaxPropertyBytes) {
        oops(STEP_PROPERTY_SIZE);
        return nullptr;
    }
    // A byte more than asked for, always zero: a value stored without its end still ends.
    char* buffer = static_cast<char*>(std::calloc(size_t{required} + 1, 1));
    if (buffer == nullptr)
        return nullptr;
    if (!SetupDiGetDeviceRegistryPropertyA(set, info, property, nullptr, reinterpret_cast<PBYTE>(buffer),
                                           required, nullptr)) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

// The present device, of any class, whose driver key equals `driverKey`.
bool findDeviceByDriverKey(const char* driverKey, HDEVINFO* setOut, SP_DEVINFO_DATA* infoOut) {
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (!SetupDiEnumDeviceInfo(set, index, &info))
            break;
        char* key = readDeviceProperty(set, &info, SPDRP_DRIVER);
        const bool match = key != nullptr && equalNoCase(key, driverKey);
        std::free(key);
        if (match) {
            *setOut = set;
            *infoOut = info;
            return true;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return false;
}

UsbDeviceProperties* driverKeyToProperties(const char* driverKey) {
    if (driverKey == nullptr)
        return nullptr;
    HDEVINFO set;
    SP_DEVINFO_DATA info;
    if (!findDeviceByDriverKey(driverKey, &set, &info))
        return nullptr;
    auto* p = static_cast<UsbDeviceProperties*>(std::calloc(1, sizeof(UsbDeviceProperties)));
    bool ok = p != nullptr;
    if (ok) {
        DWORD required = 0;
        SetupDiGetDeviceInstanceIdA(set, &info, nullptr, 0, &required);
        if (required > MAX_DEVICE_ID_LEN) // the configuration manager's bound, its end included
            oops(STEP_INSTANCE_ID_SIZE);
        else if (required > 0)
            p->instanceId = static_cast<char*>(std::calloc(size_t{required} + 1, 1));
        ok = p->instanceId != nullptr &&
             SetupDiGetDeviceInstanceIdA(set, &info, p->instanceId, required, nullptr) != FALSE;
    }
    if (ok) {
        p->description = readDeviceProperty(set, &info, SPDRP_DEVICEDESC);
        ok = p->description != nullptr;
    }
    if (ok) {
        p->friendlyName = readDeviceProperty(set, &info, SPDRP_FRIENDLYNAME);
        p->hardwareId = readDeviceProperty(set, &info, SPDRP_HARDWAREID);
        p->service = readDeviceProperty(set, &info, SPDRP_SERVICE);
        p->setupClass = readDeviceProperty(set, &info, SPDRP_CLASS);
        DWORD address = 0;
        ok = SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_ADDRESS, nullptr,
                                               reinterpret_cast<PBYTE>(&address), sizeof address,
                                               nullptr) != FALSE;
        p->address = address;
    }
    SetupDiDestroyDeviceInfoList(set);
    if (!ok) {
        freeDeviceProperties(p);
        return nullptr;
    }
    return p;
}

UsbDeviceProperties* hubNameToProperties(const char* hubName) {
    char path[MAX_PATH];
    if (!hubDevicePath(hubName, -1, path, sizeof path))
        return nullptr;
    path[2] = '?';
    char* driverKey = nullptr;
    forEachDeviceInterface(GUID_DEVINTERFACE_USB_HUB, [&](HDEVINFO set, SP_DEVINFO_DATA& info, const char* devicePath) {
        if (!equalNoCase(devicePath, path))
            return false;
        driverKey = readDeviceProperty(set, &info, SPDRP_DRIVER);
        return driverKey != nullptr;
    });
    UsbDeviceProperties* p = driverKeyToProperties(driverKey);
    std::free(driverKey);
    return p;
}

UsbNode* newNode(UsbNodeKind kind) {
    auto* node = static_cast<UsbNode*>(std::calloc(1, sizeof(UsbNode)));
    if (node == nullptr)
        oops(STEP_NODE_ALLOCATION);
    else
        node->kind = kind;
    return node;
}

void append(UsbNode** list, UsbNode* node) {
    while (*list != nullptr)
        list = &(*list)->next;
    *list = node;
}

// A name request answered in the layout {[ULONG ConnectionIndex,] ULONG
// ActualLength, WCHAR Name[]}: the size first, then the name. A name longer
// than `maxLength` characters is refused.
char* readName(HANDLE h, DWORD code, ULONG connectionIndex, size_t lengthOffset, size_t nameOffset,
               size_t maxLength, UsbWalkStep step, UsbWalkStep lengthStep) {
    struct {
        ULONG first;
        ULONG second;
        WCHAR name[4];
    } probe;
    std::memset(&probe, 0, sizeof probe);
    probe.first = connectionIndex;
    DWORD n = 0;
    if (!ioctl(h, code, &probe, sizeof probe, &probe, sizeof probe, &n) || n < lengthOffset + sizeof(ULONG)) {
        oops(step);
        return nullptr;
    }
    ULONG actual = 0;
    std::memcpy(&actual, reinterpret_cast<char*>(&probe) + lengthOffset, sizeof actual);
    if (actual <= nameOffset || (actual - nameOffset) / sizeof(WCHAR) > maxLength + 1) {
        oops(lengthStep);
        return nullptr;
    }
    void* buffer = std::calloc(actual, 1);
    if (buffer == nullptr) {
        oops(step);
        return nullptr;
    }
    std::memcpy(buffer, &connectionIndex, sizeof connectionIndex);
    char* name = nullptr;
    if (ioctl(h, code, buffer, actual, buffer, actual, &n))
        name = nameFrom(buffer, nameOffset, n);
    std::free(buffer);
    if (name == nullptr)
        oops(step);
    return name;
}

// A GET_DESCRIPTOR request to the device on a port: the request block with
// the descriptor after it, or null. `*dataBytes` is the descriptor's length
// as answered: at least the four bytes that hold its type and total length.
USB_DESCRIPTOR_REQUEST* getDescriptor(HANDLE hub, ULONG connectionIndex, UCHAR type, USHORT length,
                                      size_t* dataBytes) {
    const DWORD size = static_cast<DWORD>(offsetof(USB_DESCRIPTOR_REQUEST, Data) + length);
    auto* request = static_cast<USB_DESCRIPTOR_REQUEST*>(std::calloc(1, size));
    if (request == nullptr)
        return nullptr;
    request->ConnectionIndex = connectionIndex;
    request->SetupPacket.bmRequest = 0x80;
    request->SetupPacket.bRequest = USB_REQUEST_GET_DESCRIPTOR;
    request->SetupPacket.wValue = static_cast<USHORT>(type << 8);
    request->SetupPacket.wLength = length;
    DWORD n = 0;
    if (!ioctl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, request, size, request, size, &n) ||
        n < offsetof(USB_DESCRIPTOR_REQUEST, Data) + 4 || request->Data[1] != type) {
        std::free(request);
        return nullptr;
    }
    *dataBytes = n - offsetof(USB_DESCRIPTOR_REQUEST, Data);
    return request;
}

USHORT totalLength(const USB_DESCRIPTOR_REQUEST* request) {
    return static_cast<USHORT>(request->Data[2] | (request->Data[3] << 8));
}

// A descriptor that gives its whole length in wTotalLength (configuration,
// BOS): its head first, then the whole of it. The whole is kept only when it
// is of the type asked, as long as the head said, and says so itself.
template <class Head>
USB_DESCRIPTOR_REQUEST* getWholeDescriptor(HANDLE hub, ULONG connectionIndex, UCHAR type) {
    size_t answered = 0;
    USB_DESCRIPTOR_REQUEST* request = getDescriptor(hub, connectionIndex, type, sizeof(Head), &answered);
    if (request == nullptr)
        return nullptr;
    const USHORT total = totalLength(request);
    std::free(request);
    if (total < sizeof(Head))
        return nullptr;
    request = getDescriptor(hub, connectionIndex, type, total, &answered);
    if (request != nullptr && (answered < total || totalLength(request) != total)) {
        std::free(request);
        return nullptr;
    }
    return request;
}

USB_DESCRIPTOR_REQUEST* getConfigDescriptor(HANDLE hub, ULONG connectionIndex) {
    return getWholeDescriptor<USB_CONFIGURATION_DESCRIPTOR>(hub, connectionIndex, USB_CONFIGURATION_DESCRIPTOR_TYPE);
}

USB_DESCRIPTOR_REQUEST* getBosDescriptor(HANDLE hub, ULONG connectionIndex) {
    return getWholeDescriptor<USB_BOS_DESCRIPTOR>(hub, connectionIndex, USB_BOS_DESCRIPTOR_TYPE);
}

// What one walk of the tree has seen: the names of the hubs it walked, in
// lower case (Windows compares them without case), so that none is walked
// twice; and the devices found below the present host controller, so that
// the walk ends where its bus has no address left.
struct Walk {
    std::set<std::string> hubs;
    unsigned devices = 0;
    bool full = false;
};

void enumerateHub(Walk& walk, UsbNode** parentChildren, UsbNodeKind kind, char* hubName,
                  UsbDeviceProperties* properties, UsbNode* shell, int depth);

// The connection information of a port (extended, or the plain form
// converted), or null.
// Whether an answer of `bytes` bytes holds a connection record of `head`
// bytes and the pipes it counts.
bool holdsPipes(DWORD bytes, size_t head, ULONG pipes) {
    return bytes >= head && pipes <= (bytes - head) / sizeof(USB_PIPE_INFO);
}

USB_NODE_CONNECTION_INFORMATION_EX* connectionInformation(HANDLE hub, ULONG index) {
    const DWORD size =
        static_cast<DWORD>(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + kMaxPipes * sizeof(USB_PIPE_INFO));
    auto* info = static_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(std::calloc(1, size));
    if (info == nullptr) {
        oops(STEP_CONNECTION_EX);
        return nullptr;
    }
    info->ConnectionIndex = index;
    DWORD n = 0;
    if (ioctl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info, size, info, size, &n) &&
        holdsPipes(n, sizeof *info, info->NumberOfOpenPipes))
        return info;
    oops(STEP_CONNECTION_EX);
    std::memset(info, 0, size);
    auto* plain = static_cast<USB_NODE_CONNECTION_INFORMATION*>(std::calloc(1, size));
    if (plain != nullptr) {
        plain->ConnectionIndex = index;
        if (ioctl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, plain, size, plain, size, &n) &&
            holdsPipes(n, sizeof *plain, plain->NumberOfOpenPipes)) {
            info->ConnectionIndex = plain->ConnectionIndex;
            info->DeviceDescriptor = plain->DeviceDescriptor;
            info->CurrentConfigurationValue = plain->CurrentConfigurationValue;
            info->Speed = plain->LowSpeed ? UsbLowSpeed : UsbFullSpeed;
            info->DeviceIsHub = plain->DeviceIsHub;
            info->DeviceAddress = plain->DeviceAddress;
            info->NumberOfOpenPipes = plain->NumberOfOpenPipes;
            std::memcpy(reinterpret_cast<char*>(info) + offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionStatus),
                        reinterpret_cast<const char*>(plain) + offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus),
                        sizeof(ULONG));
            std::memcpy(info->PipeList, plain->PipeList, plain->NumberOfOpenPipes * sizeof(USB_PIPE_INFO));
            std::free(plain);
            return info;
        }
        std::free(plain);
    }
    oops(STEP_CONNECTION);
    std::free(info);
    return nullptr;
}

USB_PORT_CONNECTOR_PROPERTIES* portConnectorProperties(HANDLE hub, ULONG index) {
    USB_PORT_CONNECTOR_PROPERTIES probe;
    std::memset(&probe, 0, sizeof probe);
    probe.ConnectionIndex = index;
    DWORD n = 0;
    if (!ioctl(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, &probe, sizeof probe, &probe, sizeof probe,
               &n) ||
        n < sizeof probe || probe.ActualLength < sizeof probe ||
        probe.ActualLength > kMaxPortConnectorLength) {
        oops(STEP_PORT_CONNECTOR_SIZE);
        return nullptr;
    }
    // A character more than asked for, always zero: the companion hub's
    // name ends within the record whatever the hub wrote.
    auto* p = static_cast<USB_PORT_CONNECTOR_PROPERTIES*>(std::calloc(1, probe.ActualLength + sizeof(WCHAR)));
    if (p == nullptr) {
        oops(STEP_PORT_CONNECTOR);
        return nullptr;
    }
    p->ConnectionIndex = index;
    // The second answer's length is checked as the first's, and against the
    // record it was given: a length the record cannot hold is refused.
    if (!ioctl(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, p, probe.ActualLength, p, probe.ActualLength,
               &n) ||
        n < sizeof *p || p->ActualLength < sizeof *p || p->ActualLength > probe.ActualLength) {
        oops(STEP_PORT_CONNECTOR);
        std::free(p);
        return nullptr;
    }
    return p;
}

USB_NODE_CONNECTION_INFORMATION_EX_V2* connectionInformationV2(HANDLE hub, ULONG index) {
    auto* v2 = static_cast<USB_NODE_CONNECTION_INFORMATION_EX_V2*>(
        std::calloc(1, sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2)));
    if (v2 == nullptr) {
        oops(STEP_CONNECTION_V2);
        return nullptr;
    }
    v2->ConnectionIndex = index;
    v2->Length = sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2);
    v2->SupportedUsbProtocols.Usb300 = 1;
    DWORD n = 0;
    if (!ioctl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, v2, sizeof *v2, v2, sizeof *v2, &n) ||
        n < sizeof *v2) {
        oops(STEP_CONNECTION_V2);
        std::free(v2);
        return nullptr;
    }
    return v2;
}

// The ports of a hub `depth` hubs below its root hub (0: the root hub).
void enumerateHubPorts(Walk& walk, HANDLE hub, ULONG ports, UsbNode** children, int depth) {
    for (ULONG index = 1; index <= ports && !walk.full; ++index) {
        USB_PORT_CONNECTOR_PROPERTIES* connector = portConnectorProperties(hub, index);
        USB_NODE_CONNECTION_INFORMATION_EX_V2* v2 = connectionInformationV2(hub, index);
        USB_NODE_CONNECTION_INFORMATION_EX* info = connectionInformation(hub, index);
        if (info == nullptr) {
            std::free(connector);
            std::free(v2);
            continue;
        }
        const ULONG status = numberAt(info, offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionStatus));
        if (status != NoDeviceConnected || info->DeviceIsHub) {
            // One more device on the bus: past its last address the walk of
            // this controller ends, keeping what it has found.
            if (walk.devices == kMaxDevicesPerController) {
                oops(STEP_TOO_MANY_DEVICES);
                walk.full = true;
                std::free(info);
                std::free(connector);
                std::free(v2);
                return;
            }
            ++walk.devices;
        }
        if (v2 != nullptr && v2->Flags.DeviceIsOperatingAtSuperSpeedOrHigher && info->Speed == UsbHighSpeed)
            info->Speed = UsbSuperSpeed;
        char* driverKey = nullptr;
        UsbDeviceProperties* properties = nullptr;
        if (status != NoDeviceConnected) {
            driverKey = readName(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, index,
                                 offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, ActualLength),
                                 offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName),
                                 kMaxDriverKeyLength, STEP_CONNECTION_DRIVERKEY, STEP_CONNECTION_DRIVERKEY);
            if (driverKey != nullptr) {
                properties = driverKeyToProperties(driverKey);
                if (properties == nullptr)
                    oops(STEP_DEVICE_PROPERTIES);
            }
        }
        USB_DESCRIPTOR_REQUEST* config = nullptr;
        USB_DESCRIPTOR_REQUEST* bos = nullptr;
        if (status == DeviceConnected) {
            config = getConfigDescriptor(hub, index);
            if (config == nullptr)
                oops(STEP_CONFIG_DESCRIPTOR);
            if (info->DeviceDescriptor.bcdUSB > 0x0200) {
                bos = getBosDescriptor(hub, index);
                if (bos == nullptr)
                    oops(STEP_BOS_DESCRIPTOR);
            }
        }
        UsbNode* node = newNode(info->DeviceIsHub ? USB_NODE_HUB : USB_NODE_DEVICE);
        if (node == nullptr) {
            std::free(info);
            std::free(connector);
            std::free(v2);
            std::free(driverKey);
            freeDeviceProperties(properties);
            std::free(config);
            std::free(bos);
            continue;
        }
        node->connectionIndex = index;
        node->connectionInformation = info;
        node->connectionInformationV2 = v2;
        node->portConnectorProperties = connector;
        node->driverKey = driverKey;
        node->configDescriptor = config;
        node->bosDescriptor = bos;
        if (info->DeviceIsHub) {
            char* name = readName(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, index,
                                  offsetof(USB_NODE_CONNECTION_NAME, ActualLength),
                                  offsetof(USB_NODE_CONNECTION_NAME, NodeName), kMaxHubNameLength,
                                  STEP_CONNECTION_NAME, STEP_CONNECTION_NAME_LENGTH);
            if (name == nullptr) {
                freeDeviceProperties(properties);
                freeUsbTree(node);
                continue;
            }
            enumerateHub(walk, children, USB_NODE_HUB, name, properties, node, depth + 1);
        } else {
            node->properties = properties;
            append(children, node);
        }
    }
}

// Builds a hub's node (in `shell` when the hub sits on a port) and its ports,
// and links it into `parentChildren`. Takes `hubName` and `properties`. A
// hub deeper than USB allows, or one already walked (a driver that names a
// hub above it as the one on its port), is left out.
void enumerateHub(Walk& walk, UsbNode** parentChildren, UsbNodeKind kind, char* hubName,
                  UsbDeviceProperties* properties, UsbNode* shell, int depth) {
    UsbNode* node = shell != nullptr ? shell : newNode(kind);
    if (node == nullptr) {
        std::free(hubName);
        freeDeviceProperties(properties);
        return;
    }
    node->kind = kind;
    node->hubName = hubName;
    node->properties = properties;
    if (depth > kMaxHubDepth) {
        oops(STEP_HUB_TOO_DEEP);
        freeUsbTree(node);
        return;
    }
    if (!walk.hubs.insert(lowerCase(hubName)).second) {
        oops(STEP_HUB_AGAIN);
        freeUsbTree(node);
        return;
    }
    char path[MAX_PATH];
    if (!hubDevicePath(hubName, -1, path, sizeof path)) {
        oops(STEP_HUB_PATH);
        freeUsbTree(node);
        return;
    }
    HANDLE hub = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hub == INVALID_HANDLE_VALUE) {
        oops(STEP_HUB_OPEN);
        freeUsbTree(node);
        return;
    }
    auto* information = static_cast<USB_NODE_INFORMATION*>(std::calloc(1, sizeof(USB_NODE_INFORMATION)));
    DWORD n = 0;
    if (information == nullptr ||
        !ioctl(hub, IOCTL_USB_GET_NODE_INFORMATION, information, sizeof *information, information,
               sizeof *information, &n) ||
        n < sizeof *information) {
        oops(STEP_NODE_INFORMATION);
        std::free(information);
        CloseHandle(hub);
        freeUsbTree(node);
        return;
    }
    node->nodeInformation = information;
    node->hubInformationEx =
        queryHubRecord<USB_HUB_INFORMATION_EX>(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, STEP_HUB_INFORMATION_EX);
    node->hubCapabilities =
        queryHubRecord<USB_HUB_CAPABILITIES_EX>(hub, IOCTL_USB_GET_HUB_CAPABILITIES_EX, STEP_HUB_CAPABILITIES);
    append(parentChildren, node);
    enumerateHubPorts(walk, hub, information->u.HubInformation.HubDescriptor.bNumberOfPorts, &node->children,
                      depth);
    CloseHandle(hub);
}

// A USB user request (IOCTL_USB_USER_REQUEST) answered whole and with success.
bool userRequest(HANDLE controller, USBUSER_REQUEST_HEADER* request, DWORD size) {
    DWORD n = 0;
    return ioctl(controller, IOCTL_USB_USER_REQUEST, request, size, request, size, &n) && n >= size &&
           numberAt(request, offsetof(USBUSER_REQUEST_HEADER, UsbUserStatusCode)) == UsbUserSuccess;
}

void enumerateHostController(Walk& walk, UsbNode** list, HANDLE controller, HDEVINFO set,
                             SP_DEVINFO_DATA* info) {
    char* driverKey = readName(controller, IOCTL_GET_HCD_DRIVERKEY_NAME, 0, 0,
                               offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName), kMaxDriverKeyLength,
                               STEP_HCD_DRIVERKEY, STEP_HCD_DRIVERKEY_SIZE);
    if (driverKey == nullptr)
        return;
    for (UsbNode* n = *list; n != nullptr; n = n->next) {
        if (n->driverKey != nullptr && equalNoCase(n->driverKey, driverKey)) {
            std::free(driverKey);
            return; // the same controller again
        }
    }
    UsbNode* node = newNode(USB_NODE_HOST_CONTROLLER);
    if (node == nullptr) {
        std::free(driverKey);
        return;
    }
    node->driverKey = driverKey;
    walk.devices = 0;
    walk.full = false;
    node->properties = driverKeyToProperties(driverKey);
    if (node->properties == nullptr) {
        oops(STEP_CONTROLLER_PROPERTIES);
    } else {
        unsigned vendor = 0, device = 0, subsys = 0, revision = 0;
        if (std::sscanf(node->properties->instanceId, "PCI\\VEN_%x&DEV_%x&SUBSYS_%x&REV_%x", &vendor, &device,
                        &subsys, &revision) != 4) {
            oops(STEP_CONTROLLER_PCI);
        } else {
            node->pciVendorId = vendor;
            node->pciDeviceId = device;
            node->pciSubSysId = subsys;
            node->pciRevision = revision;
        }
    }
    auto* powerMap =
        static_cast<USB_POWER_INFO*>(std::calloc(USB_SYSTEM_POWER_STATES, sizeof(USB_POWER_INFO)));
    if (powerMap == nullptr)
        oops(STEP_POWER_MAP);
    for (int i = 0; powerMap != nullptr && i < USB_SYSTEM_POWER_STATES; ++i) {
        USBUSER_POWER_INFO_REQUEST request;
        std::memset(&request, 0, sizeof request);
        request.Header.UsbUserRequest = USBUSER_GET_POWER_STATE_MAP;
        request.Header.RequestBufferLength = sizeof request;
        request.PowerInformation.SystemState = static_cast<WDMUSB_POWER_STATE>(WdmUsbPowerSystemWorking + i);
        if (!userRequest(controller, &request.Header, sizeof request)) {
            oops(STEP_POWER_MAP);
            std::free(powerMap);
            powerMap = nullptr;
            break;
        }
        powerMap[i] = request.PowerInformation;
    }
    node->powerMap = powerMap;
    DWORD value = 0;
    if (SetupDiGetDeviceRegistryPropertyA(set, info, SPDRP_BUSNUMBER, nullptr,
                                          reinterpret_cast<PBYTE>(&value), sizeof value, nullptr))
        node->busNumber = value;
    else
        oops(STEP_BUS_NUMBER);
    if (SetupDiGetDeviceRegistryPropertyA(set, info, SPDRP_ADDRESS, nullptr, reinterpret_cast<PBYTE>(&value),
                                          sizeof value, nullptr)) {
        node->busDevice = value >> 16;
        node->busFunction = value & 0xFFFF;
    } else {
        oops(STEP_BUS_ADDRESS);
    }
    auto* controllerInfo =
        static_cast<USBUSER_CONTROLLER_INFO_0*>(std::calloc(1, sizeof(USBUSER_CONTROLLER_INFO_0)));
    if (controllerInfo != nullptr) {
        controllerInfo->Header.UsbUserRequest = USBUSER_GET_CONTROLLER_INFO_0;
        controllerInfo->Header.RequestBufferLength = sizeof *controllerInfo;
    }
    if (controllerInfo == nullptr ||
        !userRequest(controller, &controllerInfo->Header, sizeof *controllerInfo)) {
        oops(STEP_CONTROLLER_INFO);
        std::free(controllerInfo);
        controllerInfo = nullptr;
    }
    node->controllerInfo = controllerInfo;
    append(list, node);

    char* rootHub =
        readName(controller, IOCTL_USB_GET_ROOT_HUB_NAME, 0, 0, offsetof(USB_ROOT_HUB_NAME, RootHubName),
                 kMaxHubNameLength, STEP_ROOT_HUB_NAME, STEP_ROOT_HUB_NAME_LENGTH);
    if (rootHub == nullptr)
        return;
    UsbDeviceProperties* hubProperties = hubNameToProperties(rootHub);
    if (hubProperties == nullptr)
        oops(STEP_HUB_PROPERTIES);
    enumerateHub(walk, &node->children, USB_NODE_ROOT_HUB, rootHub, hubProperties, nullptr, 0);
}

} // namespace

void enumerateUsbTree(UsbNode** list) {
    if (list == nullptr)
        return;
    *list = nullptr;
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    Walk walk;
    if (set == INVALID_HANDLE_VALUE) {
        oops(STEP_CONTROLLER_SET);
        return;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (!SetupDiEnumDeviceInfo(set, index, &info))
            break;
        SP_DEVICE_INTERFACE_DATA itf;
        std::memset(&itf, 0, sizeof itf);
        itf.cbSize = sizeof itf;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HOST_CONTROLLER, index, &itf)) {
            oops(STEP_CONTROLLER_DETAIL);
            continue;
        }
        char* hardwareId = readDeviceProperty(set, &info, SPDRP_HARDWAREID);
        if (hardwareId == nullptr) {
            oops(STEP_CONTROLLER_HARDWARE_ID);
            continue;
        }
        // A virtual host controller of a USB-over-network driver and all under it are left out.
        const bool virtualHost = equalNoCase(hardwareId, "root\\netusb_vhci");
        std::free(hardwareId);
        if (virtualHost)
            continue;
        SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail = readInterfaceDetail(set, &itf, nullptr);
        if (detail == nullptr) {
            oops(STEP_CONTROLLER_DETAIL);
            continue;
        }
        HANDLE controller = CreateFileA(detail->DevicePath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        std::free(detail);
        if (controller == INVALID_HANDLE_VALUE) {
            oops(STEP_CONTROLLER_OPEN);
            continue;
        }
        enumerateHostController(walk, list, controller, set, &info);
        CloseHandle(controller);
    }
    SetupDiDestroyDeviceInfoList(set);
}

UsbNode* findUsbNode(UsbNode* start, UsbNode* list, const char* instanceId) {
    if (instanceId == nullptr)
        return nullptr;
    for (UsbNode* node = start != nullptr ? start : list; node != nullptr; node = node->next) {
        if (node->properties != nullptr && node->properties->instanceId != nullptr &&
            equalNoCase(node->properties->instanceId, instanceId))
            return node;
        if (UsbNode* found = findUsbNode(nullptr, node->children, instanceId))
            return found;
        if (start != nullptr)
            break; // only the subtree of `start`
    }
    return nullptr;
}

void freeUsbNodeList(UsbNode* list) {
    while (list != nullptr) {
        UsbNode* next = list->next;
        freeUsbTree(list);
        list = next;
    }
}

void freeUsbTree(UsbNode* node) {
    if (node == nullptr)
        return;
    freeUsbNodeList(node->children);
    std::free(node->driverKey);
    std::free(node->hubName);
    freeDeviceProperties(node->properties);
    std::free(node->powerMap);
    std::free(node->controllerInfo);
    std::free(node->nodeInformation);
    std::free(node->hubInformationEx);
    std::free(node->hubCapabilities);
    std::free(node->connectionInformation);
    std::free(node->connectionInformationV2);
    std::free(node->portConnectorProperties);
    std::free(node->configDescriptor);
    std::free(node->bosDescriptor);
    std::free(node);
}

int hubDevicePath(const char* hubName, int length, char* buffer, size_t size) {
    static const char kPrefix[] = "\\\\.\\";
    if (hubName == nullptr || buffer == nullptr || size == 0)
        return 0;
    const size_t n = length < 0 ? std::strlen(hubName) : static_cast<size_t>(length);
    if (sizeof kPrefix - 1 + n + 1 > size)
        return 0;
    std::memcpy(buffer, kPrefix, sizeof kPrefix - 1);
    std::memcpy(buffer + sizeof kPrefix - 1, hubName, n);
    buffer[sizeof kPrefix - 1 + n] = '\0';
    return 1;
}

namespace {

// Where an instance ID is listed in the tree: how many nodes carry it, and
// the first of them with the hub (or controller) it hangs from.
struct Listing {
    unsigned count = 0;
    UsbNode* node = nullptr;
    UsbNode* parent = nullptr;
};

void findListings(UsbNode* list, UsbNode* parent, const char* instanceId, Listing& listing) {
    for (UsbNode* node = list; node != nullptr; node = node->next) {
        if (node->properties != nullptr && node->properties->instanceId != nullptr &&
            equalNoCase(node->properties->instanceId, instanceId) && listing.count++ == 0) {
            listing.node = node;
            listing.parent = parent;
        }
        findListings(node->children, node, instanceId, listing);
    }
}

} // namespace

bool locateHub(HidDeviceState& state, const HidEnumNode* digitizer) {
    UsbNode* tree = nullptr;
    enumerateUsbTree(&tree);
    logMessage(LOG_INFO, "enumerated host controllers\n");
    bool result = false;
    DEVINST devinst = 0;
    char id[HID_INSTANCE_ID_LENGTH];
    std::snprintf(id, sizeof id, "%s", digitizer->deviceInstanceId);
    const CONFIGRET located = CM_Locate_DevNodeA(&devinst, id, CM_LOCATE_DEVNODE_NORMAL);
    if (located != CR_SUCCESS) {
        logMessage(LOG_ERROR, "locate devinst for %s failed, cret(0x%08x)\n", digitizer->deviceInstanceId,
                   static_cast<unsigned>(located));
        freeUsbNodeList(tree);
        return false;
    }
    // The device and the hub it hangs from are taken as one pair: a device
    // node on another hub than the one the device's parent names, or an
    // ancestor listed at more than one place (a driver that answers with
    // another device's key or a hub's name), would send the request to
    // another device's port.
    UsbNode* deviceNode = nullptr;
    UsbNode* deviceParent = nullptr;
    UsbNode* hubNode = nullptr;
    bool listedAgain = false;
    DEVINST current = 0;
    if (CM_Get_Parent(&current, devinst, 0) == CR_SUCCESS) {
        for (;;) {
            char ancestor[HID_INSTANCE_ID_LENGTH];
            // One byte is kept for the terminator: an ID that fills the
            // buffer is refused, never left unterminated.
            const CONFIGRET cr = CM_Get_Device_IDA(current, ancestor, sizeof ancestor - 1, 0);
            ancestor[sizeof ancestor - 1] = '\0';
            if (cr != CR_SUCCESS) {
                logMessage(LOG_ERROR, "get device id for devinst 0x%08x failed, cret(0x%08x)\n",
                           static_cast<unsigned>(current), static_cast<unsigned>(cr));
                break;
            }
            Listing listing;
            findListings(tree, nullptr, ancestor, listing);
            if (listing.count > 1) {
                oops(STEP_DEVICE_LISTED_AGAIN);
                listedAgain = true;
                break;
            }
            if (UsbNode* node = listing.node) {
                if (node->kind == USB_NODE_DEVICE && deviceNode == nullptr) {
                    deviceNode = node;
                    deviceParent = listing.parent;
                } else if ((node->kind == USB_NODE_ROOT_HUB || node->kind == USB_NODE_HUB) &&
                           hubNode == nullptr) {
                    hubNode = node;
                }
            }
            if (deviceNode != nullptr && hubNode != nullptr)
                break;
            DEVINST parent = 0;
            if (CM_Get_Parent(&parent, current, 0) != CR_SUCCESS)
                break;
            current = parent;
        }
    }
    if (listedAgain) {
        // Logged as the walk's failed step.
    } else if (deviceNode == nullptr) {
        logMessage(LOG_ERROR, "cannot find usb device node for %s\n", digitizer->deviceInstanceId);
    } else if (hubNode == nullptr) {
        logMessage(LOG_ERROR, "cannot find hub node for %s\n", digitizer->deviceInstanceId);
    } else if (deviceParent != hubNode) {
        oops(STEP_DEVICE_NOT_ON_HUB);
    } else {
        std::memset(state.hubPath, 0, sizeof state.hubPath);
        if (hubNode->hubName == nullptr ||
            !hubDevicePath(hubNode->hubName, -1, state.hubPath, sizeof state.hubPath)) {
            state.hubPath[0] = '\0';
            logMessage(LOG_ERROR, "get hub path failed\n");
        } else {
            state.hubPort = deviceNode->connectionIndex;
            result = true;
        }
    }
    freeUsbNodeList(tree);
    return result;
}

BOOL driverEnter(HidDeviceState& state, int enter) {
    logMessage(LOG_INFO, "setting driverEnter to %d\n", enter);
    BOOL result = FALSE;
    HANDLE event = nullptr;
    HANDLE hub = CreateFileA(state.hubPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (hub == INVALID_HANDLE_VALUE) {
        logMessage(LOG_INFO, "open hub device %s failed, error(%d)\n", state.hubPath,
                   static_cast<int>(GetLastError()));
    } else {
        logMessage(LOG_INFO, "hub opened\n");
        event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            logMessage(LOG_INFO, "create event failed, error(%d)\n", static_cast<int>(GetLastError()));
        } else {
            const UCHAR index = enter ? 0x89 : 0x90;
            UCHAR buffer[sizeof(USB_DESCRIPTOR_REQUEST) - 1 + 8];
            std::memset(buffer, 0, sizeof buffer);
            auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer);
            request->ConnectionIndex = state.hubPort;
            request->SetupPacket.bmRequest = 0x80;
            request->SetupPacket.bRequest = USB_REQUEST_GET_DESCRIPTOR;
            request->SetupPacket.wValue = static_cast<USHORT>((USB_STRING_DESCRIPTOR_TYPE << 8) | index);
            request->SetupPacket.wIndex = 0x0409;
            request->SetupPacket.wLength = 8;
            logMessage(LOG_INFO, "sending vendor command 0x%02x to connector %d\n", index,
                       static_cast<int>(state.hubPort));
            OVERLAPPED ov;
            std::memset(&ov, 0, sizeof ov);
            ov.hEvent = event;
            DWORD transferred = 0;
            BOOL ok = DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer,
                                      sizeof buffer, buffer, sizeof buffer, &transferred, &ov);
            bool timedOut = false;
            if (!ok && GetLastError() == ERROR_IO_PENDING) {
                const DWORD waited = WaitForSingleObject(event, DRIVER_ENTER_TIMEOUT_MS);
                if (waited == WAIT_TIMEOUT) {
                    CancelIo(hub);
                    WaitForSingleObject(event, INFINITE);
                    logMessage(LOG_INFO, "DeviceIoControl timed out for driverEnter %d\n", enter);
                    timedOut = true;
                } else {
                    if (waited != WAIT_OBJECT_0) {
                        // The request may still be pending: as after a time-out, it is
                        // cancelled and its completion awaited before the OVERLAPPED and
                        // the buffer go; its result is then what the hub made of it.
                        logMessage(LOG_INFO, "wait for driverEnter %d failed, error(%d)\n", enter,
                                   static_cast<int>(GetLastError()));
                        CancelIo(hub);
                        WaitForSingleObject(event, INFINITE);
                    }
                    ok = GetOverlappedResult(hub, &ov, &transferred, FALSE);
                }
            }
            if (!timedOut) {
                const DWORD error = GetLastError();
                logMessage(LOG_INFO, "DeviceIoControl returned %d, transfered=%d\n", static_cast<int>(ok),
                           static_cast<int>(transferred));
                if (ok)
                    logMessage(LOG_INFO, "set driverEnter %d succeeded\n", enter);
                else
                    logMessage(LOG_INFO, "set driverEnter %d failed, error(%d)\n", enter,
                               static_cast<int>(error));
                result = ok;
            }
        }
    }
    if (event != nullptr)
        CloseHandle(event);
    if (hub != INVALID_HANDLE_VALUE)
        CloseHandle(hub);
    logMessage(LOG_INFO, "driverEnter %d, bret=%d\n", enter, static_cast<int>(result));
    return result;
}
