/*
 * Binds the two debugger streams to file-local buffers, so each flush reaches OutputDebugStringA
 * or OutputDebugStringW.
 */
#include "debugstream.h"

#include <windows.h>

void debugOutput(const char* text) { OutputDebugStringA(text); }
void debugOutput(const wchar_t* text) { OutputDebugStringW(text); }

namespace {
debugstreambuf narrowBuffer;
wdebugstreambuf wideBuffer;
} // namespace

std::ostream debugOut(&narrowBuffer);
std::wostream wdebugOut(&wideBuffer);
