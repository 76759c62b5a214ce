// What a simulated PC brings into a program that runs on it: its devices,
// plugged in before the program starts and unplugged after it has ended. A
// program start-up code calls these when a linked library defines them; a
// program without them runs on a machine with nothing plugged in.
#pragma once

extern "C" {
void standinProgramStart(void) __attribute__((weak));
void standinProgramEnd(void) __attribute__((weak));
}
