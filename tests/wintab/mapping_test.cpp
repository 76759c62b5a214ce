// Target display and coordinate mapping.
#include "wintab_fixture.h"

#include <climits>
#include <cstring>
#include <string>

using namespace wintab_test;

namespace {

class MappingTest : public WintabTest {
  protected:
    // A context record with the display geometry of the current desktop and
    // setting, as an open would make it.
    wtctx make(const LOGCONTEXTW& lc) {
        // Zeroed first, so every field the display setup leaves alone is 0, map included; tests
        // that need map set it themselves.
        wtctx ctx;
        std::memset(&ctx, 0, sizeof(ctx));
        ctx.logctx = lc;
        wtctx_display_init(&ctx);
        return ctx;
    }
};

// display() takes left, top, right and bottom, so the primary spans 0 to 1920 across and 0 to 1080
// down.
const machine::Display kPrimary = display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true);

// Input y runs down the screen while output y counts up from the output origin. In "centre", x
// 16384 of 32768 is half of 1920, giving 960, and y 8192 is a quarter: screen 270, output 1080 −
// 270 = 810. A negative output extent reverses that axis (y 270; mirrored x 1920 − 480 = 1440),
// while screen points stay where they were.
TEST_F(MappingTest, SystemMapping) {
    const struct {
        const char* what;
        LONG in_org_x, in_ext_x, in_ext_y, out_org_x, out_org_y, out_ext_x, out_ext_y;
        LONG x, y;
        POINT out, screen;
    } cases[] = {
        {"centre", 0, 32768, 32768, 0, 0, 1920, 1080, 16384, 8192, {960, 810}, {960, 270}},
        {"output y downward", 0, 32768, 32768, 0, 0, 1920, -1080, 16384, 8192, {960, 270}, {960, 270}},
        {"output x mirrored", 0, 32768, 32768, 0, 0, -1920, 1080, 8192, 0, {1440, 1080}, {480, 0}},
        {"origins", 0, 32768, 32768, 100, -50, 1920, 1080, 0, 32768, {100, -50}, {0, 1080}},
        {"input origin", 1000, 32768, 32768, 0, 0, 1920, 1080, 1000, 0, {0, 1080}, {0, 0}},
        {"zero input extent", 0, 0, 0, 7, 9, 1920, 1080, 16384, 8192, {7, 9}, {0, 0}},
        {"large extents, 64-bit products",
         0,
         2000000000,
         2000000000,
         0,
         0,
         2000000000,
         2000000000,
         1000000000,
         500000000,
         {1000000000, 1500000000},
         {960, 270}},
        {"extremes saturate",
         INT_MIN,
         INT_MAX,
         INT_MAX,
         INT_MAX,
         0,
         INT_MAX,
         1,
         INT_MAX,
         0,
         {INT_MAX, 1},
         {3840, 0}},
    };
    machine::Desktop::instance().setDisplays({kPrimary});
    // In "large extents" the product 1000000000 × 2000000000 needs 64 bits before dividing back to
    // 1000000000. In "extremes" the input offset INT_MAX − INT_MIN exceeds the extent: output x
    // stops at INT_MAX and screen x reaches 3840, twice the display width. A zero input extent
    // gives the output origin and screen 0,0.
    for (const auto& c : cases) {
        LOGCONTEXTW lc = systemContext();
        lc.lcInOrgX = c.in_org_x;
        lc.lcInExtX = c.in_ext_x;
        lc.lcInExtY = c.in_ext_y;
        lc.lcOutOrgX = c.out_org_x;
        lc.lcOutOrgY = c.out_org_y;
        lc.lcOutExtX = c.out_ext_x;
        lc.lcOutExtY = c.out_ext_y;
        wtctx ctx = make(lc);
        POINT out{}, screen{};
        map_system_context(&ctx, c.x, c.y, &out, &screen);
        EXPECT_EQ(out.x, c.out.x) << c.what;
        EXPECT_EQ(out.y, c.out.y) << c.what;
        EXPECT_EQ(screen.x, c.screen.x) << c.what;
        EXPECT_EQ(screen.y, c.screen.y) << c.what;
    }
}

