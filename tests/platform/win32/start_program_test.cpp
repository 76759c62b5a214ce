// The system folder, and starting programs with WinExec and CreateProcessA:
// which file a command line names, what the machine's process table records,
// and the handles CreateProcessA gives back.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <machine/folder.h>
#include <machine/processes.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The buffer is filled with "unchanged" beforehand, so a call that wrote nothing would show in the
// result.
std::string systemFolderQueried() {
    char path[MAX_PATH] = "unchanged";
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    return path;
}

// A machine with a fresh Windows folder, a folder of programs ("<f>/Program
// Files/app.exe", "<f>/Some Tools/app.exe" beside "<f>/Some.exe"), the
// current folder "<f>/cwd", a PATH folder "<f>/path", and an empty process
// table.
class StartProgram : public ::testing::Test {
  protected:
    // Removing the whole Windows folder is what lets the fresh-machine test find System32 with its
    // tools after the query at the end of SetUp, whereas
    // RemovedSystemFolderStaysMissingUntilCreated expects removing System32 alone to leave it
    // missing.
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(machine::machineFolder() + "/Windows", ec);
        f_ = machine::machineFolder() + "/start";
        fs::remove_all(f_, ec);
        // adir.d is a folder whose name looks like a file's, for the case where a folder is named
        // as a program.
        for (const char* folder : {"Program Files", "Some Tools", "cwd", "path", "adir.d"})
            fs::create_directories(f_ + "/" + folder);
        // "plain" has no extension, for the case where a trailing period stops one being added.
        for (const char* file : {"Program Files/app.exe", "Some Tools/app.exe", "Some.exe", "plain"})
            program(f_ + "/" + file);
        system_ = systemFolderQueried();
        savedCwd_ = fs::current_path().string();
        // The current folder and PATH belong to the whole process, so TearDown puts both back; the
        // PATH starts with a missing folder the search must skip.
        fs::current_path(f_ + "/cwd");
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        ::setenv("PATH", ("/nonexistent:" + f_ + "/path").c_str(), 1);
        for (const machine::ProcessInfo& p : machine::processes())
            machine::removeProcess(p.processId);
    }
    void TearDown() override {
        fs::current_path(savedCwd_);
        ::setenv("PATH", savedPath_.c_str(), 1);
    }

    // The file holds only "MZ", and the tests expect that to be enough for it to be started.
    static void program(const std::string& path) { std::ofstream(path, std::ios::binary) << "MZ"; }

    static std::vector<machine::ProcessInfo> started() {
        std::vector<machine::ProcessInfo> out;
        for (const machine::ProcessInfo& p : machine::processes())
            if (p.programStart)
                out.push_back(p);
        return out;
    }

    std::string f_;
    std::string system_;
    std::string savedCwd_;
    std::string savedPath_;
};

// The queried folder, machine::systemFolder() and SHGetSpecialFolderPathA must all agree, and the
// two tools must be laid out in it.
TEST_F(StartProgram, FreshMachineHasTheSystemFolderWithItsTools) {
    EXPECT_EQ(system_, machine::machineFolder() + "/Windows/System32");
    EXPECT_EQ(system_, machine::systemFolder());
    for (const char* tool : {"control.exe", "MultiDigiMon.exe"})
        EXPECT_TRUE(fs::is_regular_file(system_ + "/" + tool)) << tool;

    char special[MAX_PATH] = "";
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, special, CSIDL_SYSTEM, FALSE));
    EXPECT_EQ(special, system_);
    // The application-data folder is still where it was.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, special, CSIDL_APPDATA, FALSE));
    // Removing the Windows folder in SetUp must not move the application-data folder.
    EXPECT_EQ(std::string(special), machine::machineFolder() + "/AppData/Roaming");
}

