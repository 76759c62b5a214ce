/*
 * Reads and writes the engine's page archive. Archive::open checks the whole buffer in three
 * passes: first the record table and its names, then every declared size against the stored bytes
 * and the limits, then it unpacks each entry. Only after every pass succeeds does it move the
 * results into entries_ and mark the archive open, so a refused archive leaves the object empty
 * after the close() it starts with. find and names read that map. packArchive writes the same
 * layout: first the header and every record with its name, then each entry's stored bytes, filling
 * in each record's fields as its bytes are placed.
 */
#include "archive.h"

#include <lzf.h>

#include <cstring>
#include <set>

namespace sciter_engine {

namespace {

// Little-endian, so the bytes {1,0,0,0} read as 1; the caller must make sure four bytes lie inside
// the buffer.
uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bytes {0x00,0x04} read as 1024, the longest name open accepts.
uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes already reserved at `at`, so a record can be filled in after its slot and
// name were written.
void at32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

const char kMagic[4] = {'S', 'A', 'r', '\0'};
constexpr uint32_t kVersion = 1;
constexpr uint8_t kPlain = 0;
constexpr uint8_t kLzf = 1;

// LZF's best ratio: its longest back reference, 3 bytes, copies 264 bytes
// (a length of 7 + 255 + 2); literals only ever cost more than they give.
// No LZF data unpacks to more than 88 times its size.
constexpr uint64_t kLzfMaxRatio = 264 / 3;

// Sets the reason only when the caller asked for one, and returns false so each check can end with
// `return refuse(...)`.
bool refuse(std::string* reason, const std::string& text) {
    if (reason != nullptr)
        *reason = text;
    return false;
}

} // namespace

bool Archive::open(const uint8_t* data, size_t size, std::string* reason) {
    // Closing first means every refusal below leaves no entries and isOpen() false.
    close();
    if (data == nullptr || size < kArchiveHeaderSize)
        return refuse(reason, "archive shorter than its header");
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return refuse(reason, "not an SAr archive (bad magic)");
    if (read32(data + 4) != kVersion)
        return refuse(reason, "unknown archive version " + std::to_string(read32(data + 4)));
    const uint64_t count = read32(data + 8);
    // Dividing instead of multiplying cannot overflow. A 60-byte archive leaves 48 bytes after the
    // header, room for 3 records, so a count of 4 is refused before any record is read.
    if (count > (size - kArchiveHeaderSize) / kArchiveRecordSize)
        return refuse(reason, "entry count " + std::to_string(count) + " does not fit the archive");
    // First the table: every record and name inside the archive.
    struct Record {
        std::string name;
        uint8_t method;
        uint64_t offset;
        uint64_t stored;
        uint32_t size;
    };
    std::vector<Record> records;
    std::set<std::string> seen;
    size_t at = kArchiveHeaderSize;
    for (uint64_t i = 0; i < count; ++i) {
        const std::string which = "entry " + std::to_string(i);
        // `at` never exceeds `size`, so this subtraction cannot wrap.
        if (size - at < kArchiveRecordSize)
            return refuse(reason, which + ": record runs past the end");
        const uint8_t* r = data + at;
        const size_t nameLength = read16(r);
        // `at` moves past the record before the name is read, while `r` still points at the
        // record's fields.
        at += kArchiveRecordSize;
        if (nameLength == 0 || nameLength > kArchiveMaxName)
            return refuse(reason, which + ": bad name length " + std::to_string(nameLength));
        if (size - at < nameLength)
            return refuse(reason, which + ": name runs past the end");
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        if (name.find('\0') != std::string::npos)
            return refuse(reason, which + ": name holds a NUL");
        if (!seen.insert(name).second)
            return refuse(reason, "duplicate entry \"" + name + "\"");
        // Byte 3 must be zero and byte 2 one of the two known methods.
        if (r[3] != 0 || (r[2] != kPlain && r[2] != kLzf))
            return refuse(reason, "\"" + name + "\": unknown storage method " + std::to_string(r[2]));
        records.push_back({std::move(name), r[2], read32(r + 4), read32(r + 8), read32(r + 12)});
    }
    const size_t tableEnd = at;

    // Then the stored bytes: inside the archive, after the table, and able
    // to give the size the record declares. All of it is checked before
    // anything is allocated, so that a few bytes cannot ask for megabytes.
    uint64_t total = 0;
    for (const Record& e : records) {
        const std::string which = "\"" + e.name + "\"";
        // Compared by subtraction so that offset + stored cannot wrap: the offset must lie inside
        // the archive first, then the stored size must fit in what remains.
        if (e.offset > size || e.stored > size - e.offset)
            return refuse(reason, which + ": stored bytes run past the end");
        // An empty stored range may carry any offset. Entries may overlap each other, only not the
        // table.
        if (e.stored != 0 && e.offset < tableEnd)
            return refuse(reason, which + ": stored bytes overlap the table");
        if (e.size > kArchiveMaxEntrySize)
            return refuse(reason, which + ": size " + std::to_string(e.size) + " too large");
        if (e.method == kPlain && e.stored != e.size)
            return refuse(reason, which + ": plain entry whose stored size differs from its size");
        // With a ratio of 88, ten stored bytes may claim at most 880 unpacked bytes, so 881 is
        // refused. The product cannot overflow, since `stored` is at most `size`.
        if (e.method == kLzf && e.size > e.stored * kLzfMaxRatio)
            return refuse(reason, which + ": " + std::to_string(e.stored) +
                                      " bytes of LZF data cannot unpack to " + std::to_string(e.size) +
                                      " bytes");
        // The sum is checked here, before the next loop allocates anything.
        total += e.size;
        if (total > kArchiveMaxTotalSize)
            return refuse(reason, "the entries unpack to more than " + std::to_string(kArchiveMaxTotalSize) +
                                      " bytes in all");
    }

    // Then the entries, unpacked to exactly the size the record gives.
    std::map<std::string, std::vector<uint8_t>> entries;
    for (Record& e : records) {
        const std::string which = "\"" + e.name + "\"";
        std::vector<uint8_t> bytes(e.size);
        if (e.method == kPlain) {
            if (e.size != 0)
                std::memcpy(bytes.data(), data + e.offset, e.size);
        } else if (e.size != 0 || e.stored != 0) {
            // lzf_decompress checks every back reference and the output
            // bound; it returns 0 on any error.
            const unsigned got =
                e.stored == 0 || e.size == 0
                    ? 0
                    : lzf_decompress(data + e.offset, static_cast<unsigned>(e.stored), bytes.data(), e.size);
            // An entry whose size is 0 gives 0 and is accepted as empty. A stored size of 0 with a
            // nonzero size was already refused above.
            if (got != e.size)
                return refuse(reason,
                              which + ": LZF data does not unpack to " + std::to_string(e.size) + " bytes");
        }
        // The name is moved out of the record, which is not read again.
        entries.emplace(std::move(e.name), std::move(bytes));
    }
    entries_ = std::move(entries);
    open_ = true;
    return true;
}

void Archive::close() {
    entries_.clear();
    open_ = false;
}

const std::vector<uint8_t>* Archive::find(const std::string& name) const {
    auto it = entries_.find(name);
    // The pointer stays valid until the next open or close replaces entries_.
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Archive::names() const {
    std::vector<std::string> out;
    // entries_ is a std::map, so the names come out sorted.
    for (const auto& [name, bytes] : entries_)
        out.push_back(name);
    return out;
}

std::vector<uint8_t> packArchive(const std::vector<ArchiveInput>& files) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put32(out, kVersion);
    put32(out, static_cast<uint32_t>(files.size()));
    std::vector<size_t> records;
    for (const ArchiveInput& f : files) {
        // The record's slot stays zero until the second loop fills it. Each name follows its
        // record directly, as open reads it.
        records.push_back(out.size());
        out.resize(out.size() + kArchiveRecordSize);
        out.insert(out.end(), f.name.begin(), f.name.end());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const ArchiveInput& f = files[i];
        const size_t record = records[i];
        // lzf_compress gets one byte less than the input, so any result it gives is smaller. For
        // example, a 1-byte file leaves it 0 bytes, it returns 0, and the file is stored plain.
        std::vector<uint8_t> packed(f.bytes.size());
        unsigned packedSize = f.bytes.empty()
                                  ? 0
                                  : lzf_compress(f.bytes.data(), static_cast<unsigned>(f.bytes.size()),
                                                 packed.data(), static_cast<unsigned>(packed.size() - 1));
        const bool lzf = packedSize != 0 && packedSize < f.bytes.size();
        out[record] = static_cast<uint8_t>(f.name.size());
        out[record + 1] = static_cast<uint8_t>(f.name.size() >> 8);
        out[record + 2] = lzf ? kLzf : kPlain;
        out[record + 3] = 0;
        // The stored bytes go at the current end of the output, which lies after the whole table,
        // as open requires.
        at32(out, record + 4, static_cast<uint32_t>(out.size()));
        at32(out, record + 8, static_cast<uint32_t>(lzf ? packedSize : f.bytes.size()));
        at32(out, record + 12, static_cast<uint32_t>(f.bytes.size()));
        if (lzf)
            out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
        else
            out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

} // namespace sciter_engine
