// The page archive: packing and reading back, the packing tool, and the
// refusal of damaged archives.
#include "archive.h"
#include "allocation_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

namespace fs = std::filesystem;
using sciter_engine::Archive;
using sciter_engine::ArchiveInput;
using sciter_engine::packArchive;

namespace {

// Copies a string's bytes unchanged, with no terminator, for use both as entry content and as the
// expected value.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Seeded Mersenne Twister bytes: a given seed gives the same content on every run, and the
// round-trip test expects such bytes to be stored plain.
std::vector<uint8_t> noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

// Repeats one line until the text reaches at least n characters, so the result can run a little
// past n; the tests use this repetitive text for entries they expect to be stored LZF.
std::string repeated(size_t n) {
    std::string s;
    while (s.size() < n)
        s += "<p class=\"item\">the same line again</p>\n";
    return s;
}

// Opens a copy of exactly `size` bytes on the heap, so that any read past
// the end is a fault the address sanitizer sees.
bool openExact(Archive& archive, const std::vector<uint8_t>& bytes, size_t size, std::string* reason) {
    // A zero size still allocates one byte for the copy, but open is then given nullptr with size
    // 0, so the empty case is also a null-pointer case.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
    return archive.open(size == 0 ? nullptr : copy.get(), size, reason);
}

// Writes v little-endian over four existing bytes starting at `at`; the vector must already be
// long enough.
void put32(std::vector<uint8_t>& a, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        a[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads four bytes little-endian; the top byte is cast to uint32_t before the shift by 24 so that
// a byte of 0x80 or more does not land in the sign bit of an int.
uint32_t get32(const std::vector<uint8_t>& a, size_t at) {
    return a[at] | a[at + 1] << 8 | a[at + 2] << 16 | static_cast<uint32_t>(a[at + 3]) << 24;
}

} // namespace

TEST(ArchiveTest, RoundTripsPlainCompressedEmptyAndNestedEntries) {
    const std::vector<ArchiveInput> files = {
        {"main.htm", bytesOf(repeated(5000))}, // packs well: LZF
        {"img/noise.bin", noise(3000, 7)},     // does not: plain
        {"empty.txt", {}},                     // nothing at all
        {"langs/zh.js", bytesOf("export default {\"OK\": \"\xe7\xa1\xae\xe5\xae\x9a\"};")},
        {"one.txt", {'x'}},
    };
    const std::vector<uint8_t> packed = packArchive(files);
    size_t raw = 0;
    for (const auto& f : files)
        raw += f.bytes.size();
    // The 5000-character page outweighs the other inputs together, so an archive smaller than the
    // raw total shows that the page was compressed.
    EXPECT_LT(packed.size(), raw) << "the repetitive page is stored compressed";

    Archive archive;
    std::string reason;
    // Every entry must come back byte for byte, and the empty entry must be found as an empty
    // vector, not reported as missing.
    ASSERT_TRUE(openExact(archive, packed, packed.size(), &reason)) << reason;
    for (const auto& f : files) {
        const std::vector<uint8_t>* got = archive.find(f.name);
        ASSERT_NE(got, nullptr) << f.name;
        EXPECT_EQ(*got, f.bytes) << f.name;
    }
    EXPECT_EQ(archive.find("missing.htm"), nullptr);
    EXPECT_EQ(archive.find("MAIN.HTM"), nullptr) << "names are exact";
    // names() lists each entry once: five here.
    EXPECT_EQ(archive.names().size(), files.size());

    // Opening another archive replaces the first; close empties it.
    const std::vector<uint8_t> other = packArchive({{"other.htm", bytesOf("<p>other</p>")}});
    // Reopening the same Archive with other bytes must drop every entry of the first archive.
    ASSERT_TRUE(openExact(archive, other, other.size(), &reason)) << reason;
    EXPECT_EQ(archive.find("main.htm"), nullptr);
    EXPECT_NE(archive.find("other.htm"), nullptr);
    archive.close();
    EXPECT_FALSE(archive.isOpen());
    EXPECT_EQ(archive.find("other.htm"), nullptr);
}

// Layout of the fixture: two entries, the first LZF, the second plain.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* reason; // part of the logged reason
};

// Each parameter damages a fresh copy of the fixture: a page of about 2000 characters that is
// expected to be stored LZF, followed by 200 noise bytes stored plain.
class DamagedArchiveTest : public ::testing::TestWithParam<Damage> {
  protected:
    static std::vector<uint8_t> fixture() {
        return packArchive({{"page.htm", bytesOf(repeated(2000))}, {"data.bin", noise(200, 3)}});
    }
};

// Offsets in the fixture.
constexpr size_t kRecord0 = 12;
// The header takes 12 bytes, and each record takes 16 bytes of fields followed by its name, so the
// second record starts at 12 + 16 + 8 = 36. In the cases below, a record holds its name length in
// the first two bytes, the method at +2, a reserved byte at +3, the offset of its bytes at +4, the
// stored size at +8, the unpacked size at +12 and the name from +16.
constexpr size_t kRecord1 = kRecord0 + 16 + 8; // after "page.htm"

TEST_P(DamagedArchiveTest, IsRefusedWithAReasonAndLeavesNothingOpen) {
    std::vector<uint8_t> bytes = fixture();
    {
        Archive good;
        std::string reason;
        // The undamaged fixture is opened first and its method bytes are checked, so any refusal
        // below comes from the damage and not from a fixture whose layout no longer matches the
        // offsets.
        ASSERT_TRUE(good.open(bytes.data(), bytes.size(), &reason)) << reason;
        ASSERT_EQ(bytes[kRecord0 + 2], 1) << "the fixture's first entry is LZF";
        ASSERT_EQ(bytes[kRecord1 + 2], 0) << "the fixture's second entry is plain";
    }
    GetParam().apply(bytes);
    Archive archive;
    // Another archive is opened first, so the test also checks that a refused open closes what was
    // open before.
    const std::vector<uint8_t> earlier = packArchive({{"earlier.htm", bytesOf("x")}});
    std::string reason;
    ASSERT_TRUE(archive.open(earlier.data(), earlier.size(), &reason));
    // The damaged bytes go through openExact, so a check that reads past the end also shows up
    // under the address sanitizer.
    EXPECT_FALSE(openExact(archive, bytes, bytes.size(), &reason)) << GetParam().what;
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << GetParam().what << ": " << reason;
    EXPECT_FALSE(archive.isOpen());
    EXPECT_EQ(archive.find("earlier.htm"), nullptr) << "a refused open leaves no archive open";
    EXPECT_EQ(archive.find("page.htm"), nullptr);
}

// The header's version is at byte 4 and its entry count at byte 8, as put32 writes them below;
// each reason is matched as a substring of the logged reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchiveTest,
    ::testing::Values(
        Damage{"empty", [](auto& a) { a.clear(); }, "shorter than its header"},
        Damage{"cut in the header", [](auto& a) { a.resize(11); }, "shorter than its header"},
        Damage{"bad magic", [](auto& a) { a[2] = 'R'; }, "bad magic"},
        Damage{"other version", [](auto& a) { put32(a, 4, 2); }, "version 2"},
        Damage{"count beyond the file", [](auto& a) { put32(a, 8, 0x10000000); }, "does not fit"},
        Damage{"cut in the second record", [](auto& a) { a.resize(kRecord1 + 10); },
               "entry 1: record runs past the end"},
        Damage{"count one too many", [](auto& a) { put32(a, 8, 3); }, "entry 2: bad name length"},
        Damage{"third record cut",
               [](auto& a) {
                   // With the count raised to 3, the second record ends at 36 + 24 = 60, and the
                   // cut at 68 leaves only 8 of the third record's 16 field bytes.
                   put32(a, 8, 3);
                   a.resize(kRecord1 + 24 + 8);
               },
               "entry 2: record runs past the end"},
        Damage{"empty name", [](auto& a) { a[kRecord0] = 0; }, "bad name length 0"},
        Damage{"name past the end",
               [](auto& a) {
                   // The name length becomes 0x03FF, which is 1023 bytes, far more than the file
                   // has left after the second record.
                   a[kRecord1] = 0xff;
                   a[kRecord1 + 1] = 0x03;
               },
               "name runs past"},
        Damage{"name with a NUL", [](auto& a) { a[kRecord0 + 16 + 2] = 0; }, "NUL"},
        Damage{"same name twice", [](auto& a) { std::copy_n("page.htm", 8, a.begin() + kRecord1 + 16); },
               "duplicate entry \"page.htm\""},
        Damage{"unknown method", [](auto& a) { a[kRecord1 + 2] = 7; }, "unknown storage method 7"},
        Damage{"reserved byte set", [](auto& a) { a[kRecord0 + 3] = 1; }, "unknown storage method"},
        Damage{"offset past the end",
               [](auto& a) { put32(a, kRecord1 + 4, static_cast<uint32_t>(a.size())); }, "run past the end"},
        Damage{"offset and size wrap around",
               [](auto& a) {
                   // Offset plus size is 0x100000010, which in 32-bit arithmetic wraps to 0x10, a
                   // point inside the file; the archive must be refused all the same.
                   put32(a, kRecord1 + 4, 0xFFFFFFF0u);
                   put32(a, kRecord1 + 8, 0x20);
               },
               "run past the end"},
        Damage{"cut in the last entry's bytes", [](auto& a) { a.pop_back(); }, "run past the end"},
        Damage{"plain sizes differ", [](auto& a) { put32(a, kRecord1 + 12, get32(a, kRecord1 + 12) - 1); },
               "stored size differs"},
        Damage{"LZF bytes garbled",
               [](auto& a) { std::fill_n(a.begin() + get32(a, kRecord0 + 4), 16, 0xE0); }, "does not unpack"},
        Damage{"LZF size too large", [](auto& a) { put32(a, kRecord0 + 12, get32(a, kRecord0 + 12) + 1); },
               "does not unpack"},
        Damage{"LZF size too small", [](auto& a) { put32(a, kRecord0 + 12, get32(a, kRecord0 + 12) - 1); },
               "does not unpack"},
        Damage{"LZF stored size cut", [](auto& a) { put32(a, kRecord0 + 8, get32(a, kRecord0 + 8) - 3); },
               "does not unpack"},
        Damage{"entry size beyond the limit", [](auto& a) { put32(a, kRecord0 + 12, 0x7FFFFFFF); },
               "too large"},
        Damage{"bytes inside the table",
               [](auto& a) {
                   // The second entry's bytes are moved to offset 0, with 4 bytes both stored and
                   // unpacked; since the sizes match for a plain entry, only their place inside
                   // the header can cause the refusal.
                   put32(a, kRecord1 + 4, 0);
                   put32(a, kRecord1 + 8, 4);
                   put32(a, kRecord1 + 12, 4);
               },
               "overlap the table"}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        // gtest parameter names may contain only letters, digits and underscores, so every other
        // character of the description becomes '_'; two descriptions must still differ after that
        // change.
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Every size from 0 up to one byte short of the whole is refused with a reason, all through the
// same Archive object, and only the full size opens.
TEST(ArchiveTest, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes =
        packArchive({{"a.htm", bytesOf(repeated(600))}, {"b.bin", noise(50, 1)}, {"c.txt", bytesOf("c")}});
    Archive archive;
    std::string reason;
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(openExact(archive, bytes, size, &reason)) << "cut to " << size << " bytes";
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_TRUE(openExact(archive, bytes, bytes.size(), &reason)) << reason;
}

TEST(ArchiveTest, PackingToolPacksAFolderAndEmbedsIt) {
    // The folder name carries the process ID so that concurrent runs do not share a folder, and
    // remove_all clears any folder left from a run that stopped early.
    const fs::path dir = fs::temp_directory_path() / ("sciter-pack-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pages" / "langs");
    const std::string page = repeated(3000);
    std::ofstream(dir / "pages" / "main.htm", std::ios::binary) << page;
    std::ofstream(dir / "pages" / "langs" / "en.js", std::ios::binary) << "({OK: 'OK'})";
    const std::string tool = SCITER_PACK_PATH;

    const fs::path raw = dir / "pages.sar";
    // With two arguments the tool packs the folder into an archive file; success is a zero exit
    // status from std::system.
    ASSERT_EQ(std::system((tool + " " + (dir / "pages").string() + " " + raw.string()).c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Archive archive;
    std::string reason;
    ASSERT_TRUE(archive.open(bytes.data(), bytes.size(), &reason)) << reason;
    ASSERT_NE(archive.find("main.htm"), nullptr);
    EXPECT_EQ(*archive.find("main.htm"), bytesOf(page));
    // Names are relative to the packed folder, so pages/langs/en.js is found as langs/en.js.
    ASSERT_NE(archive.find("langs/en.js"), nullptr) << "names are relative with / separators";
    EXPECT_EQ(archive.names().size(), 2u);

    const fs::path source = dir / "pages.cpp";
    // With a third argument the tool writes C++ source instead, defining an array with that name
    // and a matching size variable.
    ASSERT_EQ(
        std::system((tool + " " + (dir / "pages").string() + " " + source.string() + " test_pages").c_str()),
        0);
    std::ifstream text(source);
    const std::string cpp((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(cpp.find("const unsigned char test_pages[]"), std::string::npos);
    // The size written in the source must equal the byte count of the archive packed before.
    EXPECT_NE(cpp.find("test_pages_size = " + std::to_string(bytes.size()) + ";"), std::string::npos);

    // A missing folder and a call with no arguments must each give a non-zero exit; stderr is
    // discarded so the tool's messages stay out of the test output.
    EXPECT_NE(
        std::system((tool + " " + (dir / "missing").string() + " " + raw.string() + " 2>/dev/null").c_str()),
        0);
    EXPECT_NE(std::system((tool + " 2>/dev/null").c_str()), 0);
    fs::remove_all(dir);
}

// A record that declares far more than its stored bytes can give is refused
// before anything of that size is allocated. (The reader's own bookkeeping
// is small: a megabyte is far above it and far below the declared sizes.)
struct Claim {
    // Each claim gives a description, a function that builds the archive, and a fragment expected
    // in the refusal reason.
    const char* what;
    std::vector<uint8_t> (*archive)();
    const char* reason;
};

// An archive of one entry named "a" whose record says `size` and `stored`,
// followed by `stored` bytes of `fill`.
std::vector<uint8_t> oneEntry(uint8_t method, uint32_t stored, uint32_t size, uint8_t fill) {
    // Packs one empty entry named "a", then rewrites its method and both sizes and appends
    // `stored` bytes, which are meant to be read at the offset that packing left in the record.
    std::vector<uint8_t> a = packArchive({{"a", {}}});
    a[kRecord0 + 2] = method;
    put32(a, kRecord0 + 8, stored);
    put32(a, kRecord0 + 12, size);
    a.resize(a.size() + stored, fill);
    return a;
}

class ClaimedSizeTest : public ::testing::TestWithParam<Claim> {};

TEST_P(ClaimedSizeTest, IsRefusedBeforeAnythingOfThatSizeIsAllocated) {
    const std::vector<uint8_t> bytes = GetParam().archive();
    Archive archive;
    std::string reason;
    // The watch starts only after the archive and the reason string exist, so largest reflects
    // what open allocates.
    AllocationWatch watch;
    const bool opened = archive.open(bytes.data(), bytes.size(), &reason);
    const size_t largest = watch.largest();
    EXPECT_FALSE(opened) << GetParam().what;
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << GetParam().what << ": " << reason;
    // The bound allows a copy of the whole input plus a megabyte of bookkeeping, yet stays far
    // below the 64 MiB that the claims declare.
    EXPECT_LT(largest, bytes.size() + (1u << 20)) << GetParam().what << ": the declared size was allocated";
    EXPECT_FALSE(archive.isOpen());
}

// The first archive is 12 bytes of header, 16 of record and 1 of name, 29 in all, declaring a
// plain entry of kArchiveMaxEntrySize (67108864, as the second reason shows). LZF gives at most 88
// bytes for each stored byte, so 1000 stored bytes can give at most 88000, and a claim of 88001 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimedSizeTest,
    ::testing::Values(Claim{"29 bytes, a plain entry of 64 MiB with nothing stored",
                            [] { return oneEntry(0, 0, sciter_engine::kArchiveMaxEntrySize, 0); },
                            "stored size differs"},
                      Claim{"an LZF entry of 64 MiB with nothing stored",
                            [] { return oneEntry(1, 0, sciter_engine::kArchiveMaxEntrySize, 0); },
                            "cannot unpack to 67108864"},
                      Claim{"an LZF entry of 64 MiB from 3 bytes",
                            [] { return oneEntry(1, 3, sciter_engine::kArchiveMaxEntrySize, 0xE0); },
                            "3 bytes of LZF data"},
                      Claim{"an LZF entry one byte beyond LZF's best ratio",
                            [] { return oneEntry(1, 1000, 88 * 1000 + 1, 0xE0); }, "cannot unpack to 88001"},
                      Claim{"entries sharing their stored bytes, beyond the bound of all",
                            [] {
                                // Five LZF entries of 64 MiB each, all on the same stored
                                // bytes, each within LZF's ratio.
                                const uint32_t stored = sciter_engine::kArchiveMaxEntrySize / 88 + 1;
                                // Each of the five entries is within the ratio on its own:
                                // 67108864 / 88 is 762600 in integer division, plus 1 gives 762601
                                // stored bytes, and 762601 × 88 = 67108888 is at least 64 MiB.
                                // Together they declare five times that from a single set of
                                // bytes, and the refusal must come from the total.
                                std::vector<ArchiveInput> files;
                                for (const char* name : {"a", "b", "c", "d", "e"})
                                    files.push_back({name, {}});
                                std::vector<uint8_t> a = packArchive(files);
                                // Every entry is empty when packed, so the archive's size is where
                                // the appended stored bytes begin, and each record is pointed
                                // there.
                                const uint32_t data = static_cast<uint32_t>(a.size());
                                for (size_t i = 0; i < files.size(); ++i) {
                                    // A record is 16 bytes of fields plus a one-character name, so
                                    // record i starts at 12 + 17·i.
                                    const size_t record = kRecord0 + i * (16 + 1);
                                    a[record + 2] = 1;
                                    put32(a, record + 4, data);
                                    put32(a, record + 8, stored);
                                    put32(a, record + 12, sciter_engine::kArchiveMaxEntrySize);
                                }
                                a.resize(a.size() + stored, 0xE0);
                                return a;
                            },
                            "in all"}),
    [](const ::testing::TestParamInfo<Claim>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// LZF at its best (one byte again and again: a literal, then back
// references of 264 bytes in 3) is still read back: the bound on what LZF
// data can give is LZF's own.
TEST(ArchiveTest, AnEntryAtLzfsBestRatioOpens) {
    std::vector<uint8_t> stream = {0x00, 'x'}; // a literal of one byte
    for (int i = 0; i < 1000; ++i) {
        stream.push_back(0xE0); // a long back reference to the byte before...
        stream.push_back(255);  // ...of 7 + 255 + 2 = 264 bytes
        stream.push_back(0x00);
    }
    // One literal byte plus 1000 references of 264 bytes each gives 264001 bytes from 2 + 3000 =
    // 3002 stored bytes, about 87.9 per stored byte, which is under the bound of 88.
    const uint32_t size = 1 + 264 * 1000;
    // The entry is made with nothing stored; its stored size is then set to the stream's length,
    // and the stream is appended where the entry's bytes are read.
    std::vector<uint8_t> bytes = oneEntry(1, 0, size, 0);
    put32(bytes, kRecord0 + 8, static_cast<uint32_t>(stream.size()));
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    Archive archive;
    std::string reason;
    ASSERT_TRUE(archive.open(bytes.data(), bytes.size(), &reason)) << reason;
    EXPECT_EQ(*archive.find("a"), std::vector<uint8_t>(size, 'x'));
}
