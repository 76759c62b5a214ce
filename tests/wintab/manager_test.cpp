// The manager entry points: handles and their count, the context
// enumeration, owners and default contexts, and the entry points that do
// nothing.
#include "wintab_fixture.h"

#include <cstring>
#include <functional>

using namespace wintab_test;

namespace {

// Records every manager handle it opens so TearDown can close them, whatever a test did with them.
class ManagerTest : public WintabTest {
  protected:
    // Closes every recorded handle, including those a test already closed, before the base fixture
    // tears down.
    void TearDown() override {
        for (HMGR m : managers_)
            WTMgrClose(m); // FALSE for those a test closed itself
        WintabTest::TearDown();
    }
    // Opens with WT_DEFBASE; a null handle is not recorded, so TearDown never passes null.
    HMGR openManager(HWND window = nullptr) {
        HMGR m = WTMgrOpen(window, WT_DEFBASE);
        if (m != nullptr)
            managers_.push_back(m);
        return m;
    }
    // Reads the manager count from the status category and checks in place that WTInfoW reports
    // the size of a UINT as written.
    static UINT managerCount() {
        UINT count = 0;
        EXPECT_EQ(WTInfoW(WTI_STATUS, STA_MANAGERS, &count), sizeof(count));
        return count;
    }
    // Replaces lcOptions entirely, so CXO_SYSTEM is set only when passed in.
    static LOGCONTEXTW withOptions(UINT options) {
        LOGCONTEXTW lc = systemContext();
        lc.lcOptions = options;
        return lc;
    }
    std::vector<HMGR> managers_;
};

// Run alone (as ctest runs each case), this is the process's first Wintab
// call: it initialises the library and installs the foreground hook.
TEST_F(ManagerTest, OpenAsTheFirstCallInitialises) {
    HMGR m = openManager();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(wintab_is_ready());
    EXPECT_NE(wintab_foreground_hook, nullptr);
    EXPECT_EQ(managerCount(), 1u);
}

TEST_F(ManagerTest, HandlesAreCountedAndClosedOnce) {
    // Counts are compared with this starting value, so managers already open beforehand do not
    // matter.
    const UINT before = managerCount();
    HMGR a = openManager();
    HMGR b = openManager();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(managerCount(), before + 2);
    EXPECT_TRUE(WTMgrClose(a));
    EXPECT_EQ(managerCount(), before + 1);
    // A handle that is not open is refused, not freed a second time.
    EXPECT_FALSE(WTMgrClose(a));
    EXPECT_FALSE(WTMgrClose(nullptr));
    EXPECT_EQ(managerCount(), before + 1);
}

// The system answer is the first open context with CXO_SYSTEM and the digitizer answer the first
// without it. In "mixed", options MESSAGES, SYSTEM|MARGIN, 0, SYSTEM give index 1 for the system
// context and index 0 for the digitizing one; an extra bit such as CXO_MARGIN does not change the
// choice.
TEST_F(ManagerTest, DefContextIsTheFirstOpenWithOrWithoutCxoSystem) {
    const struct {
        const char* what;
        std::vector<UINT> options; // of the contexts, in opening order
        int system, digitizer;     // index of the expected answer; -1: NULL
    } cases[] = {
        {"none open", {}, -1, -1},
        {"digitizing only", {CXO_MESSAGES, 0}, -1, 0},
        {"system only", {CXO_SYSTEM, CXO_SYSTEM | CXO_MESSAGES}, 0, -1},
        {"mixed", {CXO_MESSAGES, CXO_SYSTEM | CXO_MARGIN, 0, CXO_SYSTEM}, 1, 0},
    };
    HMGR m = openManager();
    ASSERT_NE(m, nullptr);
    // Each case closes all its contexts at the end, so the next case starts with none of its own
    // open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HCTX> handles;
        for (UINT options : c.options) {
            handles.push_back(open(withOptions(options)));
            ASSERT_NE(handles.back(), nullptr);
        }
        EXPECT_EQ(WTMgrDefContext(m, TRUE), c.system < 0 ? nullptr : handles[c.system]);
        EXPECT_EQ(WTMgrDefContext(m, FALSE), c.digitizer < 0 ? nullptr : handles[c.digitizer]);
        for (HCTX h : handles)
            EXPECT_TRUE(WTClose(h));
    }
}

