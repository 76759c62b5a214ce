/*
 * info.cpp - WTInfoA and WTInfoW: the interface, the status, the default
 * contexts, the tablet and its cursors, as the Wintab 1.4 standard asks
 * them; and the refresh of the default contexts' geometry.
 *
 * Every answer writes nothing and returns its size when the output is null.
 * Numbers are written in their own width; strings with their terminator,
 * wide or converted to the ANSI code page. A question the library does not
 * answer yields 0.
 */
#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include <windows.h>

#include "wintab_private.h"

// Answers Wintab information queries from fixed tables and live state: interface constants, status
// counts read from the shared context and manager lists under their locks, two default contexts,
// one tablet and six cursor types. wtInfoT calls wintab_init_once and splits a category number
// into category and row. It then hands the index to a per-category query, which writes through the
// put helpers; each helper returns the answer's size and copies only when the output is non-null.
// default_ctx_init fills the default contexts once, default_ctx_refresh rewrites their geometry
// before every context query, and default_ctx_lock guards both. device_info_init must run before
// device queries so that the cursor count is set.
#define WT_COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* 16.16 fixed-point values. */
#define FIX32_2000 0x07D00000u
#define FIX32_3600 0x0E100000u

/* The largest answer an application needs to reserve room for. */
#define WTINFO_MAX_ANSWER 2048

/* ------------------------------------------------------------------------ */
/* Records.                                                                  */

/* The defaults both default contexts start from; the refresh writes their
 * geometry. */
static const LOGCONTEXTW default_ctx_template = {
    {0},
    CXO_SYSTEM | CXO_MARGIN,  /* lcOptions */
    0,                        /* lcStatus */
    0,                        /* lcLocks */
    WT_DEFBASE,               /* lcMsgBase */
    0,                        /* lcDevice */
    100,                      /* lcPktRate */
    PK_BUTTONS | PK_X | PK_Y, /* lcPktData */
    0,                        /* lcPktMode */
    PK_X | PK_Y,              /* lcMoveMask */
    0xFFFFFFFFu,              /* lcBtnDnMask */
    0xFFFFFFFFu,              /* lcBtnUpMask */
    0,
    0,
    -1023, /* lcInOrgX, Y, Z */
    32768,
    32768,
    2047, /* lcInExtX, Y, Z */
    0,
    0,
    -1023, /* lcOutOrgX, Y, Z */
    32768,
    32768,
    2047, /* lcOutExtX, Y, Z */
    0x10000,
    0x10000,
    0x10000, /* lcSensX, Y, Z */
    0,       /* lcSysMode */
    0,
    0,
    0,
    0, /* lcSysOrgX, Y, lcSysExtX, Y: set by the refresh */
    0x10000,
    0x10000, /* lcSysSensX, Y */
};

// Working copies of the template. The digitizer copy answers WTI_DEFCONTEXT and WTI_DDCTXS, and
// the system copy answers every other context category sent here.
static LOGCONTEXTW default_digitizer_ctx;
static LOGCONTEXTW default_system_ctx;

/* Guards both default contexts: a refresh writes them and a query copies
 * them under it, so a copy never mixes the geometry of two refreshes. */
static CRITICAL_SECTION default_ctx_lock;

// wcsncpy leaves the last element of lcName as the template's zero, so the name is always
// terminated.
static void default_ctx_fill(LOGCONTEXTW* ctx, const WCHAR* name) {
    *ctx = default_ctx_template;
    wcsncpy(ctx->lcName, name, LCNAMELEN - 1);
}

/* The tablet, device 0 (the only one). */
struct wtdevice {
    const WCHAR* name;
    UINT hardware;
    UINT ncsrtypes;
    UINT firstcsr;
    UINT pktrate;
    WTPKT pktdata;
    WTPKT pktmode;
    WTPKT csrdata;
    // The margins are signed here but written as UINT, so -1 reaches the caller as 0xFFFFFFFF.
    int xmargin, ymargin, zmargin;
    AXIS x, y, z;
    AXIS npressure, tpressure;
    AXIS orientation[3];
    const WCHAR* pnpid;
};

