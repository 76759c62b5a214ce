/*
 * The HID minidriver interface: the internal device control codes and the
 * structures that the HID class driver and a HID minidriver exchange. Shared
 * by the kernel stand-in's hidport.h and the machine's HID class, which plays
 * the class driver. Values and layouts are those Windows documents.
 */
#ifndef STANDIN_HID_MINIDRIVER_H
#define STANDIN_HID_MINIDRIVER_H

#include "standin/base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HID_CTL_CODE_BASE 0x000B0000UL /* FILE_DEVICE_KEYBOARD << 16 */
/* METHOD_NEITHER requests and the METHOD_IN/OUT_DIRECT ones above 100. */
#define HID_CTL_CODE(id) (HID_CTL_CODE_BASE | ((ULONG)(id) << 2) | 3UL)
#define HID_IN_CTL_CODE(id) (HID_CTL_CODE_BASE | ((ULONG)(id) << 2) | 1UL)
#define HID_OUT_CTL_CODE(id) (HID_CTL_CODE_BASE | ((ULONG)(id) << 2) | 2UL)

#define IOCTL_HID_GET_DEVICE_DESCRIPTOR HID_CTL_CODE(0)
#define IOCTL_HID_GET_REPORT_DESCRIPTOR HID_CTL_CODE(1)
#define IOCTL_HID_READ_REPORT HID_CTL_CODE(2)
#define IOCTL_HID_WRITE_REPORT HID_CTL_CODE(3)
#define IOCTL_HID_GET_STRING HID_CTL_CODE(4)
#define IOCTL_HID_ACTIVATE_DEVICE HID_CTL_CODE(7)
#define IOCTL_HID_DEACTIVATE_DEVICE HID_CTL_CODE(8)
#define IOCTL_HID_GET_DEVICE_ATTRIBUTES HID_CTL_CODE(9)
#define IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST HID_CTL_CODE(10)
#define IOCTL_HID_SET_FEATURE HID_IN_CTL_CODE(100)
#define IOCTL_HID_GET_FEATURE HID_OUT_CTL_CODE(100)
#define IOCTL_HID_GET_INPUT_REPORT HID_OUT_CTL_CODE(104)
#define IOCTL_HID_SET_OUTPUT_REPORT HID_IN_CTL_CODE(101)

/* One report carried by a write, set-feature or get-feature request. */
typedef struct _HID_XFER_PACKET {
    PUCHAR reportBuffer;
    ULONG reportBufferLen;
    UCHAR reportId;
} HID_XFER_PACKET, *PHID_XFER_PACKET;

/* The answer to IOCTL_HID_GET_DEVICE_ATTRIBUTES. */
typedef struct _HID_DEVICE_ATTRIBUTES {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
    USHORT Reserved[11];
} HID_DEVICE_ATTRIBUTES, *PHID_DEVICE_ATTRIBUTES;

#pragma pack(push, 1)
/* The HID descriptor (HID 1.11, section 6.2.1) with one class descriptor. */
typedef struct _HID_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdHID;
    UCHAR bCountry;
    UCHAR bNumDescriptors;
    struct _HID_DESCRIPTOR_DESC_LIST {
        UCHAR bReportType;
        USHORT wReportLength;
    } DescriptorList[1];
} HID_DESCRIPTOR, *PHID_DESCRIPTOR;
#pragma pack(pop)

/* The input of IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST. */
typedef void (*HID_IDLE_CALLBACK)(PVOID Context);
typedef struct _HID_SUBMIT_IDLE_NOTIFICATION_CALLBACK_INFO {
    HID_IDLE_CALLBACK IdleCallback;
    PVOID IdleContext;
} HID_SUBMIT_IDLE_NOTIFICATION_CALLBACK_INFO, *PHID_SUBMIT_IDLE_NOTIFICATION_CALLBACK_INFO;

STANDIN_ASSERT_SIZE(HID_DEVICE_ATTRIBUTES, 32);
STANDIN_ASSERT_SIZE(HID_DESCRIPTOR, 9);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_HID_MINIDRIVER_H */
