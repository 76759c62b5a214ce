// The simulated PC under a program of the package: the router loaded as the
// tablet's lower filter, the tablet and the touch screen plugged in before
// the program starts, everything unplugged after it has ended. On an X
// display, the simulated display is the X screen, and the desk (the
// notification area and the tablet) and a Wintab drawing program are there
// while the program runs; a restart the program asks the shell for is
// carried out once it has ended.
#include "demo_machine.h"
#include "demo_session.h"

#include <desk.h>
#include <drawing_program.h>

#include <machine/usb_tree.h>
#include <standin/program_hooks.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
std::unique_ptr<DemoMachine> pc;
std::unique_ptr<machine::UsbTree> usb;
std::unique_ptr<desk::Desk> deskOnScreen;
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
    // Nothing without a display: the program runs as it would in a terminal.
    fitDisplaysToScreen();
    noteShellStarts();
    // YARVO_DESK=0: the program alone on the display (its start measured,
    // a second instance that only finds the first).
    const char* desk = std::getenv("YARVO_DESK");
    if (desk != nullptr && std::strcmp(desk, "0") == 0)
        return;
    deskOnScreen = desk::Desk::start({&pc->tablet(), pc->ok() ? &pc->hid() : nullptr});
    startDrawingProgram();
}

extern "C" void standinProgramEnd(void) {
    stopDrawingProgram();
    deskOnScreen.reset();
    if (usb)
        usb->detach(rootHub, kTabletPort);
    usb.reset();
    pc.reset();
    carryOutRestart();
}
