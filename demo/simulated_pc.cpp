// The simulated PC under a program of the package: the router loaded as the
// tablet's lower filter, the tablet and the touch screen plugged in before
// the program starts, everything unplugged after it has ended.
#include "demo_machine.h"

#include <standin/program_hooks.h>

#include <cstdio>
#include <memory>

namespace {
std::unique_ptr<DemoMachine> pc;
}

extern "C" void standinProgramStart(void) {
    pc = std::make_unique<DemoMachine>();
    if (!pc->ok())
        std::fprintf(stderr, "the simulated PC started without its devices\n");
}

extern "C" void standinProgramEnd(void) {
    pc.reset();
}
