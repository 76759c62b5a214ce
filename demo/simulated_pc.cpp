// The simulated PC under a program of the package: the router loaded as the
// tablet's lower filter, the tablet and the touch screen plugged in before
// the program starts, everything unplugged after it has ended.
#include "demo_machine.h"

#include <machine/usb_tree.h>
#include <standin/program_hooks.h>

#include <cstdio>
#include <memory>

namespace {
std::unique_ptr<DemoMachine> pc;
std::unique_ptr<machine::UsbTree> usb;
const int kTabletPort = 2;
int rootHub = 0;
} // namespace

extern "C" void standinProgramStart(void) {
    pc = std::make_unique<DemoMachine>();
    if (!pc->ok())
        std::fprintf(stderr, "the simulated PC started without its devices\n");
    // The tablet on a port of the root hub, where the configuration tool
    // finds its USB device.
    usb = std::make_unique<machine::UsbTree>();
    rootHub = usb->addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
    usb->attach(rootHub, kTabletPort, pc->tablet());
}

extern "C" void standinProgramEnd(void) {
    if (usb)
        usb->detach(rootHub, kTabletPort);
    usb.reset();
    pc.reset();
}
