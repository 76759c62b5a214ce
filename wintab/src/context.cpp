/*
 * context.cpp - contexts, their packet queues and the context entry points.
 */
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <windows.h>

#include "wintab_private.h"

// Turns a context-list link back into its context. The cast holds only while link is the first
// member of wtctx; the handle searches in wtctx_lock and WTClose rely on the same fact, comparing
// each link address with the handle WTOpenW made from the context address.
static wtctx* ctx_of(wt_list* link) {
    return reinterpret_cast<wtctx*>(link);
}

// Same cast for packets: link must be the first member of fullpkt.
static fullpkt* pkt_of(wt_list* link) {
    return reinterpret_cast<fullpkt*>(link);
}

/* ------------------------------------------------------------------------ */
/* Handles.                                                                  */

wtctx* wtctx_lock(HCTX handle) {
    // Returns the context with its lock held, or NULL. A null handle or a library not yet ready
    // gives NULL with nothing logged; any other handle counts only if its address is found in
    // context_list, so a closed or made-up handle is never dereferenced. Every non-NULL result
    // must go back through wtctx_unlock.
    if (handle == NULL || !wintab_is_ready()) {
        return NULL;
    }
    wtctx* found = NULL;
    EnterCriticalSection(&context_list_lock);
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        if (reinterpret_cast<HCTX>(e) == handle) {
            found = ctx_of(e);
            break;
        }
    }
    /* The context's lock is taken before the list lock is let go, so that a
     * WTClose that unlinks it next waits until this caller has finished. */
    if (found != NULL) {
        EnterCriticalSection(&found->lock);
    }
    LeaveCriticalSection(&context_list_lock);
    if (found == NULL) {
        wintab_log(1, "invalid context handle(%p)\n", (void*)handle);
    }
    return found;
}

void wtctx_unlock(wtctx* ctx) {
    // Ends the hold taken by wtctx_lock; the context must not be touched afterwards unless locked
    // again.
    LeaveCriticalSection(&ctx->lock);
}

void wtctx_post(const wtctx* ctx, UINT offset, WPARAM wparam, LPARAM lparam) {
    // Posts to the owner window at lcMsgBase plus offset, only when the context asked for
    // messages. PostMessageA queues the message and returns without waiting, so callers may post
    // while holding the context lock. WTOpenW uses offset 1 and WTOverlap offset 4.
    if ((ctx->logctx.lcOptions & CXO_MESSAGES) != 0) {
        PostMessageA(ctx->owner, ctx->logctx.lcMsgBase + offset, wparam, lparam);
    }
}

/* ------------------------------------------------------------------------ */
/* Queue.                                                                    */

BOOL wtctx_queue_grow(wtctx* ctx, DWORD size) {
    // Adds zeroed packets to the free list until queue_size reaches size; the queue never shrinks,
    // so a smaller size returns TRUE at once. After a failed allocation the packets added so far
    // stay and queue_size counts them. Example: queue_size 8 and size 10 append two packets.
    while (ctx->queue_size < size) {
        fullpkt* pkt = static_cast<fullpkt*>(calloc(1, sizeof(fullpkt)));
        if (pkt == NULL) {
            wintab_log(0, "allocate fullpkt failed for queuesize(%d)\n", (int)size);
            return FALSE;
        }
        wt_list_append(&ctx->free_list, &pkt->link);
        ctx->queue_size++;
    }
    return TRUE;
}

static void put_dword(BYTE*& dest, DWORD value) {
    // memcpy lets the value land at any byte address, as packed packets carry no alignment between
    // fields.
    memcpy(dest, &value, sizeof(value));
    dest += sizeof(value);
}

static void put_long(BYTE*& dest, LONG value) {
    memcpy(dest, &value, sizeof(value));
    dest += sizeof(value);
}

DWORD wtctx_packet_size(const wtctx* ctx) {
    // Byte size of one packed packet for the context's lcPktData; it must agree with what
    // wtctx_packet_copy writes. Example on a 64-bit build: PK_CONTEXT | PK_X | PK_Y |
    // PK_ORIENTATION gives 8 + 4 + 4 + 12 = 28 bytes.
    WTPKT data = ctx->logctx.lcPktData;
    DWORD size = 0;
    if (data & PK_CONTEXT) {
        size += sizeof(HCTX);
    }
    static const WTPKT four_byte[] = {PK_STATUS, PK_TIME,  PK_CHANGED, PK_SERIAL_NUMBER, PK_CURSOR,
                                      PK_BUTTONS, PK_X,    PK_Y,       PK_Z,             PK_NORMAL_PRESSURE,
                                      PK_TANGENT_PRESSURE};
    for (WTPKT bit : four_byte) {
        if (data & bit) {
            size += 4;
        }
    }
    if (data & PK_ORIENTATION) {
        size += sizeof(ORIENTATION);
    }
    if (data & PK_ROTATION) {
        size += sizeof(ROTATION);
    }
    return size;
}

