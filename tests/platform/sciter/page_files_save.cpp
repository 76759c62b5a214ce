// Saves as the configuration tool's pages save their menu file, in the
// folder given: a temporary file written beside it and renamed over it;
// then a file moved between two folders. The test runs this under strace.
#include "page_files.h"

#include <unistd.h>

#include <cstdio>

using namespace sciter_engine;

int main(int argc, char** argv) {
    if (argc != 2 || ::chdir(argv[1]) != 0)
        return 2;
    const PageFileResult steps[] = {
        writePageFile("menu.json", "old menu"),        writePageFile("menu.json.tmp", "new menu"),
        renamePageFile("menu.json.tmp", "menu.json"),  writePageFile("sub/moved.tmp", "moved"),
        renamePageFile("sub/moved.tmp", "moved.json"),
    };
    for (const PageFileResult& r : steps) {
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            return 1;
        }
    }
    return 0;
}
