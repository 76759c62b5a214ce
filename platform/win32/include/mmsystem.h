/*
 * Multimedia time of the stand-in.
 */
#ifndef STANDIN_MMSYSTEM_H
#define STANDIN_MMSYSTEM_H

#include "windef.h"

#endif /* STANDIN_MMSYSTEM_H */
