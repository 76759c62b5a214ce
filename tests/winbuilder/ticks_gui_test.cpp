// Ticked sliders and knobs built from layouts and painted on the display.
// FOX 1.6 paints one tick per tick spacing, however many that makes: the
// builder refuses the values that would keep the first paint from ending.
#include "fxwindowbuilder.h"
#include "support.h"
#include "xtest_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TicksOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        app = testAppOnDisplay();
        ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    }

    void TearDown() override { closeWindow(); }

    // Builds one widget element (named "w") into a shown window, returns the
    // builder's log, and waits until the widget has painted itself.
    std::string buildAndPaint(const std::string& element) {
        window = new FXMainWindow(app, "ticks", nullptr, nullptr, DECOR_ALL, 0, 0, 320, 160);
        builder = new FXWindowBuilder;
        builder->init(app, window, 0);
        builder->verbosity = 1;
        std::string xml = "<MainWindow>" + element + "</MainWindow>";
        EXPECT_EQ(builder->layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        std::string log = captureTrace([&] { EXPECT_TRUE(builder->build(window)); });
        builder->findWidget("w", widget);
        EXPECT_NE(widget, nullptr) << xml;
        if (widget == nullptr)
            return log;
        window->create();
        window->show(PLACEMENT_SCREEN);
        // FOX's windows have no background of their own: until the widget
        // has painted, its pixels are whatever the screen held (black here).
        // Painted, most of them are its background colour.
        auto painted = [&] {
            FXColor back = widget->getBackColor();
            return countPixels([&](FXColor c) { return c == back; }) * 2 >
                   widget->getWidth() * widget->getHeight();
        };
        xtestSettleUntil(app, painted);
        EXPECT_TRUE(painted());
        return log;
    }

    void closeWindow() {
        delete window;
        delete builder;
        window = nullptr;
        builder = nullptr;
        widget = nullptr;
        if (app != nullptr)
            app->runWhileEvents();
    }

    // Pixels of the widget, as the server shows them, that pass the test; only
    // the top row with topRowOnly (where a horizontal slider's top ticks are).
    template <class Test> int countPixels(Test test, bool topRowOnly = false) {
        FXImage image(app, nullptr, IMAGE_KEEP | IMAGE_OWNED, widget->getWidth(), widget->getHeight());
        image.create();
        {
            FXDCWindow dc(&image);
            dc.drawArea(widget, 0, 0, widget->getWidth(), widget->getHeight(), 0, 0);
        }
        image.restore();
        int count = 0;
        FXint rows = topRowOnly ? 1 : widget->getHeight();
        for (FXint y = 0; y < rows; ++y) {
            for (FXint x = 0; x < widget->getWidth(); ++x)
                count += test(image.getPixel(x, y));
        }
        return count;
    }

    // FOX paints a horizontal slider's top ticks as black columns, one
    // pixel wide, from its top edge down.
    int topTicks() {
        return countPixels([](FXColor c) { return c == FXRGB(0, 0, 0); }, true);
    }

    FXApp* app = nullptr;
    FXMainWindow* window = nullptr;
    FXWindowBuilder* builder = nullptr;
    FXWindow* widget = nullptr;
};

struct UnpaintableCase {
    const char* element;
    std::vector<std::string> attributes; // set in every order
};

// Without the refusal each of these paints for ever (or overruns the knob's
// stack) in at least one order of its attributes.
TEST_F(TicksOnDisplay, BuildingAndPaintingFinishWhateverTheAttributeOrder) {
    const UnpaintableCase cases[] = {
        // FOX's next tick past 2147483647 wraps below the range.
        {"Slider", {R"(range="0,2147483647")", R"(tick_del="100000000")", R"(style="TicksTop")"}},
        {"Slider", {R"(range="2147483000,2147483640")", R"(tick_del="100")", R"(style="TicksBottom")"}},
        // A billion ticks, the increment standing in for the spacing.
        {"Slider", {R"(range="0,1000000000")", R"(increment="1")", R"(style="TicksTop")"}},
        {"RealSlider", {R"(range="0,1")", R"(tick_del="1e-12")", R"(style="TicksTop")"}},
        {"RealSlider", {R"(range="0,1e300")", R"(tick_del="1")", R"(style="TicksBottom")"}},
        {"RealSlider", {R"(range="0,1")", R"(increment="1e-12")", R"(style="TicksTop")"}},
        // A spacing lost in the rounding of the bounds: 21 ticks that never move.
        {"RealSlider", {R"(range="1e20,1.000000000000001e20")", R"(tick_del="5000")", R"(style="TicksTop")"}},
        {"Knob", {R"(range="0,20000")", R"(tick_del="1")", R"(style="Ticks")"}},
    };
    for (const UnpaintableCase& c : cases) {
        std::vector<std::string> order = c.attributes;
        std::sort(order.begin(), order.end());
        do {
            std::string element = std::string("<") + c.element + R"( id="w" layout="FillX,FillY" )";
            for (const std::string& attribute : order)
                element += attribute + " ";
            element += "/>";
            SCOPED_TRACE(element);
            std::string log = buildAndPaint(element);
            EXPECT_NE(log.find("refused: too many ticks"), std::string::npos) << log;
            closeWindow();
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

struct SaneCase {
    const char* element;
    int ticks;
};

TEST_F(TicksOnDisplay, ASaneTickedRangeShowsItsTicks) {
    const SaneCase cases[] = {
        {R"(<Slider id="w" layout="FillX" style="TicksTop" range="0,10" tick_del="2"/>)", 6},
        // Near the top of the int range, the step past the last tick still fits.
        {R"(<Slider id="w" layout="FillX" style="TicksTop" range="2147483000,2147483500" tick_del="100"/>)",
         6},
        {R"(<Slider id="w" layout="FillX" style="TicksTop" range="0,20" increment="5"/>)", 5},
        {R"(<RealSlider id="w" layout="FillX" style="TicksTop" range="0,1" tick_del="0.25"/>)", 5},
        {R"(<RealSlider id="w" layout="FillX" style="TicksTop" range="-1,1" increment="0.2"/>)", 11},
    };
    for (const SaneCase& c : cases) {
        SCOPED_TRACE(c.element);
        std::string log = buildAndPaint(c.element);
        ASSERT_NE(widget, nullptr);
        xtestSettleUntil(app, [&] { return topTicks() == c.ticks; });
        EXPECT_EQ(topTicks(), c.ticks);
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        closeWindow();
    }
}

} // namespace
