// The desk's pieces that need no display: the icons' images as the
// notification area draws them, the cursor as Windows' input stacks move it
// for the tablet's reports, and where the tablet window goes and how its
// parts lie.
#include <machine/desktop.h>
#include <machine/hid_class.h>

#include "icon_image.h"
#include "tablet_layout.h"
#include "windows_pointer.h"

#include "support/display.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <padrelay.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Opaque colours in 0xAARRGGBB (alpha 0xFF); the decoding rows expect the data images' regions to
// hold exactly these values.
const uint32_t kRed = 0xFFE03030;
const uint32_t kGreen = 0xFF30C030;
const uint32_t kBlue = 0xFF3050E0;
const uint32_t kWhite = 0xFFFFFFFF;

// Reads a fixture from the DESK_TEST_DATA directory into bytes; the tests assert the result is not
// empty before relying on it.
Bytes dataFile(const char* name) {
    const std::string text = testsupport::readFile(std::string(DESK_TEST_DATA) + "/" + name);
    return Bytes(text.begin(), text.end());
}

// Appends the low `bytes` bytes of value, least significant first, so putLe(out, 0x0102, 2) adds
// 02 then 01; higher bytes are dropped.
void putLe(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An icon file of these entries, each given with the side its directory
// names.
Bytes iconFile(const std::vector<std::pair<int, Bytes>>& entries) {
    // Icon header: reserved 0, type 1 for icons, then the entry count.
    Bytes out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);
    putLe(out, static_cast<uint32_t>(entries.size()), 2);
    // Image data starts after the 6-byte header and one 16-byte directory entry per image, e.g. at
    // 38 for two entries.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (const auto& [side, data] : entries) {
        // The directory's side bytes hold 0 to 255, and 0 stands for 256.
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
        putLe(out, 0, 2); // colours, reserved
        putLe(out, 1, 2); // planes
        putLe(out, 32, 2);
        putLe(out, static_cast<uint32_t>(data.size()), 4);
        // Each entry's offset grows by the sizes before it, matching the back-to-back order in
        // which the images are appended below.
        putLe(out, offset, 4);
        offset += static_cast<uint32_t>(data.size());
    }
    for (const auto& entry : entries)
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

