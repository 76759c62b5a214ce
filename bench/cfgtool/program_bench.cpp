// The configuration tool from the start of its process to the host page's
// onReady: the engine loaded and started, the page archive opened, the host
// window created and its page loaded and run. The program is started as a
// second instance (this process holds the single-instance mutex), so that it
// ends by itself right after; only the time to onReady is measured. Needs an
// X display (run under xvfb-run); without one it is skipped.
#include "shell.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the program with its log on a pipe; the time until the log says
// onReady, or a negative time when it never does.
double secondsToReady() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    char program[] = YARVO_CFGTOOL_PROGRAM;
    char* argv[] = {program, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    double seconds = -1;
    if (spawned == 0) {
        std::string output;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<size_t>(n));
            if (seconds < 0 && output.find("--> onReady()") != std::string::npos)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(pipeEnds[0]);
    return seconds;
}

void BM_ProgramStartToReady(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    if (std::getenv("YARVO_MACHINE_DIR") == nullptr) {
        static char folder[] = "/tmp/yarvo-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr)
            ::setenv("YARVO_MACHINE_DIR", folder, 1);
    }
    ::setenv("FOX_TRACE_LEVEL", "3", 1); // the log line that marks onReady
    HANDLE firstInstance = CreateMutexA(nullptr, FALSE, SINGLE_INSTANCE_MUTEX_NAME);
    for (auto _ : state) {
        const double seconds = secondsToReady();
        if (seconds < 0) {
            state.SkipWithError("the program never reached onReady");
            break;
        }
        state.SetIterationTime(seconds);
    }
    CloseHandle(firstInstance);
}
BENCHMARK(BM_ProgramStartToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
