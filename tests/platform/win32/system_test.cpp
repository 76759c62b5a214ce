// Text conversions, locales, files, modules, error texts, version resources,
// processes by handle and the registry within one process.
#include <windows.h>
#include <psapi.h>

#include <machine/debug_output.h>
#include <machine/folder.h>
#include <machine/processes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Converts in two passes: with a null buffer and length -1 the first call returns the count
// including the terminator, the second fills that many, and the resize drops the terminator. "abc"
// gives n = 4 and a three-character result; a failed first call gives n = 0 and an empty string.
std::wstring toWide(const char* text, UINT cp = CP_UTF8) {
    const int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

// The same two passes as toWide in the other direction, with the same empty result when the count
// is 0.
std::string toNarrow(const wchar_t* text, UINT cp = CP_UTF8) {
    const int n = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

TEST(TextConversion, RoundTripsEveryPlaneInBothCodePages) {
    const char* texts[] = {"", "plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x96\x8A pen"};
    // CP_ACP is expected to round-trip the same bytes as CP_UTF8, so the ANSI code page must
    // convert these texts as UTF-8 does.
    for (UINT cp : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            // The empty text covers n = 1, which resizes to nothing on both sides.
            EXPECT_EQ(toNarrow(toWide(text, cp).c_str(), cp), text);
        }
    }
    // A four-byte sequence becomes one wchar_t rather than a surrogate pair, since wchar_t holds
    // values above 0xFFFF here.
    EXPECT_EQ(toWide("\xF0\x9F\x96\x8A"), std::wstring(1, static_cast<wchar_t>(0x1F58A))); // one code point
}

TEST(TextConversion, LengthsBuffersAndInvalidInput) {
    // Counts with and without the terminating zero.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    wchar_t small[2];
    // Two wide characters cannot hold the four that "abc" needs with its terminator, so the call
    // returns 0 and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char narrow[2];
    // The one wide character needs two UTF-8 bytes plus the terminator, three in all, so a
    // two-byte buffer fails the same way.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9", -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Broken UTF-8: replaced, or refused when asked.
    const char broken[] = "a\xC3(b\xFF";
    // Without flags each bad spot becomes one U+FFFD, and the ASCII around it is kept.
    EXPECT_EQ(toWide(broken), std::wstring(L"a\uFFFD(b\uFFFD"));
    // MB_ERR_INVALID_CHARS makes even the counting call fail, with ERROR_NO_UNICODE_TRANSLATION.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, broken, -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(toWide("\xC0\xAF"), std::wstring(L"\uFFFD\uFFFD")); // overlong '/'
    const wchar_t surrogate[] = {L'x', static_cast<wchar_t>(0xD800), 0};
    // An unpaired surrogate is replaced in the output; with WC_ERR_INVALID_CHARS it is refused
    // instead and the count is 0.
    EXPECT_EQ(toNarrow(surrogate), "x\xEF\xBF\xBD");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, surrogate, -1, nullptr, 0, nullptr, nullptr), 0);

    // A numbered code page other than CP_UTF8 and CP_ACP is refused with ERROR_INVALID_PARAMETER
    // rather than converted.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A null source with length -1 returns 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, nullptr, 0), 0);
}

