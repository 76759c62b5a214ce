/*
 * Keeps track of named mutexes, events and semaphores across processes by giving each one a lock
 * file in the machine folder's "objects" directory, named by its kind prefix and its escaped name.
 * acquire takes the Guard lock and refuses a name that another kind holds. It then opens the
 * object's file and keeps a shared flock on it for the whole life of the NamedPresence; an
 * exclusive probe that succeeds just before marks the caller as the creator. An event's state sits
 * in a companion ".state" file that is read and replaced under the same Guard.
 */
#include "named_objects.h"

#include <machine/folder.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace win32rt {
namespace {

std::string objectsFolder() {
    // Errors from create_directories land in ec and are ignored, so a folder that already exists
    // does not stop the call.
    const std::string folder = machine::machineFolder() + "/objects";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

const char* kindPrefix(NamedKind kind) {
    switch (kind) {
    case NamedKind::Mutex:
        return "mutex-";
    case NamedKind::Event:
        return "event-";
    case NamedKind::Semaphore:
        return "semaphore-";
    }
    // Reached only for a value outside the three enumerators.
    return "object-";
}

// A file name for an object name: letters, digits, '-', '_' and '.' stay,
// every other byte becomes %XX.
std::string escapeName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            (c == '.' && !out.empty())) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string objectPath(NamedKind kind, const std::string& name) {
    return objectsFolder() + "/" + kindPrefix(kind) + escapeName(name);
}

// Holds the machine-wide lock of the named objects.
class Guard {
public:
    Guard() : fd_(::open((objectsFolder() + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // flock is retried when a signal interrupts it, so the guard is not left unlocked.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~Guard() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    int fd_;
};

// Whether some handle anywhere holds the object file at `path`.
bool heldAnywhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock locks belong to an open file description, so this fresh descriptor conflicts even with
    // the shared lock this same process holds; a failed exclusive try means some handle holds the
    // object.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

std::string readState(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[8] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

void writeState(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
    }
}

} // namespace

DWORD NamedPresence::acquire(NamedKind kind, const std::string& name, bool openOnly,
                             std::shared_ptr<NamedPresence>& presence, bool& created) {
    Guard guard;
    for (NamedKind other : {NamedKind::Mutex, NamedKind::Event, NamedKind::Semaphore})
        if (other != kind && heldAnywhere(objectPath(other, name)))
            return ERROR_INVALID_HANDLE;
    const std::string path = objectPath(kind, name);
    if (openOnly && !heldAnywhere(path))
        return ERROR_FILE_NOT_FOUND;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return ERROR_ACCESS_DENIED;
    // The exclusive try succeeds only when no other descriptor holds the file, which makes this
    // caller the creator.
    created = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::flock(fd, LOCK_SH); // this process's handle: shared with every other holder
    presence.reset(new NamedPresence(fd, path + ".state"));
    return ERROR_SUCCESS;
}

NamedPresence::~NamedPresence() {
    // The guard is taken so the shared lock is dropped only while no acquire is between its
    // presence checks and its open.
    Guard guard;
    ::close(fd_);
}

// The state file holds two characters: 'm' or 'a' (manual or auto reset) and
// '1' or '0' (signalled or not).
void NamedPresence::initEvent(bool manualReset, bool initial) {
    writeState(statePath_, std::string(1, manualReset ? 'm' : 'a') + (initial ? '1' : '0'));
}

bool NamedPresence::eventSignalled() {
    Guard guard;
    const std::string state = readState(statePath_);
    return state.size() == 2 && state[1] == '1';
}

void NamedPresence::eventSet() {
    Guard guard;
    std::string state = readState(statePath_);
    // A missing or malformed state file counts as auto-reset and unsignalled, so a set then writes
    // "a1".
    if (state.size() != 2)
        state = "a0";
    state[1] = '1';
    writeState(statePath_, state);
}

void NamedPresence::eventReset() {
    Guard guard;
    std::string state = readState(statePath_);
    if (state.size() != 2)
        state = "a0";
    state[1] = '0';
    writeState(statePath_, state);
}

void NamedPresence::eventConsume() {
    Guard guard;
    std::string state = readState(statePath_);
    // Only an auto-reset event clears on a satisfied wait; a manual-reset "m1" stays signalled.
    if (state.size() == 2 && state[0] == 'a') {
        state[1] = '0';
        writeState(statePath_, state);
    }
}

} // namespace win32rt
