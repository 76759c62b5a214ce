/*
 * wintab.h - the Wintab 1.4 programming interface as this package implements
 * it: handles, context and axis records, messages, WTInfo categories and
 * indexes, flag bits and the exported functions.
 *
 * Written from the published Wintab 1.4 interface standard. Compiles as C and
 * as C++; needs <windows.h>.
 */
#ifndef YARVO_WINTAB_H
#define YARVO_WINTAB_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Handles and basic types.                                                  */

struct HCTX__ {
    int unused;
};
/* Each handle kind is its own pointer type, so an HCTX cannot be passed where an HMGR or HWTHOOK
   is expected without a cast. The struct is never filled in; context.cpp hands out the address of
   its context record as the HCTX and accepts a handle only after finding that address in its
   context list. */
typedef struct HCTX__* HCTX;

struct HMGR__ {
    int unused;
};
/* Manager handle, typed apart from HCTX and HWTHOOK in the same way; only the pointer value
   matters, never the unused field. */
typedef struct HMGR__* HMGR;

struct HWTHOOK__ {
    int unused;
};
/* Hook handle returned by WTMgrPacketHookExA/W and taken by WTMgrPacketUnhook and
   WTMgrPacketHookNext; like the others, a distinct opaque pointer type. */
typedef struct HWTHOOK__* HWTHOOK;

/* In lcPktData a WTPKT picks which fields a packet carries; in lcPktMode a set bit makes that
   field relative, which context.cpp applies to the two pressure fields. */
typedef DWORD WTPKT; /* a set of PK_ bits */
/* The high 16 bits hold the integer part and the low 16 bits the fraction: 0x00010000 is 1.0 and
   0x00018000 is 1.5. */
typedef DWORD FIX32; /* 16.16 fixed point */

/* ------------------------------------------------------------------------ */
/* Messages: offsets from a context's message base.                          */

#define WT_DEFBASE 0x7FF0
/* Offsets 0 to 0xF above a base form the block of message numbers belonging to one context; only
   offsets 0 to 8 are defined below. */
#define WT_MAXOFFSET 0xF

/* Each macro adds its fixed offset to a base taken from lcMsgBase. With base 0x7FF0, _WT_CTXCLOSE
   gives 0x7FF2. context.cpp posts raw offsets 1 and 4 through wtctx_post, which are the
   _WT_CTXOPEN and _WT_CTXOVERLAP offsets here. */
#define _WT_PACKET(b) ((b) + 0)
#define _WT_CTXOPEN(b) ((b) + 1)
#define _WT_CTXCLOSE(b) ((b) + 2)
#define _WT_CTXUPDATE(b) ((b) + 3)
#define _WT_CTXOVERLAP(b) ((b) + 4)
#define _WT_PROXIMITY(b) ((b) + 5)
#define _WT_INFOCHANGE(b) ((b) + 6)
#define _WT_CSRCHANGE(b) ((b) + 7)
#define _WT_PACKETEXT(b) ((b) + 8)

/* These fixed numbers are right only for a context whose lcMsgBase is WT_DEFBASE; for any other
   base the _WT_ forms with that base give the right message number. */
#define WT_PACKET _WT_PACKET(WT_DEFBASE)
#define WT_CTXOPEN _WT_CTXOPEN(WT_DEFBASE)
#define WT_CTXCLOSE _WT_CTXCLOSE(WT_DEFBASE)
#define WT_CTXUPDATE _WT_CTXUPDATE(WT_DEFBASE)
#define WT_CTXOVERLAP _WT_CTXOVERLAP(WT_DEFBASE)
#define WT_PROXIMITY _WT_PROXIMITY(WT_DEFBASE)
#define WT_INFOCHANGE _WT_INFOCHANGE(WT_DEFBASE)
#define WT_CSRCHANGE _WT_CSRCHANGE(WT_DEFBASE)
#define WT_PACKETEXT _WT_PACKETEXT(WT_DEFBASE)

/* ------------------------------------------------------------------------ */
/* Packet data bits (lcPktData, lcPktMode, lcMoveMask, pkChanged).           */

