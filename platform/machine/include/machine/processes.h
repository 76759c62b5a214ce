// The simulated PC's process table: the programs that run beside the one
// under test, with their image files, the fixed version of each file's
// version resource, and whether the process is protected (opened only for
// limited query access, as Windows guards its protected processes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};

// How the shell started a program: the verb as given (empty for none), the
// parameter text, the working directory (empty for none) and the show state.
struct ShellStart {
    std::string verb;
    std::string parameters;
    std::string directory;
    int showCommand = 0;
    bool elevated = false; // the user accepted the elevation prompt
};

// How kernel32 started a program (WinExec or CreateProcess): the command line
// the program receives, CreateProcess's application name as given (empty for
// none), the full path of the folder it runs in, the show state its first
// window gets (SW_SHOWDEFAULT when CreateProcess was given none) and the id
// of its first thread.
enum class StartApi { WinExec, CreateProcess };

struct ProgramStart {
    StartApi api = StartApi::CreateProcess;
    std::string commandLine;
    std::string applicationName;
    std::string directory;
    int showCommand = 0;
    uint32_t threadId = 0;
};

struct ProcessInfo {
    uint32_t processId = 0;
    std::string imagePath;
    std::optional<FileVersion> version; // none: the file has no version resource
    bool isProtected = false;
    std::optional<ShellStart> shellStart;     // set for programs started through the shell
    std::optional<ProgramStart> programStart; // set for programs WinExec or CreateProcess started
};

// Adds a process and returns its id (a multiple of 4, as on Windows, and
// never the id of the process under test).
uint32_t addProcess(const std::string& imagePath, std::optional<FileVersion> version);
// Adds a program that the shell started, in the order of starting.
uint32_t addShellProcess(const std::string& imagePath, const ShellStart& start);
// Adds a program that WinExec or CreateProcess started, in the same order as
// the shell's; its first thread gets an id of its own (process and thread ids
// come from one pool, as on Windows), stored in the record. Returns the entry.
ProcessInfo addStartedProcess(const std::string& imagePath, ProgramStart start);
// The process has ended: it leaves the table (handles opened on it stay
// valid, and waits on them complete).
void removeProcess(uint32_t processId);
std::vector<ProcessInfo> processes();
std::optional<ProcessInfo> findProcess(uint32_t processId);
// Marks a process as protected (or not); false when the table has no such process.
bool setProcessProtected(uint32_t processId, bool isProtected);

// The version resource of an image file that a process of the table runs
// (paths compare without regard to case); none when no process runs it or
// its file has no version resource.
std::optional<FileVersion> imageFileVersion(const std::string& imagePath);

// The user's answer to the elevation prompt ("runas"): accepted unless a
// test says otherwise.
void setElevationAccepted(bool accepted);
bool elevationAccepted();

} // namespace machine
