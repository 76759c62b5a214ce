// Files of the current directory for the pages: the script runtime's file
// feature (sys.fs.readFile, writeFile and rename).
//
// A name is relative to the current directory, or absolute and inside it
// as sys.cwd() spells it. The kernel resolves every name beneath the
// directory (openat2 with RESOLVE_BENEATH): a name that leads out of it, by
// "..", by an absolute path or by a symbolic link anywhere on its way, is
// refused with "not a file of the current directory: <name>", whatever
// links lie inside, and nothing outside is read, written, created or
// renamed. A link that stays inside the directory works as the file it
// names: reading and writing go to its target, and rename moves or
// replaces the link itself, as rename(2) does.
//
// What a page writes is on the disk when the call returns: writeFile syncs
// the file before it closes it, and rename syncs the folders of both names
// after it. A page that writes a file beside another and renames it over
// leaves, after a power loss, the old file or the new one, never an empty
// one.
#pragma once

#include <string>

namespace sciter_engine {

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
