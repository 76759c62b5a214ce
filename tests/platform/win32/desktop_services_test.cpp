// Message boxes, the process environment and the locale names a program
// hands to the script side.
#include <windows.h>

#include "machine/desktop.h"
#include "machine/message_boxes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Clears the recorded message boxes before and after each test, so each test sees only the boxes
// it showed itself.
class MessageBoxes : public testing::Test {
  protected:
    void SetUp() override { machine::clearMessageBoxes(); }
    void TearDown() override { machine::clearMessageBoxes(); }
};

TEST_F(MessageBoxes, AreRecordedAndAnsweredWithTheirFirstButtonUnlessScripted) {
    struct Row {
        UINT type;
        int answer;
    };
    // Each style is answered with its first button, not its default one. MB_DEFBUTTON2 still gives
    // IDYES, and MB_CANCELTRYCONTINUE gives IDCANCEL.
    const Row firstButtons[] = {{MB_OK, IDOK},
                                {MB_OKCANCEL | MB_ICONWARNING, IDOK},
                                {MB_ABORTRETRYIGNORE, IDABORT},
                                {MB_YESNOCANCEL | MB_DEFBUTTON2, IDYES},
                                {MB_YESNO | MB_ICONQUESTION, IDYES},
                                {MB_RETRYCANCEL, IDRETRY},
                                {MB_CANCELTRYCONTINUE, IDCANCEL}};
    for (const Row& row : firstButtons)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", row.type), row.answer) << row.type;

    // The two scripted answers are used in order by the next two boxes, whatever their style.
    machine::scriptMessageBoxAnswer(IDNO);
    machine::scriptMessageBoxAnswer(IDCANCEL);
    // The desktop window's handle as owner is recorded as the Desktop's desktopWindow.
    EXPECT_EQ(MessageBoxA(GetDesktopWindow(), "Unknown Error", "Fatal Error", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, "third", MB_OK), IDOK); // the script is used up

    const auto boxes = machine::messageBoxes();
    // Every box shown is recorded in order: 7 first-button boxes plus the 3 after the script, so
    // 10. The scripted one sits at index 7.
    ASSERT_EQ(boxes.size(), std::size(firstButtons) + 3);
    const machine::MessageBoxRecord& scripted = boxes[std::size(firstButtons)];
    EXPECT_EQ(scripted.owner, machine::Desktop::instance().desktopWindow());
    EXPECT_EQ(scripted.text, "Unknown Error");
    EXPECT_EQ(scripted.caption, "Fatal Error");
    EXPECT_EQ(scripted.type, static_cast<uint32_t>(MB_YESNO));
    EXPECT_EQ(scripted.answer, IDNO);
    EXPECT_EQ(scripted.threadId, GetCurrentThreadId());
    // A null caption is recorded as "Error".
    EXPECT_EQ(boxes[std::size(firstButtons) + 1].caption, "Error"); // Windows' caption when none is given
    // The null text of the third box is recorded as an empty string, and its null owner as 0.
    EXPECT_EQ(boxes[std::size(firstButtons) + 2].text, "");
    EXPECT_EQ(boxes[std::size(firstButtons) + 2].owner, 0u);
}

TEST_F(MessageBoxes, RefuseABadStyleOrOwnerAndShowNothing) {
    // A type outside the accepted styles returns 0 with ERROR_INVALID_MSGBOX_STYLE. An owner that
    // is not a window returns 0 with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x7FFF0), "text", "caption", MB_OK), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Refused boxes leave no record.
    EXPECT_TRUE(machine::messageBoxes().empty());
}

// The handle stays the same across calls, belongs to the system process, and survives an attempt
// to destroy it through the Desktop.
TEST(DesktopWindow, IsAWindowOfTheSystem) {
    const HWND desktop = GetDesktopWindow();
    EXPECT_EQ(GetDesktopWindow(), desktop);
    EXPECT_TRUE(IsWindow(desktop));
    DWORD process = 0;
    GetWindowThreadProcessId(desktop, &process);
    EXPECT_EQ(process, machine::Desktop::kSystemProcessId);
    machine::Desktop::instance().destroyWindow(machine::Desktop::instance().desktopWindow());
    EXPECT_TRUE(IsWindow(desktop));
}