BYTE* wtctx_packet_copy(wtctx* ctx, const fullpkt* pkt, BYTE* dest) {
    // Writes the fields chosen by lcPktData in PK_ bit order, lowest first, and returns the
    // address just past them, so callers chain packets through one buffer. The destination must
    // hold wtctx_packet_size bytes. Each call also moves the delivered pressure values, so every
    // copy, peeks included, sets the baseline for the next relative value.
    const WTPKT data = ctx->logctx.lcPktData;
    const WTPKT mode = ctx->logctx.lcPktMode;
    if (data & PK_CONTEXT) {
        // PK_CONTEXT carries the context's own address, which is the value WTOpenW returned as the
        // handle.
        HCTX handle = reinterpret_cast<HCTX>(ctx);
        memcpy(dest, &handle, sizeof(handle));
        dest += sizeof(handle);
    }
    if (data & PK_STATUS) {
        put_dword(dest, pkt->pkStatus);
    }
    if (data & PK_TIME) {
        put_dword(dest, pkt->pkTime);
    }
    if (data & PK_CHANGED) {
        put_dword(dest, pkt->pkChanged);
    }
    if (data & PK_SERIAL_NUMBER) {
        put_dword(dest, pkt->pkSerialNumber);
    }
    if (data & PK_CURSOR) {
        put_dword(dest, pkt->pkCursor);
    }
    if (data & PK_BUTTONS) {
        put_dword(dest, pkt->pkButtons);
    }
    if (data & PK_X) {
        put_dword(dest, pkt->pkX);
    }
    if (data & PK_Y) {
        put_dword(dest, pkt->pkY);
    }
    if (data & PK_Z) {
        put_dword(dest, pkt->pkZ);
    }
    if (data & PK_NORMAL_PRESSURE) {
        /* Relative mode: the difference from the value delivered last
         * (modulo 2^32, as the field is an unsigned word). */
        put_dword(dest, (mode & PK_NORMAL_PRESSURE) ? pkt->pkNormalPressure - ctx->delivered_npressure
                                                     : pkt->pkNormalPressure);
        // Example in relative mode: delivered 300, new reading 280, the field becomes 0xFFFFFFEC,
        // which is -20 when read as signed. The baseline is updated in absolute mode as well.
        ctx->delivered_npressure = pkt->pkNormalPressure;
    }
    if (data & PK_TANGENT_PRESSURE) {
        put_dword(dest, (mode & PK_TANGENT_PRESSURE) ? pkt->pkTangentPressure - ctx->delivered_tpressure
                                                      : pkt->pkTangentPressure);
        ctx->delivered_tpressure = pkt->pkTangentPressure;
    }
    if (data & PK_ORIENTATION) {
        // Three 4-byte LONGs, matching the sizeof(ORIENTATION) that wtctx_packet_size counts.
        put_long(dest, pkt->orAzimuth);
        put_long(dest, pkt->orAltitude);
        put_long(dest, pkt->orTwist);
    }
    if (data & PK_ROTATION) {
        // rotation[0] to rotation[2] fill the three slots of the ROTATION layout in turn.
        put_long(dest, pkt->rotation[0]);
        put_long(dest, pkt->rotation[1]);
        put_long(dest, pkt->rotation[2]);
    }
    return dest;
}

/* Moves a pending packet back to the tail of the free list. */
static void wtctx_recycle(wtctx* ctx, fullpkt* pkt) {
    // Unlinking first keeps the packet on exactly one list; nothing is freed, so queue_size stays
    // the same.
    wt_list_unlink(&pkt->link);
    wt_list_append(&ctx->free_list, &pkt->link);
}

static void wtctx_free_list(wt_list* head) {
    // Frees every packet on the list and leaves the head empty.
    while (!wt_list_empty(head)) {
        wt_list* e = head->next;
        wt_list_unlink(e);
        free(pkt_of(e));
    }
}

/* ------------------------------------------------------------------------ */
/* Open and close.                                                           */

