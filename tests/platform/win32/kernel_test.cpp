// Kernel objects and waits on one thread: events, semaphores, mutexes,
// named objects, critical sections.
#include <windows.h>

#include <machine/clock.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// An auto-reset event is consumed by one satisfied wait, while a manual-reset event stays
// signalled until ResetEvent. After CloseHandle both handles are invalid.
TEST(Events, AutoResetIsTakenByOneWaitManualResetStays) {
    // Both events start signalled, so the first wait on each succeeds at once.
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    ASSERT_NE(manualEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
    // The handle is already closed, so closing it again fails with ERROR_INVALID_HANDLE, and
    // SetEvent on it fails too.
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(autoEvent));
}

TEST(Semaphores, ReleaseAboveTheMaximumIsRefusedAndChangesNothing) {
    // The count starts at 1 with a maximum of 2.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 2, nullptr);
    ASSERT_NE(semaphore, nullptr);
    LONG previous = -1;
    // 1 + 2 = 3 exceeds the maximum, so the release is refused and previous is left at -1.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1);
    // 1 + 1 = 2 is allowed, and previous reports the old count of 1.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // Two waits take the count from 2 to 0, so the third times out.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // A release count must be at least 1.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(semaphore);

    struct Bad {
        LONG initial, maximum;
    };
    // The refused cases are a maximum of 0, an initial count above the maximum, and a negative
    // initial count.
    for (Bad bad : {Bad{0, 0}, Bad{3, 2}, Bad{-1, 2}}) {
        EXPECT_EQ(CreateSemaphoreA(nullptr, bad.initial, bad.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Waits, MultipleObjectsTellTheHandlesAndTheTimeOutApart) {
    HANDLE events[3];
    for (HANDLE& e : events)
        e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(events[1]);
    SetEvent(events[2]);
    // Only events[1] is consumed, so the next wait still finds events[2].
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1); // the lowest index wins
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);

    // Wait-all takes nothing until every object is signalled.
    SetEvent(events[0]);
    SetEvent(events[1]);
    // events[2] is unsignalled, so wait-all takes nothing; the next line still finds events[0] set
    // and consumes it.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
    SetEvent(events[0]);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

    HANDLE withBad[2] = {events[0], reinterpret_cast<HANDLE>(0x12345)};
    // One bad handle fails the whole wait, even though events[0] is valid.
    EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForMultipleObjects(0, events, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& h : many)
        h = events[0];
    // That is one handle more than MAXIMUM_WAIT_OBJECTS allows.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), WAIT_FAILED);
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST(Mutexes, OwnerMayReenterOthersMayNotRelease) {
    // The creator owns the mutex, so the wait below raises the ownership count to 2 and needs two
    // releases.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // recursion
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(NamedObjects, SecondCreateInTheProcessReachesTheSameObject) {
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Local\\YarvoTestEvent");
    ASSERT_NE(first, nullptr);
    // A newly created named object sets the last error to ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateEventA(nullptr, TRUE, FALSE, "Local\\YarvoTestEvent");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\YarvoTestEvent");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(SetEvent(opened));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // manual reset: stays set

    // A name belongs to one kind of object.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Local\\YarvoTestEvent"), nullptr);
    // A name held by an object of another kind gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    // Gone with its last handle.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\YarvoTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "YarvoNeverCreated"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(CriticalSections, AreRecursive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // RecursionCount is read straight from the structure: the enter and the try-enter make two.
    EXPECT_EQ(cs.RecursionCount, 2);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.RecursionCount, 0);
    DeleteCriticalSection(&cs);
}

TEST(Time, TickCountFollowsTheMachineClock) {
    machine::Clock& clock = machine::Clock::instance();
    // Manual time freezes the tick count, so the difference below is exactly the advance of 1500.
    clock.useManualTime(true);
    const DWORD before = GetTickCount();
    clock.advance(1500);
    EXPECT_EQ(GetTickCount() - before, 1500u);
    // The 32-bit count is the low half of the 64-bit one.
    EXPECT_EQ(GetTickCount64() & 0xFFFFFFFFu, GetTickCount());
    // Real time is restored before the end so later tests do not run on a frozen clock; the
    // local-time checks below use only loose bounds.
    clock.useManualTime(false);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_LE(now.wMilliseconds, 999);
}

} // namespace