#define PK_CONTEXT 0x0001
/* The bits run lowest to highest in the order their fields are written into a packed packet.
   PK_CONTEXT takes the size of a handle, 4 or 8 bytes; each bit from PK_STATUS to
   PK_TANGENT_PRESSURE takes 4 bytes; PK_ORIENTATION and PK_ROTATION take 12 each. Example: PK_X |
   PK_Y | PK_NORMAL_PRESSURE packs into 12 bytes. */
#define PK_STATUS 0x0002
#define PK_TIME 0x0004
#define PK_CHANGED 0x0008
#define PK_SERIAL_NUMBER 0x0010
#define PK_CURSOR 0x0020
#define PK_BUTTONS 0x0040
#define PK_X 0x0080
#define PK_Y 0x0100
#define PK_Z 0x0200
#define PK_NORMAL_PRESSURE 0x0400
#define PK_TANGENT_PRESSURE 0x0800
#define PK_ORIENTATION 0x1000
#define PK_ROTATION 0x2000

/* ------------------------------------------------------------------------ */
/* WTInfo categories and indexes.                                            */

#define WTI_INTERFACE 1
/* Categories are the first argument of WTInfoA/W. The single-record ones are numbered 1 to 4; the
   ones from WTI_DEVICES up are spaced 100 apart, one block per kind of item. */
#define WTI_STATUS 2
#define WTI_DEFCONTEXT 3
#define WTI_DEFSYSCTX 4
/* Under the Wintab standard an item of these categories is addressed as the base plus its
   zero-based index, so the second cursor is WTI_CURSORS + 1. */
#define WTI_DEVICES 100
#define WTI_CURSORS 200
#define WTI_EXTENSIONS 300
#define WTI_DDCTXS 400
#define WTI_DSCTXS 500

/* Indexes select one field within a category; the IFC_ ones apply to WTI_INTERFACE and start at 1. */
#define IFC_WINTABID 1
#define IFC_SPECVERSION 2
#define IFC_IMPLVERSION 3
#define IFC_NDEVICES 4
#define IFC_NCURSORS 5
#define IFC_NCONTEXTS 6
#define IFC_CTXOPTIONS 7
#define IFC_CTXSAVESIZE 8
#define IFC_NEXTENSIONS 9
#define IFC_NMANAGERS 10

/* STA_ indexes apply to WTI_STATUS. */
#define STA_CONTEXTS 1
#define STA_SYSCTXS 2
#define STA_PKTRATE 3
#define STA_PKTDATA 4
#define STA_MANAGERS 5
#define STA_SYSTEM 6
#define STA_BUTTONUSE 7
#define STA_SYSBTNUSE 8

/* CTX_ indexes follow the field order of LOGCONTEXTA/W: CTX_NAME is lcName, then one index per
   field up to CTX_SYSSENSY for lcSysSensY, 34 in all. */
#define CTX_NAME 1
#define CTX_OPTIONS 2
#define CTX_STATUS 3
#define CTX_LOCKS 4
#define CTX_MSGBASE 5
#define CTX_DEVICE 6
#define CTX_PKTRATE 7
#define CTX_PKTDATA 8
#define CTX_PKTMODE 9
#define CTX_MOVEMASK 10
#define CTX_BTNDNMASK 11
#define CTX_BTNUPMASK 12
#define CTX_INORGX 13
#define CTX_INORGY 14
#define CTX_INORGZ 15
#define CTX_INEXTX 16
#define CTX_INEXTY 17
#define CTX_INEXTZ 18
#define CTX_OUTORGX 19
#define CTX_OUTORGY 20
#define CTX_OUTORGZ 21
#define CTX_OUTEXTX 22
#define CTX_OUTEXTY 23
#define CTX_OUTEXTZ 24
#define CTX_SENSX 25
#define CTX_SENSY 26
#define CTX_SENSZ 27
#define CTX_SYSMODE 28
#define CTX_SYSORGX 29
#define CTX_SYSORGY 30
#define CTX_SYSEXTX 31
#define CTX_SYSEXTY 32
#define CTX_SYSSENSX 33
#define CTX_SYSSENSY 34

/* DVC_ indexes apply to the device categories; DVC_X through DVC_ROTATION describe axes with AXIS
   records. */
