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
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xff00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

/* pszPath receives at most MAX_PATH characters, terminator included. */
HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);

#ifndef UNICODE
#define SHGetFolderPath SHGetFolderPathA
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_SHLOBJ_H */
