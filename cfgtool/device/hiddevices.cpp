/*
 * Finds the pen digitizer and touch screen among the HID collections and holds them open as
 * overlapped Windows handles. hid_enum_devices builds a linked list of HidEnumNode, and the model
 * tables are matched against it. refreshHidDeviceRoles opens the first matching node for each
 * empty role, stores it in HidDeviceState under its critical section, then sends the start-up
 * commands. Writes and feature requests go through a per-request record with its own event: it is
 * reused through the device's spare slot, or left on a never-freed list when a cancelled request
 * does not complete. Window notifications for HID interface arrivals are registered separately.
 */
#include "hiddevices.h"

#include "penpipeline.h"

#include <cfgmgr32.h>
#include <dbt.h>
#include <hidclass.h>
#include <hidsdi.h>
#include <setupapi.h>

#include <padrelay.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "deviceinterfaces.h"
#include "log.h"
#include "usbenum.h"

// ---- device tables ---------------------------------------------------------------

namespace {

// A node is the digitizer's only when its vendor and product IDs, usage page and usage all match;
// the all-zero row ends the list.
const DeviceMatch kDigitizer15Matches[] = {
    {MATCH_VENDOR_ID | MATCH_PRODUCT_ID | MATCH_USAGE_PAGE | MATCH_USAGE, YARVO_DIGITIZER15_VENDOR_ID,
     YARVO_DIGITIZER15_PRODUCT_ID, CONTROL_CHANNEL_USAGE_PAGE, VENDOR_CHANNEL_USAGE},
    {0, 0, 0, 0, 0},
};

const DeviceMatch kTiltDigitizerMatches[] = {
    {MATCH_VENDOR_ID | MATCH_PRODUCT_ID | MATCH_USAGE_PAGE | MATCH_USAGE, YARVO_TILT_DIGITIZER_VENDOR_ID,
     YARVO_TILT_DIGITIZER_PRODUCT_ID, CONTROL_CHANNEL_USAGE_PAGE, VENDOR_CHANNEL_USAGE},
    {0, 0, 0, 0, 0},
};

const uint16_t kTouchScreenUsagePage = 0xFF02;
const uint16_t kTouchScreenUsage = 0x0000;

// Either of the two ID pairs is accepted, both with the same usage page and usage.
const DeviceMatch kTouchScreenMatches[] = {
    {MATCH_VENDOR_ID | MATCH_PRODUCT_ID | MATCH_USAGE_PAGE | MATCH_USAGE, YARVO_TOUCHSCREEN_VENDOR_ID_1,
     YARVO_TOUCHSCREEN_PRODUCT_ID_1, kTouchScreenUsagePage, kTouchScreenUsage},
    {MATCH_VENDOR_ID | MATCH_PRODUCT_ID | MATCH_USAGE_PAGE | MATCH_USAGE, YARVO_TOUCHSCREEN_VENDOR_ID_2,
     YARVO_TOUCHSCREEN_PRODUCT_ID_2, kTouchScreenUsagePage, kTouchScreenUsage},
    {0, 0, 0, 0, 0},
};

} // namespace