// ncsrtypes stays 0 until device_info_init runs.
static wtdevice device_info = {
    L"Morva Tablet Device",
    HWC_HARDPROX | HWC_PHYSID_CURSORS,
    0, /* set at initialisation */
    0,
    100,
    0x19BE,
    0,
    PK_NORMAL_PRESSURE,
    0,
    0,
    -1,
    {0, 32768, TU_CENTIMETERS, FIX32_2000},
    {0, 32768, TU_CENTIMETERS, FIX32_2000},
    {-1023, 1023, TU_CENTIMETERS, FIX32_2000},
    {0, 8191, 0, 0},
    {0, 8191, 0, 0},
    {{0, 3600, TU_CIRCLE, FIX32_3600}, {0, 900, TU_CIRCLE, FIX32_3600}, {0, 0, 0, 0}},
    L"non-PnP",
};

/* The buttons of every cursor, in logical order. */
struct wtbutton {
    const WCHAR* name;
    // The value written into the system-button map at this button's logical position.
    BYTE system_button;
};

// Every cursor row points at this table, and its length caps how many names and system buttons a
// cursor reports.
static const wtbutton button_table[] = {
    {L"Pressure Button", 1},
    {L"Eraser Button", 2},
    {L"Invert Button", 4},
};

/* One cursor type. */
struct wtcsr {
    const WCHAR* name;
    BOOL active;
    WTPKT pktdata;
    BYTE buttons;
    BYTE buttonbits;
    const wtbutton* btnnames;
    BYTE npbutton;
    const UINT* npbtnmarks; /* two marks */
    DWORD physid;
    UINT mode;
    UINT minpktdata;
    UINT minbuttons;
    UINT capabilities;
};

// Each normal-pressure button contributes both marks of its array, 8 bytes with the 32-bit UINT of
// Windows.
static const UINT stylus_marks[2] = {0, 1};
static const UINT eraser_marks[2] = {0, 2};

#define CSR_ROW_PUCK                                                                                         \
    { L"Puck", 1, 0x13FF, 3, 0xAB, button_table, 0, NULL, 0x4850, 0, 0x01CC, 0, 0 }
#define CSR_ROW_STYLUS                                                                                       \
    { L"Pressure Stylus", 1, 0x17FF, 3, 0xAB, button_table, 1, stylus_marks, 0x4851, 0, 0x05CC, 0, 0 }
#define CSR_ROW_ERASER                                                                                       \
    { L"Eraser", 1, 0x13FF, 3, 0xAB, button_table, 1, eraser_marks, 0x4852, 0, 0x05CC, 0, 0 }

/* Rows 3 to 5 repeat rows 0 to 2. */
static const wtcsr cursor_table[] = {
    CSR_ROW_PUCK, CSR_ROW_STYLUS, CSR_ROW_ERASER, CSR_ROW_PUCK, CSR_ROW_STYLUS, CSR_ROW_ERASER,
};

#define CSR_TYPE_VALUE 0x0822
// Both button maps are answered as 32 bytes, one per logical button.
#define CSR_MAP_SIZE 32

void device_info_init(void) {
    // Must run before DVC_NCSRTYPES is queried; the count follows the table's six rows.
    device_info.ncsrtypes = WT_COUNT(cursor_table);
}

/* ------------------------------------------------------------------------ */
/* Answers.                                                                  */

static UINT put_bytes(void* out, const void* value, UINT size) {
    // A null out turns every answer into a size query, and the size is returned either way.
    if (out != NULL) {
        memcpy(out, value, size);
    }
    return size;
}

static UINT put_uint(void* out, UINT value) {
    return put_bytes(out, &value, sizeof(value));
}

static UINT put_word(void* out, WORD value) {
    return put_bytes(out, &value, sizeof(value));
}

static UINT put_byte(void* out, BYTE value) {
    return put_bytes(out, &value, sizeof(value));
}

/* A string with its terminator, wide or in the ANSI code page. */
static UINT put_string(void* out, const WCHAR* text, bool wide) {
    if (wide) {
        return put_bytes(out, text, (UINT)((wcslen(text) + 1) * sizeof(WCHAR)));
    }
    // The first call measures the converted size including the terminator, because -1 asks for it.
    // A failed conversion reports size 0, which callers treat as no answer.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0) {
        return 0;
    }
    if (out != NULL) {
        // The second call writes exactly the measured size, so out must hold at least that many
        // bytes.
        size = WideCharToMultiByte(CP_ACP, 0, text, -1, static_cast<char*>(out), size, NULL, NULL);
    }
    return size > 0 ? (UINT)size : 0;
}

