// Version resources. The program's own file carries the version the build
// compiled in (win32_version_resource); the image files of the machine's
// other processes carry what the process table gives them; any other file
// has no version resource.
//
// A version block here is a small header followed by the fixed file
// information; VerQueryValue answers the root block "\".
#include "runtime.h"

#include <standin/version_resource.h>

#include <machine/processes.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Tag that GetFileVersionInfoA writes at the start of every block. VerQueryValueA rejects any
// buffer whose first word differs, so only a block filled by GetFileVersionInfoA can be queried.
constexpr uint32_t kBlockMagic = 0x56455253; // "VERS"

// Layout of the whole buffer handed to callers. GetFileVersionInfoSizeA reports sizeof this
// struct, and GetFileVersionInfoA copies exactly that many bytes; length repeats that size.
struct VersionBlock {
    uint32_t magic;
    uint32_t length;
    VS_FIXEDFILEINFO fixed;
};

// Becomes true once a VersionResourceRegistration is constructed. Until then the program's own
// image falls through to machine::imageFileVersion like any other file.
std::atomic<bool> ownRegistered{false};
machine::FileVersion ownVersion;

// Resolves the running executable through the /proc/self/exe link. readlink does not terminate the
// text, so n bounds the copy; a failure (n of -1) or an empty link gives an empty path.
std::string ownPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// Compares device and inode rather than the strings, so a relative path, a symbolic link or
// another hard link to the image still matches. If either stat fails the files count as different,
// as with an empty ownPath result.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Lookup shared by the size and data calls. A null or empty name has no version, the program's own
// file gets the registered numbers, and any other path is answered by the process table; nullopt
// means no version resource.
std::optional<machine::FileVersion> versionOf(const char* path) {
    if (path == nullptr || *path == '\0')
        return std::nullopt;
    if (ownRegistered.load() && sameFile(path, ownPath()))
        return ownVersion;
    return machine::imageFileVersion(path);
}

} // namespace

namespace standin {

// Must run before any query that should see the compiled-in version, since versionOf reads
// ownVersion only after the flag is set.
VersionResourceRegistration::VersionResourceRegistration(uint16_t major, uint16_t minor, uint16_t build,
                                                         uint16_t revision) {
    ownVersion = machine::FileVersion{major, minor, build, revision};
    // Stored after ownVersion is written, so a sequentially consistent load that sees true also
    // sees all four numbers.
    ownRegistered.store(true);
}

} // namespace standin

extern "C" {

// The handle is zeroed on every path. Without a version, a name that stat finds fails with
// ERROR_RESOURCE_TYPE_NOT_FOUND and anything else with ERROR_FILE_NOT_FOUND; both return 0.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr)
        *lpdwHandle = 0;
    if (!versionOf(lptstrFilename)) {
        struct stat st {};
        const bool exists = lptstrFilename != nullptr && ::stat(lptstrFilename, &st) == 0;
        return win32rt::fail(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND, static_cast<DWORD>(0));
    }
    return sizeof(VersionBlock);
}

// Narrows the name and delegates, so both forms share every rule of the narrow one.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    return GetFileVersionInfoSizeA(win32rt::narrowFromWide(lptstrFilename).c_str(), lpdwHandle);
}

// The handle argument is ignored. The version lookup comes first, so a null buffer for an
// unversioned file reports ERROR_RESOURCE_TYPE_NOT_FOUND rather than ERROR_INVALID_PARAMETER.
BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    const auto version = versionOf(lptstrFilename);
    if (!version)
        return win32rt::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    if (lpData == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    if (dwLen < sizeof(VersionBlock))
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    // Value-initialised, so every field not set below (file flags, date, subtype) is zero.
    VersionBlock block{};
    block.magic = kBlockMagic;
    block.length = sizeof(VersionBlock);
    block.fixed.dwSignature = VS_FFI_SIGNATURE;
    block.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    // Each 16-bit part fills half a word. For example, 2.5.1234.7 gives MS 0x00020005 and LS
    // 0x04D20007.
    block.fixed.dwFileVersionMS = (static_cast<DWORD>(version->major) << 16) | version->minor;
    block.fixed.dwFileVersionLS = (static_cast<DWORD>(version->build) << 16) | version->revision;
    block.fixed.dwProductVersionMS = block.fixed.dwFileVersionMS;
    block.fixed.dwProductVersionLS = block.fixed.dwFileVersionLS;
    block.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    block.fixed.dwFileOS = VOS_NT_WINDOWS32;
    block.fixed.dwFileType = VFT_APP;
    // memcpy places no alignment demand on the caller's buffer.
    std::memcpy(lpData, &block, sizeof block);
    return TRUE;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
    return GetFileVersionInfoA(win32rt::narrowFromWide(lptstrFilename).c_str(), dwHandle, dwLen, lpData);
}

// Answers only the root block, spelled "\\" or "". Any other sub-block, such as a string-table
// path, fails with ERROR_RESOURCE_TYPE_NOT_FOUND.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    const auto* block = static_cast<const VersionBlock*>(pBlock);
    if (block->magic != kBlockMagic)
        return win32rt::fail(ERROR_INVALID_DATA, FALSE);
    if (std::strcmp(lpSubBlock, "\\") != 0 && std::strcmp(lpSubBlock, "") != 0)
        return win32rt::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&block->fixed);
    if (puLen != nullptr)
        *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    // Checked here so that a null name gets ERROR_INVALID_PARAMETER, as in the narrow form, before
    // any conversion.
    if (lpSubBlock == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    return VerQueryValueA(pBlock, win32rt::narrowFromWide(lpSubBlock).c_str(), lplpBuffer, puLen);
}

} // extern "C"
