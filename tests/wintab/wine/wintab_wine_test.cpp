// Windows test of wintab32.dll, cross-built with mingw-w64 and run under
// Wine. It loads the library the way drawing programs do (LoadLibrary by
// name, entry points by GetProcAddress) and checks that the library is ours,
// that every export is present by name and by its Wintab ordinal, the exact
// record sizes, a context's open and close messages, that freeing the
// library with a context still open returns, WTInfo through the ordinals,
// and the start-up of a drawing program.
//
// Usage: wintab_wine_test.exe [case]   (no case: every case)
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "wintab.h"

#include "../info_answers.h"

// These sizes must match what drawing programs compiled against Wintab pass in. The 40 bytes
// between the A and W records are the context name held as WCHAR instead of char, as the CTX_NAME
// answers of 40 and 80 bytes below show.
static_assert(sizeof(LOGCONTEXTA) == 172, "LOGCONTEXTA is 172 bytes");
static_assert(sizeof(LOGCONTEXTW) == 212, "LOGCONTEXTW is 212 bytes on Windows");
// Four 4-byte fields. test_info_ordinals relies on this when it expects an axes answer of count *
// sizeof(AXIS) bytes.
static_assert(sizeof(AXIS) == 16, "AXIS is 16 bytes");

// Counts failed checks across all cases. main compares it before and after each case to print OK
// or FAILED, and its final value sets the exit code.
static int failures = 0;

// Records the file, line and failed expression and carries on, so one run reports every failed
// check of a case rather than stopping at the first. The do-while(0) keeps the macro a single
// statement inside an unbraced if or else.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

// One export as drawing programs find it, either by name or by its Wintab ordinal. Both must
// resolve to the same address.
struct Export {
    const char* name;
    WORD ordinal;
};

// The wide entry points sit 1000 above their ANSI counterparts: 20 and 1020, 21 and 1021, 61 and
// 1061, 62 and 1062, 202 and 1202, 203 and 1203.
static const Export kExports[] = {
    {"WTInfoA", 20},
    {"WTOpenA", 21},
    {"WTClose", 22},
    {"WTPacketsGet", 23},
    {"WTPacket", 24},
    {"WTEnable", 40},
    {"WTOverlap", 41},
    {"WTConfig", 60},
    {"WTGetA", 61},
    {"WTSetA", 62},
    {"WTExtGet", 63},
    {"WTExtSet", 64},
    {"WTSave", 65},
    {"WTRestore", 66},
    {"WTPacketsPeek", 80},
    {"WTDataGet", 81},
    {"WTDataPeek", 82},
    {"WTQueueSizeGet", 84},
    {"WTQueueSizeSet", 85},
    {"WTMgrOpen", 100},
    {"WTMgrClose", 101},
    {"WTMgrContextEnum", 120},
    {"WTMgrContextOwner", 121},
    {"WTMgrDefContext", 122},
    {"WTMgrDeviceConfig", 140},
    {"WTMgrPacketHook", 160},
    {"WTMgrPacketHookDefProc", 161},
    {"WTMgrExt", 180},
    {"WTMgrCsrEnable", 181},
    {"WTMgrCsrButtonMap", 182},
    {"WTMgrCsrPressureBtnMarks", 183},
    {"WTMgrCsrPressureResponse", 184},
    {"WTMgrCsrExt", 185},
    {"WTQueuePacketsEx", 200},
    {"WTMgrCsrPressureBtnMarksEx", 201},
    {"WTMgrConfigReplaceExA", 202},
    {"WTMgrPacketHookExA", 203},
    {"WTMgrPacketUnhook", 204},
    {"WTMgrPacketHookNext", 205},
    {"WTMgrDefContextEx", 206},
    {"WTInfoW", 1020},
    {"WTOpenW", 1021},
    {"WTGetW", 1061},
    {"WTSetW", 1062},
    {"WTMgrConfigReplaceExW", 1202},
    {"WTMgrPacketHookExW", 1203},
};

