// WTInfo answers whose size does not depend on the width of WCHAR: the same
// on Linux and on Windows. The Linux tests and the Windows program under
// Wine both check them.
#pragma once

#include "wintab.h"

#include <stdint.h>

struct InfoNumber {
    UINT category, index, width;
    uint32_t value;
};

// Numbers in their own width (16-bit, 8-bit or 32-bit), little-endian.
static const InfoNumber kInfoNumbers[] = {
    {WTI_INTERFACE, IFC_SPECVERSION, 2, 0x0104},
    {WTI_INTERFACE, IFC_IMPLVERSION, 2, 0x0101},
    {WTI_INTERFACE, IFC_NDEVICES, 4, 1},
    {WTI_INTERFACE, IFC_NCURSORS, 4, 6},
    {WTI_INTERFACE, IFC_NCONTEXTS, 4, 32},
    {WTI_INTERFACE, IFC_CTXOPTIONS, 4, CXO_SYSTEM | CXO_MESSAGES | CXO_CSRMESSAGES},
    {WTI_INTERFACE, IFC_CTXSAVESIZE, 4, 212},
    {WTI_INTERFACE, IFC_NEXTENSIONS, 4, 0},
    {WTI_INTERFACE, IFC_NMANAGERS, 4, 1},
    {WTI_STATUS, STA_PKTRATE, 4, 100},
    {WTI_STATUS, STA_SYSTEM, 4, 1},
    {WTI_DEVICES, DVC_HARDWARE, 4, HWC_HARDPROX | HWC_PHYSID_CURSORS},
    {WTI_DEVICES, DVC_NCSRTYPES, 4, 6},
    {WTI_DEVICES, DVC_FIRSTCSR, 4, 0},
    {WTI_DEVICES, DVC_PKTRATE, 4, 100},
    {WTI_DEVICES, DVC_PKTDATA, 4, 0x19BE},
    {WTI_DEVICES, DVC_PKTMODE, 4, 0},
    {WTI_DEVICES, DVC_CSRDATA, 4, 0x0400},
    {WTI_DEVICES, DVC_XMARGIN, 4, 0},
    {WTI_DEVICES, DVC_YMARGIN, 4, 0},
    {WTI_DEVICES, DVC_ZMARGIN, 4, 0xFFFFFFFFu},
    // The cursor rows; rows 3 to 5 repeat rows 0 to 2.
    {WTI_CURSORS + 0, CSR_ACTIVE, 4, 1},
    {WTI_CURSORS + 4, CSR_ACTIVE, 4, 1},
    {WTI_CURSORS + 0, CSR_PKTDATA, 4, 0x13FF},
    {WTI_CURSORS + 1, CSR_PKTDATA, 4, 0x17FF},
    {WTI_CURSORS + 2, CSR_PKTDATA, 4, 0x13FF},
    {WTI_CURSORS + 5, CSR_PKTDATA, 4, 0x13FF},
    {WTI_CURSORS + 2, CSR_BUTTONS, 1, 3},
    {WTI_CURSORS + 3, CSR_BUTTONBITS, 1, 0xAB},
    {WTI_CURSORS + 0, CSR_PHYSID, 4, 0x4850},
    {WTI_CURSORS + 1, CSR_PHYSID, 4, 0x4851},
    {WTI_CURSORS + 2, CSR_PHYSID, 4, 0x4852},
    {WTI_CURSORS + 3, CSR_PHYSID, 4, 0x4850},
    {WTI_CURSORS + 4, CSR_PHYSID, 4, 0x4851},
    {WTI_CURSORS + 5, CSR_PHYSID, 4, 0x4852},
    {WTI_CURSORS + 1, CSR_MODE, 4, 0},
    {WTI_CURSORS + 0, CSR_MINPKTDATA, 4, 0x01CC},
    {WTI_CURSORS + 1, CSR_MINPKTDATA, 4, 0x05CC},
    {WTI_CURSORS + 5, CSR_MINPKTDATA, 4, 0x05CC},
    {WTI_CURSORS + 2, CSR_MINBUTTONS, 4, 0},
    {WTI_CURSORS + 2, CSR_CAPABILITIES, 4, 0},
    {WTI_CURSORS + 0, CSR_TYPE, 4, 0x0822},
    {WTI_CURSORS + 5, CSR_TYPE, 4, 0x0822},
    {WTI_CURSORS + 1, CSR_NPBUTTON, 1, 1},
    {WTI_CURSORS + 3, CSR_NPBUTTON, 1, 0},
    // Default-context fields by index, with the two fixed answers.
    {WTI_DEFCONTEXT, CTX_OPTIONS, 4, CXO_SYSTEM | CXO_MARGIN},
    {WTI_DEFCONTEXT, CTX_STATUS, 4, 0},
    {WTI_DEFCONTEXT, CTX_LOCKS, 4, 0},
    {WTI_DEFCONTEXT, CTX_MSGBASE, 4, WT_DEFBASE},
    {WTI_DEFCONTEXT, CTX_DEVICE, 4, 1},
    {WTI_DEFSYSCTX, CTX_DEVICE, 4, 1},
    {WTI_DEFCONTEXT, CTX_PKTRATE, 4, 100},
    {WTI_DEFCONTEXT, CTX_PKTDATA, 4, PK_BUTTONS | PK_X | PK_Y},
    {WTI_DEFCONTEXT, CTX_PKTMODE, 4, 0},
    {WTI_DEFCONTEXT, CTX_MOVEMASK, 4, PK_X | PK_Y},
    {WTI_DEFCONTEXT, CTX_BTNDNMASK, 4, 0xFFFFFFFFu},
    {WTI_DSCTXS, CTX_BTNUPMASK, 4, 0xFFFFFFFFu},
    {WTI_DEFCONTEXT, CTX_INORGX, 4, 0},
    {WTI_DEFCONTEXT, CTX_INORGZ, 4, (uint32_t)-1023},
    {WTI_DEFCONTEXT, CTX_INEXTX, 4, 32768},
    {WTI_DEFCONTEXT, CTX_INEXTY, 4, 32768},
    {WTI_DEFCONTEXT, CTX_INEXTZ, 4, 2047},
    {WTI_DEFSYSCTX, CTX_OUTORGZ, 4, (uint32_t)-1023},
    {WTI_DEFSYSCTX, CTX_OUTEXTZ, 4, 2047},
    {WTI_DEFCONTEXT, CTX_SENSX, 4, 0x10000},
    {WTI_DEFCONTEXT, CTX_SENSZ, 4, 0x10000},
    {WTI_DEFCONTEXT, CTX_SYSMODE, 4, 0},
    {WTI_DEFCONTEXT, CTX_SYSSENSX, 4, 0x10000},
    {WTI_DDCTXS, CTX_SYSSENSY, 4, 0x10000},
};

