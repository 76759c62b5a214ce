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

struct ProcessInfo {
    uint32_t processId = 0;
    std::string imagePath;
    std::optional<FileVersion> version; // none: the file has no version resource
    bool isProtected = false;
    std::optional<ShellStart> shellStart; // set for programs started through the shell
};

// Adds a process and returns its id (a multiple of 4, as on Windows, and
// never the id of the process under test).
uint32_t addProcess(const std::string& imagePath, std::optional<FileVersion> version);
// Adds a program that the shell started, in the order of starting.
uint32_t addShellProcess(const std::string& imagePath, const ShellStart& start);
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
