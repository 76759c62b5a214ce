// The first frame of a stack walk from an exception's context, as a crash
// report starts StackWalk64 on x86-64.
#pragma once

#include <dbghelp.h>
#include <windows.h>

#include <cstring>

inline STACKFRAME64 firstFrame(const CONTEXT& context) {
    STACKFRAME64 frame;
    std::memset(&frame, 0, sizeof frame);
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    return frame;
}
