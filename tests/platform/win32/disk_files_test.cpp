// Files and folders on the disk, the application-data folder and the keys a
// fresh user profile holds, as Windows gives them.
#include <windows.h>

#include <shlobj.h>

#include <machine/folder.h>

#include <gtest/gtest.h>

#include "support/files.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder under the machine folder, named after the test. It is removed
// first, so leftovers of an earlier run do not change the results.
class DiskFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = machine::machineFolder() + "/disk-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // Adds owner write permission to every entry before removing the folder, so files a test left
    // read-only do not stop remove_all.
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(folder);
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    // Writes the whole text through the handle. On success it expects every byte written; on
    // failure it makes no claim about the count. It returns the BOOL so the caller can check
    // GetLastError.
    static BOOL writeAll(HANDLE file, const std::string& text) {
        DWORD written = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        EXPECT_EQ(written, ok ? text.size() : written);
        return ok;
    }
    std::string folder;
};

TEST_F(DiskFiles, CreateFileDispositions) {
    struct Case {
        const char* name;
        DWORD disposition;
        bool exists;
        bool readOnly;
        DWORD error;         // ERROR_SUCCESS, or the open's error
        DWORD lastError;     // after a successful open
        const char* content; // afterwards, after writing "new"; null: file missing
    };
    // "open existing, present" writes "new" over the start of "old content" without truncating,
    // leaving "new content". CREATE_ALWAYS and TRUNCATE_EXISTING empty the file first, leaving
    // "new". A refused open leaves the old content, or no file at all.
    const Case cases[] = {
        {"create new, missing", CREATE_NEW, false, false, ERROR_SUCCESS, ERROR_SUCCESS, "new"},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, 0, "old content"},
        {"create always, missing", CREATE_ALWAYS, false, false, ERROR_SUCCESS, ERROR_SUCCESS, "new"},
        {"create always, present", CREATE_ALWAYS, true, false, ERROR_SUCCESS, ERROR_ALREADY_EXISTS, "new"},
        {"create always, read-only", CREATE_ALWAYS, true, true, ERROR_ACCESS_DENIED, 0, "old content"},
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0, nullptr},
        {"open existing, present", OPEN_EXISTING, true, false, ERROR_SUCCESS, ERROR_SUCCESS, "new content"},
        {"open existing, read-only", OPEN_EXISTING, true, true, ERROR_ACCESS_DENIED, 0, "old content"},
        {"open always, present", OPEN_ALWAYS, true, false, ERROR_SUCCESS, ERROR_ALREADY_EXISTS,
         "new content"},
        {"truncate existing, present", TRUNCATE_EXISTING, true, false, ERROR_SUCCESS, ERROR_SUCCESS, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("file.txt");
        // A previous case may have left the file read-only, which would block the removal, so the
        // attribute is cleared first.
        if (fs::exists(file))
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(file);
        if (c.exists)
            testsupport::writeFile(file, "old content");
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        // Opens for writing with no sharing. The disposition decides whether a missing file is
        // made, a present one refused or emptied.
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            // A successful open still sets the last error: CREATE_ALWAYS and OPEN_ALWAYS report
            // ERROR_ALREADY_EXISTS when the file was there, and the others report ERROR_SUCCESS.
            EXPECT_EQ(GetLastError(), c.lastError);
            EXPECT_TRUE(writeAll(h, "new"));
            EXPECT_TRUE(FlushFileBuffers(h));
            EXPECT_TRUE(CloseHandle(h));
        }
        if (c.content == nullptr)
            EXPECT_FALSE(fs::exists(file));
        else
            EXPECT_EQ(testsupport::readFile(file), c.content);
    }
}

