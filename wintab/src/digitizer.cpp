/*
 * digitizer.cpp - holding the tablet's Wintab channel: the library's own HID
 * layer, the tablet table and its report parsers, opening and closing the
 * channel (exclusive mode), reading the pen reports, turning them into
 * packets and messages, and moving the pointer for system contexts.
 *
 * Everything here runs on the context's worker with the context lock held,
 * except the closes that follow the worker's end.
 */
#include <stdlib.h>
#include <string.h>

#include <windows.h>
#include <setupapi.h>
/* The HID library's header declares C functions without saying so. */
extern "C" {
#include <hidsdi.h>
}

#include <padrelay.h>

#include "wintab_private.h"

/* ------------------------------------------------------------------------ */
/* The tablet table.                                                         */

const digitizer_desc digitizer_table[] = {
    {"Wacom Device", 0x056A, 0x00FA, 0xFFEE, 0x00DC, 47919, 27129, 8192, 0x01, 17, report_parse_none},
    {"Yarvo Device", YARVO_DIGITIZER15_VENDOR_ID, YARVO_DIGITIZER15_PRODUCT_ID, WINTAB_CHANNEL_USAGE_PAGE,
     VENDOR_CHANNEL_USAGE, TABLET_MAX_X, TABLET_MAX_Y, TABLET_MAX_PRESSURE, REPORT_ID_WINTAB,
     sizeof(WintabPenReport), report_parse_pen},
    {"Yarvo Tilt-Capable Device", YARVO_TILT_DIGITIZER_VENDOR_ID, YARVO_TILT_DIGITIZER_PRODUCT_ID,
     WINTAB_CHANNEL_USAGE_PAGE, VENDOR_CHANNEL_USAGE, TABLET_MAX_X, TABLET_MAX_Y, TABLET_MAX_PRESSURE,
     REPORT_ID_WINTAB, sizeof(WintabPenReport), report_parse_pen},
    {NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL},
};

int report_parse_none(pen_state* state, const BYTE* report, DWORD length) {
    (void)state;
    (void)report;
    (void)length;
    // Always fails, so a row with this parser never produces packets; each of its reports is
    // logged as invalid and skipped.
    return -1;
}

static LONG read_word(const BYTE* p) {
    // Reads a little-endian 16-bit value in 0..65535. Example: bytes 0x34, 0x12 give 0x1234.
    return (LONG)((unsigned)p[0] | ((unsigned)p[1] << 8));
}

int report_parse_pen(pen_state* state, const BYTE* report, DWORD length) {
    // Only a report of exactly the pen report's size is parsed; any other length returns -1 and
    // leaves state untouched.
    if (length != sizeof(WintabPenReport)) {
        return -1;
    }
    // Clears every field first, so fields without a source byte are 0. The layout read here is:
    // byte 2 holds the status bits, bytes 3-4 hold x, 5-6 y, 7-8 pressure, 9 azimuth and 10
    // altitude.
    memset(state, 0, sizeof(*state));
    const BYTE status = report[2];
    state->in_range = (status & PEN_IN_RANGE) ? 1 : 0;
    state->tip = (status & PEN_TIP) ? 1 : 0;
    state->barrel = (status & PEN_BARREL) ? 1 : 0;
    state->eraser = (status & PEN_ERASER) ? 1 : 0;
    state->invert = (status & PEN_INVERT) ? 1 : 0;
    state->button3 = (status & PEN_BUTTON3) ? 1 : 0;
    state->x = read_word(report + 3);
    state->y = read_word(report + 5);
    state->pressure = read_word(report + 7);
    state->azimuth = report[9];
    state->altitude = report[10];
    return 0;
}

static const digitizer_desc* digitizer_find_row(const wthid_node* node) {
    // Walks until the row whose vendor_id is 0. All four IDs must match, and the first matching
    // row wins.
    for (const digitizer_desc* row = digitizer_table; row->vendor_id != 0; ++row) {
        if (row->vendor_id == node->vendor_id && row->product_id == node->product_id &&
            row->usage_page == node->usage_page && row->usage == node->usage) {
            return row;
        }
    }
    return NULL;
}

