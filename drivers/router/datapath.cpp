/*
 * padrelay: the read path (forwarding and relaying of the tablet's packets),
 * the report queue, the delivery DPC, set-feature and the idle request.
 */
#include "router.h"

VOID RouterEvtReadComplete(WDFUSBPIPE Pipe, WDFMEMORY Buffer, size_t NumBytesTransferred, WDFCONTEXT Context)
{
    PDEVICE_EXTENSION deviceExtension = (PDEVICE_EXTENSION)Context;
    const UCHAR* packet;
    size_t bufferLength = 0;
    UCHAR forwarded[sizeof(PenReport)];
    size_t forwardedLength;
    ControlInputReport frame;
    size_t relayedLength;

    UNREFERENCED_PARAMETER(Pipe);

    if (NumBytesTransferred < ROUTER_MIN_PACKET_LENGTH)
        return;
    packet = (const UCHAR*)WdfMemoryGetBuffer(Buffer, &bufferLength);
    if (packet == NULL || bufferLength < NumBytesTransferred)
        return;

    WdfSpinLockAcquire(deviceExtension->Lock);
    if (packet[0] == REPORT_ID_PEN) {
        PenReport report;
        RouterTransformPenReport(deviceExtension, packet, NumBytesTransferred, &report);
        if (ReadUCharNoFence(&deviceExtension->PressureCurveEnabled) && report.pressure != 0)
            RouterApplyPressureCurve(deviceExtension, &report);
        RtlCopyMemory(forwarded, &report, sizeof(PenReport));
        forwardedLength = sizeof(PenReport);
    } else {
        RtlCopyMemory(forwarded, packet, ROUTER_MIN_PACKET_LENGTH);
        forwardedLength = ROUTER_MIN_PACKET_LENGTH;
    }
    WdfSpinLockRelease(deviceExtension->Lock);

    /* A report that cannot be queued is lost; the queue counts what it refuses. */
    if (ReadUCharNoFence(&deviceExtension->ForwardPenReports))
        (void)RouterQueueReport(deviceExtension, forwarded, forwardedLength);

    /* The control channel carries the raw packet; a packet longer than the
     * payload keeps its first bytes, and inputLength says how many. */
    relayedLength = NumBytesTransferred < COMMAND_DATA_LENGTH ? NumBytesTransferred : COMMAND_DATA_LENGTH;
    RtlZeroMemory(&frame, sizeof(frame));
    frame.reportId = REPORT_ID_CONTROL;
    frame.inputType = INPUT_TYPE_DEVICE_REPORT;
    frame.inputLength = (uint8_t)relayedLength;
    RtlCopyMemory(frame.payload, packet, relayedLength);
    (void)RouterQueueReport(deviceExtension, (const UCHAR*)&frame, sizeof(frame));

    WdfDpcEnqueue(deviceExtension->DeliverDpc);
}

NTSTATUS RouterQueueReport(PDEVICE_EXTENSION DeviceExtension, const UCHAR* Report, size_t Length)
{
    NTSTATUS status;
    WDF_OBJECT_ATTRIBUTES attributes;
    WDFMEMORY memory;
    PVOID buffer;

    if (Report == NULL || Length == 0)
        return STATUS_INVALID_PARAMETER;

    /* A queued report belongs to the device: it goes with the device if no read takes it. */
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = DeviceExtension->Device;
    status = WdfMemoryCreate(&attributes, NonPagedPoolNx, ROUTER_POOL_TAG, Length, &memory, &buffer);
    if (!NT_SUCCESS(status))
        return status;
    RtlCopyMemory(buffer, Report, Length);

    WdfSpinLockAcquire(DeviceExtension->Lock);
    if (WdfCollectionGetCount(DeviceExtension->ReportFifo) >= ROUTER_MAX_QUEUED_REPORTS) {
        DeviceExtension->DroppedReports++;
        status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
        status = WdfCollectionAdd(DeviceExtension->ReportFifo, memory);
    }
    WdfSpinLockRelease(DeviceExtension->Lock);

    if (!NT_SUCCESS(status))
        WdfObjectDelete(memory);
    return status;
}

