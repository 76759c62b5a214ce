/*
 * manager.cpp - the Wintab manager entry points.
 *
 * A manager handle lists the open contexts, finds their owners and the
 * default context. Configuration, cursor, extension and packet-hook entry
 * points are present and answer that nothing was done (0, NULL or
 * E_NOTIMPL). Manager handles get no messages.
 */
#include <stdint.h>
#include <stdlib.h>

#include <windows.h>

#include "wintab_private.h"

#ifndef E_NOTIMPL
// Defined only when the Windows headers have not already done so; WTMgrPacketHookDefProc returns
// it as its result.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif

/* One open manager handle; the HMGR is its address. */
struct wintab_manager {
    // Must stay the first member: WTMgrClose compares a list entry's address with the HMGR and
    // casts the entry straight back to wintab_manager.
    wt_list link; /* membership of manager_list */
    // Stored by WTMgrOpen; no code in this file reads window or msg_base back.
    HWND window;
    UINT msg_base;
};

// Any window and message base are accepted, null included, and each call makes a new zeroed record
// with its own handle, even for a window that already has one.
HMGR WINAPI WTMgrOpen(HWND hWnd, UINT wMsgBase) {
    wintab_log(3, "-> WTMgrOpen(), hwnd(%#p) wMsgBase(0x%04x)\n", (void*)hWnd, wMsgBase);
    // Runs before manager_list_lock is entered, so the process-wide lists and locks are set up
    // before first use.
    wintab_init_once();
    wintab_manager* mgr = static_cast<wintab_manager*>(calloc(1, sizeof(wintab_manager)));
    if (mgr == NULL) {
        wintab_log(0, "allocate wintab_manager failed\n");
        return NULL;
    }
    mgr->window = hWnd;
    mgr->msg_base = wMsgBase;
    EnterCriticalSection(&manager_list_lock);
    wt_list_append(&manager_list, &mgr->link);
    LeaveCriticalSection(&manager_list_lock);
    wintab_log(3, "<- WTMgrOpen(), hMgr(%#p)\n", (void*)mgr);
    return reinterpret_cast<HMGR>(mgr);
}

// The search and the unlink happen in one locked section, so when two threads close the same
// handle only one finds it; the other, like any unknown or already closed handle, gets FALSE.
BOOL WINAPI WTMgrClose(HMGR hMgr) {
    wintab_log(3, "-> WTMgrClose(), hMgr(%#p)\n", (void*)hMgr);
    wintab_init_once();
    /* Only a handle that is open is unlinked and freed, once. */
    wintab_manager* mgr = NULL;
    EnterCriticalSection(&manager_list_lock);
    for (wt_list* e = manager_list.next; e != &manager_list; e = e->next) {
        // Only addresses are compared: hMgr is never dereferenced, so a stale or made-up handle is
        // not read.
        if (reinterpret_cast<HMGR>(e) == hMgr) {
            mgr = reinterpret_cast<wintab_manager*>(e);
            wt_list_unlink(e);
            break;
        }
    }
    LeaveCriticalSection(&manager_list_lock);
    if (mgr == NULL) {
        wintab_log(1, "invalid manager handle(%p)\n", (void*)hMgr);
        return FALSE;
    }
    // Freed after the lock is left; the record is already unlinked, so no other thread can reach
    // it through manager_list.
    free(mgr);
    wintab_log(3, "<- WTMgrClose(), bret(%d)\n", 1);
    return TRUE;
}

/* One context of an enumeration's snapshot. */
struct wtctx_ref {
    // The address alone cannot tell a context from a later one allocated at the same place, hence
    // the serial beside it.
    HCTX handle;
    DWORD open_serial;
};

/* Whether the context of a snapshot is still open (not one opened since at
 * the same address). */
static bool wtctx_ref_open(const wtctx_ref& ref) {
    bool open = false;
    EnterCriticalSection(&context_list_lock);
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        if (reinterpret_cast<HCTX>(e) == ref.handle) {
            open = reinterpret_cast<const wtctx*>(e)->open_serial == ref.open_serial;
            break;
        }
    }
    LeaveCriticalSection(&context_list_lock);
    return open;
}

/* The enumeration function is called outside context_list_lock, on a
 * snapshot of the contexts taken under it: the function may open and close
 * contexts, and other threads may too, without waiting for it. A context
 * closed since the snapshot is skipped. */
