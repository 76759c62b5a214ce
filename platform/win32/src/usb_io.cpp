// Handles on the machine's USB host controllers (opened by their interface
// path) and hubs (opened by "\\.\" and their name), and the hub and
// host-controller requests that the tree answers: driver key and root hub
// names, node information, connection information and names, and descriptor
// requests to a port's device. Every other request is refused with
// ERROR_INVALID_FUNCTION, as a driver that does not know it would.
//
// A descriptor request runs on a thread of the tree; a handle opened with
// FILE_FLAG_OVERLAPPED gets ERROR_IO_PENDING and its OVERLAPPED completes as
// on a HID file. A cancelled request (CancelIo: the calling thread's;
// CancelIoEx: that OVERLAPPED's, or all) and a closed handle's complete with
// ERROR_OPERATION_ABORTED later, on the machine's completion thread; a
// device that answers after that is ignored.
#include "runtime.h"

#include <machine/io_completion.h>
#include <machine/usb_tree.h>
#include <usbioctl.h>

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
    bool isSignalled(DWORD) override { return signalled; }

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
// completion, while the caller's buffer is still its.
void finish(const std::weak_ptr<UsbFile>& weak, const std::shared_ptr<Pending>& p, NTSTATUS status,
            const std::vector<uint8_t>& answer) {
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
        p->ov->InternalHigh = n;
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

// Ends a request answered at once: the OVERLAPPED (when given) completes
// too, as on Windows.
BOOL complete(LPOVERLAPPED ov, NTSTATUS status, DWORD bytes, LPDWORD returned) {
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
    if (returned != nullptr)
        *returned = NT_SUCCESS(status) ? bytes : 0;
    if (!NT_SUCCESS(status))
        return fail(status == STATUS_NOT_SUPPORTED ? static_cast<DWORD>(ERROR_INVALID_FUNCTION)
                                                   : errorFromStatus(status),
                    FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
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

    if (file->controller) {
        switch (code) {
        case IOCTL_GET_HCD_DRIVERKEY_NAME:
            if (outSize < sizeof(USB_HCD_DRIVERKEY_NAME))
                return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            return complete(ov, STATUS_SUCCESS,
                            putName(out, outSize, 0, offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName),
                                    tree->controllerDriverKey(file->hub)),
                            returned);
        case IOCTL_USB_GET_ROOT_HUB_NAME:
            if (outSize < sizeof(USB_ROOT_HUB_NAME))
                return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            return complete(
                ov, STATUS_SUCCESS,
                putName(out, outSize, 0, offsetof(USB_ROOT_HUB_NAME, RootHubName), tree->hubName(file->hub)),
                returned);
        default:
            return complete(ov, STATUS_NOT_SUPPORTED, 0, returned);
        }
    }

    ULONG index = 0;
    switch (code) {
    case IOCTL_USB_GET_NODE_INFORMATION: {
        if (outSize < sizeof(USB_NODE_INFORMATION))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        USB_NODE_INFORMATION info;
        std::memset(&info, 0, sizeof info);
        info.NodeType = UsbHub;
        info.u.HubInformation.HubDescriptor.bDescriptorLength = 9;
        info.u.HubInformation.HubDescriptor.bDescriptorType = 0x29;
        info.u.HubInformation.HubDescriptor.bNumberOfPorts = static_cast<UCHAR>(tree->portCount(file->hub));
        info.u.HubInformation.HubIsBusPowered = FALSE;
        std::memcpy(out, &info, sizeof info);
        return complete(ov, STATUS_SUCCESS, sizeof info, returned);
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX: {
        machine::UsbPortInfo port;
        if (!connectionIndex(&index) || outSize < sizeof(USB_NODE_CONNECTION_INFORMATION_EX))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        if (!tree->port(file->hub, static_cast<int>(index), &port))
            return complete(ov, STATUS_INVALID_PARAMETER, 0, returned);
        USB_NODE_CONNECTION_INFORMATION_EX info;
        std::memset(&info, 0, sizeof info);
        info.ConnectionIndex = index;
        if (port.connected) {
            std::memcpy(&info.DeviceDescriptor, port.deviceDescriptor.data(), sizeof info.DeviceDescriptor);
            info.CurrentConfigurationValue = 1;
            info.Speed = code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION ? 0 : port.speed; // LowSpeed FALSE
            info.DeviceIsHub = port.isHub ? TRUE : FALSE;
            info.DeviceAddress = port.deviceAddress;
            info.ConnectionStatus = DeviceConnected;
        }
        std::memcpy(out, &info, sizeof info);
        return complete(ov, STATUS_SUCCESS, sizeof info, returned);
    }
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME:
    case IOCTL_USB_GET_NODE_CONNECTION_NAME: {
        machine::UsbPortInfo port;
        if (!connectionIndex(&index) || outSize < sizeof(USB_NODE_CONNECTION_NAME))
            return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        if (!tree->port(file->hub, static_cast<int>(index), &port) || !port.connected ||
            (code == IOCTL_USB_GET_NODE_CONNECTION_NAME && !port.isHub))
            return complete(ov, STATUS_INVALID_PARAMETER, 0, returned);
        std::memcpy(out, &index, sizeof index);
        const std::string& name = code == IOCTL_USB_GET_NODE_CONNECTION_NAME ? port.hubName : port.driverKey;
        return complete(ov, STATUS_SUCCESS,
                        putName(out, outSize, offsetof(USB_NODE_CONNECTION_NAME, ActualLength),
                                offsetof(USB_NODE_CONNECTION_NAME, NodeName), name),
                        returned);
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
        tree->descriptorRequest(file->hub, request,
                                [weak, p](NTSTATUS status, const std::vector<uint8_t>& answer) {
                                    finish(weak, p, status, answer);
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
        return complete(ov, STATUS_NOT_SUPPORTED, 0, returned);
    }
}

} // namespace win32rt
