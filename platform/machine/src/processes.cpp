/*
 * Holds the machine's process table: one lazily created list of process records and an elevation
 * flag, guarded by a single mutex. Each add path fills a ProcessInfo and passes it to add. add
 * gives the record a fresh process id, and also a fresh thread id when it carries a program start,
 * before storing a copy. Queries hand back copies, so callers never see the table change under
 * them.
 */
#include "machine/processes.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace machine {
namespace {

struct Table {
    std::mutex mutex;
    std::vector<ProcessInfo> processes;
    // Starts at 0x1000 and steps by 4, so every id handed out is a multiple of 4.
    uint32_t nextId = 0x1000;
    bool elevationAccepted = true;
};

Table& table() {
    // Allocated once and never deleted, so the table stays usable during static destruction.
    static Table* t = new Table;
    return *t;
}

// Lowercases through unsigned char so that negative char values are valid input to tolower; used
// for case-insensitive path matching.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The next free id, under the table's lock.
uint32_t takeId(Table& t) {
    // The process under test runs beside the table's processes: an id equal
    // to its own would make a simulated process's windows look like its own.
    if (t.nextId == static_cast<uint32_t>(::getpid()))
        t.nextId += 4;
    const uint32_t id = t.nextId;
    t.nextId += 4;
    return id;
}

ProcessInfo add(ProcessInfo info) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    info.processId = takeId(t);
    // The process id is taken first, so the thread id is the process id plus 4, or plus 8 when the
    // skip above falls between them.
    if (info.programStart)
        info.programStart->threadId = takeId(t);
    t.processes.push_back(info);
    return info;
}

} // namespace

uint32_t addProcess(const std::string& imagePath, std::optional<FileVersion> version) {
    ProcessInfo info;
    info.imagePath = imagePath;
    info.version = version;
    // Only the id is returned; the stored version is what imageFileVersion later finds.
    return add(std::move(info)).processId;
}

uint32_t addShellProcess(const std::string& imagePath, const ShellStart& start) {
    ProcessInfo info;
    info.imagePath = imagePath;
    info.shellStart = start;
    return add(std::move(info)).processId;
}

ProcessInfo addStartedProcess(const std::string& imagePath, ProgramStart start) {
    ProcessInfo info;
    info.imagePath = imagePath;
    info.programStart = std::move(start);
    // Returns the whole record so that the caller also learns the assigned thread id.
    return add(std::move(info));
}

void setElevationAccepted(bool accepted) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    t.elevationAccepted = accepted;
}

bool elevationAccepted() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    return t.elevationAccepted;
}

void removeProcess(uint32_t processId) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    // Removes every record with that id; an unknown id changes nothing.
    t.processes.erase(std::remove_if(t.processes.begin(), t.processes.end(),
                                     [&](const ProcessInfo& p) { return p.processId == processId; }),
                      t.processes.end());
}

std::vector<ProcessInfo> processes() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    return t.processes;
}

std::optional<ProcessInfo> findProcess(uint32_t processId) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (const ProcessInfo& p : t.processes)
        if (p.processId == processId)
            return p;
    return std::nullopt;
}

bool setProcessProtected(uint32_t processId, bool isProtected) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (ProcessInfo& p : t.processes) {
        if (p.processId == processId) {
            p.isProtected = isProtected;
            return true;
        }
    }
    // False when no record has the id.
    return false;
}

std::optional<FileVersion> imageFileVersion(const std::string& imagePath) {
    // Works on a snapshot and returns the version of the first case-insensitive path match. That
    // version may itself be empty, which looks the same as no match.
    const std::string wanted = lower(imagePath);
    for (const ProcessInfo& p : processes())
        if (lower(p.imagePath) == wanted)
            return p.version;
    return std::nullopt;
}

} // namespace machine
