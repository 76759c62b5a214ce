// Files on the machine's HID collections: CreateFile with Windows' access and
// sharing rules (the machine's HID class applies them), synchronous and
// overlapped ReadFile/WriteFile, GetOverlappedResult, CancelIo/CancelIoEx,
// DeviceIoControl for the HID feature requests, and the HidD_/HidP_ calls.
//
// As on Windows, starting an I/O resets its OVERLAPPED's event and the file
// handle; completing it stores the status and byte count in the OVERLAPPED,
// then signals the event (when there is one) and the file handle. An I/O that
// completes inside the call that starts it makes the call succeed at once.
// I/O cancelled by CancelIo, CancelIoEx or the handle's close completes
// later, on the machine's completion thread, with ERROR_OPERATION_ABORTED.
#include "runtime.h"

#include <hidclass.h>
#include <hidsdi.h>
#include <machine/hid_bus.h>
#include <machine/io_completion.h>

#include <cstring>
#include <functional>
#include <list>
#include <vector>

namespace win32rt {
namespace {

// Inside a cancel or a close on this thread: the completions it causes are
// handed to the machine's completion thread.
thread_local int cancelDepth = 0;

struct CancelScope {
    CancelScope() { ++cancelDepth; }
    ~CancelScope() { --cancelDepth; }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
};

// One I/O started on a file, until it completes.
struct IoRecord {
    OVERLAPPED* ov = nullptr;
    DWORD thread = 0;                // the thread that started it
    machine::HidRequest request = 0; // the bus's name for it, once known
    bool done = false;               // under stateLock()
    // Under stateLock(): cancelled before the bus named it, so the cancel is
    // passed on as soon as the name is known (Windows marks such an IRP
    // cancelled and its driver completes it when it queues it).
    bool cancelRequested = false;
    // Under stateLock(): the thread that waits for it to complete, if any.
    ThreadWake* waiter = nullptr;
};

class HidFile : public Object {
  public:
    ~HidFile() override {
        CancelScope scope; // the close cancels what is pending
        handle.reset();
    }
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord*) override { return signalled; }

    machine::HidInterfaceInfo info;
    std::unique_ptr<machine::HidHandle> handle;
    DWORD access = 0;
    bool overlapped = false;
    bool signalled = true;                        // under stateLock()
    std::list<std::shared_ptr<IoRecord>> pending; // under stateLock()
};

std::shared_ptr<HidFile> hidFile(HANDLE h) {
    return lookupAs<HidFile>(h);
}

// Marks an I/O started on `ov`: pending, its event and the file reset.
std::shared_ptr<IoRecord> beginIo(HidFile& file, OVERLAPPED* ov) {
    if (ov->hEvent != nullptr)
        resetEventHandle(ov->hEvent);
    auto record = std::make_shared<IoRecord>();
    record->ov = ov;
    record->thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(stateLock());
    setIoStatus(ov, STATUS_PENDING);
    ov->InternalHigh = 0;
    file.signalled = false;
    file.pending.push_back(record);
    return record;
}

// Completes the I/O of `record`.
void finishIo(const std::weak_ptr<HidFile>& weakFile, const std::shared_ptr<IoRecord>& record,
              NTSTATUS status, size_t bytes) {
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        OVERLAPPED* ov = record->ov;
        record->done = true;
        // The status goes last: once it is stored the caller may free the OVERLAPPED.
        event = ov->hEvent;
        ov->InternalHigh = bytes;
        setIoStatus(ov, status);
        if (record->waiter != nullptr)
            record->waiter->wake();
        if (auto file = weakFile.lock()) {
            file->signalled = true;
            file->pending.remove(record);
            file->wakeWaiters();
        }
    }
    if (event != nullptr)
        signalEventHandle(event);
}

// The completion the bus calls, on whatever thread it completes the I/O.
machine::HidCompletion completion(const std::shared_ptr<HidFile>& file,
                                  const std::shared_ptr<IoRecord>& record) {
    std::weak_ptr<HidFile> weak = file;
    return [weak, record](NTSTATUS status, size_t bytes) {
        if (cancelDepth > 0) {
            machine::CompletionThread::instance().post(
                [weak, record, status, bytes] { finishIo(weak, record, status, bytes); });
            return;
        }
        finishIo(weak, record, status, bytes);
    };
}

