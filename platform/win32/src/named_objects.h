// Named kernel objects across the processes of one machine.
//
// A named object exists while some process holds a handle to it: each such
// process holds a shared lock on the object's file in the machine's folder
// ("objects/"), so a creator that cannot take the file's lock exclusively
// knows the object exists elsewhere. A named event's state lives in a file
// beside it. Creation, opening and state changes are serialised by a lock on
// "objects/.guard".
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace win32rt {

enum class NamedKind { Mutex, Event, Semaphore };

class NamedPresence {
public:
    // Creates (openOnly false) or opens the object `name` of `kind`; returns
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (open of a missing object) or
    // ERROR_INVALID_HANDLE (the name belongs to an object of another kind).
    static DWORD acquire(NamedKind kind, const std::string& name, bool openOnly,
                         std::shared_ptr<NamedPresence>& presence, bool& created);
    ~NamedPresence();

    void initEvent(bool manualReset, bool initial);
    bool eventSignalled();
    void eventSet();
    void eventReset();
    void eventConsume(); // a satisfied wait: resets an auto-reset event
    // The file that holds a named event's state; every change replaces it.
    const std::string& statePath() const { return statePath_; }

private:
    NamedPresence(int fd, std::string statePath) : fd_(fd), statePath_(std::move(statePath)) {}
    int fd_;
    std::string statePath_;
};

} // namespace win32rt