static UINT query_interface(UINT index, void* out, bool wide) {
    switch (index) {
    case IFC_WINTABID:
        return put_string(out, L"Morva wintab services", wide);
    case IFC_SPECVERSION:
        return put_word(out, 0x0104);
    case IFC_IMPLVERSION:
        return put_word(out, 0x0101);
    case IFC_NDEVICES:
        return put_uint(out, 1);
    case IFC_NCURSORS:
        return put_uint(out, WT_COUNT(cursor_table));
    case IFC_NCONTEXTS:
        return put_uint(out, 32); /* announced, not enforced */
    case IFC_CTXOPTIONS:
        return put_uint(out, CXO_SYSTEM | CXO_MESSAGES | CXO_CSRMESSAGES);
    case IFC_CTXSAVESIZE:
        return put_uint(out, 212);
    case IFC_NEXTENSIONS:
        return put_uint(out, 0);
    case IFC_NMANAGERS:
        return put_uint(out, 1);
    default:
        return 0;
    }
}

static UINT count_contexts(bool system_only) {
    UINT count = 0;
    EnterCriticalSection(&context_list_lock);
    // Walks the circular list from the context_list sentinel and treats each link as the start of
    // its wtctx; system_only counts just the contexts with CXO_SYSTEM.
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        const wtctx* ctx = reinterpret_cast<const wtctx*>(e);
        if (!system_only || (ctx->logctx.lcOptions & CXO_SYSTEM) != 0) {
            count++;
        }
    }
    LeaveCriticalSection(&context_list_lock);
    return count;
}

static UINT read_status_value(const DWORD* value) {
    // The status values are read under context_list_lock, the lock they share with the context
    // list.
    EnterCriticalSection(&context_list_lock);
    UINT result = *value;
    LeaveCriticalSection(&context_list_lock);
    return result;
}

static UINT count_managers(void) {
    UINT count = 0;
    EnterCriticalSection(&manager_list_lock);
    // Counts every link between the sentinel and its return to itself.
    for (wt_list* e = manager_list.next; e != &manager_list; e = e->next) {
        count++;
    }
    LeaveCriticalSection(&manager_list_lock);
    return count;
}

static UINT query_status(UINT index, void* out) {
    switch (index) {
    case STA_CONTEXTS:
        return put_uint(out, count_contexts(false));
    case STA_SYSCTXS:
        return put_uint(out, count_contexts(true));
    case STA_PKTRATE:
        // A fixed rate, equal to the device's pktrate.
        return put_uint(out, 100);
    case STA_PKTDATA:
        return put_uint(out, read_status_value(&status_pktdata));
    case STA_MANAGERS:
        return put_uint(out, count_managers());
    case STA_SYSTEM:
        return put_uint(out, 1);
    case STA_BUTTONUSE:
        return put_uint(out, read_status_value(&status_buttonuse));
    case STA_SYSBTNUSE:
        return put_uint(out, read_status_value(&status_sysbtnuse));
    default:
        return 0;
    }
}

/* ------------------------------------------------------------------------ */
/* Default contexts.                                                         */

void default_ctx_init(void) {
    // Must run before any refresh or context query, because both enter this lock.
    InitializeCriticalSection(&default_ctx_lock);
    default_ctx_fill(&default_digitizer_ctx, L"Default Digitizer Context");
    default_ctx_fill(&default_system_ctx, L"Default System Context");
}

void default_ctx_release(void) {
    // No refresh or context query may run after this.
    DeleteCriticalSection(&default_ctx_lock);
}

