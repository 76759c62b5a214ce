/*
 * padrelay: internal declarations of the router driver. The device context,
 * the framework callbacks by their role types, and the router's own routines.
 */
#ifndef PADRELAY_ROUTER_H
#define PADRELAY_ROUTER_H

#include <ntddk.h>
#include <wdf.h>
#include <wdfusb.h>
#include <hidport.h>
#include <usbioctl.h>

#include "padrelay.h"

/* Pool tag of queued reports: the characters I, R, P, T in memory order. */
#define ROUTER_POOL_TAG 0x54505249UL

/* The report queue holds at most this many reports; a new one beyond is dropped. */
#define ROUTER_MAX_QUEUED_REPORTS 1024

/* USB packets shorter than this are neither forwarded nor relayed. */
#define ROUTER_MIN_PACKET_LENGTH 8

/* Time-out of the mode-switch control transfer. */
#define ROUTER_MODE_SWITCH_TIMEOUT_SECONDS 5

/* ModeSwitchState: no mode switch asked for or under way; the work item is
 * queued or sending and nothing newer was asked; a command 10 came after the
 * work item last read the wanted mode. */
#define ROUTER_MODE_SWITCH_IDLE 0
#define ROUTER_MODE_SWITCH_BUSY 1
#define ROUTER_MODE_SWITCH_AGAIN 2

typedef struct _ROUTER_POINT {
    LONG X;
    LONG Y;
} ROUTER_POINT, *PROUTER_POINT;

typedef struct _ROUTER_CURVE_POINT {
    double x;
    double y;
} ROUTER_CURVE_POINT, *PROUTER_CURVE_POINT;

typedef struct _DEVICE_EXTENSION {
    WDFDEVICE Device;
    WDFUSBDEVICE UsbDevice;                 /* created on the first hardware preparation, kept for the device's life */
    WDFUSBINTERFACE UsbInterface;
    WDFUSBPIPE InterruptPipe;               /* pipe 0: the continuous reader runs on it */
    WDF_USB_PIPE_INFORMATION PipeInfo;
    USB_DEVICE_DESCRIPTOR DeviceDescriptor; /* the tablet's; answers the attributes request */
    WDFQUEUE ReadQueue;                     /* pending IOCTL_HID_READ_REPORT requests */
    WDFDPC DeliverDpc;
    WDFCOLLECTION ReportFifo;               /* queued reports, oldest first, one memory object each */
    WDFSPINLOCK Lock;                       /* guards ReportFifo, the transform and the curve */
    BOOLEAN ForwardPenReports;
    BOOLEAN CalibrationEnabled;
    BOOLEAN PressureCurveEnabled;
    ROUTER_POINT CalibrationSource[CALIBRATION_CORNERS];
    ROUTER_POINT CalibrationTarget[CALIBRATION_CORNERS];
    ROUTER_POINT CalibrationSnapshot[2 * CALIBRATION_CORNERS]; /* four sources, then four targets */
    double SourceMatrix[16];
    double TargetMatrix[16];
    double CalibrationMatrix[16];
    UCHAR CurveDamping;
    ROUTER_CURVE_POINT CurvePoints[4];
    LONG CurvePointCount;
    LONG MaxX;
    LONG MaxY;
    LONG MaxPressure;
    LONG TabletMode;                        /* the wanted mode: that of the last command 10 */
    WDFWORKITEM ModeSwitchWorkItem;         /* sends the wanted mode to the tablet, one transfer at a time */
    LONG ModeSwitchState;                   /* ROUTER_MODE_SWITCH_IDLE, _BUSY or _AGAIN */
    ULONG DroppedReports; /* reports refused because the queue was full; guarded by Lock */
    BOOLEAN Delivering;   /* a run of the delivery DPC is handing out reports; guarded by Lock */
} DEVICE_EXTENSION, *PDEVICE_EXTENSION;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_EXTENSION, GetDeviceExtension)

/* Driver and device (driver.cpp). */
DRIVER_INITIALIZE RouterDriverEntry;
EVT_WDF_OBJECT_CONTEXT_CLEANUP RouterEvtDriverContextCleanup;
EVT_WDF_DRIVER_DEVICE_ADD RouterEvtDeviceAdd;
EVT_WDF_DEVICE_PREPARE_HARDWARE RouterEvtDevicePrepareHardware;
EVT_WDF_DEVICE_D0_ENTRY RouterEvtDeviceD0Entry;
EVT_WDF_DEVICE_D0_EXIT RouterEvtDeviceD0Exit;
EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL RouterEvtIoInternalDeviceControl;

/* Data path (datapath.cpp). */
EVT_WDF_USB_READER_COMPLETION_ROUTINE RouterEvtReadComplete;
EVT_WDF_DPC RouterEvtDeliverDpc;
NTSTATUS RouterQueueReport(PDEVICE_EXTENSION DeviceExtension, const UCHAR* Report, size_t Length);
NTSTATUS RouterSetFeature(WDFREQUEST Request);
NTSTATUS RouterSendIdleNotification(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request);

/* Protocol (protocol.cpp). */
NTSTATUS RouterWriteReport(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request);
/* The transfer packet of a write or set-feature request, checked: input
 * buffer large enough, a packet, a report length other than 0. */
NTSTATUS RouterRetrieveTransferPacket(WDFREQUEST Request, PHID_XFER_PACKET* Packet);
NTSTATUS RouterVendorCommand(PDEVICE_EXTENSION DeviceExtension, PHID_XFER_PACKET Packet);
NTSTATUS RouterScheduleModeSwitch(PDEVICE_EXTENSION DeviceExtension, UCHAR Param, const UCHAR* Data);
EVT_WDF_WORKITEM RouterEvtModeSwitchWorkItem;
NTSTATUS RouterGetHidDescriptor(WDFREQUEST Request);
NTSTATUS RouterGetReportDescriptor(WDFREQUEST Request);
NTSTATUS RouterGetDeviceAttributes(PDEVICE_EXTENSION DeviceExtension, WDFREQUEST Request);

/* Calibration and pressure curve (calibration.cpp). */
VOID RouterZeroCalibration(PDEVICE_EXTENSION DeviceExtension);
VOID RouterSetLogicalMaxima(PDEVICE_EXTENSION DeviceExtension);
VOID RouterSquareToQuad(const ROUTER_POINT* Points, double* Matrix);
VOID RouterComputeCalibration(PDEVICE_EXTENSION DeviceExtension);
VOID RouterTransformPenReport(PDEVICE_EXTENSION DeviceExtension, const UCHAR* Packet, size_t PacketLength,
                              PenReport* Report);
VOID RouterApplyPressureCurve(PDEVICE_EXTENSION DeviceExtension, PenReport* Report);
VOID RouterSetPressureDamping(PDEVICE_EXTENSION DeviceExtension, UCHAR Damping);
ROUTER_CURVE_POINT RouterEvalBezier(const ROUTER_CURVE_POINT* Points, LONG PointCount, double t);
LONG RouterDoubleToLong(double Value);
USHORT RouterDoubleToPressure(double Value);

#endif /* PADRELAY_ROUTER_H */