#define DVC_NAME 1
#define DVC_HARDWARE 2
#define DVC_NCSRTYPES 3
#define DVC_FIRSTCSR 4
#define DVC_PKTRATE 5
#define DVC_PKTDATA 6
#define DVC_PKTMODE 7
#define DVC_CSRDATA 8
#define DVC_XMARGIN 9
#define DVC_YMARGIN 10
#define DVC_ZMARGIN 11
#define DVC_X 12
#define DVC_Y 13
#define DVC_Z 14
#define DVC_NPRESSURE 15
#define DVC_TPRESSURE 16
#define DVC_ORIENTATION 17
#define DVC_ROTATION 18
#define DVC_PNPID 19

/* CSR_ indexes apply to cursor items; CSR_CAPABILITIES holds CRC_ bits from below. */
#define CSR_NAME 1
#define CSR_ACTIVE 2
#define CSR_PKTDATA 3
#define CSR_BUTTONS 4
#define CSR_BUTTONBITS 5
#define CSR_BTNNAMES 6
#define CSR_BUTTONMAP 7
#define CSR_SYSBTNMAP 8
#define CSR_NPBUTTON 9
#define CSR_NPBTNMARKS 10
#define CSR_NPRESPONSE 11
#define CSR_TPBUTTON 12
#define CSR_TPBTNMARKS 13
#define CSR_TPRESPONSE 14
#define CSR_PHYSID 15
#define CSR_MODE 16
#define CSR_MINPKTDATA 17
#define CSR_MINBUTTONS 18
#define CSR_CAPABILITIES 19
#define CSR_TYPE 20

/* EXT_ indexes apply to extension items. */
#define EXT_NAME 1
#define EXT_TAG 2
#define EXT_MASK 3
#define EXT_SIZE 4
#define EXT_AXES 5
#define EXT_DEFAULT 6
#define EXT_DEFCONTEXT 7
#define EXT_DEFSYSCTX 8
#define EXT_CURSORS 9

/* ------------------------------------------------------------------------ */
/* Context options, status, locks; packet status; units; capabilities.       */

#define CXO_SYSTEM 0x0001
#define CXO_PEN 0x0002
/* context.cpp tests CXO_MESSAGES before posting any context message: the open and overlap messages
   through wtctx_post, and the close message in WTClose and after a failed open. */
#define CXO_MESSAGES 0x0004
#define CXO_CSRMESSAGES 0x0008
#define CXO_MGNINSIDE 0x4000
#define CXO_MARGIN 0x8000

/* Bits of lcStatus. WTOpenW and WTEnable set or clear CXS_DISABLED from their flag; WTOverlap
   leaves exactly one of CXS_ONTOP and CXS_OBSCURED set; WTOpenW sets CXS_ONTOP on every open. */
#define CXS_DISABLED 0x0001
#define CXS_OBSCURED 0x0002
#define CXS_ONTOP 0x0004

/* Lock bits for lcLocks. */
#define CXL_INSIZE 0x0001
#define CXL_INASPECT 0x0002
#define CXL_SENSITIVITY 0x0004
#define CXL_MARGIN 0x0008
#define CXL_SYSOUT 0x0010

/* Bits of a packet's pkStatus field. */
#define TPS_PROXIMITY 0x0001
#define TPS_QUEUE_ERR 0x0002
#define TPS_MARGIN 0x0004
#define TPS_GRAB 0x0008
#define TPS_INVERT 0x0010

/* Values for AXIS.axUnits. */
#define TU_NONE 0
#define TU_INCHES 1
#define TU_CENTIMETERS 2
#define TU_CIRCLE 3

/* HWC_ bits describe the tablet hardware, as read through DVC_HARDWARE. */
#define HWC_INTEGRATED 0x0001
#define HWC_TOUCH 0x0002
#define HWC_HARDPROX 0x0004
#define HWC_PHYSID_CURSORS 0x0008

/* CRC_ bits describe a cursor's capabilities, as read through CSR_CAPABILITIES. */
#define CRC_MULTIMODE 0x0001
#define CRC_AGGREGATE 0x0002
#define CRC_INVERT 0x0004

/* ------------------------------------------------------------------------ */
/* Records.                                                                  */

#define LCNAMELEN 40

/* One axis: the range axMin to axMax in device units, the unit kind as a TU_ value, and the
   resolution as a FIX32 count per unit. Four 4-byte fields make 16 bytes. */
