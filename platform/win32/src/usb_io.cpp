// Handles on the machine's USB host controllers (opened by their interface
// path) and hubs (opened by "\\.\" and their name), and the hub and
// host-controller requests that the tree answers as the drivers of a healthy
// PC do: driver key and root hub names, the controller's power-state map
// and information (IOCTL_USB_USER_REQUEST), node information, extended hub
// information and capabilities, port connector properties, connection
// information (plain, extended and version 2) and names, and descriptor
// requests to a port's device. Every other request, and those the tree has
// been told to refuse, fails with ERROR_INVALID_FUNCTION, as a driver that
// does not know it would.
//
// A descriptor request runs on a thread of the tree; a handle opened with
// FILE_FLAG_OVERLAPPED gets ERROR_IO_PENDING and its OVERLAPPED completes as
// on a HID file. A cancelled request (CancelIo: the calling thread's;
// CancelIoEx: that OVERLAPPED's, or all) and a closed handle's complete with
// ERROR_OPERATION_ABORTED later, on the machine's completion thread; a
// device that answers after that is ignored. A test's rewrite of an answer
// (UsbTree::rewrite) is applied before the caller gets it, within the
// caller's buffer.
#include "runtime.h"

#include <machine/io_completion.h>
#include <machine/usb_tree.h>
#include <usb.h>
#include <usbioctl.h>
#include <usbuser.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

namespace win32rt {
namespace {

struct Pending {
    OVERLAPPED* ov;
    DWORD thread; // the thread that started it
    void* out;
    DWORD outSize;
    bool finished = false; // under stateLock()
    // Under stateLock(): the thread that waits for it to complete, if any.
    ThreadWake* waiter = nullptr;
};

class UsbFile : public Object {
  public:
    // Closing the handle cancels what is still pending.
    ~UsbFile() override;
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord*) override { return signalled; }

    int hub = 0;
    bool controller = false;
    bool overlapped = false;
    bool signalled = true;                       // under stateLock()
    std::list<std::shared_ptr<Pending>> pending; // under stateLock()
};

std::shared_ptr<UsbFile> usbFile(HANDLE h) {
    return lookupAs<UsbFile>(h);
}

NTSTATUS statusOf(const OVERLAPPED* ov) {
    return ioStatus(ov);
}

// Completes a pending request once; the answer is copied only by the first
// completion, while the caller's buffer is still its. The count it reports
// is `reported` (within the buffer), by default what was copied.
void finish(const std::weak_ptr<UsbFile>& weak, const std::shared_ptr<Pending>& p, NTSTATUS status,
            const std::vector<uint8_t>& answer, size_t reported = SIZE_MAX) {
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        if (p->finished)
            return;
        p->finished = true;
        size_t n = 0;
        if (NT_SUCCESS(status)) {
            n = answer.size() < p->outSize ? answer.size() : p->outSize;
            if (n > 0)
                std::memcpy(p->out, answer.data(), n);
        }
        // The status goes last: once it is stored the caller may free the OVERLAPPED.
        event = p->ov->hEvent;
        p->ov->InternalHigh =
            reported == SIZE_MAX || !NT_SUCCESS(status) ? n : std::min<size_t>(reported, p->outSize);
        setIoStatus(p->ov, status);
        if (p->waiter != nullptr)
            p->waiter->wake();
        if (auto file = weak.lock()) {
            file->pending.remove(p);
            file->signalled = file->pending.empty();
            if (file->signalled)
                file->wakeWaiters();
        }
    }
    if (event != nullptr)
        signalEventHandle(event);
}

// Completes the requests cancelled, later on the machine's completion thread.
void cancelLater(const std::weak_ptr<UsbFile>& weak, const std::list<std::shared_ptr<Pending>>& pending) {
    for (const auto& p : pending)
        machine::CompletionThread::instance().post([weak, p] { finish(weak, p, STATUS_CANCELLED, {}); });
}

UsbFile::~UsbFile() {
    std::list<std::shared_ptr<Pending>> cancelled;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        cancelled.swap(pending);
    }
    cancelLater(std::weak_ptr<UsbFile>(), cancelled);
}

