// Processes by handle: OpenProcess over the machine's process table and the
// calling process, and the image name of an opened process.
//
// As on Windows: an id that names no process (0, the idle process, among
// them) fails with ERROR_INVALID_PARAMETER; a protected process grants only
// limited query access and synchronisation, anything more is
// ERROR_ACCESS_DENIED; the image-name queries need query access. A handle
// keeps what it was opened on after the process has left the table.
//
// A process of the table is running until it leaves the table (the machine's
// removeProcess is its end): a handle with SYNCHRONIZE access is signalled
// from then on, and a wait on it ends within a few milliseconds of the
// removal. The calling process never ends while it waits on itself.
#include "runtime.h"

#include <psapi.h>

#include <machine/processes.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether a process of the machine's table has ended.
bool processEnded(uint32_t processId) {
    return !machine::findProcess(processId).has_value();
}

class Process : public win32rt::Object {
  public:
    // processId 0: the calling process.
    Process(DWORD access, uint32_t processId, std::string imagePath)
        : access_(access), processId_(processId), imagePath_(std::move(imagePath)) {}
    DWORD access() const { return access_; }
    const std::string& imagePath() const { return imagePath_; }
    bool waitable() const override { return (access_ & SYNCHRONIZE) != 0; }
    bool isSignalled(const win32rt::ThreadRecord*) override {
        return processId_ != 0 && processEnded(processId_);
    }
    // The table is not one of the runtime's objects: waits look at it again.
    bool polled() const override { return processId_ != 0; }

  private:
    DWORD access_;
    uint32_t processId_;
    std::string imagePath_;
};

// The first thread of a program this process started; it ends with its
// process (the program never runs anything of its own).
class ProgramThread : public win32rt::Object {
  public:
    explicit ProgramThread(uint32_t processId) : processId_(processId) {}
    bool waitable() const override { return true; }
    bool isSignalled(const win32rt::ThreadRecord*) override { return processEnded(processId_); }
    bool polled() const override { return true; }

  private:
    uint32_t processId_;
};

// Every access right to a process (PROCESS_ALL_ACCESS).
constexpr DWORD kAllProcessAccess = 0x001F0000 | 0xFFFF;

// What a protected process lets others open it for.
constexpr DWORD kProtectedProcessAccess = PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;

std::string ownImagePath() {
    std::vector<char> buffer(4096);
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::string(buffer.data(), length);
}

// The image path of a process handle opened with query access (or of the
// pseudo-handle of the calling process); sets the last error when there is
// none.
bool imagePathOf(HANDLE process, std::string& path) {
    if (process == GetCurrentProcess()) {
        path = ownImagePath();
        return true;
    }
    const auto object = win32rt::lookupAs<Process>(process);
    if (object == nullptr)
        return win32rt::fail(ERROR_INVALID_HANDLE, false);
    if ((object->access() & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) == 0)
        return win32rt::fail(ERROR_ACCESS_DENIED, false);
    path = object->imagePath();
    return true;
}

} // namespace

namespace win32rt {

HANDLE startedProcessHandle(uint32_t processId, const std::string& imagePath) {
    return insertHandle(std::make_shared<Process>(kAllProcessAccess, processId, imagePath));
}

HANDLE startedThreadHandle(uint32_t processId) {
    return insertHandle(std::make_shared<ProgramThread>(processId));
}

} // namespace win32rt

extern "C" {

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
    (void)bInheritHandle;
    std::string imagePath;
    uint32_t tableId = dwProcessId;
    if (dwProcessId != 0 && dwProcessId == GetCurrentProcessId()) {
        imagePath = ownImagePath();
        tableId = 0;
    } else {
        const auto info = dwProcessId == 0 ? std::nullopt : machine::findProcess(dwProcessId);
        if (!info)
            return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
        if (info->isProtected && (dwDesiredAccess & ~kProtectedProcessAccess) != 0)
            return win32rt::fail(ERROR_ACCESS_DENIED, static_cast<HANDLE>(nullptr));
        imagePath = info->imagePath;
    }
    // Full query access includes the limited one.
    DWORD granted = dwDesiredAccess;
    if ((granted & PROCESS_QUERY_INFORMATION) != 0)
        granted |= PROCESS_QUERY_LIMITED_INFORMATION;
    SetLastError(ERROR_SUCCESS);
    return win32rt::insertHandle(std::make_shared<Process>(granted, tableId, std::move(imagePath)));
}

BOOL WINAPI QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, PDWORD lpdwSize) {
    // Only the Win32 form of the name is known here (no native device paths).
    if (dwFlags != 0 || lpdwSize == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    std::string path;
    if (!imagePathOf(hProcess, path))
        return FALSE;
    if (lpExeName == nullptr || path.size() >= *lpdwSize)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(lpExeName, path.c_str(), path.size() + 1);
    *lpdwSize = static_cast<DWORD>(path.size());
    return TRUE;
}

DWORD WINAPI K32GetProcessImageFileNameA(HANDLE hProcess, LPSTR lpImageFileName, DWORD nSize) {
    std::string path;
    if (!imagePathOf(hProcess, path))
        return 0;
    if (lpImageFileName == nullptr || nSize == 0 || path.size() >= nSize)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    std::memcpy(lpImageFileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

} // extern "C"