typedef struct tagAXIS {
    LONG axMin;
    LONG axMax;
    UINT axUnits;
    FIX32 axResolution;
} AXIS, *PAXIS, *LPAXIS;

/* Three ints, 12 bytes; wtctx_packet_copy writes a packet's orientation as three 4-byte LONGs in
   this same order, so packed data matches this layout. */
typedef struct tagORIENTATION {
    int orAzimuth;
    int orAltitude;
    int orTwist;
} ORIENTATION, *PORIENTATION, *LPORIENTATION;

/* Three ints, 12 bytes, filled in packed packets from the packet's rotation[0], [1] and [2] in
   turn. */
typedef struct tagROTATION {
    int roPitch;
    int roRoll;
    int roYaw;
} ROTATION, *PROTATION, *LPROTATION;

/* One field list for both record variants, so everything after lcName has the same layout in
   LOGCONTEXTA and LOGCONTEXTW. WTOpenA and logctx_to_ansi rely on that to copy those fields with
   one memcpy of WINTAB_LOGCONTEXT_FIELDS_SIZE bytes. Every field is 4 bytes wide on Windows, so 33
   fields make 132 bytes. */
#define WINTAB_LOGCONTEXT_FIELDS                                                                   \
    UINT lcOptions;                                                                                \
    UINT lcStatus;                                                                                 \
    UINT lcLocks;                                                                                  \
    UINT lcMsgBase;                                                                                \
    UINT lcDevice;                                                                                 \
    UINT lcPktRate;                                                                                \
    WTPKT lcPktData;                                                                               \
    WTPKT lcPktMode;                                                                               \
    WTPKT lcMoveMask;                                                                              \
    DWORD lcBtnDnMask;                                                                             \
    DWORD lcBtnUpMask;                                                                             \
    LONG lcInOrgX;                                                                                 \
    LONG lcInOrgY;                                                                                 \
    LONG lcInOrgZ;                                                                                 \
    LONG lcInExtX;                                                                                 \
    LONG lcInExtY;                                                                                 \
    LONG lcInExtZ;                                                                                 \
    LONG lcOutOrgX;                                                                                \
    LONG lcOutOrgY;                                                                                \
    LONG lcOutOrgZ;                                                                                \
    LONG lcOutExtX;                                                                                \
    LONG lcOutExtY;                                                                                \
    LONG lcOutExtZ;                                                                                \
    FIX32 lcSensX;                                                                                 \
    FIX32 lcSensY;                                                                                 \
    FIX32 lcSensZ;                                                                                 \
    BOOL lcSysMode;                                                                                \
    int lcSysOrgX;                                                                                 \
    int lcSysOrgY;                                                                                 \
    int lcSysExtX;                                                                                 \
    int lcSysExtY;                                                                                 \
    FIX32 lcSysSensX;                                                                              \
    FIX32 lcSysSensY;

/* 40 chars of name plus 132 bytes of fields: 172 bytes. WTOpenA reads at most 40 name bytes,
   terminated or not. */
typedef struct tagLOGCONTEXTA {
    char lcName[LCNAMELEN];
    WINTAB_LOGCONTEXT_FIELDS
} LOGCONTEXTA, *PLOGCONTEXTA, *LPLOGCONTEXTA;

/* 40 WCHARs, 80 bytes where WCHAR is two bytes, then the shared fields: 212 bytes. WTOpenW forces
   the last name element of its copy to zero. */
typedef struct tagLOGCONTEXTW {
    WCHAR lcName[LCNAMELEN];
    WINTAB_LOGCONTEXT_FIELDS
} LOGCONTEXTW, *PLOGCONTEXTW, *LPLOGCONTEXTW;

#undef WINTAB_LOGCONTEXT_FIELDS

/* The 33 fields after the name: 132 bytes. A LOGCONTEXTA is 172 bytes; a
 * LOGCONTEXTW is 212 bytes where WCHAR is two bytes wide. */
#define WINTAB_LOGCONTEXT_FIELDS_SIZE 132

#ifdef __cplusplus
/* Checked only when compiled as C++; a layout that differs from these sizes stops the build. */
static_assert(sizeof(AXIS) == 16, "AXIS is 16 bytes");
static_assert(sizeof(ORIENTATION) == 12, "ORIENTATION is 12 bytes");
static_assert(sizeof(ROTATION) == 12, "ROTATION is 12 bytes");
static_assert(sizeof(LOGCONTEXTA) == 172, "LOGCONTEXTA is 172 bytes");
/* Built from LCNAMELEN and the field size rather than a fixed 212, so the check holds for any
   WCHAR width. */
