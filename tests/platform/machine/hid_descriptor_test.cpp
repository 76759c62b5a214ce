/*
 * Checks the HID report-descriptor parser against the router's own descriptor, two other
 * descriptors given as hex text, a set of malformed ones and every prefix of the router
 * descriptor. Each test parses bytes into a result whose ok flag, error text and errorOffset
 * report a refusal, and whose info lists the top-level collections with their items and
 * per-report-ID lengths. The report lengths checked here include the ID byte, and
 * collectionForReport maps a report kind and ID back to the collection that declares it. The
 * parser gets only a pointer and a size, so the exact heap copies let the address sanitizer catch
 * any read past the end.
 */
#include "machine/hid_descriptor.h"

#include <gtest/gtest.h>

#include "support/hex.h"

#include <padrelay.h>

#include <cstdio>
#include <string>
#include <vector>

using machine::HidReportKind;
using machine::parseHidReportDescriptor;

namespace {

using testsupport::hex;

// Parses a byte vector through the same entry point as the router descriptor; the vector's heap
// storage is exactly bytes.size() long.
machine::HidParseResult parse(const std::vector<uint8_t>& bytes) {
    return parseHidReportDescriptor(bytes.data(), bytes.size());
}

// Parses the router's descriptor array in place, over its full sizeof.
machine::HidParseResult parseRouter() {
    return parseHidReportDescriptor(RouterReportDescriptor, sizeof RouterReportDescriptor);
}

} // namespace

TEST(HidDescriptorRouter, SixTopLevelCollectionsInOrder) {
    auto result = parseRouter();
    ASSERT_TRUE(result.ok) << result.error;
    // The router descriptor declares report IDs, so every report these tests name is looked up by
    // its ID.
    EXPECT_TRUE(result.info.usesReportIds);

    struct Expected {
        uint16_t usagePage, usage;
        size_t bytes;
    };
    // Each top-level collection must start where the one before it ended, so its offset is the
    // running sum of the lengths before it: the absolute pointer starts at 114, and the keyboard
    // at 114 + 58 + 70 = 242.
    const Expected expected[] = {
        {0x000D, 0x02, 114}, // pen
        {0x0001, 0x02, 58},  // absolute pointer
        {0x0001, 0x02, 70},  // relative mouse
        {0x0001, 0x06, 77},  // keyboard
        {0xFF01, 0x02, 34},  // Wintab channel
        {0xFF02, 0x02, 34},  // control channel
    };
    ASSERT_EQ(result.info.collections.size(), std::size(expected));
    size_t offset = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& c = result.info.collections[i];
        EXPECT_EQ(c.usagePage, expected[i].usagePage);
        EXPECT_EQ(c.usage, expected[i].usage);
        EXPECT_EQ(c.collectionType, 1); // application
        EXPECT_EQ(c.descriptorOffset, offset);
        EXPECT_EQ(c.descriptorLength, expected[i].bytes);
        offset += expected[i].bytes;
    }
    // The six lengths sum to 387, which the prefix test also uses as the descriptor's full size.
    EXPECT_EQ(offset, 387u);
}

