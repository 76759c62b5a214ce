/*
 * manager.cpp - the Wintab manager entry points.
 *
 * Manager handles are not handed out yet: every entry point answers that
 * nothing was done (0, FALSE or NULL).
 */
#include <windows.h>

#include "wintab_private.h"

#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif

HMGR WINAPI WTMgrOpen(HWND hWnd, UINT wMsgBase) {
    (void)hWnd;
    (void)wMsgBase;
    return NULL;
}

BOOL WINAPI WTMgrClose(HMGR hMgr) {
    (void)hMgr;
    return FALSE;
}

BOOL WINAPI WTMgrContextEnum(HMGR hMgr, WTENUMPROC lpEnumFunc, LPARAM lParam) {
    (void)hMgr;
    (void)lpEnumFunc;
    (void)lParam;
    return FALSE;
}

HWND WINAPI WTMgrContextOwner(HMGR hMgr, HCTX hCtx) {
    (void)hMgr;
    (void)hCtx;
    return NULL;
}

HCTX WINAPI WTMgrDefContext(HMGR hMgr, BOOL fSystem) {
    (void)hMgr;
    (void)fSystem;
    return NULL;
}

HCTX WINAPI WTMgrDefContextEx(HMGR hMgr, UINT wDevice, BOOL fSystem) {
    (void)hMgr;
    (void)wDevice;
    (void)fSystem;
    return NULL;
}

UINT WINAPI WTMgrDeviceConfig(HMGR hMgr, UINT wDevice, HWND hWnd) {
    (void)hMgr;
    (void)wDevice;
    (void)hWnd;
    return 0;
}

WTHOOKPROC WINAPI WTMgrPacketHook(HMGR hMgr, BOOL fInstall, int nType, WTHOOKPROC lpFunc) {
    (void)hMgr;
    (void)fInstall;
    (void)nType;
    (void)lpFunc;
    return NULL;
}

LRESULT WINAPI WTMgrPacketHookDefProc(int nCode, WPARAM wParam, LPARAM lParam, LPWTHOOKPROC lplpFunc) {
    (void)nCode;
    (void)wParam;
    (void)lParam;
    (void)lplpFunc;
    return (LRESULT)E_NOTIMPL;
}

BOOL WINAPI WTMgrExt(HMGR hMgr, UINT wExt, LPVOID lpData) {
    (void)hMgr;
    (void)wExt;
    (void)lpData;
    return FALSE;
}

BOOL WINAPI WTMgrCsrEnable(HMGR hMgr, UINT wCursor, BOOL fEnable) {
    (void)hMgr;
    (void)wCursor;
    (void)fEnable;
    return FALSE;
}

BOOL WINAPI WTMgrCsrButtonMap(HMGR hMgr, UINT wCursor, LPBYTE lpLogBtns, LPBYTE lpSysBtns) {
    (void)hMgr;
    (void)wCursor;
    (void)lpLogBtns;
    (void)lpSysBtns;
    return FALSE;
}

BOOL WINAPI WTMgrCsrPressureBtnMarks(HMGR hMgr, UINT wCsr, DWORD lpNMarks, DWORD lpTMarks) {
    (void)hMgr;
    (void)wCsr;
    (void)lpNMarks;
    (void)lpTMarks;
    return FALSE;
}

BOOL WINAPI WTMgrCsrPressureResponse(HMGR hMgr, UINT wCsr, UINT* lpNResp, UINT* lpTResp) {
    (void)hMgr;
    (void)wCsr;
    (void)lpNResp;
    (void)lpTResp;
    return FALSE;
}

BOOL WINAPI WTMgrCsrExt(HMGR hMgr, UINT wCsr, UINT wExt, LPVOID lpData) {
    (void)hMgr;
    (void)wCsr;
    (void)wExt;
    (void)lpData;
    return FALSE;
}

BOOL WINAPI WTMgrCsrPressureBtnMarksEx(HMGR hMgr, UINT wCsr, UINT* lpNMarks, UINT* lpTMarks) {
    (void)hMgr;
    (void)wCsr;
    (void)lpNMarks;
    (void)lpTMarks;
    return FALSE;
}

BOOL WINAPI WTMgrConfigReplaceExA(HMGR hMgr, BOOL fInstall, LPSTR lpszModule, LPSTR lpszCfgProc) {
    (void)hMgr;
    (void)fInstall;
    (void)lpszModule;
    (void)lpszCfgProc;
    return FALSE;
}

BOOL WINAPI WTMgrConfigReplaceExW(HMGR hMgr, BOOL fInstall, LPWSTR lpszModule, LPSTR lpszCfgProc) {
    (void)hMgr;
    (void)fInstall;
    (void)lpszModule;
    (void)lpszCfgProc;
    return FALSE;
}

HWTHOOK WINAPI WTMgrPacketHookExA(HMGR hMgr, int nType, LPSTR lpszModule, LPSTR lpszHookProc) {
    (void)hMgr;
    (void)nType;
    (void)lpszModule;
    (void)lpszHookProc;
    return NULL;
}

HWTHOOK WINAPI WTMgrPacketHookExW(HMGR hMgr, int nType, LPWSTR lpszModule, LPSTR lpszHookProc) {
    (void)hMgr;
    (void)nType;
    (void)lpszModule;
    (void)lpszHookProc;
    return NULL;
}

BOOL WINAPI WTMgrPacketUnhook(HWTHOOK hHook) {
    (void)hHook;
    return FALSE;
}

LRESULT WINAPI WTMgrPacketHookNext(HWTHOOK hHook, int nCode, WPARAM wParam, LPARAM lParam) {
    (void)hHook;
    (void)nCode;
    (void)wParam;
    (void)lParam;
    return 0;
}
