/*
 * deskspan - mouse filter driver: connection, i8042 hook and service callback.
 */
#include "deskspan.h"

NTSTATUS FilterDriverEntry(_In_ PDRIVER_OBJECT DriverObject, _In_ PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;

    WDF_DRIVER_CONFIG_INIT(&config, FilterEvtDeviceAdd);
    return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

NTSTATUS FilterEvtDeviceAdd(_In_ WDFDRIVER Driver, _Inout_ PWDFDEVICE_INIT DeviceInit)
{
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_IO_QUEUE_CONFIG queueConfig;
    WDFDEVICE device;
    NTSTATUS status;

    UNREFERENCED_PARAMETER(Driver);

    WdfFdoInitSetFilter(DeviceInit);
    WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_MOUSE);

    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_EXTENSION);
    status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }

    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = device;
    status = WdfSpinLockCreate(&attributes, &FilterGetData(device)->ConnectionLock);
    if (!NT_SUCCESS(status)) {
        return status;
    }

    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoInternalDeviceControl = FilterEvtIoInternalDeviceControl;
    return WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
}

/* Gives the claimed connection back: the class driver's connection is
 * forgotten and a later connect may claim it again. The connection goes
 * first: a connect that claims it next saves its own, which nothing here
 * clears after. */
static VOID FilterReleaseConnection(_In_ PDEVICE_EXTENSION DevExt)
{
    WdfSpinLockAcquire(DevExt->ConnectionLock);
    DevExt->UpperConnectData.ClassDeviceObject = NULL;
    DevExt->UpperConnectData.ClassService = NULL;
    WdfSpinLockRelease(DevExt->ConnectionLock);
    InterlockedExchange(&DevExt->ConnectClaimed, 0);
}

/* The lower driver's answer to the connect: on any failure the connection
 * and the claim are given back before the class driver hears of it. */
static VOID FilterConnectComplete(_In_ WDFREQUEST Request, _In_ WDFIOTARGET Target,
                                  _In_ PWDF_REQUEST_COMPLETION_PARAMS Params, _In_ WDFCONTEXT Context)
{
    PDEVICE_EXTENSION devExt = (PDEVICE_EXTENSION)Context;
    NTSTATUS status = Params->IoStatus.Status;

    UNREFERENCED_PARAMETER(Target);

    if (!NT_SUCCESS(status)) {
        FilterReleaseConnection(devExt);
    }
    WdfRequestCompleteWithInformation(Request, status, Params->IoStatus.Information);
}

/* Takes the mouse class driver's connection and puts our service callback
 * in its place. The connection is saved before the request goes down, so a
 * packet that arrives while the request is on its way finds it; it is given
 * back when the request cannot be sent or the lower driver refuses it, so
 * that a later connect is not refused. */
static VOID FilterConnect(_In_ WDFDEVICE Device, _In_ WDFREQUEST Request)
{
    PDEVICE_EXTENSION devExt = FilterGetData(Device);
    PCONNECT_DATA connectData;
    size_t length;
    NTSTATUS status;

    if (InterlockedCompareExchange(&devExt->ConnectClaimed, 0, 0) != 0) {
        WdfRequestComplete(Request, STATUS_SHARING_VIOLATION);
        return;
    }

    status = WdfRequestRetrieveInputBuffer(Request, sizeof(CONNECT_DATA), (PVOID*)&connectData, &length);
    if (!NT_SUCCESS(status)) {
        WdfRequestComplete(Request, status);
        return;
    }

    /* Two connects at once: only one claims the connection. */
    if (InterlockedCompareExchange(&devExt->ConnectClaimed, 1, 0) != 0) {
        WdfRequestComplete(Request, STATUS_SHARING_VIOLATION);
        return;
    }

    WdfSpinLockAcquire(devExt->ConnectionLock);
    devExt->UpperConnectData.ClassDeviceObject = connectData->ClassDeviceObject;
    devExt->UpperConnectData.ClassService = connectData->ClassService;
    WdfSpinLockRelease(devExt->ConnectionLock);

    connectData->ClassDeviceObject = WdfDeviceWdmGetDeviceObject(Device);
    connectData->ClassService = (PVOID)FilterServiceCallback;

    /* Sent with a completion routine, not sent and forgotten: the filter
     * must learn whether the lower driver took the connection. */
    WdfRequestFormatRequestUsingCurrentType(Request);
    WdfRequestSetCompletionRoutine(Request, FilterConnectComplete, devExt);
    if (!WdfRequestSend(Request, WdfDeviceGetIoTarget(Device), WDF_NO_SEND_OPTIONS)) {
        status = WdfRequestGetStatus(Request);
        FilterReleaseConnection(devExt);
        WdfRequestComplete(Request, status);
    }
}

/* Puts our interrupt hook in front of the one the i8042 port driver was
 * given, and keeps the port driver's routines. */
