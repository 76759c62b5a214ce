// Named objects and the registry across two processes of one machine.
#include "peer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The test expects the peer to exit 1 while no handle holds the name, 0 while this process holds
// it, and 1 again after the last handle closes, so the named mutex lives only as long as some
// handle to it.
TEST(AcrossProcesses, NamedMutexOfOneProcessExistsForTheNext) {
    const char* name = "Local\\YarvoCfgTool-single-instance";
    EXPECT_EQ(runPeer(std::string("mutex-exists '") + name + "'").exitCode, 1);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(mutex, nullptr);
    // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows that the first peer's check left no
    // mutex of this name behind.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(runPeer(std::string("mutex-exists '") + name + "'").exitCode, 0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_EQ(runPeer(std::string("mutex-exists '") + name + "'").exitCode, 1);
}

TEST(AcrossProcesses, NamedEventSetByAnotherProcessEndsAWait) {
    // bManualReset FALSE makes it auto-reset, and it starts unsignalled, so the zero-timeout wait
    // below must time out.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "YarvoWakeUp");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // The peer runs on its own thread so this thread can already be blocked in the wait when the
    // peer sets the event; the 10000 ms limit keeps a failed peer from hanging the test.
    std::thread peer([] { EXPECT_EQ(runPeer("set-event YarvoWakeUp").exitCode, 0); });
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    peer.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // auto reset: taken by the wait
    CloseHandle(event);
    EXPECT_EQ(runPeer("set-event YarvoWakeUp").exitCode, 1); // gone with its last handle
}

// Writes in this process and reads in a peer, then the reverse, giving the key path and value name
// in another letter case to show the registry matches both without regard to case.
TEST(AcrossProcesses, RegistryValueWrittenByOneProcessIsReadByTheNext) {
    const char* subKey = "Software\\Velkorin\\YarvoCfgTool\\General";
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // REG_CREATED_NEW_KEY needs the key to be absent before the test, so a key left from an
    // earlier run fails this check.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const char display[] = "\\\\.\\DISPLAY2";
    // sizeof display counts the terminating null, so the stored REG_SZ data includes it.
    ASSERT_EQ(RegSetValueExA(key, "TargetDisplay", 0, REG_SZ, reinterpret_cast<const BYTE*>(display), sizeof display),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const PeerResult read = runPeer(std::string("reg-read '") + subKey + "' TargetDisplay");
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, display);

    // And the other way round, with the value name in another letter case.
    ASSERT_EQ(runPeer(std::string("reg-write '") + subKey + "' targetdisplay '\\\\.\\DISPLAY1'").exitCode, 0);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\velkorin\\yarvocfgtool\\general", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char text[64] = {};
    // size goes in as the buffer's capacity and comes back as the bytes written; the zeroed buffer
    // keeps text terminated.
    DWORD size = sizeof text;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "TargetDisplay", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(text, "\\\\.\\DISPLAY1");
    RegCloseKey(key);
}

} // namespace