// GetProcAddress gives no type checking, so these signatures and the WINAPI convention must match
// the exports exactly. A mismatch fails only at run time.
typedef HCTX(WINAPI* WTOpenWFn)(HWND, LPLOGCONTEXTW, BOOL);
typedef HCTX(WINAPI* WTOpenAFn)(HWND, LPLOGCONTEXTA, BOOL);
typedef BOOL(WINAPI* WTCloseFn)(HCTX);
typedef BOOL(WINAPI* WTGetWFn)(HCTX, LPLOGCONTEXTW);
typedef int(WINAPI* WTQueueSizeGetFn)(HCTX);
typedef BOOL(WINAPI* WTQueueSizeSetFn)(HCTX, int);
typedef UINT(WINAPI* WTInfoFn)(UINT, UINT, LPVOID);
typedef BOOL(WINAPI* WTEnableFn)(HCTX, BOOL);
typedef BOOL(WINAPI* WTOverlapFn)(HCTX, BOOL);

// Casts the untyped FARPROC to the wanted function type by way of void*. It returns null for a
// missing name; test_drawing_program_startup checks for that before any call.
template <typename Fn> static Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The bare name leaves the choice of file to the loader's search order, which
// test_loads_our_library checks. On failure it prints the error and returns NULL, and every caller
// tests for that.
static HMODULE load_wintab() {
    HMODULE module = LoadLibraryA("wintab32.dll");
    if (module == NULL) {
        fprintf(stderr, "LoadLibrary(wintab32.dll) failed, error %lu\n", GetLastError());
    }
    return module;
}

// The path of the wintab32.dll built beside this program.
static void built_dll_path(char* path, size_t size) {
    GetModuleFileNameA(NULL, path, (DWORD)size);
    char* slash = strrchr(path, '\\');
    if (slash != NULL) {
        slash[1] = '\0';
    }
    strncat(path, "wintab32.dll", size - strlen(path) - 1);
}

static void test_loads_our_library() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    char loaded[MAX_PATH] = {0};
    char built[MAX_PATH] = {0};
    GetModuleFileNameA(module, loaded, sizeof(loaded));
    built_dll_path(built, sizeof(built));
    // The comparison ignores case because Windows paths do. Both paths are printed on a mismatch
    // so the log shows which file was picked up.
    CHECK(_stricmp(loaded, built) == 0);
    if (_stricmp(loaded, built) != 0) {
        fprintf(stderr, "loaded %s, built %s\n", loaded, built);
    }
    // One function behind both names: true of this library only.
    FARPROC get = GetProcAddress(module, "WTExtGet");
    FARPROC set = GetProcAddress(module, "WTExtSet");
    CHECK(get != NULL);
    CHECK(get == set);
    // Each case loads and frees its own reference, so one case's state never leaks into the next.
    FreeLibrary(module);
}

static void test_exports_by_name_and_ordinal() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    // Pins the table's length, so an export dropped from or added to the table without the other
    // check being updated fails here.
    CHECK(sizeof(kExports) / sizeof(kExports[0]) == 46);
    for (const Export& e : kExports) {
        FARPROC by_name = GetProcAddress(module, e.name);
        // MAKEINTRESOURCEA puts the ordinal in a pointer with its high bits zero, which
        // GetProcAddress reads as an ordinal rather than a name.
        FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
        // A missing name fails even when the ordinal is missing too, since two nulls would
        // otherwise compare equal.
        if (by_name == NULL || by_name != by_ordinal) {
            fprintf(stderr, "export %s: by name %p, by ordinal %u %p\n", e.name, (void*)by_name,
                    (unsigned)e.ordinal, (void*)by_ordinal);
            ++failures;
        }
    }
    FreeLibrary(module);
}

static HWND make_window() {
    // The class is registered once per process and reused by later cases. If registration fails,
    // atom stays 0 and the next call tries again.
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "YarvoWintabTestWindow";
        atom = RegisterClassA(&wc);
    }
    // A message-only window is never shown but still receives posted messages, which is all the
    // WT_CTXOPEN and WT_CTXCLOSE checks need.
    return CreateWindowExA(0, "YarvoWintabTestWindow", "wintab test", 0, 0, 0, 10, 10, HWND_MESSAGE, NULL,
                           GetModuleHandleA(NULL), NULL);
}

