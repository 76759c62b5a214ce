/*
 * padrelay.h - the router's HID interface, shared by the router driver, the
 * configuration tool and the Wintab library.
 *
 * Report IDs, the HID descriptor and report descriptor the router serves, the
 * byte layout of every report, the 17-byte vendor command report with its
 * commands and the control channel's input frames. What the tablet itself
 * speaks (its identifiers, extents, pen status bits, raw packets and
 * mode-switch request) is in yarvotablet.h, included here.
 *
 * All multi-byte fields are little-endian. Only <stdint.h> types are used, so
 * the header compiles as C and as C++, in kernel and user code, with GCC and
 * with mingw-w64.
 */
#ifndef PADRELAY_H
#define PADRELAY_H

#include <stddef.h>
#include <stdint.h>

#include "yarvotablet.h"

#define PADRELAY_STATIC_ASSERT(cond, msg) YARVO_TABLET_STATIC_ASSERT(cond, msg)

#if defined(__GNUC__)
#define PADRELAY_MAYBE_UNUSED __attribute__((unused))
#else
#define PADRELAY_MAYBE_UNUSED
#endif

/* ------------------------------------------------------------------------ */
/* Report IDs: the first byte of every report and packet.                    */

typedef enum ReportId {
    REPORT_ID_PEN = 0x01,            /* PenReport; also the tablet's raw pen packet */
    REPORT_ID_MOUSE = 0x02,          /* AbsoluteMouseReport */
    REPORT_ID_KEYBOARD = 0x03,       /* KeyboardReport in, KeyboardLedReport out */
    REPORT_ID_BUTTONS = 0x04,        /* the tablet's raw button packet; no collection declares it */
    REPORT_ID_RELATIVE_MOUSE = 0x06, /* RelativeMouseReport */
    REPORT_ID_CONTROL = 0xEE,        /* control channel: ControlInputReport in, CommandReport out */
    REPORT_ID_WINTAB = 0xEF          /* Wintab channel: WintabPenReport in, CommandReport out */
} ReportId;

/* ------------------------------------------------------------------------ */
/* The absolute pointer.                                                     */

/* Range of the absolute pointer: 0..8192 spans the whole virtual screen. */
#define ABSOLUTE_MOUSE_MAX 8192

/* ------------------------------------------------------------------------ */
/* Descriptors.                                                              */

#define ROUTER_HID_DESCRIPTOR_LENGTH 9
#define ROUTER_REPORT_DESCRIPTOR_LENGTH 387

/* HID descriptor (HID 1.11, section 6.2.1). */
static const uint8_t RouterHidDescriptor[] PADRELAY_MAYBE_UNUSED = {
    0x09,       /* bLength */
    0x21,       /* bDescriptorType: HID */
    0x00, 0x01, /* bcdHID 1.00 */
    0x00,       /* bCountryCode: not localized */
    0x01,       /* bNumDescriptors */
    0x22,       /* bDescriptorType: report */
    0x83, 0x01, /* wDescriptorLength 387 */
};

/* Report descriptor: six top-level collections, in this order: pen, absolute
 * pointer, relative mouse, keyboard, Wintab channel, control channel. */
