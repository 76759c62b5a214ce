// Files of the current directory for the pages: the script runtime's file
// feature (sys.fs.readFile, writeFile and rename).
//
// A name is relative to the current directory, or absolute and inside it
// as sys.cwd() spells it. The kernel resolves every name beneath the
// directory (openat2 with RESOLVE_BENEATH): a name that leads out of it, by
// "..", by an absolute path or by a symbolic link anywhere on its way, is
// refused with "not a file of the current directory: <name>", whatever
// links lie inside, and nothing outside is read, written, created or
// renamed; so is a name holding a NUL character. A link that stays inside
// the directory works as the file it names, also when it names it by an
// absolute path (the name is then resolved whole and opened beneath the
// directory without any link, so that a link swapped in meanwhile is
// refused): reading and writing go to its target, and rename moves or
// replaces the link itself, as rename(2) does.
//
// readFile reads a file of at most kPageFileMaxBytes (the size of the
// largest message a page may send) and refuses a larger one before reading
// any of it. writeFile refuses a file that has another hard link: where
// that link lies, inside the directory or out, a page cannot tell.
//
// What a page writes is on the disk when the call returns: writeFile syncs
// the file before it closes it, and rename syncs the folders of both names
// after it. A page that writes a file beside another and renames it over
// leaves, after a power loss, the old file or the new one, never an empty
// one.
#pragma once

#include <cstddef>
#include <string>

namespace sciter_engine {

constexpr size_t kPageFileMaxBytes = 8u << 20;

struct PageFileResult {
    bool ok = false;
    std::string error; // why it failed: the text the page's promise rejects with
    std::string text;  // what readFile read (UTF-8)
};

PageFileResult readPageFile(const std::string& name);
PageFileResult writePageFile(const std::string& name, const std::string& text);
// Replaces `to` at once when it exists: a reader sees the old file or the
// new one, never a part of either.
PageFileResult renamePageFile(const std::string& from, const std::string& to);

} // namespace sciter_engine
