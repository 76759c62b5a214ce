/*
 * HID parsing library: collection capabilities from preparsed data.
 */
#ifndef STANDIN_HIDPI_H
#define STANDIN_HIDPI_H

#include "windef.h"
#include "hidusage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pointer is opaque. It comes from HidD_GetPreparsedData and is passed to HidP_GetCaps, then
   released with HidD_FreePreparsedData. */
typedef struct _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

typedef struct _HIDP_CAPS {
    USAGE Usage;
    USAGE UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    /* Buffers for HidD_GetFeature and HidD_SetFeature are sized from FeatureReportByteLength. */
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
} HIDP_CAPS, *PHIDP_CAPS;

#define FACILITY_HID_ERROR_CODE 0x11
/* The severity sits in the top four bits, the facility in bits 16 to 27 and the code in the low
   bits. For example, (0xC, 1) gives 0xC0110001, and success gives 0x00110000, not zero, so results
   must be compared with HIDP_STATUS_SUCCESS. */
#define HIDP_ERROR_CODES(SEV, CODE) ((NTSTATUS)(((SEV) << 28) | (FACILITY_HID_ERROR_CODE << 16) | (CODE)))
#define HIDP_STATUS_SUCCESS (HIDP_ERROR_CODES(0x0, 0))
#define HIDP_STATUS_INVALID_PREPARSED_DATA (HIDP_ERROR_CODES(0xC, 1))

NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_HIDPI_H */