static_assert(sizeof(LOGCONTEXTW) == LCNAMELEN * sizeof(WCHAR) + WINTAB_LOGCONTEXT_FIELDS_SIZE,
              "LOGCONTEXTW is the name and 132 bytes");
#endif

/* Called by WTMgrContextEnum for a context, with the lParam given to the enumeration. */
typedef BOOL(CALLBACK* WTENUMPROC)(HCTX, LPARAM);
/* Packet hook procedure; LPWTHOOKPROC points at a stored hook pointer, the form
   WTMgrPacketHookDefProc takes. */
typedef LRESULT(CALLBACK* WTHOOKPROC)(int, WPARAM, LPARAM);
typedef WTHOOKPROC* LPWTHOOKPROC;

/* ------------------------------------------------------------------------ */
/* Functions, with their standard ordinals.                                  */

UINT WINAPI WTInfoA(UINT wCategory, UINT nIndex, LPVOID lpOutput);                /* 20 */
/* The trailing numbers are export ordinals; each wide variant's ordinal is its narrow one plus
   1000, for example WTInfoA 20 and WTInfoW 1020. WTOpenA converts its record to LOGCONTEXTW and
   calls WTOpenW. */
HCTX WINAPI WTOpenA(HWND hWnd, LPLOGCONTEXTA lpLogCtx, BOOL fEnable);             /* 21 */
BOOL WINAPI WTClose(HCTX hCtx);                                                   /* 22 */
/* WTPacketsGet and WTPacketsPeek fill lpPkts with packed packets of the context's chosen fields,
   one after another, and return how many they wrote. */
int WINAPI WTPacketsGet(HCTX hCtx, int cMaxPkts, LPVOID lpPkts);                  /* 23 */
BOOL WINAPI WTPacket(HCTX hCtx, UINT wSerial, LPVOID lpPkt);                      /* 24 */
BOOL WINAPI WTEnable(HCTX hCtx, BOOL fEnable);                                    /* 40 */
BOOL WINAPI WTOverlap(HCTX hCtx, BOOL fToTop);                                    /* 41 */
BOOL WINAPI WTConfig(HCTX hCtx, HWND hWnd);                                       /* 60 */
BOOL WINAPI WTGetA(HCTX hCtx, LPLOGCONTEXTA lpLogCtx);                            /* 61 */
/* WTSetA and WTSetW always fail and leave the context unchanged. */
BOOL WINAPI WTSetA(HCTX hCtx, LPLOGCONTEXTA lpLogCtx);                            /* 62 */
BOOL WINAPI WTExtGet(HCTX hCtx, UINT wExt, LPVOID lpData);                        /* 63 */
BOOL WINAPI WTExtSet(HCTX hCtx, UINT wExt, LPVOID lpData);                        /* 64 */
/* WTSave and WTRestore are not supported: they return FALSE and NULL. */
BOOL WINAPI WTSave(HCTX hCtx, LPVOID lpSaveInfo);                                 /* 65 */
HCTX WINAPI WTRestore(HWND hWnd, LPVOID lpSaveInfo, BOOL fEnable);                /* 66 */
int WINAPI WTPacketsPeek(HCTX hCtx, int cMaxPkts, LPVOID lpPkts);                 /* 80 */
/* Both return the packet count and also store it through lpNPkts when that pointer is not null;
   the serial range is inclusive at both ends. */
