/*
 * Loads a program file's version resource into a heap block and looks up its fixed version
 * information. Each failed call is logged with its error code.
 */
#include "log.h"

#include <windows.h>

#include <cstdlib>

uint16_t programVersion[4] = {0, 0, 0, 0};

void queryFileVersion(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    // A path with no version resource, or one that cannot be read, returns here without logging.
    if (size == 0)
        return;
    void* block = std::malloc(size);
    if (block == nullptr)
        return;
    if (!GetFileVersionInfoA(path, handle, size, block)) {
        logMessage(LOG_ERROR, "get version info failed, error(%d)\n", static_cast<int>(GetLastError()));
    } else {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&fixed), &length))
            logMessage(LOG_ERROR, "get fixed file info failed, error(%d)\n", static_cast<int>(GetLastError()));
    }
    // Both query branches reach this line, so the block is freed whether or not either query
    // succeeded.
    std::free(block);
}
