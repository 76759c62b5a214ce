/* Kernel stand-in: the HID minidriver interface. */
#ifndef STANDIN_KMDF_HIDPORT_H
#define STANDIN_KMDF_HIDPORT_H
#include "wdm.h"
#include "standin/hid_minidriver.h"
#endif
