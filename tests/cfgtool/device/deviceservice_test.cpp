// The device service's apply of the settings text: the configuration it
// rebuilds and the button slots it replaces.
#include "deviceservice.h"

#include "cfgtool/log/logged_test.h"

#include <tinyxml2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// A settings document holding only the given elements.
std::string settings(const std::string& body) {
    // Wraps the body in the Settings root; an empty body gives a root with no children, which the
    // apply reads as every element missing.
    return "<Settings>" + body + "</Settings>";
}

// What a function did to the service that holds it, in order.
class RecordingFunction : public ButtonFunction {
  public:
    // The events vector is held by reference and the destructor writes to it, so it must outlive
    // every RecordingFunction; the tests pass the service itself as the expected state.
    RecordingFunction(std::vector<std::string>& events, const HidDeviceState* expected, std::string tag)
        : events(events), expected(expected), tag(std::move(tag)) {}
    // Recording the deletion lets a test see where the service deletes an old function relative to
    // the pop it sends through it.
    ~RecordingFunction() override { events.push_back(tag + " deleted"); }
    void push(HidDeviceState& devices) override { record("push", devices); }
    void pop(HidDeviceState& devices) override { record("pop", devices); }

  private:
    // A call on any state but the expected one gets a suffix, so an exact comparison of the event
    // list fails when the service passes the wrong object.
    void record(const char* what, HidDeviceState& devices) {
        events.push_back(tag + " " + what + (&devices == expected ? "" : " on another device state"));
    }
    std::vector<std::string>& events;
    const HidDeviceState* expected;
    std::string tag;
};

class Apply : public cfgtest::LoggedTest {
  protected:
    // The service's own digitizerConfig is both the target of the apply and what config() reads
    // back, so each test sees the result in place.
    void apply(const std::string& text) { service.applyDigitizerConfig(FXString(text.c_str()), config()); }
    DigitizerConfig& config() { return service.digitizerConfig; }

    // Outlives the service, whose destructor deletes the recording functions.
    std::vector<std::string> events;
    DeviceService service;
};

TEST_F(Apply, EveryFieldFromAFullSettingsText) {
    apply(settings(
        "<TouchFlags>6</TouchFlags><WindowsInkEnabled>True</WindowsInkEnabled>"
        "<TabletRotation>2</TabletRotation><PressureDamping>3</PressureDamping>"
        "<PressureDampingMaxValue>10</PressureDampingMaxValue><PressureMaxValue>192</PressureMaxValue>"
        "<CalibrationValid>True</CalibrationValid><PenType>1</PenType>"
        "<PressureRatio>0.25</PressureRatio><ExtendedPressureValue>4096</ExtendedPressureValue>"
        "<Calibration><Source>1000:500, 17000:600, 16900:9700, 900:9600</Source>"
        "<Target>896:512, 17024:512, 17024:9728, 896:9728</Target></Calibration>"));
    const DigitizerConfig& c = config();
    EXPECT_EQ(c.touchFlags, 6);
    // The dynamic flags take the touch flags with the pen-active bit cleared and keep that bit
    // from before; starting from 0, the 6 here leaves 2.
    EXPECT_EQ(c.dynamicTouchFlags, 2);
    EXPECT_EQ(c.windowsInkEnabled, 1);
    EXPECT_EQ(c.tabletRotation, 2);
    EXPECT_EQ(c.pressureDamping, 3);
    EXPECT_EQ(c.pressureDampingMaxValue, 10);
    EXPECT_EQ(c.pressureMaxValue, 192);
    EXPECT_EQ(c.calibrationValid, 1);
    EXPECT_EQ(c.penType, 1);
    EXPECT_EQ(c.pressureRatio, 0.25);
    EXPECT_EQ(c.extendedPressureValue, 4096);
    // The control point (0.3, 0.7); the curve's middle is at 0.6.
    ASSERT_EQ(c.pressureCurve.count, 3);
    // PressureDamping 3 over PressureDampingMaxValue 10 gives x = 0.3 and y = 1 - 0.3; with the
    // end point (1, 1), the quadratic's middle is 0.5 * 0.7 + 0.25 * 1 = 0.6, which also needs the
    // first point's y to be 0.
    EXPECT_DOUBLE_EQ(c.pressureCurve.points[1].x, 0.3);
    EXPECT_DOUBLE_EQ(c.pressureCurve.points[1].y, 0.7);
    EXPECT_EQ(c.pressureCurve.points[2].x, 1.0);
    EXPECT_EQ(c.pressureCurve.points[2].y, 1.0);
    EXPECT_DOUBLE_EQ(evalBezier(c.pressureCurve, 0.5).y, 0.6);
    // The source points are captures, the targets the marks.
    EXPECT_EQ(c.calibration.source[1].x, 17000);
    EXPECT_EQ(c.calibration.target[1].x, 17024);
    // The transform maps each source capture onto its target mark: the third capture 16900:9700
    // lands exactly on the third mark 17024:9728.
    const CalibrationPoint corner = c.calibration.mapPoint(16900, 9700);
    EXPECT_EQ(corner.x, 17024);
    EXPECT_EQ(corner.y, 9728);
}

