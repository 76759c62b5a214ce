// The simulated PC under a program of the package: the router loaded as the
// tablet's lower filter, the tablet and the touch screen plugged in before
// the program starts, everything unplugged after it has ended. On an X
// display, the simulated display is the X screen, and the desk (the
// notification area and the tablet) and a Wintab drawing program are there
// while the program runs, laid out around the program's main window; a
// restart the program asks the shell for is carried out once it has ended.
#include "demo_machine.h"
#include "demo_session.h"

#include <desk.h>
#include <drawing_program.h>
#include <primary_display.h>

#include <machine/usb_tree.h>
#include <standin/program_hooks.h>

#include <algorithm>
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

// The configuration tool shows its main window centred on the display, at
// the size its layout gives it (resources/yarvocfgtool.xml); a window
// manager keeps its content there (FOX's windows keep their place under a
// frame) and puts its frame around it. The drawing program goes above it and
// the tablet below it, each as large as the room there lets it be, frames
// counted, so that nothing covers another; the notification area is at the
// bottom right.
constexpr int kMainWindowWidth = 960;
constexpr int kMainWindowHeight = 640;
// Between the main window and the drawing program's.
constexpr int kGap = 4;

desk::Box mainWindowOn(const desk::Box& display) {
    const int width = std::min(kMainWindowWidth, display.width);
    const int height = std::min(kMainWindowHeight, display.height);
    return {display.x + (display.width - width) / 2, display.y + (display.height - height) / 2, width,
            height};
}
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
    const desk::Box display = desk::primaryDisplay();
    const desk::FrameExtents frame = desk::windowManagerFrame();
    const desk::Box program = desk::framed(mainWindowOn(display), frame);
    deskOnScreen = desk::Desk::start({&pc->tablet(), pc->ok() ? &pc->hid() : nullptr, program, frame});
    const desk::Box above =
        desk::contentRoom({display.x, display.y, display.width, program.y - kGap - display.y}, frame);
    startDrawingProgram(drawingPlaceWithin(above.x, above.y, above.width, above.height));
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
