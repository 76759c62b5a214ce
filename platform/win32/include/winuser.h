/*
 * User32 of the stand-in: windows and message queues, WinEvent events,
 * monitors, display settings and system metrics, the cursor and icons.
 *
 * Windows belong to the thread that created them; each thread has one
 * message queue. Out-of-context WinEvent callbacks run on the thread that
 * installed the hook while it retrieves messages, as on Windows. Monitors and
 * the foreground window come from the machine's desktop.
 */
#ifndef STANDIN_WINUSER_H
#define STANDIN_WINUSER_H

#include "windef.h"
#include "wingdi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Errors of the window manager (kept here until winerror.h carries them). */
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_INVALID_HOOK_HANDLE
#define ERROR_INVALID_HOOK_HANDLE 1404L
#endif
#ifndef ERROR_INVALID_HOOK_FILTER
#define ERROR_INVALID_HOOK_FILTER 1426L
#endif
#ifndef ERROR_HOOK_NEEDS_HMOD
#define ERROR_HOOK_NEEDS_HMOD 1428L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_MONITOR_HANDLE
#define ERROR_INVALID_MONITOR_HANDLE 1461L
#endif
#ifndef ERROR_INVALID_MSGBOX_STYLE
#define ERROR_INVALID_MSGBOX_STYLE 1438L
#endif

/* ------------------------------------------------------------------------ */
/* Windows and messages.                                                     */

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

/* lpszClassName names the class for CreateWindowExA, either as a string or as an atom made with
   MAKEINTATOM. cbClsExtra and cbWndExtra reserve extra bytes for the class and for each window. */
typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

typedef struct tagWNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;

/* The members list the parameters of CreateWindowExA in reverse, from lpCreateParams, which
   carries lpParam, back to dwExStyle. WM_CREATE hands the window procedure a pointer to this
   record in lParam. */
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

/* An atom travels as a pointer whose value is below 0x10000. MAKEINTATOM(0xC001) is the pointer
   value 0xC001, which IS_INTRESOURCE tells apart from a real string. */
#define MAKEINTATOM(i) ((LPCSTR)((ULONG_PTR)((WORD)(i))))

#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
/* CW_USEDEFAULT is the most negative int, a coordinate or size no caller passes on purpose, so it
   can mean "let the system choose". */
#define CW_USEDEFAULT ((int)0x80000000)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
/* Messages from WM_USER up belong to a window class, and from WM_APP up to the program. The values
   that RegisterWindowMessageA returns lie above both ranges. */
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WM_DEVICECHANGE 0x0219
#define WM_DEVMODECHANGE 0x001B
#define WM_DISPLAYCHANGE 0x007E
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232

/* MAKELPARAM(10, 20) is 0x0014000A, and LOWORD and HIWORD of it give back 10 and 20. */
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

/* Device-change notifications: WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
 * DBT_DEVICEREMOVECOMPLETE and a DEV_BROADCAST_DEVICEINTERFACE (dbt.h) for each
 * device interface of the registered class that arrives or goes. */
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
/* DEVICE_NOTIFY_ALL_INTERFACE_CLASSES is ORed into Flags to hear every interface class rather than
   only the one in the filter. The returned handle goes to UnregisterDeviceNotification. */
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004
HDEVNOTIFY WINAPI RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle);

/* PM_NOREMOVE leaves the message queued, so the next GetMessageA or PeekMessageA returns it again;
   PM_REMOVE takes it out. */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass);
BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* SendMessageA runs the window procedure and returns its result, waiting for the owning thread
   when that is another thread. PostMessageA only queues the message and returns. */
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
/* GetMessageA waits for a message and returns FALSE on WM_QUIT, which ends a message loop. A
   filter of 0 and 0 accepts every message, and the two bounds are inclusive. */
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);

/* Registered messages, and hooks that see every message a thread retrieves
 * from its queue (WH_GETMESSAGE): the hook procedure gets HC_ACTION, whether
 * the message is being removed (PM_REMOVE) or only looked at (PM_NOREMOVE),
 * and the MSG, which it may change before the thread sees it. */
#define WH_GETMESSAGE 3
#define HC_ACTION 0
/* A hook procedure passes the call to CallNextHookEx with its own HHOOK, so that later hooks on
   the thread still see the message, and returns that result. */
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
UINT WINAPI RegisterWindowMessageA(LPCSTR lpString);
HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

HWND WINAPI GetForegroundWindow(void);
BOOL WINAPI SetForegroundWindow(HWND hWnd);

