// Event handles as input descriptors: readable exactly while the event is
// signalled, whoever changes it (this thread, another thread, another
// process of the machine), one descriptor per handle, and nothing readable
// after the handle is closed.
#include "eventually.h"
#include "peer.h"

#include <windows.h>

#include <standin/event_input.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

namespace {

bool readable(int fd) {
    pollfd input{fd, POLLIN, 0};
    return ::poll(&input, 1, 0) == 1 && (input.revents & POLLIN) != 0;
}

// Waits (10 s at most) for the descriptor to become readable.
bool becomesReadable(int fd) {
    pollfd input{fd, POLLIN, 0};
    return ::poll(&input, 1, 10000) == 1 && (input.revents & POLLIN) != 0;
}

// The process's threads that follow named events ("event-watch").
int watchThreads() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            char name[32] = {};
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            if (std::FILE* comm = std::fopen(path.c_str(), "r")) {
                count +=
                    std::fgets(name, sizeof name, comm) != nullptr && std::string(name) == "event-watch\n";
                std::fclose(comm);
            }
        }
        ::closedir(tasks);
    }
    return count;
}

// An event of this process: unnamed, or named (its state in the machine's folder).
struct EventKind {
    const char* label;
    const char* name;
};

void PrintTo(const EventKind& kind, std::ostream* out) {
    *out << kind.label;
}

const EventKind kKinds[] = {{"unnamed", nullptr}, {"named", "yarvo-input-test"}};

class EventInput : public ::testing::TestWithParam<EventKind> {
  protected:
    HANDLE create(BOOL manualReset, BOOL initial) {
        HANDLE event = CreateEventA(nullptr, manualReset, initial, GetParam().name);
        EXPECT_NE(event, nullptr);
        return event;
    }
};

TEST_P(EventInput, ManualResetEventIsReadableFromSetUntilReset) {
    HANDLE event = create(TRUE, FALSE);
    const int fd = standin::eventInputDescriptor(event);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd));
    SetEvent(event);
    EXPECT_TRUE(readable(fd));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(readable(fd)) << "a wait takes nothing from a manual-reset event";
    SetEvent(event);
    ResetEvent(event);
    EXPECT_FALSE(readable(fd)) << "one reset after two sets";
    SetEvent(event);
    EXPECT_TRUE(readable(fd)) << "set again after the reset";
    EXPECT_EQ(standin::eventInputDescriptor(event), fd) << "the same handle, the same descriptor";
    ResetEvent(event);
    EXPECT_FALSE(readable(fd));
    CloseHandle(event);

    HANDLE set = create(TRUE, TRUE);
    EXPECT_TRUE(readable(standin::eventInputDescriptor(set))) << "created signalled";
    CloseHandle(set);
}

// Unlike Windows, the loop's poll takes nothing: the handler's own wait (or
// a reset) takes an auto-reset event's signal.
TEST_P(EventInput, AutoResetEventIsReadableUntilAWaitTakesTheSignal) {
    HANDLE event = create(FALSE, FALSE);
    const int fd = standin::eventInputDescriptor(event);
    ASSERT_GE(fd, 0);
    SetEvent(event);
    EXPECT_TRUE(readable(fd));
    EXPECT_TRUE(readable(fd)) << "polling takes nothing";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(readable(fd));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // A thread waiting on the event takes the signal as it is set.
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForSingleObject(event, 10000); });
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_FALSE(readable(fd)) << "the waiter took the signal";
    CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventInput, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.label); });

// Another handle to the same event has a descriptor of its own; both follow
// the event, and closing one leaves the other working.
TEST(EventInputClose, ClosedHandlesDescriptorIsNeverReadableAgainAndItsNumberStaysTaken) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "yarvo-input-close");
    HANDLE other = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "yarvo-input-close");
    ASSERT_NE(event, nullptr);
    ASSERT_NE(other, nullptr);
    const int fd = standin::eventInputDescriptor(event);
    const int otherFd = standin::eventInputDescriptor(other);
    ASSERT_GE(fd, 0);
    ASSERT_GE(otherFd, 0);
    EXPECT_NE(fd, otherFd);
    SetEvent(other);
    EXPECT_TRUE(readable(fd));
    EXPECT_TRUE(readable(otherFd));

    CloseHandle(event); // while set
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the number stays taken";
    EXPECT_FALSE(readable(fd));
    EXPECT_TRUE(readable(otherFd));
    ResetEvent(other);
    SetEvent(other);
    EXPECT_FALSE(readable(fd)) << "the descriptor no longer follows the event";
    EXPECT_TRUE(readable(otherFd));
    EXPECT_EQ(standin::eventInputDescriptor(event), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_NE(opened, fd);
    ::close(opened);
    CloseHandle(other);
}

