// The pages' files: only the current directory's, whatever symbolic links
// lie in it; and what is written reaches the disk before the page hears so.
#include "page_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using sciter_engine::PageFileResult;
using sciter_engine::readPageFile;
using sciter_engine::renamePageFile;
using sciter_engine::writePageFile;

namespace {

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below `root` with its contents.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            out[fs::relative(item.path(), root).string()] = contents(item.path());
    return out;
}

// A fresh folder with the working folder "work" (the current directory
// while the test runs) and a folder "outside" beside it:
//
//   outside/secret.txt          outside/folder/file.txt
//   work/mine.txt               work/sub/
//   work/fileLink -> ../outside/secret.txt     work/absoluteFileLink -> (the same, absolute)
//   work/folderLink -> ../outside/folder       work/absoluteFolderLink -> (the same, absolute)
//   work/newLink -> ../outside/new.txt (no such file yet)
//   work/innerLink -> mine.txt                 work/innerFolderLink -> sub
//   work/absoluteInnerLink -> work/mine.txt    work/absoluteInnerFolderLink -> work/sub (both absolute)
//   work/absoluteToFileLink -> work/fileLink (absolute, inside, to a link that leads out)
class Folders {
  public:
    Folders() {
        std::string pattern = (fs::temp_directory_path() / "sciter-files-XXXXXX").string();
        root_ = fs::canonical(::mkdtemp(pattern.data()));
        fs::create_directories(outside() / "folder");
        fs::create_directories(work() / "sub");
        std::ofstream(outside() / "secret.txt") << "secret";
        std::ofstream(outside() / "folder" / "file.txt") << "outside file";
        std::ofstream(work() / "mine.txt") << "mine";
        fs::create_symlink("../outside/secret.txt", work() / "fileLink");
        fs::create_symlink(outside() / "secret.txt", work() / "absoluteFileLink");
        fs::create_symlink("../outside/folder", work() / "folderLink");
        fs::create_directory_symlink(outside() / "folder", work() / "absoluteFolderLink");
        fs::create_symlink("../outside/new.txt", work() / "newLink");
        fs::create_symlink("mine.txt", work() / "innerLink");
        fs::create_directory_symlink("sub", work() / "innerFolderLink");
        fs::create_symlink(work() / "mine.txt", work() / "absoluteInnerLink");
        fs::create_directory_symlink(work() / "sub", work() / "absoluteInnerFolderLink");
        fs::create_symlink(work() / "fileLink", work() / "absoluteToFileLink");
        previous_ = fs::current_path();
        fs::current_path(work());
    }
    ~Folders() {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    fs::path outside() const { return root_ / "outside"; }
    fs::path work() const { return root_ / "work"; }

  private:
    fs::path root_;
    fs::path previous_;
};

struct Operation {
    const char* what;
    std::function<PageFileResult(const Folders&)> run;
    std::string refusedName; // the name the refusal gives
};

// A name with a NUL in it: the system would see only what comes before.
const std::string kNulName("mine.txt\0/../../outside/secret.txt", 35);

PageFileResult read(const std::string& name) {
    return readPageFile(name);
}
PageFileResult write(const std::string& name) {
    return writePageFile(name, "written by the page");
}

class PageFilesThroughLinksTest : public ::testing::TestWithParam<Operation> {};

// Each refused operation leaves everything as it was, outside and in.
TEST_P(PageFilesThroughLinksTest, NothingOutsideTheWorkingFolderIsReachedByAnyName) {
    const Operation& op = GetParam();
    Folders folders;
    const auto outsideBefore = tree(folders.outside());
    const auto workBefore = tree(folders.work());
    const PageFileResult r = op.run(folders);
    EXPECT_FALSE(r.ok) << op.what;
    EXPECT_EQ(r.error, std::string("not a file of the current directory: ") + op.refusedName) << op.what;
    EXPECT_EQ(tree(folders.outside()), outsideBefore) << op.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.outside() / "new.txt"))) << op.what;
    EXPECT_EQ(tree(folders.work()), workBefore) << op.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFilesThroughLinksTest,
    ::testing::Values(
        // Reading.
        Operation{"read a link to a file outside", [](auto&) { return read("fileLink"); }, "fileLink"},
        Operation{"read an absolute link to a file outside", [](auto&) { return read("absoluteFileLink"); },
                  "absoluteFileLink"},
        Operation{"read through a link to a folder outside",
                  [](auto&) { return read("folderLink/file.txt"); }, "folderLink/file.txt"},
        Operation{"read through an absolute link to a folder outside",
                  [](auto&) { return read("absoluteFolderLink/file.txt"); }, "absoluteFolderLink/file.txt"},
        Operation{"read up and out", [](auto&) { return read("sub/../../outside/secret.txt"); },
                  "sub/../../outside/secret.txt"},
        Operation{"read an absolute name outside", [](auto&) { return read("/etc/hostname"); },
                  "/etc/hostname"},
        Operation{"read an absolute link inside to a link outside",
                  [](auto&) { return read("absoluteToFileLink"); }, "absoluteToFileLink"},
        Operation{"read a name with a NUL", [](auto&) { return read(kNulName); }, kNulName},
        Operation{"write a name with a NUL", [](auto&) { return write(kNulName); }, kNulName},
        Operation{"rename to a name with a NUL", [](auto&) { return renamePageFile("mine.txt", kNulName); },
                  kNulName},
        // Writing, over a file and a new one.
        Operation{"overwrite through a link to a file outside", [](auto&) { return write("fileLink"); },
                  "fileLink"},
        Operation{"overwrite through a link to a folder outside",
                  [](auto&) { return write("folderLink/file.txt"); }, "folderLink/file.txt"},
        Operation{"create through a link to a folder outside",
                  [](auto&) { return write("folderLink/new.txt"); }, "folderLink/new.txt"},
        Operation{"create through a link to a new file outside", [](auto&) { return write("newLink"); },
                  "newLink"},
        Operation{"create through an absolute link to a folder outside",
                  [](auto&) { return write("absoluteFolderLink/new.txt"); }, "absoluteFolderLink/new.txt"},
        // Renaming, from and to.
        Operation{"rename a file outside in, through a link to its folder",
                  [](auto&) { return renamePageFile("folderLink/file.txt", "taken.txt"); },
                  "folderLink/file.txt"},
        Operation{"rename a link to a file outside",
                  [](auto&) { return renamePageFile("fileLink", "taken.txt"); }, "fileLink"},
        Operation{"rename over a file outside, through a link to its folder",
                  [](auto&) { return renamePageFile("mine.txt", "folderLink/file.txt"); },
                  "folderLink/file.txt"},
        Operation{"rename to a new file outside, through a link to a folder",
                  [](auto&) { return renamePageFile("mine.txt", "absoluteFolderLink/new.txt"); },
                  "absoluteFolderLink/new.txt"},
        Operation{"rename over a link to a file outside",
                  [](auto&) { return renamePageFile("mine.txt", "fileLink"); }, "fileLink"},
        Operation{"rename out by name",
                  [](auto&) { return renamePageFile("mine.txt", "../outside/new.txt"); },
                  "../outside/new.txt"}),
    [](const ::testing::TestParamInfo<Operation>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The files of the folder, and links that stay inside it, still work.
TEST(PageFilesTest, FilesAndLinksInsideTheWorkingFolderWork) {
    Folders folders;
    const fs::path work = folders.work();
    const auto outsideBefore = tree(folders.outside());

    PageFileResult r = readPageFile("mine.txt");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "mine");
    EXPECT_EQ(readPageFile("innerLink").text, "mine") << "a link inside reads its target";
    EXPECT_EQ(readPageFile("sub/../mine.txt").text, "mine") << "\"..\" that stays inside";
    EXPECT_EQ(readPageFile((work / "mine.txt").string()).text, "mine") << "absolute, as sys.cwd() spells it";
    EXPECT_EQ(readPageFile("absoluteInnerLink").text, "mine") << "an absolute link that stays inside";
    EXPECT_EQ(readPageFile("absoluteInnerFolderLink/../mine.txt").text, "mine");

    EXPECT_TRUE(writePageFile("new.txt", "new \xe2\x9c\x93").ok);
    EXPECT_EQ(contents(work / "new.txt"), "new \xe2\x9c\x93");
    EXPECT_TRUE(writePageFile("innerFolderLink/deep.txt", "deep").ok);
    EXPECT_EQ(contents(work / "sub" / "deep.txt"), "deep");
    EXPECT_TRUE(writePageFile("innerLink", "through the link").ok);
    EXPECT_EQ(contents(work / "mine.txt"), "through the link");
    EXPECT_TRUE(fs::is_symlink(work / "innerLink"));
    EXPECT_TRUE(writePageFile("absoluteInnerFolderLink/absolute.txt", "absolute").ok);
    EXPECT_EQ(contents(work / "sub" / "absolute.txt"), "absolute") << "created through an absolute link inside";
    EXPECT_TRUE(writePageFile("new.txt", "shorter").ok);
    EXPECT_EQ(contents(work / "new.txt"), "shorter") << "overwritten whole";

    r = renamePageFile("new.txt", "sub/moved.txt");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(contents(work / "sub" / "moved.txt"), "shorter");
    r = renamePageFile("sub/moved.txt", "mine.txt");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(contents(work / "mine.txt"), "shorter") << "replaced at once";
    EXPECT_FALSE(fs::exists(work / "sub" / "moved.txt"));
    EXPECT_TRUE(renamePageFile("innerLink", "renamedLink").ok) << "a link inside moves itself";
    EXPECT_EQ(fs::read_symlink(work / "renamedLink"), "mine.txt");
    EXPECT_TRUE(writePageFile("absoluteInnerLink", "through the absolute link").ok);
    EXPECT_EQ(contents(work / "mine.txt"), "through the absolute link");
    EXPECT_TRUE(renamePageFile("absoluteInnerLink", "movedLink").ok);
    EXPECT_EQ(fs::read_symlink(work / "movedLink"), work / "mine.txt");

    EXPECT_EQ(tree(folders.outside()), outsideBefore);
}

