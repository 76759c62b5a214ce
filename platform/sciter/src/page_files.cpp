#include "page_files.h"

#include <glib.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

// Opens `relative` beneath the current directory; -1 with errno set, EXDEV
// when the name leads outside it.
int openBeneath(const std::string& relative, uint64_t flags, uint64_t mode) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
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

bool isRegularFile(int fd) {
    struct stat s;
    return ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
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
    if (!isRegularFile(file.get()))
        return failed("not a file: " + name);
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
    Descriptor file(openBeneath(relative, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!file.valid())
        return errno == EXDEV ? outside(name) : systemError("cannot open", name);
    if (!isRegularFile(file.get()))
        return failed("not a file: " + name);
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
