// The path rules of the resources folder, exercised with Windows-style paths,
// and the locale name walk.
#include "fxwindowbuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: the input text and the expected result.
struct DashCase {
    const char* text;
    const char* expected;
};

TEST(CutAtLastDash, WalksALocaleNameDownOnePartAtATime) {
    // Everything from the last dash on is dropped: "zh-Hans-CN" gives "zh-Hans", text with no dash
    // gives "", "-x" gives "", and "a-" gives "a".
    const DashCase cases[] = {
        {"zh-Hans-CN", "zh-Hans"}, {"zh-Hans", "zh"}, {"pt-BR", "pt"}, {"zh", ""},
        {"-x", ""},                {"a-", "a"},       {"", ""},
    };
    for (const DashCase& c : cases) {
        EXPECT_STREQ(cutAtLastDash(c.text).text(), c.expected) << "text: " << c.text;
    }
}

struct BaseCase {
    const char* path;
    const char* expected;
};

TEST(BasePath, RelativePathsHangBelowTheProgramFolderAndEveryResultEndsInASeparator) {
    const char* programFolder = "C:\\Tools";
    const BaseCase cases[] = {
        {"resources", "C:\\Tools\\resources\\"},
        {"D:/ui", "D:/ui\\"},
        {"\\\\server\\share\\ui", "\\\\server\\share\\ui\\"},
        {"/ui", "/ui\\"},
        {"C:\\data\\", "C:\\data\\\\"},
        {"x:relative", "C:\\Tools\\x:relative\\"},
        {"1:\\ui", "C:\\Tools\\1:\\ui\\"},
        {"", "C:\\Tools\\\\"},
    };
    for (const BaseCase& c : cases) {
        EXPECT_STREQ(composeBasePath(c.path, programFolder, '\\').text(), c.expected) << "path: " << c.path;
    }
}

// With '/' only a leading slash marks a path as absolute, and the join uses '/'.
TEST(BasePath, ThePlatformSeparatorJoinsLinuxPaths) {
    EXPECT_STREQ(composeBasePath("resources", "/opt/yarvo", '/').text(), "/opt/yarvo/resources/");
    EXPECT_STREQ(composeBasePath("/srv/ui", "/opt/yarvo", '/').text(), "/srv/ui/");
}

// Runs of either separator collapse into one given separator. A drive root keeps its separator
// ("C:\\"), a leading double backslash stays for UNC, and a bare file name yields "".
TEST(ProgramFolder, IsTheDirectoryPartWithSeparatorsNormalised) {
    const BaseCase cases[] = {
        {"C:\\Tools\\app.exe", "C:\\Tools"},
        {"C:/Tools//bin\\\\app.exe", "C:\\Tools\\bin"},
        {"C:\\app.exe", "C:\\"},
        {"\\\\server\\share\\app.exe", "\\\\server\\share"},
        {"app.exe", ""},
    };
    for (const BaseCase& c : cases) {
        EXPECT_STREQ(pathDirectory(c.path, '\\').text(), c.expected) << "path: " << c.path;
    }
    EXPECT_STREQ(pathDirectory("/opt//yarvo/bin/tool", '/').text(), "/opt/yarvo/bin");
    // On Linux a backslash is an ordinary character of a name.
    EXPECT_STREQ(pathDirectory("/opt/a\\b/tool", '/').text(), "/opt/a\\b");
}

struct LocaleCase {
    const char* locale;
    std::vector<std::string> expected;
};

// One candidate per locale prefix, from most specific to shortest, each putting the locale folder
// before the file name; an empty locale gives none, and the plain path itself is never among them.
TEST(LocaleCandidates, TryEveryParentLocaleBeforeThePlainFile) {
    const char* path = "C:\\Tools\\resources\\yarvocfgtool.xml";
    const LocaleCase cases[] = {
        {"zh-Hans-CN",
         {"C:\\Tools\\resources\\zh-Hans-CN\\yarvocfgtool.xml", "C:\\Tools\\resources\\zh-Hans\\yarvocfgtool.xml",
          "C:\\Tools\\resources\\zh\\yarvocfgtool.xml"}},
        {"pt-BR", {"C:\\Tools\\resources\\pt-BR\\yarvocfgtool.xml", "C:\\Tools\\resources\\pt\\yarvocfgtool.xml"}},
        {"x", {"C:\\Tools\\resources\\x\\yarvocfgtool.xml"}},
        {"", {}},
    };
    for (const LocaleCase& c : cases) {
        std::vector<std::string> got;
        for (const FXString& candidate : localeCandidates(path, c.locale, '\\')) got.push_back(candidate.text());
        EXPECT_EQ(got, c.expected) << "locale: " << c.locale;
    }
}

}  // namespace
