// Files on the machine's HID collections: CreateFile with Windows' access and
// sharing rules (the machine's HID class applies them), synchronous and
// overlapped ReadFile/WriteFile, GetOverlappedResult, CancelIo/CancelIoEx,
// DeviceIoControl for the HID feature requests, and the HidD_/HidP_ calls.
//
// As on Windows, starting an I/O resets its OVERLAPPED's event and the file
// handle; completing it stores the status and byte count in the OVERLAPPED,
// then signals the event (when there is one) and the file handle.
#include "runtime.h"

#include <hidclass.h>
#include <hidsdi.h>
#include <machine/hid_bus.h>

#include <cstring>
#include <functional>
#include <vector>

namespace win32rt {
namespace {

class HidFile : public Object {
public:
    bool waitable() const override { return true; }
    bool isSignalled(DWORD) override { return signalled; }

    machine::HidInterfaceInfo info;
    std::unique_ptr<machine::HidHandle> handle;
    DWORD access = 0;
    bool overlapped = false;
    bool signalled = true; // under stateLock()
};

std::shared_ptr<HidFile> hidFile(HANDLE h) { return lookupAs<HidFile>(h); }

// Marks an I/O started on `ov`: pending, its event and the file reset.
void beginIo(HidFile& file, OVERLAPPED* ov) {
    if (ov->hEvent != nullptr)
        resetEventHandle(ov->hEvent);
    std::lock_guard<std::mutex> guard(stateLock());
    ov->Internal = static_cast<ULONG_PTR>(static_cast<uint32_t>(STATUS_PENDING));
    ov->InternalHigh = 0;
    file.signalled = false;
}

// Completes the I/O of `ov`; runs on whatever thread the machine completes it.
void completeIo(const std::weak_ptr<HidFile>& weakFile, OVERLAPPED* ov, NTSTATUS status, size_t bytes) {
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        ov->InternalHigh = bytes;
        ov->Internal = static_cast<ULONG_PTR>(static_cast<uint32_t>(status));
        event = ov->hEvent;
        if (auto file = weakFile.lock())
            file->signalled = true;
        stateChanged().notify_all();
    }
    if (event != nullptr)
        signalEventHandle(event);
}

NTSTATUS statusOf(const OVERLAPPED* ov) { return static_cast<NTSTATUS>(static_cast<uint32_t>(ov->Internal)); }

// Waits until the I/O of `ov` has completed.
void waitIo(const OVERLAPPED* ov) {
    std::unique_lock<std::mutex> lock(stateLock());
    stateChanged().wait(lock, [&] { return statusOf(ov) != STATUS_PENDING; });
}

// The common end of ReadFile and WriteFile (and DeviceIoControl).
BOOL finishStart(HidFile& file, OVERLAPPED* ov, bool ownOv, LPDWORD transferred) {
    if (ownOv || !file.overlapped) {
        waitIo(ov);
    }
    NTSTATUS status;
    size_t bytes;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        status = statusOf(ov);
        bytes = ov->InternalHigh;
    }
    if (status == STATUS_PENDING) {
        if (transferred != nullptr)
            *transferred = 0;
        return fail(ERROR_IO_PENDING, FALSE);
    }
    if (transferred != nullptr)
        *transferred = static_cast<DWORD>(bytes);
    if (!NT_SUCCESS(status))
        return fail(errorFromStatus(status), FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace
} // namespace win32rt

using namespace win32rt;

struct _HIDP_PREPARSED_DATA {
    uint32_t magic;
    HIDP_CAPS caps;
};

namespace {
constexpr uint32_t kPreparsedMagic = 0x48494450; // "HIDP"
}

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName == nullptr || *lpFileName == '\0')
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    HANDLE usb = nullptr;
    if (usbOpen(lpFileName, dwFlagsAndAttributes, &usb))
        return usb;
    machine::HidBus* bus = machine::hidBus();
    if (bus == nullptr)
        return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const std::string wanted = lowerAscii(lpFileName);
    for (const machine::HidInterfaceInfo& info : bus->interfaces()) {
        if (lowerAscii(info.path) != wanted)
            continue;
        if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)
            return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        auto file = std::make_shared<HidFile>();
        const NTSTATUS status = bus->open(info.path, dwDesiredAccess, dwShareMode, file->handle);
        if (!NT_SUCCESS(status) || !file->handle)
            return fail(NT_SUCCESS(status) ? ERROR_GEN_FAILURE : errorFromStatus(status), INVALID_HANDLE_VALUE);
        file->info = info;
        file->access = dwDesiredAccess;
        file->overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
        SetLastError(ERROR_SUCCESS);
        return insertHandle(file);
    }
    return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES sa,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    if (lpFileName == nullptr)
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    return CreateFileA(narrowFromWide(lpFileName).c_str(), dwDesiredAccess, dwShareMode, sa, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}

} // extern "C"