// Waits up to two seconds for a message in [first, last] to the window.
static bool wait_message(HWND window, UINT first, UINT last, MSG* msg) {
    // The unsigned subtraction stays correct across GetTickCount's 32-bit wrap.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2000) {
        if (PeekMessageA(msg, window, first, last, PM_REMOVE)) {
            return true;
        }
        // With no handles, this sleeps up to 20 ms or until input arrives, so the loop does not
        // spin. Messages outside [first, last] stay queued because PeekMessage is filtered.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// Zeroes the record, then sets equal input and output extents of 32768. The name is read back
// through WTGetW to check the record round-trips.
static void fill_context(LOGCONTEXTW* lc) {
    memset(lc, 0, sizeof(*lc));
    wcscpy(lc->lcName, L"wine test");
    lc->lcOptions = CXO_MESSAGES;
    lc->lcMsgBase = WT_DEFBASE;
    lc->lcPktData = PK_X | PK_Y | PK_BUTTONS;
    lc->lcMoveMask = PK_X | PK_Y;
    lc->lcInExtX = 32768;
    lc->lcInExtY = 32768;
    lc->lcOutExtX = 32768;
    lc->lcOutExtY = 32768;
}

static void test_open_close_messages() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    WTOpenWFn open = entry<WTOpenWFn>(module, "WTOpenW");
    WTCloseFn close = entry<WTCloseFn>(module, "WTClose");
    WTGetWFn get = entry<WTGetWFn>(module, "WTGetW");
    WTQueueSizeGetFn size_get = entry<WTQueueSizeGetFn>(module, "WTQueueSizeGet");
    WTQueueSizeSetFn size_set = entry<WTQueueSizeSetFn>(module, "WTQueueSizeSet");
    HWND window = make_window();
    CHECK(window != NULL);

    LOGCONTEXTW lc;
    fill_context(&lc);
    // TRUE opens the context enabled. WT_CTXOPEN must carry the new handle in wParam and exactly
    // CXS_ONTOP in lParam, with no other status bit.
    HCTX ctx = open(window, &lc, TRUE);
    CHECK(ctx != NULL);
    MSG msg;
    CHECK(wait_message(window, WT_CTXOPEN, WT_CTXOPEN, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);
    CHECK(msg.lParam == CXS_ONTOP);

    LOGCONTEXTW back;
    CHECK(get(ctx, &back));
    CHECK(wcscmp(back.lcName, L"wine test") == 0);
    // A new context starts with a 128-packet queue.
    CHECK(size_get(ctx) == 128);
    // The queue grows up to the bound and never shrinks: a size it already
    // has, 0 included, succeeds unchanged.
    CHECK(size_set(ctx, 128));
    CHECK(size_set(ctx, 0));
    CHECK(size_get(ctx) == 128);
    // 300 is a growth, so it succeeds. 4097 and -1 are refused and leave the size at 300.
    CHECK(size_set(ctx, 300));
    CHECK(size_get(ctx) == 300);
    CHECK(!size_set(ctx, 4097));
    CHECK(!size_set(ctx, -1));
    CHECK(size_get(ctx) == 300);

    CHECK(close(ctx));
    CHECK(wait_message(window, WT_CTXCLOSE, WT_CTXCLOSE, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);
    CHECK(!close(ctx)); // closed handles are refused

    DestroyWindow(window);
    FreeLibrary(module);
}

// Runs FreeLibrary off the main thread so the main thread can bound it with a wait. A hang then
// shows as a time-out instead of a stuck test.
static DWORD WINAPI free_library_thread(LPVOID param) {
    FreeLibrary(static_cast<HMODULE>(param));
    return 0;
}

static void test_free_library_with_open_context() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    WTOpenAFn open = entry<WTOpenAFn>(module, "WTOpenA");
    HWND window = make_window();
    LOGCONTEXTA lc;
    memset(&lc, 0, sizeof(lc));
    strcpy(lc.lcName, "left open");
    lc.lcMsgBase = WT_DEFBASE;
    lc.lcInExtX = lc.lcInExtY = lc.lcOutExtX = lc.lcOutExtY = 32768;
    HCTX ctx = open(window, &lc, TRUE);
    CHECK(ctx != NULL);

    // Freeing must return: the library may stay loaded for the context's
    // worker, but nobody waits for a thread under the loader lock.
    HANDLE thread = CreateThread(NULL, 0, free_library_thread, module, 0, NULL);
    // Ten seconds is the bound on FreeLibrary's return.
    DWORD waited = WaitForSingleObject(thread, 10000);
    CHECK(waited == WAIT_OBJECT_0);
    if (waited != WAIT_OBJECT_0) {
        fprintf(stderr, "FreeLibrary hangs with a context open\n");
        fflush(stderr);
        // Ends the process at once with code 3, rather than running further cases beside a thread
        // stuck inside FreeLibrary.
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(thread);
    // The process now ends with the context open: the unload at exit must
    // not wait either (ctest's time-out catches a hang there).
}

// WTInfoA (ordinal 20) and WTInfoW (ordinal 1020) give the answers the
// Linux build gives for every value whose size does not depend on WCHAR,
// and the Windows sizes of the wide ones.
static void test_info_ordinals() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    // Resolved by ordinal only, unlike the other cases, so the ordinals themselves are what is
    // exercised here.
    WTInfoFn info_a =
        reinterpret_cast<WTInfoFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(20))));
    WTInfoFn info_w =
        reinterpret_cast<WTInfoFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1020))));
    CHECK(info_a != NULL && info_w != NULL);
    if (info_a == NULL || info_w == NULL) {
        FreeLibrary(module);
        return;
    }
    // 2048 is the size WTInfo(0, 0, NULL) reports below, which is the size of the largest answer,
    // so any single answer fits.
    BYTE buffer[2048];
    for (const InfoNumber& n : kInfoNumbers) {
        for (int wide = 0; wide < 2; ++wide) {
            WTInfoFn fn = wide ? info_w : info_a;
            // Filling with 0xCD makes a write past the expected width visible at buffer[n.width].
            memset(buffer, 0xCD, sizeof(buffer));
            UINT size = fn(n.category, n.index, buffer);
            uint32_t value = 0;
            // Only answers of up to four bytes are copied; a wider answer leaves value at 0. value
            // starts at 0, so for a 2-byte answer its upper bytes stay zero.
            if (size <= sizeof(value)) {
                memcpy(&value, buffer, size);
            }
            // Each number is checked four ways: the returned size, the value, the size reported
            // for a null buffer, and no byte written past the width.
            if (size != n.width || value != n.value || fn(n.category, n.index, NULL) != n.width ||
                buffer[n.width] != 0xCD) {
                fprintf(stderr, "WTInfo%c(%u, %u): %u bytes, value 0x%x\n", wide ? 'W' : 'A', n.category,
                        n.index, size, (unsigned)value);
                ++failures;
            }
        }
    }
    for (const InfoAxes& a : kInfoAxes) {
        // Only the wide function is asked here. Three axes give 48 bytes. The size guard keeps
        // memcmp from reading past a.axes when the answer is too long.
        UINT size = info_w(WTI_DEVICES, a.index, buffer);
        CHECK(size == a.count * sizeof(AXIS));
        CHECK(size <= sizeof(a.axes) && memcmp(buffer, a.axes, size) == 0);
    }
    for (const InfoString& t : kInfoStrings) {
        // The ANSI answer counts bytes including the terminator and the wide one doubles that: a
        // 10-character text gives 11 and 22.
        const UINT length = (UINT)strlen(t.text);
        CHECK(info_a(t.category, t.index, NULL) == length + 1);
        CHECK(info_a(t.category, t.index, buffer) == length + 1);
        CHECK(memcmp(buffer, t.text, length + 1) == 0);
        CHECK(info_w(t.category, t.index, NULL) == 2 * (length + 1));
        CHECK(info_w(t.category, t.index, buffer) == 2 * (length + 1));
        WCHAR expected[64];
        // expected holds 64 WCHARs, so a text of up to 63 characters converts whole.
        MultiByteToWideChar(CP_ACP, 0, t.text, -1, expected, 64);
        CHECK(memcmp(buffer, expected, 2 * (length + 1)) == 0);
    }
    // The sizes of the wide answers on Windows.
    CHECK(info_w(0, 0, NULL) == 2048);
    CHECK(info_w(WTI_INTERFACE, IFC_WINTABID, NULL) == 44);
    CHECK(info_a(WTI_INTERFACE, IFC_WINTABID, NULL) == 22);
    CHECK(info_w(WTI_DEFCONTEXT, 0, buffer) == 212);
    CHECK(info_a(WTI_DEFCONTEXT, 0, buffer) == 172);
    CHECK(info_w(WTI_DEFSYSCTX, CTX_NAME, buffer) == 80);
    CHECK(info_a(WTI_DEFSYSCTX, CTX_NAME, buffer) == 40);
    CHECK(info_w(WTI_DEVICES, DVC_NAME, buffer) == 40);
    CHECK(info_a(WTI_DEVICES, DVC_NAME, buffer) == 20);
    // Asking beyond the single device, or past the sixth cursor (index 6 when the count below is
    // 6), gives a size of 0.
    CHECK(info_w(WTI_DEVICES + 1, DVC_NAME, buffer) == 0);
    CHECK(info_w(WTI_CURSORS + 6, CSR_NAME, buffer) == 0);
    CHECK(info_a(WTI_CURSORS + 1, CSR_BTNNAMES, buffer) == kInfoButtonNamesLength);
    CHECK(memcmp(buffer, kInfoButtonNames, kInfoButtonNamesLength) == 0);
    CHECK(info_w(WTI_CURSORS + 1, CSR_BTNNAMES, buffer) == 90);
    // The system button map is 32 bytes. Its first three entries are 1, 2 and 4, and entries 3 and
    // 31 are checked as 0.
    CHECK(info_a(WTI_CURSORS + 2, CSR_SYSBTNMAP, buffer) == 32);
    CHECK(buffer[0] == 1 && buffer[1] == 2 && buffer[2] == 4 && buffer[3] == 0 && buffer[31] == 0);
    CHECK(info_w(WTI_CURSORS + 0, CSR_NPBUTTON, buffer) == 0);
    FreeLibrary(module);
}