NTSTATUS statusOf(const OVERLAPPED* ov) {
    return ioStatus(ov);
}

// Waits until the I/O of `record` has completed.
void waitIo(IoRecord& record) {
    std::unique_lock<std::mutex> lock(stateLock());
    while (!record.done) {
        record.waiter = &ThreadWake::current();
        record.waiter->sleep(lock);
    }
    record.waiter = nullptr;
}

// Starts an I/O on `file`: the bus's `start` gets the completion and returns
// the request's name. An I/O without an OVERLAPPED of the caller's (on a
// synchronous handle, or `wait`) is waited for; the result is Windows'.
BOOL startIo(const std::shared_ptr<HidFile>& file, LPOVERLAPPED lpOverlapped, bool wait, LPDWORD transferred,
             const std::function<machine::HidRequest(machine::HidCompletion done)>& start) {
    OVERLAPPED own{};
    OVERLAPPED* ov = lpOverlapped != nullptr ? lpOverlapped : &own;
    std::shared_ptr<IoRecord> record = beginIo(*file, ov);
    const machine::HidRequest request = start(completion(file, record));
    NTSTATUS status;
    size_t bytes;
    bool cancelNow;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        record->request = request;
        cancelNow = record->cancelRequested && !record->done && request != 0;
    }
    if (cancelNow) {
        CancelScope scope;
        file->handle->cancel(request);
    }
    if (ov == &own || wait || !file->overlapped)
        waitIo(*record);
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

// Cancels the file's pending I/O that `which` selects; false when it selects none.
bool cancelWhere(HidFile& file, const std::function<bool(const IoRecord&)>& which) {
    std::vector<machine::HidRequest> requests;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        for (const auto& record : file.pending) {
            if (record->done || !which(*record))
                continue;
            record->cancelRequested = true;
            requests.push_back(record->request);
        }
    }
    CancelScope scope;
    for (machine::HidRequest request : requests)
        if (request != 0)
            file.handle->cancel(request);
    return !requests.empty();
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
    if (isDiskPath(lpFileName))
        return diskCreateFile(lpFileName, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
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
            return fail(NT_SUCCESS(status) ? ERROR_GEN_FAILURE : errorFromStatus(status),
                        INVALID_HANDLE_VALUE);
        file->info = info;
        file->access = dwDesiredAccess;
        file->overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
        SetLastError(ERROR_SUCCESS);
        return insertHandle(file);
    }
    return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES sa, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE hTemplateFile) {
    if (lpFileName == nullptr)
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    return CreateFileA(narrowFromWide(lpFileName).c_str(), dwDesiredAccess, dwShareMode, sa,
                       dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

} // extern "C"

namespace {

// ReadFile and WriteFile on a HID file: checks the handle, its access and the
// OVERLAPPED, then starts the transfer.
BOOL transfer(HANDLE hFile, DWORD access, const void* buffer, LPDWORD transferred, LPOVERLAPPED lpOverlapped,
              const std::function<machine::HidRequest(HidFile& file, machine::HidCompletion done)>& start) {
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((file->access & access) == 0)
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr || (file->overlapped && lpOverlapped == nullptr))
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    return startIo(file, lpOverlapped, false, transferred,
                   [&](machine::HidCompletion done) { return start(*file, std::move(done)); });
}

// A feature request on a HID file; `wait` for the HidD_ calls, which return
// only when it has completed.
BOOL featureRequest(const std::shared_ptr<HidFile>& file, DWORD code, void* buffer, DWORD length,
                    LPDWORD returned, LPOVERLAPPED lpOverlapped, bool wait) {
    if (buffer == nullptr || length == 0)
        return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    const bool get = code == IOCTL_HID_GET_FEATURE;
    if (!wait && file->overlapped && lpOverlapped == nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    return startIo(file, lpOverlapped, wait, returned, [&](machine::HidCompletion done) {
        return get ? file->handle->startGetFeature(static_cast<uint8_t*>(buffer), length, std::move(done))
                   : file->handle->startSetFeature(static_cast<const uint8_t*>(buffer), length,
                                                   std::move(done));
    });
}

} // namespace

extern "C" {

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    return transfer(hFile, GENERIC_READ, lpBuffer, lpNumberOfBytesRead, lpOverlapped,
                    [&](HidFile& file, machine::HidCompletion done) {
                        return file.handle->startRead(static_cast<uint8_t*>(lpBuffer), nNumberOfBytesToRead,
                                                      std::move(done));
                    });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (isDiskFile(hFile))
        return diskWriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    return transfer(hFile, GENERIC_WRITE, lpBuffer, lpNumberOfBytesWritten, lpOverlapped,
                    [&](HidFile& file, machine::HidCompletion done) {
                        return file.handle->startWrite(static_cast<const uint8_t*>(lpBuffer),
                                                       nNumberOfBytesToWrite, std::move(done));
                    });
}

// With bWait, a pending I/O is waited for on the OVERLAPPED's event or, when
// it has none, on the file handle, which any I/O completing on the handle
// signals. As on Windows, what the OVERLAPPED holds after the wait is the
// result: STATUS_PENDING is a success status, so an I/O still pending after
// another one woke the wait reads as done, with the bytes it has so far.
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
        HANDLE waitOn = lpOverlapped->hEvent != nullptr ? lpOverlapped->hEvent : hFile;
        if (WaitForSingleObject(waitOn, INFINITE) == WAIT_FAILED)
            return FALSE;
    }
    NTSTATUS status;
    size_t bytes;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        status = statusOf(lpOverlapped);
        bytes = lpOverlapped->InternalHigh;
    }
    if (lpNumberOfBytesTransferred != nullptr)
        *lpNumberOfBytesTransferred = static_cast<DWORD>(bytes);
    if (!NT_SUCCESS(status))
        return fail(errorFromStatus(status), FALSE);
    return TRUE;
}