/* ------------------------------------------------------------------------ */
/* HID layer.                                                                */

static char* wthid_copy_text(const char* text) {
    const size_t n = strlen(text) + 1;
    // Returns null when allocation fails; the caller checks for it.
    char* copy = static_cast<char*>(malloc(n));
    if (copy != NULL) {
        memcpy(copy, text, n);
    }
    return copy;
}

/* Keeps the system's text for the last error, cut at its first carriage
 * return; the last error stays as it was. */
static void wthid_store_error(wthid_device* device) {
    const DWORD error = GetLastError();
    char* text = NULL;
    // The system allocates the text, which is later released with LocalFree, either here on the
    // next error or when the device is freed.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   NULL, error, 0, reinterpret_cast<LPSTR>(&text), 0, NULL);
    if (n == 0) {
        text = NULL;
    }
    if (text != NULL) {
        char* cr = strchr(text, '\r');
        if (cr != NULL) {
            *cr = '\0';
        }
    }
    if (device->last_error != NULL) {
        LocalFree(device->last_error);
    }
    device->last_error = text;
    SetLastError(error); /* for the caller's log */
}

// Parses the hexadecimal digits after the first "&mi_", at most 8 of them, stopping at the first
// non-digit. Example: "...&mi_1a#..." gives 0x1a = 26. A path with no "&mi_", or no digit after
// it, gives -1.
LONG wthid_interface_number(const char* path) {
    const char* mi = strstr(path, "&mi_");
    if (mi == NULL) {
        return -1;
    }
    mi += 4;
    LONG value = 0;
    int digits = 0;
    for (; digits < 8; ++digits) {
        const char c = mi[digits];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + d;
    }
    return digits == 0 ? -1 : value;
}

/* Whether the set holds a device of setup class "HIDClass" that has a
 * driver, walking its devices from the first. */
static bool wthid_set_has_hid_device(HDEVINFO set) {
    // Any failure to read a device's setup class ends the walk with false. A HID-class device
    // whose driver property cannot be read is skipped, and the walk goes on.
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info;
        memset(&info, 0, sizeof(info));
        info.cbSize = sizeof(info);
        if (!SetupDiEnumDeviceInfo(set, index, &info)) {
            return false;
        }
        char setup_class[64];
        if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_CLASS, NULL,
                                               reinterpret_cast<PBYTE>(setup_class), sizeof(setup_class),
                                               NULL)) {
            return false;
        }
        // Forces a terminator in case the class text fills the 64-byte buffer.
        setup_class[sizeof(setup_class) - 1] = '\0';
        if (strcmp(setup_class, "HIDClass") != 0) {
            continue;
        }
        char driver[256];
        if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DRIVER, NULL, reinterpret_cast<PBYTE>(driver),
                                              sizeof(driver), NULL)) {
            return true;
        }
    }
}

/* A node for the interface at `path`, or null when it cannot be opened for
 * enumeration. */
static wthid_node* wthid_node_for(const char* path) {
    // Access 0 is enough for the attribute and capability queries and needs no read or write
    // rights. Sharing both lets the interface stay open elsewhere.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        return NULL;
    }
    wthid_node* node = static_cast<wthid_node*>(calloc(1, sizeof(wthid_node)));
    if (node != NULL) {
        node->path = wthid_copy_text(path);
    }
    if (node == NULL || node->path == NULL) {
        wintab_log(0, "allocate hid node failed\n");
        free(node);
        CloseHandle(handle);
        return NULL;
    }
    HIDD_ATTRIBUTES attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.Size = sizeof(attributes);
    // When a query fails its fields stay 0 from calloc, and a node with vendor ID 0 matches no
    // table row.
    if (HidD_GetAttributes(handle, &attributes)) {
        node->vendor_id = attributes.VendorID;
        node->product_id = attributes.ProductID;
        node->release = attributes.VersionNumber;
    }
    PHIDP_PREPARSED_DATA preparsed = NULL;
    if (HidD_GetPreparsedData(handle, &preparsed)) {
        HIDP_CAPS caps;
        if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
            node->usage_page = caps.UsagePage;
            node->usage = caps.Usage;
        }
        HidD_FreePreparsedData(preparsed);
    }
    node->interface_number = wthid_interface_number(path);
    CloseHandle(handle);
    return node;
}