BOOL WINAPI WTMgrContextEnum(HMGR hMgr, WTENUMPROC lpEnumFunc, LPARAM lParam) {
    wintab_log(3, "-> WTMgrContextEnum(), hMgr(%#p)\n", (void*)hMgr);
    wintab_init_once();
    wtctx_ref* snapshot = NULL;
    size_t count = 0;
    // Counting and copying happen in the same locked section, so the list cannot grow or shrink
    // between them.
    EnterCriticalSection(&context_list_lock);
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        count++;
    }
    if (count > 0) {
        snapshot = static_cast<wtctx_ref*>(malloc(count * sizeof(wtctx_ref)));
        // On allocation failure count becomes 0: nothing is copied and no callback runs, yet the
        // function still returns TRUE.
        if (snapshot == NULL) {
            wintab_log(0, "allocate context snapshot failed\n");
            count = 0;
        }
    }
    size_t n = 0;
    // The n < count bound keeps the copy inside the buffer; snapshot order is list order.
    for (wt_list* e = context_list.next; e != &context_list && n < count; e = e->next, ++n) {
        snapshot[n].handle = reinterpret_cast<HCTX>(e);
        snapshot[n].open_serial = reinterpret_cast<const wtctx*>(e)->open_serial;
    }
    LeaveCriticalSection(&context_list_lock);

    // A null lpEnumFunc calls nothing. A callback returning FALSE ends the enumeration early.
    for (size_t i = 0; i < n && lpEnumFunc != NULL; ++i) {
        // Each entry is rechecked just before its call, so a context closed by an earlier callback
        // or by another thread is skipped.
        if (wtctx_ref_open(snapshot[i]) && !lpEnumFunc(snapshot[i].handle, lParam)) {
            break;
        }
    }
    // snapshot may be NULL here when the list was empty or the allocation failed.
    free(snapshot);
    wintab_log(3, "<- WTMgrContextEnum(), bret(%d)\n", 1);
    return TRUE;
}

// wtctx_lock both checks that hCtx is open and holds the context's lock while owner is read; a
// handle that is not open yields NULL. hMgr is only logged.
HWND WINAPI WTMgrContextOwner(HMGR hMgr, HCTX hCtx) {
    wintab_log(3, "-> WTMgrContextOwner(), hMgr(%#p) hCtx(%#p)\n", (void*)hMgr, (void*)hCtx);
    HWND owner = NULL;
    wtctx* ctx = wtctx_lock(hCtx);
    if (ctx != NULL) {
        owner = ctx->owner;
        wtctx_unlock(ctx);
    }
    wintab_log(3, "<- WTMgrContextOwner(), hwnd(%#p)\n", (void*)owner);
    return owner;
}

// Answers the first context in list order whose CXO_SYSTEM bit matches fSystem, or NULL when none
// does. fSystem is read as a boolean: with fSystem 2 and a context whose lcOptions has CXO_SYSTEM
// set, both sides are true and that context is returned.
HCTX WINAPI WTMgrDefContext(HMGR hMgr, BOOL fSystem) {
    (void)hMgr;
    wintab_log(3, "-> WTMgrDefContext(), fSystem(%d)\n", (int)fSystem);
    wintab_init_once();
    HCTX found = NULL;
    EnterCriticalSection(&context_list_lock);
    for (wt_list* e = context_list.next; e != &context_list; e = e->next) {
        const wtctx* ctx = reinterpret_cast<const wtctx*>(e);
        const bool system = (ctx->logctx.lcOptions & CXO_SYSTEM) != 0;
        if (system == (fSystem != FALSE)) {
            found = reinterpret_cast<HCTX>(e);
            break;
        }
    }
    LeaveCriticalSection(&context_list_lock);
    wintab_log(3, "<- WTMgrDefContext(), hCtx(%#p)\n", (void*)found);
    return found;
}

// Returns NULL for every device and either fSystem, whatever contexts are open.
HCTX WINAPI WTMgrDefContextEx(HMGR hMgr, UINT wDevice, BOOL fSystem) {
    (void)hMgr;
    wintab_log(3, "-> WTMgrDefContextEx(), wDevice(%d), fSystem(%d)\n", (int)wDevice, (int)fSystem);
    wintab_log(3, "<- WTMgrDefContextEx(), hCtx(%#p)\n", (void*)NULL);
    return NULL;
}

