/* Kernel stand-in: the kernel interface for drivers (see wdm.h). */
#ifndef STANDIN_KMDF_NTDDK_H
#define STANDIN_KMDF_NTDDK_H
#include "wdm.h"
#endif
