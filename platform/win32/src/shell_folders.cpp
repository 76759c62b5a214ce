// Shell special folders. The current user's profile lives in the machine's
// folder: the roaming application-data folder is "<machine>/AppData/Roaming",
// made when first asked for, as every Windows profile has it. The system
// folder is the machine's "<machine>/Windows/System32"; it is not made when
// missing unless the caller asks for creation, and a query for it then
// answers as Windows does for any folder that is not there.
#include "runtime.h"

#include <shlobj.h>

#include <machine/folder.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Makes `path` and the folders above it up to `base` (which exists).
HRESULT makeFolders(const std::string& base, const std::string& path) {
    for (size_t next = path.find('/', base.size() + 1);; next = path.find('/', next + 1)) {
        const std::string folder = path.substr(0, next);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(win32rt::errorFromErrno(errno));
        if (next == std::string::npos)
            return S_OK;
    }
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

extern "C" {

HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath) {
    if (pszPath == nullptr)
        return E_INVALIDARG;
    pszPath[0] = '\0';
    if (hToken != nullptr)
        return E_INVALIDARG; // only the calling user's own profile is here, not another's or the default one
    if (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT)
        return E_INVALIDARG;
    const int folder = csidl & ~CSIDL_FLAG_MASK;
    std::string path;
    if (folder == CSIDL_APPDATA) {
        const std::string base = machine::machineFolder();
        path = base + "/AppData/Roaming";
        if (const HRESULT made = makeFolders(base, path); FAILED(made))
            return made;
    } else if (folder == CSIDL_SYSTEM) {
        path = machine::systemFolder();
        if (!isFolder(path)) {
            if ((csidl & CSIDL_FLAG_CREATE) == 0)
                return S_FALSE;
            if (const HRESULT made = makeFolders(machine::machineFolder(), path); FAILED(made))
                return made;
        }
    } else {
        return E_INVALIDARG;
    }
    if (path.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR pszPath, int csidl, BOOL fCreate) {
    const int flags = fCreate != FALSE ? CSIDL_FLAG_CREATE : 0;
    return SHGetFolderPathA(hwndOwner, csidl | flags, nullptr, SHGFP_TYPE_CURRENT, pszPath) == S_OK;
}

} // extern "C"
