// The pen packet parser that both digitizer models name in the device table.
#include "penpipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each case feeds one packet to parsePenReport over a PenState filled with junk, then checks every
// field. Status byte bits as the cases show: 0x01 tip, 0x02 barrel, 0x04 eraser, 0x08 invert, 0x10
// in range, 0x20 third button, 0xC0 ignored. Worked case "8 bytes, no tilt": status 0x11 sets tip
// and in range, and bytes 2-3 (00 46) give x 0x4600 = 17920, little-endian. Bytes 4-5 give y =
// 10240 and bytes 6-7 give pressure = 8192.
TEST(ParsePenReport, Packets) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        // 0 when the packet is taken, -1 when it is refused: fewer than 8 bytes, or a first byte
        // other than 0x01.
        int result;
        // Positional, in the order of the trailing comment. The last two values are 0 in every
        // case. A refused case gives {}, so every field is expected cleared.
        PenState
            expected; // inRange, tip, barrel, eraser, invert, thirdButton, buttonBits, x, y, pressure, tilts
    };
    // clang-format off
    const Case cases[] = {
        {"8 bytes, no tilt", {0x01, 0x11, 0x00, 0x46, 0x00, 0x28, 0x00, 0x20},
         0, {1, 1, 0, 0, 0, 0, 0, 17920, 10240, 8192, 0, 0, 0, 0}},
        {"every status bit", {0x01, 0x3F, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A},
         0, {1, 1, 1, 1, 1, 1, 0, 0x1234, 0x5678, 0x9ABC, 0, 0, 0, 0}},
        {"unused status bits", {0x01, 0xC0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
         0, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0}},
        {"each bit alone: barrel", {0x01, 0x02, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"each bit alone: eraser", {0x01, 0x04, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"each bit alone: invert", {0x01, 0x08, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"each bit alone: button 3", {0x01, 0x20, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"10 bytes, signed tilt", {0x01, 0x10, 0x10, 0x00, 0x20, 0x00, 0x00, 0x00, 0xFB, 0x5A},
         0, {1, 0, 0, 0, 0, 0, 0, 16, 32, 0, -5, 90, 0, 0}},
        {"tilt bytes at their extremes", {0x01, 0x10, 0, 0, 0, 0, 0, 0, 0x80, 0x7F},
         0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -128, 127, 0, 0}},
        {"9 bytes: no tilt yet", {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0x30},
         0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"12 bytes: the first ten count", {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0x05, 0x06, 0x07, 0x08},
         0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 0}},
        {"7 bytes", {0x01, 0x11, 0x00, 0x46, 0x00, 0x28, 0x00}, -1, {}},
        {"a button packet", {0x04, 0x10, 0x01, 0x01, 0xFF, 0, 0, 0}, -1, {}},
        {"the Wintab report ID", {0xEF, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}, -1, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the failing case in gtest's output, since all cases share one loop.
        SCOPED_TRACE(c.what);
        PenState pen;
        // Any field the parser does not write keeps the 0x5A pattern instead of passing as a lucky
        // zero.
        std::memset(&pen, 0x5A, sizeof pen); // whatever the stack held
        EXPECT_EQ(parsePenReport(&pen, c.packet.data(), c.packet.size()), c.result);
        // A refused packet leaves a cleared state, too.
        EXPECT_EQ(pen.inRange, c.expected.inRange);
        EXPECT_EQ(pen.tip, c.expected.tip);
        EXPECT_EQ(pen.barrel, c.expected.barrel);
        EXPECT_EQ(pen.eraser, c.expected.eraser);
        EXPECT_EQ(pen.invert, c.expected.invert);
        EXPECT_EQ(pen.thirdButton, c.expected.thirdButton);
        // No case sets button bits from a pen packet, so this is checked against 0 rather than the
        // table.
        EXPECT_EQ(pen.buttonBits, 0);
        EXPECT_EQ(pen.x, c.expected.x);
        EXPECT_EQ(pen.y, c.expected.y);
        EXPECT_EQ(pen.pressure, c.expected.pressure);
        // Tilt comes only from a packet of at least ten bytes, read as signed bytes 8 and 9 (0xFB
        // gives -5, 0x80 gives -128). With nine bytes both stay 0.
        EXPECT_EQ(pen.tiltX, c.expected.tiltX);
        EXPECT_EQ(pen.tiltY, c.expected.tiltY);
        // No packet here carries these, so both must come out 0.
        EXPECT_EQ(pen.azimuth, 0);
        EXPECT_EQ(pen.altitude, 0);
    }
}

} // namespace