TEST_F(Apply, MissingElementsReadAsEmpty) {
    apply(settings(""));
    const DigitizerConfig& c = config();
    EXPECT_EQ(c.touchFlags, 0);
    EXPECT_EQ(c.windowsInkEnabled, 0);
    EXPECT_EQ(c.calibrationValid, 0);
    EXPECT_EQ(c.pressureMaxValue, 0);
    EXPECT_EQ(c.extendedPressureValue, 0);
    // A missing PressureRatio falls back to 0.6 rather than 0; the BooleansRatiosAndNumbers table
    // shows the same fallback for 0, empty text and -0.0.
    EXPECT_EQ(c.pressureRatio, 0.6);
    // A damping denominator of 0 leaves the control point not finite; the
    // pen pipeline turns such a curve output into 0.
    EXPECT_EQ(c.pressureDampingMaxValue, 0);
    EXPECT_EQ(c.pressureCurve.count, 3);
    EXPECT_TRUE(std::isnan(c.pressureCurve.points[1].x));
    // No calibration points: the transform is degenerate and not applied.
    EXPECT_FALSE(c.calibration.applicable());
    // Even a disabled slot gets a function object, so after any successful apply no slot pointer
    // is null.
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        EXPECT_EQ(c.buttons[slot].functionId, FUNCTION_DISABLED);
        EXPECT_NE(service.buttonFunctions[slot], nullptr);
    }
    const std::string out = log();
    // Each missing element logs its own "not found" line; Target and Button10 show that nested
    // calibration elements and the last button slot are checked too.
    for (const char* line :
         {"] TouchFlags element not found, create one\n", "] Target element not found, create one\n",
          "] Button10 element not found, create one\n",
          "] calibration points are degenerate, calibration not applied\n"})
        EXPECT_THAT(out, HasSubstr(line));
}

// The cases pin down the parsing rules: only "True" in some letter case reads as 1, leading blanks
// and trailing junk are tolerated, overflowing numbers clamp to the int range, and a ratio of zero
// falls back to 0.6.
TEST_F(Apply, BooleansRatiosAndNumbers) {
    struct Case {
        const char* element;
        const char* text; // null: the element is missing
        // A pointer to member lets one table cover several int fields; a null pointer means the
        // case checks pressureRatio instead.
        int DigitizerConfig::*intField;
        int intValue;
        double ratio; // for PressureRatio
    };
    const Case cases[] = {
        {"WindowsInkEnabled", "TRUE", &DigitizerConfig::windowsInkEnabled, 1, 0},
        {"WindowsInkEnabled", "true", &DigitizerConfig::windowsInkEnabled, 1, 0},
        {"WindowsInkEnabled", "yes", &DigitizerConfig::windowsInkEnabled, 0, 0},
        {"WindowsInkEnabled", "1", &DigitizerConfig::windowsInkEnabled, 0, 0},
        {"WindowsInkEnabled", "", &DigitizerConfig::windowsInkEnabled, 0, 0},
        {"WindowsInkEnabled", nullptr, &DigitizerConfig::windowsInkEnabled, 0, 0},
        {"CalibrationValid", "True", &DigitizerConfig::calibrationValid, 1, 0},
        {"CalibrationValid", "False", &DigitizerConfig::calibrationValid, 0, 0},
        {"CalibrationValid", "yes", &DigitizerConfig::calibrationValid, 0, 0},
        {"TabletRotation", " 3", &DigitizerConfig::tabletRotation, 3, 0},
        {"PressureMaxValue", "99999999999", &DigitizerConfig::pressureMaxValue, 2147483647, 0},
        {"PressureDamping", "-99999999999", &DigitizerConfig::pressureDamping, -2147483647 - 1, 0},
        {"PenType", "2x", &DigitizerConfig::penType, 2, 0},
        {"ExtendedPressureValue", "-1", &DigitizerConfig::extendedPressureValue, -1, 0},
        {"PressureRatio", "0", nullptr, 0, 0.6},
        {"PressureRatio", "", nullptr, 0, 0.6},
        {"PressureRatio", nullptr, nullptr, 0, 0.6},
        {"PressureRatio", "0.25", nullptr, 0, 0.25},
        {"PressureRatio", "-0.0", nullptr, 0, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + (c.text != nullptr ? c.text : "(missing)"));
        // Start from values the case must overwrite.
        config().windowsInkEnabled = config().calibrationValid = 7;
        config().pressureRatio = 9.0;
        // A null text leaves the element out entirely, while an empty text writes an empty
        // element; the table expects the same result for both.
        const std::string element =
            c.text != nullptr ? "<" + std::string(c.element) + ">" + c.text + "</" + c.element + ">" : "";
        apply(settings(element));
        if (c.intField != nullptr)
            EXPECT_EQ(config().*c.intField, c.intValue);
        else
            EXPECT_EQ(config().pressureRatio, c.ratio);
    }
}

