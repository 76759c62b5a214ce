/* Kernel stand-in: internal USB device control requests. */
#ifndef STANDIN_KMDF_USBIOCTL_H
#define STANDIN_KMDF_USBIOCTL_H

#include "wdm.h"

/* With METHOD_NEITHER, the input travels as a raw pointer (a request's Type3InputBuffer) rather
   than as a copied buffer. */
#define IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION CTL_CODE(FILE_DEVICE_USB, 9, METHOD_NEITHER, FILE_ANY_ACCESS)

typedef void (*USB_IDLE_CALLBACK)(PVOID Context);
/* Pairs the idle callback with the context pointer it receives. */
typedef struct _USB_IDLE_CALLBACK_INFO {
    USB_IDLE_CALLBACK IdleCallback;
    PVOID IdleContext;
} USB_IDLE_CALLBACK_INFO, *PUSB_IDLE_CALLBACK_INFO;

#endif
