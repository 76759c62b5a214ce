// Starting programs through the shell. A started program is recorded in the
// machine's process table with how it was started; it does not run.
//
// As on Windows: the file is found first (a name without a folder in the
// working directory, or the current one, then along PATH); a file that is
// missing answers SE_ERR_FNF, one whose folder is missing SE_ERR_PNF. Then
// the verb: none or "open" starts the program, "runas" asks the user for
// elevation (a refusal answers SE_ERR_ACCESSDENIED with ERROR_CANCELLED as
// the last error), any other verb has no association (SE_ERR_NOASSOC), and
// so has a folder, which is not a program. Success is a value above 32.
#include "runtime.h"

#include <shellapi.h>

#include <machine/processes.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32rt {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::vector<std::string> searchPathFolders() {
    std::vector<std::string> out;
    const char* search = std::getenv("PATH");
    const std::string folders = search != nullptr ? search : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        if (end > start)
            out.push_back(folders.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

DWORD findInFolders(const std::string& name, const std::vector<std::string>& folders, std::string& path) {
    for (const std::string& folder : folders) {
        const std::string candidate = joinPath(folder, name);
        const DWORD attributes = GetFileAttributesA(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            path = candidate;
            return attributes;
        }
    }
    return fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
}

} // namespace win32rt

namespace {

// The value ShellExecute answers for a program it started.
const uintptr_t kStarted = 42;

HINSTANCE shellResult(uintptr_t value, DWORD error) {
    SetLastError(error);
    return reinterpret_cast<HINSTANCE>(value);
}

// Finds the file the shell would start. Returns the attributes of the path
// it settled on (INVALID_FILE_ATTRIBUTES with the last error when none).
DWORD findFile(const char* file, const char* directory, std::string& path) {
    const std::string name(file);
    const std::string base = directory != nullptr && *directory != '\0' ? directory : "";
    if (name.find('/') != std::string::npos) {
        path = name[0] == '/' || base.empty() ? name : win32rt::joinPath(base, name);
        return GetFileAttributesA(path.c_str());
    }
    std::vector<std::string> folders{base};
    for (std::string& folder : win32rt::searchPathFolders())
        folders.push_back(std::move(folder));
    return win32rt::findInFolders(name, folders, path);
}

} // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd) {
    (void)hwnd;
    if (lpFile == nullptr || *lpFile == '\0')
        return shellResult(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    std::string path;
    const DWORD attributes = findFile(lpFile, lpDirectory, path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            return shellResult(SE_ERR_PNF, error);
        if (error == ERROR_ACCESS_DENIED)
            return shellResult(SE_ERR_ACCESSDENIED, error);
        return shellResult(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return shellResult(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);

    const std::string verb = lpOperation != nullptr ? lpOperation : "";
    const std::string lowerVerb = win32rt::lowerAscii(verb);
    machine::ShellStart start;
    if (lowerVerb == "runas") {
        if (!machine::elevationAccepted())
            return shellResult(SE_ERR_ACCESSDENIED, ERROR_CANCELLED);
        start.elevated = true;
    } else if (!lowerVerb.empty() && lowerVerb != "open") {
        return shellResult(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    }
    start.verb = verb;
    start.parameters = lpParameters != nullptr ? lpParameters : "";
    start.directory = lpDirectory != nullptr ? lpDirectory : "";
    start.showCommand = nShowCmd;
    machine::addShellProcess(path, start);
    return shellResult(kStarted, ERROR_SUCCESS);
}

} // extern "C"
