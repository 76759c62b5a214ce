#include "machine/folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace machine {
namespace {

const char* const kSystemTools[] = {"control.exe", "MultiDigiMon.exe", nullptr};

// Lays out a fresh machine's Windows folder. It is built beside its place and
// moved there in one step, so that no process of the machine ever sees it
// half made; when another process was first, its folder stays.
void layOutWindowsFolder(const std::filesystem::path& windows) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::error_code ec;
    if (std::filesystem::exists(windows, ec))
        return;
    std::filesystem::path staging = windows;
    staging += ".new." + std::to_string(::getpid());
    std::filesystem::remove_all(staging, ec);
    std::filesystem::create_directories(staging / "System32", ec);
    for (const char* const* tool = kSystemTools; *tool != nullptr; ++tool)
        std::ofstream(staging / "System32" / *tool, std::ios::binary) << "MZ";
    std::filesystem::rename(staging, windows, ec);
    if (ec)
        std::filesystem::remove_all(staging, ec);
}

} // namespace

std::string machineFolder() {
    std::filesystem::path folder;
    if (const char* env = std::getenv("YARVO_MACHINE_DIR"); env != nullptr && *env != '\0') {
        folder = env;
    } else {
        const char* home = std::getenv("HOME");
        folder =
            std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "yarvo-machine";
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string windowsFolder() {
    const std::string windows = machineFolder() + "/Windows";
    layOutWindowsFolder(windows);
    return windows;
}

std::string systemFolder() {
    return windowsFolder() + "/System32";
}

const char* const* systemTools() {
    return kSystemTools;
}

} // namespace machine
