// Starting programs: WinExec and CreateProcessA. A started program is
// recorded in the machine's process table with how it was started (the call,
// the command line, the application name, its working folder, its show
// state); it does not run. Its process and thread handles are signalled once
// it has left the table.
//
// As on Windows: given an application name, that file is the program (a
// partial name is completed with the current folder; no search, no default
// extension). Otherwise the command line's first token is: a quoted one up to
// its closing quote; an unquoted one is tried prefix by prefix, each blank
// ending one ("/a/Program Files/x.exe" tries "/a/Program.exe" first). A name
// whose file name has no extension gets ".exe" (one that ends in a period
// gets none, and loses the period). A name with a folder is taken as it is;
// a name alone is looked for in the program's own folder, the current
// folder, the system folder, the Windows folder and along PATH. A folder is
// not a program (ERROR_ACCESS_DENIED); a working folder that is not one is
// ERROR_DIRECTORY.
#include "runtime.h"

#include <machine/folder.h>
#include <machine/processes.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What WinExec answers for a program it started (any value above 31).
const UINT kWinExecStarted = 33;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return length > 0 && length < buffer.size() ? std::string(buffer.data(), length) : std::string();
}

std::string programFolder() {
    std::vector<char> buffer(4096);
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    const std::string path(buffer.data(), length);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A full path, as Windows makes one: a partial one is completed with the
// current folder, and "." and ".." elements are resolved by name.
std::string fullPath(const std::string& path) {
    const std::string joined =
        !path.empty() && path[0] == '/' ? path : win32rt::joinPath(currentFolder(), path);
    std::string full = std::filesystem::path(joined).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}

std::string withDefaultExtension(std::string name) {
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
        return name;
    }
    const size_t slash = name.rfind('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        name += ".exe";
    return name;
}

// Finds the program file `name` names (searched for when it is a name alone
// and `search` is set). False with the last error when there is none.
bool findProgram(const std::string& name, bool search, std::string& path) {
    if (name.empty())
        return win32rt::fail(ERROR_FILE_NOT_FOUND, false);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!search || name.find('/') != std::string::npos) {
        path = fullPath(name);
        attributes = GetFileAttributesA(path.c_str());
    } else {
        std::vector<std::string> folders{programFolder(), currentFolder(), machine::systemFolder(),
                                         machine::windowsFolder()};
        for (std::string& folder : win32rt::searchPathFolders())
            folders.push_back(fullPath(folder));
        attributes = win32rt::findInFolders(name, folders, path);
    }
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return win32rt::fail(ERROR_ACCESS_DENIED, false);
    return true;
}

// The program a command line starts (no application name given). The error
// of a failure is that of the last name tried.
bool programOfCommandLine(const std::string& line, std::string& path) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    if (start == line.size())
        return win32rt::fail(ERROR_FILE_NOT_FOUND, false);
    if (line[start] == '"') {
        const size_t close = line.find('"', start + 1);
        const size_t end = close == std::string::npos ? line.size() : close;
        return findProgram(withDefaultExtension(line.substr(start + 1, end - start - 1)), true, path);
    }
    for (size_t i = start + 1; i <= line.size(); ++i) {
        const bool tokenEnds = i == line.size() || isBlank(line[i]);
        if (!tokenEnds || isBlank(line[i - 1]))
            continue;
        if (findProgram(withDefaultExtension(line.substr(start, i - start)), true, path))
            return true;
    }
    return false;
}

// Starts a program as CreateProcess does; false with the last error when it
// cannot be.
bool startProgram(LPCSTR applicationName, LPCSTR commandLine, LPCSTR directory, machine::ProgramStart start,
                  machine::ProcessInfo& started) {
    std::string image;
    if (applicationName != nullptr ? !findProgram(applicationName, false, image)
                                   : !programOfCommandLine(commandLine, image))
        return false;
    std::string folder = currentFolder();
    if (directory != nullptr) {
        folder = fullPath(directory);
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (*directory == '\0' || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return win32rt::fail(ERROR_DIRECTORY, false);
    }
    start.commandLine = commandLine != nullptr ? commandLine : applicationName;
    start.applicationName = applicationName != nullptr ? applicationName : "";
    start.directory = folder;
    started = machine::addStartedProcess(image, std::move(start));
    return true;
}

} // namespace

extern "C" {

UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
    machine::ProgramStart start;
    start.api = machine::StartApi::WinExec;
    start.showCommand = static_cast<int>(uCmdShow);
    machine::ProcessInfo started;
    if (!startProgram(nullptr, lpCmdLine != nullptr ? lpCmdLine : "", nullptr, start, started)) {
        const DWORD error = GetLastError();
        return error <= 31 ? error : 0; // 0: out of resources, the answer for everything else
    }
    return kWinExecStarted;
}

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR lpCurrentDirectory,
                           LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
    if (lpStartupInfo == nullptr || lpProcessInformation == nullptr ||
        (lpApplicationName == nullptr && lpCommandLine == nullptr))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    machine::ProgramStart start;
    start.api = machine::StartApi::CreateProcess;
    start.showCommand =
        (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) != 0 ? lpStartupInfo->wShowWindow : SW_SHOWDEFAULT;
    machine::ProcessInfo started;
    if (!startProgram(lpApplicationName, lpCommandLine, lpCurrentDirectory, start, started))
        return FALSE;
    lpProcessInformation->hProcess = win32rt::startedProcessHandle(started.processId, started.imagePath);
    lpProcessInformation->hThread = win32rt::startedThreadHandle(started.processId);
    lpProcessInformation->dwProcessId = started.processId;
    lpProcessInformation->dwThreadId = started.programStart->threadId;
    return TRUE;
}

} // extern "C"
