#include "machine/processes.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace machine {
namespace {

struct Table {
    std::mutex mutex;
    std::vector<ProcessInfo> processes;
    uint32_t nextId = 0x1000;
};

Table& table() {
    static Table* t = new Table;
    return *t;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

uint32_t addProcess(const std::string& imagePath, std::optional<FileVersion> version) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    ProcessInfo info;
    info.processId = t.nextId;
    t.nextId += 4;
    info.imagePath = imagePath;
    info.version = version;
    t.processes.push_back(info);
    return info.processId;
}

void removeProcess(uint32_t processId) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    t.processes.erase(std::remove_if(t.processes.begin(), t.processes.end(),
                                     [&](const ProcessInfo& p) { return p.processId == processId; }),
                      t.processes.end());
}

std::vector<ProcessInfo> processes() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    return t.processes;
}

std::optional<FileVersion> imageFileVersion(const std::string& imagePath) {
    const std::string wanted = lower(imagePath);
    for (const ProcessInfo& p : processes())
        if (lower(p.imagePath) == wanted)
            return p.version;
    return std::nullopt;
}

} // namespace machine