TEST_F(DiskFiles, PathsWindowsRefuses) {
    struct Case {
        const char* name;
        std::string path;
        DWORD error;
    };
    // Each path fails on its own shape, not on its contents. The last one is the folder plus 260
    // 'x' characters, over MAX_PATH in total.
    const Case cases[] = {
        {"empty", "", ERROR_PATH_NOT_FOUND},
        {"missing folder", path("no/such/file.txt"), ERROR_PATH_NOT_FOUND},
        {"a folder", folder, ERROR_ACCESS_DENIED},
        {"longer than MAX_PATH", folder + "/" + std::string(MAX_PATH, 'x'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CREATE_ALWAYS would make any file that can be made, so a failure here comes from the
        // path alone.
        EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A handle opened for reading refuses writes and flushes with ERROR_ACCESS_DENIED. Once closed,
// its value gives ERROR_INVALID_HANDLE.
TEST_F(DiskFiles, HandleRightsAreChecked) {
    testsupport::writeFile(path("a.txt"), "text");
    HANDLE reader =
        CreateFileA(path("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(writeAll(reader, "more"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An open with FILE_FLAG_OVERLAPPED is refused here. The file's content stays unchanged
    // through all the failed calls.
    EXPECT_EQ(CreateFileA(path("a.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(testsupport::readFile(path("a.txt")), "text");
}

TEST_F(DiskFiles, MoveReplacesOnlyWhenAskedAndNeverAReadOnlyFile) {
    struct Case {
        const char* name;
        bool targetExists;
        bool targetReadOnly;
        DWORD flags;
        DWORD error; // ERROR_SUCCESS: moved
    };
    // Replacing needs MOVEFILE_REPLACE_EXISTING. Adding write-through changes nothing visible, and
    // a read-only target is never replaced.
    const Case cases[] = {
        {"to a new name", false, false, 0, ERROR_SUCCESS},
        {"over a file, not asked", true, false, 0, ERROR_ALREADY_EXISTS},
        {"over a file, asked", true, false, MOVEFILE_REPLACE_EXISTING, ERROR_SUCCESS},
        {"over a file, write-through", true, false, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
         ERROR_SUCCESS},
        {"over a read-only file", true, true, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = path("from.txt");
        const std::string to = path("to.txt");
        // The target is reset each round, clearing a read-only flag left by the previous case so
        // the removal can succeed.
        if (fs::exists(to))
            SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(to);
        // The source is rewritten each round, because a successful move consumed it.
        testsupport::writeFile(from, "moved");
        if (c.targetExists)
            testsupport::writeFile(to, "target");
        if (c.targetReadOnly)
            SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_READONLY);
        const BOOL ok = MoveFileExA(from.c_str(), to.c_str(), c.flags);
        if (c.error == ERROR_SUCCESS) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(testsupport::readFile(to), "moved");
            EXPECT_FALSE(fs::exists(from));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
            // A refused move leaves both files as they were.
            EXPECT_EQ(testsupport::readFile(to), "target");
            EXPECT_EQ(testsupport::readFile(from), "moved");
        }
    }
    // A missing source gives ERROR_FILE_NOT_FOUND, even when asked to replace.
    EXPECT_FALSE(MoveFileExA(path("missing").c_str(), path("to.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DiskFiles, ReadOnlyAttributeProtectsAFileFromDeletion) {
    testsupport::writeFile(path("keep.txt"), "keep");
    ASSERT_TRUE(SetFileAttributesA(path("keep.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(GetFileAttributesA(path("keep.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Deletion is refused while the read-only attribute is set, and works once it is cleared. A
    // second delete then finds nothing.
    EXPECT_FALSE(DeleteFileA(path("keep.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesA(path("keep.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(path("keep.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(DeleteFileA(path("keep.txt").c_str()));
    EXPECT_FALSE(DeleteFileA(path("keep.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // DeleteFileA refuses a folder with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeleteFileA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(DiskFiles, FoldersAndTheCurrentFolder) {
    const std::string sub = path("sub");
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA(path("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // The current folder is process-wide, so it is saved here and restored at the end for the
    // tests that follow.
    char saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(sub.c_str()));
    char now[MAX_PATH];
    // With room, the return is the path's length without the terminator. With a 3-byte buffer it
    // is that length plus 1, the size needed.
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, now), sub.size());
    EXPECT_EQ(std::string(now), sub);
    EXPECT_EQ(GetCurrentDirectoryA(3, now), sub.size() + 1); // too small: the size it needs
    // A missing folder gives ERROR_FILE_NOT_FOUND here, while CreateDirectoryA reports
    // ERROR_PATH_NOT_FOUND for a missing parent.
    EXPECT_FALSE(SetCurrentDirectoryA(path("missing").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(ShellFolders, ApplicationDataLivesInTheMachineFolder) {
    char path[MAX_PATH];
    // The roaming application-data folder is the machine folder plus "/AppData/Roaming", and it
    // exists as a folder.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), machine::machineFolder() + "/AppData/Roaming");
    EXPECT_EQ(GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // Asking for creation of the folder that already exists still succeeds.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    // The documents folder id is refused with E_INVALIDARG, and the buffer is left empty.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005 /* My Documents */, nullptr, SHGFP_TYPE_CURRENT, path),
              E_INVALIDARG);
    EXPECT_STREQ(path, "");
    // A null output buffer is refused.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr), E_INVALIDARG);
    // The default user's profile (token -1) is not on the machine.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, INVALID_HANDLE_VALUE, SHGFP_TYPE_CURRENT, path),
              E_INVALIDARG);
}

TEST(FreshProfile, RunKeyIsThereAndKeysWithSubKeysStay) {
    HKEY key = nullptr;
    // A fresh profile already holds the Run key, openable for reading and writing.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                            KEY_READ | KEY_WRITE, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Parent\\Child", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Parent!", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // A key that still has a subkey cannot be deleted, giving ERROR_ACCESS_DENIED. Once the child
    // is gone, the parent goes too.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test\\Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test\\Parent\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test\\Parent\\Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test\\Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Parent", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // "Parent!" survives the deletion of "Parent", so deletion matches the whole name and not a
    // prefix.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Parent!", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace
