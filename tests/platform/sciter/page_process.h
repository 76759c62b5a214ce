// The pages' process held still: WebKit's web processes of this process
// stopped (SIGSTOP) for as long as the object lives, so that what the user
// does meanwhile reaches the engine while no page can take it, as with a
// page that is slow to answer. They go on (SIGCONT) when it goes.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class PausedPages {
  public:
    PausedPages() : pids_(webProcesses()) {
        for (pid_t pid : pids_)
            ::kill(pid, SIGSTOP);
    }
    ~PausedPages() {
        for (pid_t pid : pids_)
            ::kill(pid, SIGCONT);
    }
    PausedPages(const PausedPages&) = delete;
    PausedPages& operator=(const PausedPages&) = delete;

    size_t count() const { return pids_.size(); }
    // Ends them, as a crash or the system's memory killer would.
    void kill() {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
    }

    // The children of this process that run WebKit's web process (the
    // kernel keeps 15 characters of a command's name).
    static std::vector<pid_t> webProcesses() {
        std::vector<pid_t> pids;
        for (pid_t pid : numbered("/proc")) {
            // "pid (name) state ppid ..."; the name may hold blanks.
            const std::string stat = statOf(pid);
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == "WebKitWebProces")
                pids.push_back(pid);
        }
        return pids;
    }

    // The threads of `pid` whose name is `name` (as the kernel keeps it).
    static std::vector<pid_t> threadsNamed(pid_t pid, const std::string& name) {
        std::vector<pid_t> tids;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (pid_t tid : numbered(tasks)) {
            std::ifstream file(tasks + "/" + std::to_string(tid) + "/comm");
            std::string comm;
            if (std::getline(file, comm) && comm == name)
                tids.push_back(tid);
        }
        return tids;
    }

    // Whether `pid` has ended (gone, or a zombie waiting to be reaped),
    // waiting for it up to `seconds`.
    static bool ended(pid_t pid, int seconds) {
        for (int i = 0; i < seconds * 100; ++i) {
            if (hasEnded(pid))
                return true;
            ::usleep(10000);
        }
        return false;
    }
    // Whether `pid` has ended now.
    static bool hasEnded(pid_t pid) {
        const std::string stat = statOf(pid);
        const size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
    }

  private:
    // The entries of a /proc folder named by a process or thread id.
    static std::vector<pid_t> numbered(const std::string& folder) {
        std::vector<pid_t> ids;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return ids;
        while (const dirent* entry = ::readdir(dir)) {
            const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
            if (id > 0)
                ids.push_back(id);
        }
        ::closedir(dir);
        return ids;
    }

    // /proc/PID/stat, or nothing once the process is gone. A process that
    // ends between the open and the read fails the read (ESRCH): copied
    // through the stream, that is an empty text, not a throw as from an
    // iterator over the file.
    static std::string statOf(pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::vector<pid_t> pids_;
};

// One thread of each of the pages' processes held still while the rest go
// on, as a busy machine may keep one thread off the processor for a while:
// the threads named `name`, stopped through ptrace (which stops a single
// thread; the tracer is the thread that makes the object, which must also
// be the one that lets it go). They go on when the object goes.
class HeldThreads {
  public:
    explicit HeldThreads(const std::string& name) {
        for (pid_t pid : PausedPages::webProcesses())
            for (pid_t tid : PausedPages::threadsNamed(pid, name)) {
                if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
                    continue;
                int status = 0;
                if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 &&
                    ::waitpid(tid, &status, __WALL) == tid)
                    tids_.push_back(tid);
                else
                    ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
            }
    }
    ~HeldThreads() {
        for (pid_t tid : tids_)
            ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    HeldThreads(const HeldThreads&) = delete;
    HeldThreads& operator=(const HeldThreads&) = delete;

    size_t count() const { return tids_.size(); }

  private:
    std::vector<pid_t> tids_;
};