void wtctx_close(wtctx* ctx) {
    // Stops and frees a context that no call can reach: WTClose unlinks it first, and
    // wtctx_teardown passes one that was never linked. Order: wake and join the worker, give up
    // the library reference if no worker took it, close the tablet channel, then free the packets,
    // the lock and the record. The pointer is invalid on return.
    wintab_log(2, "-> wtctx_close()\n");
    // Set atomically before the semaphore count is released, so the worker woken by that release
    // sees the stop request.
    InterlockedExchange(&ctx->stop, 1);
    if (ctx->semaphore != NULL) {
        ReleaseSemaphore(ctx->semaphore, 1, NULL);
    }
    if (ctx->thread != NULL) {
        /* The worker closes the tablet on its way out and then lets go of
         * its reference to the library. */
        WaitForSingleObject(ctx->thread, INFINITE);
        wintab_log(2, "thread stoped\n");
        CloseHandle(ctx->thread);
        ctx->thread = NULL;
    } else if (ctx->module_ref != NULL) {
        /* No worker took the reference over. */
        FreeLibrary(ctx->module_ref);
    }
    // Cleared in both branches: either the worker or the FreeLibrary call above has given the
    // reference up.
    ctx->module_ref = NULL;
    if (ctx->semaphore != NULL) {
        CloseHandle(ctx->semaphore);
        ctx->semaphore = NULL;
    }
    /* The tablet channel goes first: closing it may still produce a packet
     * into the queue. */
    if (ctx->device != NULL) {
        // The context lock guards the queue while the channel close may still add to it.
        EnterCriticalSection(&ctx->lock);
        wtctx_digitizer_close(ctx);
        LeaveCriticalSection(&ctx->lock);
    }
    // No producer remains at this point, so both lists are freed without the lock.
    wtctx_free_list(&ctx->free_list);
    wtctx_free_list(&ctx->pending_list);
    ctx->queue_size = 0;
    // Deleted last: WTClose has already waited out every caller inside the lock, and a
    // never-linked context had none.
    DeleteCriticalSection(&ctx->lock);
    wintab_log(2, "ctx(0x%p) release\n", (void*)ctx);
    free(ctx);
}

/* Frees a context that was never handed out, and tells its owner. */
static void wtctx_teardown(wtctx* ctx) {
    // Owner, base, status and options are copied first because wtctx_close frees the record; the
    // context address in the close message serves only as an identifier.
    HWND owner = ctx->owner;
    UINT base = ctx->logctx.lcMsgBase;
    UINT status = ctx->logctx.lcStatus;
    UINT options = ctx->logctx.lcOptions;
    wtctx_close(ctx);
    if (options & CXO_MESSAGES) {
        wintab_log(2, "post _WT_CTXCLOSE message\n");
        PostMessageA(owner, _WT_CTXCLOSE(base), reinterpret_cast<WPARAM>(ctx), static_cast<LPARAM>(status));
    }
}

// A context whose name contains this tag always gets the digitizing mapping, whatever its system
// extents.
static const WCHAR sketchbook_tag[] = L"awWintabDevice";

/* The open_serial of the context opened last; under context_list_lock. */
static DWORD context_open_serial;

