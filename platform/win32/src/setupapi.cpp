// SetupAPI and the configuration manager over the machine's device tree.
//
// The present devices are the HID collections of the machine's HID class
// (setup class "HIDClass", one device interface of GUID_DEVINTERFACE_HID
// each) and the devices under them (their parents), and the nodes of the
// machine's USB tree: host controllers (an interface of
// GUID_DEVINTERFACE_USB_HOST_CONTROLLER each), hubs (GUID_DEVINTERFACE_USB_HUB)
// and the devices on their ports, each with its parent. A device-information
// set is a snapshot taken when it is made.
//
// As on Windows, an unplugged HID collection keeps its device node: without
// DIGCF_PRESENT SetupAPI lists it (its interface not active), and
// CM_Locate_DevNode finds it with CM_LOCATE_DEVNODE_PHANTOM only.
#include "runtime.h"

#include <devguid.h>
#include <hidclass.h>
#include <machine/device_properties.h>
#include <machine/hid_bus.h>
#include <machine/usb_tree.h>
#include <setupapi.h>
#include <usbiodef.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

namespace {

// The tag that asSet looks for before it treats an HDEVINFO as a set; SetupDiDestroyDeviceInfoList
// zeroes it just before the delete, so the tag no longer matches.
constexpr uint32_t kSetMagic = 0x53444931; // "SDI1"

// One device of a set, copied from the HID bus or the USB tree when the set is made;
// registry-property queries read only these fields. hasAddress and hasBusNumber say whether
// address and busNumber exist; where they do not, SPDRP_ADDRESS and SPDRP_BUSNUMBER fail with
// ERROR_INVALID_DATA.
struct DeviceEntry {
    std::string instanceId;
    std::string parentInstanceId;
    std::string driverKey;
    std::vector<std::string> hardwareIds;
    bool hidCollection = false;
    std::string setupClass;
    std::string description;
    std::string service;
    bool hasAddress = false;
    DWORD address = 0;
    bool hasBusNumber = false;
    DWORD busNumber = 0;
};

// One device interface of a set. SP_DEVICE_INTERFACE_DATA.Reserved holds this entry's index plus
// one, which is how interfaceDetail finds it again.
struct InterfaceEntry {
    std::string path;
    size_t device = 0; // index into the set's devices
    GUID interfaceClass{};
    bool active = true; // false for the interface of a device not present
};

// An HDEVINFO is a pointer to one of these, made with new in SetupDiGetClassDevsA. The vectors are
// filled only there, so entries keep their order and indexes until the set is destroyed.
struct DeviceInfoSet {
    uint32_t magic = kSetMagic;
    std::vector<DeviceEntry> devices;
    std::vector<InterfaceEntry> interfaces;
};

// Device instance numbers (DEVINST) of this process, one per instance ID.
struct DevnodeTable {
    // Guards both maps; devinstOf and idOf run from any thread and from every
    // configuration-manager call.
    std::mutex mutex;
    std::map<std::string, DEVINST> byId; // lower-case ID
    // Only grows, so a DEVINST stays valid for the life of the process. Number n is ids[n - 1],
    // and 0 is never handed out.
    std::vector<std::string> ids;        // DEVINST - 1 -> ID as the machine spells it
};

// Allocated once and never deleted, so lookups still work while static objects are being
// destroyed.
DevnodeTable& devnodes() {
    static auto* t = new DevnodeTable;
    return *t;
}

// Finds an ID without regard to case, or assigns the next number. The first spelling seen is the
// one kept: if "USB\VID_1" is first and gets 1, a later "usb\vid_1" also gets 1, and idOf(1) gives
// back "USB\VID_1".
DEVINST devinstOf(const std::string& id) {
    DevnodeTable& t = devnodes();
    std::lock_guard<std::mutex> guard(t.mutex);
    const std::string key = win32rt::lowerAscii(id);
    auto it = t.byId.find(key);
    if (it != t.byId.end())
        return it->second;
    t.ids.push_back(id);
    const DEVINST dn = static_cast<DEVINST>(t.ids.size());
    t.byId.emplace(key, dn);
    return dn;
}

// The inverse of devinstOf. It rejects 0 and any number not yet assigned, which the
// configuration-manager calls report as CR_INVALID_DEVNODE.
bool idOf(DEVINST dn, std::string& id) {
    DevnodeTable& t = devnodes();
    std::lock_guard<std::mutex> guard(t.mutex);
    if (dn == 0 || dn > t.ids.size())
        return false;
    id = t.ids[dn - 1];
    return true;
}

// The machine's present device tree: instance ID -> parent instance ID
// ("" for a device whose parent the machine does not show).
std::map<std::string, std::string> presentTree() {
    // Built again on every call, so each query sees the machine as it is now. Keys are lower case;
    // values keep the machine's spelling. As a side effect it gives every listed ID its DEVINST.
    std::map<std::string, std::string> parents;
    // USB nodes go in first. A HID collection's own entry then overwrites any entry under the same
    // ID.
    if (machine::UsbTree* tree = machine::usbTree()) {
        for (const auto& node : tree->devnodes()) {
            devinstOf(node.instanceId);
            parents[win32rt::lowerAscii(node.instanceId)] = node.parentInstanceId;
        }
    }
    if (machine::HidBus* bus = machine::hidBus()) {
        for (const auto& info : bus->interfaces()) {
            // Device instance numbers keep the machine's spelling of an ID,
            // whatever spelling a caller later locates it by.
            devinstOf(info.instanceId);
            parents[win32rt::lowerAscii(info.instanceId)] = info.parentInstanceId;
            if (!info.parentInstanceId.empty()) {
                devinstOf(info.parentInstanceId);
                // emplace leaves an existing entry alone. The device under a collection therefore
                // keeps the parent the USB tree gave it, and gets "" (no parent) only when nothing
                // else lists it.
                parents.emplace(win32rt::lowerAscii(info.parentInstanceId), std::string());
            }
        }
    }
    return parents;
}

// Whether the ID (lower case) is that of an unplugged HID collection or of
// the device under it.
bool absentDevice(const std::string& lowerId) {
    // Without a HID bus nothing counts as absent. Otherwise both the unplugged collection's ID and
    // its parent's ID match, compared in lower case.
    machine::HidBus* bus = machine::hidBus();
    if (bus == nullptr)
        return false;
    for (const auto& info : bus->absentInterfaces())
        if (win32rt::lowerAscii(info.instanceId) == lowerId ||
            win32rt::lowerAscii(info.parentInstanceId) == lowerId)
            return true;
    return false;
}

// The handle is checked against null and INVALID_HANDLE_VALUE before the magic tag is read.
DeviceInfoSet* asSet(HDEVINFO handle) {
    auto* set = static_cast<DeviceInfoSet*>(handle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || set->magic != kSetMagic)
        return nullptr;
    return set;
}

// Reserved holds the device's index plus one, as fillDevinfo wrote it. Reserved 3 gives
// devices[2]; 0 marks a structure no enumeration filled.
const DeviceEntry* deviceOf(DeviceInfoSet* set, const SP_DEVINFO_DATA* data) {
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->Reserved == 0 ||
        data->Reserved > set->devices.size())
        return nullptr;
    return &set->devices[data->Reserved - 1];
}