static const uint8_t RouterReportDescriptor[] PADRELAY_MAYBE_UNUSED = {
    /* 1. Pen (report 0x01, 10 bytes) ---------------------------------- 114 bytes */
    0x05, 0x0D,       /* Usage Page (Digitizers) */
    0x09, 0x02,       /* Usage (Pen) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0x01,       /*   Report ID (0x01) */
    0x09, 0x20,       /*   Usage (Stylus) */
    0xA1, 0x00,       /*   Collection (Physical) */
    0x09, 0x42,       /*     Usage (Tip Switch) */
    0x09, 0x44,       /*     Usage (Barrel Switch) */
    0x09, 0x45,       /*     Usage (Eraser) */
    0x09, 0x3C,       /*     Usage (Invert) */
    0x09, 0x32,       /*     Usage (In Range) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x25, 0x01,       /*     Logical Maximum (1) */
    0x75, 0x01,       /*     Report Size (1) */
    0x95, 0x05,       /*     Report Count (5) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): the five switches */
    0x95, 0x03,       /*     Report Count (3) */
    0x81, 0x03,       /*     Input (Constant, Variable, Absolute): padding */
    0x05, 0x01,       /*     Usage Page (Generic Desktop) */
    0x09, 0x30,       /*     Usage (X) */
    0x75, 0x10,       /*     Report Size (16) */
    0x95, 0x01,       /*     Report Count (1) */
    0xA4,             /*     Push */
    0x55, 0x0D,       /*     Unit Exponent (-3) */
    0x65, 0x11,       /*     Unit (SI Linear: centimetre) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x26, 0x00, 0x46, /*     Logical Maximum (17920) */
    0x35, 0x00,       /*     Physical Minimum (0) */
    0x46, 0x00, 0x46, /*     Physical Maximum (17920) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): X */
    0x09, 0x31,       /*     Usage (Y) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x26, 0x00, 0x28, /*     Logical Maximum (10240) */
    0x35, 0x00,       /*     Physical Minimum (0) */
    0x46, 0x00, 0x28, /*     Physical Maximum (10240) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): Y */
    0xB4,             /*     Pop: size 16, count 1, no unit */
    0x05, 0x0D,       /*     Usage Page (Digitizers) */
    0x09, 0x30,       /*     Usage (Tip Pressure) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x26, 0x00, 0x20, /*     Logical Maximum (8192) */
    0x35, 0x00,       /*     Physical Minimum (0) */
    0x46, 0x00, 0x20, /*     Physical Maximum (8192) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): pressure */
    0x09, 0x3D,       /*     Usage (X Tilt) */
    0x15, 0xA6,       /*     Logical Minimum (-90) */
    0x25, 0x5A,       /*     Logical Maximum (90) */
    0x75, 0x08,       /*     Report Size (8) */
    0x95, 0x01,       /*     Report Count (1) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): X tilt */
    0x09, 0x3E,       /*     Usage (Y Tilt) */
    0x15, 0xA6,       /*     Logical Minimum (-90) */
    0x25, 0x5A,       /*     Logical Maximum (90) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): Y tilt */
    0xC0,             /*   End Collection */
    0xC0,             /* End Collection */

    /* 2. Absolute pointer (report 0x02, 6 bytes) ----------------------- 58 bytes */
    0x05, 0x01,       /* Usage Page (Generic Desktop) */
    0x09, 0x02,       /* Usage (Mouse) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0x02,       /*   Report ID (0x02) */
    0x09, 0x01,       /*   Usage (Pointer) */
    0xA1, 0x00,       /*   Collection (Physical) */
    0x05, 0x09,       /*     Usage Page (Button) */
    0x19, 0x01,       /*     Usage Minimum (1) */
    0x29, 0x03,       /*     Usage Maximum (3) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x25, 0x01,       /*     Logical Maximum (1) */
    0x95, 0x03,       /*     Report Count (3) */
    0x75, 0x01,       /*     Report Size (1) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): buttons */
    0x95, 0x01,       /*     Report Count (1) */
    0x75, 0x05,       /*     Report Size (5) */
    0x81, 0x01,       /*     Input (Constant, Array, Absolute): padding */
    0x05, 0x01,       /*     Usage Page (Generic Desktop) */
    0x09, 0x30,       /*     Usage (X) */
    0x09, 0x31,       /*     Usage (Y) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x26, 0x00, 0x20, /*     Logical Maximum (8192) */
    0x35, 0x00,       /*     Physical Minimum (0) */
    0x46, 0x00, 0x10, /*     Physical Maximum (4096) */
    0x75, 0x10,       /*     Report Size (16) */
    0x95, 0x02,       /*     Report Count (2) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): X, Y */
    0xC0,             /*   End Collection */
    0xC0,             /* End Collection */

    /* 3. Relative mouse (report 0x06, 5 bytes) ------------------------- 70 bytes */
    0x05, 0x01,       /* Usage Page (Generic Desktop) */
    0x09, 0x02,       /* Usage (Mouse) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0x06,       /*   Report ID (0x06) */
    0x09, 0x01,       /*   Usage (Pointer) */
    0xA1, 0x00,       /*   Collection (Physical) */
    0x05, 0x09,       /*     Usage Page (Button) */
    0x19, 0x01,       /*     Usage Minimum (1) */
    0x29, 0x03,       /*     Usage Maximum (3) */
    0x15, 0x00,       /*     Logical Minimum (0) */
    0x25, 0x01,       /*     Logical Maximum (1) */
    0x95, 0x03,       /*     Report Count (3) */
    0x75, 0x01,       /*     Report Size (1) */
    0x81, 0x02,       /*     Input (Data, Variable, Absolute): buttons */
    0x95, 0x01,       /*     Report Count (1) */
    0x75, 0x05,       /*     Report Size (5) */
    0x81, 0x01,       /*     Input (Constant, Array, Absolute): padding */
    0x05, 0x01,       /*     Usage Page (Generic Desktop) */
    0x09, 0x38,       /*     Usage (Wheel) */
    0x15, 0x81,       /*     Logical Minimum (-127) */
    0x25, 0x7F,       /*     Logical Maximum (127) */
    0x35, 0x81,       /*     Physical Minimum (-127) */
    0x45, 0x7F,       /*     Physical Maximum (127) */
    0x75, 0x08,       /*     Report Size (8) */
    0x95, 0x01,       /*     Report Count (1) */
    0x81, 0x06,       /*     Input (Data, Variable, Relative): wheel */
    0x05, 0x01,       /*     Usage Page (Generic Desktop) */
    0x09, 0x30,       /*     Usage (X) */
    0x09, 0x31,       /*     Usage (Y) */
    0x15, 0x81,       /*     Logical Minimum (-127) */
    0x25, 0x7F,       /*     Logical Maximum (127) */
    0x75, 0x08,       /*     Report Size (8) */
    0x95, 0x02,       /*     Report Count (2) */
    0x81, 0x06,       /*     Input (Data, Variable, Relative): X, Y */
    0xC0,             /*   End Collection */
    0xC0,             /* End Collection */

    /* 4. Keyboard (report 0x03, 9 bytes in, 2 out) --------------------- 77 bytes */
    0x05, 0x01,       /* Usage Page (Generic Desktop) */
    0x09, 0x06,       /* Usage (Keyboard) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0x03,       /*   Report ID (0x03) */
    0x05, 0x07,       /*   Usage Page (Keyboard/Keypad) */
    0x19, 0xE0,       /*   Usage Minimum (Left Control) */
    0x29, 0xE7,       /*   Usage Maximum (Right GUI) */
    0x15, 0x00,       /*   Logical Minimum (0) */
    0x25, 0x01,       /*   Logical Maximum (1) */
    0x75, 0x01,       /*   Report Size (1) */
    0x95, 0x08,       /*   Report Count (8) */
    0x81, 0x02,       /*   Input (Data, Variable, Absolute): modifiers */
    0x95, 0x01,       /*   Report Count (1) */
    0x75, 0x08,       /*   Report Size (8) */
    0x81, 0x03,       /*   Input (Constant, Variable, Absolute): reserved byte */
    0x05, 0x08,       /*   Usage Page (LEDs) */
    0x19, 0x01,       /*   Usage Minimum (Num Lock) */
    0x29, 0x05,       /*   Usage Maximum (Kana) */
    0x95, 0x05,       /*   Report Count (5) */
    0x75, 0x01,       /*   Report Size (1) */
    0x91, 0x02,       /*   Output (Data, Variable, Absolute): LEDs */
    0x95, 0x01,       /*   Report Count (1) */
    0x75, 0x03,       /*   Report Size (3) */
    0x91, 0x03,       /*   Output (Constant, Variable, Absolute): LED padding */
    0x05, 0x07,       /*   Usage Page (Keyboard/Keypad) */
    0x19, 0x00,       /*   Usage Minimum (0) */
    0x2A, 0xFF, 0x00, /*   Usage Maximum (255) */
    0x95, 0x05,       /*   Report Count (5) */
    0x75, 0x08,       /*   Report Size (8) */
    0x15, 0x00,       /*   Logical Minimum (0) */
    0x26, 0xFF, 0x00, /*   Logical Maximum (255) */
    0x81, 0x00,       /*   Input (Data, Array, Absolute): key usages */
    0x05, 0xFF,       /*   Usage Page (0xFF, vendor) */
    0x09, 0x03,       /*   Usage (0x03) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x01,       /*   Report Count (1) */
    0x81, 0x02,       /*   Input (Data, Variable, Absolute): vendor byte */
    0xC0,             /* End Collection */

    /* 5. Wintab channel (report 0xEF, 11 bytes in, 17 out) ------------- 34 bytes */
    0x06, 0x01, 0xFF, /* Usage Page (0xFF01, vendor) */
    0x09, 0x02,       /* Usage (0x02) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0xEF,       /*   Report ID (0xEF) */
    0x15, 0x00,       /*   Logical Minimum (0) */
    0x25, 0xFF,       /*   Logical Maximum (-1 as a one-byte item) */
    0x19, 0x00,       /*   Usage Minimum (0) */
    0x29, 0x01,       /*   Usage Maximum (1) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x0A,       /*   Report Count (10) */
    0x81, 0x02,       /*   Input (Data, Variable, Absolute): WintabPenReport body */
    0x19, 0x00,       /*   Usage Minimum (0) */
    0x29, 0x01,       /*   Usage Maximum (1) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x10,       /*   Report Count (16) */
    0x91, 0x02,       /*   Output (Data, Variable, Absolute): CommandReport body */
    0xC0,             /* End Collection */

    /* 6. Control channel (report 0xEE, 17 bytes in, 17 out) ------------ 34 bytes */
    0x06, 0x02, 0xFF, /* Usage Page (0xFF02, vendor) */
    0x09, 0x02,       /* Usage (0x02) */
    0xA1, 0x01,       /* Collection (Application) */
    0x85, 0xEE,       /*   Report ID (0xEE) */
    0x15, 0x00,       /*   Logical Minimum (0) */
    0x25, 0xFF,       /*   Logical Maximum (-1 as a one-byte item) */
    0x19, 0x00,       /*   Usage Minimum (0) */
    0x29, 0x01,       /*   Usage Maximum (1) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x10,       /*   Report Count (16) */
    0x81, 0x02,       /*   Input (Data, Variable, Absolute): ControlInputReport body */
    0x19, 0x00,       /*   Usage Minimum (0) */
    0x29, 0x01,       /*   Usage Maximum (1) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x10,       /*   Report Count (16) */
    0x91, 0x02,       /*   Output (Data, Variable, Absolute): CommandReport body */
    0xC0,             /* End Collection */
};

