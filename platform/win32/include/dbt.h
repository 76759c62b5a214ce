/*
 * Device broadcast messages and filters.
 */
#ifndef STANDIN_DBT_H
#define STANDIN_DBT_H

#include "windef.h"
#include "guiddef.h"

/* DBT_DEVICEARRIVAL and DBT_DEVICEREMOVECOMPLETE carry a DEV_BROADCAST_HDR in lParam;
   DBT_DEVNODES_CHANGED carries no structure. */
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVNODES_CHANGED 0x0007
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DBT_DEVTYP_HANDLE 0x00000006
#define DBT_DEVTYP_OEM 0x00000000
#define DBT_DEVTYP_VOLUME 0x00000002
#define DBT_DEVTYP_PORT 0x00000003

/* The header is the common prefix of every broadcast structure; dbch_devicetype selects the larger
   type, for example the device-interface form when it equals DBT_DEVTYP_DEVICEINTERFACE. */
typedef struct _DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    /* The name continues past the declared single element, and dbcc_size covers the whole record
       including the name. */
    char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A, *PDEV_BROADCAST_DEVICEINTERFACE_A;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    wchar_t dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W, *PDEV_BROADCAST_DEVICEINTERFACE_W;

#ifdef UNICODE
/* UNICODE alone picks which form the generic name means, so the type must match how the broadcast
   was registered. */
typedef DEV_BROADCAST_DEVICEINTERFACE_W DEV_BROADCAST_DEVICEINTERFACE;
#else
typedef DEV_BROADCAST_DEVICEINTERFACE_A DEV_BROADCAST_DEVICEINTERFACE;
#endif

#endif /* STANDIN_DBT_H */
