// The configuration tool's entry, called by the engine's start-up code on
// the main thread.
#include "shell.h"

#include <functional>

int uimain(std::function<int()> run) {
    return runScriptHost(run);
}