// Only the HIDClass and USB setup classes map to class GUIDs; any other gets the zero GUID. The
// DevInst comes from devinstOf, so enumerating a device registers its number.
void fillDevinfo(const DeviceInfoSet& set, size_t index, SP_DEVINFO_DATA* data) {
    const DeviceEntry& device = set.devices[index];
    data->ClassGuid = device.setupClass == "HIDClass" ? GUID_DEVCLASS_HIDCLASS
                      : device.setupClass == "USB"    ? GUID_DEVCLASS_USB
                                                      : GUID{};
    data->DevInst = devinstOf(device.instanceId);
    data->Reserved = index + 1;
}

// A path or an ID in the character type of the call (A or W).
std::string inCharType(const std::string& text, char) {
    return text;
}
std::wstring inCharType(const std::string& text, wchar_t) {
    return win32rt::wideFromNarrow(text.c_str());
}

// CM_Get_Device_IDA and W. As on Windows, a buffer that holds the ID but not
// its terminating zero gets the ID without one and CR_SUCCESS; a shorter one
// gets as much of the ID as fits, unterminated, and CR_BUFFER_SMALL.
template <class Char> CONFIGRET deviceId(DEVINST dnDevInst, Char* Buffer, ULONG BufferLen, ULONG ulFlags) {
    if (Buffer == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::string narrow;
    if (!idOf(dnDevInst, narrow))
        return CR_INVALID_DEVNODE;
    // The size is taken after conversion, so for W calls it counts WCHARs of the widened ID.
    const auto id = inCharType(narrow, Char());
    if (BufferLen < id.size()) {
        std::memcpy(Buffer, id.data(), BufferLen * sizeof(Char));
        return CR_BUFFER_SMALL;
    }
    std::memcpy(Buffer, id.data(), id.size() * sizeof(Char));
    if (BufferLen > id.size())
        Buffer[id.size()] = 0;
    return CR_SUCCESS;
}

// *required is written before the buffer is checked, so a size query with a null buffer still
// learns the size. The count passes through machine::rewriteSetupSize by reference, and *required
// gets whatever it leaves; the buffer test and the copy still use bytes.size().
BOOL copyProperty(const std::string& instanceId, DWORD property, const std::string& bytes, DWORD type,
                  PDWORD regType, PBYTE buffer, DWORD size, PDWORD required) {
    if (required != nullptr) {
        uint32_t told = static_cast<DWORD>(bytes.size());
        machine::rewriteSetupSize(instanceId, machine::SetupSize::Property, property, told);
        *required = told;
    }
    if (regType != nullptr)
        *regType = type;
    if (buffer == nullptr || size < bytes.size())
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return TRUE;
}

} // namespace

