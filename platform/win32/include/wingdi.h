/*
 * GDI of the stand-in: the device mode record that display settings are read
 * and changed with (EnumDisplaySettingsA, ChangeDisplaySettingsExA in
 * winuser.h), laid out as Windows lays it out.
 */
#ifndef STANDIN_WINGDI_H
#define STANDIN_WINGDI_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CCHFORMNAME 32

#ifndef CCHDEVICENAME
/* The guard is needed because winuser.h defines CCHDEVICENAME again without one. Repeating an
   identical definition is allowed, so both headers must keep 32, or the second definition
   conflicts with the first. */
#define CCHDEVICENAME 32
#endif

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

/* The members follow the Windows order and sizes. dmFields marks which members carry a value, and
   a member whose DM_ bit is clear holds nothing to rely on. */
typedef struct _devicemodeA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    /* Printer and display settings share this storage. The eight bytes of dmPosition lie over
       dmOrientation through dmPaperWidth, and the two display DWORDs lie over the other four
       shorts, so writing one group overwrites the other. */
    union {
        /* printers */
        struct {
            short dmOrientation;
            short dmPaperSize;
            short dmPaperLength;
            short dmPaperWidth;
            short dmScale;
            short dmCopies;
            short dmDefaultSource;
            short dmPrintQuality;
        };
        /* displays */
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        };
    };
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    /* dmDisplayFlags and dmNup are the same DWORD; DM_DISPLAYFLAGS or DM_NUP in dmFields says
       which meaning applies. */
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *NPDEVMODEA, *LPDEVMODEA;

#define DM_SPECVERSION 0x0401

/* dmFields: the members that carry a value. */
#define DM_ORIENTATION 0x00000001L
/* Each flag is a distinct bit, so a set of members is their OR: DM_PELSWIDTH | DM_PELSHEIGHT is
   0x00180000, which names a change of resolution alone. */
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

/* dmDisplayOrientation */
#define DMDO_DEFAULT 0
/* dmDisplayOrientation counts quarter turns: DMDO_180 is 2, two turns of 90 degrees. */
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 3

/* dmDisplayFixedOutput */
#define DMDFO_DEFAULT 0
#define DMDFO_STRETCH 1
#define DMDFO_CENTER 2

#ifdef UNICODE
#else
typedef DEVMODEA DEVMODE;
typedef PDEVMODEA PDEVMODE;
typedef LPDEVMODEA LPDEVMODE;
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_WINGDI_H */
