/*
 * wintab_private.h - records, process-wide state and internal functions of
 * the Wintab library.
 *
 * Plain records on circular doubly linked lists with a bare head. HCTX and
 * HMGR are the addresses of the library's own records; every handle an
 * application passes is looked up in the library's list before it is used.
 */
#ifndef WINTAB_PRIVATE_H
#define WINTAB_PRIVATE_H

#include <windows.h>
#include <mmsystem.h>

#include "wintab.h"

/* ------------------------------------------------------------------------ */
/* Lists.                                                                    */

struct wt_list {
    wt_list* next;
    wt_list* prev;
};

void wt_list_init(wt_list* head);
bool wt_list_empty(const wt_list* head);
void wt_list_append(wt_list* head, wt_list* item); /* at the tail */
void wt_list_unlink(wt_list* item);                /* afterwards both links point to the item */

/* ------------------------------------------------------------------------ */
/* Records.                                                                  */

/* One queued packet. */
struct fullpkt {
    wt_list link; /* first: a list entry is the record's address */
    DWORD pkStatus;
    DWORD pkTime;
    DWORD pkChanged;
    DWORD pkSerialNumber;
    DWORD pkCursor;
    DWORD pkButtons;
    DWORD pkX;
    DWORD pkY;
    DWORD pkZ;
    DWORD pkNormalPressure;
    DWORD pkTangentPressure;
    LONG orAzimuth;
    LONG orAltitude;
    LONG orTwist;
    LONG rotation[3];
};

struct wtctx;

/* ------------------------------------------------------------------------ */
/* The library's own HID layer.                                              */

/* One HID interface found by an enumeration. */
struct wthid_node {
    char* path;
    WORD vendor_id;
    WORD product_id;
    char* serial_number; /* left empty */
    WORD release;
    char* manufacturer; /* left empty */
    char* product;      /* left empty */
    WORD usage_page;    /* 0 when the capabilities cannot be read */
    WORD usage;
    LONG interface_number; /* the hexadecimal number after "&mi_", -1 without */
    wthid_node* next;
};

#define WTHID_COMMAND_LENGTH 17

/* A write still pending WTHID_IO_TIMEOUT_MS after it started is cancelled.
 * A cancelled write, or a closed device's read, still pending
 * WTHID_CANCEL_TIMEOUT_MS after its cancel is left behind: its buffer,
 * OVERLAPPED and event are never freed, since the device may still complete
 * it. A tablet that stops answering thus holds up the worker, and WTClose,
 * for a bounded time. */
#define WTHID_IO_TIMEOUT_MS 1000
#define WTHID_CANCEL_TIMEOUT_MS 1000

/* The record of a device's writes: the OVERLAPPED, with an event of its own
 * (a read completing on the same handle signals the handle, so a wait on the
 * handle could end before the write has), and the report written. */
struct wthid_write {
    OVERLAPPED overlapped; /* its event is manual-reset */
    BYTE report[WTHID_COMMAND_LENGTH];
};

/* One open HID interface. */
struct wthid_device {
    HANDLE handle;
    WORD output_report_length;
    WORD input_report_length;
    char* last_error; /* the system's text for the last failure */
    BOOL read_pending;
    BYTE* read_buffer;     /* input_report_length bytes */
    OVERLAPPED overlapped; /* the read's; its event is auto-reset */
    wthid_write* write;    /* made by the first write; a new one after one is left behind */
};

wthid_node* wthid_enum_devices(void);
void wthid_free_nodes(wthid_node* list);
LONG wthid_interface_number(const char* path);
wthid_device* wthid_open_device(const char* path);
/* Cancels a pending read and frees the device once the read has completed,
 * or leaves the read's record behind when it does not complete in time. */
void wthid_close_device(wthid_device* device);
/* Writes one command report: the bytes written, or -1 with the error text
 * stored (ERROR_OPERATION_ABORTED after a time-out, ERROR_TIMEOUT when the
 * cancelled write was left behind). */
