// What the simulated PC shows of the programs a program of the package
// starts (the display settings, the pen-display tool through the elevation
// launcher): Windows would open them; here a small window of the desk names
// each one, the program and its parameters, and a line goes to the log
// (standard error). The window closes with its frame's close button or its
// OK area, or with the next start, which it then shows instead.
#pragma once

#include <machine/processes.h>

#include "x_kit.h"

#include <string>
#include <vector>

namespace desk {

// The lines the window shows for one start (also the log's words).
std::vector<std::string> startedLines(const machine::ProcessInfo& process);

class StartedWindow {
  public:
    // Starts recorded from here on are shown; those before are not.
    explicit StartedWindow(XKit& x);
    ~StartedWindow();

    bool owns(Window w) const { return window_ != 0 && w == window_; }
    void handle(const XEvent& event);
    // Looks for starts recorded since the last look.
    void refresh();

  private:
    void show(const std::vector<std::string>& lines);
    void close();
    void paint();

    XKit& x_;
    size_t seen_;
    Window window_ = 0;
    Atom deleteWindow_;
    std::vector<std::string> lines_;
    Box place_;
};

} // namespace desk