/* Window procedure (subclassing), styles, text, position and visibility. */
#define GWLP_WNDPROC (-4)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
/* WS_OVERLAPPEDWINDOW is 0x00CF0000. WS_CAPTION is WS_BORDER | WS_DLGFRAME, so (style &
   WS_CAPTION) is nonzero even for a bordered window with no caption; test == WS_CAPTION instead. */
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

/* The SWP_ flags are single bits ORed into uFlags. SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER is
   0x0007 and leaves X, Y, cx, cy and hWndInsertAfter unused, as for a show or hide alone. */
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
/* With GWLP_WNDPROC, SetWindowLongPtrA installs a new window procedure and returns the previous
   one. The new procedure passes unhandled messages to the previous one through CallWindowProcA. */
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
/* Negative indexes such as GWL_STYLE and GWL_EXSTYLE select built-in fields, and non-negative ones
   address the cbWndExtra bytes. The LONG forms return a LONG, so a pointer such as the window
   procedure goes through the LONG_PTR forms. */
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
/* nMaxCount counts the terminator and the result excludes it, so a buffer of
   GetWindowTextLengthA(hWnd) + 1 chars holds the whole title. */
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthA(HWND hWnd);
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI IsWindowVisible(HWND hWnd);

#ifdef UNICODE
#else
#define WNDCLASS WNDCLASSA
#define WNDCLASSEX WNDCLASSEXA
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define CreateWindowEx CreateWindowExA
#define DefWindowProc DefWindowProcA
#define PostMessage PostMessageA
#define SendMessage SendMessageA
#define CallWindowProc CallWindowProcA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetWindowText SetWindowTextA
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define SetWindowsHookEx SetWindowsHookExA
#define DispatchMessage DispatchMessageA
#endif

/* ------------------------------------------------------------------------ */
/* WinEvent events.                                                          */

typedef void(CALLBACK* WINEVENTPROC)(HWINEVENTHOOK hWinEventHook, DWORD event, HWND hwnd, LONG idObject,
                                     LONG idChild, DWORD idEventThread, DWORD dwmsEventTime);

/* eventMin and eventMax bound an inclusive range. EVENT_MIN with EVENT_MAX asks for every event,
   and EVENT_SYSTEM_FOREGROUND as both bounds asks for that event alone. */
#define EVENT_MIN 0x00000001
#define EVENT_MAX 0x7FFFFFFF
#define EVENT_SYSTEM_FOREGROUND 0x0003

/* WINEVENT_OUTOFCONTEXT is zero, the default, and combines with the skip flags:
   WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS is 0x0002. Callbacks arrive only during message
   retrieval, so a hooking thread that never calls GetMessageA or PeekMessageA gets none. */
#define WINEVENT_OUTOFCONTEXT 0x0000
#define WINEVENT_SKIPOWNTHREAD 0x0001
#define WINEVENT_SKIPOWNPROCESS 0x0002
#define WINEVENT_INCONTEXT 0x0004

#define OBJID_WINDOW ((LONG)0x00000000)
#define CHILDID_SELF 0

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc,
                                     WINEVENTPROC pfnWinEventProc, DWORD idProcess, DWORD idThread,
                                     DWORD dwFlags);
BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hWinEventHook);

/* ------------------------------------------------------------------------ */
/* Monitors and system metrics.                                              */

#define CCHDEVICENAME 32

#define MONITORINFOF_PRIMARY 0x00000001

/* These flags decide the result when the point, rectangle or window lies on no display: null, the
   primary monitor, or the nearest monitor. */
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002

typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

/* MONITORINFOEXA starts with the four members of MONITORINFO, so its address can be passed as
   LPMONITORINFO. Setting cbSize to sizeof(MONITORINFOEXA) asks GetMonitorInfoA to fill szDevice as
   well. */
typedef struct tagMONITORINFOEXA {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    /* szDevice is sized by CCHDEVICENAME, which is defined here and in wingdi.h with the same 32
       chars. A different value in either header would be a conflicting redefinition. */
    CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;

typedef struct tagMONITORINFOEXW {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    WCHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXW, *LPMONITORINFOEXW;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData);
BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi);
BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags);
HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags);

/* SM_CXSCREEN and SM_CYSCREEN measure the primary display, and the VIRTUAL metrics measure the
   rectangle around all displays. A 1920-wide primary with a 1280-wide display to its left gives
   SM_XVIRTUALSCREEN -1280 and SM_CXVIRTUALSCREEN 3200. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

int WINAPI GetSystemMetrics(int nIndex);

/* Display settings. A device name is the monitor's (MONITORINFOEXA's
 * szDevice); none means the primary display. Each display has the mode in
 * force and the mode stored in the registry. */
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
/* ENUM_REGISTRY_SETTINGS is 0xFFFFFFFE and ENUM_CURRENT_SETTINGS is 0xFFFFFFFF, above any mode
   index. Passing iModeNum 0, 1, 2 and so on lists the modes until the call returns FALSE. */
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

