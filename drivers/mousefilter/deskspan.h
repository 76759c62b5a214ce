/*
 * deskspan - mouse filter driver.
 *
 * Sits between the mouse port (or HID mouse) driver and the mouse class
 * driver and marks every mouse packet as addressing the whole virtual desktop,
 * over which the tablet's absolute pointer reports are scaled.
 */
#ifndef DESKSPAN_H
#define DESKSPAN_H

#include <ntddk.h>
#include <wdf.h>
#include <kbdmou.h>
#include <ntdd8042.h>

typedef struct _DEVICE_EXTENSION {
    /* The i8042 interrupt hook installed before ours, and its context. */
    PVOID UpperContext;
    PI8042_MOUSE_ISR UpperIsrHook;

    /* The port driver's routines from the hook request: kept, not called. */
    PI8042_ISR_WRITE_PORT IsrWritePort;
    PVOID CallContext;
    PI8042_QUEUE_PACKET QueueMousePacket;

    /* The mouse class driver's connection; a service routine means connected.
     * Guarded by ConnectionLock: the service callback reads it as one pair
     * while a refused connect may be clearing it. */
    CONNECT_DATA UpperConnectData;

    /* Set while a connect request holds the connection (claimed, being sent
     * down, or done); only one connect can hold it. */
    volatile LONG ConnectClaimed;

    WDFSPINLOCK ConnectionLock;
} DEVICE_EXTENSION, *PDEVICE_EXTENSION;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_EXTENSION, FilterGetData)

DRIVER_INITIALIZE FilterDriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD FilterEvtDeviceAdd;
EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL FilterEvtIoInternalDeviceControl;

VOID FilterDispatchPassThrough(_In_ WDFREQUEST Request, _In_ WDFIOTARGET Target);

BOOLEAN FilterIsrHook(PVOID DeviceExtension, PMOUSE_INPUT_DATA CurrentInput, POUTPUT_PACKET CurrentOutput,
                      UCHAR StatusByte, PUCHAR DataByte, PBOOLEAN ContinueProcessing, PMOUSE_STATE MouseState,
                      PMOUSE_RESET_SUBSTATE ResetSubState);

VOID FilterServiceCallback(_In_ PDEVICE_OBJECT DeviceObject, _In_ PMOUSE_INPUT_DATA InputDataStart,
                           _In_ PMOUSE_INPUT_DATA InputDataEnd, _Inout_ PULONG InputDataConsumed);

#endif /* DESKSPAN_H */