// A wide name in the layout {ULONG..., ULONG ActualLength, WCHAR Name[1]}:
// ActualLength is the size the whole structure needs; the name is written
// only when it fits.
DWORD putName(void* out, DWORD outSize, size_t lengthOffset, size_t nameOffset, const std::string& name) {
    const std::wstring wide = wideFromNarrow(name.c_str());
    const size_t actual = nameOffset + (wide.size() + 1) * sizeof(WCHAR);
    if (outSize < lengthOffset + sizeof(ULONG))
        return 0;
    const ULONG length = static_cast<ULONG>(actual);
    std::memcpy(static_cast<char*>(out) + lengthOffset, &length, sizeof length);
    if (outSize >= actual) {
        std::memcpy(static_cast<char*>(out) + nameOffset, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        return static_cast<DWORD>(actual);
    }
    return static_cast<DWORD>(nameOffset < outSize ? nameOffset : outSize);
}

using Request = machine::UsbTree::Request;

// One request on a USB handle: which of the tree's requests it is (for a
// test's rewrite of its answer) and where its answer goes.
struct Call {
    machine::UsbTree& tree;
    int hub;
    bool rewritable;
    Request kind;
    bool hasPort; // its input starts with a connection index
    LPVOID in;
    DWORD inSize;
    LPVOID out;
    DWORD outSize;
    LPDWORD returned;
    LPOVERLAPPED ov;
};

// The answer a test's rewrite makes of the driver's: written to the
// caller's buffer, within it.
void rewriteAnswer(const Call& call, Request kind, NTSTATUS* status, DWORD* bytes) {
    machine::UsbTree::Answer a;
    a.hub = call.hub;
    if (call.hasPort && call.in != nullptr && call.inSize >= sizeof(ULONG))
        std::memcpy(&a.port, call.in, sizeof(ULONG));
    if (call.in != nullptr)
        a.request.assign(static_cast<uint8_t*>(call.in), static_cast<uint8_t*>(call.in) + call.inSize);
    a.status = *status;
    if (NT_SUCCESS(*status) && *bytes > 0)
        a.bytes.assign(static_cast<uint8_t*>(call.out), static_cast<uint8_t*>(call.out) + *bytes);
    a.returned = NT_SUCCESS(*status) ? *bytes : 0;
    call.tree.rewriteAnswer(kind, a);
    const size_t written = std::min<size_t>(a.bytes.size(), call.outSize);
    if (written > 0)
        std::memcpy(call.out, a.bytes.data(), written);
    *status = a.status;
    *bytes = static_cast<DWORD>(std::min<size_t>(a.returned, call.outSize));
}

// Ends a request answered at once: the OVERLAPPED (when given) completes
// too, as on Windows.
BOOL complete(const Call& call, NTSTATUS status, DWORD bytes) {
    if (call.rewritable && call.tree.rewrites(call.kind))
        rewriteAnswer(call, call.kind, &status, &bytes);
    LPOVERLAPPED ov = call.ov;
    if (ov != nullptr) {
        if (ov->hEvent != nullptr)
            resetEventHandle(ov->hEvent);
        {
            std::lock_guard<std::mutex> guard(stateLock());
            ov->InternalHigh = bytes;
            setIoStatus(ov, status);
        }
        if (ov->hEvent != nullptr)
            signalEventHandle(ov->hEvent);
    }
    if (call.returned != nullptr)
        *call.returned = NT_SUCCESS(status) ? bytes : 0;
    if (!NT_SUCCESS(status))
        return fail(status == STATUS_NOT_SUPPORTED ? static_cast<DWORD>(ERROR_INVALID_FUNCTION)
                                                   : errorFromStatus(status),
                    FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A request the tree refuses, failed as by a driver that does not know it.
BOOL refused(const Call& call) {
    Call plain = call;
    plain.rewritable = false;
    return complete(plain, STATUS_NOT_SUPPORTED, 0);
}

// An answer of `size` bytes copied to the caller's buffer.
BOOL reply(const Call& call, const void* record, DWORD size) {
    std::memcpy(call.out, record, size);
    return complete(call, STATUS_SUCCESS, size);
}

// The hub descriptor (USB 2.0, 11.23.2.1) as the hub driver gives it:
// per-port power switching and over-current protection, every port's device
// removable, and the power-control mask all ones, as USB 2.0 requires of that mask.
USB_HUB_DESCRIPTOR hubDescriptor(const machine::UsbHubInfo& hub) {
    USB_HUB_DESCRIPTOR d;
    std::memset(&d, 0, sizeof d);
    const int maskBytes = hub.ports / 8 + 1; // a bit per port and one for the hub
    d.bDescriptorLength = static_cast<UCHAR>(7 + 2 * maskBytes);
    d.bDescriptorType = 0x29;
    d.bNumberOfPorts = static_cast<UCHAR>(hub.ports);
    d.wHubCharacteristics = 0x0009;
    d.bPowerOnToPowerGood = hub.root ? 10 : 50; // in 2 ms units
    d.bHubControlCurrent = hub.root ? 0 : 100;  // mA
    std::memset(d.bRemoveAndPowerMask + maskBytes, 0xFF, static_cast<size_t>(maskBytes));
    return d;
}

// The controller's power-state map for S0 to S5: a desktop whose controller
// sleeps in D3 with its root hub armed in D2, and wakes the system from S1 to
// S3 but not from hibernation or shutdown.
struct PowerMapRow {
    WDMUSB_POWER_STATE controller;
    WDMUSB_POWER_STATE rootHub;
    BOOLEAN canWakeUp;
    BOOLEAN powered;
};
const PowerMapRow kPowerMap[] = {
    {WdmUsbPowerDeviceD0, WdmUsbPowerDeviceD0, FALSE, TRUE},  // working
    {WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},   // sleeping 1
    {WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},   // sleeping 2
    {WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},   // sleeping 3
    {WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD3, FALSE, FALSE}, // hibernate
    {WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD3, FALSE, FALSE}, // shutdown
};

// USB_HC_FEATURE_FLAG_SEL_SUSPEND: the controller suspends idle ports.
const ULONG kSelectiveSuspend = 0x2;

// IOCTL_USB_USER_REQUEST: a header naming the request, its parameters after
// it. A request the controller does not know, a header that claims more
// than the buffers hold, a buffer too small for the request and a bad
// parameter are told in the header's status code (the I/O itself succeeds,
// with the header as the answer).
BOOL userRequest(Call& call) {
    machine::UsbTree& tree = call.tree;
    const LPVOID in = call.in;
    const DWORD inSize = call.inSize;
    const DWORD outSize = call.outSize;
    USBUSER_REQUEST_HEADER header;
    if (in == nullptr || inSize < sizeof header || outSize < sizeof header)
        return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(&header, in, sizeof header);
    DWORD needed = 0;
    switch (header.UsbUserRequest) {
    case USBUSER_GET_POWER_STATE_MAP:
        if (tree.refuses(Request::PowerStateMap))
            return refused(call);
        call.rewritable = true;
        call.kind = Request::PowerStateMap;
        needed = sizeof(USBUSER_POWER_INFO_REQUEST);
        break;
    case USBUSER_GET_CONTROLLER_INFO_0:
        if (tree.refuses(Request::ControllerInfo))
            return refused(call);
        call.rewritable = true;
        call.kind = Request::ControllerInfo;
        needed = sizeof(USBUSER_CONTROLLER_INFO_0);
        break;
    default:
        break;
    }
    auto status = [&](USB_USER_ERROR_CODE code) {
        header.UsbUserStatusCode = code;
        header.ActualBufferLength = needed;
        return reply(call, &header, sizeof header);
    };
    if (needed == 0)
        return status(UsbUserInvalidRequestCode);
    if (header.RequestBufferLength > inSize || header.RequestBufferLength > outSize)
        return status(UsbUserInvalidHeaderParameter);
    if (header.RequestBufferLength < needed)
        return status(UsbUserBufferTooSmall);
    header.UsbUserStatusCode = UsbUserSuccess;
    header.ActualBufferLength = needed;
    if (header.UsbUserRequest == USBUSER_GET_POWER_STATE_MAP) {
        USBUSER_POWER_INFO_REQUEST request;
        std::memcpy(&request, in, sizeof request);
        const int state = request.PowerInformation.SystemState - WdmUsbPowerSystemWorking;
        if (state < 0 || state >= static_cast<int>(sizeof kPowerMap / sizeof kPowerMap[0]))
            return status(UsbUserInvalidParameter);
        const PowerMapRow& row = kPowerMap[state];
        USB_POWER_INFO& p = request.PowerInformation;
        p.HcDevicePowerState = row.controller;
        p.HcDeviceWake = WdmUsbPowerDeviceD3;
        p.HcSystemWake = WdmUsbPowerSystemSleeping3;
        p.RhDevicePowerState = row.rootHub;
        p.RhDeviceWake = WdmUsbPowerDeviceD2;
        p.RhSystemWake = WdmUsbPowerSystemSleeping3;
        p.LastSystemSleepState = WdmUsbPowerSystemUnspecified; // it has not slept
        p.CanWakeup = row.canWakeUp;
        p.IsPowered = row.powered;
        request.Header = header;
        return reply(call, &request, sizeof request);
    }
    machine::UsbControllerInfo controller;
    tree.controllerInfo(call.hub, &controller);
    USBUSER_CONTROLLER_INFO_0 info;
    std::memset(&info, 0, sizeof info);
    info.Header = header;
    info.Info0.PciVendorId = controller.pciVendorId;
    info.Info0.PciDeviceId = controller.pciDeviceId;
    info.Info0.PciRevision = controller.pciRevision;
    info.Info0.NumberOfRootPorts = static_cast<ULONG>(controller.rootPorts);
    info.Info0.ControllerFlavor = USB_HcGeneric; // an xHCI controller has no flavour of its own
    info.Info0.HcFeatureFlags = kSelectiveSuspend;
    return reply(call, &info, sizeof info);
}

} // namespace

bool usbOpen(const char* path, DWORD flags, HANDLE* handle) {
    machine::UsbTree* tree = machine::usbTree();
    int hub = 0;
    bool controller = false;
    if (tree == nullptr || !tree->resolve(path, &hub, &controller))
        return false;
    auto file = std::make_shared<UsbFile>();
    file->hub = hub;
    file->controller = controller;
    file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    SetLastError(ERROR_SUCCESS);
    *handle = insertHandle(file);
    return true;
}

bool isUsbFile(HANDLE handle) {
    return usbFile(handle) != nullptr;
}

BOOL usbCancelIo(HANDLE handle, bool callerOnly, LPOVERLAPPED only) {
    auto file = usbFile(handle);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    const DWORD self = GetCurrentThreadId();
    std::list<std::shared_ptr<Pending>> pending;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        for (const auto& p : file->pending)
            if (!p->finished && (!callerOnly || p->thread == self) && (only == nullptr || p->ov == only))
                pending.push_back(p);
    }
    cancelLater(file, pending);
    if (pending.empty() && !callerOnly)
        return fail(ERROR_NOT_FOUND, FALSE);
    return TRUE;
}

BOOL usbDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD returned, LPOVERLAPPED ov) {
    auto file = usbFile(handle);
    machine::UsbTree* tree = machine::usbTree();
    if (!file || tree == nullptr)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (file->overlapped && ov == nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    auto connectionIndex = [&](ULONG* index) {
        if (in == nullptr || inSize < sizeof(ULONG))
            return false;
        std::memcpy(index, in, sizeof(ULONG));
        return true;
    };
    if (out == nullptr && outSize != 0)
        return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    Call call{*tree, file->hub, false, Request::BusNumber, false, in, inSize, out, outSize, returned, ov};
    // The answer to `kind` may be rewritten by a test.
    auto answers = [&call](Request kind, bool hasPort) {
        call.rewritable = true;
        call.kind = kind;
        call.hasPort = hasPort;
    };

    if (file->controller) {
        switch (code) {
        case IOCTL_GET_HCD_DRIVERKEY_NAME:
            if (outSize < sizeof(USB_HCD_DRIVERKEY_NAME))
                return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            answers(Request::ControllerDriverKeyName, false);
            return complete(call, STATUS_SUCCESS,
                            putName(out, outSize, 0, offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName),
                                    tree->controllerDriverKey(file->hub)));
        case IOCTL_USB_USER_REQUEST:
            return userRequest(call);
        case IOCTL_USB_GET_ROOT_HUB_NAME:
            if (outSize < sizeof(USB_ROOT_HUB_NAME))
                return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            answers(Request::RootHubName, false);
            return complete(
                call, STATUS_SUCCESS,
                putName(out, outSize, 0, offsetof(USB_ROOT_HUB_NAME, RootHubName), tree->hubName(file->hub)));
        default:
            return complete(call, STATUS_NOT_SUPPORTED, 0);
        }
    }

    ULONG index = 0;
    machine::UsbHubInfo hub;
    if (!tree->hubInfo(file->hub, &hub))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    switch (code) {
    case IOCTL_USB_GET_NODE_INFORMATION: {
        if (outSize < sizeof(USB_NODE_INFORMATION))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(Request::NodeInformation, false);
        USB_NODE_INFORMATION info;
        std::memset(&info, 0, sizeof info);
        info.NodeType = UsbHub;
        info.u.HubInformation.HubDescriptor = hubDescriptor(hub);
        info.u.HubInformation.HubIsBusPowered = hub.busPowered ? TRUE : FALSE;
        return reply(call, &info, sizeof info);
    }
    case IOCTL_USB_GET_HUB_INFORMATION_EX: {
        if (tree->refuses(Request::HubInformationEx))
            return refused(call);
        if (outSize < sizeof(USB_HUB_INFORMATION_EX))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(Request::HubInformationEx, false);
        USB_HUB_INFORMATION_EX info;
        std::memset(&info, 0, sizeof info);
        info.HubType = hub.root ? UsbRootHub : Usb20Hub;
        info.HighestPortNumber = static_cast<USHORT>(hub.ports);
        info.u.UsbHubDescriptor = hubDescriptor(hub);
        return reply(call, &info, sizeof info);
    }
    case IOCTL_USB_GET_HUB_CAPABILITIES_EX: {
        if (tree->refuses(Request::HubCapabilitiesEx))
            return refused(call);
        if (outSize < sizeof(USB_HUB_CAPABILITIES_EX))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(Request::HubCapabilitiesEx, false);
        // Every hub here runs at high speed; a root hub has a transaction
        // translator per port, an external hub a single one.
        USB_HUB_CAPABILITIES_EX caps;
        std::memset(&caps, 0, sizeof caps);
        caps.CapabilityFlags.HubIsHighSpeedCapable = 1;
        caps.CapabilityFlags.HubIsHighSpeed = 1;
        caps.CapabilityFlags.HubIsMultiTtCapable = hub.root ? 1 : 0;
        caps.CapabilityFlags.HubIsMultiTt = hub.root ? 1 : 0;
        caps.CapabilityFlags.HubIsRoot = hub.root ? 1 : 0;
        caps.CapabilityFlags.HubIsBusPowered = hub.busPowered ? 1 : 0;
        return reply(call, &caps, sizeof caps);
    }
    case IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES: {
        if (tree->refuses(Request::PortConnectorProperties))
            return refused(call);
        if (!connectionIndex(&index) || outSize < sizeof(USB_PORT_CONNECTOR_PROPERTIES))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(Request::PortConnectorProperties, true);
        if (index < 1 || index > static_cast<ULONG>(hub.ports))
            return complete(call, STATUS_INVALID_PARAMETER, 0);
        // A port a person can plug into, with no companion: the companion
        // hub's name is empty, so ActualLength is the structure's size.
        USB_PORT_CONNECTOR_PROPERTIES props;
        std::memset(&props, 0, sizeof props);
        props.ConnectionIndex = index;
        props.UsbPortProperties.PortIsUserConnectable = 1;
        std::memcpy(out, &props, sizeof props);
        return complete(call, STATUS_SUCCESS,
                        putName(out, outSize, offsetof(USB_PORT_CONNECTOR_PROPERTIES, ActualLength),
                                offsetof(USB_PORT_CONNECTOR_PROPERTIES, CompanionHubSymbolicLinkName), ""));
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2: {
        if (tree->refuses(Request::ConnectionInformationV2))
            return refused(call);
        USB_NODE_CONNECTION_INFORMATION_EX_V2 v2;
        if (in == nullptr || inSize < sizeof v2 || outSize < sizeof v2)
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(Request::ConnectionInformationV2, true);
        std::memcpy(&v2, in, sizeof v2);
        machine::UsbPortInfo port;
        if (v2.Length < sizeof v2 || !tree->port(file->hub, static_cast<int>(v2.ConnectionIndex), &port))
            return complete(call, STATUS_INVALID_PARAMETER, 0);
        // The protocols the port carries; no device here runs at SuperSpeed.
        v2.Length = sizeof v2;
        v2.SupportedUsbProtocols.ul = 0;
        v2.SupportedUsbProtocols.Usb110 = 1;
        v2.SupportedUsbProtocols.Usb200 = 1;
        v2.Flags.ul = 0;
        return reply(call, &v2, sizeof v2);
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX: {
        machine::UsbPortInfo port;
        if (!connectionIndex(&index) || outSize < sizeof(USB_NODE_CONNECTION_INFORMATION_EX))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION ? Request::ConnectionInformation
                                                                  : Request::ConnectionInformationEx,
                true);
        if (!tree->port(file->hub, static_cast<int>(index), &port))
            return complete(call, STATUS_INVALID_PARAMETER, 0);
        USB_NODE_CONNECTION_INFORMATION_EX info;
        std::memset(&info, 0, sizeof info);
        info.ConnectionIndex = index;
        std::vector<USB_PIPE_INFO> pipes;
        if (port.connected) {
            std::memcpy(&info.DeviceDescriptor, port.deviceDescriptor.data(), sizeof info.DeviceDescriptor);
            info.CurrentConfigurationValue = 1;
            info.Speed = code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION ? 0 : port.speed; // LowSpeed FALSE
            info.DeviceIsHub = port.isHub ? TRUE : FALSE;
            info.DeviceAddress = port.deviceAddress;
            info.NumberOfOpenPipes = static_cast<ULONG>(port.pipes.size());
            info.ConnectionStatus = DeviceConnected;
            for (const auto& ep : port.pipes) {
                USB_PIPE_INFO pipe;
                std::memset(&pipe, 0, sizeof pipe);
                pipe.EndpointDescriptor.bLength = sizeof pipe.EndpointDescriptor;
                pipe.EndpointDescriptor.bDescriptorType = USB_ENDPOINT_DESCRIPTOR_TYPE;
                pipe.EndpointDescriptor.bEndpointAddress = ep.address;
                pipe.EndpointDescriptor.bmAttributes = ep.attributes;
                pipe.EndpointDescriptor.wMaxPacketSize = ep.maxPacketSize;
                pipe.EndpointDescriptor.bInterval = ep.interval;
                pipes.push_back(pipe);
            }
        }
        // The pipe list follows the record, as far as the buffer holds it.
        std::memcpy(out, &info, sizeof info);
        size_t fit = (outSize - sizeof info) / sizeof(USB_PIPE_INFO);
        if (fit > pipes.size())
            fit = pipes.size();
        if (fit > 0)
            std::memcpy(static_cast<char*>(out) + sizeof info, pipes.data(), fit * sizeof(USB_PIPE_INFO));
        return complete(call, STATUS_SUCCESS, static_cast<DWORD>(sizeof info + fit * sizeof(USB_PIPE_INFO)));
    }
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME:
    case IOCTL_USB_GET_NODE_CONNECTION_NAME: {
        machine::UsbPortInfo port;
        if (!connectionIndex(&index) || outSize < sizeof(USB_NODE_CONNECTION_NAME))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        answers(code == IOCTL_USB_GET_NODE_CONNECTION_NAME ? Request::ConnectionName
                                                           : Request::ConnectionDriverKeyName,
                true);
        if (!tree->port(file->hub, static_cast<int>(index), &port) || !port.connected ||
            (code == IOCTL_USB_GET_NODE_CONNECTION_NAME && !port.isHub))
            return complete(call, STATUS_INVALID_PARAMETER, 0);
        std::memcpy(out, &index, sizeof index);
        const std::string& name = code == IOCTL_USB_GET_NODE_CONNECTION_NAME ? port.hubName : port.driverKey;
        return complete(call, STATUS_SUCCESS,
                        putName(out, outSize, offsetof(USB_NODE_CONNECTION_NAME, ActualLength),
                                offsetof(USB_NODE_CONNECTION_NAME, NodeName), name));
    }
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
        if (in == nullptr || inSize < offsetof(USB_DESCRIPTOR_REQUEST, Data) || out == nullptr)
            return fail(ERROR_INVALID_PARAMETER, FALSE);
        const std::vector<uint8_t> request(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + inSize);
        OVERLAPPED own{};
        OVERLAPPED* target = ov != nullptr ? ov : &own;
        auto p = std::make_shared<Pending>();
        p->ov = target;
        p->thread = GetCurrentThreadId();
        p->out = out;
        p->outSize = outSize;
        if (target->hEvent != nullptr)
            resetEventHandle(target->hEvent);
        {
            std::lock_guard<std::mutex> guard(stateLock());
            setIoStatus(target, STATUS_PENDING);
            target->InternalHigh = 0;
            file->pending.push_back(p);
            file->signalled = false;
        }
        std::weak_ptr<UsbFile> weak = file;
        const uint8_t type = request.size() > 7 ? request[7] : 0; // of wValue
        const bool rewritten =
            (type == USB_CONFIGURATION_DESCRIPTOR_TYPE && tree->rewrites(Request::ConfigurationDescriptor)) ||
            (type == USB_BOS_DESCRIPTOR_TYPE && tree->rewrites(Request::BosDescriptor));
        const int hubNumber = file->hub;
        tree->descriptorRequest(file->hub, request,
                                [weak, p, tree, rewritten, type, hubNumber,
                                 request](NTSTATUS status, const std::vector<uint8_t>& answer) {
                                    if (!rewritten) {
                                        finish(weak, p, status, answer);
                                        return;
                                    }
                                    machine::UsbTree::Answer a;
                                    a.hub = hubNumber;
                                    std::memcpy(&a.port, request.data(), sizeof a.port);
                                    a.request = request;
                                    a.status = status;
                                    a.bytes = answer;
                                    a.returned = answer.size();
                                    tree->rewriteAnswer(type == USB_BOS_DESCRIPTOR_TYPE
                                                            ? Request::BosDescriptor
                                                            : Request::ConfigurationDescriptor,
                                                        a);
                                    finish(weak, p, a.status, a.bytes, a.returned);
                                });
        std::unique_lock<std::mutex> lock(stateLock());
        if (!file->overlapped || target == &own) {
            while (!p->finished) {
                p->waiter = &ThreadWake::current();
                p->waiter->sleep(lock);
            }
            p->waiter = nullptr;
        }
        const NTSTATUS status = statusOf(target);
        const DWORD bytes = static_cast<DWORD>(target->InternalHigh);
        lock.unlock();
        if (status == STATUS_PENDING) {
            if (returned != nullptr)
                *returned = 0;
            return fail(ERROR_IO_PENDING, FALSE);
        }
        if (returned != nullptr)
            *returned = NT_SUCCESS(status) ? bytes : 0;
        if (!NT_SUCCESS(status))
            return fail(errorFromStatus(status), FALSE);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    default:
        return complete(call, STATUS_NOT_SUPPORTED, 0);
    }
}

} // namespace win32rt
