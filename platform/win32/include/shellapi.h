/*
 * Shell services of the stand-in: starting a program through the shell.
 *
 * ShellExecuteA records every program it starts in the machine's process
 * table, with its verb, parameters and show state; the program itself does
 * not run. As on Windows the result is a value above 32 on success and an
 * error value of 32 or less otherwise (the SE_ERR_ codes, or 0 when the
 * system is out of resources).
 */
#ifndef STANDIN_SHELLAPI_H
#define STANDIN_SHELLAPI_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_DLLNOTFOUND 32
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_SHELLAPI_H */
