/*
 * Base types of the Windows world, shared by the kernel-mode and the user-mode
 * stand-ins so that one program can host the router, the configuration tool
 * and the Wintab library together.
 *
 * Windows is LLP64: DWORD, ULONG and LONG are 32 bits wide here too, never the
 * 64-bit `long` of Linux. Compiles as C and as C++.
 */
#ifndef STANDIN_BASE_TYPES_H
#define STANDIN_BASE_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The widths come from the fixed-size stdint types, never from the host's int or long. */
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char CHAR;
typedef CHAR* PCHAR;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
/* WCHAR is the compiler's wchar_t, which need not be 16 bits as on Windows. */
typedef wchar_t WCHAR;
typedef WCHAR* PWCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef uint8_t UCHAR;
typedef UCHAR* PUCHAR;
typedef uint8_t BYTE;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef USHORT* PUSHORT;
typedef uint16_t WORD;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef uint32_t ULONG;
typedef ULONG* PULONG;
typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
/* The pointer-sized types follow the build's pointer width through intptr_t and uintptr_t. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR* PULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
/* SIZE_T is unsigned and SSIZE_T signed, both pointer-sized. */
typedef ULONG_PTR SIZE_T;
typedef SIZE_T* PSIZE_T;
typedef LONG_PTR SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;

/* BOOL is four bytes and BOOLEAN one, so the two cannot stand for each other inside a structure. */
typedef int32_t BOOL;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef uint8_t BOOLEAN;
typedef BOOLEAN* PBOOLEAN;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;

/* Signed, so that NT_SUCCESS can test the status by its sign. */
typedef int32_t NTSTATUS;
typedef NTSTATUS* PNTSTATUS;
typedef int32_t HRESULT;

#ifndef TRUE
/* Defined only when no earlier header has done so. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef NULL
#ifdef __cplusplus
/* In C++, NULL is nullptr so that it matches pointer overloads only. */
#define NULL nullptr
#else
#define NULL ((void*)0)
#endif
#endif

/* 4 + 2 + 2 + 8 bytes, each field on its natural boundary, so there is no padding and the size is
   16. */
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID, *PGUID, *LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID* PCGUID;

/* Both halves overlay QuadPart; on a little-endian machine, LowPart holds its low 32 bits. */
typedef union _LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _LIST_ENTRY {
    struct _LIST_ENTRY* Flink;
    struct _LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;

/* Any status with the top bit clear counts as success: 0 gives true, and 0x80000000 gives false. */
#define NT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)

/* Evaluates the parameter and discards it, which quiets unused-parameter warnings. */
#define UNREFERENCED_PARAMETER(p) ((void)(p))

#define IN
#define OUT
#define OPTIONAL
#define _In_
#define _In_opt_
#define _Out_
#define _Out_opt_
#define _Inout_
#define _Inout_opt_

#ifdef __cplusplus
/* Picks the C++ or the C form of the static assertion; the message names the type. */
#define STANDIN_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " has the wrong size")
#else
#define STANDIN_ASSERT_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " has the wrong size")
#endif

/* These checks stop the build when a width differs from the one Windows has. */
STANDIN_ASSERT_SIZE(DWORD, 4);
STANDIN_ASSERT_SIZE(LONG, 4);
STANDIN_ASSERT_SIZE(ULONG, 4);
STANDIN_ASSERT_SIZE(BOOLEAN, 1);
STANDIN_ASSERT_SIZE(NTSTATUS, 4);
STANDIN_ASSERT_SIZE(GUID, 16);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_BASE_TYPES_H */
