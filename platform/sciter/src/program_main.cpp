// The engine's start-up code for a program: the module's instance handle,
// the engine's application started with the command line, the program's
// uimain with the engine's message loop, and the shutdown. uimain's result
// is the process's exit code.
#include "sciter/sciter.h"

#include <standin/program_hooks.h>

int uimain(std::function<int()> run);

namespace sciter {
namespace application {
HINSTANCE instance = nullptr;
}
} // namespace sciter

int main(int argc, char** argv) {
    if (standinProgramStart)
        standinProgramStart();
    sciter::application::instance = GetModuleHandleA(nullptr);
    int result = -1;
    if (sciter::application::start(argc, argv)) {
        result = uimain(&sciter::application::run);
        sciter::application::shutdown();
    }
    if (standinProgramEnd)
        standinProgramEnd();
    return result;
}
