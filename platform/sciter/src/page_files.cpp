#include "page_files.h"

#include <glib.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sciter_engine {
namespace {

// A descriptor closed at the end of its scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes it now, for the caller to see a failure.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

PageFileResult failed(const std::string& error) {
    PageFileResult r;
    r.error = error;
    return r;
}

PageFileResult outside(const std::string& name) {
    return failed("not a file of the current directory: " + name);
}

PageFileResult systemError(const std::string& what, const std::string& name) {
    return failed(what + " " + name + ": " + std::strerror(errno));
}

// The name relative to the current directory: a relative name as it is,
// an absolute one without the directory's name in front (spelled as
// sys.cwd() gives it to the pages). False for an absolute name elsewhere.
bool relativeName(const std::string& name, std::string* relative) {
    // The system's calls end a name at its first NUL: what follows would
    // never be checked.
    if (name.find('\0') != std::string::npos)
        return false;
    if (!g_path_is_absolute(name.c_str())) {
        *relative = name;
        return true;
    }
    gchar* cwd = g_get_current_dir();
    std::string folder = cwd;
    g_free(cwd);
    if (folder.back() != '/')
        folder += '/';
    if (name + '/' == folder) {
        *relative = ".";
        return true;
    }
    if (name.compare(0, folder.size(), folder) != 0)
        return false;
    *relative = name.substr(folder.size());
    return true;
}

int openat2Retried(const std::string& relative, const open_how& how) {
    long fd = -1;
    // EAGAIN: a rename elsewhere raced with a ".." of the name; the kernel
    // asks to try again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        fd = ::syscall(SYS_openat2, AT_FDCWD, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return static_cast<int>(fd);
}

std::string realPath(const std::string& name) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

// The name resolved whole, links and all, relative to the current
// directory; false when it leads outside it or cannot be resolved. A name
// whose last part does not exist yet (a file to create) resolves through
// its folder.
bool resolvedInside(const std::string& relative, std::string* inside) {
    const std::string folder = realPath(".");
    std::string real = realPath(relative);
    if (real.empty() && errno == ENOENT) {
        const size_t slash = relative.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : relative.substr(0, slash + 1);
        const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const std::string realParent = realPath(parent);
        if (!realParent.empty() && !last.empty() && last != "." && last != "..")
            real = realParent + (realParent == "/" ? "" : "/") + last;
    }
    if (folder.empty() || real.empty())
        return false;
    if (real == folder) {
        *inside = ".";
        return true;
    }
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (real.compare(0, prefix.size(), prefix) != 0)
        return false;
    *inside = real.substr(prefix.size());
    return true;
}

// Opens `relative` beneath the current directory; -1 with errno set, EXDEV
// when the name leads outside it.
int openBeneath(const std::string& relative, uint64_t flags, uint64_t mode) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = openat2Retried(relative, how);
    if (fd >= 0 || errno != EXDEV)
        return fd;
    // An absolute link on the way may still lead back inside: the name
    // resolved whole, then opened beneath the directory with no link at all.
    std::string inside;
    if (!resolvedInside(relative, &inside)) {
        errno = EXDEV;
        return -1;
    }
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int resolved = openat2Retried(inside, how);
    if (resolved < 0 && (errno == ELOOP || errno == EXDEV))
        errno = EXDEV; // a link swapped in meanwhile
    return resolved;
}

// Splits a relative name into its folder and its last part: "a/b/c.txt"
// into "a/b" and "c.txt", "c.txt" into "." and "c.txt".
void splitName(const std::string& relative, std::string* folder, std::string* last) {
    const size_t slash = relative.rfind('/');
    *folder = slash == std::string::npos ? "." : relative.substr(0, slash + 1);
    *last = slash == std::string::npos ? relative : relative.substr(slash + 1);
}

} // namespace