TEST_F(Apply, TouchFlagsKeepThePenActiveBit) {
    struct Case {
        const char* text;
        uint8_t dynamicBefore;
        uint8_t touchFlags;
        uint8_t dynamicAfter;
    };
    const Case cases[] = {
        {"7", 0, 7, 3},
        {"7", DYNAMIC_TOUCH_PEN_ACTIVE, 7, 7}, // the pen is active: the worker still owes the release
        {"3", DYNAMIC_TOUCH_PEN_ACTIVE | 3, 3, 7},
        {"0", DYNAMIC_TOUCH_PEN_ACTIVE, 0, DYNAMIC_TOUCH_PEN_ACTIVE},
        {"4", 0, 4, 0},
        {"263", 0, 7, 3}, // only the low byte counts
        {"-1", 0, 0xFF, 0xFB},
        {"99999999999", 0, 0xFF, 0xFB},
        {"", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case sets the bit state the apply must keep or drop, since the apply rewrites
        // dynamicTouchFlags from both the old value and the new text.
        config().dynamicTouchFlags = c.dynamicBefore;
        apply(settings(std::string("<TouchFlags>") + c.text + "</TouchFlags>"));
        EXPECT_EQ(config().touchFlags, c.touchFlags);
        EXPECT_EQ(config().dynamicTouchFlags, c.dynamicAfter);
    }
}

// 99999999999 and its negative clamp to INT_MAX and INT_MIN, missing pairs read as 0, and with
// only one target point the transform is not applicable.
TEST_F(Apply, PointListsWithHugeOrMissingNumbers) {
    apply(settings(
        "<Calibration><Source>99999999999:-99999999999, 5:6</Source><Target>1:2</Target></Calibration>"));
    const PerspectiveTransform& t = config().calibration;
    EXPECT_EQ(t.source[0].x, 2147483647);
    EXPECT_EQ(t.source[0].y, -2147483647 - 1);
    EXPECT_EQ(t.source[1].x, 5);
    EXPECT_EQ(t.source[2].x, 0);
    EXPECT_EQ(t.source[3].y, 0);
    EXPECT_EQ(t.target[0].y, 2);
    EXPECT_EQ(t.target[1].x, 0);
    EXPECT_FALSE(t.applicable());
}

// The label a slot's function gives for this settings element, made the
// way the apply makes it.
TEST_F(Apply, ButtonTypesSelectFunctions) {
    // The table is indexed by slot, so entry k becomes the attributes of the Button<k> element.
    struct Case {
        const char* attributes; // of Button<slot>; null: no element
        int functionId;
        const char* label; // the function's detail text, no translator installed
    };
    // Keystroke key numbers, lowest byte first: first modifier, second modifier, key.
    const Case cases[BUTTON_SLOT_COUNT] = {
        {"type=\"Mouse Left Click\"", FUNCTION_MOUSE_LEFT_CLICK, " "},
        {"type=\"Mouse Right Click\"", FUNCTION_MOUSE_RIGHT_CLICK, " "},
        {"type=\"Keystroke ...\" key=\"1900768\"", FUNCTION_KEYSTROKE, "LeftCtrl + 'Z'"}, // E0, none, 1D
        {"type=\"Mouse\"", FUNCTION_DISABLED, " "},                          // a submenu row never matches
        {"type=\"mouse left click\"", FUNCTION_DISABLED, " "},
        {"key=\"4\"", FUNCTION_DISABLED, " "},
        {nullptr, FUNCTION_DISABLED, " "},
        {"type=\"Keystroke ...\" key=\"319968\"", FUNCTION_KEYSTROKE, "LeftCtrl + LeftShift + 'A'"}, // E0, E1, 04
        {"type=\"Undo\"", FUNCTION_UNDO, " "},
        {"type=\"Redo\"", FUNCTION_REDO, " "},
        {"type=\"Mouse Middle Click\"", FUNCTION_MOUSE_MIDDLE_CLICK, " "},
    };
    // Slot 6 has null attributes and gets no element at all, which must still end up disabled.
    std::string buttons;
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot)
        if (cases[slot].attributes != nullptr)
            buttons += "<Button" + std::to_string(slot) + " " + cases[slot].attributes + "/>";
    apply(settings("<Buttons>" + buttons + "</Buttons>"));
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        const Case& c = cases[slot];
        EXPECT_EQ(config().buttons[slot].functionId, c.functionId);
        ASSERT_NE(service.buttonFunctions[slot], nullptr);
        // The slot's label is the name its new function gives, so the apply copies name() into the
        // configuration.
        EXPECT_EQ(config().buttons[slot].label, service.buttonFunctions[slot]->name());
        // The slot's element, key included, reached the factory.
        EXPECT_STREQ(config().buttons[slot].label.text(), c.label);
    }
}