TEST(EventInputRefusal, HandlesThatAreNotEventsGiveNoDescriptor) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    const struct {
        const char* label;
        HANDLE handle;
    } cases[] = {{"semaphore", semaphore},          {"mutex", mutex},
                 {"closed event", closed},          {"null", nullptr},
                 {"invalid", INVALID_HANDLE_VALUE}, {"current process", GetCurrentProcess()}};
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(standin::eventInputDescriptor(c.handle), -1) << c.label;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.label;
    }
    CloseHandle(semaphore);
    CloseHandle(mutex);
}

// The product's wake-up: a second instance sets the named event.
TEST(EventInputAcrossProcesses, AnotherProcessSetsResetsAndTakesTheNamedEvent) {
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, "yarvo-input-manual");
    HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, "yarvo-input-auto");
    const int manualFd = standin::eventInputDescriptor(manual);
    const int autoFd = standin::eventInputDescriptor(automatic);
    ASSERT_GE(manualFd, 0);
    ASSERT_GE(autoFd, 0);

    ASSERT_EQ(runPeer("set-event yarvo-input-manual").exitCode, 0);
    EXPECT_TRUE(becomesReadable(manualFd));
    EXPECT_FALSE(readable(autoFd)) << "only the event that was set";
    ASSERT_EQ(runPeer("reset-event yarvo-input-manual").exitCode, 0);
    EXPECT_TRUE(eventually([&] { return !readable(manualFd); }));

    ASSERT_EQ(runPeer("set-event yarvo-input-auto").exitCode, 0);
    EXPECT_TRUE(becomesReadable(autoFd));
    EXPECT_EQ(runPeer("take-event yarvo-input-auto").exitCode, 0);
    EXPECT_TRUE(eventually([&] { return !readable(autoFd); })) << "the other process's wait took the signal";
    EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(manual);
    CloseHandle(automatic);
}

// The thread that follows other processes runs only while a named event has
// a descriptor, and starts again for the next one.
TEST(EventInputAcrossProcesses, WatchingThreadEndsWithTheLastNamedDescriptorAndStartsAgain) {
    HANDLE unnamed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_GE(standin::eventInputDescriptor(unnamed), 0);
    EXPECT_EQ(watchThreads(), 0) << "unnamed events need no watching";
    for (int round = 0; round < 2; ++round) {
        HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "yarvo-input-a");
        HANDLE second = CreateEventA(nullptr, TRUE, FALSE, "yarvo-input-b");
        ASSERT_GE(standin::eventInputDescriptor(first), 0);
        const int fd = standin::eventInputDescriptor(second);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(watchThreads(), 1) << "round " << round;
        CloseHandle(first);
        EXPECT_EQ(watchThreads(), 1) << "a named descriptor is left";
        ASSERT_EQ(runPeer("set-event yarvo-input-b").exitCode, 0);
        EXPECT_TRUE(becomesReadable(fd)) << "round " << round;
        CloseHandle(second);
        // Joined by the close; the system may list it a moment longer.
        EXPECT_TRUE(eventually([] { return watchThreads() == 0; })) << "round " << round;
    }
    CloseHandle(unnamed);
}

TEST(EventInputAcrossProcesses, ProcessEndsWithANamedDescriptorStillOpen) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "yarvo-input-exit");
    const PeerResult peer = runPeer("wait-input yarvo-input-exit");
    EXPECT_EQ(peer.exitCode, 0);
    EXPECT_EQ(peer.output, "readable");
    CloseHandle(event);
}

} // namespace