// Each row holds the model's name, its match list, its limits, its flags and its report parser;
// the row with a null name ends the table, and rows are tried in order.
const DigitizerModel digitizerTable[] = {
    {"Yarvo 15-Inch Digitizer device", kDigitizer15Matches, TABLET_MAX_X, TABLET_MAX_Y, TABLET_MAX_PRESSURE,
     DIGITIZER_TABLET_MODE, parsePenReport},
    {"Yarvo Tilt-Capable Digitizer device", kTiltDigitizerMatches, TABLET_MAX_X, TABLET_MAX_Y,
     TABLET_MAX_PRESSURE, DIGITIZER_TABLET_MODE, parsePenReport},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

const TouchScreenModel touchScreenTable[] = {
    {"Yarvo 15-Inch Touch Screen", kTouchScreenMatches},
    {nullptr, nullptr},
};

// A node matches when at least one row matches: a row compares only the fields its flags select,
// and every selected field must be equal. For example, a node with the right vendor and product
// but usage 1 fails a row that also selects usage 0. A null list or node matches nothing.
bool deviceMatchesNode(const DeviceMatch* matches, const HidEnumNode* node) {
    if (matches == nullptr || node == nullptr)
        return false;
    // The scan stops at the first row whose flags are 0, so a row with no flags ends the list and
    // can never act as a match-anything row.
    for (const DeviceMatch* m = matches; m->flags != 0; ++m) {
        if ((m->flags & MATCH_VENDOR_ID) && m->vendorId != node->vendorId)
            continue;
        if ((m->flags & MATCH_PRODUCT_ID) && m->productId != node->productId)
            continue;
        if ((m->flags & MATCH_USAGE_PAGE) && m->usagePage != node->usagePage)
            continue;
        if ((m->flags & MATCH_USAGE) && m->usage != node->usage)
            continue;
        return true;
    }
    return false;
}

// The first model in table order whose match list accepts the node wins, so a node accepted by two
// models always gets the earlier one; null when none does.
const DigitizerModel* findDigitizerModel(const HidEnumNode* node) {
    for (const DigitizerModel* row = digitizerTable; row->name != nullptr; ++row)
        if (deviceMatchesNode(row->matches, node))
            return row;
    return nullptr;
}

const TouchScreenModel* findTouchScreenModel(const HidEnumNode* node) {
    for (const TouchScreenModel* row = touchScreenTable; row->name != nullptr; ++row)
        if (deviceMatchesNode(row->matches, node))
            return row;
    return nullptr;
}

// ---- enumeration -------------------------------------------------------------------

namespace {

// The device ID of a device node into a buffer of HID_INSTANCE_ID_LENGTH,
// always terminated; empty when it does not fit or cannot be read.
bool deviceIdOf(DEVINST devinst, char* out) {
    out[0] = '\0';
    // The call is given one byte less than the buffer, and the last byte is then always written as
    // zero. An ID filling the rest of the buffer is therefore still terminated.
    const CONFIGRET cr = CM_Get_Device_IDA(devinst, out, HID_INSTANCE_ID_LENGTH - 1, 0);
    out[HID_INSTANCE_ID_LENGTH - 1] = '\0';
    if (cr != CR_SUCCESS) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Whether the set holds a device of setup class "HIDClass" whose driver key
// can be read.
bool setHasHidClassDevice(HDEVINFO set) {
    // Each device of the set is tried in index order; the scan ends with false at the first index
    // the set no longer has (SetupDiEnumDeviceInfo fails).
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (!SetupDiEnumDeviceInfo(set, index, &info))
            return false;
        // The value as stored, which need not end in a zero: it is ended
        // after the bytes read, within the buffer.
        char setupClass[64];
        DWORD size = 0;
        if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_CLASS, nullptr,
                                               reinterpret_cast<PBYTE>(setupClass), sizeof setupClass - 1,
                                               &size))
            return false;
        // `size` is the byte count the call reports; the terminator goes right after it, or at the
        // last byte when the count would reach past the buffer.
        setupClass[size < sizeof setupClass ? size : sizeof setupClass - 1] = '\0';
        if (std::strcmp(setupClass, "HIDClass") != 0)
            continue;
        char driverKey[256];
        // Only whether the driver key can be read matters; its text is discarded, and a device
        // without one lets the scan go on to the next device.
        if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DRIVER, nullptr,
                                              reinterpret_cast<PBYTE>(driverKey), sizeof driverKey, nullptr))
            return true;
    }
}

// A heap copy with its terminator, to be released with free (as hid_free_enum_list does); null
// when memory runs out.
char* copyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// The interface number is the hex value right after the first "&mi_" in the path: "...&mi_01#..."
// gives 1 and "&mi_0a" gives 10. The path is -1 when it is null, lacks the lower-case marker, or
// has no hex digit after it.
int hid_interface_number(const char* path) {
    if (path == nullptr)
        return -1;
    const char* mi = std::strstr(path, "&mi_");
    if (mi == nullptr)
        return -1;
    mi += 4;
    int value = 0;
    int digits = 0;
    // At most eight hex digits are taken, so the value stays within 32 bits. The first character
    // that is not a hex digit, such as '#', ends the number.
    for (; digits < 8; ++digits) {
        const char c = mi[digits];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + d;
    }
    return digits == 0 ? -1 : value;
}

