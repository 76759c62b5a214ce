/*
 * Mouse input packets as the mouse class driver receives them.
 */
#ifndef STANDIN_NTDDMOU_H
#define STANDIN_NTDDMOU_H

#include "wdm.h"
#include "standin/mouse_class.h"

#endif /* STANDIN_NTDDMOU_H */