// The loop asks twice so that a failing query that quietly recreated the folder would be caught on
// the second pass.
TEST_F(StartProgram, RemovedSystemFolderStaysMissingUntilCreated) {
    fs::remove_all(system_);
    for (int again = 0; again < 2; ++again) {
        char path[MAX_PATH] = "unchanged";
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE);
        EXPECT_STREQ(path, "");
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, FALSE));
        EXPECT_FALSE(fs::exists(system_));
    }
    // Without its folder a tool is not found either.
    EXPECT_EQ(WinExec("control.exe desk.cpl", SW_SHOWNORMAL), static_cast<UINT>(ERROR_FILE_NOT_FOUND));

    char path[MAX_PATH] = "";
    // fCreate TRUE creates the folder, and the checks after it show that it is created empty.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, TRUE));
    EXPECT_EQ(path, system_);
    EXPECT_TRUE(fs::is_directory(system_));
    EXPECT_TRUE(fs::is_empty(system_)); // made, not laid out again
    EXPECT_TRUE(started().empty());
}

TEST_F(StartProgram, ControlPanelCommandLineIsRecordedWithItsShowState) {
    const std::string line = system_ + "/control.exe desk.cpl";
    // WinExec returns a value above 31 on success; on failure it returns a small error code such
    // as ERROR_FILE_NOT_FOUND.
    EXPECT_GT(WinExec(line.c_str(), SW_SHOWNORMAL), 31u);

    const auto programs = started();
    ASSERT_EQ(programs.size(), 1u);
    const machine::ProcessInfo& p = programs[0];
    EXPECT_EQ(p.imagePath, system_ + "/control.exe");
    EXPECT_FALSE(p.shellStart);
    EXPECT_EQ(p.programStart->api, machine::StartApi::WinExec);
    EXPECT_EQ(p.programStart->commandLine, line);
    // WinExec records no application name, and the current folder as the directory.
    EXPECT_EQ(p.programStart->applicationName, "");
    EXPECT_EQ(p.programStart->directory, f_ + "/cwd");
    EXPECT_EQ(p.programStart->showCommand, SW_SHOWNORMAL);
}

TEST_F(StartProgram, CommandLineNamesItsProgram) {
    struct Case {
        std::string line;
        std::string image;
    };
    const std::string programName = fs::read_symlink("/proc/self/exe").filename().string();
    // Unquoted, the names before each space are tried shortest first: "<f>/Some Tools/app.exe -x"
    // first tries "<f>/Some" plus ".exe", which exists, so Some.exe starts; "app" gets ".exe"
    // added, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {f_ + "/Program Files/app.exe -x", f_ + "/Program Files/app.exe"},
        {f_ + "/Program Files/app.exe", f_ + "/Program Files/app.exe"},
        {f_ + "/Program Files/app -x", f_ + "/Program Files/app.exe"},
        {f_ + "/Program Files/app.exe  \t-x ", f_ + "/Program Files/app.exe"},
        // Unquoted, the shorter name that exists wins; quoted, the whole.
        {f_ + "/Some Tools/app.exe -x", f_ + "/Some.exe"},
        {"\"" + f_ + "/Some Tools/app.exe\" -x", f_ + "/Some Tools/app.exe"},
        {"\"" + f_ + "/Some Tools/app\" -x", f_ + "/Some Tools/app.exe"},
        {"\"" + f_ + "/Some Tools/app.exe", f_ + "/Some Tools/app.exe"},
        // A name that ends in a period gets no extension.
        {f_ + "/plain. -x", f_ + "/plain"},
        // Names alone are searched for.
        {"  control desk.cpl", system_ + "/control.exe"},
        {"MultiDigiMon.exe -pen", system_ + "/MultiDigiMon.exe"},
        {programName + ". -x", fs::read_symlink("/proc/self/exe").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_GT(WinExec(c.line.c_str(), SW_SHOW), 31u);
        const auto programs = started();
        ASSERT_FALSE(programs.empty());
        EXPECT_EQ(programs.back().imagePath, c.image);
        EXPECT_EQ(programs.back().programStart->commandLine, c.line);
        // Removing each record keeps back() pointing at this case's start.
        machine::removeProcess(programs.back().processId);
    }
}