void default_ctx_refresh(void) {
    // The metrics and the setting are read before the lock is taken, so the registry read and the
    // monitor enumeration do not run under it.
    const LONG vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const LONG vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const LONG cx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const LONG cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    /* Whether or not its display is attached, a setting that could be read
     * places the system context on the virtual screen's origin. */
    wintab_config* config = wintab_config_load();
    // Only whether the setting could be read matters here, so the config is released at once.
    const bool have_setting = config != NULL;
    wintab_config_release(config);

    EnterCriticalSection(&default_ctx_lock);
    // Both contexts span the whole virtual screen in system coordinates, and the system context's
    // output spans it too.
    default_digitizer_ctx.lcSysExtX = cx;
    default_digitizer_ctx.lcSysExtY = cy;
    default_system_ctx.lcSysExtX = cx;
    default_system_ctx.lcSysExtY = cy;
    default_system_ctx.lcOutExtX = cx;
    default_system_ctx.lcOutExtY = cy;
    // The else branch leaves the origins as they were, from the template's zeros or an earlier
    // refresh, and instead gives the digitizer context the virtual screen as its output extent.
    if (have_setting) {
        default_digitizer_ctx.lcSysOrgX = vx;
        default_digitizer_ctx.lcSysOrgY = vy;
        default_system_ctx.lcSysOrgX = vx;
        default_system_ctx.lcSysOrgY = vy;
        default_system_ctx.lcOutOrgX = vx;
        default_system_ctx.lcOutOrgY = vy;
    } else {
        default_digitizer_ctx.lcOutExtX = cx;
        default_digitizer_ctx.lcOutExtY = cy;
    }
    LeaveCriticalSection(&default_ctx_lock);
}

UINT wtQueryLogctx(UINT category, UINT row, UINT index, void* out, bool wide) {
    if (row != 0) {
        return 0;
    }
    // WTI_DEFSYSCTX, WTI_DSCTXS and any other category routed here land on the system context.
    const LOGCONTEXTW* record =
        category == WTI_DEFCONTEXT || category == WTI_DDCTXS ? &default_digitizer_ctx : &default_system_ctx;
    // Refreshing on each query keeps the geometry current with display changes. The refresh takes
    // default_ctx_lock itself, so it must run before the lock is entered here.
    default_ctx_refresh();

    UINT size = 0;
    EnterCriticalSection(&default_ctx_lock);
    wintab_log(2, "logctx(%S) for category(%d)\n", record->lcName, (int)category);
    if (index == 0) {
        if (wide) {
            size = put_bytes(out, record, sizeof(LOGCONTEXTW));
        } else {
            // The ANSI size is reported even for a null out; a given buffer is zeroed first, then
            // filled from the wide record.
            size = sizeof(LOGCONTEXTA);
            if (out != NULL) {
                memset(out, 0, sizeof(LOGCONTEXTA));
                logctx_to_ansi(record, static_cast<LOGCONTEXTA*>(out));
            }
        }
    } else if (index == CTX_NAME) {
        if (wide) {
            size = put_bytes(out, record->lcName, sizeof(record->lcName));
        } else {
            // All LCNAMELEN elements are converted, zero padding included, into LCNAMELEN bytes.
            size = LCNAMELEN;
            if (out != NULL) {
                WideCharToMultiByte(CP_ACP, 0, record->lcName, LCNAMELEN, static_cast<char*>(out), LCNAMELEN,
                                    NULL, NULL);
            }
        }
    } else if (index == CTX_STATUS) {
        size = put_uint(out, 0);
    } else if (index == CTX_DEVICE) {
        size = put_uint(out, 1);
    } else if (index >= CTX_OPTIONS && index <= CTX_SYSSENSY) {
        /* The 33 fields after the name are 32-bit words in index order. */
        const BYTE* fields = reinterpret_cast<const BYTE*>(&record->lcOptions);
        // For example, CTX_OPTIONS + 1 reads the word after lcOptions, which is lcStatus; indices
        // outside the handled ones leave size 0.
        size = put_bytes(out, fields + (index - CTX_OPTIONS) * sizeof(UINT), sizeof(UINT));
    }
    LeaveCriticalSection(&default_ctx_lock);
    return size;
}

/* ------------------------------------------------------------------------ */
/* The tablet and its cursors.                                               */