/* Usage pages and usages of the two vendor collections. */
#define WINTAB_CHANNEL_USAGE_PAGE 0xFF01
#define CONTROL_CHANNEL_USAGE_PAGE 0xFF02
#define VENDOR_CHANNEL_USAGE 0x02

/* ------------------------------------------------------------------------ */
/* Report layouts.                                                           */

#pragma pack(push, 1)

/* Input report of the pen collection. */
typedef struct PenReport {
    uint8_t reportId; /* REPORT_ID_PEN */
    uint8_t status;   /* PenStatus bits 0x01..0x10 */
    uint16_t x;       /* 0..TABLET_MAX_X */
    uint16_t y;       /* 0..TABLET_MAX_Y */
    uint16_t pressure; /* 0..TABLET_MAX_PRESSURE */
    int8_t tiltX;     /* degrees -90..90 */
    int8_t tiltY;     /* degrees -90..90 */
} PenReport;

/* Input report of the absolute pointer collection. */
typedef struct AbsoluteMouseReport {
    uint8_t reportId; /* REPORT_ID_MOUSE */
    uint8_t buttons;  /* bit 0 left, bit 1 right, bit 2 middle */
    uint16_t x;       /* 0..ABSOLUTE_MOUSE_MAX over the virtual screen */
    uint16_t y;       /* 0..ABSOLUTE_MOUSE_MAX over the virtual screen */
} AbsoluteMouseReport;