TEST(HidDescriptorRouter, ReportLengthsPerIdIncludeTheId) {
    auto result = parseRouter();
    ASSERT_TRUE(result.ok) << result.error;
    struct Case {
        uint8_t id;
        size_t collection, input, output;
    };
    // Each case gives a report ID, the index of the collection expected to declare it, and its
    // input and output lengths with the ID byte counted; no collection declares feature reports,
    // so every feature length is expected to be 0.
    const Case cases[] = {
        {0x01, 0, 10, 0}, {0x02, 1, 6, 0}, {0x06, 2, 5, 0}, {0x03, 3, 9, 2}, {0xEF, 4, 11, 17}, {0xEE, 5, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto& collection = result.info.collections[c.collection];
        EXPECT_EQ(collection.reportLength(HidReportKind::Input, c.id), c.input);
        EXPECT_EQ(collection.reportLength(HidReportKind::Output, c.id), c.output);
        EXPECT_EQ(collection.reportLength(HidReportKind::Feature, c.id), 0u);
        // collectionForReport must return the very element of collections, compared by address,
        // not a copy.
        EXPECT_EQ(result.info.collectionForReport(HidReportKind::Input, c.id), &collection);
    }
    // The tablet's button packet ID is declared by no collection.
    EXPECT_EQ(result.info.collectionForReport(HidReportKind::Input, REPORT_ID_BUTTONS), nullptr);
}

TEST(HidDescriptorRouter, PushAndPopScopeThePenUnits) {
    auto result = parseRouter();
    ASSERT_TRUE(result.ok) << result.error;
    // The pen items are in declaration order, and the indexes below depend on that order.
    const auto& items = result.info.collections[0].items;
    // switches, padding, X, Y, pressure, X tilt, Y tilt
    ASSERT_EQ(items.size(), 7u);
    const auto& x = items[2];
    // X starts after one byte of switches and padding.
    EXPECT_EQ(x.bitOffset, 8u);
    EXPECT_EQ(x.unit, 0x11u);
    EXPECT_EQ(x.unitExponent, -3);
    EXPECT_EQ(x.logicalMaximum, 17920);
    ASSERT_EQ(x.usages.size(), 1u);
    // A usage is stored with its page in the high 16 bits and the usage in the low 16, so X on
    // page 0x0001 and pressure on page 0x000D both end in 0x0030.
    EXPECT_EQ(x.usages[0], 0x00010030u);
    const auto& pressure = items[4];
    EXPECT_EQ(pressure.unit, 0u) << "the Pop must drop the unit";
    EXPECT_EQ(pressure.unitExponent, 0);
    EXPECT_EQ(pressure.reportSize, 16u) << "the Pop restores the pushed size";
    EXPECT_EQ(pressure.reportCount, 1u);
    EXPECT_EQ(pressure.usages[0], 0x000D0030u);
    // Tilt X starts at bit 56, which fits 8 bits of switches and padding followed by X, Y and
    // pressure at 16 bits each.
    const auto& tiltX = items[5];
    EXPECT_EQ(tiltX.logicalMinimum, -90);
    EXPECT_EQ(tiltX.logicalMaximum, 90);
    // A global that the Pop does not restore stays in effect, so the physical maximum set for
    // pressure carries over to tilt.
    EXPECT_EQ(tiltX.physicalMaximum, 8192) << "carried from the pressure";
    EXPECT_EQ(tiltX.bitOffset, 56u);
}

TEST(HidDescriptorRouter, OneByteMaximumReadsSigned) {
    auto result = parseRouter();
    ASSERT_TRUE(result.ok) << result.error;
    // Collections 4 and 5 are the two vendor channels; each of their items must read its one-byte
    // maximum as signed, -1 rather than 255.
    for (size_t i : {4u, 5u}) {
        for (const auto& item : result.info.collections[i].items) {
            EXPECT_EQ(item.logicalMinimum, 0);
            EXPECT_EQ(item.logicalMaximum, -1); // 25 FF
        }
    }
    // The relative mouse's 15 81 is -127.
    EXPECT_EQ(result.info.collections[2].items.back().logicalMinimum, -127);
}

TEST(HidDescriptorOthers, BootKeyboardWithoutReportIds) {
    // HID 1.11, Appendix B.1.
    auto result = parse(hex("05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 "
                            "95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 25 65 "
                            "05 07 19 00 29 65 81 00 C0"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.info.usesReportIds);
    ASSERT_EQ(result.info.collections.size(), 1u);
    const auto& c = result.info.collections[0];
    EXPECT_EQ(c.usagePage, 0x01);
    EXPECT_EQ(c.usage, 0x06);
    // Without report IDs, lengths are asked for with ID 0 and still count one byte for it: the 8
    // input bytes make 9, and the 1-byte output makes 2.
    EXPECT_EQ(c.reportLength(HidReportKind::Input, 0), 9u);  // 8 bytes and the ID byte 0
    EXPECT_EQ(c.reportLength(HidReportKind::Output, 0), 2u);
    // The descriptor has no feature items, so its largest feature length is 0.
    EXPECT_EQ(c.maxReportLength(HidReportKind::Feature), 0u);
    const auto& keys = c.items.back();
    // The key item is an array, not a variable, and its usages come from a range whose maximum
    // carries the page in its high half.
    EXPECT_FALSE(keys.isVariable());
    EXPECT_TRUE(keys.hasUsageRange);
    EXPECT_EQ(keys.usageMaximum, 0x00070065u);
}

TEST(HidDescriptorOthers, FeatureReportsAndExtendedUsages) {
    // A vendor collection named by a four-byte usage, with an input report 1
    // of 3 bytes, a feature report 9 of 4 bytes and a feature report 12 of 2.
    auto result = parse(hex("0B 01 00 00 FF A1 01 85 01 75 08 95 03 15 00 26 FF 00 81 02 "
                            "85 09 95 04 B1 02 85 0C 95 02 B1 02 C0"));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.info.collections.size(), 1u);
    const auto& c = result.info.collections[0];
    EXPECT_EQ(c.usagePage, 0xFF00);
    EXPECT_EQ(c.usage, 0x01);
    // Lengths include the ID byte: the 3 bytes of input report 1 give 4, feature report 9 of 4
    // bytes gives 5 and report 12 of 2 bytes gives 3, so the largest feature length is 5.
    EXPECT_EQ(c.reportLength(HidReportKind::Input, 1), 4u);
    EXPECT_EQ(c.reportLength(HidReportKind::Feature, 9), 5u);
    EXPECT_EQ(c.reportLength(HidReportKind::Feature, 12), 3u);
    EXPECT_EQ(c.maxReportLength(HidReportKind::Feature), 5u);
    // Report ID 9 exists only as a feature report, so asking for it as an input report finds no
    // length.
    EXPECT_EQ(c.reportLength(HidReportKind::Input, 9), 0u);
    EXPECT_EQ(result.info.collectionForReport(HidReportKind::Feature, 12), &c);
}

TEST(HidDescriptorErrors, MalformedDescriptorsAreRefusedWithTheirOffset) {
    struct Case {
        const char* name;
        const char* bytes;
        size_t offset;
    };
    // Each case must be refused with a non-empty message and with errorOffset equal to the given
    // byte offset into its descriptor.
    const Case cases[] = {
        {"truncated item", "05 01 09 02 A1 01 26 00", 6},
        {"truncated four-byte item", "05 01 09 02 A1 01 27 00 00 00", 6},
        {"truncated long item", "FE 05 00 01 02", 0},
        {"End Collection without its Collection", "05 01 C0", 2},
        {"Pop without a Push", "05 01 B4", 2},
        {"ends inside a collection", "05 01 09 02 A1 01 A1 00 C0", 9},
        {"main item outside a collection", "75 08 95 01 81 02", 4},
        {"report ID 0", "05 01 09 02 A1 01 85 00 C0", 6},
        {"report ID after reports without one", "05 01 09 02 A1 01 75 08 95 01 81 02 85 02 81 02 C0", 12},
        {"one report ID in two collections",
         "05 01 09 02 A1 01 85 02 75 08 95 01 81 02 C0 09 06 A1 01 85 02 81 02 C0", 21},
        {"report too long", "05 01 09 02 A1 01 75 FF 96 FF FF 81 02 C0", 11},
    };
    // parse gets a heap vector of exactly the case's bytes, so a truncated case that went on
    // reading would also show up under the address sanitizer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = parse(hex(c.bytes));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.errorOffset, c.offset) << result.error;
    }
}