UINT wtQueryDevices(UINT row, UINT index, void* out, bool wide) {
    // Only device 0 exists, and any other row answers 0.
    if (row != 0) {
        return 0;
    }
    const wtdevice& d = device_info;
    switch (index) {
    case DVC_NAME:
        return put_string(out, d.name, wide);
    case DVC_HARDWARE:
        return put_uint(out, d.hardware);
    case DVC_NCSRTYPES:
        return put_uint(out, d.ncsrtypes);
    case DVC_FIRSTCSR:
        return put_uint(out, d.firstcsr);
    case DVC_PKTRATE:
        return put_uint(out, d.pktrate);
    case DVC_PKTDATA:
        return put_uint(out, d.pktdata);
    case DVC_PKTMODE:
        return put_uint(out, d.pktmode);
    case DVC_CSRDATA:
        return put_uint(out, d.csrdata);
    case DVC_XMARGIN:
        return put_uint(out, (UINT)d.xmargin);
    case DVC_YMARGIN:
        return put_uint(out, (UINT)d.ymargin);
    case DVC_ZMARGIN:
        return put_uint(out, (UINT)d.zmargin);
    case DVC_X:
        return put_bytes(out, &d.x, sizeof(AXIS));
    case DVC_Y:
        return put_bytes(out, &d.y, sizeof(AXIS));
    case DVC_Z:
        return put_bytes(out, &d.z, sizeof(AXIS));
    case DVC_NPRESSURE:
        return put_bytes(out, &d.npressure, sizeof(AXIS));
    case DVC_TPRESSURE:
        return put_bytes(out, &d.tpressure, sizeof(AXIS));
    case DVC_ORIENTATION:
        // All three orientation axes go out together as one array.
        return put_bytes(out, d.orientation, sizeof(d.orientation));
    case DVC_PNPID:
        return put_string(out, d.pnpid, wide);
    default:
        return 0;
    }
}

static UINT cursor_button_count(const wtcsr* csr) {
    // The count is capped at button_table's length, and every row's btnnames is button_table, so
    // btnnames is never indexed past its end.
    return csr->buttons < WT_COUNT(button_table) ? csr->buttons : WT_COUNT(button_table);
}

static UINT put_button_names(void* out, const wtcsr* csr, bool wide) {
    // Names are packed end to end, each with its terminator. In wide form the three names take 32,
    // 28 and 28 bytes and the closing empty name 2, 90 in all; in ANSI form they take 45.
    BYTE* dest = static_cast<BYTE*>(out);
    UINT total = 0;
    for (UINT i = 0; i < cursor_button_count(csr); ++i) {
        const UINT n = put_string(dest != NULL ? dest + total : NULL, csr->btnnames[i].name, wide);
        // One failed conversion voids the whole list, so a partial list is never reported.
        if (n == 0) {
            return 0;
        }
        total += n;
    }
    /* The list ends with an empty name. */
    const UINT end = put_string(dest != NULL ? dest + total : NULL, L"", wide);
    return end == 0 ? 0 : total + end;
}