// Does nothing beyond logging and answers 0.
UINT WINAPI WTMgrDeviceConfig(HMGR hMgr, UINT wDevice, HWND hWnd) {
    wintab_log(3, "-> WTMgrDeviceConfig(), hMgr(%#p) wDevice(%d) hwnd(%#p)\n", (void*)hMgr, (int)wDevice,
               (void*)hWnd);
    wintab_log(3, "<- WTMgrDeviceConfig() ret(%d)\n", 0);
    return 0;
}

// Returns NULL whether fInstall asks to install or to remove the hook.
WTHOOKPROC WINAPI WTMgrPacketHook(HMGR hMgr, BOOL fInstall, int nType, WTHOOKPROC lpFunc) {
    wintab_log(3, "-> WTMgrPacketHook(), hMgr(%#p) fInstall(%d) nType(%d) lpFunc(%#p)\n", (void*)hMgr,
               (int)fInstall, nType, reinterpret_cast<void*>(lpFunc));
    wintab_log(3, "<- WTMgrPacketHook()\n");
    return NULL;
}

// Returns E_NOTIMPL cast to LRESULT rather than 0, unlike WTMgrPacketHookNext.
LRESULT WINAPI WTMgrPacketHookDefProc(int nCode, WPARAM wParam, LPARAM lParam, LPWTHOOKPROC lplpFunc) {
    // wParam and lParam are narrowed to unsigned for the log only.
    wintab_log(3, "-> WTMgrPacketHookDefProc(), nCode(%d) wParam(%#x) lParam(%#x) lpFunc(%#p)\n", nCode,
               (unsigned)wParam, (unsigned)lParam, (void*)lplpFunc);
    wintab_log(3, "<- WTMgrPacketHookDefProc()\n");
    return (LRESULT)E_NOTIMPL;
}

BOOL WINAPI WTMgrExt(HMGR hMgr, UINT wExt, LPVOID lpData) {
    wintab_log(3, "-> WTMgrExt(), hMgr(%#p) wParam1(%d) lpParam1(%#p)\n", (void*)hMgr, (int)wExt, lpData);
    wintab_log(3, "<- WTMgrExt(), bret(%d)\n", 0);
    return FALSE;
}

BOOL WINAPI WTMgrCsrEnable(HMGR hMgr, UINT wCursor, BOOL fEnable) {
    wintab_log(3, "-> WTMgrCsrEnable(), hMgr(%#p) wParam1(%d), fParam1(%d)\n", (void*)hMgr, (int)wCursor,
               (int)fEnable);
    wintab_log(3, "<- WTMgrCsrEnable() bret(%d)\n", 0);
    return FALSE;
}

BOOL WINAPI WTMgrCsrButtonMap(HMGR hMgr, UINT wCursor, LPBYTE lpLogBtns, LPBYTE lpSysBtns) {
    wintab_log(3, "-> WTMgrCsrButtonMap(), hMgr(%#p), wCursor(%d), lpLogBtns(%#p), lpSysBtns(%#p)\n",
               (void*)hMgr, (int)wCursor, (void*)lpLogBtns, (void*)lpSysBtns);
    wintab_log(3, "<- WTMgrCsrButtonMap() bret(%d)\n", 0);
    return FALSE;
}

// The mark arguments arrive as DWORD values; they are widened through uintptr_t only so that %p
// can print them.
BOOL WINAPI WTMgrCsrPressureBtnMarks(HMGR hMgr, UINT wCsr, DWORD lpNMarks, DWORD lpTMarks) {
    wintab_log(3, "-> WTMgrCsrPressureBtnMarks(), hMgr(%#p), wCsr(%d), lpNMarks(%#p), lpTMarks(%#p)\n",
               (void*)hMgr, (int)wCsr, (void*)(uintptr_t)lpNMarks, (void*)(uintptr_t)lpTMarks);
    wintab_log(3, "<- WTMgrCsrPressureBtnMarks() bret(%d)\n", 0);
    return FALSE;
}

BOOL WINAPI WTMgrCsrPressureResponse(HMGR hMgr, UINT wCsr, UINT* lpNResp, UINT* lpTResp) {
    wintab_log(3, "-> WTMgrCsrPressureResponse(), hMgr(%#p), wCsr(%d), lpNResp(%#p), lpTResp(%#p)\n",
               (void*)hMgr, (int)wCsr, (void*)lpNResp, (void*)lpTResp);
    wintab_log(3, "<- WTMgrCsrPressureResponse(), bret(%d)\n", 0);
    return FALSE;
}