HCTX WINAPI WTOpenW(HWND hWnd, LPLOGCONTEXTW lpLogCtx, BOOL fEnable) {
    // Opens a context from a copy of the caller's record: copy and adjust the record, choose the
    // mapping, grow the queue, create the semaphore, take a library reference, create the worker
    // suspended, link the context, post the open message and only then start the worker. Any
    // failure before linking goes to teardown, which frees what was made and returns NULL.
    wintab_log(3, "-> WTOpenW(), fEnable(%d)\n", (int)fEnable);
    // Runs before any shared library state is used; WTOpenA reaches it through this function.
    wintab_init_once();
    if (lpLogCtx == NULL) {
        wintab_log(0, "null LOGCONTEXT\n");
        wintab_log(0, "<- WTOpenW() error\n");
        return NULL;
    }

    wtctx* ctx = static_cast<wtctx*>(calloc(1, sizeof(wtctx)));
    if (ctx == NULL) {
        wintab_log(0, "allocate wtctx failed\n");
        wintab_log(0, "<- WTOpenW() error\n");
        return NULL;
    }
    InitializeCriticalSection(&ctx->lock);
    memcpy(&ctx->logctx, lpLogCtx, sizeof(LOGCONTEXTW));
    // The copy's name is cut at 39 WCHARs so wcsstr and other wide-string calls stop inside the
    // buffer.
    ctx->logctx.lcName[LCNAMELEN - 1] = L'\0';
    wt_list_init(&ctx->link);
    wt_list_init(&ctx->free_list);
    wt_list_init(&ctx->pending_list);
    LOGCONTEXTW& lc = ctx->logctx;

    wtctx_display_init(ctx);
    // Equal system extents and display size mark a system context. Example: on a 1920 by 1080
    // display, lcSysExtX 1920 and lcSysExtY 1080 pick map_system_context; any other pair picks the
    // digitizing mapping.
    if (ctx->display_width == lc.lcSysExtX && ctx->display_height == lc.lcSysExtY) {
        wintab_log(2, "wintab_context is system context\n");
        ctx->map = map_system_context;
    } else {
        wintab_log(2, "wintab_context is digitizing context\n");
        ctx->map = map_digitizing_context;
    }
    if (wcsstr(lc.lcName, sketchbook_tag) != NULL) {
        wintab_log(2, "sketchbook app matched, use digitizer mode\n");
        ctx->map = map_digitizing_context;
    }

    // Whatever device the caller named, the stored record reports device 0.
    lc.lcDevice = 0;
    ctx->stop = 0;
    ctx->owner = hWnd;
    ctx->pressure_cursor = 1;
    ctx->eraser_cursor = 2;
    // Only the X, Y and Z bits of the move mask are kept. Example: PK_X | PK_Y |
    // PK_NORMAL_PRESSURE (0x0580) becomes 0x0180.
    lc.lcMoveMask &= (PK_X | PK_Y | PK_Z);
    if (fEnable) {
        lc.lcStatus &= ~(UINT)CXS_DISABLED;
    } else {
        lc.lcStatus |= CXS_DISABLED;
    }
    // CXS_ONTOP is set on every open; a CXS_OBSCURED bit passed in by the caller stays as given.
    lc.lcStatus |= CXS_ONTOP;

    if (!wtctx_queue_grow(ctx, WTCTX_QUEUE_DEFAULT)) {
        wintab_log(0, "allocate packet queue buffer failed\n");
        goto teardown;
    }
    // Initial count 0, maximum 100; a release that would pass 100 fails and leaves the count at
    // 100.
    ctx->semaphore = CreateSemaphoreA(NULL, 0, 100, NULL);
    if (ctx->semaphore == NULL) {
        wintab_log(0, "create wtctx semaphore failed, error(%d)\n", (int)GetLastError());
        goto teardown;
    }
    /* The worker keeps the library loaded while it runs and lets go of it
     * as it ends, so that unloading never has to wait for it. */
    ctx->module_ref = LoadLibraryA(wintab_module_path);
    if (ctx->module_ref == NULL) {
        wintab_log(0, "reference wintab32 failed, error(%d)\n", (int)GetLastError());
        goto teardown;
    }
    // Created suspended so the worker cannot run before the context is in context_list and its
    // open message is posted; ResumeThread below starts it.
    ctx->thread = CreateThread(NULL, 0, wtctx_thread_proc, ctx, CREATE_SUSPENDED, NULL);
    if (ctx->thread == NULL) {
        wintab_log(0, "create wtctx thread failed, error(%d)\n", (int)GetLastError());
        goto teardown;
    }

    // The global status values, the serial and the list link change together under the list lock;
    // status_pktdata follows the most recently opened context.
    EnterCriticalSection(&context_list_lock);
    status_sysbtnuse = 7;
    status_buttonuse = 7;
    // Pre-increment: the first context opened gets serial 1.
    ctx->open_serial = ++context_open_serial;
    wt_list_append(&context_list, &ctx->link);
    status_pktdata = lc.lcPktData;
    LeaveCriticalSection(&context_list_lock);

    // Offset 1 is the open message; its wParam is the new handle and its lParam the initial
    // status.
    wtctx_post(ctx, 1, reinterpret_cast<WPARAM>(ctx), static_cast<LPARAM>(lc.lcStatus));
    logctx_dump(&lc);
    ResumeThread(ctx->thread);
    wintab_log(3, "<- WTOpenW() return (%#p)\n", (void*)ctx);
    return reinterpret_cast<HCTX>(ctx);

// Reached only before the context is linked, so no other call can hold it. A close message is
// still posted if the caller asked for messages.
teardown:
    wtctx_teardown(ctx);
    wintab_log(0, "<- WTOpenW() error\n");
    return NULL;
}