/* The DPC may run again on another processor while a run completes a read
 * outside Lock. Only one run hands out reports at a time, so that reads
 * complete in the order of their reports; a run that finds another one
 * delivering leaves the work to it, and that run looks at the queue and the
 * reads again, under Lock, before it stops. */
VOID RouterEvtDeliverDpc(WDFDPC Dpc)
{
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(WdfDpcGetParentObject(Dpc));

    WdfSpinLockAcquire(deviceExtension->Lock);
    if (deviceExtension->Delivering) {
        WdfSpinLockRelease(deviceExtension->Lock);
        return;
    }
    deviceExtension->Delivering = TRUE;
    for (;;) {
        WDFMEMORY report;
        WDFREQUEST request;
        const UCHAR* bytes;
        size_t length = 0;
        PVOID output;
        NTSTATUS status;

        report = (WDFMEMORY)WdfCollectionGetFirstItem(deviceExtension->ReportFifo);
        if (report == NULL || !NT_SUCCESS(WdfIoQueueRetrieveNextRequest(deviceExtension->ReadQueue, &request))) {
            /* Nothing to deliver, or no read waiting: reports stay for later reads. */
            deviceExtension->Delivering = FALSE;
            WdfSpinLockRelease(deviceExtension->Lock);
            return;
        }
        bytes = (const UCHAR*)WdfMemoryGetBuffer(report, &length);
        status = WdfRequestRetrieveOutputBuffer(request, length, &output, NULL);
        if (NT_SUCCESS(status)) {
            /* One read carries exactly one report. */
            RtlCopyMemory(output, bytes, length);
            WdfCollectionRemove(deviceExtension->ReportFifo, report);
        } else {
            /* A read too small for the oldest report fails; the report waits for the next read. */
            report = NULL;
            length = 0;
        }
        WdfSpinLockRelease(deviceExtension->Lock);

        if (report != NULL)
            WdfObjectDelete(report);
        WdfRequestCompleteWithInformation(request, status, length);
        WdfSpinLockAcquire(deviceExtension->Lock);
    }
}

NTSTATUS RouterSetFeature(WDFREQUEST Request)
{
    PHID_XFER_PACKET packet;

    /* The same checks as a write; the tablet has no feature reports of its
     * own to set, so the report is not looked at. */
    return RouterRetrieveTransferPacket(Request, &packet);
}

NTSTATUS RouterSendIdleNotification(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request)
{
    PIRP irp = WdfRequestWdmGetIrp(Request);
    PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
    IO_STACK_LOCATION next;
    WDFIOTARGET target;
    WDF_REQUEST_SEND_OPTIONS options;

    if (current->Parameters.DeviceIoControl.InputBufferLength < sizeof(HID_SUBMIT_IDLE_NOTIFICATION_CALLBACK_INFO))
        return STATUS_BUFFER_TOO_SMALL;

    /* The HID idle callback information goes down unchanged as the USB one. */
    RtlZeroMemory(&next, sizeof(next));
    next.MajorFunction = current->MajorFunction;
    next.Parameters.DeviceIoControl.InputBufferLength = current->Parameters.DeviceIoControl.InputBufferLength;
    next.Parameters.DeviceIoControl.Type3InputBuffer = current->Parameters.DeviceIoControl.Type3InputBuffer;
    next.Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION;
    target = WdfDeviceGetIoTarget(DeviceExtension->Device);
    next.DeviceObject = WdfIoTargetWdmGetTargetDeviceObject(target);
    WdfRequestWdmFormatUsingStackLocation(Request, &next);

    WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_SEND_AND_FORGET);
    if (!WdfRequestSend(Request, target, &options))
        return STATUS_UNSUCCESSFUL;
    return STATUS_SUCCESS;
}