HidEnumNode* hid_enum_devices(void) {
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HidEnumNode* head = nullptr;
    HidEnumNode** tail = &head;
    // The callback returns false after every interface, whether or not a node was added for it. A
    // failure on one interface skips only that interface.
    forEachDeviceInterface(hidGuid, [&](HDEVINFO set, SP_DEVINFO_DATA& info, const char* devicePath) {
        if (!setHasHidClassDevice(set))
            return false;
        // The handle is opened with no access rights, only for queries. This is enough for the
        // attribute and capability calls, and it does not need read or write access to a
        // collection another process may hold.
        HANDLE handle = CreateFileA(devicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        HIDD_ATTRIBUTES attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.Size = sizeof attributes;
        // The node is zeroed, so usage page and usage stay 0 when the capabilities cannot be read,
        // and both instance IDs stay empty when they cannot be read.
        HidEnumNode* node = static_cast<HidEnumNode*>(std::calloc(1, sizeof(HidEnumNode)));
        char* path = copyText(devicePath);
        // Any failure here releases both allocations and the handle, so nothing is added for this
        // interface; free ignores a null pointer.
        if (node == nullptr || path == nullptr || !HidD_GetAttributes(handle, &attributes)) {
            std::free(node);
            std::free(path);
            CloseHandle(handle);
            return false;
        }
        node->vendorId = attributes.VendorID;
        node->productId = attributes.ProductID;
        node->release = attributes.VersionNumber;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (HidD_GetPreparsedData(handle, &preparsed)) {
            HIDP_CAPS caps;
            if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
                node->usagePage = caps.UsagePage;
                node->usage = caps.Usage;
            }
            HidD_FreePreparsedData(preparsed);
        }
        // The node owns the copied path. It is appended at the tail through `tail`, so the list
        // keeps enumeration order.
        node->path = path;
        node->interfaceNumber = hid_interface_number(path);
        // The parent's ID is read only when the node's own ID could be read; otherwise
        // parentInstanceId stays empty.
        if (deviceIdOf(info.DevInst, node->deviceInstanceId)) {
            DEVINST parent = 0;
            if (CM_Get_Parent(&parent, info.DevInst, 0) == CR_SUCCESS)
                deviceIdOf(parent, node->parentInstanceId);
        }
        *tail = node;
        tail = &node->next;
        CloseHandle(handle);
        return false;
    });
    return head;
}

// Frees each node and its path; a null list does nothing.
void hid_free_enum_list(HidEnumNode* list) {
    while (list != nullptr) {
        HidEnumNode* next = list->next;
        std::free(list->path);
        std::free(list);
        list = next;
    }
}

// ---- one device --------------------------------------------------------------------

void hid_store_error(HidDevice* device) {
    // The error code is taken first, before any later call can overwrite it. It is taken even when
    // the device is null, and then it is not kept.
    const DWORD error = GetLastError();
    if (device == nullptr)
        return;
    device->lastError = error;
    WCHAR* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the text is allocated by the system and must be released
    // with LocalFree. When there is no text (n == 0), lastErrorText becomes null.
    if (n == 0)
        text = nullptr;
    if (text != nullptr) {
        // The system text ends in a line break; cutting it at the first '\r' leaves a single line
        // for the log.
        if (WCHAR* cr = std::wcschr(text, L'\r'))
            *cr = L'\0';
    }
    // The previous text is released before it is replaced, so each device holds at most one
    // message.
    if (device->lastErrorText != nullptr)
        LocalFree(device->lastErrorText);
    device->lastErrorText = text;
}

// One write or feature request: its OVERLAPPED, with an event of its own (a
// read may be pending on the same handle with the record's), and its buffer.
// Both live on the heap so that a request that never completes can be left
// behind. A record whose request has ended is kept as the device's spare, so
// that the next request (one per frame of every pen packet) allocates nothing
// and creates no event.
struct HidIoRequest {
    OVERLAPPED overlapped;
    uint8_t buffer[HID_COMMAND_REPORT_LENGTH];
};