TEST(PageFilesTest, FailuresSayWhatFailed) {
    Folders folders;
    std::ofstream(folders.work() / "latin1.txt") << "caf\xe9";
    EXPECT_EQ(readPageFile("latin1.txt").error, "not UTF-8 text: latin1.txt");
    EXPECT_EQ(readPageFile("missing.txt").error, "cannot open missing.txt: No such file or directory");
    EXPECT_EQ(readPageFile("sub").error, "not a file: sub");
    EXPECT_EQ(writePageFile("missing/new.txt", "x").error,
              "cannot open missing/new.txt: No such file or directory");
    EXPECT_EQ(renamePageFile("missing.txt", "other.txt").error,
              "cannot rename missing.txt: No such file or directory");
    EXPECT_EQ(renamePageFile("sub/..", "other").error, "not a file: sub/..");
    // A named pipe would hold the page's thread in open or read.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    EXPECT_EQ(readPageFile("pipe").error, "not a file: pipe");
}

// A file at the size bound is read whole; one byte more is refused before
// a byte of it is read.
TEST(PageFilesTest, ReadingStopsAtTheSizeBound) {
    Folders folders;
    const std::string text(sciter_engine::kPageFileMaxBytes, 'x');
    std::ofstream(folders.work() / "limit.txt") << text;
    std::ofstream(folders.work() / "over.txt") << text << 'x';
    const PageFileResult limit = readPageFile("limit.txt");
    EXPECT_TRUE(limit.ok) << limit.error;
    EXPECT_EQ(limit.text.size(), sciter_engine::kPageFileMaxBytes);
    const PageFileResult over = readPageFile("over.txt");
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.text.empty());
    EXPECT_EQ(over.error, "too large to read: over.txt (8388609 bytes, more than 8388608)");
    // A file of a gibibyte (sparse): refused by its size, not after reading
    // up to the bound.
    std::ofstream(folders.work() / "huge.txt") << 'x';
    fs::resize_file(folders.work() / "huge.txt", 1u << 30);
    EXPECT_EQ(readPageFile("huge.txt").error, "too large to read: huge.txt (1073741824 bytes, more than 8388608)");
}