wthid_node* wthid_enum_devices(void) {
    GUID hid_guid;
    HidD_GetHidGuid(&hid_guid);
    HDEVINFO set = SetupDiGetClassDevsA(&hid_guid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return NULL;
    }
    wthid_node* head = NULL;
    wthid_node** tail = &head;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA itf;
        memset(&itf, 0, sizeof(itf));
        itf.cbSize = sizeof(itf);
        if (!SetupDiEnumDeviceInterfaces(set, NULL, &hid_guid, index, &itf)) {
            break;
        }
        DWORD required = 0;
        // The first call only learns the size needed; its failure is expected.
        SetupDiGetDeviceInterfaceDetailA(set, &itf, NULL, 0, &required, NULL);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            continue;
        }
        SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail =
            static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(calloc(1, required));
        if (detail == NULL) {
            continue;
        }
        // cbSize must be the size of the fixed structure, not of the allocation.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        // Each interface that opens becomes a node appended at the tail, so the list keeps
        // enumeration order. Null means either a failure or no device; the caller releases the
        // list with wthid_free_nodes.
        if (SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, required, NULL, NULL) &&
            wthid_set_has_hid_device(set)) {
            wthid_node* node = wthid_node_for(detail->DevicePath);
            if (node != NULL) {
                *tail = node;
                tail = &node->next;
            }
        }
        free(detail);
    }
    SetupDiDestroyDeviceInfoList(set);
    return head;
}

void wthid_free_nodes(wthid_node* list) {
    while (list != NULL) {
        wthid_node* next = list->next;
        free(list->path);
        // These text fields are left null by wthid_node_for, and freeing null does nothing.
        free(list->serial_number);
        free(list->manufacturer);
        free(list->product);
        free(list);
        list = next;
    }
}

/* I/O that the device did not complete after its cancel: it may still write
 * into the buffer and OVERLAPPED and set the event, so they are kept on this
 * list and never freed. */
struct wthid_left_behind {
    // The OVERLAPPED-holding record (the device or the write record) and its read buffer, or null
    // for a write.
    void* record;
    void* buffer;
    wthid_left_behind* next;
};
static wthid_left_behind* volatile left_behind_list;

// Pushes onto the list without a lock: each try links the node to the head it last saw and
// installs it only if the head is still that one, otherwise it retries with the newer head. On a
// failed allocation nothing is recorded, but the memory is still never freed.
static void wthid_leave_behind(void* record, void* buffer) {
    wthid_left_behind* node = static_cast<wthid_left_behind*>(malloc(sizeof(wthid_left_behind)));
    if (node == NULL) {
        return; /* left behind all the same */
    }
    node->record = record;
    node->buffer = buffer;
    /* The workers of several contexts may leave I/O behind at once. */
    PVOID seen = NULL;
    for (;;) {
        node->next = static_cast<wthid_left_behind*>(seen);
        PVOID was = InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&left_behind_list),
                                                      node, seen);
        if (was == seen) {
            break;
        }
        seen = was;
    }
}

/* Cancels the I/O of `ov` and waits for it to complete, at most
 * WTHID_CANCEL_TIMEOUT_MS. False (logged) when it has not: its buffer,
 * OVERLAPPED and event must then be left behind. */
static bool wthid_cancel_and_wait(wthid_device* device, OVERLAPPED* ov, const char* what) {
    // Completion, including completion by cancellation, signals the event in ov.
    CancelIoEx(device->handle, ov);
    if (WaitForSingleObject(ov->hEvent, WTHID_CANCEL_TIMEOUT_MS) == WAIT_OBJECT_0) {
        return true;
    }
    wintab_log(0, "%s not completed after its cancel, its buffer and OVERLAPPED are left behind\n", what);
    return false;
}

/* Frees the record and what it holds. With `read_outstanding`, the read's
 * buffer, OVERLAPPED and event (the record itself) are left behind instead;
 * no other I/O of the device may be outstanding. */
