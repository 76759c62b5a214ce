/*
 * The mouse class interface: the connection between the mouse class driver
 * and the drivers below it (connect, the class service callback, the mouse
 * packets) and the i8042 port driver's mouse hook. Shared by the kernel
 * stand-in's ntddmou.h, kbdmou.h and ntdd8042.h and by the machine's mouse
 * class and port drivers. Values and layouts are those Windows documents.
 */
#ifndef STANDIN_MOUSE_CLASS_H
#define STANDIN_MOUSE_CLASS_H

#include "standin/base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _DEVICE_OBJECT;

/* CTL_CODE(FILE_DEVICE_MOUSE, function, METHOD_NEITHER, FILE_ANY_ACCESS) */
#define IOCTL_INTERNAL_MOUSE_CONNECT 0x000F0203UL    /* function 0x0080 */
#define IOCTL_INTERNAL_MOUSE_DISCONNECT 0x000F0403UL /* function 0x0100 */
#define IOCTL_INTERNAL_MOUSE_ENABLE 0x000F0803UL     /* function 0x0200 */
#define IOCTL_INTERNAL_MOUSE_DISABLE 0x000F1003UL    /* function 0x0400 */
#define IOCTL_INTERNAL_I8042_HOOK_MOUSE 0x000F3FC3UL /* function 0x0FF0 */

typedef struct _MOUSE_INPUT_DATA {
    USHORT UnitId;
    USHORT Flags;
    union {
        ULONG Buttons;
        struct {
            USHORT ButtonFlags;
            USHORT ButtonData;
        } s;
    } u;
    ULONG RawButtons;
    LONG LastX;
    LONG LastY;
    ULONG ExtraInformation;
} MOUSE_INPUT_DATA, *PMOUSE_INPUT_DATA;

/* MOUSE_INPUT_DATA.Flags */
#define MOUSE_MOVE_RELATIVE 0x0000
#define MOUSE_MOVE_ABSOLUTE 0x0001
#define MOUSE_VIRTUAL_DESKTOP 0x0002
#define MOUSE_ATTRIBUTES_CHANGED 0x0004
#define MOUSE_MOVE_NOCOALESCE 0x0008

/* The class driver's device and its service callback. */
typedef struct _CONNECT_DATA {
    struct _DEVICE_OBJECT* ClassDeviceObject;
    PVOID ClassService;
} CONNECT_DATA, *PCONNECT_DATA;

/* The class service callback: (class device, first packet, end of packets,
 * packets consumed). */
typedef VOID (*PSERVICE_CALLBACK_ROUTINE)(PVOID NormalContext, PVOID SystemArgument1, PVOID SystemArgument2,
                                          PVOID SystemArgument3);

typedef enum _MOUSE_STATE { MouseIdle, XMovement, YMovement, ZMovement, MouseExpectingACK, MouseResetting } MOUSE_STATE,
    *PMOUSE_STATE;

typedef enum _MOUSE_RESET_SUBSTATE {
    ExpectingReset,
    ExpectingResetId,
    ExpectingGetDeviceIdACK,
    ExpectingGetDeviceIdValue
} MOUSE_RESET_SUBSTATE, *PMOUSE_RESET_SUBSTATE;

typedef struct _OUTPUT_PACKET {
    PUCHAR Bytes;
    ULONG CurrentByte;
    ULONG ByteCount;
    UCHAR State;
} OUTPUT_PACKET, *POUTPUT_PACKET;

typedef BOOLEAN (*PI8042_MOUSE_ISR)(PVOID IsrContext, PMOUSE_INPUT_DATA CurrentInput, POUTPUT_PACKET CurrentOutput,
                                    UCHAR StatusByte, PUCHAR Byte, PBOOLEAN ContinueProcessing,
                                    PMOUSE_STATE MouseState, PMOUSE_RESET_SUBSTATE ResetSubState);
typedef NTSTATUS (*PI8042_ISR_WRITE_PORT)(PVOID Context, UCHAR Value);
typedef VOID (*PI8042_QUEUE_PACKET)(PVOID Context);

typedef struct _INTERNAL_I8042_HOOK_MOUSE {
    PVOID Context;
    PI8042_MOUSE_ISR IsrRoutine;
    PI8042_ISR_WRITE_PORT IsrWritePort;
    PI8042_QUEUE_PACKET QueueMousePacket;
    PVOID CallContext;
} INTERNAL_I8042_HOOK_MOUSE, *PINTERNAL_I8042_HOOK_MOUSE;

STANDIN_ASSERT_SIZE(MOUSE_INPUT_DATA, 24);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_MOUSE_CLASS_H */
