// The library as drawing programs use it: loaded by name, entry points
// resolved by name, a window of their own receiving the context messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "machine/desktop.h"
#include "wintab.h"

namespace {

// The 46 names drawing programs look up; the first test checks this count, so a name added or
// dropped here without changing the expected count fails there.
const char* const kExports[] = {"WTInfoA",
                                "WTOpenA",
                                "WTClose",
                                "WTPacketsGet",
                                "WTPacket",
                                "WTEnable",
                                "WTOverlap",
                                "WTConfig",
                                "WTGetA",
                                "WTSetA",
                                "WTExtGet",
                                "WTExtSet",
                                "WTSave",
                                "WTRestore",
                                "WTPacketsPeek",
                                "WTDataGet",
                                "WTDataPeek",
                                "WTQueueSizeGet",
                                "WTQueueSizeSet",
                                "WTMgrOpen",
                                "WTMgrClose",
                                "WTMgrContextEnum",
                                "WTMgrContextOwner",
                                "WTMgrDefContext",
                                "WTMgrDeviceConfig",
                                "WTMgrPacketHook",
                                "WTMgrPacketHookDefProc",
                                "WTMgrExt",
                                "WTMgrCsrEnable",
                                "WTMgrCsrButtonMap",
                                "WTMgrCsrPressureBtnMarks",
                                "WTMgrCsrPressureResponse",
                                "WTMgrCsrExt",
                                "WTQueuePacketsEx",
                                "WTMgrCsrPressureBtnMarksEx",
                                "WTMgrConfigReplaceExA",
                                "WTMgrPacketHookExA",
                                "WTMgrPacketUnhook",
                                "WTMgrPacketHookNext",
                                "WTMgrDefContextEx",
                                "WTInfoW",
                                "WTOpenW",
                                "WTGetW",
                                "WTSetW",
                                "WTMgrConfigReplaceExW",
                                "WTMgrPacketHookExW"};

// Looks the name up with GetProcAddress and casts through void* to the requested pointer type; a
// name the library does not export gives a null pointer, and Fn must match the entry point's real
// signature.
template <typename Fn> Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Only default handling: the test reads the Wintab messages straight from the thread's queue with
// PeekMessageA, so nothing here needs to see them.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The class is registered only on the first call and its atom kept in a static. The window is
// created by class name with style 0, so it is never shown. It belongs to the calling thread,
// whose queue receives what is posted to it.
HWND makeWindow() {
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = windowProc;
        wc.lpszClassName = "LibraryTestWindow";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "LibraryTestWindow", "app", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
}

// Loads the library by file name, as a drawing program would, and resolves each export by name.
TEST(WintabLibrary, LoadsByNameWithEveryExport) {
    HMODULE module = LoadLibraryA("wintab32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(sizeof(kExports) / sizeof(kExports[0]), 46u);
    for (const char* name : kExports)
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // Both names resolve to one address, so the library exports a single function under the two
    // names.
    EXPECT_EQ(GetProcAddress(module, "WTExtGet"), GetProcAddress(module, "WTExtSet"));
    EXPECT_EQ(GetProcAddress(module, "wtctx_close"), nullptr); // internals stay inside
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(WintabLibrary, ContextMessagesReachTheOwnerWindow) {
    HMODULE module = LoadLibraryA("wintab32.dll");
    ASSERT_NE(module, nullptr);
    auto open = entry<HCTX(WINAPI*)(HWND, LPLOGCONTEXTW, BOOL)>(module, "WTOpenW");
    auto close = entry<BOOL(WINAPI*)(HCTX)>(module, "WTClose");
    auto sizeSet = entry<BOOL(WINAPI*)(HCTX, int)>(module, "WTQueueSizeSet");
    HWND window = makeWindow();
    LOGCONTEXTW lc;
    std::memset(&lc, 0, sizeof(lc));
    // A system context that posts context and cursor messages to the owner window; WT_DEFBASE puts
    // them at the default numbers the checks below compare with.
    lc.lcOptions = CXO_SYSTEM | CXO_MESSAGES | CXO_CSRMESSAGES;
    lc.lcMsgBase = WT_DEFBASE;
    // 32768 for every extent gives non-zero input and output extents.
    lc.lcInExtX = lc.lcInExtY = lc.lcOutExtX = lc.lcOutExtY = 32768;
    HCTX h = open(window, &lc, TRUE);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(sizeSet(h, 128)); // what drawing programs ask for
    EXPECT_TRUE(close(h));
    // The handle is no longer open, so a second close fails.
    EXPECT_FALSE(close(h));

    // Messages are read only after the close. Exactly two are expected, open then close, each
    // carrying the context handle in wParam, so resizing the queue posted nothing.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WT_CTXOPEN);
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(h));
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WT_CTXCLOSE);
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(h));
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    DestroyWindow(window);
    EXPECT_TRUE(FreeLibrary(module));
}

// The last test of this program: a context stays open while the program
// lets go of the library, and the program then ends.
TEST(WintabLibrary, FreeingWithAContextOpenReturns) {
    HMODULE module = LoadLibraryA("wintab32.dll");
    ASSERT_NE(module, nullptr);
    auto open = entry<HCTX(WINAPI*)(HWND, LPLOGCONTEXTW, BOOL)>(module, "WTOpenW");
    LOGCONTEXTW lc;
    std::memset(&lc, 0, sizeof(lc));
    lc.lcInExtX = lc.lcInExtY = lc.lcOutExtX = lc.lcOutExtY = 32768;
    // Opened without an owner window and never closed, so the library is freed while the context
    // is still open.
    ASSERT_NE(open(nullptr, &lc, TRUE), nullptr);
    // The worker keeps the library loaded; nobody waits for it.
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