namespace {

// Frees what a record holds, once no I/O of it is outstanding.
void freeRequest(HidIoRequest* request);

// Releases everything an open or half-open device holds. It expects no read to be pending, since
// the read's OVERLAPPED, event and buffer are released here.
void freeDevice(HidDevice* device) {
    if (HidIoRequest* spare = device->spareRequest.exchange(nullptr))
        freeRequest(spare);
    if (device->handle != INVALID_HANDLE_VALUE)
        CloseHandle(device->handle);
    if (device->overlapped.hEvent != nullptr)
        CloseHandle(device->overlapped.hEvent);
    if (device->lastErrorText != nullptr)
        LocalFree(device->lastErrorText);
    std::free(device->readBuffer);
    std::free(device);
}

// Memory of requests that never completed after their cancel: the device may
// still write into it, so it is kept on this list and never freed.
struct AbandonedIo {
    void* record;
    void* buffer;
    AbandonedIo* next;
};
// The head of a lock-free list that any thread may push onto; nothing removes or frees its
// entries.
std::atomic<AbandonedIo*> abandonedIo{nullptr};

void abandonIo(void* record, void* buffer) {
    AbandonedIo* node = new (std::nothrow) AbandonedIo{record, buffer, nullptr};
    if (node == nullptr)
        return; // left behind all the same
    // A push that races with another one retries. On failure, compare_exchange_weak loads the
    // current head into node->next, so the loop only has to try again.
    node->next = abandonedIo.load();
    while (!abandonedIo.compare_exchange_weak(node->next, node)) {
    }
}

// Waits for the cancelled I/O of `ov` to complete; false when it has not
// within HID_CANCEL_TIMEOUT_MS (logged).
bool waitCancelled(OVERLAPPED* ov, const char* what) {
    // The completion status is checked as well as the event, so an I/O that has ended counts as
    // completed even when its event is not signalled at that moment.
    if (WaitForSingleObject(ov->hEvent, HID_CANCEL_TIMEOUT_MS) == WAIT_OBJECT_0 ||
        HasOverlappedIoCompleted(ov))
        return true;
    logMessage(LOG_ERROR,
               "%s not completed after its cancel, its buffer, OVERLAPPED and event are left behind\n", what);
    return false;
}


// A record for a request of `length` bytes of `data`: the device's spare when
// no other request holds it, else a new one. Null (error stored) when none
// can be had.
HidIoRequest* newRequest(HidDevice* device, const uint8_t* data, size_t length) {
    // The exchange takes the spare away from every other caller, so two requests running at once
    // never share a record. The second one allocates its own record.
    HidIoRequest* request = device->spareRequest.exchange(nullptr, std::memory_order_acquire);
    if (request != nullptr) {
        // Starting the I/O resets the event, as it does for any request.
        const HANDLE event = request->overlapped.hEvent;
        // A reused record gets a fresh OVERLAPPED, with its status and offsets cleared, but it
        // keeps its event.
        std::memset(&request->overlapped, 0, sizeof request->overlapped);
        request->overlapped.hEvent = event;
    } else {
        request = static_cast<HidIoRequest*>(std::calloc(1, sizeof(HidIoRequest)));
        if (request == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            hid_store_error(device);
            return nullptr;
        }
        // A manual-reset event, so that a wait in finishRequest does not consume the signal that
        // the completion checks also rely on.
        request->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (request->overlapped.hEvent == nullptr) {
            hid_store_error(device);
            std::free(request);
            return nullptr;
        }
    }
    // `length` must not exceed HID_COMMAND_REPORT_LENGTH, the size of the record's buffer. The
    // callers pass that length, HID_FEATURE_READ_LENGTH, or 2.
    std::memcpy(request->buffer, data, length);
    return request;
}

void freeRequest(HidIoRequest* request) {
    CloseHandle(request->overlapped.hEvent);
    std::free(request);
}

// Gives back the record of a request that has ended. Only a request whose end
// was seen through its own event (or that ended inside the call that started
// it) is kept for the next one: after a time-out and a cancel, the completion
// may still be about to set the event, which would end the next request's
// wait early.
void releaseRequest(HidDevice* device, HidIoRequest* request, bool reusable) {
    // A record that may still be signalled late is closed with its event, never kept.
    if (!reusable) {
        freeRequest(request);
        return;
    }
    // When another request already filled the spare slot in the meantime, the record pushed out is
    // freed. The slot therefore holds at most one record.
    if (HidIoRequest* other = device->spareRequest.exchange(request, std::memory_order_acq_rel))
        freeRequest(other); // a second writer's record
}

// Ends a request that WriteFile or DeviceIoControl has started (`started` is
// what the call returned): waits for it at most HID_IO_TIMEOUT_MS, then
// cancels it. True with the byte count when it succeeded, and then the
// answer of a get is copied to `answer`. On failure the error is stored and
// a time-out is logged. The record is given back either way, or left behind
// when its request never completed.
bool finishRequest(HidDevice* device, HidIoRequest* request, BOOL started, const char* what, DWORD* bytes,
                   uint8_t* answer = nullptr, size_t answerLength = 0) {
    OVERLAPPED* ov = &request->overlapped;
    bool timedOut = false;
    // A call that failed with any error other than ERROR_IO_PENDING never started. It skips the
    // wait and is reported as a failure with that error, and its record stays reusable.
    if (!started && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(ov->hEvent, HID_IO_TIMEOUT_MS) != WAIT_OBJECT_0) {
            timedOut = true;
            // A request still running after the time-out is cancelled, and it must complete before
            // its buffer and OVERLAPPED may be touched again.
            CancelIoEx(device->handle, ov);
            if (!waitCancelled(ov, what)) {
                // The record holds both the OVERLAPPED and the buffer, so the record alone is left
                // behind; no separate buffer is passed.
                abandonIo(request, nullptr);
                SetLastError(ERROR_TIMEOUT);
                hid_store_error(device);
                return false;
            }
        }
        // No wait here (FALSE), since the request has ended by now. A request that finished just
        // before its cancel reads as a success. A cancelled one gives a failure, typically with
        // ERROR_OPERATION_ABORTED.
        started = GetOverlappedResult(device->handle, ov, bytes, FALSE);
    }
    if (started) {
        if (answer != nullptr)
            std::memcpy(answer, request->buffer, answerLength);
        // A success after a time-out still frees the record rather than keeping it, because its
        // event may have been set late.
        releaseRequest(device, request, !timedOut);
        return true;
    }
    hid_store_error(device);
    if (timedOut)
        logMessage(LOG_ERROR, "%s timed out, error(%d)\n", what, static_cast<int>(device->lastError));
    releaseRequest(device, request, !timedOut);
    return false;
}

} // namespace