HCTX WINAPI WTOpenA(HWND hWnd, LPLOGCONTEXTA lpLogCtx, BOOL fEnable) {
    // Converts the narrow record to a wide one and opens through WTOpenW.
    wintab_log(3, "-> WTOpenA(), fEnable(%d)\n", (int)fEnable);
    if (lpLogCtx == NULL) {
        wintab_log(0, "null LOGCONTEXT\n");
        return NULL;
    }
    LOGCONTEXTW wide;
    memset(&wide, 0, sizeof(wide));
    /* The name need not be terminated within its 40 bytes. */
    int length = (int)strnlen(lpLogCtx->lcName, LCNAMELEN);
    if (length > 0) {
        // The length excludes any terminator, so none is written; the memset above leaves the rest
        // of the wide name zero. A 40-byte name can give up to 40 WCHARs, and the next line drops
        // the last one.
        MultiByteToWideChar(CP_ACP, 0, lpLogCtx->lcName, length, wide.lcName, LCNAMELEN);
    }
    wide.lcName[LCNAMELEN - 1] = L'\0';
    // The 132 bytes after the name share one layout in both records and are copied unchanged.
    memcpy(reinterpret_cast<BYTE*>(&wide) + sizeof(wide.lcName),
           reinterpret_cast<const BYTE*>(lpLogCtx) + sizeof(lpLogCtx->lcName), WINTAB_LOGCONTEXT_FIELDS_SIZE);
    HCTX result = WTOpenW(hWnd, &wide, fEnable);
    wintab_log(3, "<- WTOpenA()\n");
    return result;
}

BOOL WINAPI WTClose(HCTX hCtx) {
    // Finds and unlinks the context in one hold of the list lock, so of two WTClose calls on one
    // handle only the first finds it and the second returns FALSE.
    wintab_log(3, "-> WTClose(), hCtx(%#p)\n", (void*)hCtx);
    if (hCtx == NULL || !wintab_is_ready()) {
        return FALSE;
    }
    wtctx* ctx = NULL;
    EnterCriticalSection(&context_list_lock);
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        if (reinterpret_cast<HCTX>(e) == hCtx) {
            ctx = ctx_of(e);
            break;
        }
    }
    HWND owner = NULL;
    UINT base = 0, status = 0, options = 0;
    if (ctx != NULL) {
        wt_list_unlink(&ctx->link);
        /* No new call can find the context now; wait for those inside it. */
        EnterCriticalSection(&ctx->lock);
        // Values for the close message are read now, since wtctx_close frees the record.
        owner = ctx->owner;
        base = ctx->logctx.lcMsgBase;
        status = ctx->logctx.lcStatus;
        options = ctx->logctx.lcOptions;
        LeaveCriticalSection(&ctx->lock);
    }
    LeaveCriticalSection(&context_list_lock);
    if (ctx == NULL) {
        wintab_log(1, "invalid context handle(%p)\n", (void*)hCtx);
        return FALSE;
    }

    // Runs outside the list lock, so joining the worker does not hold up calls on other contexts.
    wtctx_close(ctx);
    if (options & CXO_MESSAGES) {
        wintab_log(2, "post _WT_CTXCLOSE message\n");
        // wParam carries the handle value, which no longer names a live context at this point.
        PostMessageA(owner, _WT_CTXCLOSE(base), reinterpret_cast<WPARAM>(hCtx), static_cast<LPARAM>(status));
    }
    return TRUE;
}

/* ------------------------------------------------------------------------ */
/* Status and records.                                                       */

BOOL WINAPI WTEnable(HCTX hCtx, BOOL fEnable) {
    // Changes only CXS_DISABLED and posts no message; the semaphore count released afterwards is
    // the same signal wtctx_close uses to wake the worker.
    wintab_log(3, "-> WTEnable(), fEnable(%d)\n", (int)fEnable);
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    if (fEnable) {
        ctx->logctx.lcStatus &= ~(UINT)CXS_DISABLED;
    } else {
        ctx->logctx.lcStatus |= CXS_DISABLED;
    }
    wintab_log(2, "wtctx flags -> 0x%08x(%s)\n", (unsigned)ctx->logctx.lcStatus, status_text(ctx->logctx.lcStatus));
    ReleaseSemaphore(ctx->semaphore, 1, NULL);
    wtctx_unlock(ctx);
    return TRUE;
}

