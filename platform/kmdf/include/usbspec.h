/* Kernel stand-in: USB descriptors and standard request values (USB 2.0, chapter 9). */
#ifndef STANDIN_KMDF_USBSPEC_H
#define STANDIN_KMDF_USBSPEC_H

#include "standin/usb_chapter9.h"

#define USB_ENDPOINT_DIRECTION_MASK 0x80
#define USB_ENDPOINT_DIRECTION_IN(addr) ((addr)&USB_ENDPOINT_DIRECTION_MASK)

#endif
