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

struct ProcessInfo {
    uint32_t processId = 0;
    std::string imagePath;
    std::optional<FileVersion> version; // none: the file has no version resource
    bool isProtected = false;
};

// Adds a process and returns its id (a multiple of 4, as on Windows, and
// never the id of the process under test).
uint32_t addProcess(const std::string& imagePath, std::optional<FileVersion> version);
void removeProcess(uint32_t processId);
std::vector<ProcessInfo> processes();
std::optional<ProcessInfo> findProcess(uint32_t processId);
// Marks a process as protected (or not); false when the table has no such process.
bool setProcessProtected(uint32_t processId, bool isProtected);

// The version resource of an image file that a process of the table runs
// (paths compare without regard to case); none when no process runs it or
// its file has no version resource.
std::optional<FileVersion> imageFileVersion(const std::string& imagePath);

} // namespace machine