BOOL WINAPI WTOverlap(HCTX hCtx, BOOL fToTop) {
    // Leaves exactly one of CXS_ONTOP and CXS_OBSCURED set. The overlap message goes out only if
    // the status word changed. Example: status CXS_ONTOP (4) with fToTop FALSE becomes
    // CXS_OBSCURED (2) and the message is posted; a second call with FALSE changes nothing and
    // posts nothing.
    wintab_log(3, "-> WTOverlap(), fOnTop(%d)\n", (int)fToTop);
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    UINT before = ctx->logctx.lcStatus;
    UINT& status = ctx->logctx.lcStatus;
    status &= ~(UINT)(CXS_OBSCURED | CXS_ONTOP);
    status |= fToTop ? CXS_ONTOP : CXS_OBSCURED;
    wintab_log(2, "wtctx flags -> 0x%08x(%s)\n", (unsigned)status, status_text(status));
    ReleaseSemaphore(ctx->semaphore, 1, NULL);
    // foreground_event is shared by all contexts and is set on every call, whether or not the
    // status changed.
    SetEvent(foreground_event);
    if (status != before) {
        wtctx_post(ctx, 4, reinterpret_cast<WPARAM>(ctx), static_cast<LPARAM>(status));
    }
    wtctx_unlock(ctx);
    return TRUE;
}

BOOL WINAPI WTGetW(HCTX hCtx, LPLOGCONTEXTW lpLogCtx) {
    wintab_log(3, "-> WTGetW(), hCtx(%#p) lpLogCtx(%#p)\n", (void*)hCtx, (void*)lpLogCtx);
    if (lpLogCtx == NULL) {
        return FALSE;
    }
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    // The whole record is copied under the context lock, so the caller never sees a half-changed
    // status.
    memcpy(lpLogCtx, &ctx->logctx, sizeof(LOGCONTEXTW));
    wtctx_unlock(ctx);
    wintab_log(3, "<- WTGetW(), bret(%d)\n", 1);
    return TRUE;
}

void logctx_to_ansi(const LOGCONTEXTW* wide, LOGCONTEXTA* narrow) {
    // Copies a wide record into a narrow one. The name is converted without a terminator, so the
    // caller must zero the narrow record first, as WTGetA does; the last name byte is then forced
    // to zero.
    int length = (int)wcsnlen(wide->lcName, LCNAMELEN);
    if (length > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide->lcName, length, narrow->lcName, LCNAMELEN, NULL, NULL);
    }
    narrow->lcName[LCNAMELEN - 1] = '\0';
    // The 132 bytes after the name share one layout and are copied unchanged.
    memcpy(reinterpret_cast<BYTE*>(narrow) + sizeof(narrow->lcName),
           reinterpret_cast<const BYTE*>(wide) + sizeof(wide->lcName), WINTAB_LOGCONTEXT_FIELDS_SIZE);
}

BOOL WINAPI WTGetA(HCTX hCtx, LPLOGCONTEXTA lpLogCtx) {
    wintab_log(3, "-> WTGetA()\n");
    if (lpLogCtx == NULL) {
        return FALSE;
    }
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    // Zeroing first fills the name bytes the conversion leaves unwritten.
    memset(lpLogCtx, 0, sizeof(LOGCONTEXTA));
    logctx_to_ansi(&ctx->logctx, lpLogCtx);
    wtctx_unlock(ctx);
    return TRUE;
}

// Always fails; the record stays as WTOpenW stored it.
BOOL WINAPI WTSetA(HCTX hCtx, LPLOGCONTEXTA lpLogCtx) {
    (void)hCtx;
    (void)lpLogCtx;
    wintab_log(1, "WTSetA() not supported\n");
    return FALSE;
}

BOOL WINAPI WTSetW(HCTX hCtx, LPLOGCONTEXTW lpLogCtx) {
    (void)hCtx;
    (void)lpLogCtx;
    wintab_log(1, "WTSetW() not supported\n");
    return FALSE;
}

BOOL WINAPI WTSave(HCTX hCtx, LPVOID lpSaveInfo) {
    (void)hCtx;
    (void)lpSaveInfo;
    // Save and restore are not offered: WTSave returns FALSE and WTRestore returns NULL.
    wintab_log(1, "WTSave() not supported\n");
    return FALSE;
}

HCTX WINAPI WTRestore(HWND hWnd, LPVOID lpSaveInfo, BOOL fEnable) {
    (void)hWnd;
    (void)lpSaveInfo;
    (void)fEnable;
    wintab_log(1, "WTRestore() not supported\n");
    return NULL;
}

