/*
 * core.cpp - load and unload, the one-time initialisation, the process-wide
 * lists and the foreground tracking, and the debug log.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <psapi.h>

#include "wintab_private.h"

// Set on process attach: the module handle, the module's file path, the process ID and the image
// name. Each name is cut to MAX_PATH - 1 characters and is left empty when its system call fails.
HINSTANCE wintab_instance;
char wintab_module_path[MAX_PATH];
DWORD wintab_process_id;
char wintab_image_name[MAX_PATH];
// A manual-reset event, created unsignalled on attach. It is set once by the first caller of
// wintab_init_once and never reset here, so every wait on it after that returns at once.
HANDLE init_done_event;
// A manual-reset event, set by each foreground change that the hook reports. Nothing in this file
// resets it.
HANDLE foreground_event;
// Stays 0 until the first call of wintab_init_once swaps in 1. That swap picks the one thread that
// runs the initialisation.
volatile LONG wintab_once;
HWINEVENTHOOK wintab_foreground_hook;
// Holds 1 while the last foreground window the hook saw belongs to this process, 0 otherwise. It
// starts at 0, so wtctx_digitizer_update keeps the channel closed until the hook reports this
// process in front.
volatile LONG process_active;
// Set to 1 only on a detach that comes with process exit, and never cleared.
volatile LONG wintab_process_exiting;

/* Set once the one-time initialisation has finished: the lists and their
 * locks exist from then on. */
static volatile LONG wintab_ready;

// Guarded by context_list_lock. Unload deletes that lock only when this list is empty.
wt_list context_list;
CRITICAL_SECTION context_list_lock;
DWORD status_pktdata;
DWORD status_buttonuse;
DWORD status_sysbtnuse;

wt_list manager_list;
CRITICAL_SECTION manager_list_lock;

/* ------------------------------------------------------------------------ */
/* Lists.                                                                    */

void wt_list_init(wt_list* head) {
    // Circular doubly linked list with the head as sentinel. An empty head points to itself in
    // both directions.
    head->next = head;
    head->prev = head;
}

bool wt_list_empty(const wt_list* head) {
    return head->next == head;
}

// Inserts just before the head, that is at the tail, in constant time. The item must not be on
// another list.
void wt_list_append(wt_list* head, wt_list* item) {
    item->prev = head->prev;
    item->next = head;
    head->prev->next = item;
    head->prev = item;
}

// Leaves the item linked to itself, so wt_list_empty on it is true and a second unlink changes
// nothing.
void wt_list_unlink(wt_list* item) {
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->next = item;
    item->prev = item;
}

/* ------------------------------------------------------------------------ */
/* Load and unload.                                                          */

static void wintab_unload(bool process_exit) {
    if (init_done_event != NULL) {
        CloseHandle(init_done_event);
        init_done_event = NULL;
    }
    if (wintab_foreground_hook != NULL) {
        UnhookWinEvent(wintab_foreground_hook);
        wintab_foreground_hook = NULL;
    }
    // Compare-exchange of 0 against 0 reads the flag atomically without changing it. The lists are
    // torn down only after the one-time initialisation and only on a plain unload.
    if (InterlockedCompareExchange(&wintab_ready, 0, 0) != 0 && !process_exit) {
        /* Every worker holds a reference to this library, so the library is
         * unloaded only after the last context has been closed. A context
         * left here would have a worker that waits for the loader lock we
         * hold: it is left alone rather than waited for. */
        EnterCriticalSection(&context_list_lock);
        const bool empty = wt_list_empty(&context_list);
        LeaveCriticalSection(&context_list_lock);
        if (empty) {
            // Both locks and the ready flag survive while any context is left, so a remaining
            // worker can still take them.
            DeleteCriticalSection(&context_list_lock);
            DeleteCriticalSection(&manager_list_lock);
            default_ctx_release();
            InterlockedExchange(&wintab_ready, 0);
        } else {
            wintab_log(0, "contexts still open at unload\n");
        }
    }
    /* At process exit the system has ended every worker already; their
     * contexts go with the process. */
    if (foreground_event != NULL && !process_exit) {
        CloseHandle(foreground_event);
        foreground_event = NULL;
    }
    wintab_log(2, "wintab32.dll unloaded by %s\n", wintab_image_name);
}

