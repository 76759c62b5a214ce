/*
 * padrelay: the vendor command protocol, the mode switch, and the
 * descriptor and attribute requests.
 */
#include "router.h"

namespace {

/* The input reports the report descriptor declares: the only ones that
 * CMD_INJECT_REPORT may queue. */
const struct {
    UCHAR reportId;
    UCHAR length;
} InjectableReports[] = {
    {REPORT_ID_PEN, sizeof(PenReport)},
    {REPORT_ID_MOUSE, sizeof(AbsoluteMouseReport)},
    {REPORT_ID_KEYBOARD, sizeof(KeyboardReport)},
    {REPORT_ID_RELATIVE_MOUSE, sizeof(RelativeMouseReport)},
    {REPORT_ID_WINTAB, sizeof(WintabPenReport)},
};

BOOLEAN RouterIsInjectableReport(UCHAR ReportId, UCHAR Length)
{
    for (size_t i = 0; i < sizeof(InjectableReports) / sizeof(InjectableReports[0]); ++i) {
        if (InjectableReports[i].reportId == ReportId && InjectableReports[i].length == Length)
            return TRUE;
    }
    return FALSE;
}

NTSTATUS RouterInjectReport(PDEVICE_EXTENSION DeviceExtension, UCHAR Length, const UCHAR* Data)
{
    if (Length == 0 || Length > COMMAND_DATA_LENGTH || !RouterIsInjectableReport(Data[0], Length))
        return STATUS_INVALID_PARAMETER;
    if (!NT_SUCCESS(RouterQueueReport(DeviceExtension, Data, Length)))
        return STATUS_INSUFFICIENT_RESOURCES;
    WdfDpcEnqueue(DeviceExtension->DeliverDpc);
    return STATUS_SUCCESS;
}

NTSTATUS RouterRelayNotification(PDEVICE_EXTENSION DeviceExtension, UCHAR Length, const UCHAR* Data)
{
    ControlInputReport frame;

    if (Length > COMMAND_DATA_LENGTH)
        return STATUS_INVALID_PARAMETER;
    RtlZeroMemory(&frame, sizeof(frame));
    frame.reportId = REPORT_ID_CONTROL;
    frame.inputType = INPUT_TYPE_NOTIFICATION;
    frame.inputLength = Length;
    RtlCopyMemory(frame.payload, Data, Length);
    if (!NT_SUCCESS(RouterQueueReport(DeviceExtension, (const UCHAR*)&frame, sizeof(frame))))
        return STATUS_INSUFFICIENT_RESOURCES;
    WdfDpcEnqueue(DeviceExtension->DeliverDpc);
    return STATUS_SUCCESS;
}

NTSTATUS RouterSetCalibrationPoint(ROUTER_POINT* Corners, UCHAR Index, const UCHAR* Data)
{
    if (Index >= CALIBRATION_CORNERS)
        return STATUS_INVALID_PARAMETER;
    /* Written without Lock; command 5 copies the points under it. */
    WriteNoFence(&Corners[Index].X, (LONG)(USHORT)(Data[0] | (Data[1] << 8)));
    WriteNoFence(&Corners[Index].Y, (LONG)(USHORT)(Data[2] | (Data[3] << 8)));
    return STATUS_SUCCESS;
}

NTSTATUS RouterCopyDescriptor(WDFREQUEST Request, const UCHAR* Descriptor, size_t Length)
{
    NTSTATUS status;
    WDFMEMORY memory;

    status = WdfRequestRetrieveOutputMemory(Request, &memory);
    if (!NT_SUCCESS(status))
        return status;
    status = WdfMemoryCopyFromBuffer(memory, 0, (PVOID)Descriptor, Length);
    if (!NT_SUCCESS(status))
        return status;
    WdfRequestSetInformation(Request, Length);
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS RouterRetrieveTransferPacket(WDFREQUEST Request, PHID_XFER_PACKET* Packet)
{
    WDF_REQUEST_PARAMETERS parameters;
    PHID_XFER_PACKET packet;

    *Packet = NULL;
    WDF_REQUEST_PARAMETERS_INIT(&parameters);
    WdfRequestGetParameters(Request, &parameters);
    if (parameters.Parameters.DeviceIoControl.InputBufferLength < sizeof(HID_XFER_PACKET))
        return STATUS_BUFFER_TOO_SMALL;
    packet = (PHID_XFER_PACKET)WdfRequestWdmGetIrp(Request)->UserBuffer;
    if (packet == NULL)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (packet->reportBufferLen == 0)
        return STATUS_BUFFER_TOO_SMALL;
    *Packet = packet;
    return STATUS_SUCCESS;
}

NTSTATUS RouterWriteReport(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request)
{
    NTSTATUS status;
    PHID_XFER_PACKET packet;

    status = RouterRetrieveTransferPacket(Request, &packet);
    if (!NT_SUCCESS(status))
        return status;
    if (packet->reportBuffer == NULL)
        return STATUS_INVALID_DEVICE_REQUEST;

    status = RouterVendorCommand(DeviceExtension, packet);
    if (!NT_SUCCESS(status))
        return status;
    WdfRequestSetInformation(Request, packet->reportBufferLen);
    return STATUS_SUCCESS;
}

NTSTATUS RouterVendorCommand(PDEVICE_EXTENSION DeviceExtension, PHID_XFER_PACKET Packet)
{
    const CommandReport* report;
    const UCHAR* data;
    UCHAR param;
    NTSTATUS status;

    /* The keyboard's LED output report is accepted and ignored. */
    if (Packet->reportId == REPORT_ID_KEYBOARD)
        return STATUS_SUCCESS;
    if (Packet->reportId != REPORT_ID_CONTROL && Packet->reportId != REPORT_ID_WINTAB)
        return STATUS_INVALID_PARAMETER;
    if (Packet->reportBufferLen != VENDOR_REPORT_LENGTH || Packet->reportBuffer == NULL)
        return STATUS_INVALID_PARAMETER;

    report = (const CommandReport*)Packet->reportBuffer;
    param = report->param;
    data = report->data;

    switch (report->command) {
    case CMD_INJECT_REPORT:
        return RouterInjectReport(DeviceExtension, param, data);
    case CMD_ENABLE_PEN_REPORT:
        WriteUCharNoFence(&DeviceExtension->ForwardPenReports, param != 0);
        return STATUS_SUCCESS;
    case CMD_SET_CALIBRATION_SOURCE:
        return RouterSetCalibrationPoint(DeviceExtension->CalibrationSource, param, data);
    case CMD_SET_CALIBRATION_TARGET:
        return RouterSetCalibrationPoint(DeviceExtension->CalibrationTarget, param, data);
    case CMD_APPLY_CALIBRATION:
        WdfSpinLockAcquire(DeviceExtension->Lock);
        RouterComputeCalibration(DeviceExtension);
        WdfSpinLockRelease(DeviceExtension->Lock);
        return STATUS_SUCCESS;
    case CMD_ENABLE_CALIBRATION:
        WriteUCharNoFence(&DeviceExtension->CalibrationEnabled, param != 0);
        return STATUS_SUCCESS;
    case CMD_ENABLE_PRESSURE_CURVE:
        WriteUCharNoFence(&DeviceExtension->PressureCurveEnabled, param != 0);
        return STATUS_SUCCESS;
    case CMD_SET_PRESSURE_DAMPING:
        RouterSetPressureDamping(DeviceExtension, param);
        return STATUS_SUCCESS;
    case CMD_RELAY_NOTIFICATION:
        return RouterRelayNotification(DeviceExtension, param, data);
    case CMD_SET_TABLET_MODE:
        status = RouterScheduleModeSwitch(DeviceExtension, param, data);
        return status;
    default:
        return STATUS_INVALID_PARAMETER;
    }
}

NTSTATUS RouterScheduleModeSwitch(PDEVICE_EXTENSION DeviceExtension, UCHAR Param, const UCHAR* Data)
{
    if (Param != 1)
        return STATUS_INVALID_PARAMETER;

    /* The last command wins: the work item reads the wanted mode when it
     * sends. Published before the state, which orders it for the work item. */
    WriteRelease(&DeviceExtension->TabletMode, Data[0] != 0 ? 1 : 0);
    /* An idle device queues its work item; a queued or sending one will read
     * the wanted mode again before it finishes. */
    if (InterlockedExchange(&DeviceExtension->ModeSwitchState, ROUTER_MODE_SWITCH_AGAIN) == ROUTER_MODE_SWITCH_IDLE)
        WdfWorkItemEnqueue(DeviceExtension->ModeSwitchWorkItem);
    return STATUS_SUCCESS;
}

/* One synchronous SET_REPORT of the mode-switch feature; its status. */
static NTSTATUS RouterSendModeSwitch(PDEVICE_EXTENSION DeviceExtension, LONG Mode)
{
    ModeSwitchFeature feature;
    WDF_USB_CONTROL_SETUP_PACKET setupPacket;
    WDF_MEMORY_DESCRIPTOR memoryDescriptor;
    WDF_REQUEST_SEND_OPTIONS sendOptions;

    if (DeviceExtension->UsbDevice == NULL)
        return STATUS_INVALID_DEVICE_STATE;

    feature.reportId = MODE_SWITCH_REPORT_ID;
    feature.bytes[0] = MODE_SWITCH_BYTE1;
    feature.bytes[1] = MODE_SWITCH_BYTE2;
    feature.mode = Mode != 0 ? TABLET_MODE_ON : TABLET_MODE_OFF;

    WDF_USB_CONTROL_SETUP_PACKET_INIT_CLASS(&setupPacket, BmRequestHostToDevice, BmRequestToInterface,
                                            MODE_SWITCH_REQUEST, MODE_SWITCH_VALUE, MODE_SWITCH_INDEX);
    WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&memoryDescriptor, &feature, sizeof(feature));
    /* A tablet that does not answer must not hold the work item for ever. */
    WDF_REQUEST_SEND_OPTIONS_INIT(&sendOptions, 0);
    WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&sendOptions, WDF_REL_TIMEOUT_IN_SEC(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS));
    return WdfUsbTargetDeviceSendControlTransferSynchronously(DeviceExtension->UsbDevice, WDF_NO_HANDLE,
                                                              &sendOptions, &setupPacket, &memoryDescriptor, NULL);
}

