/*
 * worker.cpp - the worker thread of a context: it wakes on foreground
 * changes, on its semaphore, on a completed read and at least every 100 ms,
 * and decides each time whether its context may hold the tablet.
 */
#include <windows.h>

#include "wintab_private.h"

/* Corrects process_active from the current foreground window. Returns false
 * when there is no foreground window. */
static bool wtctx_foreground_check(void) {
    HWND window = GetForegroundWindow();
    if (window == NULL) {
        return false;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    LONG active = InterlockedCompareExchange(&process_active, 0, 0);
    if (pid == wintab_process_id && active == 0) {
        wintab_log(2, "become active process\n");
        InterlockedExchange(&process_active, 1);
    } else if (pid != wintab_process_id && active == 1) {
        wintab_log(2, "become inactive process\n");
        InterlockedExchange(&process_active, 0);
    }
    return true;
}

void wtctx_poll_foreground(void) {
    wtctx_foreground_check();
}

DWORD WINAPI wtctx_thread_proc(LPVOID param) {
    wtctx* ctx = static_cast<wtctx*>(param);
    HMODULE module = ctx->module_ref;
    wintab_log(3, "-> wtctx_thread_proc()\n");
    while (InterlockedCompareExchange(&ctx->stop, 0, 0) == 0) {
        HANDLE objects[3] = {foreground_event, ctx->semaphore, NULL};
        DWORD count = 2;
        /* Only this thread starts and ends reads, so the event read here
         * without the lock stays valid for the wait. */
        HANDLE read_event = wtctx_read_event(ctx);
        if (read_event != NULL) {
            objects[count++] = read_event;
        }
        DWORD result = WaitForMultipleObjects(count, objects, FALSE, WTCTX_WAKE_MS);
        if (InterlockedCompareExchange(&ctx->stop, 0, 0) != 0) {
            break;
        }
        EnterCriticalSection(&ctx->lock);
        switch (result) {
        case WAIT_OBJECT_0:
            wtctx_digitizer_update(ctx);
            ResetEvent(foreground_event);
            break;
        case WAIT_OBJECT_0 + 1:
            wtctx_digitizer_update(ctx);
            break;
        case WAIT_OBJECT_0 + 2:
            wtctx_read_complete(ctx);
            break;
        case WAIT_TIMEOUT:
            if (wtctx_foreground_check()) {
                wtctx_digitizer_update(ctx);
            }
            break;
        default:
            break;
        }
        LeaveCriticalSection(&ctx->lock);
    }
    EnterCriticalSection(&ctx->lock);
    if (ctx->device != NULL) {
        wtctx_digitizer_close(ctx);
    }
    LeaveCriticalSection(&ctx->lock);
    wintab_log(3, "<- wtctx_thread_proc()\n");
    /* Ends the thread and lets go of the library in one step: this code
     * may be unloaded by it. */
    FreeLibraryAndExitThread(module, 0);
    return 0;
}
