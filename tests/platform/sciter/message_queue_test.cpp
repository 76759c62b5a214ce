// The thread message queue as the engine's loop serves it: registered
// messages, the thread's message hook, and the wake-up of a loop that is not
// GetMessage.
#include "sciter/sciter.h"
#include "standin/thread_queue.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Seen {
    WPARAM removal;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> firstSeen;
std::vector<Seen> secondSeen;
HHOOK firstHook = nullptr;
HHOOK secondHook = nullptr;

LRESULT CALLBACK first(int code, WPARAM removal, LPARAM data) {
    auto* msg = reinterpret_cast<MSG*>(data);
    firstSeen.push_back({removal, msg->message, msg->wParam});
    return CallNextHookEx(firstHook, code, removal, data);
}

// Installed last, so it runs first: it changes what the thread and the next
// hook see.
LRESULT CALLBACK second(int code, WPARAM removal, LPARAM data) {
    auto* msg = reinterpret_cast<MSG*>(data);
    secondSeen.push_back({removal, msg->message, msg->wParam});
    msg->wParam += 100;
    return CallNextHookEx(secondHook, code, removal, data);
}

} // namespace

TEST(MessageQueueTest, RegisteredMessagesAreOnePerNameFromC000Up) {
    const UINT a = RegisterWindowMessageA("GUI-THREAD-EXEC_RQ");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("gui-thread-exec_rq"), a) << "names are compared without case";
    const UINT b = RegisterWindowMessageA("another message");
    EXPECT_NE(b, a);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST(MessageQueueTest, TheThreadsHooksSeeEveryRetrievedMessageInTurn) {
    const DWORD self = GetCurrentThreadId();
    firstHook = SetWindowsHookExA(WH_GETMESSAGE, first, nullptr, self);
    secondHook = SetWindowsHookExA(WH_GETMESSAGE, second, nullptr, self);
    ASSERT_NE(firstHook, nullptr);
    ASSERT_NE(secondHook, nullptr);

    std::thread poster([self] { PostThreadMessageA(self, WM_USER + 1, 1, 0); });
    poster.join();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 101u) << "a hook may change the message";
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(msg.wParam, 101u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "it was removed once";

    ASSERT_EQ(secondSeen.size(), 2u);
    EXPECT_EQ(secondSeen[0].removal, static_cast<WPARAM>(PM_NOREMOVE));
    EXPECT_EQ(secondSeen[1].removal, static_cast<WPARAM>(PM_REMOVE));
    ASSERT_EQ(firstSeen.size(), 2u) << "the chain goes on through CallNextHookEx";
    EXPECT_EQ(firstSeen[1].wParam, 101u) << "the next hook sees the change";

    // Removed hooks see nothing more; a handle is removed once.
    EXPECT_TRUE(UnhookWindowsHookEx(secondHook));
    EXPECT_FALSE(UnhookWindowsHookEx(secondHook));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
    PostThreadMessageA(self, WM_USER + 2, 2, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(secondSeen.size(), 2u);
    EXPECT_EQ(firstSeen.size(), 3u);
    EXPECT_TRUE(UnhookWindowsHookEx(firstHook));
}

TEST(MessageQueueTest, OnlyThreadMessageHooksAreOffered) {
    EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, first, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOOK_NEEDS_HMOD));
    EXPECT_EQ(SetWindowsHookExA(2 /* WH_KEYBOARD */, first, nullptr, GetCurrentThreadId()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_FILTER));
    EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, nullptr, nullptr, GetCurrentThreadId()), nullptr);
}

// As on Windows: a thread that has called no user function has no queue and
// cannot be posted to; its first call (here a peek) makes the queue.
TEST(MessageQueueTest, OnlyAThreadWithAQueueCanBePostedTo) {
    std::atomic<DWORD> id{0};
    std::atomic<int> step{0};
    std::thread target([&] {
        id = GetCurrentThreadId();
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        step = 3;
        while (step != 4)
            std::this_thread::yield();
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
    });
    while (step != 1)
        std::this_thread::yield();
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER + 9, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    step = 2;
    while (step != 3)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 9, 0, 0));
    step = 4;
    target.join();
}

