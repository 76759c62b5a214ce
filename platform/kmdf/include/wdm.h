/*
 * Kernel stand-in: the WDM part of the kernel interface that drivers of this
 * project use. Types, IRQL, pool, IRPs and stack locations, interlocked
 * operations and the run-time library's memory helpers.
 */
#ifndef STANDIN_KMDF_WDM_H
#define STANDIN_KMDF_WDM_H

#include <string.h>

#include "standin/base_types.h"
#include <ntstatus.h>

/* Being static, each translation unit gets its own copy of every FORCEINLINE function, including
   any static local a function declares. */
#define FORCEINLINE static inline
#define NTAPI
/* These IRQL and SAL annotations expand to nothing, so no IRQL rule is checked at compile time;
   the runtime checks IRQL while the code runs. */
#define _IRQL_requires_max_(x)
#define _IRQL_requires_(x)
#define _Use_decl_annotations_
#define _Function_class_(x)
#define POINTER_ALIGNMENT

/* Higher numbers are higher levels. KeRaiseIrql reports a move to a lower level, KeLowerIrql
   reports a move to a higher one, and both still apply the new level. */
typedef UCHAR KIRQL, *PKIRQL;
#define PASSIVE_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
#define HIGH_LEVEL 15

typedef int16_t CSHORT;
typedef ULONG LOGICAL;
typedef CHAR CCHAR;

#ifdef __cplusplus
extern "C" {
#endif

/* IRQL of the calling thread; the stand-in tracks it per thread. */
KIRQL KeGetCurrentIrql(void);
void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql);
void KeLowerIrql(KIRQL NewIrql);

/* Pool. */
typedef enum _POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 } POOL_TYPE;
typedef ULONG64 POOL_FLAGS;
#define POOL_FLAG_NON_PAGED 0x0000000000000040ULL
#define POOL_FLAG_PAGED 0x0000000000000100ULL
/* When failure injection fires, this returns NULL without allocating. Only the POOL_FLAG_PAGED bit
   is looked at: it selects paged pool, and any other flag value gives non-paged pool. */
PVOID ExAllocatePool2(POOL_FLAGS Flags, SIZE_T NumberOfBytes, ULONG Tag);
/* A NULL pointer is ignored. The tag must match the one the block was allocated with, or a report
   is raised before the block is freed. */
void ExFreePoolWithTag(PVOID P, ULONG Tag);

/* Length and MaximumLength count bytes, not characters, and Buffer need not end with a null
   character. */
typedef struct _UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

struct _DEVICE_OBJECT;
struct _DRIVER_OBJECT;
struct _IRP;

typedef struct _IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

typedef NTSTATUS IO_COMPLETION_ROUTINE(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp, PVOID Context);
typedef IO_COMPLETION_ROUTINE* PIO_COMPLETION_ROUTINE;

#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_POWER 0x16
#define IRP_MJ_PNP 0x1b

typedef struct _IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union {
        struct {
            ULONG OutputBufferLength;
            ULONG POINTER_ALIGNMENT InputBufferLength;
            ULONG POINTER_ALIGNMENT IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
    } Parameters;
    struct _DEVICE_OBJECT* DeviceObject;
    PVOID FileObject;
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    PVOID Context;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

/* The stack has a fixed depth of 4. IoGetNextIrpStackLocation reads Stack[CurrentLocation + 1], so
   callers keep CurrentLocation between 0 and 2 when they use it. */
#define IRP_STACK_SIZE 4

typedef struct _IRP {
    CSHORT Type;
    USHORT Size;
    IO_STATUS_BLOCK IoStatus;
    BOOLEAN Cancel;
    CHAR StackCount;
    CHAR CurrentLocation; /* index of the current stack location */
    union {
        PVOID SystemBuffer;
    } AssociatedIrp;
    PVOID UserBuffer;
    IO_STACK_LOCATION Stack[IRP_STACK_SIZE];
} IRP, *PIRP;

/* Example: with CurrentLocation 0 the current location is Stack[0] and the next is Stack[1]. The
   CHAR is cast to int before it is used as an index. */
FORCEINLINE PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp) { return &Irp->Stack[(int)Irp->CurrentLocation]; }
FORCEINLINE PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP Irp) { return &Irp->Stack[(int)Irp->CurrentLocation + 1]; }

typedef struct _DEVICE_OBJECT {
    CSHORT Type;
    USHORT Size;
    struct _DRIVER_OBJECT* DriverObject;
    struct _DEVICE_OBJECT* AttachedDevice;
    PVOID DeviceExtension;
    ULONG Flags;
    CCHAR StackSize;
    ULONG DeviceType;
} DEVICE_OBJECT, *PDEVICE_OBJECT;

typedef NTSTATUS DRIVER_INITIALIZE(struct _DRIVER_OBJECT* DriverObject, PUNICODE_STRING RegistryPath);
typedef DRIVER_INITIALIZE* PDRIVER_INITIALIZE;

typedef struct _DRIVER_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    PVOID DriverExtension;
    UNICODE_STRING DriverName;
    PDRIVER_INITIALIZE DriverInit;
} DRIVER_OBJECT, *PDRIVER_OBJECT;

/* Control codes. */
#define CTL_CODE(DeviceType, Function, Method, Access) \
    (((ULONG)(DeviceType) << 16) | ((ULONG)(Access) << 14) | ((ULONG)(Function) << 2) | (ULONG)(Method))
/* The method fills the low 2 bits of a CTL_CODE value. Example: CTL_CODE(FILE_DEVICE_USB, 0x800,
   METHOD_BUFFERED, FILE_ANY_ACCESS) = 0x220000 | 0x2000 = 0x222000. */