// The expected order is the current folder, then System32, then the Windows folder, then PATH;
// each case puts its file in the listed folders and expects the first of them.
TEST_F(StartProgram, NamesAloneAreSearchedInWindowsOrder) {
    const std::string windows = machine::windowsFolder();
    const std::string cwd = f_ + "/cwd";
    const std::string path = f_ + "/path";
    struct Case {
        const char* name;
        std::vector<std::string> folders; // it is put in these, the first is expected
    };
    const Case cases[] = {
        {"inall", {cwd, system_, windows, path}},
        {"insystem", {system_, windows, path}},
        {"inwindows", {windows, path}},
        {"onpath", {path}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : c.folders)
            program(folder + "/" + c.name + ".exe");
        EXPECT_GT(WinExec(c.name, SW_SHOW), 31u);
        const auto programs = started();
        ASSERT_FALSE(programs.empty());
        EXPECT_EQ(programs.back().imagePath, c.folders.front() + "/" + c.name + ".exe");
    }
}

// Each line is tried through WinExec and CreateProcessA and must give the same code from both, as
// WinExec's return value and as CreateProcessA's last error.
TEST_F(StartProgram, FailuresAnswerTheirErrorAndStartNothing) {
    struct Case {
        std::string line;
        DWORD error;
    };
    const Case cases[] = {
        {"absent.exe -x", ERROR_FILE_NOT_FOUND},
        {"", ERROR_FILE_NOT_FOUND},
        {" \t", ERROR_FILE_NOT_FOUND},
        {"\"\" -x", ERROR_FILE_NOT_FOUND},
        {f_ + "/Program Files/absent.exe", ERROR_FILE_NOT_FOUND},
        {f_ + "/nowhere/app.exe", ERROR_PATH_NOT_FOUND},
        // The error is the last name's: "<f>/no.exe" is only missing.
        {f_ + "/no such/app.exe -x", ERROR_PATH_NOT_FOUND},
        // A folder is no program, whichever way it is named.
        {"\"" + f_ + "/adir.d\"", ERROR_ACCESS_DENIED},
        // Quoted, the shorter name is not tried.
        {"\"" + f_ + "/Some Tools/absent.exe\" -x", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOW), static_cast<UINT>(c.error));

        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string line = c.line;
        // Clearing the last error makes the following check show that the failure itself set it.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        EXPECT_EQ(GetLastError(), c.error);
        // On failure pi stays zeroed, so no process handle comes back.
        EXPECT_EQ(pi.hProcess, nullptr);
    }
    // A null command line fails like an empty one.
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(started().empty());
}

