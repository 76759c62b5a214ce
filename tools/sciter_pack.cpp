// sciter-pack FOLDER OUTPUT [SYMBOL]
//
// Packs every file under FOLDER (names relative to it, "/" separated, in
// name order) into the engine's archive. With a SYMBOL, OUTPUT is a C++
// source that defines the archive as that byte array and SYMBOL_size;
// without, OUTPUT is the archive itself.
#include "archive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; every other failure exits with 1.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sciter-pack FOLDER OUTPUT [SYMBOL]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into this message instead of an
    // exception.
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "sciter-pack: %s is not a folder\n", argv[1]);
        return 1;
    }
    std::vector<sciter_engine::ArchiveInput> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file())
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "sciter-pack: cannot read %s\n", item.path().c_str());
            return 1;
        }
        sciter_engine::ArchiveInput f;
        // The name is relative to FOLDER with '/' separators, e.g. FOLDER/css/a.css becomes
        // "css/a.css".
        f.name = item.path().lexically_relative(folder).generic_string();
        f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The whole file is read before the check; any oversized entry aborts before OUTPUT is
        // opened.
        if (f.name.size() > sciter_engine::kArchiveMaxName ||
            f.bytes.size() > sciter_engine::kArchiveMaxEntrySize) {
            std::fprintf(stderr, "sciter-pack: %s is too large for the archive\n", f.name.c_str());
            return 1;
        }
        files.push_back(std::move(f));
    }
    // Directory iteration order is unspecified; sorting by name makes the same folder always give
    // the same archive.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::vector<uint8_t> archive = sciter_engine::packArchive(files);

    // OUTPUT is opened only after packing succeeds, and trunc discards any earlier contents.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (argc == 3) {
        out.write(reinterpret_cast<const char*>(archive.data()),
                  static_cast<std::streamsize>(archive.size()));
    } else {
        const std::string symbol = argv[3];
        out << "// Packed by sciter-pack from " << folder.generic_string() << "\n#include <cstddef>\n"
            << "extern \"C\" const unsigned char " << symbol << "[] = {";
        for (size_t i = 0; i < archive.size(); ++i)
            out << (i % 16 == 0 ? "\n" : "") << static_cast<unsigned>(archive[i]) << ",";
        out << "\n};\nextern \"C\" const size_t " << symbol << "_size = " << archive.size() << ";\n";
    }
    out.close();
    // Checking after close catches both a failed open and failed writes.
    if (!out) {
        std::fprintf(stderr, "sciter-pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
