/*
 * The Win32 stand-in's master header, as product code includes it.
 */
#ifndef STANDIN_WINDOWS_H
#define STANDIN_WINDOWS_H

#include "excpt.h"
#include "windef.h"
#include "winnt.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "winver.h"
#include "winioctl.h"
#include "wingdi.h"
#include "winuser.h"
#include "mmsystem.h"

#endif /* STANDIN_WINDOWS_H */