BOOL wintab_dll_main(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        wintab_instance = instance;
        // The last byte is forced to zero on the next line, so a path cut at the buffer size still
        // ends in a terminator.
        if (GetModuleFileNameA(instance, wintab_module_path, sizeof(wintab_module_path)) == 0) {
            wintab_module_path[0] = '\0';
        }
        wintab_module_path[sizeof(wintab_module_path) - 1] = '\0';
        wintab_log(2, "%s loaded\n", wintab_module_path);

        wintab_process_id = GetCurrentProcessId();
        // Returns the image path in device form. An empty name still lets the unload log line
        // print.
        if (K32GetProcessImageFileNameA(GetCurrentProcess(), wintab_image_name, sizeof(wintab_image_name)) ==
            0) {
            wintab_image_name[0] = '\0';
        }
        wintab_image_name[sizeof(wintab_image_name) - 1] = '\0';
        wintab_log(2, "by %s\n", wintab_image_name);
        wintab_log(2, "    build at %s %s\n", __DATE__, __TIME__);
        wintab_log(2, "    process ID: %d\n", (int)wintab_process_id);

        // Both events are unnamed, manual-reset and unsignalled. Once set, they stay set for every
        // waiter until reset.
        init_done_event = CreateEventA(NULL, TRUE, FALSE, NULL);
        foreground_event = CreateEventA(NULL, TRUE, FALSE, NULL);
        if (init_done_event == NULL || foreground_event == NULL) {
            wintab_log(0, "create event failed, error(%d)\n", (int)GetLastError());
            if (init_done_event != NULL) {
                CloseHandle(init_done_event);
            }
            if (foreground_event != NULL) {
                CloseHandle(foreground_event);
            }
            init_done_event = NULL;
            foreground_event = NULL;
            return FALSE; /* the library cannot work without them: refuse the load */
        }
        // Thread attach and detach notifications no longer reach this entry point; only process
        // attach and detach are handled.
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        /* A non-null reserved pointer means the process is ending. */
        if (reserved != NULL) {
            InterlockedExchange(&wintab_process_exiting, 1);
        }
        // At process exit only the init event and the hook are released; the lists, locks and
        // foreground event are left to the system.
        wintab_unload(reserved != NULL);
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return wintab_dll_main(instance, reason, reserved);
}

/* ------------------------------------------------------------------------ */
/* One-time initialisation.                                                  */

void wintab_globals_init(void) {
    // The lock and the list must exist before default_ctx_init and default_ctx_refresh run.
    InitializeCriticalSection(&context_list_lock);
    wt_list_init(&context_list);
    status_pktdata = 0;
    status_buttonuse = 0;
    status_sysbtnuse = 0;
    default_ctx_init();
    default_ctx_refresh();
}

void wintab_init_once(void) {
    // Only the caller that swaps 0 for 1 initialises. Every other caller, concurrent or later,
    // falls through to the wait below.
    if (InterlockedExchange(&wintab_once, 1) == 0) {
        device_info_init();
        wintab_globals_init();
        wt_list_init(&manager_list);
        InitializeCriticalSection(&manager_list_lock);
        // Covers every process and thread out of context. The callback runs in this process on the
        // installing thread, which must pump messages for it to be called. If installing fails,
        // the failure is only logged, process_active stays 0 and the channel never opens.
        wintab_foreground_hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, NULL,
                                                 foreground_event_proc, 0, 0, WINEVENT_OUTOFCONTEXT);
        if (wintab_foreground_hook == NULL) {
            wintab_log(1, "install foreground hook failed, error(%d)\n", (int)GetLastError());
        }
        // The ready flag is set before the event, so waiters released by it already see the lists
        // as ready.
        InterlockedExchange(&wintab_ready, 1);
        SetEvent(init_done_event);
    }
    // Blocks until the first caller has finished; the event is never reset, so later callers
    // return at once.
    WaitForSingleObject(init_done_event, INFINITE);
}

bool wintab_is_ready(void) {
    return InterlockedCompareExchange(&wintab_ready, 0, 0) != 0;
}

/* ------------------------------------------------------------------------ */
/* Foreground tracking.                                                      */

