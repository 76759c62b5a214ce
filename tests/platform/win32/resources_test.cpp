// The program's named resources: FindResource, LoadResource, LockResource,
// SizeofResource and FreeResource over what the build compiled in
// (tests/platform/win32/CMakeLists.txt gives this program its resources).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole file from the WIN32_TEST_DATA folder in binary mode, so no line-ending
// translation changes the bytes; a missing file fails the expectation and gives an empty string.
std::string fileBytes(const std::string& name) {
    std::ifstream in(std::string(WIN32_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a found resource as a program reads them.
std::string resourceBytes(HMODULE module, HRSRC found) {
    // LoadResource then LockResource turn the found handle into a pointer, and the length comes
    // from SizeofResource on the same HRSRC; a null pointer is accepted only when the size is 0,
    // and then gives an empty string.
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    EXPECT_TRUE(data != nullptr || size == 0);
    return data != nullptr ? std::string(data, size) : std::string();
}

// Each case finds one resource through a different spelling of module, name or type and compares
// its bytes with the file it was built from.
TEST(Resources, FoundByNumberOrNameInAnyCaseWithTheFilesBytes) {
    const HMODULE program = GetModuleHandleA(nullptr);
    struct Case {
        const char* what;
        HMODULE module;
        LPCSTR name;
        LPCSTR type;
        const char* file;
    };
    // RT_HTML is type 23 and RT_RCDATA type 10, so "#23" and MAKEINTRESOURCEA(7) or "#7" are the
    // same type or name written another way.
    const Case cases[] = {
        {"a name, the program's module", program, "tray.png", RT_HTML, "tray_icon.png"},
        {"a null module is the program", nullptr, "tray.png", RT_HTML, "tray_icon.png"},
        {"the name in another case", nullptr, "TRAY.Png", RT_HTML, "tray_icon.png"},
        {"the type as \"#n\"", nullptr, "tray.png", "#23", "tray_icon.png"},
        {"a name of the RCDATA type", program, "greeting", RT_RCDATA, "greeting.txt"},
        {"a number", program, MAKEINTRESOURCEA(7), RT_RCDATA, "tray_icon.png"},
        {"a number as \"#n\"", program, "#7", RT_RCDATA, "tray_icon.png"},
        {"a type of the program's own, in another case", program, "nothing", "LAYOUT", "empty.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HRSRC found = FindResourceA(c.module, c.name, c.type);
        ASSERT_NE(found, nullptr) << GetLastError();
        EXPECT_EQ(resourceBytes(c.module, found), fileBytes(c.file));
        // Freeing does nothing, and says so as Win32 does.
        EXPECT_FALSE(FreeResource(LoadResource(c.module, found)));
        EXPECT_EQ(resourceBytes(c.module, found), fileBytes(c.file));
    }
    // One resource, found through any of its spellings and through the W call.
    const HRSRC tray = FindResourceA(nullptr, "tray.png", RT_HTML);
    // Equal handles show that every spelling resolves to the same HRSRC, not just to equal bytes;
    // "#10" is RT_RCDATA written as a type name.
    EXPECT_EQ(FindResourceA(program, "Tray.PNG", "#23"), tray);
    EXPECT_EQ(FindResourceW(nullptr, L"TRAY.PNG", MAKEINTRESOURCEW(23)), tray);
    EXPECT_EQ(FindResourceW(program, MAKEINTRESOURCEW(7), L"#10"), FindResourceA(nullptr, "#7", RT_RCDATA));
    // Two different resources of one type must give different handles.
    EXPECT_NE(FindResourceA(nullptr, "greeting", RT_RCDATA), FindResourceA(nullptr, "#7", RT_RCDATA));
}

// Each case clears the last error first, so the checked code comes from this FindResourceA call
// and not from an earlier one.
TEST(Resources, MissingNameTypeOrModuleFailsWithItsError) {
    const HMODULE program = GetModuleHandleA(nullptr);
    const HMODULE library = LoadLibraryA(TEST_LIBRARY_PATH);
    ASSERT_NE(library, nullptr);
    struct Case {
        const char* what;
        HMODULE module;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    const Case cases[] = {
        {"a name the type lacks", program, "nothing.png", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a name of another type", nullptr, "greeting", RT_HTML, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a number the type lacks", nullptr, MAKEINTRESOURCEA(8), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"\"#n\" with more is a name", nullptr, "#7x", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a type the program lacks", program, "tray.png", RT_MANIFEST, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a type name the program lacks", nullptr, "tray.png", "PNG", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a library has no resources", library, "tray.png", RT_HTML, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // A found resource belongs to the program: not loaded through a library,
    // and no other handle is one.
    const HRSRC tray = FindResourceA(nullptr, "tray.png", RT_HTML);
    ASSERT_NE(tray, nullptr);
    SetLastError(0);
    // The handle was found in the program, so loading it through another module fails with
    // ERROR_RESOURCE_DATA_NOT_FOUND and SizeofResource gives 0.
    EXPECT_EQ(LoadResource(library, tray), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(SizeofResource(library, tray), 0u);
    // A pointer one byte past a real handle, expected to be refused with ERROR_INVALID_HANDLE just
    // as null is.
    const HRSRC bogus = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(tray) + 1);
    for (HRSRC handle : {bogus, static_cast<HRSRC>(nullptr)}) {
        SetLastError(0);
        EXPECT_EQ(LoadResource(nullptr, handle), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(SizeofResource(program, handle), 0u);
    }
    EXPECT_EQ(LockResource(nullptr), nullptr);
    // Releases the library loaded at the start of the test; TRUE is expected.
    EXPECT_TRUE(FreeLibrary(library));
}

} // namespace
