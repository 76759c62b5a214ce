/*
 * The i8042 port driver's mouse hook: a filter above it may install an
 * interrupt-routine hook and receives the port driver's write-port and
 * queue-packet routines.
 */
#ifndef STANDIN_NTDD8042_H
#define STANDIN_NTDD8042_H

#include "ntddmou.h"

#endif /* STANDIN_NTDD8042_H */