#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
typedef ULONG DEVICE_TYPE;
#define FILE_DEVICE_KEYBOARD 0x0000000b
#define FILE_DEVICE_MOUSE 0x0000000f
#define FILE_DEVICE_USB 0x00000022

/* Memory ordering.
 *
 * Pause points: a driver built with KMDF_PAUSE_POINTS (a test build) reports
 * each access below to the runtime before and after it is made, so that a
 * test can stop a thread there and set up an interleaving (kmdf::PausePoint
 * in kmdf/runtime.h). A barrier is an access of no particular address. In
 * every other build the reports compile to nothing. */
#ifdef KMDF_PAUSE_POINTS
void KmdfPausePointReached(const volatile void* Address, int After);
#define KMDF_PAUSE_BEFORE(Address) KmdfPausePointReached((Address), 0)
#define KMDF_PAUSE_AFTER(Address) KmdfPausePointReached((Address), 1)
#else
/* These expand to ((void)0) rather than to nothing, so that each use is still a valid expression
   statement. */
#define KMDF_PAUSE_BEFORE(Address) ((void)0)
#define KMDF_PAUSE_AFTER(Address) ((void)0)
#endif

#if defined(__SANITIZE_THREAD__)
/* ThreadSanitizer does not model fences: a full read-modify-write stands in. */
FORCEINLINE void KeMemoryBarrier(void) {
    /* Adding 0 leaves the value unchanged but is a sequentially consistent read-modify-write.
       Being static, the variable is shared by all callers within one translation unit. */
    static volatile LONG barrier;
    KMDF_PAUSE_BEFORE(NULL);
    __atomic_fetch_add(&barrier, 0, __ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(NULL);
}
#else
FORCEINLINE void KeMemoryBarrier(void) {
    KMDF_PAUSE_BEFORE(NULL);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(NULL);
}
#endif
/* The acquire load pairs with WriteRelease: writes made before a release store are visible after
   an acquire load that reads the stored value. */
FORCEINLINE LONG ReadAcquire(const volatile LONG* Source) {
    LONG value;
    KMDF_PAUSE_BEFORE(Source);
    value = __atomic_load_n(Source, __ATOMIC_ACQUIRE);
    KMDF_PAUSE_AFTER(Source);
    return value;
}
FORCEINLINE void WriteRelease(volatile LONG* Destination, LONG Value) {
    KMDF_PAUSE_BEFORE(Destination);
    __atomic_store_n(Destination, Value, __ATOMIC_RELEASE);
    KMDF_PAUSE_AFTER(Destination);
}
/* Returns the value held before the exchange. */
FORCEINLINE LONG InterlockedExchange(volatile LONG* Target, LONG Value) {
    LONG old;
    KMDF_PAUSE_BEFORE(Target);
    old = __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(Target);
    return old;
}
/* Returns the new value, so incrementing 0 returns 1, and decrementing 1 returns 0. */
FORCEINLINE LONG InterlockedIncrement(volatile LONG* Addend) {
    LONG value;
    KMDF_PAUSE_BEFORE(Addend);
    value = __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(Addend);
    return value;
}
FORCEINLINE LONG InterlockedDecrement(volatile LONG* Addend) {
    LONG value;
    KMDF_PAUSE_BEFORE(Addend);
    value = __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(Addend);
    return value;
}
/* If the comparison fails, the builtin writes the current value into Comparand; if it succeeds,
   Comparand already equals the old value. Either way the old value is returned. Example:
   *Destination 5, Comparand 5, Exchange 7 stores 7 and returns 5; with *Destination 6 nothing is
   stored and 6 is returned. */
FORCEINLINE LONG InterlockedCompareExchange(volatile LONG* Destination, LONG Exchange, LONG Comparand) {
    KMDF_PAUSE_BEFORE(Destination);
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    KMDF_PAUSE_AFTER(Destination);
    return Comparand;
}
/* A single byte read or written by another thread without a lock. */
FORCEINLINE UCHAR ReadUCharNoFence(const volatile UCHAR* Source) {
    UCHAR value;
    KMDF_PAUSE_BEFORE(Source);
    /* A relaxed load only prevents a torn read; it orders no other memory access. */
    value = __atomic_load_n(Source, __ATOMIC_RELAXED);
    KMDF_PAUSE_AFTER(Source);
    return value;
}
FORCEINLINE void WriteUCharNoFence(volatile UCHAR* Destination, UCHAR Value) {
    KMDF_PAUSE_BEFORE(Destination);
    __atomic_store_n(Destination, Value, __ATOMIC_RELAXED);
    KMDF_PAUSE_AFTER(Destination);
}
FORCEINLINE LONG ReadNoFence(const volatile LONG* Source) {
    LONG value;
    KMDF_PAUSE_BEFORE(Source);
    value = __atomic_load_n(Source, __ATOMIC_RELAXED);
    KMDF_PAUSE_AFTER(Source);
    return value;
}
FORCEINLINE void WriteNoFence(volatile LONG* Destination, LONG Value) {
    KMDF_PAUSE_BEFORE(Destination);
    __atomic_store_n(Destination, Value, __ATOMIC_RELAXED);
    KMDF_PAUSE_AFTER(Destination);
}

/* RtlCopyMemory is memcpy, so its ranges must not overlap; RtlMoveMemory allows overlap.
   RtlFillMemory takes the length before the fill value, the reverse of memset. */
#define RtlCopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
#define RtlMoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
#define RtlZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define RtlFillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))

#define ARGUMENT_PRESENT(p) ((p) != NULL)

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_KMDF_WDM_H */
