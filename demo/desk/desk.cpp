/*
 * Desk::start opens a private X connection, creates a wake-up pipe and hands both to a thread
 * running run(), which owns the connection from then on. run() builds the desk's windows and then
 * loops. It dispatches pending X events to whichever window owns them. On each tick it follows
 * Windows' input and lets the tablet and tray advance, and less often it rescans the tray and
 * started windows. Between ticks it sleeps in poll on the X socket and the pipe, and a byte
 * written by the destructor ends the loop.
 */
#include "desk.h"

#include <machine/hid_class.h>
#include <machine/tablet.h>

#include "pen_player.h"
#include "primary_display.h"
#include "started_window.h"
#include "tablet_window.h"
#include "tray_window.h"
#include "windows_pointer.h"
#include "x_kit.h"

#include <x_open.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace desk {

namespace {

using Clock = std::chrono::steady_clock;
// How often the desk looks at what it follows: Windows' input (the cursor),
// and the notification area's icons.
constexpr std::chrono::milliseconds kTick{40};
constexpr std::chrono::milliseconds kTrayLook{200};

} // namespace

std::unique_ptr<Desk> Desk::start(const DeskMachine& machine, const char* displayName) {
    if (machine.tablet == nullptr) {
        std::fprintf(stderr, "desk: no tablet to put on the desk\n");
        return nullptr;
    }
    // The program's toolkits use Xlib on other threads of this process.
    XInitThreads();
    ::Display* display = openXDisplay(displayName);
    if (display == nullptr)
        return nullptr;
    std::unique_ptr<Desk> desk(new Desk(machine, display));
    // Non-blocking, so the destructor's one-byte write cannot block. Close-on-exec keeps the pipe
    // out of any program this process execs.
    if (::pipe2(desk->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("desk: pipe");
        XCloseDisplay(display);
        desk->display_ = nullptr;
        return nullptr;
    }
    // The thread starts only after the pipe exists, since run() polls wake_[0].
    desk->thread_ = std::thread([d = desk.get()] { d->run(); });
    return desk;
}

Desk::Desk(const DeskMachine& machine, void* display) : machine_(machine), display_(display) {}

// Only a started thread is woken: one byte on the pipe makes run()'s poll return with the read end
// readable.
Desk::~Desk() {
    if (thread_.joinable()) {
        const char stop = 1;
        // Retries only a write that a signal interrupted.
        while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void Desk::run() {
    ::Display* display = static_cast<::Display*>(display_);
    {
        XKit x(display);
        PenPlayer pen(*machine_.tablet);
        TrayWindow tray(x);
        Box shown = primaryDisplay();
        // An empty primary display falls back to the whole X screen.
        if (shown.width <= 0 || shown.height <= 0)
            shown = {0, 0, x.screenWidth(), x.screenHeight()};
        // The tablet window's frame (placed where its content was asked to
        // go) stays within the display too.
        TabletWindow tablet(x, pen, tabletBelow(contentRoom(shown, machine_.frame), machine_.program));
        StartedWindow started(x);
        tray.refresh();
        Clock::time_point nextTick = Clock::now();
        Clock::time_point nextTrayLook = nextTick;
        for (;;) {
            // Drains every queued event before any timed work. Events for windows none of the
            // three owns are dropped.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping(&event.xmapping);
                else if (tray.owns(event.xany.window))
                    tray.handle(event);
                else if (tablet.owns(event.xany.window))
                    tablet.handle(event);
                else if (started.owns(event.xany.window))
                    started.handle(event);
            }
            const Clock::time_point now = Clock::now();
            if (now >= nextTick) {
                if (machine_.windowsInput != nullptr)
                    followWindowsInput(*machine_.windowsInput);
                tablet.tick(now);
                tray.tick(now);
                // With a 40 ms tick and a 200 ms look, the tray and started windows are rescanned
                // about every fifth tick.
                if (now >= nextTrayLook) {
                    tray.refresh();
                    started.refresh();
                    nextTrayLook = now + kTrayLook;
                }
                nextTick = now + kTick;
                continue; // what the tick drew goes out with the next XPending
            }
            // Sends out pending drawing before sleeping, since nothing else flushes while poll
            // waits.
            XFlush(display);
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count();
            // duration_cast truncates, so 12.7 ms left becomes 12, and the +1 makes 13; poll then
            // does not wake just before the tick and spin. Only the pipe ends the loop; X input or
            // a timeout goes round again.
            if (::poll(fds, 2, static_cast<int>(wait) + 1) > 0 && (fds[1].revents & POLLIN) != 0)
                break;
        }
    }
    XCloseDisplay(display);
}

} // namespace desk