// The output covers the whole virtual screen and the input only the target display. In the first
// case the virtual screen is 3840 wide and DISPLAY2 starts at 1920, so x 0 lands on screen 1920,
// output 1920/3840 × 32768 = 16384. With a monitor above, the height is 2160, and the primary's
// top edge gives output y 1080/2160 × 32768 = 16384.
TEST_F(MappingTest, DigitizingMappingCoversTheTargetsShareOfTheVirtualScreen) {
    const struct {
        const char* what;
        std::vector<machine::Display> displays;
        const char* target;
        LONG x, y;
        POINT out, screen;
    } cases[] = {
        {"right of the primary, left edge",
         {kPrimary, display("\\\\.\\DISPLAY2", 1920, 0, 3840, 1080, false)},
         "\\\\.\\DISPLAY2",
         0,
         32768,
         {16384, 0},
         {1920, 1080}},
        {"right of the primary, right edge",
         {kPrimary, display("\\\\.\\DISPLAY2", 1920, 0, 3840, 1080, false)},
         "\\\\.\\DISPLAY2",
         32768,
         0,
         {32768, 32768},
         {3840, 0}},
        {"left of the primary",
         {kPrimary, display("\\\\.\\DISPLAY2", -1920, 0, 0, 1080, false)},
         "\\\\.\\DISPLAY2",
         16384,
         16384,
         {8192, 16384},
         {-960, 540}},
        {"primary, with a monitor on its left",
         {kPrimary, display("\\\\.\\DISPLAY2", -1920, 0, 0, 1080, false)},
         "\\\\.\\DISPLAY1",
         0,
         0,
         {16384, 32768},
         {0, 0}},
        {"primary below a monitor above it: the lower half",
         {kPrimary, display("\\\\.\\DISPLAY2", 0, -1080, 1920, 0, false)},
         "\\\\.\\DISPLAY1",
         0,
         32768,
         {0, 0},
         {0, 1080}},
        {"primary below a monitor above it, top edge",
         {kPrimary, display("\\\\.\\DISPLAY2", 0, -1080, 1920, 0, false)},
         "\\\\.\\DISPLAY1",
         0,
         0,
         {0, 16384},
         {0, 0}},
        {"the monitor above the primary: the upper half",
         {kPrimary, display("\\\\.\\DISPLAY2", 0, -1080, 1920, 0, false)},
         "\\\\.\\DISPLAY2",
         32768,
         32768,
         {32768, 16384},
         {1920, 0}},
    };
    for (const auto& c : cases) {
        // Displays and target are set before make, because the display setup reads both when the
        // record is built.
        machine::Desktop::instance().setDisplays(c.displays);
        setTargetDisplay(c.target);
        LOGCONTEXTW lc = systemContext();
        lc.lcOutExtX = lc.lcOutExtY = 32768;
        wtctx ctx = make(lc);
        POINT out{}, screen{};
        map_digitizing_context(&ctx, c.x, c.y, &out, &screen);
        EXPECT_EQ(out.x, c.out.x) << c.what;
        EXPECT_EQ(out.y, c.out.y) << c.what;
        EXPECT_EQ(screen.x, c.screen.x) << c.what;
        EXPECT_EQ(screen.y, c.screen.y) << c.what;
    }
}

// Built without make, so display and virtual sizes are all zero; the mapping gives the output
// origin and screen 0,0 rather than dividing by a zero size.
TEST_F(MappingTest, EmptyVirtualScreenMapsToTheOutputOrigin) {
    wtctx ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.logctx = systemContext();
    ctx.logctx.lcOutOrgX = 5;
    ctx.logctx.lcOutOrgY = 6;
    POINT out{}, screen{};
    map_digitizing_context(&ctx, 16384, 16384, &out, &screen);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 6);
    EXPECT_EQ(screen.x, 0);
    EXPECT_EQ(screen.y, 0);
}

// wtctx_map_report clamps each coordinate to the device's maximum before mapping through ctx.map,
// set here because make leaves it null. 65535 becomes 17920 and maps to 1920, half the maximum
// gives 960, and a maximum of 0 gives 0,0.
TEST_F(MappingTest, ReportCoordinatesAreClampedToTheDevicesMaxima) {
    machine::Desktop::instance().setDisplays({kPrimary});
    wtctx ctx = make(systemContext());
    ctx.map = map_system_context;
    const struct {
        DWORD x, y, max_x, max_y;
        POINT screen;
    } cases[] = {
        {17920, 10240, 17920, 10240, {1920, 1080}},
        {65535, 65535, 17920, 10240, {1920, 1080}},
        {8960, 5120, 17920, 10240, {960, 540}},
        {100, 100, 0, 0, {0, 0}}, // a device without extents maps to the origin
    };
    for (const auto& c : cases) {
        POINT out{}, screen{};
        wtctx_map_report(&ctx, c.x, c.y, c.max_x, c.max_y, &out, &screen);
        EXPECT_EQ(screen.x, c.screen.x) << c.x;
        EXPECT_EQ(screen.y, c.screen.y) << c.y;
    }
}

