// Files and folders on the disk: CreateFile on a path that names no device,
// writing and flushing such a file, moving, deleting, attributes, folders and
// the current folder. Paths are Linux paths.
//
// Windows' read-only attribute is the owner's write permission bit, and it is
// honoured as Windows honours it whoever runs the process (tests run as root,
// where the kernel would let every write through): a read-only file cannot
// be opened for writing, replaced by a move, or deleted.
#include "runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace win32rt {

// Turns a Linux errno into the Windows error that callers see. Any code not listed becomes
// ERROR_GEN_FAILURE. EISDIR counts as access denied, because Windows refuses to open a folder as a
// file.
DWORD errorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

namespace {

// Owns an open descriptor and closes it when the last reference from the handle table is dropped.
// The access that CreateFile asked for is kept, so writes and flushes can refuse a handle that was
// opened for reading only.
class DiskFile : public Object {
  public:
    DiskFile(int fd, DWORD access) : fd(fd), access(access) {}
    ~DiskFile() override { ::close(fd); }
    const int fd;
    const DWORD access;
};

// ERROR_FILE_NOT_FOUND when the file is missing in an existing folder,
// ERROR_PATH_NOT_FOUND when its folder is missing, as Windows tells them.
DWORD missingError(const char* path) {
    // Only the immediate parent is checked. A name with no slash, or one whose only slash comes
    // first ("/x"), always gives ERROR_FILE_NOT_FOUND. For "/a/b/f" with "/a/b" missing, or with
    // "/a/b" a file, the result is ERROR_PATH_NOT_FOUND.
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && slash != path) {
        struct stat parent {};
        if (::stat(std::string(path, static_cast<size_t>(slash - path)).c_str(), &parent) != 0 ||
            !S_ISDIR(parent.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

// Reads errno, so it must be called straight after the failing system call, before anything else
// can change errno.
DWORD statError(const char* path) {
    return errno == ENOENT ? missingError(path) : errorFromErrno(errno);
}

// Folders are never read-only. Only the owner's write bit counts: modes 0444 and 0466 are
// read-only, and 0644 is not.
bool isReadOnly(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// A path Windows would refuse outright: empty, or longer than MAX_PATH.
bool badPath(const char* path, DWORD* error) {
    if (path == nullptr || *path == '\0') {
        *error = ERROR_PATH_NOT_FOUND;
        return true;
    }
    // The terminator counts toward MAX_PATH, so a 260-character path is refused and a
    // 259-character path passes.
    if (std::strlen(path) >= MAX_PATH) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return true;
    }
    return false;
}

// The path's status; false with the error Windows gives for a path it
// refuses or cannot find.
bool statPath(const char* path, struct stat* st, DWORD* error) {
    if (badPath(path, error))
        return false;
    if (::stat(path, st) != 0) {
        *error = statError(path);
        return false;
    }
    return true;
}

} // namespace

// The && reads path[1] only when path[0] is a backslash, so a one-character path is read safely. A
// null path is not allowed here.
bool isDiskPath(const char* path) {
    // Device paths ("\\?\hid#...", "\\.\USB#...") start with two backslashes.
    return !(path[0] == '\\' && path[1] == '\\');
}

HANDLE diskCreateFile(const char* path, DWORD access, DWORD disposition, DWORD flags) {
    DWORD error = 0;
    if (badPath(path, &error))
        return fail(error, INVALID_HANDLE_VALUE);
    if ((flags & FILE_FLAG_OVERLAPPED) != 0)
        return fail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE); // no product code reads files overlapped
    int oflags = O_CLOEXEC;
    // GENERIC_ALL counts as both read and write. An access of zero opens the file read-only.
    const bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    oflags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncating needs write access. Without it, Windows refuses the call.
        if (!write)
            return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        oflags |= O_TRUNC;
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    struct stat st {};
    // The file's state is taken before the open, so the Windows answers come first: a folder, an
    // existing file under CREATE_NEW, or a read-only file. The kernel would let a write through as
    // root.
    const bool existed = ::stat(path, &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    if (existed && disposition == CREATE_NEW)
        return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    // A read-only file is refused for any write or truncation. CREATE_ALWAYS and TRUNCATE_EXISTING
    // are refused even when the handle asks only for read access.
    if (existed && (write || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
        isReadOnly(st))
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    const int fd = ::open(path, oflags, 0666);
    // After a failed open, statError splits a missing name into a missing file or a missing
    // folder.
    if (fd < 0)
        return fail(statError(path), INVALID_HANDLE_VALUE);
    HANDLE handle = insertHandle(std::make_shared<DiskFile>(fd, access));
    // An existing file opened by OPEN_ALWAYS or CREATE_ALWAYS says so.
    SetLastError(existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

bool isDiskFile(HANDLE handle) {
    return lookupAs<DiskFile>(handle) != nullptr;
}

BOOL diskWriteFile(HANDLE handle, const void* buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    auto file = lookupAs<DiskFile>(handle);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (overlapped != nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    if ((file->access & (GENERIC_WRITE | GENERIC_ALL)) == 0)
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr && size != 0)
        return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    // The count is reset before the loop, so a caller always reads the bytes that were actually
    // written, including after a failure partway through.
    if (written != nullptr)
        *written = 0;
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < size) {
        const ssize_t n = ::write(file->fd, bytes + done, size - done);
        // A write that a signal interrupts is retried. A write that returns zero bytes is reported
        // as ERROR_DISK_FULL.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (written != nullptr)
                *written = done;
            return fail(n < 0 ? errorFromErrno(errno) : ERROR_DISK_FULL, FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace win32rt

using namespace win32rt;

extern "C" {

// Only disk files can be flushed, and only through handles opened with write access.
BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto file = lookupAs<DiskFile>(hFile);
    if (!file)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((file->access & (GENERIC_WRITE | GENERIC_ALL)) == 0)
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (::fsync(file->fd) != 0)
        return fail(errorFromErrno(errno), FALSE);
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    DWORD error = 0;
    struct stat st {};
    if (!statPath(lpFileName, &st, &error))
        return fail(error, INVALID_FILE_ATTRIBUTES);
    // A file that is not a folder always has the archive attribute.
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (isReadOnly(st))
        attributes |= FILE_ATTRIBUTE_READONLY;
    const char* base = std::strrchr(lpFileName, '/');
    base = base == nullptr ? lpFileName : base + 1;
    // A name that starts with a period is hidden: ".profile" is hidden, but "." (base[1] is the
    // terminator) and ".." are not. For "/a/.git", a folder, the result is DIRECTORY | HIDDEN.
    if (base[0] == '.' && base[1] != '\0' && std::strcmp(base, "..") != 0)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    // A null wide name is refused before any conversion takes place.
    if (lpFileName == nullptr)
        return fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    return GetFileAttributesA(narrowFromWide(lpFileName).c_str());
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    DWORD error = 0;
    struct stat st {};
    if (!statPath(lpFileName, &st, &error))
        return fail(error, FALSE);
    // For a folder the call succeeds and changes nothing. For a file, only the read-only attribute
    // has an effect.
    if (S_ISDIR(st.st_mode))
        return TRUE; // a folder's read-only attribute means nothing to writes
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears all three write bits. Clearing it restores only the owner's bit:
    // 0664 becomes 0444, and then 0644.
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)
                                                             : mode | S_IWUSR;
    if (::chmod(lpFileName, mode) != 0)
        return fail(errorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    DWORD error = 0;
    struct stat from {};
    // The new name is checked before the existing one, so when both are bad the error is the new
    // name's.
    if (badPath(lpNewFileName, &error) || !statPath(lpExistingFileName, &from, &error))
        return fail(error, FALSE);
    struct stat to {};
    if (::stat(lpNewFileName, &to) == 0) {
        if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0)
            return fail(ERROR_ALREADY_EXISTS, FALSE);
        // Even with REPLACE_EXISTING, a folder or a read-only file cannot be the target.
        if (S_ISDIR(to.st_mode) || isReadOnly(to))
            return fail(ERROR_ACCESS_DENIED, FALSE);
    }
    if (::rename(lpExistingFileName, lpNewFileName) != 0)
        return fail(errno == ENOENT ? missingError(lpNewFileName) : errorFromErrno(errno), FALSE);
    if ((dwFlags & MOVEFILE_WRITE_THROUGH) != 0) {
        // The move is on the disk when the call returns: flush the folder.
        std::string folder(lpNewFileName);
        const size_t slash = folder.rfind('/');
        // The folder that holds the new name: "f" gives ".", "/f" gives "/", and "/a/b/f" gives
        // "/a/b". A failed open or fsync here does not fail the move.
        folder = slash == std::string::npos ? std::string(".")
                 : slash == 0               ? std::string("/")
                                            : folder.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    DWORD error = 0;
    struct stat st {};
    if (!statPath(lpFileName, &st, &error))
        return fail(error, FALSE);
    // DeleteFile never removes a folder. A read-only file is refused even when the kernel would
    // allow the unlink.
    if (S_ISDIR(st.st_mode) || isReadOnly(st))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (::unlink(lpFileName) != 0)
        return fail(errorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    DWORD error = 0;
    if (badPath(lpPathName, &error))
        return fail(error, FALSE);
    // 0777 is reduced by the umask. A missing parent is ERROR_PATH_NOT_FOUND, and an existing name
    // becomes ERROR_ALREADY_EXISTS through errorFromErrno.
    if (::mkdir(lpPathName, 0777) != 0)
        return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    DWORD error = 0;
    if (badPath(lpPathName, &error))
        return fail(error, FALSE);
    if (::chdir(lpPathName) != 0)
        return fail(statError(lpPathName), FALSE);
    return TRUE;
}

// As Windows: the length without the terminator when the path fits, else
// the size the buffer needs, terminator included.
DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    char path[PATH_MAX];
    if (::getcwd(path, sizeof path) == nullptr)
        return fail(errorFromErrno(errno), 0u);
    const DWORD length = static_cast<DWORD>(std::strlen(path));
    // For a current folder of "/home" (length 5), a buffer of 5 gets 6 back and nothing is copied.
    // A buffer of 6 gets "/home" with its terminator, and the call returns 5. A null buffer just
    // asks for the size.
    if (lpBuffer == nullptr || nBufferLength <= length)
        return length + 1;
    std::memcpy(lpBuffer, path, length + 1);
    return length;
}

} // extern "C"
