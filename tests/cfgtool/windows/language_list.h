// The locale names the program translates into: those of the language list
// (index 0, the user's own locale, has none of its own), as the system names
// them.
#pragma once

#include "settingsmodel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cfgtest {

inline std::vector<std::string> languageListLocales() {
    std::vector<std::string> names;
    for (int index = 1; index < LANGUAGE_COUNT; ++index) {
        WCHAR wide[LOCALE_NAME_MAX_LENGTH] = {};
        int length = LCIDToLocaleName(languageLcidTable[index], wide, LOCALE_NAME_MAX_LENGTH, 0);
        EXPECT_GT(length, 0) << "language " << index;
        char name[LOCALE_NAME_MAX_LENGTH * 4] = {};
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, sizeof name, nullptr, nullptr);
        names.push_back(name);
    }
    return names;
}

} // namespace cfgtest