// Shared with the enumeration callback: each visited handle is appended to seen, and action, when
// set, decides whether the walk goes on.
struct EnumLog {
    std::vector<HCTX> seen;
    std::function<BOOL(HCTX)> action;
};

// The LPARAM carries the EnumLog pointer; with no action set, the callback returns TRUE, so every
// context is visited.
BOOL CALLBACK logContext(HCTX h, LPARAM param) {
    EnumLog* log = reinterpret_cast<EnumLog*>(param);
    log->seen.push_back(h);
    return log->action ? log->action(h) : TRUE;
}

// The enumeration returns TRUE even when the callback stops it early; with no contexts open, the
// callback is never called.
TEST_F(ManagerTest, EnumerationInOpeningOrderStopsAtFalse) {
    HMGR m = openManager();
    EnumLog none;
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&none)));
    EXPECT_TRUE(none.seen.empty());

    HCTX a = open(withOptions(0));
    HCTX b = open(withOptions(CXO_SYSTEM));
    HCTX c = open(withOptions(0));
    EnumLog all;
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&all)));
    EXPECT_EQ(all.seen, (std::vector<HCTX>{a, b, c}));

    EnumLog first;
    first.action = [](HCTX) { return FALSE; };
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&first)));
    EXPECT_EQ(first.seen, (std::vector<HCTX>{a}));

    EnumLog two;
    // Stopping at b still records b: a FALSE ends the walk after the handle it was returned for.
    two.action = [&](HCTX h) { return h == b ? FALSE : TRUE; };
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&two)));
    EXPECT_EQ(two.seen, (std::vector<HCTX>{a, b}));
}

// The function may open and close contexts: the walk goes over the contexts
// open when it began, skipping those closed since.
TEST_F(ManagerTest, EnumerationFunctionMayOpenAndCloseContexts) {
    // On a, the callback closes b and a and opens a new context. The walk then skips b, still
    // visits c from the starting set and does not visit the new context, giving a, c. The next
    // walk sees c and the new context in opening order.
    HMGR m = openManager();
    HCTX a = open(withOptions(0));
    HCTX b = open(withOptions(0));
    HCTX c = open(withOptions(0));
    HCTX added = nullptr;
    EnumLog log;
    log.action = [&](HCTX h) {
        if (h == a) {
            EXPECT_TRUE(WTClose(b));
            EXPECT_TRUE(WTClose(a)); // itself
            added = open(withOptions(0));
            // The context's own entry points work from inside the walk.
            EXPECT_EQ(WTQueueSizeGet(c), 128);
        }
        return TRUE;
    };
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&log)));
    EXPECT_EQ(log.seen, (std::vector<HCTX>{a, c}));
    ASSERT_NE(added, nullptr);

    EnumLog after;
    EXPECT_TRUE(WTMgrContextEnum(m, logContext, reinterpret_cast<LPARAM>(&after)));
    EXPECT_EQ(after.seen, (std::vector<HCTX>{c, added}));
}

// The manager is opened on the same window as one context, yet the window gets only that context's
// open and close messages; a context opened without a window has no owner.
TEST_F(ManagerTest, ContextOwnerIsTheOpeningWindow) {
    MessageWindow window;
    HMGR m = openManager(window.hwnd());
    HCTX owned = open(systemContext(), window.hwnd());
    HCTX unowned = open(systemContext());
    EXPECT_EQ(WTMgrContextOwner(m, owned), window.hwnd());
    EXPECT_EQ(WTMgrContextOwner(m, unowned), nullptr);
    EXPECT_TRUE(WTClose(owned));
    EXPECT_EQ(WTMgrContextOwner(m, owned), nullptr); // a closed handle has no owner
    // Managers get no messages: only the context's own open and close.
    const std::vector<MSG> msgs = window.drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, static_cast<UINT>(WT_CTXOPEN));
    EXPECT_EQ(msgs[1].message, static_cast<UINT>(WT_CTXCLOSE));
}

