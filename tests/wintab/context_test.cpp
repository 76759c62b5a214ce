// Contexts: opening and closing, handle checks, the records handed back, the
// status flags and their messages.
#include "wintab_fixture.h"

#include <cstring>
#include <functional>

using namespace wintab_test;

namespace {

class ContextTest : public WintabTest {};

TEST_F(ContextTest, OpenPostsCtxOpenAndCloseFreesThenPostsCtxClose) {
    MessageWindow window;
    // An enabled context with messages posts WT_CTXOPEN, whose wParam is the handle and whose
    // lParam is the status.
    HCTX h = open(systemContext(), window.hwnd());
    ASSERT_NE(h, nullptr);
    std::vector<MSG> msgs = window.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, (UINT)WT_CTXOPEN);
    EXPECT_EQ(msgs[0].wParam, reinterpret_cast<WPARAM>(h));
    EXPECT_EQ(msgs[0].lParam, CXS_ONTOP);

    EXPECT_TRUE(WTClose(h));
    msgs = window.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, (UINT)WT_CTXCLOSE);
    EXPECT_EQ(msgs[0].wParam, reinterpret_cast<WPARAM>(h));

    // The handle is gone: a second close, and every other call, is refused.
    EXPECT_FALSE(WTClose(h));
    // For a closed handle the failure result of WTQueueSizeGet is 0.
    EXPECT_EQ(WTQueueSizeGet(h), 0);
    EXPECT_TRUE(window.drain().empty());
}

TEST_F(ContextTest, DisabledOpenCarriesDisabledAndOnTop) {
    MessageWindow window;
    HCTX h = open(systemContext(), window.hwnd(), FALSE);
    ASSERT_NE(h, nullptr);
    std::vector<MSG> msgs = window.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].lParam, CXS_DISABLED | CXS_ONTOP);
    LOGCONTEXTW back;
    ASSERT_TRUE(WTGetW(h, &back));
    EXPECT_EQ(back.lcStatus, (UINT)(CXS_DISABLED | CXS_ONTOP));
}

TEST_F(ContextTest, NoMessagesWithoutCxoMessages) {
    MessageWindow window;
    LOGCONTEXTW lc = systemContext();
    // Without CXO_MESSAGES, neither the open, nor the status change, nor the close posts anything.
    lc.lcOptions = CXO_SYSTEM;
    HCTX h = open(lc, window.hwnd());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(WTOverlap(h, FALSE));
    EXPECT_TRUE(WTClose(h));
    EXPECT_TRUE(window.drain().empty());
}

TEST_F(ContextTest, OpenAdjustsTheStoredContextButNotTheCallers) {
    LOGCONTEXTW lc = systemContext();
    lc.lcDevice = 3;
    lc.lcMoveMask = 0xFFFF;
    lc.lcStatus = CXS_OBSCURED;
    const LOGCONTEXTW before = lc;
    HCTX h = WTOpenW(nullptr, &lc, TRUE);
    ASSERT_NE(h, nullptr);
    opened_.push_back(h);
    // The caller's record comes back byte for byte unchanged.
    EXPECT_EQ(0, std::memcmp(&before, &lc, sizeof(lc)));

    LOGCONTEXTW back;
    ASSERT_TRUE(WTGetW(h, &back));
    // The stored copy is adjusted: the device becomes 0, the move mask 0xFFFF is cut to X, Y and
    // Z, CXS_ONTOP is added to the given CXS_OBSCURED, and the queue has its default 128 packets.
    EXPECT_EQ(back.lcDevice, 0u);
    EXPECT_EQ(back.lcMoveMask, (WTPKT)(PK_X | PK_Y | PK_Z));
    EXPECT_EQ(back.lcStatus, (UINT)(CXS_OBSCURED | CXS_ONTOP));
    EXPECT_EQ(WTQueueSizeGet(h), 128);
}

