/*
 * USB vendor and product identifiers of the devices the simulated PC can
 * hold: both tablet models and the touch screen's two identities. Defined
 * once here; the device tables of the configuration tool and the Wintab
 * library read them. Compiles as C and C++.
 */
#ifndef MACHINE_USB_IDS_H
#define MACHINE_USB_IDS_H

#define YARVO_USB_VENDOR_ID 0x2FEB

/* 15-inch digitizer: 8-byte pen packets. */
#define YARVO_DIGITIZER15_VENDOR_ID YARVO_USB_VENDOR_ID
#define YARVO_DIGITIZER15_PRODUCT_ID 0x0A15
/* Tilt-capable digitizer: 10-byte pen packets with tilt. */
#define YARVO_TILT_DIGITIZER_VENDOR_ID YARVO_USB_VENDOR_ID
#define YARVO_TILT_DIGITIZER_PRODUCT_ID 0x0A16
/* 15-inch touch screen: it reports one of two identities. */
#define YARVO_TOUCHSCREEN_VENDOR_ID_1 YARVO_USB_VENDOR_ID
#define YARVO_TOUCHSCREEN_PRODUCT_ID_1 0x0C15
#define YARVO_TOUCHSCREEN_VENDOR_ID_2 YARVO_USB_VENDOR_ID
#define YARVO_TOUCHSCREEN_PRODUCT_ID_2 0x0C16

/* bcdDevice of the tablets' firmware. */
#define YARVO_TABLET_BCD_DEVICE 0x0102

#endif /* MACHINE_USB_IDS_H */
