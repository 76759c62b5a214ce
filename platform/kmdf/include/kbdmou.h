/*
 * The connection between the mouse class driver and the port drivers below
 * it: the connect and disconnect requests and the class service callback.
 */
#ifndef STANDIN_KBDMOU_H
#define STANDIN_KBDMOU_H

#include "ntddmou.h"

#endif /* STANDIN_KBDMOU_H */