struct InfoAxes {
    UINT index;
    UINT count;
    AXIS axes[3];
};

// The tablet's axes, as 16-byte AXIS records.
static const InfoAxes kInfoAxes[] = {
    {DVC_X, 1, {{0, 32768, TU_CENTIMETERS, 0x07D00000}}},
    {DVC_Y, 1, {{0, 32768, TU_CENTIMETERS, 0x07D00000}}},
    {DVC_Z, 1, {{-1023, 1023, TU_CENTIMETERS, 0x07D00000}}},
    {DVC_NPRESSURE, 1, {{0, 8191, 0, 0}}},
    {DVC_TPRESSURE, 1, {{0, 8191, 0, 0}}},
    {DVC_ORIENTATION, 3, {{0, 3600, TU_CIRCLE, 0x0E100000}, {0, 900, TU_CIRCLE, 0x0E100000}, {0, 0, 0, 0}}},
};

struct InfoString {
    UINT category, index;
    const char* text;
};

// Texts: WTInfoA answers them with their terminator, WTInfoW as wide text.
static const InfoString kInfoStrings[] = {
    {WTI_INTERFACE, IFC_WINTABID, "Morva wintab services"},
    {WTI_DEVICES, DVC_NAME, "Morva Tablet Device"},
    {WTI_DEVICES, DVC_PNPID, "non-PnP"},
    {WTI_CURSORS + 0, CSR_NAME, "Puck"},
    {WTI_CURSORS + 1, CSR_NAME, "Pressure Stylus"},
    {WTI_CURSORS + 2, CSR_NAME, "Eraser"},
    {WTI_CURSORS + 3, CSR_NAME, "Puck"},
    {WTI_CURSORS + 4, CSR_NAME, "Pressure Stylus"},
    {WTI_CURSORS + 5, CSR_NAME, "Eraser"},
};

// The button names of every cursor: each terminated, then an empty name.
static const char kInfoButtonNames[] = "Pressure Button\0Eraser Button\0Invert Button\0";
static const UINT kInfoButtonNamesLength = sizeof(kInfoButtonNames); // 45, the last terminator included