static void wthid_free_device(wthid_device* device, bool read_outstanding) {
    // The handle is closed before the record is left behind, so nothing further starts on it.
    if (device->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(device->handle);
    }
    if (device->write != NULL) {
        // The write record is freed outright, which relies on no write being outstanding.
        CloseHandle(device->write->overlapped.hEvent);
        free(device->write);
    }
    if (device->last_error != NULL) {
        LocalFree(device->last_error);
    }
    if (read_outstanding) {
        wthid_leave_behind(device, device->read_buffer);
        return;
    }
    if (device->overlapped.hEvent != NULL) {
        CloseHandle(device->overlapped.hEvent);
    }
    free(device->read_buffer);
    free(device);
}

wthid_device* wthid_open_device(const char* path) {
    wthid_device* device = static_cast<wthid_device*>(calloc(1, sizeof(wthid_device)));
    if (device == NULL) {
        return NULL;
    }
    // The read and write handle used for reports; others may only share it for reading.
    device->handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, NULL);
    if (device->handle == INVALID_HANDLE_VALUE) {
        wthid_store_error(device);
        wthid_free_device(device, false);
        return NULL;
    }
    PHIDP_PREPARSED_DATA preparsed = NULL;
    if (!HidD_GetPreparsedData(device->handle, &preparsed)) {
        wthid_store_error(device);
        wthid_free_device(device, false);
        return NULL;
    }
    HIDP_CAPS caps;
    const NTSTATUS caps_status = HidP_GetCaps(preparsed, &caps);
    HidD_FreePreparsedData(preparsed);
    if (caps_status != HIDP_STATUS_SUCCESS) {
        // A caps failure sets no last error of its own, so one is supplied for the stored text.
        SetLastError(ERROR_INVALID_DATA);
        wthid_store_error(device);
        wthid_free_device(device, false);
        return NULL;
    }
    device->output_report_length = caps.OutputReportByteLength;
    device->input_report_length = caps.InputReportByteLength;
    // At least 1 byte, so the read buffer exists even for a device reporting no input length.
    device->read_buffer =
        static_cast<BYTE*>(calloc(device->input_report_length > 0 ? device->input_report_length : 1, 1));
    // The read event is auto-reset; wthid_start_read also resets it before each read.
    device->overlapped.hEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (device->read_buffer == NULL || device->overlapped.hEvent == NULL) {
        if (device->read_buffer == NULL) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        wthid_store_error(device);
        wthid_free_device(device, false);
        return NULL;
    }
    return device;
}

BOOL wthid_start_read(wthid_device* device) {
    // The event is reset and read_pending is set before ReadFile, so any completion that follows
    // is seen by the worker's wait.
    ResetEvent(device->overlapped.hEvent);
    device->read_pending = TRUE;
    // Reads one whole input report of input_report_length bytes into read_buffer; with OVERLAPPED
    // no byte count is taken here.
    if (ReadFile(device->handle, device->read_buffer, device->input_report_length, NULL,
                 &device->overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        /* Done at once or later: either way the event is signalled. */
        return TRUE;
    }
    /* Refused before it started: nothing will signal the event. */
    device->read_pending = FALSE;
    wthid_store_error(device);
    return FALSE;
}

void wthid_close_device(wthid_device* device) {
    if (device == NULL) {
        return;
    }
    /* The read's buffer, OVERLAPPED and event stay in use until the
     * cancelled read has completed. */
    const bool outstanding = device->read_pending && !HasOverlappedIoCompleted(&device->overlapped) &&
                             !wthid_cancel_and_wait(device, &device->overlapped, "hid read");
    device->read_pending = FALSE;
    wthid_free_device(device, outstanding);
}

int wthid_write_report(wthid_device* device, const BYTE* report) {
    // The write record is made on first use and kept for the device, so a write that never
    // completes can be detached without touching the read.
    wthid_write* write = device->write;
    if (write == NULL) {
        write = static_cast<wthid_write*>(calloc(1, sizeof(wthid_write)));
        if (write == NULL) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            wthid_store_error(device);
            return -1;
        }
        write->overlapped.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        if (write->overlapped.hEvent == NULL) {
            wthid_store_error(device);
            free(write);
            return -1;
        }
        device->write = write;
    }
    // Zeroing the OVERLAPPED for each write keeps its event handle.
    const HANDLE event = write->overlapped.hEvent;
    memset(&write->overlapped, 0, sizeof(write->overlapped));
    write->overlapped.hEvent = event;
    // The report is copied into the record, so the caller's buffer need not outlive the write.
    // Exactly WTHID_COMMAND_LENGTH bytes are read from report and sent.
    memcpy(write->report, report, WTHID_COMMAND_LENGTH);

    DWORD written = 0;
    if (WriteFile(device->handle, write->report, WTHID_COMMAND_LENGTH, &written, &write->overlapped)) {
        // Returns the bytes written, or -1 with the error text stored on the device.
        return (int)written;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        wthid_store_error(device);
        return -1;
    }
    bool timed_out = false;
    if (WaitForSingleObject(event, WTHID_IO_TIMEOUT_MS) != WAIT_OBJECT_0) {
        /* The device does not answer. */
        timed_out = true;
        if (!wthid_cancel_and_wait(device, &write->overlapped, "hid write")) {
            // The record is detached before it is left behind, so wthid_free_device will not close
            // its event or free it.
            device->write = NULL;
            wthid_leave_behind(write, NULL);
            SetLastError(ERROR_TIMEOUT);
            wthid_store_error(device);
            return -1;
        }
    }
    if (!GetOverlappedResult(device->handle, &write->overlapped, &written, FALSE)) {
        wthid_store_error(device);
        if (timed_out) {
            wintab_log(0, "hid write timed out, error(%d)\n", (int)GetLastError());
        }
        return -1;
    }
    return (int)written;
}

