// A second process of the same machine for the multi-process tests. It
// inherits YARVO_MACHINE_DIR from the test that starts it.
//   win32_peer mutex-exists NAME        exit 0 when the mutex existed, 1 when not
//   win32_peer reg-read SUBKEY VALUE    prints the HKCU string value, exit 1 when missing
//   win32_peer reg-write SUBKEY VALUE TEXT
//   win32_peer set-event NAME           sets an existing named event
//   win32_peer reset-event NAME         resets an existing named event
//   win32_peer take-event NAME          waits on an existing named event with a
//                                       time-out of 0: exit 0 when the wait was
//                                       satisfied, 3 when it timed out
//   win32_peer wait-input NAME          opens a named event, takes its input
//                                       descriptor and polls it (10 s at most):
//                                       prints "readable" or "timeout"; leaves
//                                       without closing the handle
//   win32_peer trace-level              prints the trace level read at start-up
#include <windows.h>

#include <fxtrace_compat.h>
#include <standin/event_input.h>

#include <poll.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const char* command = argv[1];
    if (std::strcmp(command, "mutex-exists") == 0 && argc == 3) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[2]);
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (mutex == nullptr)
            return 2;
        CloseHandle(mutex);
        return existed ? 0 : 1;
    }
    if (std::strcmp(command, "reg-read") == 0 && argc == 4) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 1;
        char text[512] = {};
        DWORD size = sizeof text - 1;
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExA(key, argv[3], nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return 1;
        std::fputs(text, stdout);
        return 0;
    }
    if (std::strcmp(command, "reg-write") == 0 && argc == 5) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return 2;
        const LSTATUS status = RegSetValueExA(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                                              static_cast<DWORD>(std::strlen(argv[4]) + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? 0 : 2;
    }
    if ((std::strcmp(command, "set-event") == 0 || std::strcmp(command, "reset-event") == 0 ||
         std::strcmp(command, "take-event") == 0) &&
        argc == 3) {
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, argv[2]);
        if (event == nullptr)
            return 1;
        int code = 2;
        if (command[0] == 's') {
            code = SetEvent(event) ? 0 : 2;
        } else if (command[0] == 'r') {
            code = ResetEvent(event) ? 0 : 2;
        } else {
            const DWORD result = WaitForSingleObject(event, 0);
            code = result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 3 : 2;
        }
        CloseHandle(event);
        return code;
    }
    if (std::strcmp(command, "wait-input") == 0 && argc == 3) {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
        if (event == nullptr)
            return 1;
        pollfd input{standin::eventInputDescriptor(event), POLLIN, 0};
        if (input.fd < 0)
            return 2;
        std::fputs(::poll(&input, 1, 10000) == 1 ? "readable" : "timeout", stdout);
        return 0; // the handle stays open as the process ends
    }
    if (std::strcmp(command, "trace-level") == 0) {
        // A program that traces links the trace output, which reads the
        // level at start-up; this call writes nothing.
        FX::fxtraceCompat(~0u, "%s", "");
        std::printf("%u", FX::fxTraceLevel);
        return 0;
    }
    return 2;
}
