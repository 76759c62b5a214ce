/*
 * User32 of the stand-in: windows and message queues, hooks and WinEvent
 * events, monitors and system metrics.
 */
#ifndef STANDIN_WINUSER_H
#define STANDIN_WINUSER_H

#include "windef.h"

#endif /* STANDIN_WINUSER_H */