/* ------------------------------------------------------------------------ */
/* Commands to the router.                                                   */

static void wtctx_write_exclusive(wthid_device* device, BYTE on) {
    wintab_log(2, "%s exclusive mode\n", on ? "enable" : "disable");
    BYTE command[WTHID_COMMAND_LENGTH];
    memset(command, 0, sizeof(command));
    command[0] = REPORT_ID_WINTAB;
    command[1] = CMD_RELAY_NOTIFICATION;
    command[2] = NOTIFY_SET_EXCLUSIVE_LENGTH;
    command[3] = NOTIFY_SET_EXCLUSIVE;
    command[4] = on;
    // The result is ignored: a failed write is only recorded in the device's error text.
    wthid_write_report(device, command);
}

static LONG wt_clamp_mouse(LONGLONG v) {
    // Keeps a scaled value within 0..ABSOLUTE_MOUSE_MAX. Example: -5 gives 0; anything above the
    // maximum gives the maximum.
    return v < 0 ? 0 : v > ABSOLUTE_MOUSE_MAX ? ABSOLUTE_MOUSE_MAX : (LONG)v;
}

// Returns 0 without a channel and 1 otherwise, even when the write fails.
int wtctx_send_mouse(wtctx* ctx, BYTE buttons, LONG screen_x, LONG screen_y) {
    if (ctx->device == NULL) {
        return 0;
    }
    // The virtual screen spans all monitors and its origin can be negative.
    const LONG left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const LONG top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const LONG width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const LONG height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    /* A point off the virtual screen (its display went away after the
     * context opened) goes to the nearest edge, not around through 16 bits. */
    const LONG x = wt_clamp_mouse(wt_scale_axis(screen_x, left, width, ABSOLUTE_MOUSE_MAX));
    const LONG y = wt_clamp_mouse(wt_scale_axis(screen_y, top, height, ABSOLUTE_MOUSE_MAX));
    BYTE command[WTHID_COMMAND_LENGTH];
    memset(command, 0, sizeof(command));
    command[0] = REPORT_ID_WINTAB;
    command[1] = CMD_INJECT_REPORT;
    command[2] = sizeof(AbsoluteMouseReport);
    command[3] = REPORT_ID_MOUSE;
    command[4] = buttons;
    // Coordinates go low byte first. Example: x = 0x1234 is sent as 0x34, 0x12.
    command[5] = (BYTE)(x & 0xFF);
    command[6] = (BYTE)((x >> 8) & 0xFF);
    command[7] = (BYTE)(y & 0xFF);
    command[8] = (BYTE)((y >> 8) & 0xFF);
    wthid_write_report(ctx->device, command);
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Packets.                                                                  */

void wtctx_report_to_packet(wtctx* ctx, const pen_state* pen) {
    fullpkt scratch;
    fullpkt* pkt = &scratch;
    bool queued = true;
    // With no free packet the report still updates the context's state and moves the pointer, but
    // goes into a stack scratch packet that is neither queued nor posted.
    if (wt_list_empty(&ctx->free_list)) {
        wintab_log(0, "no free packet in queue, size(%d)\n", (int)ctx->queue_size);
        queued = false;
    } else {
        // The cast relies on the link being the packet's first member.
        pkt = reinterpret_cast<fullpkt*>(ctx->free_list.next);
        wt_list_unlink(&pkt->link);
    }
    // Clears everything after the link, so the packet's list pointers stay intact.
    memset(reinterpret_cast<BYTE*>(pkt) + sizeof(wt_list), 0, sizeof(fullpkt) - sizeof(wt_list));

    ctx->last_raw_x = (WORD)pen->x;
    ctx->last_raw_y = (WORD)pen->y;
    // The serial advances for every report, queued or not.
    const DWORD serial = ++ctx->serial;

    POINT out = {0, 0};
    POINT screen = {0, 0};
    const digitizer_desc* row = ctx->device_row;
    wtctx_map_report(ctx, (DWORD)pen->x, (DWORD)pen->y, row != NULL ? row->max_x : 0,
                     row != NULL ? row->max_y : 0, &out, &screen);

    const HCTX handle = reinterpret_cast<HCTX>(ctx);
    DWORD cursor = ctx->current_cursor;
    if (pen->in_range != ctx->proximity) {
        ctx->proximity = pen->in_range;
        // Buttons held when proximity changes are released before the proximity message, so the
        // pointer never stays pressed.
        if (ctx->system_buttons != 0) {
            wintab_log(2, "cursor 0x%02x buttons up\n", (unsigned)ctx->system_buttons);
            ctx->system_buttons = 0;
            wtctx_send_mouse(ctx, 0, screen.x, screen.y);
        }
        wintab_log(2, "%s proximity\n", pen->in_range ? "enter" : "leave");
        wtctx_post(ctx, 5, reinterpret_cast<WPARAM>(handle), (LPARAM)MAKELONG(pen->in_range ? 1 : 0, 1));
        if (pen->in_range) {
            // Entering proximity drops every unread packet back onto the free list.
            while (!wt_list_empty(&ctx->pending_list)) {
                wt_list* e = ctx->pending_list.next;
                wt_list_unlink(e);
                wt_list_append(&ctx->free_list, e);
            }
            if (pen->eraser) {
                wintab_log(2, "select eraser cursor\n");
                cursor = ctx->eraser_cursor;
            } else {
                wintab_log(2, "select pressure cursor\n");
                cursor = ctx->pressure_cursor;
            }
            wintab_log(2, "cursor changed\n");
            wtctx_post(ctx, 7, (WPARAM)serial, reinterpret_cast<LPARAM>(handle));
        } else {
            // The packet below keeps the old cursor while current_cursor is 0, so leaving
            // proximity sets PK_CURSOR in pkChanged.
            ctx->current_cursor = 0;
        }
    }

    if (ctx->logctx.lcOptions & CXO_SYSTEM) {
        BYTE buttons = 0;
        // Tip alone gives button 1, tip with barrel gives button 2, and anything else gives no
        // button.
        if (pen->in_range && pen->tip) {
            buttons = pen->barrel ? 2 : 1;
        }
        if (buttons != ctx->system_buttons) {
            if (buttons != 0) {
                wintab_log(2, "cursor 0x%02x button down\n", (unsigned)buttons);
            } else {
                wintab_log(2, "cursor 0x%02x button up\n", (unsigned)ctx->system_buttons);
            }
            ctx->system_buttons = buttons;
        }
        // A mouse report is sent for every pen report in a system context, even when nothing
        // changed.
        wtctx_send_mouse(ctx, buttons, screen.x, screen.y);
    }

    pkt->pkStatus = 0;
    pkt->pkTime = timeGetTime();
    pkt->pkSerialNumber = serial;
    pkt->pkCursor = cursor;
    // When PK_BUTTONS is in lcPktMode, buttons are always 0; otherwise button 1 shows non-zero
    // pressure.
    if (ctx->logctx.lcPktMode & PK_BUTTONS) {
        pkt->pkButtons = 0;
    } else {
        pkt->pkButtons = pen->pressure != 0 ? 1 : 0;
    }
    pkt->pkX = (DWORD)out.x;
    pkt->pkY = (DWORD)out.y;
    pkt->pkZ = pen->pressure == 0 ? 1023 : 0;
    pkt->pkNormalPressure = (DWORD)pen->pressure;
    pkt->pkTangentPressure = 0;
    /* Tenths of a degree: the azimuth byte spans the full circle. */
    pkt->orAzimuth = (LONG)((double)pen->azimuth / 255.0 * 360.0 * 10.0);
    pkt->orAltitude = (LONG)pen->altitude * 10;
    pkt->orTwist = 0;

    // Time and serial number are always flagged as changed; the other bits compare against the
    // previous report's values.
    DWORD changed = PK_TIME | PK_SERIAL_NUMBER;
    if (pkt->pkCursor != ctx->current_cursor) {
        changed |= PK_CURSOR;
    }
    if (pkt->pkX != ctx->last_x) {
        changed |= PK_X;
    }
    if (pkt->pkY != ctx->last_y) {
        changed |= PK_Y;
    }
    if (pkt->pkZ != ctx->last_z) {
        changed |= PK_Z;
    }
    if (pkt->pkNormalPressure != ctx->last_npressure) {
        changed |= PK_NORMAL_PRESSURE;
    }
    if (pkt->orAzimuth != ctx->last_azimuth || pkt->orAltitude != ctx->last_altitude ||
        pkt->orTwist != ctx->last_twist) {
        changed |= PK_ORIENTATION;
    }
    pkt->pkChanged = changed;
    // The last values are stored only after the comparisons, including for an unqueued scratch
    // packet.
    ctx->current_cursor = pkt->pkCursor;
    ctx->last_x = pkt->pkX;
    ctx->last_y = pkt->pkY;
    ctx->last_z = pkt->pkZ;
    ctx->last_npressure = pkt->pkNormalPressure;
    ctx->last_azimuth = pkt->orAzimuth;
    ctx->last_altitude = pkt->orAltitude;
    ctx->last_twist = pkt->orTwist;

    if (queued) {
        wt_list_append(&ctx->pending_list, &pkt->link);
        wtctx_post(ctx, 0, (WPARAM)serial, reinterpret_cast<LPARAM>(handle));
    }
}

/* ------------------------------------------------------------------------ */
/* Holding the channel.                                                      */

/* Starts the next read; a read refused at once closes the channel, since
 * nothing would ever signal its completion. */
static void wtctx_next_read(wtctx* ctx) {
    if (!wthid_start_read(ctx->device)) {
        wintab_log(0, "start hid read failed, error(%d)\n", (int)GetLastError());
        wtctx_digitizer_close(ctx);
    }
}

void wtctx_digitizer_close(wtctx* ctx) {
    if (ctx->device == NULL) {
        return;
    }
    // A zeroed report has in_range 0, so it takes the leave path at the last raw position. This
    // runs before ctx->device is cleared, so its button release still reaches the device.
    if (ctx->proximity) {
        /* A synthetic leave, with its messages and mouse report. */
        pen_state leave;
        memset(&leave, 0, sizeof(leave));
        leave.x = ctx->last_raw_x;
        leave.y = ctx->last_raw_y;
        wtctx_report_to_packet(ctx, &leave);
    }
    wthid_device* device = ctx->device;
    const digitizer_desc* row = ctx->device_row;
    // Clearing ctx->device first makes any further close return at once, including one made from
    // the read restart.
    ctx->device = NULL;
    wtctx_write_exclusive(device, 0);
    wthid_close_device(device);
    wintab_log(2, "digitizer %s closed\n", row != NULL ? row->name : "");
    ctx->device_row = NULL;
}

void wtctx_digitizer_update(wtctx* ctx) {
    const UINT status = ctx->logctx.lcStatus;
    // The channel is closed while the context is disabled or obscured, or while another process is
    // in front.
    if ((status & (CXS_DISABLED | CXS_OBSCURED)) != 0 ||
        InterlockedCompareExchange(&process_active, 0, 0) == 0) {
        if (ctx->device != NULL) {
            wintab_log(2, "closing digitizer, lcStatus(%s)\n", status_text(status));
            wtctx_digitizer_close(ctx);
        }
        return;
    }
    if (ctx->device != NULL) {
        return;
    }
    wintab_log(2, "opening digitizer, lcStatus(%s)\n", status_text(status));
    wthid_node* list = wthid_enum_devices();
    const digitizer_desc* found_row = NULL;
    wthid_device* found = NULL;
    // Opens the first node that matches a row, opens, and has long enough reports; devices
    // rejected along the way are closed.
    for (wthid_node* node = list; node != NULL && found == NULL; node = node->next) {
        const digitizer_desc* row = digitizer_find_row(node);
        if (row == NULL) {
            continue;
        }
        wthid_device* device = wthid_open_device(node->path);
        if (device == NULL) {
            continue;
        }
        /* Reports shorter than the row's would never pass its checks, and
         * the row's parser reads that many bytes. */
        if (device->input_report_length < row->report_length) {
            wintab_log(1, "digitizer %s input report length(%d) shorter than %d, not opened\n", row->name,
                       (int)device->input_report_length, (int)row->report_length);
            wthid_close_device(device);
            continue;
        }
        found = device;
        found_row = row;
    }
    wthid_free_nodes(list);
    if (found == NULL) {
        return;
    }
    wintab_log(2, "digitizer %s opened\n", found_row->name);
    ctx->device_row = found_row;
    ctx->device = found;
    // Exclusive mode is turned on only after the first read has started; a refused read has
    // already closed the channel and cleared ctx->device.
    ctx->bytes_read = 0;
    wtctx_next_read(ctx);
    if (ctx->device != NULL) {
        wtctx_write_exclusive(found, 1);
    }
}

HANDLE wtctx_read_event(const wtctx* ctx) {
    const wthid_device* device = ctx->device;
    // Null when no read is pending, so a caller waits only on a live read.
    if (device == NULL || !device->read_pending) {
        return NULL;
    }
    return device->overlapped.hEvent;
}

void wtctx_read_complete(wtctx* ctx) {
    wthid_device* device = ctx->device;
    if (device == NULL || !device->read_pending) {
        return;
    }
    DWORD bytes = 0;
    // FALSE means no wait: this is called after the read event has been signalled. A failed read
    // closes the channel.
    if (!GetOverlappedResult(device->handle, &device->overlapped, &bytes, FALSE)) {
        const DWORD error = GetLastError();
        device->read_pending = FALSE;
        wthid_store_error(device);
        wintab_log(0, "get hid read result failed, error(%d)\n", (int)error);
        wtctx_digitizer_close(ctx);
        return;
    }
    device->read_pending = FALSE;
    ctx->bytes_read = bytes;
    const digitizer_desc* row = ctx->device_row;
    const BYTE* report = device->read_buffer;
    pen_state pen;
    // Checks run in order: report ID, then exact length, then the row's parser. A report failing
    // any of them is logged and dropped, and the next read is still started.
    if (bytes == 0 || report[0] != row->report_id) {
        wintab_log(1, "receive invalid report ID %s, ID(0x%02x), expected(0x%02x)\n", row->name,
                   bytes == 0 ? 0u : (unsigned)report[0], (unsigned)row->report_id);
    } else if (bytes != row->report_length) {
        wintab_log(1, "receive invalid report for %s, length(%d), expected(%d)\n", row->name, (int)bytes,
                   (int)row->report_length);
    } else if (row->parse(&pen, report, bytes) != 0) {
        wintab_log(1, "receive invalid input report, length(%d)\n", (int)bytes);
    } else {
        wtctx_report_to_packet(ctx, &pen);
    }
    wtctx_next_read(ctx);
}