BOOL WINAPI WTConfig(HCTX hCtx, HWND hWnd) {
    (void)hCtx;
    (void)hWnd;
    // Always FALSE; no configuration window is shown.
    wintab_log(3, "-> WTConfig()\n");
    return FALSE;
}

/* Exported under both WTExtGet and WTExtSet (the module-definition file
 * gives the second name the same address). */
BOOL WINAPI WTExtGet(HCTX hCtx, UINT wExt, LPVOID lpData) {
    (void)hCtx;
    (void)wExt;
    (void)lpData;
    // Every argument is ignored and every call fails.
    return FALSE;
}

/* ------------------------------------------------------------------------ */
/* Queue entry points.                                                       */

int WINAPI WTPacketsGet(HCTX hCtx, int cMaxPkts, LPVOID lpPkts) {
    // Removes up to cMaxPkts packets, oldest first, copying each into lpPkts, which must hold
    // cMaxPkts times wtctx_packet_size bytes. With a null buffer the packets are still removed and
    // counted. A cMaxPkts of 0 or less returns 0 and leaves the queue alone.
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return 0;
    }
    BYTE* dest = static_cast<BYTE*>(lpPkts);
    int taken = 0;
    while (taken < cMaxPkts && !wt_list_empty(&ctx->pending_list)) {
        fullpkt* pkt = pkt_of(ctx->pending_list.next);
        if (dest != NULL) {
            dest = wtctx_packet_copy(ctx, pkt, dest);
        }
        wtctx_recycle(ctx, pkt);
        taken++;
    }
    wtctx_unlock(ctx);
    return taken;
}

BOOL WINAPI WTPacket(HCTX hCtx, UINT wSerial, LPVOID lpPkt) {
    // Only the packet whose serial equals wSerial leaves the queue; packets before it stay queued.
    // With a null lpPkt that packet is still removed.
    wintab_log(3, "-> WTPacket(), wSerial(%d)\n", (int)wSerial);
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    BOOL found = FALSE;
    for (wt_list* e = ctx->pending_list.next; e != &ctx->pending_list; e = e->next) {
        fullpkt* pkt = pkt_of(e);
        if (pkt->pkSerialNumber == wSerial) {
            if (lpPkt != NULL) {
                wtctx_packet_copy(ctx, pkt, static_cast<BYTE*>(lpPkt));
            }
            wtctx_recycle(ctx, pkt);
            found = TRUE;
            break;
        }
    }
    if (!found) {
        wintab_log(1, "can not find packet wSerial(%d)\n", (int)wSerial);
    }
    wtctx_unlock(ctx);
    return found;
}

int WINAPI WTPacketsPeek(HCTX hCtx, int cMaxPkts, LPVOID lpPkts) {
    // Copies up to cMaxPkts packets, oldest first, and leaves the queue as it is; the copies still
    // move the relative-pressure baselines through wtctx_packet_copy.
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return 0;
    }
    BYTE* dest = static_cast<BYTE*>(lpPkts);
    int count = 0;
    for (wt_list* e = ctx->pending_list.next; e != &ctx->pending_list && count < cMaxPkts; e = e->next) {
        if (dest != NULL) {
            dest = wtctx_packet_copy(ctx, pkt_of(e), dest);
        }
        count++;
    }
    wtctx_unlock(ctx);
    if (count > 0) {
        wintab_log(3, "<- WTPacketsPeek(), ret(%d)\n", count);
    }
    return count;
}

/* Walks the queue from the oldest packet and copies those whose serial lies
 * in [begin, end]; WTDataGet removes exactly the packets it takes. */
static int wtctx_data_walk(HCTX hCtx, UINT begin, UINT end, int max, LPVOID buffer, int* count_out, bool take) {
    // Zeroed first so the count reads 0 also when the handle is rejected.
    if (count_out != NULL) {
        *count_out = 0;
    }
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return 0;
    }
    BYTE* dest = static_cast<BYTE*>(buffer);
    int count = 0;
    wt_list* e = ctx->pending_list.next;
    while (e != &ctx->pending_list && count < max) {
        // The next link is saved before a possible recycle, which moves e onto the free list.
        wt_list* next = e->next;
        fullpkt* pkt = pkt_of(e);
        // The range is inclusive: begin 5 and end 7 match serials 5, 6 and 7, and a begin greater
        // than end matches nothing. Packets outside the range are skipped and stay queued.
        if (pkt->pkSerialNumber >= begin && pkt->pkSerialNumber <= end) {
            if (dest != NULL) {
                dest = wtctx_packet_copy(ctx, pkt, dest);
            }
            if (take) {
                wtctx_recycle(ctx, pkt);
            }
            count++;
        }
        e = next;
    }
    wtctx_unlock(ctx);
    if (count_out != NULL) {
        *count_out = count;
    }
    return count;
}

