// Event handles as input descriptors (standin/event_input.h).
//
// Each descriptor is an eventfd that holds a count of 1 while its event is
// signalled and 0 otherwise; every change of the event's state, under the
// state lock, writes or drains it (Event::syncInputs). A named event may also
// be changed by another process, which replaces the event's state file in
// the objects folder: a helper thread watches that folder with inotify (or,
// where inotify cannot be had, looks every 5 ms, as named waits do) and
// brings the descriptors of the changed events in line. The helper runs
// while some descriptor of a named event exists; it is joined when the last
// one goes, and a process that ends with descriptors left does not wait for
// it.
#include "standin/event_input.h"

#include "named_objects.h"
#include "runtime.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace win32rt {
namespace {

void makeReadable(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drain(int fd) {
    uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

std::string fileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}
std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// Named events with at least one descriptor, under stateLock().
std::vector<Event*>& watchedNamedEvents() {
    static auto* events = new std::vector<Event*>;
    return *events;
}

// The helper thread that follows named events changed by other processes.
class NamedEventWatch {
  public:
    // The name the thread shows in the process's task list.
    static constexpr const char* kThreadName = "event-watch";

    static NamedEventWatch& instance() {
        static auto* watch = new NamedEventWatch; // lives to the end of the process
        return *watch;
    }

    // One hold for each descriptor of a named event whose state file lies in
    // `folder`; the first starts the thread.
    DWORD hold(const std::string& folder) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (holds_ == 0) {
            wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wakeFd_ < 0)
                return errorFromErrno(errno);
            notifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            looking_ = notifyFd_ < 0;
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                closeFds();
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            ::pthread_setname_np(thread_.native_handle(), kThreadName);
        }
        ++holds_;
        // Every change of a named event's state renames a new state file
        // into place (named_objects.cpp).
        if (notifyFd_ >= 0 && ::inotify_add_watch(notifyFd_, folder.c_str(), IN_MOVED_TO) < 0) {
            looking_ = true;
            makeReadable(wakeFd_);
        }
        return ERROR_SUCCESS;
    }

    // The last release ends the thread and waits for it.
    void release() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--holds_ > 0)
            return;
        stop_ = true;
        makeReadable(wakeFd_);
        thread_.join();
        stop_ = false;
        closeFds();
    }

  private:
    void closeFds() {
        ::close(wakeFd_);
        if (notifyFd_ >= 0)
            ::close(notifyFd_);
        wakeFd_ = notifyFd_ = -1;
    }

    void run() {
        constexpr int kLookMs = 5;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
            const bool looking = looking_;
            if (::poll(fds, notifyFd_ >= 0 ? 2 : 1, looking ? kLookMs : -1) < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            if (fds[0].revents & POLLIN) {
                drain(wakeFd_);
                if (stop_)
                    return;
            }
            // The names of the files replaced since the last look.
            std::unordered_set<std::string> changed;
            bool all = looking;
            if (notifyFd_ >= 0 && (fds[1].revents & POLLIN)) {
                ssize_t n;
                while ((n = ::read(notifyFd_, buffer, sizeof buffer)) > 0) {
                    for (ssize_t at = 0; at < n;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        if (event->mask & IN_Q_OVERFLOW)
                            all = true;
                        else if (event->len > 0)
                            changed.insert(event->name);
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
            }
            if (!all && changed.empty())
                continue;
            std::lock_guard<std::mutex> guard(stateLock());
            for (Event* event : watchedNamedEvents())
                if (all || changed.count(fileName(event->shared()->statePath())) != 0)
                    event->syncInputs();
        }
    }

    std::mutex mutex_; // holds, start and stop; the thread never takes it
    int holds_ = 0;
    std::thread thread_;
    int wakeFd_ = -1;
    int notifyFd_ = -1;
    std::atomic<bool> looking_{false};
    std::atomic<bool> stop_{false};
};

} // namespace

void Event::syncInputs() {
    if (inputs.empty())
        return;
    const bool signalled = isSignalled(nullptr);
    for (Input& input : inputs) {
        if (input.readable == signalled)
            continue;
        if (signalled)
            makeReadable(input.fd);
        else
            drain(input.fd);
        input.readable = signalled;
    }
}

void dropEventInput(HANDLE handle, Object& object) {
    auto* event = dynamic_cast<Event*>(&object);
    if (event == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        auto it = std::find_if(event->inputs.begin(), event->inputs.end(),
                               [&](const Event::Input& input) { return input.handle == handle; });
        if (it == event->inputs.end())
            return;
        // The descriptor stays open, empty and never written again: its
        // number cannot come back as another file's while a loop still
        // watches it.
        if (it->readable)
            drain(it->fd);
        event->inputs.erase(it);
        if (event->shared() == nullptr)
            return;
        if (event->inputs.empty()) {
            auto& watched = watchedNamedEvents();
            watched.erase(std::remove(watched.begin(), watched.end(), event), watched.end());
        }
    }
    NamedEventWatch::instance().release();
}

} // namespace win32rt

namespace standin {

using namespace win32rt;

int eventInputDescriptor(HANDLE handle) {
    auto event = lookupAs<Event>(handle);
    if (!event)
        return fail(ERROR_INVALID_HANDLE, -1);
    NamedPresence* shared = event->shared();
    if (shared != nullptr) {
        // Watching starts before the state is first read, so that no change
        // made by another process in between goes unseen.
        const DWORD error = NamedEventWatch::instance().hold(folderOf(shared->statePath()));
        if (error != ERROR_SUCCESS)
            return fail(error, -1);
    }
    int fd = -1;
    bool made = false;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        auto it = std::find_if(event->inputs.begin(), event->inputs.end(),
                               [&](const Event::Input& input) { return input.handle == handle; });
        if (lookupHandle(handle).get() != event.get()) {
            error = ERROR_INVALID_HANDLE; // closed meanwhile
        } else if (it != event->inputs.end()) {
            fd = it->fd;
        } else if ((fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
            error = errorFromErrno(errno);
        } else {
            event->inputs.push_back({handle, fd, false});
            if (shared != nullptr && event->inputs.size() == 1)
                watchedNamedEvents().push_back(event.get());
            event->syncInputs();
            made = true;
        }
    }
    if (shared != nullptr && !made)
        NamedEventWatch::instance().release();
    if (error != ERROR_SUCCESS)
        return fail(error, -1);
    return fd;
}

} // namespace standin
