/*
 * Wraps a few Win32 queries for FOX strings. The thread locale's name and the running program's
 * file name come back through out parameters, with the system error number on failure. Path checks
 * convert UTF-8 text to wide characters before asking for file attributes.
 */
#include "system.h"

#include <windows.h>

#include <vector>

namespace {

// Converts in two passes. The first call returns the byte count including the terminator, and the
// second fills a buffer of exactly that size.
bool wideToUtf8(const WCHAR* text, FXString& out) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(bytes));
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), bytes, nullptr, nullptr) <= 0) return false;
    out = buffer.data();
    return true;
}

}  // namespace

bool threadLocaleName(FXString& name, FXint& error) {
    WCHAR buffer[LOCALE_NAME_MAX_LENGTH];
    LCID lcid = GetThreadLocale();
    if (LCIDToLocaleName(lcid, buffer, LOCALE_NAME_MAX_LENGTH, 0) == 0 || !wideToUtf8(buffer, name)) {
        error = static_cast<FXint>(GetLastError());
        return false;
    }
    return true;
}

bool programFileName(FXString& name, FXint& error) {
    // A path that fills the buffer may have been cut: read it again with a
    // larger one, up to the longest path the system allows.
    const DWORD longest = 32768;
    for (DWORD size = MAX_PATH; size <= 2 * longest; size *= 2) {
        std::vector<char> buffer(size);
        DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
        if (length == 0) {
            error = static_cast<FXint>(GetLastError());
            return false;
        }
        // A length equal to the buffer size means the name may be cut, so the loop doubles the
        // buffer: 260, 520, and so on up to 33280.
        if (length < size) {
            name.assign(buffer.data(), static_cast<FXint>(length));
            return true;
        }
    }
    // Reached only when even the largest buffer came back full.
    error = static_cast<FXint>(ERROR_INSUFFICIENT_BUFFER);
    return false;
}

bool pathExists(const FXString& path) {
    int count = MultiByteToWideChar(CP_UTF8, 0, path.text(), -1, nullptr, 0);
    if (count <= 0) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(count));
    if (MultiByteToWideChar(CP_UTF8, 0, path.text(), -1, wide.data(), count) <= 0) return false;
    return GetFileAttributesW(wide.data()) != INVALID_FILE_ATTRIBUTES;
}
