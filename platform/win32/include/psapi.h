/*
 * Process status: the image file of a process.
 */
#ifndef STANDIN_PSAPI_H
#define STANDIN_PSAPI_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

DWORD WINAPI K32GetProcessImageFileNameA(HANDLE hProcess, LPSTR lpImageFileName, DWORD nSize);
#define GetProcessImageFileNameA K32GetProcessImageFileNameA

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_PSAPI_H */
