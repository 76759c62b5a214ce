// The settings key as the program finds it at start: the General key made,
// and no target display stored in it.
#pragma once

#include <windows.h>

#include "settingsmodel.h"

namespace cfgtest {

inline LONG freshGeneralKey() {
    HKEY key = nullptr;
    const LONG made = RegCreateKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr);
    if (made != ERROR_SUCCESS)
        return made;
    RegDeleteValueA(key, TARGET_DISPLAY_VALUE_NAME);
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

} // namespace cfgtest
