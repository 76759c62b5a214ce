/* Kernel stand-in: USB driver interface types. */
#ifndef STANDIN_KMDF_USB_H
#define STANDIN_KMDF_USB_H

#include "usbspec.h"

typedef LONG USBD_STATUS;

typedef enum _USBD_PIPE_TYPE {
    UsbdPipeTypeControl,
    UsbdPipeTypeIsochronous,
    UsbdPipeTypeBulk,
    UsbdPipeTypeInterrupt
} USBD_PIPE_TYPE;

#endif