int WINAPI WTDataGet(HCTX hCtx, UINT wBegin, UINT wEnd, int cMaxPkts, LPVOID lpPkts, int* lpNPkts) {
    wintab_log(3, "-> WTDataGet(), hCtx(%p), wBegin(%d), wEnd(%d), cMaxPkts(%d)\n", (void*)hCtx, (int)wBegin,
               (int)wEnd, cMaxPkts);
    // Removes exactly the packets it copies.
    int count = wtctx_data_walk(hCtx, wBegin, wEnd, cMaxPkts, lpPkts, lpNPkts, true);
    wintab_log(3, "<- WTDataGet() ret(%d)\n", count);
    return count;
}

int WINAPI WTDataPeek(HCTX hCtx, UINT wBegin, UINT wEnd, int cMaxPkts, LPVOID lpPkts, int* lpNPkts) {
    wintab_log(3, "-> WTDataPeek(), hCtx(%p), wBegin(%d), wEnd(%d), cMaxPkts(%d)\n", (void*)hCtx, (int)wBegin,
               (int)wEnd, cMaxPkts);
    // Copies the matching packets and leaves every one queued.
    int count = wtctx_data_walk(hCtx, wBegin, wEnd, cMaxPkts, lpPkts, lpNPkts, false);
    wintab_log(3, "<- WTDataPeek() ret(%d)\n", count);
    return count;
}

BOOL WINAPI WTQueuePacketsEx(HCTX hCtx, UINT* lpOld, UINT* lpNew) {
    wintab_log(3, "-> WTQueuePacketsEx(), hCtx(%p), lpParam1(%p), lpParam2(%p)\n", (void*)hCtx, (void*)lpOld,
               (void*)lpNew);
    // Null outputs are refused; otherwise both read 0 after any failure, an invalid handle or an
    // empty queue included.
    if (lpOld == NULL || lpNew == NULL) {
        return FALSE;
    }
    *lpOld = 0;
    *lpNew = 0;
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    BOOL result = FALSE;
    // The head of pending_list is the oldest packet and its tail the newest.
    if (!wt_list_empty(&ctx->pending_list)) {
        *lpOld = pkt_of(ctx->pending_list.next)->pkSerialNumber;
        *lpNew = pkt_of(ctx->pending_list.prev)->pkSerialNumber;
        result = TRUE;
    }
    wtctx_unlock(ctx);
    wintab_log(3, "<- WTQueuePacketsEx() bret(%d)\n", (int)result);
    return result;
}

int WINAPI WTQueueSizeGet(HCTX hCtx) {
    wintab_log(3, "-> WTQueueSizeGet()");
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return 0;
    }
    // The total allocated, free and pending together, not the number of packets waiting.
    int size = (int)ctx->queue_size;
    wtctx_unlock(ctx);
    wintab_log(3, "<- WTQueueSizeGet(), queuesize(%d)\n", size);
    return size;
}

BOOL WINAPI WTQueueSizeSet(HCTX hCtx, int nPkts) {
    wintab_log(3, "-> WTQueueSizeSet(), nPkts(%d)\n", nPkts);
    /* The queue only grows: a size it already has (0 included) succeeds
       unchanged. A negative count or one above the bound is refused, so that
       no application makes the library allocate without end. */
    if (nPkts < 0 || nPkts > WTCTX_QUEUE_MAX) {
        wintab_log(1, "queue size(%d) out of range\n", nPkts);
        return FALSE;
    }
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx == NULL) {
        return FALSE;
    }
    // Grows to nPkts; after a failed allocation the packets already added stay and the call
    // returns FALSE.
    BOOL result = wtctx_queue_grow(ctx, (DWORD)nPkts);
    // A semaphore count is released whether or not the growth succeeded.
    ReleaseSemaphore(ctx->semaphore, 1, NULL);
    wtctx_unlock(ctx);
    wintab_log(3, "<- WTQueueSizeSet(), bret(%d)\n", (int)result);
    return result;
}
