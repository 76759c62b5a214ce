/*
 * HID class library (hid.dll): attributes, preparsed data, feature reports.
 */
#ifndef STANDIN_HIDSDI_H
#define STANDIN_HIDSDI_H

#include "windef.h"
#include "hidpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller sets Size to sizeof(HIDD_ATTRIBUTES) before HidD_GetAttributes fills in the IDs. */
typedef struct _HIDD_ATTRIBUTES {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
} HIDD_ATTRIBUTES, *PHIDD_ATTRIBUTES;

/* The GUID received here is the device-interface class to pass to SetupDiGetClassDevs with
   DIGCF_DEVICEINTERFACE when enumerating HID devices. */
void WINAPI HidD_GetHidGuid(LPGUID HidGuid);
BOOLEAN WINAPI HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes);
/* Each successful call must be paired with HidD_FreePreparsedData on the returned pointer. */
BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData);
BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData);
/* The buffer's first byte names the report ID. */
BOOLEAN WINAPI HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength);
BOOLEAN WINAPI HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_HIDSDI_H */
