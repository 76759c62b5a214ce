/*
 * padrelay: driver entry, device add, hardware preparation, power
 * transitions and the dispatch of the HID minidriver requests.
 */
#include "router.h"

// Registers RouterEvtDeviceAdd for each new device, along with a cleanup callback for the driver
// object that has nothing to release.
NTSTATUS RouterDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_OBJECT_ATTRIBUTES attributes;

    WDF_DRIVER_CONFIG_INIT(&config, RouterEvtDeviceAdd);
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.EvtCleanupCallback = RouterEvtDriverContextCleanup;
    return WdfDriverCreate(DriverObject, RegistryPath, &attributes, &config, WDF_NO_HANDLE);
}

VOID RouterEvtDriverContextCleanup(WDFOBJECT Driver)
{
    UNREFERENCED_PARAMETER(Driver);
}

NTSTATUS RouterEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit)
{
    NTSTATUS status;
    WDF_PNPPOWER_EVENT_CALLBACKS pnpPowerCallbacks;
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_IO_QUEUE_CONFIG queueConfig;
    WDF_DPC_CONFIG dpcConfig;
    WDF_WORKITEM_CONFIG workItemConfig;
    WDFDEVICE device;
    PDEVICE_EXTENSION deviceExtension;

    UNREFERENCED_PARAMETER(Driver);

    // The device is created as a filter, so requests this driver does not complete go on to the
    // device below it, the target that WdfDeviceGetIoTarget returns.
    WdfFdoInitSetFilter(DeviceInit);

    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&pnpPowerCallbacks);
    pnpPowerCallbacks.EvtDevicePrepareHardware = RouterEvtDevicePrepareHardware;
    pnpPowerCallbacks.EvtDeviceD0Entry = RouterEvtDeviceD0Entry;
    pnpPowerCallbacks.EvtDeviceD0Exit = RouterEvtDeviceD0Exit;
    WdfDeviceInitSetPnpPowerEventCallbacks(DeviceInit, &pnpPowerCallbacks);

    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_EXTENSION);
    status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
    if (!NT_SUCCESS(status))
        return status;
    deviceExtension = GetDeviceExtension(device);
    deviceExtension->Device = device;

    // Every HID minidriver request arrives on this default queue, in parallel, and goes through
    // RouterEvtIoInternalDeviceControl.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoInternalDeviceControl = RouterEvtIoInternalDeviceControl;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
    if (!NT_SUCCESS(status))
        return status;

    // Reads wait in this manual queue until RouterEvtDeliverDpc pairs each one with a single
    // report. The queue is not power-managed, so the framework does not stop it when the device
    // leaves D0.
    WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, WdfIoQueueDispatchManual);
    queueConfig.PowerManaged = WdfFalse;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &deviceExtension->ReadQueue);
    if (!NT_SUCCESS(status))
        return status;

    /* The report queue and its lock belong to the device and go with it. */
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = device;
    status = WdfCollectionCreate(&attributes, &deviceExtension->ReportFifo);
    if (!NT_SUCCESS(status))
        return status;

    // RouterEvtDeliverDpc hands queued reports to waiting reads; it is queued after each packet
    // and after each read arrives.
    WDF_DPC_CONFIG_INIT(&dpcConfig, RouterEvtDeliverDpc);
    dpcConfig.AutomaticSerialization = TRUE;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = device;
    status = WdfDpcCreate(&dpcConfig, &attributes, &deviceExtension->DeliverDpc);
    if (!NT_SUCCESS(status))
        return status;

    /* One work item serves every command 10 of the device. */
    WDF_WORKITEM_CONFIG_INIT(&workItemConfig, RouterEvtModeSwitchWorkItem);
    // Without automatic serialization, the framework does not synchronize this work item with the
    // device's other callbacks.
    workItemConfig.AutomaticSerialization = FALSE;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = device;
    status = WdfWorkItemCreate(&workItemConfig, &attributes, &deviceExtension->ModeSwitchWorkItem);
    if (!NT_SUCCESS(status))
        return status;

    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = device;
    // Lock guards the report queue, the Delivering flag, the calibration matrices and the pressure
    // curve; both the read path and the DPC take it.
    status = WdfSpinLockCreate(&attributes, &deviceExtension->Lock);
    if (!NT_SUCCESS(status))
        return status;

    // Until these settings change, pen reports are forwarded with raw coordinates, only clamped,
    // and raw pressure.
    deviceExtension->ForwardPenReports = TRUE;
    deviceExtension->CalibrationEnabled = FALSE;
    deviceExtension->PressureCurveEnabled = FALSE;
    RouterZeroCalibration(deviceExtension);
    return STATUS_SUCCESS;
}

