// The page archive that the program carries: it holds lodash as pinned
// (the full build, 4.17.21) and every language table of the quick-tool
// pages as written, and nothing of the npm folder they come from. The test
// packs the same staged folder as the program, with the same packer, and
// reads it back through the engine's archive reader.
#include "archive.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" const unsigned char yarvo_pages[];
extern "C" const size_t yarvo_pages_size;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PagesArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(archive_.open(yarvo_pages, yarvo_pages_size, &reason)) << reason;
    }
    // The entry's bytes as text; empty and a failure when it is missing.
    std::string entry(const std::string& name) {
        const std::vector<uint8_t>* bytes = archive_.find(name);
        if (!bytes) {
            ADD_FAILURE() << "the archive has no " << name;
            return {};
        }
        return std::string(bytes->begin(), bytes->end());
    }
    sciter_engine::Archive archive_;
};

TEST_F(PagesArchive, CarriesThePinnedFullBuildOfLodash) {
    const std::string lodash = entry("lodash.js");
    EXPECT_NE(lodash.find("var VERSION = '4.17.21';"), std::string::npos)
        << "lodash.js is not lodash 4.17.21";
    // the full build as npm installed it, not the core or the minified one
    EXPECT_TRUE(lodash == readFile(YARVO_PAGES_UI_DIR "/node_modules/lodash/lodash.js"))
        << "lodash.js is not node_modules/lodash/lodash.js";
}

TEST_F(PagesArchive, CarriesEveryLanguageTableAsWritten) {
    const char* const tables[] = {"ar-sa", "de-de", "en", "es-es_tradnl", "fr-fr", "it-it", "ja",    "ko",
                                  "pl",    "pt",    "ru", "tr-tr",        "uk-ua", "vi-vn", "zh-hk", "zh"};
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        const std::string name = std::string("langs/") + table + ".js";
        const std::string packed = entry(name);
        EXPECT_FALSE(packed.empty());
        EXPECT_TRUE(packed == readFile(std::string(YARVO_PAGES_UI_DIR "/") + name))
            << name << " is not the table in cfgtool/ui";
    }
}

TEST_F(PagesArchive, LeavesTheNpmFolderOut) {
    for (const std::string& name : archive_.names()) {
        EXPECT_NE(name.rfind("node_modules/", 0), 0u) << name;
        EXPECT_NE(name, "package.json");
        EXPECT_NE(name, "package-lock.json");
    }
}

} // namespace
