/*
 * USB standard descriptors and requests (USB 2.0, chapter 9) that the
 * kernel-mode and the user-mode USB headers both give. Compiles as C and C++.
 */
#ifndef STANDIN_USB_CHAPTER9_H
#define STANDIN_USB_CHAPTER9_H

#include "standin/base_types.h"

/* Values of bDescriptorType and of the descriptor type asked for by GET_DESCRIPTOR. */
#define USB_DEVICE_DESCRIPTOR_TYPE 0x01
#define USB_CONFIGURATION_DESCRIPTOR_TYPE 0x02
#define USB_STRING_DESCRIPTOR_TYPE 0x03
#define USB_INTERFACE_DESCRIPTOR_TYPE 0x04
#define USB_ENDPOINT_DESCRIPTOR_TYPE 0x05

/* Values of a setup packet's bRequest for the standard requests. */
#define USB_REQUEST_CLEAR_FEATURE 0x01
#define USB_REQUEST_GET_DESCRIPTOR 0x06
#define USB_REQUEST_SET_CONFIGURATION 0x09

/* Feature selector of CLEAR_FEATURE to an endpoint: its halt (stall). */
#define USB_FEATURE_ENDPOINT_STALL 0x0000

#pragma pack(push, 1)

/* Eighteen bytes whose fields all fall on their natural boundaries, so the packing changes nothing
   here. */
typedef struct _USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
} USB_DEVICE_DESCRIPTOR, *PUSB_DEVICE_DESCRIPTOR;

/* Seven bytes on the wire; without the packing, a padding byte after bInterval would make it
   eight. */
typedef struct _USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
} USB_ENDPOINT_DESCRIPTOR, *PUSB_ENDPOINT_DESCRIPTOR;

/* Nine bytes on the wire; without the packing, a padding byte after MaxPower would make it ten. */
typedef struct _USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
} USB_CONFIGURATION_DESCRIPTOR, *PUSB_CONFIGURATION_DESCRIPTOR;

#pragma pack(pop)

/* These checks keep each structure at the length its bLength reports on the wire. */
STANDIN_ASSERT_SIZE(USB_DEVICE_DESCRIPTOR, 18);
STANDIN_ASSERT_SIZE(USB_ENDPOINT_DESCRIPTOR, 7);
STANDIN_ASSERT_SIZE(USB_CONFIGURATION_DESCRIPTOR, 9);

#endif /* STANDIN_USB_CHAPTER9_H */