namespace {

// ReadFile and WriteFile on a HID file: checks the handle, its access and the
// OVERLAPPED, then starts the transfer with `start` and finishes as Windows does.
BOOL transfer(HANDLE hFile, DWORD access, const void* buffer, LPDWORD transferred, LPOVERLAPPED lpOverlapped,
              const std::function<void(HidFile& file, machine::HidCompletion done)>& start) {
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((file->access & access) == 0)
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr || (file->overlapped && lpOverlapped == nullptr))
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    OVERLAPPED own{};
    OVERLAPPED* ov = lpOverlapped != nullptr ? lpOverlapped : &own;
    beginIo(*file, ov);
    std::weak_ptr<HidFile> weak = file;
    start(*file, [weak, ov](NTSTATUS status, size_t bytes) { completeIo(weak, ov, status, bytes); });
    return finishStart(*file, ov, ov == &own, transferred);
}

} // namespace

extern "C" {

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    return transfer(hFile, GENERIC_READ, lpBuffer, lpNumberOfBytesRead, lpOverlapped,
                    [&](HidFile& file, machine::HidCompletion done) {
                        file.handle->startRead(static_cast<uint8_t*>(lpBuffer), nNumberOfBytesToRead, done);
                    });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    return transfer(hFile, GENERIC_WRITE, lpBuffer, lpNumberOfBytesWritten, lpOverlapped,
                    [&](HidFile& file, machine::HidCompletion done) {
                        file.handle->startWrite(static_cast<const uint8_t*>(lpBuffer), nNumberOfBytesToWrite, done);
                    });
}

// With bWait, an OVERLAPPED with an event waits for that event, as on
// Windows. One without an event waits for its own I/O to complete (Windows
// waits for the file handle, which any I/O on the handle signals).
BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait) {
    if (!hidFile(hFile) && !isUsbFile(hFile))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (lpOverlapped == nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    bool pending;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        pending = statusOf(lpOverlapped) == STATUS_PENDING;
    }
    if (pending) {
        if (!bWait)
            return fail(ERROR_IO_INCOMPLETE, FALSE);
        if (lpOverlapped->hEvent != nullptr) {
            if (WaitForSingleObject(lpOverlapped->hEvent, INFINITE) == WAIT_FAILED)
                return FALSE;
        } else {
            waitIo(lpOverlapped);
        }
    }
    NTSTATUS status;
    size_t bytes;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        status = statusOf(lpOverlapped);
        bytes = lpOverlapped->InternalHigh;
    }
    if (status == STATUS_PENDING)
        return fail(ERROR_IO_INCOMPLETE, FALSE);
    if (lpNumberOfBytesTransferred != nullptr)
        *lpNumberOfBytesTransferred = static_cast<DWORD>(bytes);
    if (!NT_SUCCESS(status))
        return fail(errorFromStatus(status), FALSE);
    return TRUE;
}

BOOL WINAPI CancelIo(HANDLE hFile) {
    if (isUsbFile(hFile))
        return usbCancelIo(hFile);
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    file->handle->cancelIo();
    return TRUE;
}