int wthid_write_report(wthid_device* device, const BYTE* report);
BOOL wthid_start_read(wthid_device* device);

/* ------------------------------------------------------------------------ */
/* The tablet table and its report parsers.                                  */

/* One parsed tablet report. */
struct pen_state {
    LONG in_range, tip, barrel, eraser, invert, button3;
    LONG x, y, pressure;
    BYTE azimuth;
    BYTE altitude;
};

/* 0 on success, -1 when the report is rejected. */
typedef int (*report_parser)(pen_state* state, const BYTE* report, DWORD length);
int report_parse_none(pen_state* state, const BYTE* report, DWORD length);
int report_parse_pen(pen_state* state, const BYTE* report, DWORD length);

/* One row of the tablet table; the table ends with a vendor id of 0. */
struct digitizer_desc {
    const char* name;
    WORD vendor_id;
    WORD product_id;
    WORD usage_page;
    WORD usage;
    DWORD max_x;
    DWORD max_y;
    DWORD max_pressure; /* carried, not used */
    BYTE report_id;
    BYTE report_length;
    report_parser parse;
};

extern const digitizer_desc digitizer_table[];

typedef void (*wtctx_map_fn)(const wtctx* ctx, LONG x, LONG y, POINT* out, POINT* screen);

/* Largest queue an application may ask for. */
#define WTCTX_QUEUE_MAX 4096
/* Queue of a newly opened context. */
#define WTCTX_QUEUE_DEFAULT 128

/* One open context; the HCTX is its address. */
struct wtctx {
    wt_list link; /* membership of context_list */
    CRITICAL_SECTION lock;
    LOGCONTEXTW logctx;

    HANDLE thread;
    HANDLE semaphore;
    volatile LONG stop;
    HMODULE module_ref; /* the worker's own reference to this library */
    HWND owner;

    DWORD serial;
    DWORD pressure_cursor;
    DWORD eraser_cursor;
    LONG proximity;
    WORD last_raw_x;
    WORD last_raw_y;
    BYTE system_buttons;
    const digitizer_desc* device_row;
    wthid_device* device;
    DWORD bytes_read;

    DWORD queue_size;
    wt_list free_list;
    wt_list pending_list;

    DWORD delivered_npressure;
    DWORD delivered_tpressure;
    DWORD current_cursor;
    DWORD last_x, last_y, last_z, last_npressure;
    LONG last_azimuth, last_altitude, last_twist;

    RECT display_rect;
    LONG display_left, display_top, display_width, display_height;
    LONG virtual_x, virtual_y, virtual_width, virtual_height;
    wtctx_map_fn map;
    DWORD open_serial; /* counts opens in the process: tells a context from
                          a later one at the same address */
};

/* The target-display setting, read for one open. */
struct wintab_config {
    char target_display[128];
    RECT monitor_rect;
    HKEY settings_key;
};

/* ------------------------------------------------------------------------ */
/* Process-wide state.                                                       */

extern HINSTANCE wintab_instance;
extern char wintab_module_path[MAX_PATH];
extern DWORD wintab_process_id;
extern char wintab_image_name[MAX_PATH];
extern HANDLE init_done_event;
extern HANDLE foreground_event;
extern volatile LONG wintab_once;
extern HWINEVENTHOOK wintab_foreground_hook;
extern volatile LONG process_active;
extern volatile LONG wintab_process_exiting;

extern wt_list context_list;
extern CRITICAL_SECTION context_list_lock;
extern DWORD status_pktdata;
extern DWORD status_buttonuse;
extern DWORD status_sysbtnuse;

extern wt_list manager_list;
extern CRITICAL_SECTION manager_list_lock;

/* ------------------------------------------------------------------------ */
/* Core.                                                                     */

BOOL wintab_dll_main(HINSTANCE instance, DWORD reason, LPVOID reserved);
void wintab_init_once(void);
bool wintab_is_ready(void); /* the lists and their locks exist */
void wintab_globals_init(void);
void default_ctx_refresh(void);
void CALLBACK foreground_event_proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id,
                                    LONG child_id, DWORD thread, DWORD time);