extern "C" {

// Enumerator is ignored. The HID part is added when the class GUID matches (the interface GUID in
// DIGCF_DEVICEINTERFACE mode, the setup-class GUID otherwise) or when DIGCF_ALLCLASSES is set; the
// USB part follows. SetupDiEnumDeviceInfo indexes follow this order.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    (void)Enumerator;
    if (ClassGuid == nullptr && (Flags & DIGCF_ALLCLASSES) == 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HDEVINFO>(INVALID_HANDLE_VALUE));
    auto* set = new DeviceInfoSet;
    const bool interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
    const bool all = (Flags & DIGCF_ALLCLASSES) != 0;
    const bool hid = ClassGuid != nullptr && (interfaces ? IsEqualGUID(*ClassGuid, GUID_DEVINTERFACE_HID)
                                                         : IsEqualGUID(*ClassGuid, GUID_DEVCLASS_HIDCLASS));
    if (machine::HidBus* bus = machine::hidBus(); bus != nullptr && (hid || all)) {
        // Counts across both present and absent collections, so driver keys follow set order. With
        // three present and one absent collection, the absent one gets the suffix 0003; %04u pads
        // to four digits.
        unsigned number = 0;
        auto addCollection = [&](const machine::HidInterfaceInfo& info, bool present) {
            DeviceEntry device;
            device.instanceId = info.instanceId;
            device.parentInstanceId = info.parentInstanceId;
            device.hardwareIds = info.hardwareIds;
            device.hidCollection = true;
            device.setupClass = "HIDClass";
            device.description = "HID-compliant device";
            char key[64];
            std::snprintf(key, sizeof key, "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\%04u", number++);
            device.driverKey = key;
            set->devices.push_back(device);
            // Interfaces are recorded only in interface mode, active exactly when the collection
            // is present.
            if (interfaces)
                set->interfaces.push_back(
                    {info.path, set->devices.size() - 1, GUID_DEVINTERFACE_HID, present});
        };
        for (const auto& info : bus->interfaces())
            addCollection(info, true);
        // Absent collections are listed only without DIGCF_PRESENT.
        if ((Flags & DIGCF_PRESENT) == 0)
            for (const auto& info : bus->absentInterfaces())
                addCollection(info, false);
    }
    // In interface mode only the host-controller and hub GUIDs select USB nodes. DIGCF_ALLCLASSES
    // with a null GUID adds every node as a device but records no interfaces for them, since
    // controllers and hubs are then false.
    const bool controllers = interfaces && ClassGuid != nullptr &&
                             IsEqualGUID(*ClassGuid, GUID_DEVINTERFACE_USB_HOST_CONTROLLER);
    const bool hubs = interfaces && ClassGuid != nullptr && IsEqualGUID(*ClassGuid, GUID_DEVINTERFACE_USB_HUB);
    const bool usbClass = !interfaces && ClassGuid != nullptr && IsEqualGUID(*ClassGuid, GUID_DEVCLASS_USB);
    if (machine::UsbTree* tree = machine::usbTree(); tree != nullptr && (controllers || hubs || usbClass || all)) {
        for (const auto& node : tree->devnodes()) {
            const bool isController = node.kind == machine::UsbDevnode::HostController;
            const bool isHub = node.kind == machine::UsbDevnode::RootHub || node.kind == machine::UsbDevnode::Hub;
            // A node is skipped when it fails the filter of the GUID asked for. With
            // DIGCF_ALLCLASSES alone no filter is true, so every node is kept.
            if ((controllers && !isController) || (hubs && !isHub) || (usbClass && node.setupClass != "USB"))
                continue;
            DeviceEntry device;
            device.instanceId = node.instanceId;
            device.parentInstanceId = node.parentInstanceId;
            device.driverKey = node.driverKey;
            device.hardwareIds = {node.hardwareId};
            device.setupClass = node.setupClass;
            device.description = node.description;
            device.service = node.service;
            device.hasAddress = true;
            device.address = node.address;
            // The number of the bus the node is on, as the tree gives it.
            device.hasBusNumber = node.hasBusNumber;
            device.busNumber = node.busNumber;
            set->devices.push_back(device);
            // controllers and hubs each require a non-null ClassGuid, so the dereference here has
            // a GUID to read. The interface is left active by default.
            if (controllers || hubs)
                set->interfaces.push_back({node.interfacePath, set->devices.size() - 1, *ClassGuid});
        }
    }
    // Success clears the last error even when the set is empty; an empty set is returned, not
    // INVALID_HANDLE_VALUE.
    SetLastError(ERROR_SUCCESS);
    return set;
}