void CALLBACK foreground_event_proc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id,
                                    LONG child_id, DWORD thread, DWORD time) {
    (void)hook;
    (void)child_id;
    (void)thread;
    (void)time;
    // Only whole-window foreground changes count; events about other objects are ignored.
    if (event != EVENT_SYSTEM_FOREGROUND || object_id != OBJID_WINDOW) {
        return;
    }
    wintab_log(3, "foreground window(%#p) changed\n", (void*)window);
    DWORD pid = 0;
    // pid stays 0 when the window no longer exists, and that counts as another process.
    GetWindowThreadProcessId(window, &pid);
    wintab_log(3, "    process ID: %d\n", (int)pid);
    bool self = pid == wintab_process_id;
    InterlockedExchange(&process_active, self ? 1 : 0);
    wintab_log(3, "    %s process\n", self ? "self" : "other");
    SetEvent(foreground_event);
}

/* ------------------------------------------------------------------------ */
/* Debug log.                                                                */

void wintab_log(int level, const char* format, ...) {
    // Messages above level 2 are dropped, so the level-3 traces of the foreground callback never
    // reach the debugger.
    if (level > 2) {
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    // n is the full formatted length even when the text is cut at 511 characters, and negative on
    // a formatting error, which drops the message.
    int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    line[sizeof(line) - 1] = '\0';
    OutputDebugStringA(line);
}

/* Each thread has its own buffers: texts of two threads that log at once
 * never mix. */
struct flag_text {
    UINT bit;
    const char* text;
};

// Joins the text of each set bit after start, in table order. Example: status CXS_DISABLED |
// CXS_ONTOP gives " Disabled OnTop ". A word of 0 gives "<empty>", and bits with no table row are
// ignored.
static const char* flags_to_text(char* buffer, size_t size, const char* start, UINT word,
                                 const flag_text* table, size_t count) {
    if (word == 0) {
        return "<empty>";
    }
    buffer[0] = '\0';
    // Each strncat is bounded by the space left, so a long result is cut to size - 1 characters
    // rather than overflowing.
    strncat(buffer, start, size - 1);
    for (size_t i = 0; i < count; ++i) {
        if ((word & table[i].bit) != 0) {
            strncat(buffer, table[i].text, size - 1 - strlen(buffer));
        }
    }
    return buffer;
}

#define WT_COUNT(a) (sizeof(a) / sizeof((a)[0]))

const char* options_text(UINT options) {
    // The returned text stays valid only until the same function runs again on the same thread.
    static thread_local char buffer[128];
    static const flag_text table[] = {
        {CXO_SYSTEM, "System "},       {CXO_PEN, "Pen "},
        {CXO_MESSAGES, "Messages "},   {CXO_MARGIN, "Margin "},
        {CXO_MGNINSIDE, "MgnInside "}, {CXO_CSRMESSAGES, "CsrMessages"},
    };
    return flags_to_text(buffer, sizeof(buffer), "", options, table, WT_COUNT(table));
}

const char* status_text(UINT status) {
    static thread_local char buffer[64];
    static const flag_text table[] = {
        {CXS_DISABLED, "Disabled "},
        {CXS_OBSCURED, "Obscured "},
        {CXS_ONTOP, "OnTop "},
    };
    return flags_to_text(buffer, sizeof(buffer), " ", status, table, WT_COUNT(table));
}

const char* locks_text(UINT locks) {
    static thread_local char buffer[96];
    static const flag_text table[] = {
        {CXL_INSIZE, "Inside "},   {CXL_INASPECT, "Inaspect "}, {CXL_SENSITIVITY, "Sensitivity "},
        {CXL_MARGIN, "Margin "},   {CXL_SYSOUT, "SysOut "},
    };
    return flags_to_text(buffer, sizeof(buffer), "", locks, table, WT_COUNT(table));
}

const char* pktdata_text(WTPKT data) {
    static thread_local char buffer[256];
    static const flag_text table[] = {
        {PK_CONTEXT, "PK_CONTEXT "},
        {PK_STATUS, "PK_STATUS "},
        {PK_TIME, "PK_TIME "},
        {PK_CHANGED, "PK_CHANGED "},
        {PK_SERIAL_NUMBER, "PK_SERIAL_NUMBER "},
        {PK_CURSOR, "PK_CURSOR "},
        {PK_BUTTONS, "PK_BUTTONS "},
        {PK_X, "PK_X "},
        {PK_Y, "PK_Y "},
        {PK_Z, "PK_Z "},
        {PK_NORMAL_PRESSURE, "PK_NORMAL_PRESSURE "},
        {PK_TANGENT_PRESSURE, "PK_TANGENT_PRESSURE "},
        {PK_ORIENTATION, "PK_ORIENTATION "},
        {PK_ROTATION, "PK_ROTATION "},
    };
    return flags_to_text(buffer, sizeof(buffer), "", data, table, WT_COUNT(table));
}

// Prints one line per field at level 2. Each thread-local text is used by its own wintab_log call
// before the next call overwrites it, which is why the three pktdata_text results do not clash.
void logctx_dump(const LOGCONTEXTW* c) {
    wintab_log(2, "LOGCONTEXTW (%#p) {\n", (const void*)c);
    wintab_log(2, "    lcName:      %S\n", c->lcName);
    wintab_log(2, "    lcOptions:   %s\n", options_text(c->lcOptions));
    wintab_log(2, "    lcStatus:    %s\n", status_text(c->lcStatus));
    wintab_log(2, "    lcLocks:     %s\n", locks_text(c->lcLocks));
    wintab_log(2, "    lcMsgBase:   0x%04x\n", (unsigned)c->lcMsgBase);
    wintab_log(2, "    lcDevice:    %d\n", (int)c->lcDevice);
    wintab_log(2, "    lcPktRate:   %d\n", (int)c->lcPktRate);
    wintab_log(2, "    lcPktData:   %s\n", pktdata_text(c->lcPktData));
    wintab_log(2, "    lcPktMode:   %s\n", pktdata_text(c->lcPktMode));
    wintab_log(2, "    lcMoveMask:  %s\n", pktdata_text(c->lcMoveMask));
    wintab_log(2, "    lcBtnDnMask: 0x%4x\n", (unsigned)c->lcBtnDnMask);
    wintab_log(2, "    lcBtnUpMask: 0x%4x\n", (unsigned)c->lcBtnUpMask);
    wintab_log(2, "    lcInOrgX:    %d\n", (int)c->lcInOrgX);
    wintab_log(2, "    lcInOrgY:    %d\n", (int)c->lcInOrgY);
    wintab_log(2, "    lcInOrgZ:    %d\n", (int)c->lcInOrgZ);
    wintab_log(2, "    lcInExtX:    %d\n", (int)c->lcInExtX);
    wintab_log(2, "    lcInExtY:    %d\n", (int)c->lcInExtY);
    wintab_log(2, "    lcInExtZ:    %d\n", (int)c->lcInExtZ);
    wintab_log(2, "    lcOutOrgX:   %d\n", (int)c->lcOutOrgX);
    wintab_log(2, "    lcOutOrgY:   %d\n", (int)c->lcOutOrgY);
    wintab_log(2, "    lcOutOrgZ:   %d\n", (int)c->lcOutOrgZ);
    wintab_log(2, "    lcOutExtX:   %d\n", (int)c->lcOutExtX);
    wintab_log(2, "    lcOutExtY:   %d\n", (int)c->lcOutExtY);
    wintab_log(2, "    lcOutExtZ:   %d\n", (int)c->lcOutExtZ);
    wintab_log(2, "    lcSensX:     %d\n", (int)c->lcSensX);
    wintab_log(2, "    lcSensY:     %d\n", (int)c->lcSensY);
    wintab_log(2, "    lcSensZ:     %d\n", (int)c->lcSensZ);
    wintab_log(2, "    lcSysMode:   %d\n", (int)c->lcSysMode);
    wintab_log(2, "    lcSysOrgX:   %d\n", (int)c->lcSysOrgX);
    wintab_log(2, "    lcSysOrgY:   %d\n", (int)c->lcSysOrgY);
    wintab_log(2, "    lcSysExtX:   %d\n", (int)c->lcSysExtX);
    wintab_log(2, "    lcSysExtY:   %d\n", (int)c->lcSysExtY);
    wintab_log(2, "    lcSysSensX:  %d\n", (int)c->lcSysSensX);
    wintab_log(2, "    lcSysSensY:  %d\n", (int)c->lcSysSensY);
    wintab_log(2, "}\n");
}