/* Input report of the relative mouse collection. */
typedef struct RelativeMouseReport {
    uint8_t reportId; /* REPORT_ID_RELATIVE_MOUSE */
    uint8_t buttons;  /* bit 0 left, bit 1 right, bit 2 middle */
    int8_t wheel;     /* +1 one notch up, -1 one notch down */
    int8_t x;
    int8_t y;
} RelativeMouseReport;

#define MOUSE_BUTTON_LEFT 0x01
#define MOUSE_BUTTON_RIGHT 0x02
#define MOUSE_BUTTON_MIDDLE 0x04

#define KEYBOARD_REPORT_KEYS 5

/* Input report of the keyboard collection. */
typedef struct KeyboardReport {
    uint8_t reportId;                   /* REPORT_ID_KEYBOARD */
    uint8_t modifiers;                  /* bit i = usage 0xE0 + i */
    uint8_t reserved;                   /* 0 */
    uint8_t keys[KEYBOARD_REPORT_KEYS]; /* Keyboard page usages, empty slots 0 */
    uint8_t vendor;                     /* 0 */
} KeyboardReport;

/* Output report of the keyboard collection; the router ignores it. */
typedef struct KeyboardLedReport {
    uint8_t reportId; /* REPORT_ID_KEYBOARD */
    uint8_t leds;     /* bits 0..4: Num Lock, Caps Lock, Scroll Lock, Compose, Kana */
} KeyboardLedReport;