TEST_F(StartProgram, CreateProcessWithAndWithoutApplicationName) {
    using Text = std::optional<std::string>;
    struct Case {
        const char* name;
        Text application;
        Text commandLine;
        Text directory; // none: the current folder
        bool useShow;
        std::string image; // empty: fails with `error`
        DWORD error;
    };
    const Text none;
    const Case cases[] = {
        {"command line only", none, "control.exe desk.cpl", none, true, system_ + "/control.exe", 0},
        {"name and line", f_ + "/Program Files/app.exe", "app -x", f_ + "/Some Tools", false,
         f_ + "/Program Files/app.exe", 0},
        {"name only", f_ + "/Some.exe", none, none, true, f_ + "/Some.exe", 0},
        // A partial name is completed with the current folder, never searched
        // for, and given no extension.
        {"partial name", "../../Windows/System32/control.exe", "x", none, true, system_ + "/control.exe", 0},
        {"not searched", "control.exe", "x", none, true, "", ERROR_FILE_NOT_FOUND},
        {"no extension", f_ + "/Program Files/app", "x", none, true, "", ERROR_FILE_NOT_FOUND},
        {"working folder missing", f_ + "/Some.exe", "x", f_ + "/nowhere", true, "", ERROR_DIRECTORY},
        {"working folder a file", f_ + "/Some.exe", "x", f_ + "/Some.exe", true, "", ERROR_DIRECTORY},
        {"nothing named", none, none, none, true, "", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.commandLine.value_or("");
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (c.useShow) {
            si.dwFlags = STARTF_USESHOWWINDOW;
            si.wShowWindow = SW_SHOWMINNOACTIVE;
        }
        PROCESS_INFORMATION pi{};
        const BOOL ok = CreateProcessA(c.application ? c.application->c_str() : nullptr,
                                       c.commandLine ? line.data() : nullptr, nullptr, nullptr, FALSE, 0,
                                       nullptr, c.directory ? c.directory->c_str() : nullptr, &si, &pi);
        // An empty image marks a case expected to fail, and only the error is checked.
        if (c.image.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_TRUE(ok);
        const auto record = machine::findProcess(pi.dwProcessId);
        ASSERT_TRUE(record && record->programStart);
        EXPECT_EQ(record->imagePath, c.image);
        const machine::ProgramStart& start = *record->programStart;
        EXPECT_EQ(start.api, machine::StartApi::CreateProcess);
        // Without a command line, the application name is recorded as the command line.
        EXPECT_EQ(start.commandLine, c.commandLine ? line : *c.application);
        EXPECT_EQ(start.applicationName, c.application.value_or(""));
        EXPECT_EQ(start.directory, c.directory.value_or(f_ + "/cwd"));
        // Without STARTF_USESHOWWINDOW the show state is recorded as SW_SHOWDEFAULT.
        EXPECT_EQ(start.showCommand, c.useShow ? SW_SHOWMINNOACTIVE : SW_SHOWDEFAULT);
        EXPECT_EQ(pi.dwThreadId, start.threadId);
        EXPECT_NE(pi.dwThreadId, pi.dwProcessId);
        EXPECT_TRUE(CloseHandle(pi.hProcess));
        EXPECT_TRUE(CloseHandle(pi.hThread));
    }
    // Four of the nine cases succeed, so four programs are expected in the table.
    EXPECT_EQ(started().size(), 4u);

    PROCESS_INFORMATION pi{};
    char line[] = "control.exe";
    // A null STARTUPINFO is refused with ERROR_INVALID_PARAMETER even though the command line
    // names a program that exists.
    EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Removing the record from the table stands for the program's end: all three handles must change
// from unsignalled to signalled at that point.
TEST_F(StartProgram, HandlesAreSignalledWhenTheProgramLeavesTheTable) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "MultiDigiMon.exe -pen";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, nullptr);

    // It never runs, so it never ends by itself.
    for (HANDLE h : {pi.hProcess, pi.hThread, opened})
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    machine::removeProcess(pi.dwProcessId);
    for (HANDLE h : {pi.hProcess, pi.hThread, opened})
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);

    // The handle keeps the image name after the end.
    char name[MAX_PATH] = "";
    DWORD size = sizeof name;
    // The image name can still be read through a handle after the record has been removed.
    ASSERT_TRUE(QueryFullProcessImageNameA(pi.hProcess, 0, name, &size));
    EXPECT_EQ(std::string(name), system_ + "/MultiDigiMon.exe");

    for (HANDLE h : {pi.hProcess, pi.hThread, opened})
        EXPECT_TRUE(CloseHandle(h));
    // pi.hThread was closed in the loop above, so closing it again fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(pi.hThread));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Only a handle with SYNCHRONIZE access can be waited on.
    char again[] = "control.exe";
    // si and pi are reused for a second start, whose handles are closed at the end without being
    // checked.
    ASSERT_TRUE(CreateProcessA(nullptr, again, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE queryOnly = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
    // This handle was opened without SYNCHRONIZE, so waiting on it gives WAIT_FAILED rather than a
    // timeout.
    EXPECT_EQ(WaitForSingleObject(queryOnly, 0), WAIT_FAILED);
    for (HANDLE h : {pi.hProcess, pi.hThread, queryOnly})
        CloseHandle(h);
}

// WinExec, ShellExecuteA and CreateProcessA all record into one table, in the order the calls were
// made and with increasing process ids.
TEST_F(StartProgram, ProgramsAreRecordedInTheOrderOfStartingWhicheverWay) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "control.exe desk.cpl";
    const std::string tool = system_ + "/MultiDigiMon.exe";
    ASSERT_GT(WinExec("control.exe", SW_SHOW), 31u);
    ASSERT_GT(
        reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "runas", tool.c_str(), "-pen", nullptr, SW_SHOW)),
        32u);
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    const auto all = machine::processes();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].programStart->api, machine::StartApi::WinExec);
    // A shell start carries only shellStart, never programStart.
    EXPECT_TRUE(all[1].shellStart && !all[1].programStart);
    EXPECT_EQ(all[1].imagePath, tool);
    EXPECT_EQ(all[2].programStart->api, machine::StartApi::CreateProcess);
    EXPECT_LT(all[0].processId, all[1].processId);
    EXPECT_LT(all[1].processId, all[2].processId);
}

} // namespace