TEST(MessageQueueTest, APostFromAnotherThreadWakesTheThreadsLoop) {
    static std::atomic<int> wakes{0};
    const DWORD self = GetCurrentThreadId();
    MSG created;
    PeekMessageA(&created, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue
    standin::setThreadQueueWakeup(
        self, [](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &wakes);
    std::thread([self] { PostThreadMessageA(self, WM_USER, 0, 0); }).join();
    EXPECT_EQ(wakes, 1);
    std::thread([] { PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0); }).join();
    EXPECT_EQ(wakes, 1) << "a post to another thread wakes only that thread";
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    standin::setThreadQueueWakeup(self, nullptr, nullptr);
    std::thread([self] { PostThreadMessageA(self, WM_USER, 0, 0); }).join();
    EXPECT_EQ(wakes, 1) << "cleared";
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The SDK's GUI-thread execution over the queue and the hook, without the
// engine: this thread is the GUI thread and retrieves messages itself.
TEST(MessageQueueTest, GuiThreadExecutionRunsWorkOnTheGuiThreadAndWaitsForIt) {
    sciter::gui_thread& gui = sciter::gui_thread::instance();
    std::atomic<bool> returned{false};
    bool ranWithoutGui = false;
    EXPECT_FALSE(gui.exec([&] { ranWithoutGui = true; })) << "no GUI thread yet: no wait for ever";
    EXPECT_FALSE(ranWithoutGui);

    gui.install();
    const DWORD self = GetCurrentThreadId();
    std::vector<DWORD> ranOn;
    std::vector<bool> returnedBefore;
    std::thread worker([&] {
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(gui.exec([&] {
                ranOn.push_back(GetCurrentThreadId());
                returnedBefore.push_back(returned);
            }));
        returned = true;
        PostThreadMessageA(self, WM_USER + 5, 0, 0);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 5) {
    }
    worker.join();
    EXPECT_EQ(ranOn, (std::vector<DWORD>{self, self}));
    EXPECT_EQ(returnedBefore, (std::vector<bool>{false, false}));
    EXPECT_TRUE(gui.exec([&] { ranOn.push_back(0); })) << "on the GUI thread itself: at once";
    EXPECT_EQ(ranOn.size(), 3u);

    gui.remove();
    std::thread late([&] { EXPECT_FALSE(gui.exec([] {})); });
    late.join();
}

// The message names the caller's event and callable; the GUI thread runs
// only what this process queued through exec, and each request once.
TEST(MessageQueueTest, GuiThreadExecutionIgnoresMessagesItDidNotQueue) {
    sciter::gui_thread& gui = sciter::gui_thread::instance();
    gui.install();
    const DWORD self = GetCurrentThreadId();
    bool forgedRan = false;
    std::function<void()> forged = [&] { forgedRan = true; };
    HANDLE forgedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(PostThreadMessageA(self, gui.message(), reinterpret_cast<WPARAM>(&forgedEvent),
                                   reinterpret_cast<LPARAM>(&forged)));
    // The same parameters again after a real request has run: stale.
    WPARAM seenEvent = 0;
    LPARAM seenWork = 0;
    int realRuns = 0;
    std::thread worker([&] {
        EXPECT_TRUE(gui.exec([&] { ++realRuns; }));
        PostThreadMessageA(self, WM_USER + 6, 0, 0);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 6) {
        if (msg.message == gui.message()) {
            seenEvent = msg.wParam;
            seenWork = msg.lParam;
        }
    }
    worker.join();
    PostThreadMessageA(self, gui.message(), seenEvent, seenWork);
    PostThreadMessageA(self, WM_USER + 7, 0, 0);
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 7) {
    }
    EXPECT_FALSE(forgedRan) << "a posted address is never called";
    EXPECT_EQ(WaitForSingleObject(forgedEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(realRuns, 1) << "a request runs once";
    CloseHandle(forgedEvent);
    gui.remove();
}

// A GUI thread about to wait for the thread that asks it lets every waiting
// caller go and refuses new requests, so neither waits for the other.
TEST(MessageQueueTest, StoppedGuiThreadLetsWaitingCallersGo) {
    sciter::gui_thread& gui = sciter::gui_thread::instance();
    gui.install();
    std::atomic<int> state{0};
    bool firstRan = true;
    bool laterRan = true;
    std::thread worker([&] {
        state = 1;
        firstRan = gui.exec([] {});
        laterRan = gui.exec([] {});
        state = 2;
    });
    // The first request is queued and never retrieved; the GUI thread stops.
    while (state == 0)
        std::this_thread::yield();
    MSG msg;
    while (!PeekMessageA(&msg, nullptr, gui.message(), gui.message(), PM_NOREMOVE))
        std::this_thread::yield();
    gui.stop();
    worker.join();
    EXPECT_FALSE(firstRan) << "let go without running";
    EXPECT_FALSE(laterRan) << "refused once stopped";
    // Retrieving the old message now runs nothing.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    gui.remove();
}

// A caller that gives a time-out is let go when the GUI thread does not run
// its work by then; the work never runs later.
TEST(MessageQueueTest, GuiThreadExecutionWithATimeOutLetsTheCallerGo) {
    sciter::gui_thread& gui = sciter::gui_thread::instance();
    gui.install();
    std::atomic<bool> ran{false};
    bool answered = true;
    std::thread worker([&] { answered = gui.exec([&] { ran = true; }, 50); });
    worker.join(); // the GUI thread (this one) retrieves nothing meanwhile
    EXPECT_FALSE(answered);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_FALSE(ran) << "work given up on never runs";
    std::thread again([&] { answered = gui.exec([&] { ran = true; }, 60000); });
    while (!ran)
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE)
            std::this_thread::yield();
    again.join();
    EXPECT_TRUE(answered) << "run in time";
    gui.remove();
}
