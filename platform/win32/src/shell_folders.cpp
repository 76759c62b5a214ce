// Shell special folders. The current user's profile lives in the machine's
// folder: the roaming application-data folder is "<machine>/AppData/Roaming",
// made when first asked for, as every Windows profile has it.
#include "runtime.h"

#include <shlobj.h>

#include <machine/folder.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" {

HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath) {
    if (pszPath == nullptr)
        return E_INVALIDARG;
    pszPath[0] = '\0';
    if (hToken != nullptr)
        return E_INVALIDARG; // only the calling user's own profile is here, not another's or the default one
    if (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT)
        return E_INVALIDARG;
    if ((csidl & ~CSIDL_FLAG_MASK) != CSIDL_APPDATA)
        return E_INVALIDARG;
    std::string path = machine::machineFolder() + "/AppData";
    for (const std::string& folder : {path, path + "/Roaming"})
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(win32rt::errorFromErrno(errno));
    path += "/Roaming";
    if (path.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return S_OK;
}

} // extern "C"