/* CDS_UPDATEREGISTRY also stores the new mode as the registry mode. CDS_TEST only checks that the
   mode would work, and CDS_NORESET stores the mode without applying it yet. */
#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004
#define CDS_GLOBAL 0x00000008
#define CDS_SET_PRIMARY 0x00000010
#define CDS_VIDEOPARAMETERS 0x00000020
#define CDS_ENABLE_UNSAFE_MODES 0x00000100
#define CDS_DISABLE_UNSAFE_MODES 0x00000200
#define CDS_RESET 0x40000000
#define CDS_RESET_EX 0x20000000
#define CDS_NORESET 0x10000000

/* Every failure is negative. DISP_CHANGE_RESTART means the mode takes effect only after a restart. */
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)
#define DISP_CHANGE_BADDUALVIEW (-6)

BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode);
/* Only the members named in lpDevMode->dmFields change. dmPelsWidth 1280 and dmPelsHeight 720 with
   DM_PELSWIDTH | DM_PELSHEIGHT change the resolution and keep the colour depth and frequency. */
LONG WINAPI ChangeDisplaySettingsExA(LPCSTR lpszDeviceName, DEVMODEA* lpDevMode, HWND hwnd, DWORD dwflags,
                                     LPVOID lParam);

/* Show states of a window or a program that is started. */
#define SW_HIDE 0
/* SW_NORMAL equals SW_SHOWNORMAL and SW_MAXIMIZE equals SW_SHOWMAXIMIZED, so a switch may list
   only one of each pair; a second case label with the same value does not compile. */
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

/* ------------------------------------------------------------------------ */
/* Cursor, mouse messages and icons.                                         */

/* The cursor in virtual-screen pixels; it stays on the displays. */
BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
BOOL WINAPI SetCursorPos(int X, int Y);

/* Resources by number, and the program's icons (win32_icon_resource in
 * CMake). An icon from LoadIconA is shared: it stays valid while the program
 * runs, and DestroyIcon leaves it so. */
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
/* MAKEINTRESOURCEA keeps only the low 16 bits. MAKEINTRESOURCEA(101) is the pointer value 0x65,
   which IS_INTRESOURCE accepts because shifting it right by 16 leaves zero, and
   MAKEINTRESOURCEA(0x10065) wraps to the same value. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
BOOL WINAPI DestroyIcon(HICON hIcon);

#ifdef UNICODE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#else
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define LoadIcon LoadIconA
#endif

/* The predefined resource types. */
#define RT_CURSOR MAKEINTRESOURCE(1)
/* Every RT_ type is a small number cast to a string pointer of the build's character width.
   Compare it as a pointer value and never read it as text. */
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_PLUGPLAY MAKEINTRESOURCE(19)
#define RT_VXD MAKEINTRESOURCE(20)
#define RT_ANICURSOR MAKEINTRESOURCE(21)
#define RT_ANIICON MAKEINTRESOURCE(22)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

#ifdef UNICODE
#define MONITORINFOEX MONITORINFOEXW
#define GetMonitorInfo GetMonitorInfoW
#define RegisterDeviceNotification RegisterDeviceNotificationW
#else
#define MONITORINFOEX MONITORINFOEXA
#define GetMonitorInfo GetMonitorInfoA
#define RegisterDeviceNotification RegisterDeviceNotificationA
#define EnumDisplaySettings EnumDisplaySettingsA
#define ChangeDisplaySettingsEx ChangeDisplaySettingsExA
#endif

/* ---- message boxes ----
 * A message box is the machine's (machine/message_boxes.h): it is recorded
 * and answered at once with what the test scripted, else with its first
 * button. */
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
/* MB_ICONERROR, MB_ICONSTOP and MB_ICONHAND are one value, 0x10, so (uType & MB_ICONMASK) ==
   MB_ICONERROR matches all three. */
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
/* The masks split uType into its fields. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, and
   masking it gives 0x4 for the buttons, 0x20 for the icon and 0x100 for the default button. */
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

/* MessageBoxA returns one of these for the chosen button. With MB_YESNO and nothing scripted, the
   first button is chosen, so the call returns IDYES, which is 6. */
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
HWND WINAPI GetDesktopWindow(void);
#ifndef UNICODE
#define MessageBox MessageBoxA
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_WINUSER_H */