// Cancels the calling thread's pending I/O on the handle.
BOOL WINAPI CancelIo(HANDLE hFile) {
    if (isUsbFile(hFile))
        return usbCancelIo(hFile, true, nullptr);
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    const DWORD self = GetCurrentThreadId();
    cancelWhere(*file, [self](const IoRecord& record) { return record.thread == self; });
    return TRUE;
}

// Cancels the handle's I/O started with lpOverlapped, or all of it (from any
// thread) without one; ERROR_NOT_FOUND when there is none.
BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    if (isUsbFile(hFile))
        return usbCancelIo(hFile, false, lpOverlapped);
    auto file = hidFile(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (!cancelWhere(*file, [lpOverlapped](const IoRecord& record) {
            return lpOverlapped == nullptr || record.ov == lpOverlapped;
        }))
        return fail(ERROR_NOT_FOUND, FALSE);
    return TRUE;
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
    if (isUsbFile(hDevice))
        return usbDeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                  nOutBufferSize, lpBytesReturned, lpOverlapped);
    auto file = hidFile(hDevice);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    switch (dwIoControlCode) {
    case IOCTL_HID_GET_FEATURE:
        // The report ID comes in the first byte of the output buffer.
        return featureRequest(file, dwIoControlCode, lpOutBuffer, nOutBufferSize, lpBytesReturned,
                              lpOverlapped, false);
    case IOCTL_HID_SET_FEATURE:
        return featureRequest(file, dwIoControlCode, lpInBuffer, nInBufferSize, lpBytesReturned, lpOverlapped,
                              false);
    default:
        return fail(ERROR_INVALID_FUNCTION, FALSE);
    }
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

// The HidD_ feature calls return once the request has completed.
BOOLEAN WINAPI HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    return featureRequest(file, IOCTL_HID_GET_FEATURE, ReportBuffer, ReportBufferLength, nullptr, nullptr,
                          true)
               ? TRUE
               : FALSE;
}

BOOLEAN WINAPI HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength) {
    auto file = hidFile(HidDeviceObject);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, static_cast<BOOLEAN>(FALSE));
    return featureRequest(file, IOCTL_HID_SET_FEATURE, ReportBuffer, ReportBufferLength, nullptr, nullptr,
                          true)
               ? TRUE
               : FALSE;
}

} // extern "C"
