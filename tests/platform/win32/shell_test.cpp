// Starting programs through the shell: what ShellExecuteA answers and what
// the machine's process table records.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <machine/folder.h>
#include <machine/processes.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// Each test gets a folder under the machine folder holding tool.exe and bin/onpath.exe, and an
// empty process table, so started() sees only this test's starts.
class ShellExecuteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mkdir results are not checked, so a folder left by an earlier test is reused; the
        // two files are rewritten each time.
        folder_ = machine::machineFolder() + "/shell";
        ::mkdir(folder_.c_str(), 0755);
        ::mkdir((folder_ + "/bin").c_str(), 0755);
        std::ofstream(folder_ + "/tool.exe") << "program";
        std::ofstream(folder_ + "/bin/onpath.exe") << "program";
        // Emptying the table makes counts such as the final size check start from zero.
        for (const machine::ProcessInfo& p : machine::processes())
            machine::removeProcess(p.processId);
    }
    // Refusing elevation is a setting of the whole machine, so it is put back to accepted after
    // every test.
    void TearDown() override { machine::setElevationAccepted(true); }

    // The programs the shell has started so far.
    std::vector<machine::ProcessInfo> started() const {
        std::vector<machine::ProcessInfo> out;
        // Only records with shellStart set are kept, which leaves out programs started in other
        // ways.
        for (const machine::ProcessInfo& p : machine::processes())
            if (p.shellStart)
                out.push_back(p);
        return out;
    }

    std::string folder_;
};

// Elevation is expected for "runas" and "RunAs" alike, so the verb is compared without regard to
// case.
TEST_F(ShellExecuteTest, StartsAndRecordsVerbParametersAndShowState) {
    struct Case {
        const char* verb;
        const char* parameters;
        int show;
        bool elevated;
    };
    const Case cases[] = {
        {nullptr, nullptr, SW_SHOW, false},
        {"open", "-x y ", SW_SHOWNORMAL, false},
        {"runas", "-pen", SW_SHOW, true},
        {"RunAs", "", SW_HIDE, true},
    };
    const std::string tool = folder_ + "/tool.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb != nullptr ? c.verb : "(no verb)");
        // Seeding a failure code checks that a successful call sets the last error to
        // ERROR_SUCCESS rather than leaving it as it was.
        SetLastError(ERROR_GEN_FAILURE);
        const auto value = reinterpret_cast<uintptr_t>(
            ShellExecuteA(nullptr, c.verb, tool.c_str(), c.parameters, nullptr, c.show));
        // A value above 32 means success; 32 and below are the SE_ERR codes tested in the next
        // test.
        EXPECT_GT(value, 32u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        const auto programs = started();
        ASSERT_FALSE(programs.empty());
        const machine::ProcessInfo& p = programs.back();
        EXPECT_EQ(p.imagePath, tool);
        // A null verb or null parameters is recorded as an empty string.
        EXPECT_EQ(p.shellStart->verb, c.verb != nullptr ? c.verb : "");
        EXPECT_EQ(p.shellStart->parameters, c.parameters != nullptr ? c.parameters : "");
        EXPECT_EQ(p.shellStart->showCommand, c.show);
        EXPECT_EQ(p.shellStart->elevated, c.elevated);
    }
    // One record per case shows that no call started a program twice.
    EXPECT_EQ(started().size(), sizeof(cases) / sizeof(cases[0]));
}

TEST_F(ShellExecuteTest, FailuresAnswerTheirValueAndStartNothing) {
    struct Case {
        const char* name;
        const char* verb;
        std::string file;
        bool refuseElevation;
        uintptr_t value;
        DWORD error;
    };
    // The last case refuses elevation for a missing file and still gets SE_ERR_FNF, so the file
    // check comes before the elevation answer; a folder gets SE_ERR_NOASSOC instead of a not-found
    // code.
    const Case cases[] = {
        {"missing file", "runas", folder_ + "/missing.exe", false, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"missing folder", "runas", folder_ + "/nowhere/tool.exe", false, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"empty name", "open", "", false, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"elevation refused", "runas", folder_ + "/tool.exe", true, SE_ERR_ACCESSDENIED, ERROR_CANCELLED},
        {"unknown verb", "print", folder_ + "/tool.exe", false, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {"a folder", "runas", folder_ + "/bin", false, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        // The file is found before the user is asked.
        {"missing, refused", "runas", folder_ + "/missing.exe", true, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine::setElevationAccepted(!c.refuseElevation);
        const auto value = reinterpret_cast<uintptr_t>(
            ShellExecuteA(nullptr, c.verb, c.file.c_str(), "", nullptr, SW_SHOWNORMAL));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(started().empty());
}

TEST_F(ShellExecuteTest, ANameAloneIsFoundInTheWorkingFolderThenAlongPath) {
    // PATH is saved to be put back; an unset PATH is put back as an empty one.
    const char* saved = std::getenv("PATH");
    const std::string savedPath = saved != nullptr ? saved : "";
    ::setenv("PATH", ("/nonexistent:" + folder_ + "/bin").c_str(), 1);

    // With a working folder given, the bare name is found there; the PATH set above begins with a
    // missing folder that the search must pass over.
    EXPECT_GT(
        reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "tool.exe", "", folder_.c_str(), SW_SHOW)),
        32u);
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "onpath.exe", "", nullptr, SW_SHOW)),
              32u);
    // A name in neither place fails and records nothing, which is why exactly two programs are
    // expected.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "absent.exe", "", nullptr, SW_SHOW)),
              static_cast<uintptr_t>(SE_ERR_FNF));
    ::setenv("PATH", savedPath.c_str(), 1);

    const auto programs = started();
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].imagePath, folder_ + "/tool.exe");
    // The working folder passed to the call is recorded as the start's directory.
    EXPECT_EQ(programs[0].shellStart->directory, folder_);
    EXPECT_EQ(programs[1].imagePath, folder_ + "/bin/onpath.exe");
}

} // namespace