BOOL WINAPI WTMgrCsrExt(HMGR hMgr, UINT wCsr, UINT wExt, LPVOID lpData) {
    wintab_log(3, "-> WTMgrCsrExt(), hMgr(%#p) wCsr(%d) wParam1(%d) lpParam1(%#p)\n", (void*)hMgr, (int)wCsr,
               (int)wExt, lpData);
    wintab_log(3, "<- WTMgrCsrExt(), bret(%d)\n", 0);
    return FALSE;
}

// Only hMgr is logged; the other arguments are explicitly discarded.
BOOL WINAPI WTMgrCsrPressureBtnMarksEx(HMGR hMgr, UINT wCsr, UINT* lpNMarks, UINT* lpTMarks) {
    (void)wCsr;
    (void)lpNMarks;
    (void)lpTMarks;
    wintab_log(3, "-> WTMgrCsrPressureBtnMarksEx(), hMgr(%#p)\n", (void*)hMgr);
    wintab_log(3, "<- WTMgrCsrPressureBtnMarksEx(), bret(%d)\n", 0);
    return FALSE;
}

BOOL WINAPI WTMgrConfigReplaceExA(HMGR hMgr, BOOL fInstall, LPSTR lpszModule, LPSTR lpszCfgProc) {
    wintab_log(3, "-> WTMgrConfigReplaceExA(), hMgr(%#p) fParam1(%d) lpParam1(%#p) lpParam2(%#p)\n",
               (void*)hMgr, (int)fInstall, (void*)lpszModule, (void*)lpszCfgProc);
    wintab_log(3, "<- WTMgrConfigReplaceExA(), bret(%d)\n", 0);
    return FALSE;
}

// The module name is wide while the procedure name stays narrow; both are logged as pointers, so
// neither string is read.
BOOL WINAPI WTMgrConfigReplaceExW(HMGR hMgr, BOOL fInstall, LPWSTR lpszModule, LPSTR lpszCfgProc) {
    wintab_log(3, "-> WTMgrConfigReplaceExW(), hMgr(%#p) fParam1(%d) lpParam1(%#p) lpParam2(%#p)\n",
               (void*)hMgr, (int)fInstall, (void*)lpszModule, (void*)lpszCfgProc);
    wintab_log(3, "<- WTMgrConfigReplaceExW(), bret(%d)\n", 0);
    return FALSE;
}

HWTHOOK WINAPI WTMgrPacketHookExA(HMGR hMgr, int nType, LPSTR lpszModule, LPSTR lpszHookProc) {
    wintab_log(3, "-> WTMgrPacketHookExA(), hMgr(%#p) cParam1(%d) lpParam1(%#p) lpParam2(%#p)\n", (void*)hMgr,
               nType, (void*)lpszModule, (void*)lpszHookProc);
    wintab_log(3, "<- WTMgrPacketHookExA(), wthook(%#p)\n", (void*)NULL);
    return NULL;
}

// As in the A variant, no string is read and no hook is made, so NULL comes back.
HWTHOOK WINAPI WTMgrPacketHookExW(HMGR hMgr, int nType, LPWSTR lpszModule, LPSTR lpszHookProc) {
    wintab_log(3, "-> WTMgrPacketHookExW(), hMgr(%#p) cParam1(%d) lpParam1(%#p) lpParam2(%#p)\n", (void*)hMgr,
               nType, (void*)lpszModule, (void*)lpszHookProc);
    wintab_log(3, "<- WTMgrPacketHookExW(), wthook(%p)\n", (void*)NULL);
    return NULL;
}

// Any hook handle, NULL included, gets FALSE.
BOOL WINAPI WTMgrPacketUnhook(HWTHOOK hHook) {
    wintab_log(3, "-> WTMgrPacketUnhook(), hWTHook(%#p)\n", (void*)hHook);
    wintab_log(3, "<- WTMgrPacketUnhook() bret(%d)\n", 0);
    return FALSE;
}

// Answers 0 for every hook and code.
LRESULT WINAPI WTMgrPacketHookNext(HWTHOOK hHook, int nCode, WPARAM wParam, LPARAM lParam) {
    wintab_log(3, "-> WTMgrPacketHookNext(), hWTHook(%#p) cParam1(%d) wParam1(%d) lpParam1(%d)\n",
               (void*)hHook, nCode, (int)wParam, (int)lParam);
    wintab_log(3, "<- WTMgrPacketHookNext(), lresult(%d)\n", 0);
    return 0;
}
