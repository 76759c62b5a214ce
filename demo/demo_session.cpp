/*
 * Makes the simulated PC's display and shell behave like a host around the program.
 * fitDisplaysToScreen asks the X server for its screen size and sets that as the desktop's single
 * display. noteShellStarts records how long the machine's process table is. carryOutRestart,
 * called once the program has ended, scans only the entries after that point for a shell start of
 * this same executable and execs it.
 */
#include "demo_session.h"
#include "x_open.h"

#include <machine/desktop.h>
#include <machine/processes.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The index in machine::processes() where this run's starts begin. It stays 0 if noteShellStarts
// never runs, and carryOutRestart then scans the whole table.
size_t startsBefore = 0;

// The shell's parameter text as arguments: blanks separate them, and double
// quotes keep blanks inside one (the common part of Windows' rules).
std::vector<std::string> splitParameters(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, inArgument = false;
    for (char c : text) {
        // Example: a "b c" d gives a, b c and d. A lone "" still gives one empty argument, because
        // the quote marks an argument as begun.
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                args.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path compare as false instead of
    // throwing.
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

void fitDisplaysToScreen() {
    Display* x = openXDisplay(nullptr);
    if (x == nullptr)
        return;
    const int width = DisplayWidth(x, DefaultScreen(x));
    const int height = DisplayHeight(x, DefaultScreen(x));
    XCloseDisplay(x);
    machine::Display display;
    display.deviceName = "\\\\.\\DISPLAY1";
    display.right = width;
    display.bottom = height;
    display.primary = true;
    machine::Desktop::instance().setDisplays({display});
}

void noteShellStarts() {
    startsBefore = machine::processes().size();
}

void carryOutRestart() {
    const std::vector<machine::ProcessInfo> table = machine::processes();
    const std::string self = "/proc/self/exe";
    // Only starts made after noteShellStarts are considered, and the first matching one is carried
    // out.
    for (size_t i = startsBefore; i < table.size(); ++i) {
        const machine::ProcessInfo& p = table[i];
        if (!p.shellStart || !sameFile(p.imagePath, self))
            continue;
        std::vector<std::string> args = splitParameters(p.shellStart->parameters);
        std::error_code ec;
        // The executable's real path, read from the /proc link, becomes both argv[0] and the file
        // execv runs.
        std::string program = std::filesystem::read_symlink(self, ec).string();
        if (ec) {
            std::fprintf(stderr, "the program's restart is not carried out: %s\n", ec.message().c_str());
            return;
        }
        args.insert(args.begin(), program);
        // A folder that cannot be entered is reported, but it does not stop the restart.
        if (!p.shellStart->directory.empty() && ::chdir(p.shellStart->directory.c_str()) != 0)
            std::fprintf(stderr, "the restart runs in the present folder: %s: %s\n",
                         p.shellStart->directory.c_str(), std::strerror(errno));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fprintf(stderr, "the program asked the shell to start it again: restarting\n");
        // Flushes every stdio stream, since execv discards buffers not yet written.
        std::fflush(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails; a successful call never returns.
        std::fprintf(stderr, "the program's restart failed: %s\n", std::strerror(errno));
        return;
    }
}