/* Debug log: 0 error, 1 warning, 2 information, 3 trace (dropped). */
void wintab_log(int level, const char* format, ...);
const char* options_text(UINT options);
const char* status_text(UINT status);
const char* locks_text(UINT locks);
const char* pktdata_text(WTPKT data);
void logctx_dump(const LOGCONTEXTW* ctx);

/* ------------------------------------------------------------------------ */
/* Contexts.                                                                 */

/* Looks the handle up in context_list and returns the context with its own
 * lock held, or null for a handle that is not open. While the lock is held
 * the context cannot be freed. */
wtctx* wtctx_lock(HCTX handle);
void wtctx_unlock(wtctx* ctx);

BOOL wtctx_queue_grow(wtctx* ctx, DWORD size);
BYTE* wtctx_packet_copy(wtctx* ctx, const fullpkt* pkt, BYTE* dest);
DWORD wtctx_packet_size(const wtctx* ctx);
void wtctx_close(wtctx* ctx);
void logctx_to_ansi(const LOGCONTEXTW* wide, LOGCONTEXTA* narrow);
void wtctx_post(const wtctx* ctx, UINT offset, WPARAM wparam, LPARAM lparam);

/* Worker and tablet channel. */

/* Worker time-out: the longest a missed foreground change goes unnoticed. */
#define WTCTX_WAKE_MS 100

DWORD WINAPI wtctx_thread_proc(LPVOID param);
void wtctx_digitizer_update(wtctx* ctx);
void wtctx_digitizer_close(wtctx* ctx);
void wtctx_poll_foreground(void);
HANDLE wtctx_read_event(const wtctx* ctx); /* null while no read is pending */
void wtctx_read_complete(wtctx* ctx);
void wtctx_report_to_packet(wtctx* ctx, const pen_state* pen);
int wtctx_send_mouse(wtctx* ctx, BYTE buttons, LONG screen_x, LONG screen_y);

/* ------------------------------------------------------------------------ */
/* WTInfo.                                                                   */

/* The default contexts' stored values and their lock; the refresh writes
 * their geometry under that lock. */
void default_ctx_init(void);
void default_ctx_release(void);
/* Sets the tablet's cursor-type count. */
void device_info_init(void);
/* The dispatcher of WTInfoA (narrow strings) and WTInfoW (wide strings), and
 * its categories: each returns the bytes written, or the size it would
 * write when the output is null, or 0 for a question it does not answer. */
UINT wtInfoT(UINT category, UINT index, void* out, bool wide);
UINT wtQueryLogctx(UINT category, UINT row, UINT index, void* out, bool wide);
UINT wtQueryDevices(UINT row, UINT index, void* out, bool wide);
UINT wtQueryCursors(UINT row, UINT index, void* out, bool wide);

/* ------------------------------------------------------------------------ */
/* Target display and mapping.                                               */

wintab_config* wintab_config_load(void);
void wintab_config_release(wintab_config* config);
BOOL CALLBACK monitor_match_proc(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);
void wtctx_display_init(wtctx* ctx);
void map_system_context(const wtctx* ctx, LONG x, LONG y, POINT* out, POINT* screen);
void map_digitizing_context(const wtctx* ctx, LONG x, LONG y, POINT* out, POINT* screen);

/* Scales v from an input axis (origin, extent) onto an output length, by the
 * Wintab rule for extents of opposite sign. A zero extent maps to 0. */
LONGLONG wt_scale_axis(LONG v, LONG origin, LONG extent, LONG length);
LONG wt_saturate(LONGLONG v);

/* Scales a tablet point (clamped to the device's maxima) into the context's
 * input space and maps it to the output and screen points. */
void wtctx_map_report(const wtctx* ctx, DWORD raw_x, DWORD raw_y, DWORD max_x, DWORD max_y, POINT* out,
                      POINT* screen);

#endif /* WINTAB_PRIVATE_H */
