// The simulated PC's desk on the X display, for a person to use the package
// as a Windows user would: the notification area with the icons programs
// put there, and the tablet, whose surface the mouse plays as the pen.
//
// The desk runs on a thread of its own with an X connection of its own, so
// it never meets the program's toolkits and their connections.
#pragma once

#include "box.h"
#include "frame_extents.h"

#include <memory>
#include <thread>

namespace machine {
class HidClass;
class Tablet;
} // namespace machine

namespace desk {

struct DeskMachine {
    // The tablet the surface and the controls play.
    machine::Tablet* tablet = nullptr;
    // The HID class whose reports for Windows move the machine's cursor, as
    // Windows' input stacks do; null leaves the cursor alone.
    machine::HidClass* windowsInput = nullptr;
    // Where the program's main window shows on the primary display, its
    // frame counted: the tablet goes below it (see tabletBelow). Empty: no
    // such window.
    Box program;
    // The frame the window manager puts around the desk's tablet window.
    FrameExtents frame;
};

class Desk {
  public:
    // Opens the X display (`displayName`, or $DISPLAY when null) and puts the
    // desk's windows on it. Null, with nothing started, when there is no
    // display to open or no tablet.
    static std::unique_ptr<Desk> start(const DeskMachine& machine, const char* displayName = nullptr);
    // Closes the windows and the connection and ends the thread.
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

  private:
    Desk(const DeskMachine& machine, void* display);
    void run();

    DeskMachine machine_;
    void* display_; // the X connection, the desk thread's alone
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace desk
