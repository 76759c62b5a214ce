/*
 * Collects debug text for tests and copies it to stderr or to a file named by YARVO_DEBUG_OUTPUT.
 * One process-wide sink, under its own mutex, holds the capture switch and the captured text.
 * Starting a capture clears and turns it on, taking hands over what has gathered so far, and
 * stopping turns it off and discards the rest.
 */
#include "machine/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace machine {
namespace {

struct Sink {
    std::mutex mutex;
    bool capturing = false;
    std::string captured;
};

Sink& sink() {
    // Allocated and never deleted, so a write during process exit still finds the sink.
    static Sink* s = new Sink;
    return *s;
}

} // namespace

void writeDebugOutput(const std::string& text) {
    Sink& s = sink();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.capturing)
        s.captured += text;
    // The variable is read on every write, so a change takes effect at once. When it is unset or
    // empty, no copy is made.
    const char* target = std::getenv("YARVO_DEBUG_OUTPUT");
    if (target == nullptr || *target == '\0')
        return;
    // Any value other than "stderr" is a path that is appended to, opened and closed on each
    // write. If the open fails, the text is not copied.
    if (std::strcmp(target, "stderr") == 0) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    } else if (FILE* f = std::fopen(target, "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void startDebugOutputCapture() {
    Sink& s = sink();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.capturing = true;
    s.captured.clear();
}

std::string takeDebugOutput() {
    Sink& s = sink();
    std::lock_guard<std::mutex> guard(s.mutex);
    std::string out;
    out.swap(s.captured);
    return out;
}

void stopDebugOutputCapture() {
    Sink& s = sink();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.capturing = false;
    s.captured.clear();
}

} // namespace machine