TEST(Locales, ThreadLocaleNamesAndIdentifiers) {
    struct Row {
        LCID lcid;
        const wchar_t* name;
    };
    const Row rows[] = {{0x0409, L"en-US"}, {0x0419, L"ru-RU"}, {0x0412, L"ko-KR"}, {0x0804, L"zh-CN"},
                        {0x7C04, L"zh-Hant"}, {0x0411, L"ja-JP"}, {0x0415, L"pl-PL"}, {0x0416, L"pt-BR"},
                        {0x040A, L"es-ES_tradnl"}, {0x0422, L"uk-UA"}, {0x040C, L"fr-FR"}, {0x0407, L"de-DE"},
                        {0x0401, L"ar-SA"}, {0x041F, L"tr-TR"}, {0x0410, L"it-IT"}, {0x042A, L"vi-VN"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lcid);
        // ASSERT stops at the first locale the thread cannot take, because the checks after it
        // would only repeat that failure.
        ASSERT_TRUE(SetThreadLocale(row.lcid));
        EXPECT_EQ(GetThreadLocale(), row.lcid);
        wchar_t name[LOCALE_NAME_MAX_LENGTH];
        // The returned count includes the terminator, so "en-US" gives 6.
        const int n = LCIDToLocaleName(GetThreadLocale(), name, LOCALE_NAME_MAX_LENGTH, 0);
        EXPECT_EQ(n, static_cast<int>(wcslen(row.name)) + 1);
        EXPECT_STREQ(name, row.name);
        // The name maps back to the same identifier, so the table holds each pairing in both
        // directions.
        EXPECT_EQ(LocaleNameToLCID(row.name, 0), row.lcid);
    }
    // The user's default, by identifier 0x0400.
    ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    // LOCALE_USER_DEFAULT is stored as the user's actual identifier, not as the default constant.
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    EXPECT_GT(LCIDToLocaleName(LOCALE_USER_DEFAULT, name, LOCALE_NAME_MAX_LENGTH, 0), 1);

    // A null buffer with size 0 returns the size needed, 6 for "en-US" with its terminator; room
    // for 3 then fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(LCIDToLocaleName(0x0409, nullptr, 0, 0), 6);
    EXPECT_EQ(LCIDToLocaleName(0x0409, name, 3, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // An identifier with no locale is refused both by the name lookup and by SetThreadLocale; an
    // unknown name maps to 0.
    EXPECT_EQ(LCIDToLocaleName(0x1234, name, LOCALE_NAME_MAX_LENGTH, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetThreadLocale(0x1234));
    EXPECT_EQ(LocaleNameToLCID(L"xx-YY", 0), 0u);

    char language[16];
    // The count 3 is "zh" plus its terminator: for the identifier the table pairs with "zh-Hant",
    // the language name comes back without a script or region.
    EXPECT_EQ(GetLocaleInfoA(0x7C04, LOCALE_SISO639LANGNAME, language, sizeof language), 3);
    EXPECT_STREQ(language, "zh");
    wchar_t localeName[LOCALE_NAME_MAX_LENGTH];
    // LOCALE_SNAME keeps the "_tradnl" suffix, matching what LCIDToLocaleName gave for the same
    // identifier.
    EXPECT_GT(GetLocaleInfoW(0x040A, LOCALE_SNAME, localeName, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_STREQ(localeName, L"es-ES_tradnl");
}

TEST(Files, AttributesOfFilesFoldersAndMissingPaths) {
    // Paths are built under machine::machineFolder(); no ASSERT comes before the remove_all at the
    // end, so a failing check does not leave the folder behind.
    const std::string folder = machine::machineFolder() + "/attributes";
    std::filesystem::create_directories(folder + "/resources/de");
    // The temporary stream closes at the end of the statement, so the file exists with its
    // contents before the checks.
    std::ofstream(folder + "/resources/de/layout.xml") << "<x/>";
    std::filesystem::create_directories(folder + "/resources/zh/layout.xml"); // a folder named like a file

    EXPECT_EQ(GetFileAttributesA((folder + "/resources/de/layout.xml").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(GetFileAttributesA((folder + "/resources/de/layout.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    // The folder named like a file carries the directory bit, so the two cannot be told apart by
    // name alone.
    EXPECT_NE(GetFileAttributesA((folder + "/resources/zh/layout.xml").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(GetFileAttributesW(toWide((folder + "/resources/de/layout.xml").c_str()).c_str()),
              INVALID_FILE_ATTRIBUTES);

    // A missing parent folder gives ERROR_PATH_NOT_FOUND, while a missing last part in an existing
    // folder gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA((folder + "/resources/fr/layout.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA((folder + "/resources/de/missing.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // An empty path has no attributes.
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    std::filesystem::remove_all(folder);
}

TEST(Modules, ProgramFileNameWholeAndCut) {
    char path[4096];
    // A null module means the program file.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    // The path reported is the program's real path, compared after /proc/self/exe is resolved.
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    char cut[8];
    // With room for 8 the call returns 8, sets ERROR_INSUFFICIENT_BUFFER and keeps 7 characters
    // plus a terminator, which the next check compares with the first 7 of the full path.
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof cut), static_cast<DWORD>(sizeof cut));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(cut), std::string(path, 7));
    wchar_t wide[4096];
    // The wide form reports the same length.
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 4096), n);
}

TEST(Modules, LoadLibraryCallsDllMainAndResolvesExports) {
    const std::string detachFile = machine::machineFolder() + "/library-detach";
    // Removed first so that only a detach during this test can create the file; the test library's
    // DllMain appends to the file named by YARVO_TEST_DETACH_FILE on process detach.
    std::filesystem::remove(detachFile);
    setenv("YARVO_TEST_DETACH_FILE", detachFile.c_str(), 1);
    HMODULE first = LoadLibraryA(TEST_LIBRARY_PATH);
    ASSERT_NE(first, nullptr);
    // Loading a library that is already loaded returns the same module and adds a reference
    // without a second attach.
    HMODULE second = LoadLibraryA(TEST_LIBRARY_PATH);
    EXPECT_EQ(first, second);
    // GetProcAddress returns a function pointer of another type, so it goes through void* to the
    // export's own signature.
    auto count = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(first, "testLibraryAttachCount")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1); // attached once, however often loaded
    EXPECT_EQ(GetProcAddress(first, "noSuchExport"), nullptr);
    // A missing export gives null and ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    char name[4096];
    ASSERT_GT(GetModuleFileNameA(first, name, sizeof name), 0u);
    EXPECT_EQ(std::filesystem::canonical(name), std::filesystem::canonical(TEST_LIBRARY_PATH));

    // Two loads mean two references: the first free leaves the library attached, so the detach
    // file does not exist yet.
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(std::filesystem::exists(detachFile));
    EXPECT_TRUE(FreeLibrary(first)); // the last free detaches
    EXPECT_TRUE(std::filesystem::exists(detachFile));
    // A third free, after the module is unloaded, fails.
    EXPECT_FALSE(FreeLibrary(first));
    // The variable stays set until after the last free, since DllMain reads it at detach.
    unsetenv("YARVO_TEST_DETACH_FILE");
    std::filesystem::remove(detachFile);

    // A missing library gives null and ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(LoadLibraryA("no-such-library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ErrorTexts, SystemMessagesEndWithCrLfAndAreFreedWithLocalFree) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the output argument is the address of a pointer, cast to
    // LPSTR, and the call allocates the text itself; n excludes the terminator, so more than 2
    // means there is text before the CRLF.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, ERROR_SHARING_VIOLATION, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_GT(n, 2u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "The process cannot access the file because it is being used by another process.\r\n");
    // The allocated text goes back through LocalFree.
    LocalFree(text);

    wchar_t* wide = nullptr;
    // Language 0 lets the call choose the language; the check looks for a single word, so it does
    // not depend on the exact sentence.
    EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, ERROR_OPERATION_ABORTED, 0, reinterpret_cast<LPWSTR>(&wide), 0, nullptr),
              0u);
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(std::wstring(wide).find(L"aborted"), std::wstring::npos);
    LocalFree(wide);

    char buffer[8];
    // Without ALLOCATE_BUFFER the given size is the room; 8 is too small for this message, so the
    // call gives 0 and ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A message identifier the system has no text for gives ERROR_MR_MID_NOT_FOUND.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7FFF, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(DebugOutput, GoesToTheSinkOnly) {
    // Capture starts before the first OutputDebugString so both strings reach the sink; stderr is
    // captured at the same time to show they go nowhere else.
    machine::startDebugOutputCapture();
    testing::internal::CaptureStderr();
    OutputDebugStringA("narrow ");
    OutputDebugStringW(L"wide\u00e9");
    const std::string err = testing::internal::GetCapturedStderr();
    // Both strings arrive in order with no separator, and the wide one arrives converted to UTF-8
    // bytes.
    EXPECT_EQ(machine::takeDebugOutput(), "narrow wide\xC3\xA9");
    machine::stopDebugOutputCapture();
    // When YARVO_DEBUG_OUTPUT is set, the stderr check is skipped.
    if (getenv("YARVO_DEBUG_OUTPUT") == nullptr) {
        EXPECT_EQ(err, "");
    }
}

TEST(VersionResources, OwnFileProcessTableAndPlainFiles) {
    struct Case {
        std::string path;
        bool hasVersion;
        // The two DWORD halves expected in dwFileVersionMS and dwFileVersionLS.
        DWORD ms, ls;
    };
    char own[4096];
    GetModuleFileNameA(nullptr, own, sizeof own);
    const std::string other = "/opt/Painter/painter.exe";
    const uint32_t pid = machine::addProcess(other, machine::FileVersion{7, 1, 22, 4});
    const std::string noResource = "/opt/Plain/plain.exe";
    // A table process with no version resource, which must report size 0.
    const uint32_t plainPid = machine::addProcess(noResource, std::nullopt);
    const Case cases[] = {
        {own, true, 0x00020003, 0x00040005}, // this test program's build gives 2.3.4.5
        {other, true, 0x00070001, 0x00160004},
        {"/OPT/PAINTER/PAINTER.EXE", true, 0x00070001, 0x00160004},
        {noResource, false, 0, 0},
        {"/etc/hostname", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Preset to 7 so the check proves the call writes 0 to it.
        DWORD handle = 7;
        // The table path is also found in upper case, so the lookup ignores case.
        const DWORD size = GetFileVersionInfoSizeA(c.path.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        if (!c.hasVersion) {
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_GT(size, 0u);
        std::string block(size, '\0');
        ASSERT_TRUE(GetFileVersionInfoA(c.path.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // "\\" names the root block, the VS_FIXEDFILEINFO, and length comes back as its size.
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
        EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
        EXPECT_EQ(fixed->dwFileVersionMS, c.ms);
        EXPECT_EQ(fixed->dwFileVersionLS, c.ls);
        // No string table is served, so the FileVersion string query fails.
        EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                                    reinterpret_cast<LPVOID*>(&fixed), &length));
    }
    // Removes both registered processes so later tests see the table without them.
    machine::removeProcess(pid);
    machine::removeProcess(plainPid);
}

TEST(Registry, ValuesSizesAndDeletion) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char command[] = "\"/opt/yarvo/YarvoCfgTool\"";
    // The size passed is sizeof command, which counts the terminator.
    ASSERT_EQ(RegSetValueExA(key, "YarvoCfgTool", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command),
              ERROR_SUCCESS);
    DWORD size = 0;
    DWORD type = 0;
    // A null data pointer asks only for the size.
    EXPECT_EQ(RegQueryValueExA(key, "YarvoCfgTool", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof command);
    char small[4];
    size = sizeof small;
    // Four bytes are too few: the call gives ERROR_MORE_DATA and sets size to the full size
    // needed.
    EXPECT_EQ(RegQueryValueExA(key, "YarvoCfgTool", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof command);

    // Wide text is read back wide.
    wchar_t wide[64];
    size = sizeof wide;
    // size is in bytes, so it is sizeof wide and not the element count; the narrow value comes
    // back converted to wide text.
    EXPECT_EQ(RegQueryValueExW(key, L"YarvoCfgTool", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(wide, L"\"/opt/yarvo/YarvoCfgTool\"");

    const DWORD number = 0x12345678;
    // A REG_DWORD value round-trips with both its type and its value.
    EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    DWORD back = 0;
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(back, number);

    EXPECT_EQ(RegDeleteValueA(key, "YarvoCfgTool"), ERROR_SUCCESS);
    // Deleting the value again, or reading the deleted value, gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValueA(key, "YarvoCfgTool"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "YarvoCfgTool", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A key handle that is already closed is invalid for a second close.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    HKEY missing = nullptr;
    // A key that was never created does not open.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // The keys above a created key exist too.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft", 0, KEY_READ, &missing), ERROR_SUCCESS);
    RegCloseKey(missing);
}

} // namespace

namespace {

// The image name of an opened process, or the error of the query.
struct ImageName {
    // On failure path is empty and error holds the last error; on success error is ERROR_SUCCESS.
    bool ok;
    std::string path;
    DWORD error;
};

// The buffer is one character longer than size and filled with 0x7f, so the check on
// buffer[length] proves the call wrote the terminator. length goes in as the room and comes back
// as the number of characters without the terminator; for a 22-character path, size 22 fails with
// ERROR_INSUFFICIENT_BUFFER and 23 succeeds.
ImageName queryImageName(HANDLE process, DWORD size = MAX_PATH) {
    std::string buffer(size + 1, '\x7f');
    DWORD length = size;
    // Cleared so that the error read after a failure belongs to this call.
    SetLastError(ERROR_SUCCESS);
    if (!QueryFullProcessImageNameA(process, 0, buffer.data(), &length))
        return {false, "", GetLastError()};
    EXPECT_EQ(buffer[length], '\0');
    return {true, std::string(buffer.data(), length), ERROR_SUCCESS};
}

} // namespace

TEST(Processes, OpenByIdFollowsWindowsRules) {
    char own[4096];
    GetModuleFileNameA(nullptr, own, sizeof own);
    const std::string painter = "C:\\Program Files\\Painter\\painter.exe";
    // Registers two table processes without version resources; the second is then marked
    // protected.
    const uint32_t painterPid = machine::addProcess(painter, std::nullopt);
    const uint32_t guardedPid = machine::addProcess("C:\\Windows\\System32\\guarded.exe", std::nullopt);
    ASSERT_TRUE(machine::setProcessProtected(guardedPid, true));
    // An id that is not in the table cannot be marked.
    EXPECT_FALSE(machine::setProcessProtected(0x7FFFFFF0, true));
    EXPECT_NE(painterPid, GetCurrentProcessId());

    struct Case {
        const char* what;
        DWORD pid;
        DWORD access;
        DWORD openError; // ERROR_SUCCESS: opens
        // Not read when openError is not ERROR_SUCCESS.
        DWORD queryError;
        std::string path;
    };
    const DWORD queryRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    const Case cases[] = {
        {"own process", GetCurrentProcessId(), queryRead, ERROR_SUCCESS, ERROR_SUCCESS, own},
        {"table process", painterPid, queryRead, ERROR_SUCCESS, ERROR_SUCCESS, painter},
        {"limited query", painterPid, PROCESS_QUERY_LIMITED_INFORMATION, ERROR_SUCCESS, ERROR_SUCCESS, painter},
        {"no query access", painterPid, SYNCHRONIZE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ""},
        {"protected, full query", guardedPid, queryRead, ERROR_ACCESS_DENIED, 0, ""},
        {"protected, query only", guardedPid, PROCESS_QUERY_INFORMATION, ERROR_ACCESS_DENIED, 0, ""},
        {"protected, limited query", guardedPid, PROCESS_QUERY_LIMITED_INFORMATION, ERROR_SUCCESS, ERROR_SUCCESS,
         "C:\\Windows\\System32\\guarded.exe"},
        {"no such process", 0x7FFFFFF0, queryRead, ERROR_INVALID_PARAMETER, 0, ""},
        {"idle process", 0, PROCESS_QUERY_LIMITED_INFORMATION, ERROR_INVALID_PARAMETER, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sentinel before each open, so a failure that sets no error cannot match the expected
        // code.
        SetLastError(12345);
        // Protected processes open only with PROCESS_QUERY_LIMITED_INFORMATION, ids 0 and unknown
        // ids give ERROR_INVALID_PARAMETER, and SYNCHRONIZE opens a handle that cannot query the
        // image name.
        HANDLE process = OpenProcess(c.access, FALSE, c.pid);
        if (c.openError != ERROR_SUCCESS) {
            EXPECT_EQ(process, nullptr);
            EXPECT_EQ(GetLastError(), c.openError);
            continue;
        }
        ASSERT_NE(process, nullptr);
        const ImageName name = queryImageName(process);
        // ok and the error must agree with the row, and a failed query leaves the path empty.
        EXPECT_EQ(name.ok, c.queryError == ERROR_SUCCESS);
        EXPECT_EQ(name.error, c.queryError);
        EXPECT_EQ(name.path, c.path);
        EXPECT_TRUE(CloseHandle(process));
    }
    machine::removeProcess(painterPid);
    machine::removeProcess(guardedPid);
}

TEST(Processes, ImageNameBufferFlagsAndHandleLifetime) {
    const std::string painter = "C:\\Painter\\painter.exe"; // 22 characters
    const uint32_t pid = machine::addProcess(painter, std::nullopt);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    ASSERT_NE(process, nullptr);

    // Room for 22 holds the characters but not the terminator; 23 holds both.
    EXPECT_EQ(queryImageName(process, 22).error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER))
        << "no room for the terminator";
    EXPECT_EQ(queryImageName(process, 23).path, painter);
    char buffer[MAX_PATH];
    DWORD size = sizeof buffer;
    // A flags value other than 0 is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(QueryFullProcessImageNameA(process, 1, buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // GetProcessImageFileNameA returns the length without the terminator and gives the same path.
    EXPECT_EQ(GetProcessImageFileNameA(process, buffer, sizeof buffer), painter.size());
    EXPECT_EQ(buffer, painter);

    // The process leaves the table: the handle still names what it opened;
    // a new open fails.
    machine::removeProcess(pid);
    // The open handle keeps the name it was opened with after the table entry is removed.
    EXPECT_EQ(queryImageName(process).path, painter);
    // A removed id no longer opens.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_TRUE(CloseHandle(process));
    // After CloseHandle the handle is invalid both for the query and for a second close.
    EXPECT_EQ(queryImageName(process).error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(process));

    // An event is no process.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A valid event handle is refused with ERROR_INVALID_HANDLE, just like a closed handle.
    EXPECT_EQ(queryImageName(event).error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}
