// The process environment: the C library's, so that getenv in the same
// process sees what SetEnvironmentVariableA set. Names compare without
// regard to case, as on Windows; a name keeps the case it was first set with.
#include "runtime.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern char** environ;

namespace {

std::mutex environmentLock;

bool validName(LPCSTR name) {
    return name != nullptr && *name != '\0' && std::strchr(name, '=') == nullptr;
}

// The variable's name as the environment holds it, under environmentLock;
// empty when there is none.
std::string storedName(const char* name) {
    if (std::getenv(name) != nullptr)
        return name;
    const std::string wanted = win32rt::lowerAscii(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr)
            continue;
        std::string candidate(*entry, static_cast<size_t>(equals - *entry));
        if (win32rt::lowerAscii(candidate) == wanted)
            return candidate;
    }
    return std::string();
}

} // namespace

extern "C" {

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    if (!validName(lpName))
        return win32rt::fail(ERROR_ENVVAR_NOT_FOUND, static_cast<DWORD>(0));
    std::lock_guard<std::mutex> guard(environmentLock);
    const std::string name = storedName(lpName);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr)
        return win32rt::fail(ERROR_ENVVAR_NOT_FOUND, static_cast<DWORD>(0));
    const size_t length = std::strlen(value);
    if (lpBuffer == nullptr || nSize < length + 1)
        return static_cast<DWORD>(length + 1); // the size needed, terminator included
    std::memcpy(lpBuffer, value, length + 1);
    SetLastError(ERROR_SUCCESS); // an empty value answers 0 with no error
    return static_cast<DWORD>(length);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
    if (!validName(lpName))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard<std::mutex> guard(environmentLock);
    std::string name = storedName(lpName);
    if (lpValue == nullptr) {
        if (!name.empty())
            unsetenv(name.c_str());
        return TRUE;
    }
    if (name.empty())
        name = lpName;
    if (setenv(name.c_str(), lpValue, 1) != 0)
        return win32rt::fail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    return TRUE;
}

} // extern "C"
