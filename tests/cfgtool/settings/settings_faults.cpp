/*
 * Replaces four system calls with versions the tests can steer. Each __wrap_ function checks a
 * switch set through settingsfaults and either hands the call to its __real_ counterpart or fakes
 * a failure. The program path is a string guarded by a mutex, and the other switches are atomics.
 * The write and move switches fire once: the call that uses one clears it with exchange. reset()
 * puts all four back, so switches from one test do not carry into the next.
 */
#include "settings_faults.h"

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <mutex>

extern "C" {
DWORD __real_GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
HRESULT __real_SHGetFolderPathA(HWND hwnd, int csidl, HANDLE token, DWORD flags, LPSTR path);
BOOL __real_WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPOVERLAPPED ov);
BOOL __real_MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
}

namespace {
// Guards only programPath; the three bool switches are atomics and need no lock.
std::mutex lock;
std::string programPath;
std::atomic<bool> appDataFails{false};
std::atomic<bool> writeFails{false};
std::atomic<bool> moveInterrupted{false};
} // namespace

namespace settingsfaults {
void setProgramPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    programPath = path;
}
void failAppData(bool on) {
    appDataFails = on;
}
void failNextWriteHalfway() {
    writeFails = true;
}
void interruptNextMove() {
    moveInterrupted = true;
}
void reset() {
    setProgramPath("");
    appDataFails = false;
    writeFails = false;
    moveInterrupted = false;
}
} // namespace settingsfaults

extern "C" {

// As Windows: the length without the terminator, or nSize with a cut,
// terminated path when it does not fit.
DWORD __wrap_GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
    // Copied under the lock so the rest of the call, including the real one, runs without holding
    // it.
    std::string fake;
    {
        std::lock_guard<std::mutex> guard(lock);
        fake = programPath;
    }
    // Only a null module, the running program itself, is faked, and an empty programPath means no
    // fake.
    if (module != nullptr || fake.empty())
        return __real_GetModuleFileNameA(module, path, size);
    if (size == 0)
        return 0;
    // A path that needs the whole buffer or more is cut. For example, a 10-character path with
    // size 10 copies 9 characters plus the terminator and returns 10 with
    // ERROR_INSUFFICIENT_BUFFER, so the caller can tell it was cut.
    if (fake.size() >= size) {
        std::memcpy(path, fake.data(), size - 1);
        path[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(path, fake.c_str(), fake.size() + 1);
    return static_cast<DWORD>(fake.size());
}

HRESULT __wrap_SHGetFolderPathA(HWND hwnd, int csidl, HANDLE token, DWORD flags, LPSTR path) {
    if (appDataFails)
        return E_FAIL;
    return __real_SHGetFolderPathA(hwnd, csidl, token, flags, path);
}

BOOL __wrap_WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPOVERLAPPED ov) {
    // exchange reads and clears in one step, so only one write fails, even when writes happen at
    // the same time.
    if (!writeFails.exchange(false))
        return __real_WriteFile(file, buffer, length, written, ov);
    DWORD half = 0;
    // Really writes the first half, for example 50 of 100 bytes, and reports that count, so a
    // partial file is left behind as on a full disk.
    __real_WriteFile(file, buffer, length / 2, &half, ov);
    if (written != nullptr)
        *written = half;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL __wrap_MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    // Throws before the real move, so the target file is untouched.
    if (moveInterrupted.exchange(false))
        throw settingsfaults::Interrupted{};
    return __real_MoveFileExA(from, to, flags);
}

} // extern "C"