// Whatever display is chosen, the virtual rectangle stays the union of both: left 0, top −200,
// width 3200, height 1080 + 200 = 1280. The name must match in letter case, an unknown name falls
// back to the primary, and length 12 is the name's characters with no terminator.
TEST_F(MappingTest, TargetDisplaySetting) {
    const machine::Display second = display("\\\\.\\DISPLAY2", 1920, -200, 3200, 824, false);
    // 127 characters are still read whole; 200 are more than can be read, so that setting falls
    // back to the primary.
    const std::string longName(127, 'D');
    const std::string tooLong(200, 'D');
    const struct {
        const char* what;
        const char* value; // null: no value
        DWORD length;      // 0: with its terminator
        RECT expected;
    } cases[] = {
        {"the named display", "\\\\.\\DISPLAY2", 0, {1920, -200, 3200, 824}},
        {"no value: the primary", nullptr, 0, {0, 0, 1920, 1080}},
        {"another letter case: the primary", "\\\\.\\display2", 0, {0, 0, 1920, 1080}},
        {"not attached: the primary", "\\\\.\\DISPLAY7", 0, {0, 0, 1920, 1080}},
        {"stored without a terminator", "\\\\.\\DISPLAY2", 12, {1920, -200, 3200, 824}},
        {"127 characters: read whole, no match", longName.c_str(), 127, {0, 0, 1920, 1080}},
        {"too long to read: the primary", tooLong.c_str(), 0, {0, 0, 1920, 1080}},
    };
    machine::Desktop::instance().setDisplays({kPrimary, second});
    for (const auto& c : cases) {
        setTargetDisplay(c.value, c.length);
        wtctx ctx = make(systemContext());
        EXPECT_EQ(ctx.display_left, c.expected.left) << c.what;
        EXPECT_EQ(ctx.display_top, c.expected.top) << c.what;
        EXPECT_EQ(ctx.display_width, c.expected.right - c.expected.left) << c.what;
        EXPECT_EQ(ctx.display_height, c.expected.bottom - c.expected.top) << c.what;
        EXPECT_EQ(ctx.virtual_x, 0) << c.what;
        EXPECT_EQ(ctx.virtual_y, -200) << c.what;
        EXPECT_EQ(ctx.virtual_width, 3200) << c.what;
        EXPECT_EQ(ctx.virtual_height, 1280) << c.what;
    }

    wintab_config* config = nullptr;
    // Loaded directly, the configuration keeps the 127-character name complete.
    setTargetDisplay(longName.c_str(), 127);
    config = wintab_config_load();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(std::string(config->target_display), longName);
    wintab_config_release(config);
}

// Only a system extent equal to the primary's 1920 by 1080 gives the system mapping. A larger
// extent on either axis, or the exact name xawWintabDevice, gives the digitizing one; the same
// name in other letter case does not.
TEST_F(MappingTest, OpenChoosesTheMappingByDisplaySizeAndName) {
    machine::Desktop::instance().setDisplays({kPrimary});
    const struct {
        const wchar_t* name;
        int sys_ext_x, sys_ext_y;
        wtctx_map_fn expected;
    } cases[] = {
        {L"app", 1920, 1080, map_system_context},
        {L"app", 3840, 1080, map_digitizing_context},
        {L"app", 1920, 1200, map_digitizing_context},
        {L"xawWintabDevice", 1920, 1080, map_digitizing_context},
        {L"xawwintabdevice", 1920, 1080, map_system_context},
    };
    for (const auto& c : cases) {
        LOGCONTEXTW lc = systemContext(c.name);
        lc.lcSysExtX = c.sys_ext_x;
        lc.lcSysExtY = c.sys_ext_y;
        HCTX h = WTOpenW(nullptr, &lc, TRUE);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ctxOf(h)->map, c.expected) << c.sys_ext_x << "x" << c.sys_ext_y;
        EXPECT_TRUE(WTClose(h));
    }
}

} // namespace