int WINAPI WTDataGet(HCTX hCtx, UINT wBegin, UINT wEnd, int cMaxPkts, LPVOID lpPkts, int* lpNPkts);  /* 81 */
int WINAPI WTDataPeek(HCTX hCtx, UINT wBegin, UINT wEnd, int cMaxPkts, LPVOID lpPkts, int* lpNPkts); /* 82 */
int WINAPI WTQueueSizeGet(HCTX hCtx);                                             /* 84 */
BOOL WINAPI WTQueueSizeSet(HCTX hCtx, int nPkts);                                 /* 85 */
HMGR WINAPI WTMgrOpen(HWND hWnd, UINT wMsgBase);                                  /* 100 */
BOOL WINAPI WTMgrClose(HMGR hMgr);                                                /* 101 */
BOOL WINAPI WTMgrContextEnum(HMGR hMgr, WTENUMPROC lpEnumFunc, LPARAM lParam);    /* 120 */
HWND WINAPI WTMgrContextOwner(HMGR hMgr, HCTX hCtx);                              /* 121 */
HCTX WINAPI WTMgrDefContext(HMGR hMgr, BOOL fSystem);                             /* 122 */
UINT WINAPI WTMgrDeviceConfig(HMGR hMgr, UINT wDevice, HWND hWnd);                /* 140 */
WTHOOKPROC WINAPI WTMgrPacketHook(HMGR hMgr, BOOL fInstall, int nType, WTHOOKPROC lpFunc); /* 160 */
LRESULT WINAPI WTMgrPacketHookDefProc(int nCode, WPARAM wParam, LPARAM lParam, LPWTHOOKPROC lplpFunc); /* 161 */
BOOL WINAPI WTMgrExt(HMGR hMgr, UINT wExt, LPVOID lpData);                        /* 180 */
BOOL WINAPI WTMgrCsrEnable(HMGR hMgr, UINT wCursor, BOOL fEnable);                /* 181 */
BOOL WINAPI WTMgrCsrButtonMap(HMGR hMgr, UINT wCursor, LPBYTE lpLogBtns, LPBYTE lpSysBtns); /* 182 */
BOOL WINAPI WTMgrCsrPressureBtnMarks(HMGR hMgr, UINT wCsr, DWORD lpNMarks, DWORD lpTMarks);  /* 183 */
BOOL WINAPI WTMgrCsrPressureResponse(HMGR hMgr, UINT wCsr, UINT* lpNResp, UINT* lpTResp);   /* 184 */
BOOL WINAPI WTMgrCsrExt(HMGR hMgr, UINT wCsr, UINT wExt, LPVOID lpData);          /* 185 */
/* Reports the serial numbers of the oldest and newest queued packets; both are 0 and the result is
   FALSE when the queue is empty. */
BOOL WINAPI WTQueuePacketsEx(HCTX hCtx, UINT* lpOld, UINT* lpNew);                /* 200 */
BOOL WINAPI WTMgrCsrPressureBtnMarksEx(HMGR hMgr, UINT wCsr, UINT* lpNMarks, UINT* lpTMarks); /* 201 */
BOOL WINAPI WTMgrConfigReplaceExA(HMGR hMgr, BOOL fInstall, LPSTR lpszModule, LPSTR lpszCfgProc); /* 202 */
HWTHOOK WINAPI WTMgrPacketHookExA(HMGR hMgr, int nType, LPSTR lpszModule, LPSTR lpszHookProc);   /* 203 */
BOOL WINAPI WTMgrPacketUnhook(HWTHOOK hHook);                                     /* 204 */
LRESULT WINAPI WTMgrPacketHookNext(HWTHOOK hHook, int nCode, WPARAM wParam, LPARAM lParam); /* 205 */
HCTX WINAPI WTMgrDefContextEx(HMGR hMgr, UINT wDevice, BOOL fSystem);             /* 206 */
UINT WINAPI WTInfoW(UINT wCategory, UINT nIndex, LPVOID lpOutput);                /* 1020 */
HCTX WINAPI WTOpenW(HWND hWnd, LPLOGCONTEXTW lpLogCtx, BOOL fEnable);             /* 1021 */
BOOL WINAPI WTGetW(HCTX hCtx, LPLOGCONTEXTW lpLogCtx);                            /* 1061 */
BOOL WINAPI WTSetW(HCTX hCtx, LPLOGCONTEXTW lpLogCtx);                            /* 1062 */
BOOL WINAPI WTMgrConfigReplaceExW(HMGR hMgr, BOOL fInstall, LPWSTR lpszModule, LPSTR lpszCfgProc); /* 1202 */
HWTHOOK WINAPI WTMgrPacketHookExW(HMGR hMgr, int nType, LPWSTR lpszModule, LPSTR lpszHookProc);   /* 1203 */

#ifdef __cplusplus
}
#endif

#endif /* YARVO_WINTAB_H */
