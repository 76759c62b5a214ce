// The configuration tool as a user starts it, one process per start: the
// program is spawned with its log on a pipe, and the log's onReady line marks
// the host page's call. Needs an X display (run under xvfb-run); without one
// both benchmarks are skipped. Each run gets a machine folder of its own.
//
// BM_ProgramStartToReady: from the start of the program's process to the
// host page's onReady: the engine loaded and started, the page archive
// opened, the host window created and its page loaded and run. The program
// is started as a second instance (this process holds the single-instance
// mutex), so that it ends by itself right after; only the time to onReady is
// measured.
//
// BM_ProgramIdleMemory: the program started as the only instance, left idle
// for a second after onReady, then the resident memory (VmRSS) of its own
// process (`program_rss_mib`), of its WebKitWebProcess children
// (`web_rss_mib`, `web_processes` of them) and of its WebKitNetworkProcess
// (`network_rss_mib`), and their sum (`total_rss_mib`). The sum counts the
// pages of the libraries the processes share once per process; beside it,
// the sum of their anonymous resident memory (`total_anon_mib`): each
// process's own heaps and stacks, which no file backs. The time is the
// start to onReady of that run.
#include "shell.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kReadyLine[] = "--> onReady()";

// A fresh machine folder for the programs started meanwhile, removed after.
class ScratchMachine {
  public:
    ScratchMachine() {
        char folder[] = "/tmp/yarvo-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            path_ = folder;
            ::setenv("YARVO_MACHINE_DIR", folder, 1);
            // The program's own start: no demo desk beside it.
            ::setenv("YARVO_DESK", "0", 1);
        }
    }
    ~ScratchMachine() {
        if (path_.empty())
            return;
        ::unsetenv("YARVO_MACHINE_DIR");
        ::unsetenv("YARVO_DESK");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    bool ready() const { return !path_.empty(); }

  private:
    std::string path_;
};

// One run of the program, its log (standard error, which its WebKit
// processes share) drained by a thread of ours so that the program never
// blocks on it.
class ProgramRun {
  public:
    ProgramRun() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            closed_ = true;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        char program[] = YARVO_CFGTOOL_PROGRAM;
        char* argv[] = {program, nullptr};
        start_ = Clock::now();
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        reader_ = std::thread([this, fd = ends[0]] { drain(fd); });
    }
    // Ends the program unless it has ended (its WebKit processes end with
    // it), and waits until they all have closed the log.
    ~ProgramRun() {
        if (pid_ > 0) {
            bool closed = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                closed = closed_;
            }
            if (!closed)
                ::kill(pid_, SIGTERM); // an unreaped pid is not reused
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (reader_.joinable())
            reader_.join();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t pid() const { return pid_; }
    // Seconds from the spawn to the onReady line of the log; negative when
    // the log ends or 60 s pass without it.
    double secondsToReady() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [this] { return readySeconds_ >= 0 || closed_; });
        return readySeconds_;
    }
    // Lets it end by itself (a second instance does), for up to 10 s.
    void waitForEnd() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(10), [this] { return closed_; });
    }

  private:
    void drain(int fd) {
        std::string log;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            const auto now = Clock::now();
            const size_t searchFrom = log.size() >= sizeof kReadyLine ? log.size() - sizeof kReadyLine : 0;
            log.append(buffer, static_cast<size_t>(n));
            std::lock_guard<std::mutex> guard(lock_);
            if (readySeconds_ < 0 && log.find(kReadyLine, searchFrom) != std::string::npos) {
                readySeconds_ = std::chrono::duration<double>(now - start_).count();
                changed_.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    Clock::time_point start_;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    double readySeconds_ = -1;
    bool closed_ = false;
};

// The size in kB that a "Name:   value kB" line of a /proc file gives, 0
// without one.
double procKiB(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::strtod(line.c_str() + name.size() + 1, nullptr);
    return 0;
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        // A process that ends between the open and the read fails the read
        // (ESRCH): read through the stream, that is an empty text, not a throw.
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::ostringstream text;
        text << in.rdbuf();
        const std::string stat = text.str();
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(nameEnd + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back(pid);
    }
    ::closedir(proc);
    return children;
}

// The file name of the program a process runs (its first argument's).
std::string programName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string first;
    std::getline(in, first, '\0');
    return std::filesystem::path(first).filename().string();
}

// The iteration's time: from the run's start to its onReady; false (the
// benchmark skipped) when it never gets there.
bool timeToReady(benchmark::State& state, ProgramRun& run) {
    const double seconds = run.secondsToReady();
    if (seconds < 0) {
        state.SkipWithError("the program never reached onReady");
        return false;
    }
    state.SetIterationTime(seconds);
    return true;
}

bool haveDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY") != nullptr)
        return true;
    state.SkipWithError("no X display");
    return false;
}

void BM_ProgramStartToReady(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    ScratchMachine machine;
    if (!machine.ready()) {
        state.SkipWithError("no machine folder");
        return;
    }
    ::setenv("FOX_TRACE_LEVEL", "3", 1); // the log line that marks onReady
    HANDLE firstInstance = CreateMutexA(nullptr, FALSE, SINGLE_INSTANCE_MUTEX_NAME);
    for (auto _ : state) {
        ProgramRun run;
        if (!timeToReady(state, run))
            break;
        run.waitForEnd();
    }
    CloseHandle(firstInstance);
}
BENCHMARK(BM_ProgramStartToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProgramIdleMemory(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    ::setenv("FOX_TRACE_LEVEL", "3", 1);
    constexpr double kMiB = 1024.0; // the /proc figures are in kB
    for (auto _ : state) {
        ScratchMachine machine; // a first start: no instance runs there
        if (!machine.ready()) {
            state.SkipWithError("no machine folder");
            break;
        }
        ProgramRun run;
        if (!timeToReady(state, run))
            break;
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the engine idle
        const std::string self = "/proc/" + std::to_string(run.pid());
        double program = procKiB(self + "/status", "VmRSS");
        double anon = procKiB(self + "/status", "RssAnon");
        double web = 0, network = 0, webProcesses = 0;
        for (pid_t child : childrenOf(run.pid())) {
            const std::string name = programName(child);
            const std::string dir = "/proc/" + std::to_string(child);
            const double rss = procKiB(dir + "/status", "VmRSS");
            if (name == "WebKitWebProcess") {
                web += rss;
                webProcesses += 1;
            } else if (name == "WebKitNetworkProcess") {
                network += rss;
            } else {
                continue;
            }
            anon += procKiB(dir + "/status", "RssAnon");
        }
        state.counters["program_rss_mib"] = program / kMiB;
        state.counters["web_rss_mib"] = web / kMiB;
        state.counters["network_rss_mib"] = network / kMiB;
        state.counters["total_rss_mib"] = (program + web + network) / kMiB;
        state.counters["total_anon_mib"] = anon / kMiB;
        state.counters["web_processes"] = webProcesses;
    }
}
BENCHMARK(BM_ProgramIdleMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