// The narrow copy is passed only for a non-null Enumerator, which the A function ignores anyway.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) {
    const std::string narrow = win32rt::narrowFromWide(Enumerator);
    return SetupDiGetClassDevsA(ClassGuid, Enumerator != nullptr ? narrow.c_str() : nullptr, hwndParent, Flags);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    set->magic = 0;
    delete set;
    return TRUE;
}

// MemberIndex runs over every device of the set in insertion order; the first index past the end
// gives ERROR_NO_MORE_ITEMS, which ends a caller's loop.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return win32rt::fail(ERROR_INVALID_USER_BUFFER, FALSE);
    if (MemberIndex >= set->devices.size())
        return win32rt::fail(ERROR_NO_MORE_ITEMS, FALSE);
    fillDevinfo(*set, MemberIndex, DeviceInfoData);
    return TRUE;
}

// The matching list is rebuilt on every call: the interfaces of the requested class, limited to
// one device when DeviceInfoData names a device of this set. MemberIndex counts within that list,
// so indexes 0, 1, 2… reach each match once.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr ||
        DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<size_t> matching;
    const DeviceEntry* only = DeviceInfoData != nullptr ? deviceOf(set, DeviceInfoData) : nullptr;
    for (size_t i = 0; i < set->interfaces.size(); ++i)
        if (IsEqualGUID(*InterfaceClassGuid, set->interfaces[i].interfaceClass) &&
            (only == nullptr || &set->devices[set->interfaces[i].device] == only))
            matching.push_back(i);
    if (MemberIndex >= matching.size())
        return win32rt::fail(ERROR_NO_MORE_ITEMS, FALSE);
    DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
    // SPINT_ACTIVE is set only for present devices. Reserved takes the position in
    // set->interfaces, not in the matching list, because interfaceDetail indexes the set directly.
    DeviceInterfaceData->Flags = set->interfaces[matching[MemberIndex]].active ? SPINT_ACTIVE : 0;
    DeviceInterfaceData->Reserved = matching[MemberIndex] + 1;
    return TRUE;
}

} // extern "C"

