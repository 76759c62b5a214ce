/*
 * yarvotablet.h - what the Yarvo tablets speak on USB: their identifiers,
 * the logical extents of their pen, the raw interrupt-in packets and the
 * feature request that switches a tablet's mode.
 *
 * The router driver receives these packets and relays them; the configuration
 * tool parses them from the router's control channel; the Wintab library
 * finds the tablets by their identifiers; the simulated tablet and touch
 * screen answer with them. The router's own HID interface (padrelay.h)
 * includes this header.
 *
 * All multi-byte fields are little-endian. Only <stdint.h> types are used, so
 * the header compiles as C and as C++, in kernel and user code, with GCC and
 * with mingw-w64.
 */
#ifndef YARVOTABLET_H
#define YARVOTABLET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define YARVO_TABLET_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define YARVO_TABLET_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------ */
/* USB identifiers of the devices: the tablet's device descriptor carries   */
/* them, the router passes them on as the HID device's attributes, and the  */
/* device tables of the configuration tool and the Wintab library match     */
/* them.                                                                     */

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

/* ------------------------------------------------------------------------ */
/* Tablet logical extents.                                                   */

#define TABLET_MAX_X 17920
#define TABLET_MAX_Y 10240
#define TABLET_MAX_PRESSURE 8192

/* ------------------------------------------------------------------------ */
/* Pen status bits: byte 1 of the raw pen packet; the router carries them   */
/* on in byte 1 of PenReport and byte 2 of WintabPenReport.                  */

typedef enum PenStatus {
    PEN_TIP = 0x01,      /* tip touching (Tip Switch) */
    PEN_BARREL = 0x02,   /* first side button (Barrel Switch) */
    PEN_ERASER = 0x04,   /* Eraser; the configuration tool treats it as a pen button */
    PEN_INVERT = 0x08,   /* Invert */
    PEN_IN_RANGE = 0x10, /* in proximity (In Range) */
    PEN_BUTTON3 = 0x20   /* third pen button: raw packets only, padding in PenReport */
} PenStatus;

/* ------------------------------------------------------------------------ */
/* The tablet's raw USB interrupt-in packets.                                */

#define TABLET_PEN_PACKET_LENGTH 8
#define TABLET_TILT_PEN_PACKET_LENGTH 10
#define TABLET_BUTTON_PACKET_LENGTH 8

#pragma pack(push, 1)

/* Pen packet (ID 0x01): 8 bytes, or 10 with tilt from the tilt-capable model.
 * A reader treats the tilt of an 8-byte packet as 0. */
typedef struct TabletPenPacket {
    uint8_t reportId; /* 0x01 */
    uint8_t status;   /* PenStatus, PEN_BUTTON3 included */
    uint16_t x;       /* 0..TABLET_MAX_X */
    uint16_t y;       /* 0..TABLET_MAX_Y */
    uint16_t pressure; /* 0..TABLET_MAX_PRESSURE */
    int8_t tiltX;     /* 10-byte packets only */
    int8_t tiltY;     /* 10-byte packets only */
} TabletPenPacket;

/* Button packet (ID 0x04), exactly 8 bytes. */
typedef struct TabletButtonPacket {
    uint8_t reportId;     /* 0x04 */
    uint8_t wheelFirst;   /* bit 0x10: wheel turned one notch in its first direction */
    uint8_t wheelSecond;  /* bit 0x01: one notch in its second direction (when the first is clear) */
    uint8_t sideButton;   /* bit 0x01: side button held */
    uint8_t tabletButtons; /* bit i: tablet button i held */
    uint8_t unused[3];
} TabletButtonPacket;

/* Either packet; reportId tells which. */
typedef union TabletPacket {
    uint8_t reportId;
    TabletPenPacket pen;
    TabletButtonPacket buttons;
} TabletPacket;

#pragma pack(pop)

#define BUTTON_WHEEL_FIRST_BIT 0x10
#define BUTTON_WHEEL_SECOND_BIT 0x01
#define BUTTON_SIDE_BIT 0x01

/* ------------------------------------------------------------------------ */
/* Mode switch: SET_REPORT of feature report 2 on interface 0.               */

#define MODE_SWITCH_REQUEST_TYPE 0x21 /* host to device, class, interface */
#define MODE_SWITCH_REQUEST 0x09      /* SET_REPORT */
#define MODE_SWITCH_VALUE 0x0302      /* feature report, ID 2 */
#define MODE_SWITCH_INDEX 0
#define TABLET_MODE_ON 0x41
#define TABLET_MODE_OFF 0x40

#pragma pack(push, 1)
typedef struct ModeSwitchFeature {
    uint8_t reportId; /* 0x02 */
    uint8_t bytes[2]; /* 0x04, 0x03 */
    uint8_t mode;     /* TABLET_MODE_ON or TABLET_MODE_OFF */
} ModeSwitchFeature;
#pragma pack(pop)

#define MODE_SWITCH_REPORT_ID 0x02
#define MODE_SWITCH_BYTE1 0x04
#define MODE_SWITCH_BYTE2 0x03

/* ------------------------------------------------------------------------ */
/* Layout checks.                                                            */

#define YARVO_TABLET_ASSERT_SIZE(type, size) YARVO_TABLET_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define YARVO_TABLET_ASSERT_OFFSET(type, field, off) \
    YARVO_TABLET_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

YARVO_TABLET_ASSERT_SIZE(TabletPenPacket, TABLET_TILT_PEN_PACKET_LENGTH);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, status, 1);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, x, 2);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, y, 4);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, pressure, 6);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, tiltX, 8);
YARVO_TABLET_ASSERT_OFFSET(TabletPenPacket, tiltY, 9);

YARVO_TABLET_ASSERT_SIZE(TabletButtonPacket, TABLET_BUTTON_PACKET_LENGTH);
YARVO_TABLET_ASSERT_OFFSET(TabletButtonPacket, wheelFirst, 1);
YARVO_TABLET_ASSERT_OFFSET(TabletButtonPacket, wheelSecond, 2);
YARVO_TABLET_ASSERT_OFFSET(TabletButtonPacket, sideButton, 3);
YARVO_TABLET_ASSERT_OFFSET(TabletButtonPacket, tabletButtons, 4);

YARVO_TABLET_ASSERT_SIZE(TabletPacket, TABLET_TILT_PEN_PACKET_LENGTH);

YARVO_TABLET_ASSERT_SIZE(ModeSwitchFeature, 4);
YARVO_TABLET_ASSERT_OFFSET(ModeSwitchFeature, mode, 3);

#endif /* YARVOTABLET_H */
