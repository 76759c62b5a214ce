/*
 * Watches the simulated PC's process table and shows each new shell or program start in a small,
 * fixed-size X window kept above the others, also logging it to standard error. refresh compares
 * the table's length with seen_. show replaces any open window with one sized to its lines and
 * placed on the primary display. paint draws those lines when the window is exposed. handle closes
 * the window on the delete protocol, Escape or Return.
 */
#include "started_window.h"

#include "primary_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace desk {

namespace {

constexpr uint32_t kBackground = 0xF0F0F0;
constexpr uint32_t kText = 0x000000;
constexpr int kPadding = 12;
const char kTitle[] = "Simulated PC: program started";

} // namespace

// Entries with neither a shell start nor a program start give no lines, and refresh skips them.
std::vector<std::string> startedLines(const machine::ProcessInfo& process) {
    std::vector<std::string> lines;
    if (process.shellStart) {
        const machine::ShellStart& s = *process.shellStart;
        lines.push_back("The shell started (verb \"" + s.verb + "\"" +
                        (s.elevated ? ", elevated" : "") + "):");
        lines.push_back("  program:    " + process.imagePath);
        lines.push_back("  parameters: " + s.parameters);
    } else if (process.programStart) {
        const machine::ProgramStart& p = *process.programStart;
        lines.push_back(p.api == machine::StartApi::WinExec ? "WinExec started:" : "CreateProcess started:");
        lines.push_back("  program:      " + process.imagePath);
        lines.push_back("  command line: " + p.commandLine);
    }
    return lines;
}

StartedWindow::StartedWindow(XKit& x)
    : x_(x), seen_(machine::processes().size()), deleteWindow_(x.atom("WM_DELETE_WINDOW")) {}

StartedWindow::~StartedWindow() {
    close();
}

void StartedWindow::refresh() {
    const std::vector<machine::ProcessInfo> table = machine::processes();
    if (table.size() < seen_)
        seen_ = table.size(); // ended programs left the table
    // Each new entry is logged. Because every show closes the window before it, only the last
    // start stays on screen.
    for (size_t i = seen_; i < table.size(); ++i) {
        const std::vector<std::string> lines = startedLines(table[i]);
        if (lines.empty())
            continue;
        std::string log = "simulated PC:";
        for (const std::string& line : lines)
            log += " " + line.substr(line.find_first_not_of(' '));
        std::fprintf(stderr, "%s\n", log.c_str());
        show(lines);
    }
    seen_ = table.size();
}

void StartedWindow::show(const std::vector<std::string>& lines) {
    close();
    lines_ = lines;
    int width = 0;
    for (const std::string& line : lines_)
        width = std::max(width, x_.textWidth(line));
    const Box display = primaryDisplay();
    // The width is capped at the display's width less 40, but the cap is never under 200; a
    // 1280-pixel display caps it at 1240.
    place_.width = std::min(width + 2 * kPadding, std::max(200, display.width - 40));
    place_.height = static_cast<int>(lines_.size()) * (x_.lineHeight() + 4) + 2 * kPadding;
    place_.x = display.x + (display.width - place_.width) / 2;
    // The window is centred across the display and placed a third of the way down.
    place_.y = display.y + (display.height - place_.height) / 3;
    window_ = x_.createTopLevel(place_, kTitle, false, ExposureMask | ButtonPressMask | KeyPressMask);
    XSetWMProtocols(x_.display(), window_, &deleteWindow_, 1);
    XSizeHints* size = XAllocSizeHints();
    // Equal minimum and maximum sizes ask the window manager to keep the window's size fixed.
    size->flags = PPosition | PMinSize | PMaxSize;
    size->min_width = size->max_width = place_.width;
    size->min_height = size->max_height = place_.height;
    XSetWMNormalHints(x_.display(), window_, size);
    XFree(size);
    // On top of the program's windows, as the started program would be.
    const Atom above = x_.atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(x_.display(), window_, x_.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XMapRaised(x_.display(), window_);
}

void StartedWindow::close() {
    if (window_ == 0)
        return;
    XDestroyWindow(x_.display(), window_);
    window_ = 0;
}

void StartedWindow::paint() {
    x_.paintBuffered(window_, place_.width, place_.height, [&](Pixmap buffer) {
        x_.fill(buffer, 0, 0, place_.width, place_.height, kBackground);
        int baseline = kPadding + x_.ascent();
        for (const std::string& line : lines_) {
            x_.text(buffer, kPadding, baseline, line, kText);
            baseline += x_.lineHeight() + 4;
        }
    });
}

void StartedWindow::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        // Only the last expose of a series repaints, so one paint covers them all.
        if (event.xexpose.count == 0)
            paint();
        break;
    case ClientMessage:
        // The protocol atom arrives in the first data word.
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
            close();
        break;
    case KeyPress: {
        // Index 0 gives the unshifted keysym, so modifiers do not change which key closes the
        // window.
        const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
        if (key == XK_Escape || key == XK_Return)
            close();
        break;
    }
    default:
        break;
    }
}

} // namespace desk