/* Input report of the Wintab channel. Receivers accept exactly this size. */
typedef struct WintabPenReport {
    uint8_t reportId; /* REPORT_ID_WINTAB */
    uint8_t constant; /* 0x01; not read by receivers */
    uint8_t status;   /* PenStatus */
    uint16_t x;       /* tablet units 0..TABLET_MAX_X */
    uint16_t y;       /* tablet units 0..TABLET_MAX_Y */
    uint16_t pressure;
    uint8_t azimuth;  /* degrees * 255 / 360, truncated */
    uint8_t altitude; /* degrees 0..90 */
} WintabPenReport;

#define WINTAB_PEN_REPORT_CONSTANT 0x01

#define COMMAND_DATA_LENGTH 14

/* Output report of both vendor collections. Senders zero unused bytes. */
typedef struct CommandReport {
    uint8_t reportId; /* REPORT_ID_CONTROL or REPORT_ID_WINTAB */
    uint8_t command;  /* RouterCommand */
    uint8_t param;    /* a length, an index, a flag or a damping value */
    uint8_t data[COMMAND_DATA_LENGTH];
} CommandReport;

/* Input report of the control channel. */
typedef struct ControlInputReport {
    uint8_t reportId;    /* REPORT_ID_CONTROL */
    uint8_t inputType;   /* ControlInputType */
    uint8_t inputLength; /* meaningful payload bytes, 0..14 */
    uint8_t payload[COMMAND_DATA_LENGTH]; /* bytes after inputLength are zero */
} ControlInputReport;

#pragma pack(pop)

#define VENDOR_REPORT_LENGTH 17

typedef enum ControlInputType {
    INPUT_TYPE_DEVICE_REPORT = 1, /* payload: the tablet's raw packet */
    INPUT_TYPE_NOTIFICATION = 2   /* payload: relayed bytes, payload[0] the notify code */
} ControlInputType;

typedef enum NotifyCode {
    NOTIFY_SET_EXCLUSIVE = 1 /* payload[1]: 0 left exclusive mode, other entered it */
} NotifyCode;

#define NOTIFY_SET_EXCLUSIVE_LENGTH 2

/* Vendor commands (CommandReport.command). */
typedef enum RouterCommand {
    CMD_INJECT_REPORT = 1,          /* param n 0..14: queue data[0..n) as an input report */
    CMD_ENABLE_PEN_REPORT = 2,      /* param: forward the tablet's packets off (0) or on */
    CMD_SET_CALIBRATION_SOURCE = 3, /* param corner 0..3; data X, Y as uint16 */
    CMD_SET_CALIBRATION_TARGET = 4, /* param corner 0..3; data X, Y as uint16 */
    CMD_APPLY_CALIBRATION = 5,      /* compute the calibration matrix */
    CMD_ENABLE_CALIBRATION = 6,     /* param: off (0) or on */
    CMD_ENABLE_PRESSURE_CURVE = 7,  /* param: off (0) or on */
    CMD_SET_PRESSURE_DAMPING = 8,   /* param: damping value */
    CMD_RELAY_NOTIFICATION = 9,     /* param n 0..14: relay data[0..n) on the control channel */
    CMD_SET_TABLET_MODE = 10        /* param 1; data[0]: off (0) or on */
} RouterCommand;

