// A FOX application with a window of its own, on the calling thread, as the
// configuration tool runs one beside the engine. FOX's headers stay in
// fox_beside.cpp (its names clash with the Win32 ones).
#pragma once

#include <atomic>

// Opens FOX's display and a window at (left, top), 200 x 100; sets `state`
// to 1 once it is shown, serves its events until `state` is 2, then closes
// everything. `state` is -1 when the display cannot be opened.
void runFoxBeside(std::atomic<int>& state, int left, int top);
