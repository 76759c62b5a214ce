// Windows test of wintab32.dll, cross-built with mingw-w64 and run under
// Wine. It loads the library the way drawing programs do (LoadLibrary by
// name, entry points by GetProcAddress) and checks that the library is ours,
// that every export is present by name and by its Wintab ordinal, the exact
// record sizes, a context's open and close messages, and that freeing the
// library with a context still open returns.
//
// Usage: wintab_wine_test.exe [case]   (no case: every case)
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "wintab.h"

static_assert(sizeof(LOGCONTEXTA) == 172, "LOGCONTEXTA is 172 bytes");
static_assert(sizeof(LOGCONTEXTW) == 212, "LOGCONTEXTW is 212 bytes on Windows");
static_assert(sizeof(AXIS) == 16, "AXIS is 16 bytes");

static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

struct Export {
    const char* name;
    WORD ordinal;
};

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

typedef HCTX(WINAPI* WTOpenWFn)(HWND, LPLOGCONTEXTW, BOOL);
typedef HCTX(WINAPI* WTOpenAFn)(HWND, LPLOGCONTEXTA, BOOL);
typedef BOOL(WINAPI* WTCloseFn)(HCTX);
typedef BOOL(WINAPI* WTGetWFn)(HCTX, LPLOGCONTEXTW);
typedef int(WINAPI* WTQueueSizeGetFn)(HCTX);
typedef BOOL(WINAPI* WTQueueSizeSetFn)(HCTX, int);

template <typename Fn> static Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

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
    CHECK(_stricmp(loaded, built) == 0);
    if (_stricmp(loaded, built) != 0) {
        fprintf(stderr, "loaded %s, built %s\n", loaded, built);
    }
    // One function behind both names: true of this library only.
    FARPROC get = GetProcAddress(module, "WTExtGet");
    FARPROC set = GetProcAddress(module, "WTExtSet");
    CHECK(get != NULL);
    CHECK(get == set);
    FreeLibrary(module);
}

static void test_exports_by_name_and_ordinal() {
    HMODULE module = load_wintab();
    CHECK(module != NULL);
    if (module == NULL) {
        return;
    }
    CHECK(sizeof(kExports) / sizeof(kExports[0]) == 46);
    for (const Export& e : kExports) {
        FARPROC by_name = GetProcAddress(module, e.name);
        FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
        if (by_name == NULL || by_name != by_ordinal) {
            fprintf(stderr, "export %s: by name %p, by ordinal %u %p\n", e.name, (void*)by_name,
                    (unsigned)e.ordinal, (void*)by_ordinal);
            ++failures;
        }
    }
    FreeLibrary(module);
}

static HWND make_window() {
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "YarvoWintabTestWindow";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "YarvoWintabTestWindow", "wintab test", 0, 0, 0, 10, 10, HWND_MESSAGE, NULL,
                           GetModuleHandleA(NULL), NULL);
}

// Waits up to two seconds for a message in [first, last] to the window.
static bool wait_message(HWND window, UINT first, UINT last, MSG* msg) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2000) {
        if (PeekMessageA(msg, window, first, last, PM_REMOVE)) {
            return true;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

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
    HCTX ctx = open(window, &lc, TRUE);
    CHECK(ctx != NULL);
    MSG msg;
    CHECK(wait_message(window, WT_CTXOPEN, WT_CTXOPEN, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);
    CHECK(msg.lParam == CXS_ONTOP);

    LOGCONTEXTW back;
    CHECK(get(ctx, &back));
    CHECK(wcscmp(back.lcName, L"wine test") == 0);
    CHECK(size_get(ctx) == 128);
    CHECK(size_set(ctx, 128));
    CHECK(!size_set(ctx, 0));

    CHECK(close(ctx));
    CHECK(wait_message(window, WT_CTXCLOSE, WT_CTXCLOSE, &msg));
    CHECK(msg.wParam == (WPARAM)ctx);
    CHECK(!close(ctx)); // closed handles are refused

    DestroyWindow(window);
    FreeLibrary(module);
}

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
    DWORD waited = WaitForSingleObject(thread, 10000);
    CHECK(waited == WAIT_OBJECT_0);
    if (waited != WAIT_OBJECT_0) {
        fprintf(stderr, "FreeLibrary hangs with a context open\n");
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(thread);
    // The process now ends with the context open: the unload at exit must
    // not wait either (ctest's time-out catches a hang there).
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
    };
    const char* only = argc > 1 ? argv[1] : NULL;
    bool ran = false;
    for (const Case& c : cases) {
        if (only != NULL && strcmp(only, c.name) != 0) {
            continue;
        }
        ran = true;
        int before = failures;
        c.run();
        printf("[%s] %s\n", failures == before ? "  OK  " : "FAILED", c.name);
    }
    if (!ran) {
        fprintf(stderr, "unknown case %s\n", only);
        return 2;
    }
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
