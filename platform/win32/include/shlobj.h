/*
 * Shell special folders.
 */
#ifndef STANDIN_SHLOBJ_H
#define STANDIN_SHLOBJ_H

#include "windef.h"
#include "winerror.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CSIDL_APPDATA 0x001a
#define CSIDL_SYSTEM 0x0025
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xff00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

/* pszPath receives at most MAX_PATH characters, terminator included. A
 * folder that does not exist (and is not to be created) answers S_FALSE with
 * an empty path. */
HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
/* TRUE with the folder's path in pszPath (MAX_PATH characters); FALSE when the
 * folder is unknown or does not exist and fCreate is FALSE. */
BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR pszPath, int csidl, BOOL fCreate);

#ifndef UNICODE
#define SHGetFolderPath SHGetFolderPathA
#define SHGetSpecialFolderPath SHGetSpecialFolderPathA
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_SHLOBJ_H */