/* Sends the wanted mode, and again as long as commands 10 come while it
 * sends: one transfer at a time, the last command's mode last. A mode the
 * tablet has just taken is not sent twice; after a failed transfer a newer
 * command sends again even the same mode. The failure is reported to no one. */
VOID RouterEvtModeSwitchWorkItem(WDFWORKITEM WorkItem)
{
    PDEVICE_EXTENSION deviceExtension = GetDeviceExtension(WdfWorkItemGetParentObject(WorkItem));
    LONG taken = -1; /* the mode the tablet took from this run, or -1 */

    do {
        LONG mode;

        InterlockedExchange(&deviceExtension->ModeSwitchState, ROUTER_MODE_SWITCH_BUSY);
        mode = ReadAcquire(&deviceExtension->TabletMode);
        if (mode != taken)
            taken = NT_SUCCESS(RouterSendModeSwitch(deviceExtension, mode)) ? mode : -1;
        /* Idle again only if no command came since the state was taken. */
    } while (InterlockedCompareExchange(&deviceExtension->ModeSwitchState, ROUTER_MODE_SWITCH_IDLE,
                                        ROUTER_MODE_SWITCH_BUSY) != ROUTER_MODE_SWITCH_BUSY);
}

NTSTATUS RouterGetHidDescriptor(WDFREQUEST Request)
{
    return RouterCopyDescriptor(Request, RouterHidDescriptor, sizeof(RouterHidDescriptor));
}

NTSTATUS RouterGetReportDescriptor(WDFREQUEST Request)
{
    return RouterCopyDescriptor(Request, RouterReportDescriptor, sizeof(RouterReportDescriptor));
}

NTSTATUS RouterGetDeviceAttributes(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request)
{
    NTSTATUS status;
    PHID_DEVICE_ATTRIBUTES attributes;

    status = WdfRequestRetrieveOutputBuffer(Request, sizeof(HID_DEVICE_ATTRIBUTES), (PVOID*)&attributes, NULL);
    if (!NT_SUCCESS(status))
        return status;
    RtlZeroMemory(attributes, sizeof(HID_DEVICE_ATTRIBUTES));
    attributes->Size = sizeof(HID_DEVICE_ATTRIBUTES);
    attributes->VendorID = DeviceExtension->DeviceDescriptor.idVendor;
    attributes->ProductID = DeviceExtension->DeviceDescriptor.idProduct;
    attributes->VersionNumber = DeviceExtension->DeviceDescriptor.bcdDevice;
    WdfRequestSetInformation(Request, sizeof(HID_DEVICE_ATTRIBUTES));
    return STATUS_SUCCESS;
}
