/*
 * Multimedia time of the stand-in: milliseconds of the machine's clock.
 */
#ifndef STANDIN_MMSYSTEM_H
#define STANDIN_MMSYSTEM_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since the machine started, wrapping at 2^32. */
DWORD WINAPI timeGetTime(void);

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_MMSYSTEM_H */