// A file with another hard link, wherever that link lies, is not written
// and keeps its contents; reading it and renaming it still work.
TEST(PageFilesTest, WritingRefusesAFileWithAnotherHardLink) {
    Folders folders;
    const fs::path work = folders.work();
    fs::create_hard_link(folders.outside() / "secret.txt", work / "hardLink");
    fs::create_hard_link(work / "mine.txt", work / "sub" / "mineAgain");
    for (const char* name : {"hardLink", "mine.txt", "innerLink"}) {
        const PageFileResult r = writePageFile(name, "overwritten");
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.error, std::string("not written, the file has another hard link: ") + name);
    }
    EXPECT_EQ(contents(folders.outside() / "secret.txt"), "secret");
    EXPECT_EQ(contents(work / "mine.txt"), "mine") << "not emptied either";
    EXPECT_EQ(readPageFile("hardLink").text, "secret");
    EXPECT_TRUE(renamePageFile("hardLink", "renamed").ok);
}

// Run under strace: the file a page writes is synced before it is closed,
// and the folder of a renamed file is synced after the rename, so that a
// power loss leaves the old file or the new one.
TEST(PageFilesTest, WrittenFilesAndRenamesAreSyncedToTheDisk) {
    Folders folders;
    const fs::path log = folders.work().parent_path() / "strace.log";
    // (LeakSanitizer cannot work under a tracer; a sanitizer build keeps its
    // other checks.)
    const std::string command =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -qq -y -o '" + log.string() +
        "' -e trace=openat,openat2,write,fsync,fdatasync,close,rename,renameat,renameat2 '" +
        PAGE_FILES_SAVE_PATH + "' '" + folders.work().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(contents(folders.work() / "menu.json"), "new menu");
    EXPECT_EQ(contents(folders.work() / "moved.json"), "moved");
    std::vector<std::string> lines;
    std::istringstream in(contents(log));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    // The first line from `from` on that starts with `start`, or lines.size().
    auto find = [&](size_t from, const std::string& start) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].compare(0, start.size(), start) == 0)
                return i;
        return lines.size();
    };
    // A descriptor as strace -y shows it: 3</path/of/it>.
    auto descriptorOf = [](const std::string& line, size_t at) {
        return line.substr(at, line.find('>', at) + 1 - at);
    };

    for (const std::string name : {"menu.json.tmp", "sub/moved.tmp"}) {
        SCOPED_TRACE(name);
        const fs::path path = folders.work() / name;
        size_t written = lines.size();
        for (size_t i = 0; i < lines.size() && written == lines.size(); ++i)
            if (lines[i].compare(0, 6, "write(") == 0 &&
                lines[i].find("<" + path.string() + ">") != std::string::npos)
                written = i;
        ASSERT_LT(written, lines.size()) << "no write to " << path;
        const std::string fd = descriptorOf(lines[written], 6);
        const size_t closed = find(written, "close(" + fd + ")");
        ASSERT_LT(closed, lines.size()) << "never closed: " << fd;
        const size_t synced =
            std::min(find(written, "fsync(" + fd + ")"), find(written, "fdatasync(" + fd + ")"));
        EXPECT_LT(synced, closed) << "the written file was closed unsynced: " << fd;
    }

    // rename(2)'s new entry and, for a move between folders, the old one,
    // before the page's next rename.
    struct Rename {
        std::string from;
        std::string to;
        std::vector<fs::path> folders;
    };
    for (const Rename& r :
         {Rename{"\"menu.json.tmp\"", "\"menu.json\"", {folders.work()}},
          Rename{"\"moved.tmp\"", "\"moved.json\"", {folders.work() / "sub", folders.work()}}}) {
        SCOPED_TRACE(r.from);
        size_t renamed = lines.size();
        for (size_t i = 0; i < lines.size() && renamed == lines.size(); ++i)
            if (lines[i].compare(0, 6, "rename") == 0 && lines[i].find(r.from) != std::string::npos &&
                lines[i].find(r.to) != std::string::npos)
                renamed = i;
        ASSERT_LT(renamed, lines.size()) << "no rename";
        EXPECT_NE(lines[renamed].find(") = 0"), std::string::npos) << lines[renamed];
        for (const fs::path& folder : r.folders) {
            bool synced = false;
            for (size_t i = renamed + 1; i < find(renamed + 1, "rename"); ++i)
                synced = synced || (lines[i].compare(0, 6, "fsync(") == 0 &&
                                    lines[i].find("<" + folder.string() + ">)") != std::string::npos);
            EXPECT_TRUE(synced) << "the folder " << folder << " was not synced after the rename";
        }
    }
}

} // namespace