// Each entry point is called with a valid manager or null arguments and must return 0 without
// writing through its pointers; WTMgrPacketHookDefProc alone returns E_NOTIMPL.
TEST_F(ManagerTest, UnsupportedEntryPointsDoNothing) {
    HMGR m = openManager();
    BYTE buttons[32] = {0};
    UINT marks[2] = {0, 0};
    char name[] = "x";
    WCHAR wname[] = L"x";
    const struct {
        const char* name;
        std::function<LONG_PTR()> call;
        LONG_PTR result;
    } cases[] = {
        {"WTMgrDefContextEx", [&] { return (LONG_PTR)WTMgrDefContextEx(m, 0, TRUE); }, 0},
        {"WTMgrDeviceConfig", [&] { return (LONG_PTR)WTMgrDeviceConfig(m, 0, nullptr); }, 0},
        {"WTMgrExt", [&] { return (LONG_PTR)WTMgrExt(m, 0, buttons); }, 0},
        {"WTMgrCsrEnable", [&] { return (LONG_PTR)WTMgrCsrEnable(m, 1, FALSE); }, 0},
        {"WTMgrCsrButtonMap", [&] { return (LONG_PTR)WTMgrCsrButtonMap(m, 1, buttons, buttons); }, 0},
        {"WTMgrCsrPressureBtnMarks", [&] { return (LONG_PTR)WTMgrCsrPressureBtnMarks(m, 1, 0, 0); }, 0},
        {"WTMgrCsrPressureResponse", [&] { return (LONG_PTR)WTMgrCsrPressureResponse(m, 1, marks, marks); },
         0},
        {"WTMgrCsrExt", [&] { return (LONG_PTR)WTMgrCsrExt(m, 1, 0, buttons); }, 0},
        {"WTMgrCsrPressureBtnMarksEx",
         [&] { return (LONG_PTR)WTMgrCsrPressureBtnMarksEx(m, 1, marks, marks); }, 0},
        {"WTMgrConfigReplaceExA", [&] { return (LONG_PTR)WTMgrConfigReplaceExA(m, TRUE, name, name); }, 0},
        {"WTMgrConfigReplaceExW", [&] { return (LONG_PTR)WTMgrConfigReplaceExW(m, TRUE, wname, name); }, 0},
        {"WTMgrPacketHookExA", [&] { return (LONG_PTR)WTMgrPacketHookExA(m, 0, name, name); }, 0},
        {"WTMgrPacketHookExW", [&] { return (LONG_PTR)WTMgrPacketHookExW(m, 0, wname, name); }, 0},
        {"WTMgrPacketUnhook", [&] { return (LONG_PTR)WTMgrPacketUnhook(nullptr); }, 0},
        {"WTMgrPacketHookNext", [&] { return (LONG_PTR)WTMgrPacketHookNext(nullptr, 0, 0, 0); }, 0},
        {"WTMgrPacketHook", [&] { return (LONG_PTR)WTMgrPacketHook(m, TRUE, 0, nullptr); }, 0},
        {"WTMgrPacketHookDefProc", [&] { return (LONG_PTR)WTMgrPacketHookDefProc(0, 0, 0, nullptr); },
         (LONG_PTR)(HRESULT)0x80004001L /* E_NOTIMPL */},
    };
    // The fill comes after the table is built. The lambdas capture marks by reference, so the
    // calls see the filled values, and any write to marks[0] would change the pattern checked at
    // the end.
    std::memset(marks, 0xAB, sizeof(marks));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    // Nothing was written.
    for (BYTE b : buttons)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(marks[0], 0xABABABABu);
}

} // namespace