static VOID FilterHookMouse(_In_ WDFDEVICE Device, _In_ WDFREQUEST Request)
{
    PDEVICE_EXTENSION devExt = FilterGetData(Device);
    PINTERNAL_I8042_HOOK_MOUSE hookMouse;
    size_t length;
    NTSTATUS status;

    status = WdfRequestRetrieveInputBuffer(Request, sizeof(INTERNAL_I8042_HOOK_MOUSE), (PVOID*)&hookMouse, &length);
    if (!NT_SUCCESS(status)) {
        WdfRequestComplete(Request, status);
        return;
    }

    devExt->UpperContext = hookMouse->Context;
    hookMouse->Context = (PVOID)devExt;

    if (hookMouse->IsrRoutine != NULL) {
        devExt->UpperIsrHook = hookMouse->IsrRoutine;
    }
    hookMouse->IsrRoutine = (PI8042_MOUSE_ISR)FilterIsrHook;

    devExt->IsrWritePort = hookMouse->IsrWritePort;
    devExt->CallContext = hookMouse->CallContext;
    devExt->QueueMousePacket = hookMouse->QueueMousePacket;

    FilterDispatchPassThrough(Request, WdfDeviceGetIoTarget(Device));
}

VOID FilterEvtIoInternalDeviceControl(_In_ WDFQUEUE Queue, _In_ WDFREQUEST Request, _In_ size_t OutputBufferLength,
                                      _In_ size_t InputBufferLength, _In_ ULONG IoControlCode)
{
    WDFDEVICE device = WdfIoQueueGetDevice(Queue);

    UNREFERENCED_PARAMETER(OutputBufferLength);
    UNREFERENCED_PARAMETER(InputBufferLength);

    switch (IoControlCode) {
    case IOCTL_INTERNAL_MOUSE_CONNECT:
        FilterConnect(device, Request);
        break;

    case IOCTL_INTERNAL_MOUSE_DISCONNECT:
        /* A filter device is connected once, for its whole life. */
        WdfRequestComplete(Request, STATUS_NOT_IMPLEMENTED);
        break;

    case IOCTL_INTERNAL_I8042_HOOK_MOUSE:
        FilterHookMouse(device, Request);
        break;

    default:
        FilterDispatchPassThrough(Request, WdfDeviceGetIoTarget(device));
        break;
    }
}

VOID FilterDispatchPassThrough(_In_ WDFREQUEST Request, _In_ WDFIOTARGET Target)
{
    WDF_REQUEST_SEND_OPTIONS options;

    WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_SEND_AND_FORGET);
    if (!WdfRequestSend(Request, Target, &options)) {
        WdfRequestComplete(Request, WdfRequestGetStatus(Request));
    }
}

BOOLEAN FilterIsrHook(PVOID DeviceExtension, PMOUSE_INPUT_DATA CurrentInput, POUTPUT_PACKET CurrentOutput,
                      UCHAR StatusByte, PUCHAR DataByte, PBOOLEAN ContinueProcessing, PMOUSE_STATE MouseState,
                      PMOUSE_RESET_SUBSTATE ResetSubState)
{
    PDEVICE_EXTENSION devExt = (PDEVICE_EXTENSION)DeviceExtension;
    BOOLEAN retVal = TRUE;

    if (devExt->UpperIsrHook != NULL) {
        retVal = (*devExt->UpperIsrHook)(devExt->UpperContext, CurrentInput, CurrentOutput, StatusByte, DataByte,
                                         ContinueProcessing, MouseState, ResetSubState);
        if (!retVal || !(*ContinueProcessing)) {
            return retVal;
        }
    }

    *ContinueProcessing = TRUE;
    return retVal;
}

VOID FilterServiceCallback(_In_ PDEVICE_OBJECT DeviceObject, _In_ PMOUSE_INPUT_DATA InputDataStart,
                           _In_ PMOUSE_INPUT_DATA InputDataEnd, _Inout_ PULONG InputDataConsumed)
{
    PDEVICE_EXTENSION devExt = FilterGetData(WdfWdmDeviceGetWdfDeviceHandle(DeviceObject));
    CONNECT_DATA connection;
    PMOUSE_INPUT_DATA packet;

    for (packet = InputDataStart; packet < InputDataEnd; packet++) {
        packet->Flags |= MOUSE_VIRTUAL_DESKTOP;
    }

    /* The class driver's device object and service routine, as one pair: a
     * connect refused meanwhile clears both, never one of them alone. */
    WdfSpinLockAcquire(devExt->ConnectionLock);
    connection = devExt->UpperConnectData;
    WdfSpinLockRelease(devExt->ConnectionLock);
    if (connection.ClassService == NULL) {
        /* No class driver is connected: nothing takes the packets. */
        *InputDataConsumed = 0;
        return;
    }
    (*(PSERVICE_CALLBACK_ROUTINE)connection.ClassService)(connection.ClassDeviceObject, InputDataStart,
                                                          InputDataEnd, InputDataConsumed);
}