namespace {

// SetupDiGetDeviceInterfaceDetailA and W: the path in the detail's character type.
template <class Detail>
BOOL interfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData, Detail* DeviceInterfaceDetailData,
                     DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData) {
    using Char = typename std::remove_extent<decltype(Detail::DevicePath)>::type;
    // Char is CHAR or WCHAR, the element type of the detail's DevicePath. The required size is
    // DevicePath's offset plus the path and its zero in Char units; a 40-character path in a W
    // call needs the offset plus 82 bytes.
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    if (DeviceInterfaceData == nullptr || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        DeviceInterfaceData->Reserved == 0 || DeviceInterfaceData->Reserved > set->interfaces.size())
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    const InterfaceEntry& entry = set->interfaces[DeviceInterfaceData->Reserved - 1];
    const auto path = inCharType(entry.path, Char());
    const DWORD required = static_cast<DWORD>(offsetof(Detail, DevicePath) + (path.size() + 1) * sizeof(Char));
    if (RequiredSize != nullptr) {
        uint32_t told = required;
        machine::rewriteSetupSize(set->devices[entry.device].instanceId, machine::SetupSize::InterfaceDetail, 0,
                                  told);
        *RequiredSize = told;
    }
    // With no buffer, a size of 0 is the ordinary size query and gives ERROR_INSUFFICIENT_BUFFER;
    // a nonzero size gives ERROR_INVALID_USER_BUFFER. *RequiredSize is already written either way.
    if (DeviceInterfaceDetailData == nullptr)
        return win32rt::fail(DeviceInterfaceDetailDataSize != 0 ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER,
                             FALSE);
    // cbSize must hold the fixed structure size, sizeof(Detail), not the size of the caller's
    // whole buffer.
    if (DeviceInterfaceDetailData->cbSize != sizeof(Detail))
        return win32rt::fail(ERROR_INVALID_USER_BUFFER, FALSE);
    // The buffer is checked against the computed size, not against the value reported through
    // RequiredSize.
    if (DeviceInterfaceDetailDataSize < required)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(DeviceInterfaceDetailData->DevicePath, path.c_str(), (path.size() + 1) * sizeof(Char));
    // DeviceInfoData is checked only after the path has been copied, so a bad cbSize here returns
    // FALSE with DevicePath already filled.
    if (DeviceInfoData != nullptr) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
            return win32rt::fail(ERROR_INVALID_USER_BUFFER, FALSE);
        fillDevinfo(*set, entry.device, DeviceInfoData);
    }
    return TRUE;
}

} // namespace

