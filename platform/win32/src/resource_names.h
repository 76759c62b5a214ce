// Resource names and the program's module, as the resource functions of the
// stand-in (named resources, icons) take them.
#pragma once

#include <windows.h>

#include <string>
#include <tuple>

namespace win32res {

// A resource name or type: a number (MAKEINTRESOURCE(n), or the string "#n"
// with n from 0 to 65535) or a string. Windows compares string names without
// regard to case: the text is kept in lower case.
struct ResourceName {
    WORD number = 0;  // when `text` is empty
    std::string text; // lower case; empty for a number

    bool operator<(const ResourceName& other) const {
        return std::tie(number, text) < std::tie(other.number, other.text);
    }
};

ResourceName resourceName(LPCSTR name);
ResourceName resourceName(LPCWSTR name);

// Whether `module` is the program's own module: not null, and no library.
bool isProgram(HMODULE module);

} // namespace win32res