HidDevice* hid_open_device(const char* path) {
    if (path == nullptr)
        return nullptr;
    // The device is zeroed, so freeDevice can run at any point below: a null read buffer, spare or
    // error text is simply skipped.
    auto* device = static_cast<HidDevice*>(std::calloc(1, sizeof(HidDevice)));
    if (device == nullptr)
        return nullptr;
    device->handle = INVALID_HANDLE_VALUE;
    // The read's event is auto-reset, unlike the per-request events.
    device->overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (device->overlapped.hEvent == nullptr) {
        hid_store_error(device);
        freeDevice(device);
        return nullptr;
    }
    // Write sharing is not granted, so opening fails while another handle already has the
    // collection open for writing.
    device->handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (device->handle != INVALID_HANDLE_VALUE && HidD_GetPreparsedData(device->handle, &preparsed)) {
        HIDP_CAPS caps;
        const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        HidD_FreePreparsedData(preparsed);
        if (ok && caps.InputReportByteLength == 0) {
            // Every open device is read; one without input reports never
            // gives a read anything but an error.
            logMessage(LOG_ERROR, "HID collection %s has no input report, not opened\n", path);
            SetLastError(ERROR_INVALID_DATA);
        } else if (ok) {
            device->outputReportLength = caps.OutputReportByteLength;
            device->inputReportLength = caps.InputReportByteLength;
            // The read buffer holds exactly one input report of the size the capabilities give.
            device->readBuffer = static_cast<uint8_t*>(std::calloc(device->inputReportLength, 1));
            if (device->readBuffer != nullptr)
                return device;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // Reached when the open, the preparsed data or the capabilities failed, or on the cases above.
    // The error stored is whatever the last failing call left.
    hid_store_error(device);
    freeDevice(device);
    return nullptr;
}

bool hid_write_report(HidDevice* device, const uint8_t report[HID_COMMAND_REPORT_LENGTH]) {
    if (device == nullptr || report == nullptr)
        return false;
    HidIoRequest* request = newRequest(device, report, HID_COMMAND_REPORT_LENGTH);
    if (request == nullptr)
        return false;
    DWORD written = 0;
    // The report buffer's first byte is the report ID; the whole HID_COMMAND_REPORT_LENGTH bytes
    // are always written.
    const BOOL started =
        WriteFile(device->handle, request->buffer, HID_COMMAND_REPORT_LENGTH, &written, &request->overlapped);
    if (!finishRequest(device, request, started, "write report", &written))
        return false;
    // A write that completed but moved fewer bytes than the report counts as a failure, with
    // ERROR_WRITE_FAULT.
    if (written != HID_COMMAND_REPORT_LENGTH) {
        SetLastError(ERROR_WRITE_FAULT);
        hid_store_error(device);
        return false;
    }
    return true;
}

namespace {

// A feature request of `length` bytes: a get copies the answer back into
// `buffer`. The number of bytes answered, or -1 (error stored).
int featureRequest(HidDevice* device, DWORD code, uint8_t* buffer, size_t length, const char* what) {
    HidIoRequest* request = newRequest(device, buffer, length);
    if (request == nullptr)
        return -1;
    // For a get, one buffer is both input and output. Its first byte chooses the feature report,
    // and the answer comes back in its place. A set sends the buffer and expects no output.
    const bool get = code == IOCTL_HID_GET_FEATURE;
    const DWORD size = static_cast<DWORD>(length);
    DWORD returned = 0;
    const BOOL started =
        DeviceIoControl(device->handle, code, request->buffer, size, get ? request->buffer : nullptr,
                        get ? size : 0, &returned, &request->overlapped);
    // The answer is copied back only on success, and then all `length` bytes are copied, whatever
    // count was returned.
    if (!finishRequest(device, request, started, what, &returned, get ? buffer : nullptr, length))
        return -1;
    return static_cast<int>(returned);
}

} // namespace

int hid_get_feature(HidDevice* device, uint8_t buffer[HID_FEATURE_READ_LENGTH]) {
    if (device == nullptr || buffer == nullptr)
        return -1;
    const int returned =
        featureRequest(device, IOCTL_HID_GET_FEATURE, buffer, HID_FEATURE_READ_LENGTH, "get feature report");
    if (returned == 0) {
        // An answer without a byte carries no report.
        SetLastError(ERROR_READ_FAULT);
        hid_store_error(device);
        return -1;
    }
    return returned;
}

void hid_close_device(HidDevice* device) {
    if (device == nullptr)
        return;
    // The read's buffer, OVERLAPPED and event are in use until the cancelled
    // read has completed.
    if (!HasOverlappedIoCompleted(&device->overlapped)) {
        // A device that was never read still has a zeroed OVERLAPPED, which counts as completed,
        // so no cancel happens for it.
        CancelIoEx(device->handle, &device->overlapped);
        if (!waitCancelled(&device->overlapped, "read report")) {
            // Only what the pending read cannot touch is released here. The device structure, its
            // event and the read buffer are left on the abandoned list.
            if (HidIoRequest* spare = device->spareRequest.exchange(nullptr))
                freeRequest(spare);
            CloseHandle(device->handle);
            if (device->lastErrorText != nullptr)
                LocalFree(device->lastErrorText);
            abandonIo(device, device->readBuffer);
            return;
        }
    }
    // The read has ended, so the flag is cleared before everything is freed.
    device->readPending = FALSE;
    freeDevice(device);
}

// ---- the devices the tool uses -------------------------------------------------------

HidDeviceState::HidDeviceState()
    : digitizerModel(nullptr), digitizerDevice(nullptr), touchModel(nullptr), touchDevice(nullptr),
      touchFirmwareMajor(0), touchFirmwareMinor(0), touchPresent(0), cipherChipPresent(0),
      hubPort(0xFFFFFFFFu), hidNotification(nullptr) {
    // The lock guards the two model and device pairs and the touch fields; every function below
    // that reads or replaces them enters it.
    InitializeCriticalSection(&lock);
    std::memset(hubPath, 0, sizeof hubPath);
}

HidDeviceState::~HidDeviceState() {
    // Notifications are stopped first, then both devices are closed under the lock. The lock is
    // deleted last because the closers still use it.
    unregisterHidNotification(*this);
    closeDigitizer(*this);
    closeTouchScreen(*this);
    DeleteCriticalSection(&lock);
}

void closeDigitizer(HidDeviceState& state) {
    EnterCriticalSection(&state.lock);
    // hid_close_device accepts null, so closing a role that was never filled only clears the
    // pointers.
    hid_close_device(state.digitizerDevice);
    state.digitizerDevice = nullptr;
    state.digitizerModel = nullptr;
    LeaveCriticalSection(&state.lock);
}

void closeTouchScreen(HidDeviceState& state) {
    EnterCriticalSection(&state.lock);
    hid_close_device(state.touchDevice);
    state.touchDevice = nullptr;
    state.touchModel = nullptr;
    LeaveCriticalSection(&state.lock);
}

bool writeDigitizerReport(HidDeviceState& state, const uint8_t report[HID_COMMAND_REPORT_LENGTH]) {
    EnterCriticalSection(&state.lock);
    // False when no digitizer is open, without touching the device's stored error.
    const bool ok = state.digitizerDevice != nullptr && hid_write_report(state.digitizerDevice, report);
    LeaveCriticalSection(&state.lock);
    return ok;
}

namespace {

void commandReport(uint8_t command, uint8_t param, const uint8_t* data, size_t dataLength,
                   uint8_t out[HID_COMMAND_REPORT_LENGTH]) {
    // Layout: byte 0 is the report ID, 1 the command, 2 the parameter, and 3 onward the data; the
    // rest stays zero. For example, the tablet-mode command with data {1} gives
    // [REPORT_ID_CONTROL, CMD_SET_TABLET_MODE, 1, 1, 0, ...].
    std::memset(out, 0, HID_COMMAND_REPORT_LENGTH);
    out[0] = REPORT_ID_CONTROL;
    out[1] = command;
    out[2] = param;
    // Data beyond COMMAND_DATA_LENGTH bytes is dropped.
    for (size_t i = 0; i < dataLength && i < COMMAND_DATA_LENGTH; ++i)
        out[3 + i] = data[i];
}

// Called with the lock held, on an open digitizer.
void writePenReportEnabled(HidDevice* device, int enabled) {
    // Either outcome is only logged; the caller learns nothing of a failure.
    uint8_t report[HID_COMMAND_REPORT_LENGTH];
    commandReport(CMD_ENABLE_PEN_REPORT, enabled ? 1 : 0, nullptr, 0, report);
    const char* what = enabled ? "enabled" : "disabled";
    if (hid_write_report(device, report))
        logMessage(LOG_INFO, "pen report %s\n", what);
    else
        logMessage(LOG_ERROR, "pen report %s failed, error(%d)\n", what, static_cast<int>(device->lastError));
}

uint8_t touchFlagsValue(uint32_t touchFlags, uint32_t dynamicTouchFlags) {
    // Bits 0 and 1 of the run-time flags are forced on, and the result is masked by the settings
    // flags. Bits 0 and 1 therefore follow the settings alone, while higher bits need both. For
    // example, settings 0x07 with run-time 0x00 give 0x03, and with run-time 0x04 they give 0x07.
    return static_cast<uint8_t>(((dynamicTouchFlags & 0xFF) | 3) & (touchFlags & 0xFF));
}

} // namespace

void setPenReportEnabled(HidDeviceState& state, int enabled) {
    EnterCriticalSection(&state.lock);
    if (state.digitizerDevice != nullptr)
        writePenReportEnabled(state.digitizerDevice, enabled);
    LeaveCriticalSection(&state.lock);
}

int sendTouchFlags(HidDevice* device, uint32_t touchFlags, uint32_t dynamicTouchFlags) {
    if (device == nullptr)
        return 0;
    const uint8_t value = touchFlagsValue(touchFlags, dynamicTouchFlags);
    // A two-byte feature report: the report ID, then the flag byte.
    uint8_t report[2] = {TOUCH_FEATURE_FLAGS, value};
    // As HidD_SetFeature sends it, but waited for within the time-out.
    if (featureRequest(device, IOCTL_HID_SET_FEATURE, report, sizeof report, "set feature report") >= 0) {
        logMessage(LOG_INFO, "set touch screen flags(0x%02x) succeeded\n", value);
        // The result is 2, the report length, on success; 0 for a null device; -1 on failure.
        return 2;
    }
    logMessage(LOG_ERROR, "send touch feature report failed\n");
    return -1;
}

int sendTouchScreenFlags(HidDeviceState& state, uint32_t touchFlags, uint32_t dynamicTouchFlags) {
    EnterCriticalSection(&state.lock);
    const int result = sendTouchFlags(state.touchDevice, touchFlags, dynamicTouchFlags);
    LeaveCriticalSection(&state.lock);
    return result;
}

int refreshHidDeviceRoles(HidDeviceState& state, uint32_t touchFlags, uint32_t dynamicTouchFlags) {
    logMessage(LOG_TRACE, "-> refreshHidDevices()\n");
    // The list is walked in enumeration order and freed at the end. Roles that are already filled
    // are kept, and only empty roles are looked for.
    HidEnumNode* list = hid_enum_devices();
    bool digitizerFound = false;
    bool touchFound = false;
    for (HidEnumNode* node = list; node != nullptr; node = node->next) {
        EnterCriticalSection(&state.lock);
        // The roles are read under the lock for each node, so once a node fills a role, later
        // nodes are no longer tried for it.
        const bool needDigitizer = state.digitizerModel == nullptr;
        const bool needTouch = state.touchModel == nullptr;
        LeaveCriticalSection(&state.lock);
        if (needDigitizer) {
            if (const DigitizerModel* model = findDigitizerModel(node)) {
                // The device is opened outside the lock, so a slow open does not hold it, and it
                // is stored under the lock afterwards. If the open fails, the node may still be
                // tried as the touch screen.
                HidDevice* device = hid_open_device(node->path);
                if (device != nullptr) {
                    EnterCriticalSection(&state.lock);
                    state.digitizerModel = model;
                    state.digitizerDevice = device;
                    LeaveCriticalSection(&state.lock);
                    logMessage(LOG_INFO, "found %s\n", model->name);
                    digitizerFound = true;
                    if (locateHub(state, node))
                        driverEnter(state, 1);
                    // A node taken as the digitizer is not also tried as the touch screen.
                    continue;
                }
            }
        }
        if (needTouch) {
            if (const TouchScreenModel* model = findTouchScreenModel(node)) {
                HidDevice* device = hid_open_device(node->path);
                if (device != nullptr) {
                    EnterCriticalSection(&state.lock);
                    state.touchModel = model;
                    state.touchDevice = device;
                    LeaveCriticalSection(&state.lock);
                    logMessage(LOG_INFO, "found %s\n", model->name);
                    touchFound = true;
                }
            }
        }
    }

    // Only a digitizer found in this call gets the start-up commands. The pen report is switched
    // off first, then tablet mode is set when the model's flags ask for it.
    if (digitizerFound) {
        EnterCriticalSection(&state.lock);
        if (state.digitizerDevice != nullptr) {
            writePenReportEnabled(state.digitizerDevice, 0);
            if (state.digitizerModel->flags & DIGITIZER_TABLET_MODE) {
                const uint8_t on = 1;
                uint8_t report[HID_COMMAND_REPORT_LENGTH];
                commandReport(CMD_SET_TABLET_MODE, 1, &on, 1, report);
                hid_write_report(state.digitizerDevice, report);
            }
        }
        LeaveCriticalSection(&state.lock);
    }

    if (touchFound) {
        EnterCriticalSection(&state.lock);
        HidDevice* touch = state.touchDevice;
        if (touch != nullptr) {
            // The touch fields are reset first, so a failed read leaves them at 0.
            // cipherChipPresent keeps its earlier value unless the state read succeeds.
            state.touchFirmwareMajor = 0;
            state.touchFirmwareMinor = 0;
            state.touchPresent = 0;
            // Byte 0 chooses the feature report; on success, bytes 1 and 2 of the answer are the
            // major and minor version.
            uint8_t buffer[HID_FEATURE_READ_LENGTH] = {TOUCH_FEATURE_VERSION, 0, 0};
            if (hid_get_feature(touch, buffer) >= 0) {
                state.touchFirmwareMajor = buffer[1];
                state.touchFirmwareMinor = buffer[2];
                logMessage(LOG_INFO, "get touch firmware version: %d.%d\n", buffer[1], buffer[2]);
            } else {
                logMessage(LOG_ERROR, "get touch firmware version failed\n");
            }
            uint8_t stateBuffer[HID_FEATURE_READ_LENGTH] = {TOUCH_FEATURE_STATE, 0, 0};
            if (hid_get_feature(touch, stateBuffer) >= 0) {
                state.touchPresent = stateBuffer[1];
                state.cipherChipPresent = stateBuffer[2];
                logMessage(LOG_INFO, "touch screen %spresented\n", stateBuffer[1] == 0 ? "not-" : "");
                logMessage(LOG_INFO, "cipher chip %spresented\n", stateBuffer[2] == 0 ? "not-" : "");
            } else {
                logMessage(LOG_ERROR, "get touch device state failed\n");
            }
            // The flags are sent last, whether or not the reads above succeeded.
            sendTouchFlags(touch, touchFlags, dynamicTouchFlags);
        }
        LeaveCriticalSection(&state.lock);
    }

    logMessage(LOG_TRACE, "<- refreshHidDevices()\n");
    hid_free_enum_list(list);
    // 1 when this call filled a role, 0 otherwise, including when both roles were already filled.
    return digitizerFound || touchFound ? 1 : 0;
}

int registerHidNotification(HidDeviceState& state, HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter;
    std::memset(&filter, 0, sizeof filter);
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
    // The window receives arrival and removal messages for HID interfaces; 1 when registered, 0
    // (logged) otherwise.
    state.hidNotification = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (state.hidNotification != nullptr) {
        logMessage(LOG_INFO, "register HID notification succeeded\n");
        return 1;
    }
    logMessage(LOG_ERROR, "register HID notification failed, error(%d)\n", static_cast<int>(GetLastError()));
    return 0;
}

void unregisterHidNotification(HidDeviceState& state) {
    if (state.hidNotification != nullptr) {
        UnregisterDeviceNotification(state.hidNotification);
        // The handle is cleared, so a second call, as from the destructor, does nothing.
        state.hidNotification = nullptr;
    }
}