// The machine cancels a handle's I/O as a whole: CancelIoEx with an
// OVERLAPPED cancels every pending I/O of the handle, that one included.
BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    if (isUsbFile(hFile))
        return usbCancelIo(hFile);
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (lpOverlapped != nullptr) {
        std::lock_guard<std::mutex> guard(stateLock());
        if (statusOf(lpOverlapped) != STATUS_PENDING)
            return fail(ERROR_NOT_FOUND, FALSE);
    }
    file->handle->cancelIo();
    return TRUE;
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
    if (isUsbFile(hDevice))
        return usbDeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize,
                                  lpBytesReturned, lpOverlapped);
    auto file = hidFile(hDevice);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    NTSTATUS status;
    size_t bytes = 0;
    switch (dwIoControlCode) {
    case IOCTL_HID_GET_FEATURE:
        // The report ID comes in the first byte of the output buffer.
        if (lpOutBuffer == nullptr || nOutBufferSize == 0)
            return fail(ERROR_INVALID_USER_BUFFER, FALSE);
        status = file->handle->getFeature(static_cast<uint8_t*>(lpOutBuffer), nOutBufferSize);
        bytes = NT_SUCCESS(status) ? nOutBufferSize : 0;
        break;
    case IOCTL_HID_SET_FEATURE:
        if (lpInBuffer == nullptr || nInBufferSize == 0)
            return fail(ERROR_INVALID_USER_BUFFER, FALSE);
        status = file->handle->setFeature(static_cast<const uint8_t*>(lpInBuffer), nInBufferSize);
        bytes = 0;
        break;
    default:
        return fail(ERROR_INVALID_FUNCTION, FALSE);
    }
    OVERLAPPED own{};
    OVERLAPPED* ov = lpOverlapped != nullptr ? lpOverlapped : &own;
    beginIo(*file, ov);
    completeIo(file, ov, status, bytes);
    return finishStart(*file, ov, ov == &own, lpBytesReturned);
}

void WINAPI HidD_GetHidGuid(LPGUID HidGuid) {
    if (HidGuid != nullptr)
        *HidGuid = GUID_DEVINTERFACE_HID;
}

BOOLEAN WINAPI HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    if (Attributes == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<BOOLEAN>(FALSE));
    Attributes->Size = sizeof(HIDD_ATTRIBUTES);
    Attributes->VendorID = file->info.vendorId;
    Attributes->ProductID = file->info.productId;
    Attributes->VersionNumber = file->info.versionNumber;
    return TRUE;
}

BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    if (PreparsedData == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<BOOLEAN>(FALSE));
    auto* data = new _HIDP_PREPARSED_DATA{};
    data->magic = kPreparsedMagic;
    data->caps.Usage = file->info.usage;
    data->caps.UsagePage = file->info.usagePage;
    data->caps.InputReportByteLength = file->info.inputReportLength;
    data->caps.OutputReportByteLength = file->info.outputReportLength;
    data->caps.FeatureReportByteLength = file->info.featureReportLength;
    data->caps.NumberLinkCollectionNodes = 1;
    *PreparsedData = data;
    return TRUE;
}

BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData) {
    if (PreparsedData == nullptr || PreparsedData->magic != kPreparsedMagic)
        return fail(ERROR_INVALID_PARAMETER, static_cast<BOOLEAN>(FALSE));
    PreparsedData->magic = 0;
    delete PreparsedData;
    return TRUE;
}

NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities) {
    if (PreparsedData == nullptr || PreparsedData->magic != kPreparsedMagic || Capabilities == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *Capabilities = PreparsedData->caps;
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN WINAPI HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    if (ReportBuffer == nullptr || ReportBufferLength == 0)
        return fail(ERROR_INVALID_USER_BUFFER, static_cast<BOOLEAN>(FALSE));
    const NTSTATUS status = file->handle->getFeature(static_cast<uint8_t*>(ReportBuffer), ReportBufferLength);
    if (!NT_SUCCESS(status))
        return fail(errorFromStatus(status), static_cast<BOOLEAN>(FALSE));
    return TRUE;
}

BOOLEAN WINAPI HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    if (ReportBuffer == nullptr || ReportBufferLength == 0)
        return fail(ERROR_INVALID_USER_BUFFER, static_cast<BOOLEAN>(FALSE));
    const NTSTATUS status =
        file->handle->setFeature(static_cast<const uint8_t*>(ReportBuffer), ReportBufferLength);
    if (!NT_SUCCESS(status))
        return fail(errorFromStatus(status), static_cast<BOOLEAN>(FALSE));
    return TRUE;
}

} // extern "C"