TEST(HidDescriptorErrors, EveryPrefixOfTheRouterDescriptorIsSafe) {
    // Cut anywhere, the descriptor is whole only between top-level
    // collections, or after the usage page and usage that open one; everywhere
    // else the parser reports an error without reading past the end.
    const std::vector<uint8_t> all(RouterReportDescriptor, RouterReportDescriptor + sizeof RouterReportDescriptor);
    // The boundaries are 0, the collection ends 114, 172, 242, 319, 353 and 387 from the
    // collection test, and two cut points after each start: 2 and 4 bytes on for the standard
    // pages, and 3 and 5 for the two vendor pages, as in 322 and 324 after 319.
    const size_t boundaries[] = {0,   2,   4,   114, 116, 118, 172, 174, 176, 242,
                                 244, 246, 319, 322, 324, 353, 356, 358, 387};
    for (size_t length = 0; length <= all.size(); ++length) {
        // Each length from 0 to the full size gets its own vector, so the end of the data is the
        // end of the allocation.
        std::vector<uint8_t> prefix(all.begin(), all.begin() + static_cast<long>(length));
        auto result = parse(prefix); // heap copy of exactly `length` bytes: ASan sees any overread
        // ok must be true exactly at a boundary; at every other length the result must be an
        // error.
        const bool boundary = std::find(std::begin(boundaries), std::end(boundaries), length) != std::end(boundaries);
        EXPECT_EQ(result.ok, boundary) << "length " << length << ": " << result.error;
    }
}

TEST(HidDescriptorErrors, LongItemsAreSkipped) {
    // A long item ahead of the collection must be skipped whole, so that the collection after it
    // parses as usual, with input report 1 expected at 3 bytes counting the ID.
    auto result = parse(hex("FE 02 10 AA BB 05 01 09 02 A1 01 85 01 75 08 95 02 81 02 C0"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.info.collections.at(0).reportLength(HidReportKind::Input, 1), 3u);
}
