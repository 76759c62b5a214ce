// The engine's packed page archive ("SAr").
//
// Layout, all numbers little-endian:
//
//   0   "SAr\0"                      magic
//   4   u32 version                  1
//   8   u32 count                    number of entries
//   12  count entry records, each:
//         u16 name length (1..1024), u8 method (0 plain, 1 LZF), u8 zero,
//         u32 offset of the stored bytes from the archive's start,
//         u32 stored size, u32 size once unpacked,
//         then the name (UTF-8 path, "/" separated, no NUL)
//   ... the stored bytes of the entries
//
// An archive is checked whole when it is opened: every record, name and
// stored range must lie inside it, names are unique, and every LZF entry
// must unpack to exactly its size. Anything else refuses the archive with
// a reason; nothing is ever read past its end. The sizes the records
// declare are checked against the stored bytes before anything is
// allocated: a plain entry's size is its stored size, an LZF entry's at
// most 88 times it (LZF's best ratio), and all entries together stay under
// kArchiveMaxTotalSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sciter_engine {

class Archive {
  public:
    // Checks and unpacks `size` bytes at `data` (copied). False, with
    // `reason` set, when the archive is refused; the object is then empty.
    bool open(const uint8_t* data, size_t size, std::string* reason);
    void close();
    bool isOpen() const { return open_; }

    // The entry's unpacked bytes, or null when there is no such entry.
    const std::vector<uint8_t>* find(const std::string& name) const;
    std::vector<std::string> names() const;

  private:
    bool open_ = false;
    std::map<std::string, std::vector<uint8_t>> entries_;
};

struct ArchiveInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Packs the files: LZF where that makes an entry smaller, plain otherwise.
std::vector<uint8_t> packArchive(const std::vector<ArchiveInput>& files);

constexpr size_t kArchiveHeaderSize = 12;
constexpr size_t kArchiveRecordSize = 16;
constexpr size_t kArchiveMaxName = 1024;
constexpr uint32_t kArchiveMaxEntrySize = 64u << 20;
// What all entries of one archive may unpack to together (entries may share
// their stored bytes, so the archive's own size does not bound it).
constexpr uint64_t kArchiveMaxTotalSize = 256u << 20;

} // namespace sciter_engine
