// What the simulated PC does around the program in the demo, as a Windows
// PC would: its display is the X screen the demo's windows are on, and a
// restart the program asks the shell for is carried out once it has ended.
#pragma once

// Gives the desktop one primary display of the X screen's size, so that
// full-screen windows (the calibration) and menus at the pointer are wholly
// on the screen. Nothing without an X display.
void fitDisplaysToScreen();

// Remembers the programs the shell had started before the program's main.
void noteShellStarts();

// When the program asked the shell to start its own file since
// noteShellStarts(), replaces this process with that start (the same file,
// the shell's parameters as its arguments, in the folder given), as the
// shell would have started it once this one ended. Returns only when there
// is no such start or it cannot be carried out (logged to stderr).
void carryOutRestart();