extern "C" {

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    return interfaceDetail(DeviceInfoSet, DeviceInterfaceData, DeviceInterfaceDetailData, DeviceInterfaceDetailDataSize,
                           RequiredSize, DeviceInfoData);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    return interfaceDetail(DeviceInfoSet, DeviceInterfaceData, DeviceInterfaceDetailData, DeviceInterfaceDetailDataSize,
                           RequiredSize, DeviceInfoData);
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                              DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    const DeviceEntry* device = deviceOf(set, DeviceInfoData);
    if (device == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    // sz adds one terminating zero. dword takes the DWORD's own bytes in host order, as REG_DWORD
    // stores them.
    auto sz = [](const std::string& text) { return text + std::string(1, '\0'); };
    auto dword = [](DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    std::string value;
    DWORD type = REG_SZ;
    switch (Property) {
    case SPDRP_CLASS:
        value = sz(device->setupClass);
        break;
    case SPDRP_DRIVER:
        if (device->driverKey.empty())
            return win32rt::fail(ERROR_INVALID_DATA, FALSE);
        value = sz(device->driverKey);
        break;
    case SPDRP_DEVICEDESC:
        // HID collections carry a description of their own, so this fallback applies only to
        // entries whose description is empty.
        value = sz(device->description.empty() ? "USB Input Device" : device->description);
        break;
    case SPDRP_SERVICE:
        if (device->service.empty())
            return win32rt::fail(ERROR_INVALID_DATA, FALSE);
        value = sz(device->service);
        break;
    case SPDRP_ADDRESS:
        if (!device->hasAddress)
            return win32rt::fail(ERROR_INVALID_DATA, FALSE);
        value = dword(device->address);
        type = REG_DWORD;
        break;
    case SPDRP_BUSNUMBER:
        if (!device->hasBusNumber)
            return win32rt::fail(ERROR_INVALID_DATA, FALSE);
        value = dword(device->busNumber);
        type = REG_DWORD;
        break;
    case SPDRP_HARDWAREID:
        if (device->hardwareIds.empty())
            return win32rt::fail(ERROR_INVALID_DATA, FALSE);
        // REG_MULTI_SZ: each ID ends in a zero, and one more zero ends the list. {"A", "B"} gives
        // "A\0B\0\0", 5 bytes.
        for (const auto& id : device->hardwareIds)
            value += sz(id);
        value.push_back('\0');
        type = REG_MULTI_SZ;
        break;
    default:
        return win32rt::fail(ERROR_INVALID_DATA, FALSE);
    }
    // As stored: SetupAPI returns a value's bytes as they are, terminated or not.
    machine::rewriteDeviceProperty(device->instanceId, Property, value);
    // Gets the value machine::rewriteDeviceProperty has left, which can differ from the bytes
    // built above.
    return copyProperty(device->instanceId, Property, value, type, PropertyRegDataType, PropertyBuffer,
                        PropertyBufferSize, RequiredSize);
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    auto* set = asSet(DeviceInfoSet);
    if (set == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    const DeviceEntry* device = deviceOf(set, DeviceInfoData);
    if (device == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    // The required size counts the terminating zero, and a buffer must hold all of it; nothing is
    // truncated.
    const DWORD required = static_cast<DWORD>(device->instanceId.size() + 1);
    if (RequiredSize != nullptr) {
        uint32_t told = required;
        machine::rewriteSetupSize(device->instanceId, machine::SetupSize::InstanceId, 0, told);
        *RequiredSize = told;
    }
    if (DeviceInstanceId == nullptr || DeviceInstanceIdSize < required)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(DeviceInstanceId, device->instanceId.c_str(), required);
    return TRUE;
}

// ---- configuration manager ----

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    // CM_LOCATE_DEVNODE_PHANTOM is the only flag accepted; any other bit gives CR_INVALID_FLAG.
    if ((ulFlags & ~static_cast<ULONG>(CM_LOCATE_DEVNODE_PHANTOM)) != 0)
        return CR_INVALID_FLAG;
    if (pDeviceID == nullptr || *pDeviceID == '\0')
        return CR_INVALID_DEVICE_ID;
    // A fresh tree, compared in lower case. Building it also registers the machine's spelling of
    // every present ID.
    const auto tree = presentTree();
    const std::string wanted = win32rt::lowerAscii(pDeviceID);
    // A present device is found as is; an unplugged HID collection, or the device under it, only
    // with the phantom flag. An absent ID first seen here is registered in the caller's spelling.
    if (tree.count(wanted) == 0 && ((ulFlags & CM_LOCATE_DEVNODE_PHANTOM) == 0 || !absentDevice(wanted)))
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = devinstOf(pDeviceID);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
    // Checked before conversion, since the A function's own check would come too late for the wide
    // pointer.
    if (pDeviceID == nullptr)
        return CR_INVALID_DEVICE_ID;
    std::string narrow = win32rt::narrowFromWide(pDeviceID);
    return CM_Locate_DevNodeA(pdnDevInst, narrow.data(), ulFlags);
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::string id;
    if (!idOf(dnDevInst, id))
        return CR_INVALID_DEVNODE;
    // Parents are looked up in a fresh tree. An unknown ID, or one whose parent the machine does
    // not show (""), gives CR_NO_SUCH_DEVNODE.
    const auto tree = presentTree();
    auto it = tree.find(win32rt::lowerAscii(id));
    if (it == tree.end() || it->second.empty())
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = devinstOf(it->second);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::string id;
    if (!idOf(dnDevInst, id))
        return CR_INVALID_DEVNODE;
    const std::string parent = win32rt::lowerAscii(id);
    // The first child in the map's order, the lowest lower-case instance ID; parents are compared
    // in lower case, because the values keep the machine's spelling.
    for (const auto& [child, itsParent] : presentTree()) {
        if (win32rt::lowerAscii(itsParent) == parent) {
            *pdnDevInst = devinstOf(child);
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::string id;
    if (!idOf(dnDevInst, id))
        return CR_INVALID_DEVNODE;
    const auto tree = presentTree();
    auto self = tree.find(win32rt::lowerAscii(id));
    // A device without a known parent has no siblings.
    if (self == tree.end() || self->second.empty())
        return CR_NO_SUCH_DEVNODE;
    const std::string parent = win32rt::lowerAscii(self->second);
    // The search goes on from just after the device itself in the same order as CM_Get_Child.
    // Child followed by repeated Sibling calls therefore visits each child of a parent once, in
    // ascending lower-case ID order.
    for (auto it = std::next(self); it != tree.end(); ++it) {
        if (win32rt::lowerAscii(it->second) == parent) {
            *pdnDevInst = devinstOf(it->first);
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags) {
    if (pulLen == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::string id;
    if (!idOf(dnDevInst, id))
        return CR_INVALID_DEVNODE;
    *pulLen = static_cast<ULONG>(id.size());
    return CR_SUCCESS;
}

// Both wrappers share deviceId, which picks the narrow or wide ID by the buffer's character type.
CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
    return deviceId(dnDevInst, Buffer, BufferLen, ulFlags);
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
    return deviceId(dnDevInst, Buffer, BufferLen, ulFlags);
}

} // extern "C"