TEST_F(Apply, AHeldSlotIsReleasedThroughItsOldFunctionFirst) {
    apply(settings(""));
    const int held = BUTTON_SLOT_PEN_BARREL;
    const int idle = 2;
    // The service owns the slot pointers, so the function the first apply created is deleted
    // before a recorder takes its place.
    delete service.buttonFunctions[held];
    service.buttonFunctions[held] = new RecordingFunction(events, &service, "held");
    delete service.buttonFunctions[idle];
    service.buttonFunctions[idle] = new RecordingFunction(events, &service, "idle");
    // A set pressed flag makes the next apply send pop through the old function before deleting
    // it, then clear the flag.
    service.buttonPressed[held] = 1;

    // Button9 configures the held slot, as the Undo check below shows; the idle slot's recorder is
    // only deleted, with no pop.
    apply(settings("<Buttons><Button9 type=\"Undo\"/></Buttons>"));
    EXPECT_EQ(events, (std::vector<std::string>{"idle deleted", "held pop", "held deleted"}));
    EXPECT_EQ(service.buttonPressed[held], 0);
    EXPECT_EQ(config().buttons[held].functionId, FUNCTION_UNDO);
    ASSERT_NE(service.buttonFunctions[held], nullptr);

    // Released once: a second apply pops nothing.
    events.clear();
    // The pressed flag is now 0, so replacing this slot's recorder must produce only its deletion,
    // with no second pop.
    delete service.buttonFunctions[held];
    service.buttonFunctions[held] = new RecordingFunction(events, &service, "again");
    apply(settings(""));
    EXPECT_EQ(events, (std::vector<std::string>{"again deleted"}));
}

// A slot can be marked pressed while it holds no function; the apply has nothing to pop, yet it
// must clear the flag and fill the slot.
TEST_F(Apply, AHeldSlotWithoutAFunctionIsClearedAndFilled) {
    // Before the first apply the slots hold no functions.
    for (ButtonFunction* function : service.buttonFunctions)
        EXPECT_EQ(function, nullptr);
    service.buttonPressed[0] = 1;
    service.buttonPressed[BUTTON_SLOT_PEN_ERASER] = 1;
    apply(settings("<Buttons><Button0 type=\"Redo\"/></Buttons>"));
    EXPECT_EQ(service.buttonPressed[0], 0);
    EXPECT_EQ(service.buttonPressed[BUTTON_SLOT_PEN_ERASER], 0);
    EXPECT_NE(service.buttonFunctions[0], nullptr);
    EXPECT_EQ(config().buttons[0].functionId, FUNCTION_REDO);
}

TEST_F(Apply, TextWithoutADocumentIsRefusedAndChangesNothing) {
    apply(settings("<TouchFlags>5</TouchFlags><Buttons><Button1 type=\"Undo\"/></Buttons>"));
    delete service.buttonFunctions[1];
    service.buttonFunctions[1] = new RecordingFunction(events, &service, "kept");
    service.buttonPressed[1] = 1;
    // Reading the log here drops the first apply's output, so each loop pass checks only what its
    // own refused apply wrote.
    log();
    // Empty text, text that is not XML, an unclosed root and a document with only a comment all
    // fail before anything is changed: touch flags, the Undo slot, its pressed flag and its
    // recorder all stay as they were.
    for (const char* text : {"", "not a document", "<Settings><TouchFlags>7</TouchFlags>", "<!-- only -->"}) {
        SCOPED_TRACE(text);
        apply(text);
        EXPECT_THAT(log(), HasSubstr("] settings text not applied: "));
        EXPECT_EQ(config().touchFlags, 5);
        EXPECT_EQ(config().buttons[1].functionId, FUNCTION_UNDO);
        EXPECT_EQ(service.buttonPressed[1], 1);
        EXPECT_TRUE(events.empty());
    }
}

// The service's destructor deletes every non-null slot function; the recorders run from the lowest
// slot to the highest, and the events vector lives outside the service's scope so it can receive
// the destructor's records.
TEST(DeviceServiceLifetime, DeletesItsFunctionObjects) {
    std::vector<std::string> events;
    {
        DeviceService service;
        service.buttonFunctions[0] = new RecordingFunction(events, &service, "first");
        service.buttonFunctions[BUTTON_SLOT_PEN_ERASER] = new RecordingFunction(events, &service, "last");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"first deleted", "last deleted"}));
}

} // namespace
