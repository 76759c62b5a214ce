/*
 * Test helpers for Wintab tests that link the library's sources directly. attachLibrary runs the
 * library's process-attach once and points its module path at the file the build names.
 * WintabTest::SetUp attaches, resets the simulated desktop and deletes the TargetDisplay registry
 * value; TearDown closes every context opened through open(). MessageWindow gives the test thread
 * a window whose posted messages drain reads back, systemContext builds a message-posting system
 * context, and queuePacket moves a packet from a context's free list to its pending list under
 * that context's lock.
 */
#include "wintab_fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#ifndef WINTAB_REF_MODULE
#error "WINTAB_REF_MODULE names the module the workers hold a reference to"
#endif

namespace wintab_test {

// The deadline is checked only after done fails, so done is always tried at least once, and a done
// that turns true during the last sleep still counts.
bool eventually(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void attachLibrary() {
    // The flag is set before the assertion, so a failed attach is not retried by later tests, and
    // the path copy below is skipped.
    static bool attached = false;
    if (attached)
        return;
    attached = true;
    ASSERT_TRUE(wintab_dll_main(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr));
    // The library is linked into this test, which cannot be loaded as a
    // module: the workers take their reference on a stand-in module file.
    std::strncpy(wintab_module_path, WINTAB_REF_MODULE, sizeof(wintab_module_path) - 1);
}

namespace {
LRESULT CALLBACK testWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}
} // namespace

MessageWindow::MessageWindow() {
    // The class is registered once per process; if registration fails, atom stays 0 and the next
    // window tries again.
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = testWindowProc;
        wc.lpszClassName = "WintabTestWindow";
        atom = RegisterClassA(&wc);
    }
    // The window belongs to the creating thread, so messages posted to it wait in the test
    // thread's queue until drain runs.
    hwnd_ =
        CreateWindowExA(0, "WintabTestWindow", "test", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

MessageWindow::~MessageWindow() {
    DestroyWindow(hwnd_);
}

std::vector<MSG> MessageWindow::drain() {
    std::vector<MSG> out;
    MSG msg;
    // PeekMessageA does not block and, filtered by hwnd_, removes only this window's messages, in
    // queue order.
    while (PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE))
        out.push_back(msg);
    return out;
}

LOGCONTEXTW systemContext(const wchar_t* name) {
    LOGCONTEXTW lc;
    // Every field not set below stays zero.
    std::memset(&lc, 0, sizeof(lc));
    std::wcsncpy(lc.lcName, name, LCNAMELEN - 1);
    lc.lcOptions = CXO_SYSTEM | CXO_MESSAGES;
    lc.lcMsgBase = WT_DEFBASE;
    lc.lcPktRate = 100;
    lc.lcPktData = PK_X | PK_Y | PK_BUTTONS;
    lc.lcMoveMask = PK_X | PK_Y;
    // The input extent of 32768 on each axis maps to a 1920x1080 output and system area.
    lc.lcInExtX = lc.lcInExtY = 32768;
    lc.lcOutExtX = 1920;
    lc.lcOutExtY = 1080;
    lc.lcSysExtX = 1920;
    lc.lcSysExtY = 1080;
    return lc;
}

fullpkt* queuePacket(HCTX h, DWORD serial, DWORD x, DWORD y, DWORD pressure) {
    wtctx* ctx = ctxOf(h);
    EnterCriticalSection(&ctx->lock);
    fullpkt* pkt = nullptr;
    // With an empty free list nothing is queued and null is returned.
    if (!wt_list_empty(&ctx->free_list)) {
        pkt = reinterpret_cast<fullpkt*>(ctx->free_list.next);
        wt_list_unlink(&pkt->link);
        pkt->pkSerialNumber = serial;
        pkt->pkX = x;
        pkt->pkY = y;
        pkt->pkNormalPressure = pressure;
        wt_list_append(&ctx->pending_list, &pkt->link);
    }
    LeaveCriticalSection(&ctx->lock);
    return pkt;
}

void setTargetDisplay(const char* value, DWORD length) {
    HKEY key = nullptr;
    // The key is created when absent.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velkorin\\YarvoCfgTool\\General",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (value == nullptr) {
        // The deletion's result is ignored, so a value that is already absent is fine.
        RegDeleteValueA(key, "TargetDisplay");
    } else {
        // With length 0 the terminator is counted, e.g. "2" stores 2 bytes; a nonzero length
        // stores exactly that many bytes.
        const DWORD size = length != 0 ? length : static_cast<DWORD>(std::strlen(value) + 1);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TargetDisplay", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(value), size));
    }
    RegCloseKey(key);
}

void WintabTest::SetUp() {
    attachLibrary();
    machine::Desktop::instance().reset();
    // Each test starts with no TargetDisplay value.
    setTargetDisplay(nullptr);
}

void WintabTest::TearDown() {
    for (HCTX h : opened_)
        WTClose(h); // FALSE for those a test closed itself
    machine::Desktop::instance().reset();
}

HCTX WintabTest::open(const LOGCONTEXTW& lc, HWND owner, BOOL enable) {
    // WTOpenW gets a pointer to a local copy, so anything it writes there leaves the caller's lc
    // unchanged.
    LOGCONTEXTW copy = lc;
    HCTX h = WTOpenW(owner, &copy, enable);
    // Only handles that opened are recorded for TearDown to close.
    if (h != nullptr)
        opened_.push_back(h);
    return h;
}

} // namespace wintab_test
