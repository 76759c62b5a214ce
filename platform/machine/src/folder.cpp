#include "machine/folder.h"

#include <cstdlib>
#include <filesystem>

namespace machine {

std::string machineFolder() {
    std::filesystem::path folder;
    if (const char* env = std::getenv("YARVO_MACHINE_DIR"); env != nullptr && *env != '\0') {
        folder = env;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "yarvo-machine";
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace machine