// A drawing program's start-up, as such a program writes it: entry points
// by name, every size asked with a null buffer first, the default system
// context adjusted and opened on its window with messages, a 128-packet
// queue, the pressure and orientation axes, every cursor's type and
// physical id, then enable, overlap and close.
static void test_drawing_program_startup() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    WTInfoFn info = entry<WTInfoFn>(module, "WTInfoW");
    WTOpenWFn open = entry<WTOpenWFn>(module, "WTOpenW");
    WTQueueSizeSetFn size_set = entry<WTQueueSizeSetFn>(module, "WTQueueSizeSet");
    WTEnableFn enable = entry<WTEnableFn>(module, "WTEnable");
    WTOverlapFn overlap = entry<WTOverlapFn>(module, "WTOverlap");
    WTCloseFn close = entry<WTCloseFn>(module, "WTClose");
    CHECK(info != NULL && open != NULL && size_set != NULL && enable != NULL && overlap != NULL &&
          close != NULL);
    if (info == NULL || open == NULL || size_set == NULL || enable == NULL || overlap == NULL ||
        close == NULL) {
        FreeLibrary(module);
        return;
    }

    // Is a tablet there?
    CHECK(info(0, 0, NULL) == 2048);
    UINT size = info(WTI_INTERFACE, IFC_WINTABID, NULL);
    CHECK(size == 44);
    // calloc zero-fills, so the buffer stays terminated for wcscmp even if fewer bytes are
    // written. 44 bytes hold 22 WCHARs.
    WCHAR* id = static_cast<WCHAR*>(calloc(size, 1));
    CHECK(info(WTI_INTERFACE, IFC_WINTABID, id) == size);
    CHECK(wcscmp(id, L"Morva wintab services") == 0);
    free(id);
    size = info(WTI_DEVICES, DVC_NAME, NULL);
    CHECK(size == 40);
    WCHAR* device = static_cast<WCHAR*>(calloc(size, 1));
    CHECK(info(WTI_DEVICES, DVC_NAME, device) == size);
    CHECK(wcscmp(device, L"Morva Tablet Device") == 0);
    free(device);

    // The default system context, adjusted for the program.
    size = info(WTI_DEFSYSCTX, 0, NULL);
    CHECK(size == sizeof(LOGCONTEXTW));
    LOGCONTEXTW lc;
    memset(&lc, 0, sizeof(lc));
    CHECK(info(WTI_DEFSYSCTX, 0, &lc) == sizeof(lc));
    CHECK(wcscmp(lc.lcName, L"Default System Context") == 0);
    CHECK(lc.lcOptions == (CXO_SYSTEM | CXO_MARGIN));
    CHECK(lc.lcPktRate == 100);
    CHECK(lc.lcInExtX == 32768 && lc.lcInExtY == 32768);
    // Both the system and output extents equal the virtual screen, so the default system context
    // maps the tablet onto the whole desktop across all monitors.
    CHECK(lc.lcSysExtX == GetSystemMetrics(SM_CXVIRTUALSCREEN));
    CHECK(lc.lcSysExtY == GetSystemMetrics(SM_CYVIRTUALSCREEN));
    CHECK(lc.lcOutExtX == lc.lcSysExtX && lc.lcOutExtY == lc.lcSysExtY);
    wcscpy(lc.lcName, L"drawing program");
    lc.lcOptions |= CXO_MESSAGES;
    // The program changes only its copy: its own name, messages on, the packet fields it wants,
    // motion reported for every field, and button-up events for the same buttons as button-down.
    lc.lcPktData = PK_CONTEXT | PK_STATUS | PK_TIME | PK_CHANGED | PK_SERIAL_NUMBER | PK_CURSOR | PK_BUTTONS |
                   PK_X | PK_Y | PK_NORMAL_PRESSURE | PK_ORIENTATION;
    // Zero sets every packet field to absolute mode rather than relative.
    lc.lcPktMode = 0;
    lc.lcMoveMask = lc.lcPktData;
    lc.lcBtnUpMask = lc.lcBtnDnMask;

    HWND window = make_window();
    CHECK(window != NULL);
    HCTX ctx = open(window, &lc, TRUE);
    CHECK(ctx != NULL);
    MSG msg;
    CHECK(wait_message(window, WT_CTXOPEN, WT_CTXOPEN, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);
    // 128 is the size the queue already has, so it succeeds unchanged.
    CHECK(size_set(ctx, 128));

    AXIS pressure;
    CHECK(info(WTI_DEVICES, DVC_NPRESSURE, &pressure) == sizeof(pressure));
    // The pressure axis runs from 0 to 8191.
    CHECK(pressure.axMin == 0 && pressure.axMax == 8191);
    AXIS orientation[3];
    CHECK(info(WTI_DEVICES, DVC_ORIENTATION, orientation) == sizeof(orientation));
    // Three orientation axes are returned. Only the first two have a range; the third is all zero.
    CHECK(orientation[0].axMax == 3600 && orientation[0].axUnits == TU_CIRCLE &&
          orientation[0].axResolution == 0x0E100000);
    CHECK(orientation[1].axMax == 900 && orientation[1].axUnits == TU_CIRCLE);
    CHECK(orientation[2].axMax == 0 && orientation[2].axResolution == 0);

    UINT cursors = 0;
    CHECK(info(WTI_INTERFACE, IFC_NCURSORS, &cursors) == sizeof(cursors));
    CHECK(cursors == 6);
    for (UINT i = 0; i < cursors; ++i) {
        UINT type = 0;
        DWORD physid = 0;
        CHECK(info(WTI_CURSORS + i, CSR_TYPE, &type) == sizeof(type));
        CHECK(info(WTI_CURSORS + i, CSR_PHYSID, &physid) == sizeof(physid));
        CHECK(type == 0x0822);
        // Every cursor has the same type. The id cycles with i % 3, so cursors 0 to 5 give 0x4850,
        // 0x4851, 0x4852, 0x4850, 0x4851 and 0x4852.
        CHECK(physid == 0x4850 + i % 3);
    }

    // Enable and overlap must succeed on the open context before close posts WT_CTXCLOSE with the
    // same handle.
    CHECK(enable(ctx, TRUE));
    CHECK(overlap(ctx, TRUE));
    CHECK(close(ctx));
    CHECK(wait_message(window, WT_CTXCLOSE, WT_CTXCLOSE, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);

    DestroyWindow(window);
    FreeLibrary(module);
}

int main(int argc, char** argv) {
    struct Case {
        const char* name;
        void (*run)();
    };
    static const Case cases[] = {
        {"loads_our_library", test_loads_our_library},
        {"exports", test_exports_by_name_and_ordinal},
        {"open_close_messages", test_open_close_messages},
        {"free_library_with_open_context", test_free_library_with_open_context},
        {"info_ordinals", test_info_ordinals},
        {"drawing_program_startup", test_drawing_program_startup},
    };
    // With an argument, only the case of exactly that name runs; for example, "exports" runs
    // test_exports_by_name_and_ordinal alone.
    const char* only = argc > 1 ? argv[1] : NULL;
    bool ran = false;
    for (const Case& c : cases) {
        if (only != NULL && strcmp(only, c.name) != 0) {
            continue;
        }
        ran = true;
        int before = failures;
        c.run();
        // A case is reported FAILED when any CHECK inside it raised the failure count.
        printf("[%s] %s\n", failures == before ? "  OK  " : "FAILED", c.name);
    }
    // An unknown case name exits with 2, kept apart from 1 for failed checks and 0 when all pass.
    if (!ran) {
        fprintf(stderr, "unknown case %s\n", only);
        return 2;
    }
    // Flushes stdout so the OK and FAILED lines reach the log before the process exits.
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
