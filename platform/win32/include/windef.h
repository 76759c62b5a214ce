/*
 * Basic Win32 handle and message types, shared by every user-mode header of
 * the stand-in. Compiles as C and as C++.
 */
#ifndef STANDIN_WINDEF_H
#define STANDIN_WINDEF_H

#include "standin/base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#define DECLSPEC_IMPORT
#define DECLSPEC_EXPORT __attribute__((visibility("default")))

/* Each handle type is a pointer to its own one-member struct, so handles of different kinds are
   distinct types: passing an HKEY where an HWND is expected is an error in C++ and a diagnostic in
   C. The int member only keeps the struct from being empty, and nothing reads it. */
#define STANDIN_DECLARE_HANDLE(name) \
    struct name##__ {                \
        int unused;                  \
    };                               \
    typedef struct name##__* name

STANDIN_DECLARE_HANDLE(HWND);
STANDIN_DECLARE_HANDLE(HINSTANCE);
STANDIN_DECLARE_HANDLE(HKEY);
STANDIN_DECLARE_HANDLE(HMONITOR);
STANDIN_DECLARE_HANDLE(HDC);
STANDIN_DECLARE_HANDLE(HICON);
STANDIN_DECLARE_HANDLE(HMENU);
STANDIN_DECLARE_HANDLE(HBRUSH);
STANDIN_DECLARE_HANDLE(HHOOK);
STANDIN_DECLARE_HANDLE(HWINEVENTHOOK);
STANDIN_DECLARE_HANDLE(HDEVNOTIFY_OPAQUE);
STANDIN_DECLARE_HANDLE(HRSRC);
/* HMODULE and HINSTANCE are one type, as are HCURSOR and HICON, so each pair passes between the
   two names without casts; the void* handles below accept any pointer. */
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HKEY* PHKEY;
typedef void* HDEVNOTIFY;
typedef void* HGLOBAL;
typedef void* HLOCAL;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef LONG LSTATUS;
typedef DWORD LCID;
typedef INT_PTR(WINAPI* FARPROC)(void);
typedef UINT* PUINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
/* MAKELONG masks each half to 16 bits before joining them: MAKELONG(0x1234, 0xABCD) builds
   0xABCD1234, and a low half of 0x12345 contributes only 0x2345. */
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
/* HIWORD shifts before it masks, so only bits 16 to 31 count even in a 64-bit value:
   HIWORD(0x1ABCD1234) is 0xABCD. */
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))

#define MAX_PATH 260

#ifndef FIELD_OFFSET
#define FIELD_OFFSET(type, field) ((LONG)__builtin_offsetof(type, field))
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_WINDEF_H */