TEST_F(ContextTest, UnterminatedNamesAreCutAtTheirField) {
    // LOGCONTEXTW: 40 characters and no terminator.
    LOGCONTEXTW lc = systemContext();
    // All LCNAMELEN characters are filled with no terminator. The stored name gets one in the last
    // slot, which leaves LCNAMELEN - 1 characters.
    for (int i = 0; i < LCNAMELEN; ++i)
        lc.lcName[i] = L'a' + (i % 26);
    HCTX h = open(lc);
    ASSERT_NE(h, nullptr);
    LOGCONTEXTW back;
    ASSERT_TRUE(WTGetW(h, &back));
    EXPECT_EQ(back.lcName[LCNAMELEN - 1], L'\0');
    EXPECT_EQ(std::wcslen(back.lcName), (size_t)LCNAMELEN - 1);

    // LOGCONTEXTA: the same through WTOpenA and back through WTGetA.
    LOGCONTEXTA a;
    std::memset(&a, 0, sizeof(a));
    // Zeroed first, then only the name is filled. The name comes back cut the same way, and the
    // extents and packet fields come through the ANSI round trip.
    std::memset(a.lcName, 'z', sizeof(a.lcName));
    a.lcInExtX = a.lcInExtY = 32768;
    a.lcOutExtX = 1920;
    a.lcOutExtY = 1080;
    a.lcPktData = PK_X;
    HCTX ha = WTOpenA(nullptr, &a, TRUE);
    ASSERT_NE(ha, nullptr);
    opened_.push_back(ha);
    LOGCONTEXTA backa;
    ASSERT_TRUE(WTGetA(ha, &backa));
    EXPECT_EQ(backa.lcName[LCNAMELEN - 1], '\0');
    EXPECT_EQ(std::string(backa.lcName), std::string(LCNAMELEN - 1, 'z'));
    EXPECT_EQ(backa.lcPktData, (WTPKT)PK_X);
    EXPECT_EQ(backa.lcOutExtX, 1920);
}

TEST_F(ContextTest, OverlapPostsOnlyOnAChange) {
    MessageWindow window;
    HCTX h = open(systemContext(), window.hwnd());
    ASSERT_NE(h, nullptr);
    window.drain();
    // The first call changes the status from OnTop to Obscured and posts once, with the new status
    // as lParam. The second finds nothing to change and posts nothing.
    EXPECT_TRUE(WTOverlap(h, FALSE));
    EXPECT_TRUE(WTOverlap(h, FALSE));
    std::vector<MSG> msgs = window.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, (UINT)WT_CTXOVERLAP);
    EXPECT_EQ(msgs[0].lParam, CXS_OBSCURED);
    LOGCONTEXTW back;
    ASSERT_TRUE(WTGetW(h, &back));
    EXPECT_EQ(back.lcStatus, (UINT)CXS_OBSCURED);

    // Disabling adds CXS_DISABLED and keeps CXS_OBSCURED.
    EXPECT_TRUE(WTEnable(h, FALSE));
    ASSERT_TRUE(WTGetW(h, &back));
    EXPECT_EQ(back.lcStatus, (UINT)(CXS_OBSCURED | CXS_DISABLED));
    EXPECT_TRUE(window.drain().empty()); // WTEnable posts nothing
}

