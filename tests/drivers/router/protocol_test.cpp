/*
 * Checks the router's protocol header against fixed numbers: struct sizes and offsets as this C++
 * build sees them and as the C unit that exports padrelay_c_layout sees them, the HID descriptor's
 * nine bytes, the report descriptor rebuilt from six collections' item sequences, and the
 * little-endian reading of a packed Wintab pen report. Each test compares byte for byte or value
 * for value, so any change to a struct or a descriptor means updating the expected tables here in
 * step.
 */
#include <padrelay.h>

#include <gtest/gtest.h>

#include "support/hex.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Defined with C linkage in protocol_layout.c, in the same order as the cxx array below.
extern "C" const size_t padrelay_c_layout[];
extern "C" const size_t padrelay_c_layout_count;

namespace {

using testsupport::hex;

} // namespace

TEST(RouterProtocol, CAndCxxBuildsAgreeOnEveryLayout) {
    const size_t cxx[] = {
        sizeof(PenReport),          sizeof(AbsoluteMouseReport),      sizeof(RelativeMouseReport),
        sizeof(KeyboardReport),     sizeof(KeyboardLedReport),        sizeof(WintabPenReport),
        sizeof(CommandReport),      sizeof(ControlInputReport),       sizeof(TabletPenPacket),
        sizeof(TabletButtonPacket), sizeof(ModeSwitchFeature),        offsetof(WintabPenReport, pressure),
        offsetof(ControlInputReport, payload), sizeof(RouterHidDescriptor), sizeof(RouterReportDescriptor),
    };
    // Same order as cxx; the last entry, 387, is the six collection lengths summed
    // (114+58+70+77+34+34).
    const size_t expected[] = {10, 6, 5, 9, 2, 11, 17, 17, 10, 8, 4, 7, 3, 9, 387};
    // The count is checked first so the loop below stays within the C array.
    ASSERT_EQ(padrelay_c_layout_count, std::size(cxx));
    for (size_t i = 0; i < std::size(cxx); ++i) {
        EXPECT_EQ(padrelay_c_layout[i], cxx[i]) << i;
        EXPECT_EQ(cxx[i], expected[i]) << i;
    }
}

TEST(RouterProtocol, HidDescriptorBytes) {
    // Bytes 7 and 8 hold the report descriptor length low byte first: 0x83 | 0x01 << 8 = 0x183 =
    // 387.
    const auto expected = hex("09 21 00 01 00 01 22 83 01");
    ASSERT_EQ(sizeof RouterHidDescriptor, expected.size());
    EXPECT_EQ(0, std::memcmp(RouterHidDescriptor, expected.data(), expected.size()));
    // The report length it announces is the report descriptor's.
    EXPECT_EQ(RouterHidDescriptor[7] | RouterHidDescriptor[8] << 8, static_cast<int>(sizeof RouterReportDescriptor));
}

TEST(RouterProtocol, ReportDescriptorMatchesItsItemSequences) {
    // The six collections' item sequences, byte for byte.
    const char* collections[] = {
        "05 0D 09 02 A1 01 85 01 09 20 A1 00 09 42 09 44 09 45 09 3C 09 32 15 00 25 01 75 01 95 05 81 02 95 03 81 "
        "03 05 01 09 30 75 10 95 01 A4 55 0D 65 11 15 00 26 00 46 35 00 46 00 46 81 02 09 31 15 00 26 00 28 35 00 "
        "46 00 28 81 02 B4 05 0D 09 30 15 00 26 00 20 35 00 46 00 20 81 02 09 3D 15 A6 25 5A 75 08 95 01 81 02 09 "
        "3E 15 A6 25 5A 81 02 C0 C0",
        "05 01 09 02 A1 01 85 02 09 01 A1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 95 01 75 05 81 01 05 "
        "01 09 30 09 31 15 00 26 00 20 35 00 46 00 10 75 10 95 02 81 02 C0 C0",
        "05 01 09 02 A1 01 85 06 09 01 A1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 95 01 75 05 81 01 05 "
        "01 09 38 15 81 25 7F 35 81 45 7F 75 08 95 01 81 06 05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0 C0",
        "05 01 09 06 A1 01 85 03 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 03 05 08 19 01 29 "
        "05 95 05 75 01 91 02 95 01 75 03 91 03 05 07 19 00 2A FF 00 95 05 75 08 15 00 26 FF 00 81 00 05 FF 09 03 "
        "75 08 95 01 81 02 C0",
        "06 01 FF 09 02 A1 01 85 EF 15 00 25 FF 19 00 29 01 75 08 95 0A 81 02 19 00 29 01 75 08 95 10 91 02 C0",
        "06 02 FF 09 02 A1 01 85 EE 15 00 25 FF 19 00 29 01 75 08 95 10 81 02 19 00 29 01 75 08 95 10 91 02 C0",
    };
    // Lengths per collection; a mismatch is reported with its 1-based collection number.
    const size_t lengths[] = {114, 58, 70, 77, 34, 34};
    std::vector<uint8_t> all;
    for (size_t i = 0; i < std::size(collections); ++i) {
        const auto bytes = hex(collections[i]);
        EXPECT_EQ(bytes.size(), lengths[i]) << "collection " << i + 1;
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    // ASSERT stops at the first differing byte and reports its index rather than flooding the
    // output.
    ASSERT_EQ(all.size(), sizeof RouterReportDescriptor);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(RouterReportDescriptor[i], all[i]) << "byte " << i;
}

TEST(RouterProtocol, MultiByteFieldsAreLittleEndian) {
    // Pen fields are read low byte first: x is 00 46, giving 0x4600, then y 0x2800, and pressure
    // 0x2000 at offset 7, followed by azimuth 0xB4 and altitude 0x5A, which is 90.
    const auto bytes = hex("EF 01 11 00 46 00 28 00 20 B4 5A");
    WintabPenReport report;
    ASSERT_EQ(bytes.size(), sizeof report);
    std::memcpy(&report, bytes.data(), sizeof report);
    // Packed fields are read by value: a reference to one would be misaligned.
    const unsigned status = report.status, x = report.x, y = report.y, pressure = report.pressure;
    EXPECT_EQ(status, unsigned{PEN_TIP | PEN_IN_RANGE});
    EXPECT_EQ(x, unsigned{TABLET_MAX_X});
    EXPECT_EQ(y, unsigned{TABLET_MAX_Y});
    EXPECT_EQ(pressure, unsigned{TABLET_MAX_PRESSURE});
    EXPECT_EQ(unsigned{report.azimuth}, 0xB4u);
    EXPECT_EQ(unsigned{report.altitude}, 90u);
}