UINT wtQueryCursors(UINT row, UINT index, void* out, bool wide) {
    // The row indexes cursor_table directly; rows past its end log and answer 0.
    const wtcsr* csr = row < WT_COUNT(cursor_table) ? &cursor_table[row] : NULL;
    wintab_log(3, "-> wtQueryCursors(), wtcsr(%#p) nIndex(%d)\n", (const void*)csr, (int)index);
    if (csr == NULL) {
        return 0;
    }
    UINT size = 0;
    switch (index) {
    case CSR_NAME:
        size = put_string(out, csr->name, wide);
        break;
    case CSR_ACTIVE:
        size = put_uint(out, (UINT)csr->active);
        break;
    case CSR_PKTDATA:
        size = put_uint(out, csr->pktdata);
        break;
    case CSR_BUTTONS:
        size = put_byte(out, csr->buttons);
        break;
    case CSR_BUTTONBITS:
        size = put_byte(out, csr->buttonbits);
        break;
    case CSR_BTNNAMES:
        size = put_button_names(out, csr, wide);
        break;
    case CSR_BUTTONMAP: {
        BYTE map[CSR_MAP_SIZE];
        // The logical button map is the identity, 0 to 31.
        for (UINT i = 0; i < CSR_MAP_SIZE; ++i) {
            map[i] = (BYTE)i;
        }
        size = put_bytes(out, map, sizeof(map));
        break;
    }
    case CSR_SYSBTNMAP: {
        BYTE map[CSR_MAP_SIZE];
        // Unused positions stay 0, so every cursor here yields 1, 2 and 4 followed by zeros.
        memset(map, 0, sizeof(map));
        for (UINT i = 0; i < cursor_button_count(csr); ++i) {
            map[i] = csr->btnnames[i].system_button;
        }
        size = put_bytes(out, map, sizeof(map));
        break;
    }
    case CSR_NPBUTTON:
        size = row == 0 ? 0 : put_byte(out, csr->npbutton);
        break;
    case CSR_NPBTNMARKS:
        /* The two marks once for each normal-pressure button. */
        for (UINT i = 0; i < csr->npbutton && csr->npbtnmarks != NULL; ++i) {
            // size doubles as the write offset. The stylus, with one normal-pressure button,
            // answers 8 bytes; the puck, with none, answers 0.
            size += put_bytes(out != NULL ? static_cast<BYTE*>(out) + size : NULL, csr->npbtnmarks,
                              2 * sizeof(UINT));
        }
        break;
    case CSR_PHYSID:
        size = put_uint(out, csr->physid);
        break;
    case CSR_MODE:
        size = put_uint(out, csr->mode);
        break;
    case CSR_MINPKTDATA:
        size = put_uint(out, csr->minpktdata);
        break;
    case CSR_MINBUTTONS:
        size = put_uint(out, csr->minbuttons);
        break;
    case CSR_CAPABILITIES:
        size = put_uint(out, csr->capabilities);
        break;
    case CSR_TYPE:
        size = put_uint(out, CSR_TYPE_VALUE);
        break;
    default: /* CSR_NPRESPONSE, the tangent-pressure indices and the rest */
        size = 0;
        break;
    }
    wintab_log(3, "<- wtQueryCursors(), uret(%d)\n", (int)size);
    return size;
}

/* ------------------------------------------------------------------------ */
/* Dispatcher.                                                               */

UINT wtInfoT(UINT category, UINT index, void* out, bool wide) {
    wintab_log(3, "-> wtInfoT(), nCategory(%d) nIndex(%d) lpOutput(%#p) bUnicode(%d)\n", (int)category,
               (int)index, out, (int)wide);
    // Initialisation runs before any table or list is read.
    wintab_init_once();
    /* 203 is row 3 of WTI_CURSORS. */
    UINT row = 0;
    // Categories of 100 and above carry their row in the last two digits.
    if (category >= 100) {
        row = category % 100;
        category -= row;
    }
    UINT result = 0;
    switch (category) {
    case 0:
        // Category 0 with index 0 reports the largest answer size, so a caller can size one buffer
        // for every query.
        result = index == 0 ? WTINFO_MAX_ANSWER : 0;
        break;
    case WTI_INTERFACE:
        result = query_interface(index, out, wide);
        break;
    case WTI_STATUS:
        // Status answers are numbers only, so no wide flag is needed.
        result = query_status(index, out);
        break;
    case WTI_DEFCONTEXT:
    case WTI_DEFSYSCTX:
    case WTI_DDCTXS:
    case WTI_DSCTXS:
        result = wtQueryLogctx(category, row, index, out, wide);
        break;
    case WTI_DEVICES:
        result = wtQueryDevices(row, index, out, wide);
        break;
    case WTI_CURSORS:
        result = wtQueryCursors(row, index, out, wide);
        break;
    default: /* WTI_EXTENSIONS and every unknown category */
        result = 0;
        break;
    }
    wintab_log(3, "<- wtInfoT(), uret(%d)\n", (int)result);
    return result;
}

UINT WINAPI WTInfoA(UINT wCategory, UINT nIndex, LPVOID lpOutput) {
    // The ANSI entry point: strings and the context record are converted to the ANSI code page.
    return wtInfoT(wCategory, nIndex, lpOutput, false);
}

UINT WINAPI WTInfoW(UINT wCategory, UINT nIndex, LPVOID lpOutput) {
    // The wide entry point: strings and records go out as WCHAR.
    return wtInfoT(wCategory, nIndex, lpOutput, true);
}
