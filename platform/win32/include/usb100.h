/* The USB 1.x/2.0 descriptor names of older programs: see usbspec.h. */
#ifndef STANDIN_USB100_H
#define STANDIN_USB100_H
#include "usbspec.h"
#endif
