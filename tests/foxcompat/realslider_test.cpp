// FOX 1.7's real slider granularity on FOX 1.6, headless: where values land,
// which granularities are refused, and that FOX's own handlers (keys, wheel,
// value and range messages) land on the granularity before the target hears
// of the value.
#include <fxrealslider_compat.h>
#include <fxkeys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace FX;

// What the target was told, and the slider's value at that moment.
struct Heard {
    FXuint type;
    FXdouble told;
    FXdouble value;
};

class RecordingTarget : public FXObject {
  public:
    long handle(FXObject* sender, FXSelector sel, void* ptr) override {
        FXuint type = FXSELTYPE(sel);
        if (type == SEL_CHANGED || type == SEL_COMMAND) {
            heard.push_back(
                {type, *static_cast<FXdouble*>(ptr), static_cast<FXRealSlider*>(sender)->getValue()});
            return 1;
        }
        return 0; // keys and buttons are the slider's
    }
    std::vector<Heard> heard;
};

class RealSliderCompat : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app = new FXApp("foxcompat-test", "Yarvo"); }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        window = new FXMainWindow(app, "slider");
        slider = new FXRealSliderCompat(window, &target, 1);
    }
    void TearDown() override { delete window; }

    static FXApp* app;
    FXMainWindow* window = nullptr;
    FXRealSliderCompat* slider = nullptr;
    RecordingTarget target;
};

FXApp* RealSliderCompat::app = nullptr;

TEST_F(RealSliderCompat, IsARealSliderToFoxsClassChecks) {
    EXPECT_TRUE(slider->isMemberOf(FXMETACLASS(FXRealSlider)));
    EXPECT_TRUE(slider->isMemberOf(FXMETACLASS(FXRealSliderCompat)));
    EXPECT_STREQ(slider->getClassName(), "FXRealSliderCompat");
    EXPECT_EQ(slider->getGranularity(), 0.0);
}

struct SnapCase {
    FXdouble low, high, granularity, value, expected;
};

TEST_F(RealSliderCompat, SetValueLandsOnTheNearestMultipleWithinTheRange) {
    const SnapCase cases[] = {
        {0, 1, 0, 0.3, 0.3},                                    // no granularity
        {0, 1, 0.25, 0.3, 0.25},                                // down
        {0, 1, 0.25, 0.38, 0.5},                                // up
        {0, 1, 0.25, 0.125, 0.25},                              // half way goes away from zero
        {-1, 1, 0.25, -0.3, -0.25},                             // below zero
        {0, 1, 0.25, 7, 1},                                     // clamped first
        {0.1, 0.9, 0.25, 0.05, 0.25},                           // the nearest lies below the range
        {0.1, 0.9, 0.25, 0.95, 0.75},                           // ... above it
        {0.3, 0.45, 0.25, 0.4, 0.4},                            // no multiple in the range: clamped only
        {0.3, 0.45, 0.25, 0.2, 0.3},  {0, 1, 1e-320, 0.3, 0.3}, // more steps than a double tells apart
        {0, 10, 3, 4.4, 3},
    };
    for (const SnapCase& c : cases) {
        slider->setRange(c.low, c.high);
        slider->setGranularity(c.granularity);
        slider->setValue(c.value);
        EXPECT_DOUBLE_EQ(slider->getValue(), c.expected)
            << c.low << ".." << c.high << " by " << c.granularity << ": " << c.value;
    }
    EXPECT_TRUE(target.heard.empty());
    slider->setRange(0, 1);
    slider->setGranularity(0.25);
    slider->setValue(0.8, TRUE);
    ASSERT_EQ(target.heard.size(), 1u);
    EXPECT_EQ(target.heard[0].told, 0.75);
}

TEST_F(RealSliderCompat, ANegativeOrNonFiniteGranularityIsRefused) {
    const FXdouble inf = std::numeric_limits<FXdouble>::infinity();
    const FXdouble nan = std::numeric_limits<FXdouble>::quiet_NaN();
    for (FXdouble refused : {-1.0, -1e-300, inf, -inf, nan}) {
        slider->setGranularity(0.5);
        slider->setGranularity(refused);
        EXPECT_EQ(slider->getGranularity(), 0.5) << refused;
    }
    slider->setGranularity(0);
    EXPECT_EQ(slider->getGranularity(), 0.0);
}

TEST_F(RealSliderCompat, ANewGranularityMovesNothingUntilTheValueChanges) {
    slider->setValue(0.3);
    slider->setGranularity(0.25);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.3);
    EXPECT_TRUE(target.heard.empty());
}

// FOX 1.6 moves the value inside its own handlers and tells the target from
// there; the target must hear only values on the granularity.
TEST_F(RealSliderCompat, FoxsHandlersLandOnTheGranularityBeforeTheTargetHears) {
    slider->setRange(0, 2);
    slider->setValue(0);
    slider->setIncrement(0.3);
    slider->setGranularity(0.25);

    FXEvent key{};
    key.type = SEL_KEYPRESS;
    key.code = KEY_Right;
    slider->handle(this->window, FXSEL(SEL_KEYPRESS, 0), &key);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.25);

    FXEvent wheel{};
    wheel.type = SEL_MOUSEWHEEL;
    wheel.code = 120;
    slider->handle(this->window, FXSEL(SEL_MOUSEWHEEL, 0), &wheel);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.5);

    FXdouble asked = 1.4;
    slider->handle(this->window, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALVALUE), &asked);
    EXPECT_DOUBLE_EQ(slider->getValue(), 1.5);

    FXdouble range[2] = {0, 1.2};
    slider->handle(this->window, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALRANGE), range);
    EXPECT_DOUBLE_EQ(slider->getValue(), 1.0);

    ASSERT_FALSE(target.heard.empty());
    for (const Heard& h : target.heard) {
        EXPECT_EQ(std::fmod(h.told, 0.25), 0.0) << "told " << h.told;
        EXPECT_EQ(h.value, h.told);
    }
    // The slider's target is its own again.
    EXPECT_EQ(slider->getTarget(), &target);
}

} // namespace
