/*
 * Mouse input packets as the mouse class driver receives them.
 */
#ifndef STANDIN_NTDDMOU_H
#define STANDIN_NTDDMOU_H

#include "wdm.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _MOUSE_INPUT_DATA {
    USHORT UnitId;
    USHORT Flags;
    union {
        ULONG Buttons;
        struct {
            USHORT ButtonFlags;
            USHORT ButtonData;
        } s;
    } u;
    ULONG RawButtons;
    LONG LastX;
    LONG LastY;
    ULONG ExtraInformation;
} MOUSE_INPUT_DATA, *PMOUSE_INPUT_DATA;

/* MOUSE_INPUT_DATA.Flags */
#define MOUSE_MOVE_RELATIVE 0x0000
#define MOUSE_MOVE_ABSOLUTE 0x0001
#define MOUSE_VIRTUAL_DESKTOP 0x0002
#define MOUSE_ATTRIBUTES_CHANGED 0x0004
#define MOUSE_MOVE_NOCOALESCE 0x0008
#define MOUSE_TERMSRV_SRC_SHADOW 0x0100

STANDIN_ASSERT_SIZE(MOUSE_INPUT_DATA, 24);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_NTDDMOU_H */