#define ROUTER_COMMAND_FIRST CMD_INJECT_REPORT
#define ROUTER_COMMAND_LAST CMD_SET_TABLET_MODE
#define CALIBRATION_CORNERS 4

/* ------------------------------------------------------------------------ */
/* Layout checks.                                                            */

#define PADRELAY_ASSERT_SIZE(type, size) YARVO_TABLET_ASSERT_SIZE(type, size)
#define PADRELAY_ASSERT_OFFSET(type, field, off) YARVO_TABLET_ASSERT_OFFSET(type, field, off)

PADRELAY_ASSERT_SIZE(PenReport, 10);
PADRELAY_ASSERT_OFFSET(PenReport, status, 1);
PADRELAY_ASSERT_OFFSET(PenReport, x, 2);
PADRELAY_ASSERT_OFFSET(PenReport, y, 4);
PADRELAY_ASSERT_OFFSET(PenReport, pressure, 6);
PADRELAY_ASSERT_OFFSET(PenReport, tiltX, 8);
PADRELAY_ASSERT_OFFSET(PenReport, tiltY, 9);

PADRELAY_ASSERT_SIZE(AbsoluteMouseReport, 6);
PADRELAY_ASSERT_OFFSET(AbsoluteMouseReport, buttons, 1);
PADRELAY_ASSERT_OFFSET(AbsoluteMouseReport, x, 2);
PADRELAY_ASSERT_OFFSET(AbsoluteMouseReport, y, 4);

PADRELAY_ASSERT_SIZE(RelativeMouseReport, 5);
PADRELAY_ASSERT_OFFSET(RelativeMouseReport, buttons, 1);
PADRELAY_ASSERT_OFFSET(RelativeMouseReport, wheel, 2);
PADRELAY_ASSERT_OFFSET(RelativeMouseReport, x, 3);
PADRELAY_ASSERT_OFFSET(RelativeMouseReport, y, 4);

PADRELAY_ASSERT_SIZE(KeyboardReport, 9);
PADRELAY_ASSERT_OFFSET(KeyboardReport, modifiers, 1);
PADRELAY_ASSERT_OFFSET(KeyboardReport, reserved, 2);
PADRELAY_ASSERT_OFFSET(KeyboardReport, keys, 3);
PADRELAY_ASSERT_OFFSET(KeyboardReport, vendor, 8);

PADRELAY_ASSERT_SIZE(KeyboardLedReport, 2);
PADRELAY_ASSERT_OFFSET(KeyboardLedReport, leds, 1);

PADRELAY_ASSERT_SIZE(WintabPenReport, 11);
PADRELAY_ASSERT_OFFSET(WintabPenReport, constant, 1);
PADRELAY_ASSERT_OFFSET(WintabPenReport, status, 2);
PADRELAY_ASSERT_OFFSET(WintabPenReport, x, 3);
PADRELAY_ASSERT_OFFSET(WintabPenReport, y, 5);
PADRELAY_ASSERT_OFFSET(WintabPenReport, pressure, 7);
PADRELAY_ASSERT_OFFSET(WintabPenReport, azimuth, 9);
PADRELAY_ASSERT_OFFSET(WintabPenReport, altitude, 10);

PADRELAY_ASSERT_SIZE(CommandReport, VENDOR_REPORT_LENGTH);
PADRELAY_ASSERT_OFFSET(CommandReport, command, 1);
PADRELAY_ASSERT_OFFSET(CommandReport, param, 2);
PADRELAY_ASSERT_OFFSET(CommandReport, data, 3);

PADRELAY_ASSERT_SIZE(ControlInputReport, VENDOR_REPORT_LENGTH);
PADRELAY_ASSERT_OFFSET(ControlInputReport, inputType, 1);
PADRELAY_ASSERT_OFFSET(ControlInputReport, inputLength, 2);
PADRELAY_ASSERT_OFFSET(ControlInputReport, payload, 3);

PADRELAY_STATIC_ASSERT(sizeof(RouterHidDescriptor) == ROUTER_HID_DESCRIPTOR_LENGTH, "HID descriptor length");
PADRELAY_STATIC_ASSERT(sizeof(RouterReportDescriptor) == ROUTER_REPORT_DESCRIPTOR_LENGTH,
                       "report descriptor length");

#endif /* PADRELAY_H */