// A bitmap entry: the header, `pixels` (0xAARRGGBB, top row first) stored
// bottom up, then the AND mask (`masked` pixels transparent).
Bytes bitmapEntry(int width, int height, int bits, const std::vector<uint32_t>& pixels,
                  const std::vector<bool>& masked = {}) {
    Bytes out;
    // A 40-byte bitmap info header.
    putLe(out, 40, 4);
    putLe(out, static_cast<uint32_t>(width), 4);
    // Icon bitmaps state twice the height, counting the colour rows and the AND-mask rows
    // together.
    putLe(out, static_cast<uint32_t>(2 * height), 4);
    putLe(out, 1, 2);
    putLe(out, static_cast<uint32_t>(bits), 2);
    // Six zero words bring the header to 40 bytes: 4+4+4+2+2 plus 24.
    for (int i = 0; i < 6; ++i)
        putLe(out, 0, 4); // compression, size, resolution, colours
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            putLe(out, pixels[static_cast<size_t>(y * width + x)], 4);
    // Mask rows hold one bit a pixel padded to a 4-byte multiple: a width of 2 gives (2+31)/32*4 =
    // 4 bytes.
    const int maskRow = (width + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(static_cast<size_t>(maskRow), 0);
        for (int x = 0; x < width; ++x)
            if (!masked.empty() && masked[static_cast<size_t>(y * width + x)])
                row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(DeskIcons, FilesDecodeToTheirPixels) {
    const Bytes halves = dataFile("halves16.png");
    const Bytes quadrants = dataFile("quadrants32.png");
    ASSERT_FALSE(halves.empty());
    ASSERT_FALSE(quadrants.empty());
    struct Row {
        const char* what;
        Bytes file;
        int wanted;
        int side;
        std::vector<std::pair<int, int>> points; // checked against `colours`
        std::vector<uint32_t> colours;
    };
    // Rows 2 to 4 pin the choice of entry: wanting 16 picks the 16 entry even when it is listed
    // second, wanting 24 passes over 16 for 32, and wanting 48 with only 16 falls back to 16. The
    // last row's pixels all have alpha 0, so the mask decides: unmasked pixels come back at full
    // alpha (0x00E03030 as kRed), masked ones as 0.
    const Row rows[] = {
        {"a PNG image", halves, 16, 16, {{0, 0}, {7, 15}, {8, 0}, {15, 15}}, {kRed, kRed, kGreen, kGreen}},
        {"an icon file's PNG entry nearest the size wanted",
         iconFile({{32, quadrants}, {16, halves}}),
         16,
         16,
         {{0, 0}, {15, 0}},
         {kRed, kGreen}},
        {"the smallest entry at least that large",
         iconFile({{16, halves}, {32, quadrants}}),
         24,
         32,
         {{0, 0}, {31, 0}, {0, 31}, {31, 31}},
         {kRed, kGreen, kBlue, kWhite}},
        {"the largest when every entry is smaller", iconFile({{16, halves}}), 48, 16, {{15, 0}}, {kGreen}},
        {"a 32-bit bitmap entry, rows bottom up",
         iconFile({{2, bitmapEntry(2, 2, 32, {kRed, 0x80123456, kBlue, kWhite})}}),
         16,
         2,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {kRed, 0x80123456, kBlue, kWhite}},
        {"a bitmap without alpha takes its transparency from the mask",
         iconFile({{2, bitmapEntry(2, 2, 32, {0x00E03030, 0x00E03030, 0x0030C030, 0x0030C030},
                                   {false, true, true, false})}}),
         16,
         2,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {kRed, 0, 0, kGreen}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        desk::IconImage image;
        std::string error;
        // An ASSERT here ends the whole test, so rows after a failing decode are not run.
        ASSERT_TRUE(desk::decodeIcon(row.file.data(), row.file.size(), row.wanted, &image, &error)) << error;
        EXPECT_EQ(image.width, row.side);
        EXPECT_EQ(image.height, row.side);
        for (size_t i = 0; i < row.points.size(); ++i)
            EXPECT_EQ(image.at(row.points[i].first, row.points[i].second), row.colours[i])
                << "at " << row.points[i].first << "," << row.points[i].second;
    }
}

TEST(DeskIcons, FilesThatDoNotDrawAreRefusedWithTheReason) {
    const Bytes halves = dataFile("halves16.png");
    // Keeps only the first 40 bytes of a valid PNG.
    Bytes cutPng(halves.begin(), halves.begin() + 40);
    Bytes beyondEnd = iconFile({{16, halves}});
    // Raises the first entry's offset above 22 while its size stays the same, so offset plus size
    // passes the file's end.
    beyondEnd[6 + 12] = 0xF0; // the entry's offset far past the file
    const Bytes eightBit = iconFile({{2, bitmapEntry(2, 2, 8, {0, 0, 0, 0})}});
    Bytes cutBitmap = iconFile({{2, bitmapEntry(2, 2, 32, {kRed, kRed, kRed, kRed})}});
    // The 2x2 32-bit entry is 40 + 16 + 8 = 64 bytes; dropping 12 leaves the header and 12 of the
    // 16 pixel bytes.
    cutBitmap.resize(cutBitmap.size() - 12);
    // The first entry's size byte is set to the bytes left after its data start at 22 (52 here),
    // so the entry ends with the file and the error must name the short bitmap rather than the end
    // of the file.
    cutBitmap[6 + 8] = static_cast<unsigned char>(cutBitmap.size() - 22); // the entry ends with the file
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    // A valid icon header with an entry count of 0.
    const Bytes emptyDirectory = {0, 0, 1, 0, 0, 0};
    struct Row {
        const char* what;
        Bytes file;
        const char* reason;
    };
    const Row rows[] = {
        {"a PNG image cut short", cutPng, "does not read"},
        {"an entry beyond the file's end", beyondEnd, "beyond its end"},
        {"an 8-bit bitmap entry", eightBit, "8 bits a pixel"},
        {"a bitmap entry cut short", cutBitmap, "cut short"},
        {"a file of another kind", text, "neither"},
        {"an icon file without entries", emptyDirectory, "empty"},
        {"nothing", {}, "neither"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        desk::IconImage image;
        std::string error;
        EXPECT_FALSE(desk::decodeIcon(row.file.data(), row.file.size(), 16, &image, &error));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST(DeskIcons, ScalingAveragesTheCoveredPixelsByTheirAlpha) {
    desk::IconImage quadrants;
    std::string error;
    const Bytes file = dataFile("quadrants32.png");
    ASSERT_TRUE(desk::decodeIcon(file.data(), file.size(), 16, &quadrants, &error)) << error;
    // Each pixel of the half-size image covers a 2x2 block lying within one quadrant, so the
    // quadrants' colours come through unchanged.
    const desk::IconImage half = desk::scaledIcon(quadrants, 16);
    ASSERT_EQ(half.width, 16);
    EXPECT_EQ(half.at(0, 0), kRed);
    EXPECT_EQ(half.at(7, 7), kRed);
    EXPECT_EQ(half.at(8, 0), kGreen);
    EXPECT_EQ(half.at(0, 8), kBlue);
    EXPECT_EQ(half.at(15, 15), kWhite);

    // Half opaque red, half transparent of any colour: red at half alpha.
    desk::IconImage pair;
    pair.width = 2;
    pair.height = 1;
    pair.argb = {0xFFFF0000, 0x000000FF};
    // Alpha weighting ignores the colour of the transparent pixel, and the alpha averages to
    // (255+0)/2 = 127, giving 0x7F with pure red.
    EXPECT_EQ(desk::scaledIcon(pair, 1).at(0, 0), 0x7FFF0000u);
    // Enlarged: the nearest pixel.
    const desk::IconImage big = desk::scaledIcon(pair, 4);
    // Columns 0 and 1 take the first source pixel and columns 2 and 3 the second, so (1,3) is
    // opaque red and (2,0) is transparent 0.
    EXPECT_EQ(big.at(1, 3), 0xFFFF0000u);
    EXPECT_EQ(big.at(2, 0), 0u);
}

class WindowsPointerTest : public ::testing::Test {
  protected:
    // Resets the Desktop singleton so that displays and a cursor position set by one test do not
    // carry into the next.
    void TearDown() override { machine::Desktop::instance().reset(); }
    // Wraps a raw report and its collection name as one Windows input, copying length bytes.
    static machine::WindowsInput report(const char* collection, const void* bytes, size_t length) {
        machine::WindowsInput input;
        input.collection = collection;
        const auto* b = static_cast<const uint8_t*>(bytes);
        input.report.assign(b, b + length);
        return input;
    }
};

TEST_F(WindowsPointerTest, ReportsMoveTheCursorAsWindowsMovesThePointer) {
    // The primary display is the second one: the pen maps to it, the
    // absolute pointer to both.
    machine::Desktop::instance().setDisplays(
        {testsupport::display("\\\\.\\DISPLAY2", -800, 0, 0, 1024),
         testsupport::display("\\\\.\\DISPLAY1", 0, 0, 1280, 1024, true)});
    // Half the tablet's width and a quarter of its height over the 1280x1024 primary display give
    // (640, 256).
    PenReport inRange{REPORT_ID_PEN, PEN_IN_RANGE | PEN_TIP, TABLET_MAX_X / 2, TABLET_MAX_Y / 4, 100, 0, 0};
    PenReport outOfRange = inRange;
    // The x changes as well, so a moved cursor would show up at the display's edge.
    outOfRange.status = 0;
    outOfRange.x = 0;
    AbsoluteMouseReport pointer{REPORT_ID_MOUSE, 0, ABSOLUTE_MOUSE_MAX / 4, ABSOLUTE_MOUSE_MAX};
    RelativeMouseReport mouse{REPORT_ID_RELATIVE_MOUSE, 0, 0, 5, -3};
    KeyboardReport keys{REPORT_ID_KEYBOARD, 0, 0, {4, 0, 0, 0, 0}, 0};
    struct Row {
        const char* what;
        machine::WindowsInput input;
        bool moves;
        machine::ScreenPoint at; // where the cursor is after the report
    };
    // The rows run in order and share the cursor: a row that does not move it expects the previous
    // row's point. The absolute pointer spans x from -800 to 1280, so a quarter across gives -800
    // + 2080/4 = -280 and full height gives 1023. The mouse then adds (5, -3) to reach (-275,
    // 1020).
    const Row rows[] = {
        {"a pen in range: over the primary display",
         report("pen", &inRange, sizeof inRange),
         true,
         {640, 256}},
        {"a pen out of range: nothing", report("pen", &outOfRange, sizeof outOfRange), false, {640, 256}},
        {"the absolute pointer: over the virtual screen",
         report("pointer", &pointer, sizeof pointer),
         true,
         {-280, 1023}},
        {"a mouse: by its motion", report("mouse", &mouse, sizeof mouse), true, {-275, 1020}},
        {"the keyboard: nothing", report("keyboard", &keys, sizeof keys), false, {-275, 1020}},
        {"a pen report of another length: nothing",
         report("pen", &inRange, sizeof inRange - 1),
         false,
         {-275, 1020}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(desk::moveCursor(row.input), row.moves);
        const machine::ScreenPoint at = machine::Desktop::instance().cursorPos();
        EXPECT_EQ(at.x, row.at.x);
        EXPECT_EQ(at.y, row.at.y);
    }
}

// Boxes are half-open, so boxes that only share an edge do not overlap.
bool overlap(const desk::Box& a, const desk::Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// True when part lies wholly within whole; shared edges are allowed.
bool inside(const desk::Box& part, const desk::Box& whole) {
    return part.x >= whole.x && part.y >= whole.y && part.x + part.width <= whole.x + whole.width &&
           part.y + part.height <= whole.y + whole.height;
}

// Formats a box as "WxH at x,y" for failure messages.
std::string where(const desk::Box& b) {
    return std::to_string(b.width) + "x" + std::to_string(b.height) + " at " + std::to_string(b.x) + "," +
           std::to_string(b.y);
}

// At every size the surface keeps the tablet's shape, and the slider, the
// controls and their labels lie within the window, beside the surface and
// the slider's texts, none over another.
TEST(TabletLayout, EverySizeKeepsTheTabletsShapeAndItsPartsApart) {
    // Checks every surface height from the smallest to full size.
    for (int h = desk::kSmallestSurfaceHeight; h <= desk::kSurfaceHeight; ++h) {
        SCOPED_TRACE("a surface " + std::to_string(h) + " pixels high");
        const desk::TabletLayout l = desk::tabletLayout(h);
        // The window's own box at the origin, since the parts' boxes are measured against it.
        const desk::Box window{0, 0, l.window.width, l.window.height};
        ASSERT_EQ(l.surface.height, h);
        // Keeps width*MAX_Y - h*MAX_X within MAX_Y/2, meaning the width is h*MAX_X/MAX_Y rounded
        // to the nearest pixel.
        EXPECT_LE(std::abs(l.surface.width * TABLET_MAX_Y - h * TABLET_MAX_X), TABLET_MAX_Y / 2)
            << "a surface " << l.surface.width << " pixels wide";
        EXPECT_TRUE(inside(l.surface, window) && inside(l.slider, window));
        EXPECT_FALSE(overlap(l.surface, l.slider));
        // The last pixel maps to the tablet's far corner, so the whole coordinate range is
        // reachable.
        EXPECT_EQ(l.tabletX(l.surface.width - 1), TABLET_MAX_X);
        EXPECT_EQ(l.tabletY(l.surface.height - 1), TABLET_MAX_Y);
        // The slider's top is full pressure, and full pressure fills its whole height.
        EXPECT_EQ(l.pressureAtSlider(l.slider.y), TABLET_MAX_PRESSURE);
        EXPECT_EQ(l.sliderFill(TABLET_MAX_PRESSURE), l.slider.height);
        ASSERT_EQ(l.controls.size(), 14u);
        for (size_t i = 0; i < l.controls.size(); ++i) {
            const desk::Control& c = l.controls[i];
            SCOPED_TRACE(c.caption);
            // The button and its label's line (a baseline and the 13-pixel
            // line of the server's "fixed" font above it).
            const desk::Box withLabel{c.box.x, c.box.y, c.box.width, c.labelBaseline + 3 - c.box.y};
            EXPECT_TRUE(inside(withLabel, window)) << where(withLabel) << " in " << where(window);
            EXPECT_GE(c.box.x, l.textX) << "over the slider's texts";
            EXPECT_GT(c.box.y, l.hintBaseline) << "over the hint";
            // Each pair of controls is checked once.
            for (size_t j = i + 1; j < l.controls.size(); ++j)
                EXPECT_FALSE(overlap(c.box, l.controls[j].box)) << "over " << l.controls[j].caption;
        }
    }
}

// Below the program's window centred on displays of several sizes: the
// tablet window as large as the room there lets it be, up to full size,
// within the display and clear of the program's window where there is room
// for it, centred across.
TEST(TabletLayout, BelowTheProgramsWindowAsLargeAsTheRoomLetsItBe) {
    // Integer halving can leave the program's window a pixel off the true centre.
    auto centred = [](const desk::Box& display, int width, int height) {
        return desk::Box{(display.width - width) / 2, (display.height - height) / 2, width, height};
    };
    struct Row {
        const char* what;
        desk::Box display;
        desk::Box program;
        int surfaceHeight;
        bool clear; // of the program's window
        int y;
    };
    const desk::Box sxga{0, 0, 1280, 1024}, fullHd{0, 0, 1920, 1080}, qhd{0, 0, 2560, 1440},
        xga{0, 0, 1024, 768};
    // The program's window is 960x640, so on 1280x1024 its bottom is at 832. The tablet window
    // starts 4 pixels lower at 836 and fills the 188 pixels to the bottom; 1080 gives 864 and 216
    // the same way. At full size the window is 344 high and ends 4 pixels above a 40-pixel task
    // bar.
    const Row rows[] = {
        {"1280x1024: the 188 pixels below it, down to the display's bottom beside the notification area",
         sxga, centred(sxga, 960, 640), 164, true, 836},
        {"1920x1080: the 216 pixels below it", fullHd, centred(fullHd, 960, 640), 192, true, 864},
        {"2560x1440: full size, above the task bar", qhd, centred(qhd, 960, 640), desk::kSurfaceHeight, true,
         1440 - 40 - 4 - 344},
        {"1280x1024 without a program's window: full size, above the task bar",
         sxga,
         {},
         desk::kSurfaceHeight,
         true,
         1024 - 40 - 4 - 344},
        {"1024x768: no room below it, the smallest size over its lower part", xga, centred(xga, 960, 640),
         desk::kSmallestSurfaceHeight, false, 768 - 160},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The empty program box has zero size, so it cannot overlap a window lying within the
        // display.
        const desk::TabletLayout l = desk::tabletBelow(row.display, row.program);
        EXPECT_EQ(l.surface.height, row.surfaceHeight);
        EXPECT_TRUE(inside(l.window, row.display)) << where(l.window);
        EXPECT_EQ(!overlap(l.window, row.program), row.clear) << where(l.window);
        EXPECT_EQ(l.window.y, row.y);
        // Holds |2x + w - D| to at most 1, meaning horizontally centred to within a pixel of
        // rounding.
        EXPECT_LE(std::abs(2 * l.window.x + l.window.width - row.display.width), 1) << where(l.window);
    }
    // The calibration's targets in the bottom corners (their middles 65
    // pixels from the display's edges) stay in sight.
    const desk::TabletLayout l = desk::tabletBelow(sxga, centred(sxga, 960, 640));
    // A target's middle 65 pixels from the edge plus a 40-pixel margin keeps the window between x
    // 105 and 1175.
    EXPECT_GE(l.window.x, 65 + 40);
    EXPECT_LE(l.window.x + l.window.width, 1280 - 65 - 40);
}

} // namespace