PageFileResult readPageFile(const std::string& name) {
    std::string relative;
    if (!relativeName(name, &relative))
        return outside(name);
    // Not blocking, so that a named pipe cannot hold the page's thread.
    Descriptor file(openBeneath(relative, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0));
    if (!file.valid())
        return errno == EXDEV ? outside(name) : systemError("cannot open", name);
    struct stat about;
    if (::fstat(file.get(), &about) != 0 || !S_ISREG(about.st_mode))
        return failed("not a file: " + name);
    const auto tooLarge = [&](uint64_t bytes) {
        return failed("too large to read: " + name + " (" + std::to_string(bytes) + " bytes, more than " +
                      std::to_string(kPageFileMaxBytes) + ")");
    };
    if (static_cast<uint64_t>(about.st_size) > kPageFileMaxBytes)
        return tooLarge(static_cast<uint64_t>(about.st_size));
    PageFileResult r;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemError("cannot read", name);
        r.text.append(buffer, static_cast<size_t>(n));
        if (r.text.size() > kPageFileMaxBytes) // it grew while being read
            return tooLarge(r.text.size());
    }
    if (!g_utf8_validate(r.text.data(), static_cast<gssize>(r.text.size()), nullptr))
        return failed("not UTF-8 text: " + name);
    r.ok = true;
    return r;
}

PageFileResult writePageFile(const std::string& name, const std::string& text) {
    std::string relative;
    if (!relativeName(name, &relative))
        return outside(name);
    // Emptied only once it is known to be the page's to write.
    Descriptor file(openBeneath(relative, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666));
    if (!file.valid())
        return errno == EXDEV ? outside(name) : systemError("cannot open", name);
    struct stat about;
    if (::fstat(file.get(), &about) != 0 || !S_ISREG(about.st_mode))
        return failed("not a file: " + name);
    if (about.st_nlink > 1)
        return failed("not written, the file has another hard link: " + name);
    if (::ftruncate(file.get(), 0) != 0)
        return systemError("cannot write", name);
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemError("cannot write", name);
        done += static_cast<size_t>(n);
    }
    // On the disk before the page hears it is written.
    if (::fsync(file.get()) != 0 || !file.close())
        return systemError("cannot write", name);
    PageFileResult r;
    r.ok = true;
    return r;
}

PageFileResult renamePageFile(const std::string& from, const std::string& to) {
    std::string relative[2];
    const std::string* names[2] = {&from, &to};
    for (int i = 0; i < 2; ++i) {
        if (!relativeName(*names[i], &relative[i]))
            return outside(*names[i]);
        // rename(2) moves the entry, never what a link names; a name that
        // leads outside is refused all the same, as for the other calls.
        Descriptor path(openBeneath(relative[i], O_PATH, 0));
        if (!path.valid() && errno == EXDEV)
            return outside(*names[i]);
    }
    std::string folderName[2], last[2];
    for (int i = 0; i < 2; ++i) {
        splitName(relative[i], &folderName[i], &last[i]);
        if (last[i].empty() || last[i] == "." || last[i] == "..")
            return failed("not a file: " + *names[i]);
    }
    Descriptor fromFolder(openBeneath(folderName[0], O_RDONLY | O_DIRECTORY, 0));
    if (!fromFolder.valid())
        return errno == EXDEV ? outside(from) : systemError("cannot rename", from);
    Descriptor toFolder(openBeneath(folderName[1], O_RDONLY | O_DIRECTORY, 0));
    if (!toFolder.valid())
        return errno == EXDEV ? outside(to) : systemError("cannot rename", from);
    if (::renameat(fromFolder.get(), last[0].c_str(), toFolder.get(), last[1].c_str()) != 0)
        return systemError("cannot rename", from);
    // The new entry, and the old one gone, on the disk.
    struct stat a, b;
    const bool sameFolder = ::fstat(fromFolder.get(), &a) == 0 && ::fstat(toFolder.get(), &b) == 0 &&
                            a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (::fsync(toFolder.get()) != 0 || (!sameFolder && ::fsync(fromFolder.get()) != 0))
        return systemError("cannot rename", from);
    PageFileResult r;
    r.ok = true;
    return r;
}

} // namespace sciter_engine