// Runs on every start. The USB target is created only once, but the configuration, interface,
// descriptor, maxima, pipe and continuous reader are set up again each time.
NTSTATUS RouterEvtDevicePrepareHardware(WDFDEVICE Device, WDFCMRESLIST ResourcesRaw,
                                        WDFCMRESLIST ResourcesTranslated)
{
    NTSTATUS status;
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(Device);
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS configParams;
    WDF_USB_CONTINUOUS_READER_CONFIG readerConfig;

    UNREFERENCED_PARAMETER(ResourcesRaw);
    UNREFERENCED_PARAMETER(ResourcesTranslated);

    /* The USB target is created once and reused after a stop. */
    if (deviceExtension->UsbDevice == NULL) {
        status = WdfUsbTargetDeviceCreate(Device, WDF_NO_OBJECT_ATTRIBUTES, &deviceExtension->UsbDevice);
        if (!NT_SUCCESS(status))
            return status;
    }

    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE(&configParams);
    status = WdfUsbTargetDeviceSelectConfig(deviceExtension->UsbDevice, WDF_NO_OBJECT_ATTRIBUTES, &configParams);
    if (!NT_SUCCESS(status))
        return status;
    deviceExtension->UsbInterface = configParams.Types.SingleInterface.ConfiguredUsbInterface;

    WdfUsbTargetDeviceGetDeviceDescriptor(deviceExtension->UsbDevice, &deviceExtension->DeviceDescriptor);
    RouterSetLogicalMaxima(deviceExtension);

    WDF_USB_PIPE_INFORMATION_INIT(&deviceExtension->PipeInfo);
    // Pipe 0 of the single configured interface carries the tablet's packets, and the start fails
    // without it.
    deviceExtension->InterruptPipe =
        WdfUsbInterfaceGetConfiguredPipe(deviceExtension->UsbInterface, 0, &deviceExtension->PipeInfo);
    if (deviceExtension->InterruptPipe == NULL)
        return STATUS_INVALID_DEVICE_STATE;
    // Lets reads whose length is not a multiple of the pipe's maximum packet size through, with no
    // framework check on their length.
    WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(deviceExtension->InterruptPipe);

    // Each read asks for one maximum-sized packet and completes into RouterEvtReadComplete, with
    // deviceExtension as context. The reader only begins when D0 entry starts the pipe's target.
    WDF_USB_CONTINUOUS_READER_CONFIG_INIT(&readerConfig, RouterEvtReadComplete, deviceExtension,
                                          deviceExtension->PipeInfo.MaximumPacketSize);
    return WdfUsbTargetPipeConfigContinuousReader(deviceExtension->InterruptPipe, &readerConfig);
}

// Starting the pipe's I/O target starts the continuous reader, and a failure here fails the
// power-up.
NTSTATUS RouterEvtDeviceD0Entry(WDFDEVICE Device, WDF_POWER_DEVICE_STATE PreviousState)
{
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(Device);

    UNREFERENCED_PARAMETER(PreviousState);
    return WdfIoTargetStart(WdfUsbTargetPipeGetIoTarget(deviceExtension->InterruptPipe));
}

NTSTATUS RouterEvtDeviceD0Exit(WDFDEVICE Device, WDF_POWER_DEVICE_STATE TargetState)
{
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(Device);

    UNREFERENCED_PARAMETER(TargetState);
    // WdfIoTargetCancelSentIo cancels the reads already pending on the pipe; D0 entry starts the
    // reader again.
    WdfIoTargetStop(WdfUsbTargetPipeGetIoTarget(deviceExtension->InterruptPipe), WdfIoTargetCancelSentIo);
    return STATUS_SUCCESS;
}

VOID RouterEvtIoInternalDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                      size_t InputBufferLength, ULONG IoControlCode)
{
    NTSTATUS status;
    // complete stays TRUE unless the request was handed on, either as a read parked in ReadQueue
    // or as an idle notification sent down. Every other outcome, failures and unknown codes
    // included, completes here with status.
    BOOLEAN complete = TRUE;
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(WdfIoQueueGetDevice(Queue));

    UNREFERENCED_PARAMETER(OutputBufferLength);
    UNREFERENCED_PARAMETER(InputBufferLength);

    switch (IoControlCode) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR:
        status = RouterGetHidDescriptor(Request);
        break;
    case IOCTL_HID_GET_REPORT_DESCRIPTOR:
        status = RouterGetReportDescriptor(Request);
        break;
    case IOCTL_HID_READ_REPORT:
        /* The read waits in ReadQueue until the DPC gives it a report. */
        status = WdfRequestForwardToIoQueue(Request, deviceExtension->ReadQueue);
        // The DPC is queued whether or not the forward worked, so a report already waiting in
        // ReportFifo reaches the new read without waiting for the next packet.
        WdfDpcEnqueue(deviceExtension->DeliverDpc);
        if (NT_SUCCESS(status))
            complete = FALSE;
        break;
    case IOCTL_HID_WRITE_REPORT:
        status = RouterWriteReport(deviceExtension, Request);
        break;
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES:
        status = RouterGetDeviceAttributes(deviceExtension, Request);
        break;
    case IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST:
        /* Once sent, the request belongs to the lower driver. */
        status = RouterSendIdleNotification(deviceExtension, Request);
        if (NT_SUCCESS(status))
            complete = FALSE;
        break;
    case IOCTL_HID_SET_FEATURE:
        status = RouterSetFeature(Request);
        break;
    // Activate and deactivate are refused with STATUS_NOT_SUPPORTED, the same as any unknown code.
    case IOCTL_HID_ACTIVATE_DEVICE:
    case IOCTL_HID_DEACTIVATE_DEVICE:
    default:
        status = STATUS_NOT_SUPPORTED;
        break;
    }

    if (complete)
        WdfRequestComplete(Request, status);
}