// A variable set through SetEnvironmentVariableA is visible to std::getenv under the same name.
TEST(Environment, SetVariablesAreThoseGetenvSees) {
    ASSERT_TRUE(SetEnvironmentVariableA("YARVO_TEST_LANGUAGE", "de"));
    ASSERT_NE(std::getenv("YARVO_TEST_LANGUAGE"), nullptr);
    EXPECT_STREQ(std::getenv("YARVO_TEST_LANGUAGE"), "de");

    char buffer[8];
    // The return is the value's length without the terminator: "de" gives 2.
    EXPECT_EQ(GetEnvironmentVariableA("YARVO_TEST_LANGUAGE", buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "de");
    // Names compare without regard to case; a change keeps the first name.
    EXPECT_EQ(GetEnvironmentVariableA("yarvo_test_language", buffer, sizeof buffer), 2u);
    // The differently cased name finds the existing entry, so getenv under the first spelling sees
    // the new value, and the new spelling has no entry of its own.
    ASSERT_TRUE(SetEnvironmentVariableA("Yarvo_Test_Language", "zh-Hant"));
    EXPECT_STREQ(std::getenv("YARVO_TEST_LANGUAGE"), "zh-Hant");
    EXPECT_EQ(std::getenv("Yarvo_Test_Language"), nullptr);
    // A buffer too small gets nothing and the size needed, terminator included.
    std::memset(buffer, 'x', sizeof buffer);
    // "zh-Hant" has 7 characters. A buffer of 7 gets 8 back, the size needed with its terminator,
    // and stays untouched. A buffer of 8 gets 7, the length.
    EXPECT_EQ(GetEnvironmentVariableA("YARVO_TEST_LANGUAGE", buffer, 7), 8u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(GetEnvironmentVariableA("YARVO_TEST_LANGUAGE", buffer, 8), 7u);
    // An empty value is a value.
    ASSERT_TRUE(SetEnvironmentVariableA("YARVO_TEST_LANGUAGE", ""));
    // The error is set beforehand so the check proves that a 0 return for an empty value resets it
    // to ERROR_SUCCESS. This is what tells an empty value apart from a missing one.
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(GetEnvironmentVariableA("YARVO_TEST_LANGUAGE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A null value removes the variable.
    ASSERT_TRUE(SetEnvironmentVariableA("yarvo_test_language", nullptr));
    EXPECT_EQ(std::getenv("YARVO_TEST_LANGUAGE"), nullptr);
    EXPECT_EQ(GetEnvironmentVariableA("YARVO_TEST_LANGUAGE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

// An empty name, a name holding '=', and a null name are each refused with
// ERROR_INVALID_PARAMETER.
TEST(Environment, RefusesNamesWindowsRefuses) {
    for (const char* name : {"", "A=B"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SetEnvironmentVariableA(name, "x"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(SetEnvironmentVariableA(nullptr, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The identifiers of the configuration tool's language list, with the
// language and locale names Windows gives for them.
TEST(Locales, LanguageListIdentifiersHaveWindowsNames) {
    struct Row {
        LCID lcid;
        const char* language;
        const char* locale;
    };
    const Row rows[] = {{0x0409, "en", "en-US"}, {0x0419, "ru", "ru-RU"},   {0x0412, "ko", "ko-KR"},
                        {0x0804, "zh", "zh-CN"}, {0x7C04, "zh", "zh-Hant"}, {0x0411, "ja", "ja-JP"},
                        {0x0415, "pl", "pl-PL"}, {0x0416, "pt", "pt-BR"},   {0x040A, "es", "es-ES_tradnl"},
                        {0x0422, "uk", "uk-UA"}, {0x040C, "fr", "fr-FR"},   {0x0407, "de", "de-DE"},
                        {0x0401, "ar", "ar-SA"}, {0x041F, "tr", "tr-TR"},   {0x0410, "it", "it-IT"},
                        {0x042A, "vi", "vi-VN"}};
    // Each LCID must give the language and locale names in the row. The return counts the
    // terminator, so "en" gives 3 and "es-ES_tradnl" gives 13.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        char language[256];
        EXPECT_EQ(GetLocaleInfoA(row.lcid, LOCALE_SISO639LANGNAME, language, sizeof language),
                  static_cast<int>(strlen(row.language)) + 1);
        EXPECT_STREQ(language, row.language);
        char locale[LOCALE_NAME_MAX_LENGTH];
        EXPECT_EQ(GetLocaleInfoA(row.lcid, LOCALE_SNAME, locale, sizeof locale),
                  static_cast<int>(strlen(row.locale)) + 1);
        EXPECT_STREQ(locale, row.locale);
    }
    // The user's default (0x0400) answers as the user's own locale does.
    char mine[LOCALE_NAME_MAX_LENGTH], byDefault[LOCALE_NAME_MAX_LENGTH];
    ASSERT_GT(GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_SNAME, mine, sizeof mine), 0);
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNAME, byDefault, sizeof byDefault), 0);
    EXPECT_STREQ(byDefault, mine);
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, byDefault, sizeof byDefault), 0);
    // rfind at position 0 checks a prefix: the user's locale name must start with the default
    // language name, as "de-DE" starts with "de".
    EXPECT_EQ(std::string(mine).rfind(byDefault, 0), 0u);
}

} // namespace