// Every entry point that takes a context refuses handles that are not open,
// without touching what they point to.
TEST_F(ContextTest, HandlesThatAreNotOpenGetTheFailureResult) {
    HCTX closed = open(systemContext());
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(WTClose(closed));
    // Its address stands for a pointer to memory that is not a context.
    int stack_word = 0;
    const struct {
        const char* what;
        HCTX handle;
    } handles[] = {
        {"null", nullptr},
        {"closed", closed},
        {"not a context", reinterpret_cast<HCTX>(&stack_word)},
        {"wild", reinterpret_cast<HCTX>(static_cast<uintptr_t>(0x10))},
    };
    BYTE buffer[256];
    LOGCONTEXTW lcw;
    LOGCONTEXTA lca;
    // The out values start at 7, so a check can see that a refused call set them to 0.
    UINT a = 7, b = 7;
    int n = 7;
    const struct {
        const char* call;
        std::function<bool(HCTX)> failed;
    } calls[] = {
        {"WTClose", [](HCTX h) { return !WTClose(h); }},
        {"WTEnable", [](HCTX h) { return !WTEnable(h, TRUE); }},
        {"WTOverlap", [](HCTX h) { return !WTOverlap(h, TRUE); }},
        {"WTGetW", [&](HCTX h) { return !WTGetW(h, &lcw); }},
        {"WTGetA", [&](HCTX h) { return !WTGetA(h, &lca); }},
        {"WTPacketsGet", [&](HCTX h) { return WTPacketsGet(h, 4, buffer) == 0; }},
        {"WTPacketsPeek", [&](HCTX h) { return WTPacketsPeek(h, 4, buffer) == 0; }},
        {"WTPacket", [&](HCTX h) { return !WTPacket(h, 1, buffer); }},
        {"WTDataGet", [&](HCTX h) { return WTDataGet(h, 0, 100, 4, buffer, &n) == 0 && n == 0; }},
        {"WTDataPeek", [&](HCTX h) { return WTDataPeek(h, 0, 100, 4, buffer, &n) == 0 && n == 0; }},
        {"WTQueuePacketsEx", [&](HCTX h) { return !WTQueuePacketsEx(h, &a, &b) && a == 0 && b == 0; }},
        {"WTQueueSizeGet", [](HCTX h) { return WTQueueSizeGet(h) == 0; }},
        {"WTQueueSizeSet", [](HCTX h) { return !WTQueueSizeSet(h, 256); }},
    };
    // Each of the 4 handles meets each of the 13 calls, which makes 52 checks. The closed handle
    // is closed again first.
    for (const auto& handle : handles)
        for (const auto& call : calls)
            EXPECT_TRUE(call.failed(handle.handle)) << call.call << " with a " << handle.what << " handle";
}

TEST_F(ContextTest, NullPointersAreRefused) {
    HCTX h = open(systemContext());
    ASSERT_NE(h, nullptr);
    UINT word = 0;
    EXPECT_EQ(WTOpenW(nullptr, nullptr, TRUE), nullptr);
    EXPECT_EQ(WTOpenA(nullptr, nullptr, TRUE), nullptr);
    EXPECT_FALSE(WTGetW(h, nullptr));
    EXPECT_FALSE(WTGetA(h, nullptr));
    EXPECT_FALSE(WTQueuePacketsEx(h, nullptr, &word));
    EXPECT_FALSE(WTQueuePacketsEx(h, &word, nullptr));
    // A null buffer means "count" or "discard" where Wintab defines it.
    queuePacket(h, 1);
    // One packet is queued. Asked for 5 with a null buffer, the call counts the 1 there is.
    EXPECT_EQ(WTPacketsPeek(h, 5, nullptr), 1);
    EXPECT_EQ(WTDataPeek(h, 0, 10, 5, nullptr, nullptr), 1);
    EXPECT_EQ(WTQueueSizeGet(h), 128); // the context is unharmed
}

TEST_F(ContextTest, RefusedEntryPointsAnswerZero) {
    HCTX h = open(systemContext());
    ASSERT_NE(h, nullptr);
    LOGCONTEXTW lcw = systemContext();
    LOGCONTEXTA lca{};
    BYTE save[256];
    // These entry points refuse even a valid handle.
    EXPECT_FALSE(WTSetW(h, &lcw));
    EXPECT_FALSE(WTSetA(h, &lca));
    EXPECT_FALSE(WTSave(h, save));
    EXPECT_EQ(WTRestore(nullptr, save, TRUE), nullptr);
    EXPECT_FALSE(WTConfig(h, nullptr));
    EXPECT_FALSE(WTExtGet(h, 0, save));
}

} // namespace
