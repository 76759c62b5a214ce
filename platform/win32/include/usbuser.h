/*
 * Requests of IOCTL_USB_USER_REQUEST to a host controller: a header naming
 * the request, then its parameters.
 */
#ifndef STANDIN_USBUSER_H
#define STANDIN_USBUSER_H

#include "windef.h"
#include "winioctl.h"
#include "usb.h"

/* Function number of the host-controller user request; CTL_CODE places it in the code as 270 << 2
   = 1080. */
#define HCD_USER_REQUEST 270
#define IOCTL_USB_USER_REQUEST CTL_CODE(FILE_DEVICE_USB, HCD_USER_REQUEST, METHOD_BUFFERED, FILE_ANY_ACCESS)

/* Values for USBUSER_REQUEST_HEADER::UsbUserRequest: 1 asks for a USB_CONTROLLER_INFO_0, 4 for a
   USB_POWER_INFO. */
#define USBUSER_GET_CONTROLLER_INFO_0 0x00000001
#define USBUSER_GET_POWER_STATE_MAP 0x00000004

/* Written to UsbUserStatusCode; numbered from 0, so UsbUserBufferTooSmall is 7. */
typedef enum _USB_USER_ERROR_CODE {
    UsbUserSuccess = 0,
    UsbUserNotSupported,
    UsbUserInvalidRequestCode,
    UsbUserFeatureDisabled,
    UsbUserInvalidHeaderParameter,
    UsbUserInvalidParameter,
    UsbUserMiniportError,
    UsbUserBufferTooSmall,
    UsbUserErrorNotMapped,
    UsbUserDeviceNotStarted,
    UsbUserNoDeviceConnected
} USB_USER_ERROR_CODE;

/* System states start at 100 and device states at 200, so the hundreds tell which kind a value is:
   WdmUsbPowerSystemShutdown is 106, WdmUsbPowerDeviceD3 is 204. */
typedef enum _WDMUSB_POWER_STATE {
    WdmUsbPowerNotMapped = 0,
    WdmUsbPowerSystemUnspecified = 100,
    WdmUsbPowerSystemWorking,
    WdmUsbPowerSystemSleeping1,
    WdmUsbPowerSystemSleeping2,
    WdmUsbPowerSystemSleeping3,
    WdmUsbPowerSystemHibernate,
    WdmUsbPowerSystemShutdown,
    WdmUsbPowerDeviceUnspecified = 200,
    WdmUsbPowerDeviceD0,
    WdmUsbPowerDeviceD1,
    WdmUsbPowerDeviceD2,
    WdmUsbPowerDeviceD3
} WDMUSB_POWER_STATE;

#pragma pack(push, 1)

/* Every request begins with this header; RequestBufferLength is the size of the whole request,
   header included, and ActualBufferLength reports the size the answer needs, for a retry after a
   too small buffer. */
typedef struct _USBUSER_REQUEST_HEADER {
    ULONG UsbUserRequest;
    USB_USER_ERROR_CODE UsbUserStatusCode;
    ULONG RequestBufferLength;
    ULONG ActualBufferLength;
} USBUSER_REQUEST_HEADER, *PUSBUSER_REQUEST_HEADER;

typedef struct _USB_POWER_INFO {
    WDMUSB_POWER_STATE SystemState;
    WDMUSB_POWER_STATE HcDevicePowerState;
    WDMUSB_POWER_STATE HcDeviceWake;
    WDMUSB_POWER_STATE HcSystemWake;
    WDMUSB_POWER_STATE RhDevicePowerState;
    WDMUSB_POWER_STATE RhDeviceWake;
    WDMUSB_POWER_STATE RhSystemWake;
    WDMUSB_POWER_STATE LastSystemSleepState;
    BOOLEAN CanWakeup;
    BOOLEAN IsPowered;
} USB_POWER_INFO, *PUSB_POWER_INFO;

typedef struct _USBUSER_POWER_INFO_REQUEST {
    USBUSER_REQUEST_HEADER Header;
    USB_POWER_INFO PowerInformation;
} USBUSER_POWER_INFO_REQUEST, *PUSBUSER_POWER_INFO_REQUEST;

typedef struct _USB_CONTROLLER_INFO_0 {
    ULONG PciVendorId;
    ULONG PciDeviceId;
    ULONG PciRevision;
    ULONG NumberOfRootPorts;
    USB_CONTROLLER_FLAVOR ControllerFlavor;
    ULONG HcFeatureFlags;
} USB_CONTROLLER_INFO_0, *PUSB_CONTROLLER_INFO_0;

typedef struct _USBUSER_CONTROLLER_INFO_0 {
    USBUSER_REQUEST_HEADER Header;
    USB_CONTROLLER_INFO_0 Info0;
} USBUSER_CONTROLLER_INFO_0, *PUSBUSER_CONTROLLER_INFO_0;

#pragma pack(pop)

#endif /* STANDIN_USBUSER_H */
