// Property setters of the value and text widgets, headless: what each widget
// reports after a property is set, which values are refused (the widget keeps
// its value and the process goes on), where one property clamps another, and
// that no setter notifies the widget's target.
#include "fxwindowbuilder.h"
#include "setters.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes long long so FXint bounds and wider values print the same way; pair(10, 20) gives "10,20",
// the form the range and limits rows write and expect.
std::string pair(long long low, long long high) {
    return num(low) + "," + num(high);
}

// Readings that the whole-number valuators (dial, knob, slider) share.
template <class W> std::string value(W* w) {
    // Turns the reading into text, so every row compares one std::string with its expected column,
    // whatever type the widget reports.
    return num(w->getValue());
}
template <class W> std::string rangeAndValue(W* w) {
    // A range row reads the value too, because a new range pulls the value inside it: a dial at 30
    // given "10,20" reads "10,20 value 20".
    FXint lo, hi;
    w->getRange(lo, hi);
    return pair(lo, hi) + " value " + num(w->getValue());
}
template <class W> std::string increment(W* w) {
    // The increment and tick spacing readers serve both the knob and the slider rows, since both
    // widgets report these the same way.
    return num(w->getIncrement());
}
template <class W> std::string tickDelta(W* w) {
    return num(w->getTickDelta());
}

// One property set on a fresh widget, and what the widget then reports.
template <class W>
struct Row {
    // The name handed to the builder's setter; the dial rows "VALUE" and "Notch_Color" show that
    // names match in any letter case.
    const char* property;
    // The text the setter parses, as a layout attribute would give it.
    const char* value;
    // A plain function pointer, so a row can name a free reader or a template instance such as
    // value<FXDial>.
    std::string (*read)(W*);
    // What read must return; a refused row expects the factory's state unchanged.
    std::string expected;
};

// Each test gets a new main window and builder, and widgets are made as children of that window;
// nothing here calls create, so only the setters' effect on widget state is checked.
class WidgetSetters : public ::testing::Test {
protected:
    void SetUp() override {
        window = new FXMainWindow(testApp(), "setters");
        builder.init(testApp(), window, 0);
        // Relative file names, such as the icon files the Label rows load, are taken from the test
        // data folder.
        builder.setBasePath(FXString(dataFolder().c_str()));
    }
    // FOX's window destructor deletes its child windows, so the widgets a test makes with new and
    // never deletes go with the main window here.
    void TearDown() override { delete window; }

    // Sets each row's property on a widget made by make and checks its reading.
    template <class W>
    void check(const std::vector<Row<W>>& rows, const std::function<W*()>& make,
               void (FXWindowBuilder::*set)(W*, const FXString&, const FXString&)) {
        // Every row starts from a fresh widget, so a row's result depends only on the factory and
        // that one property; a refused row therefore reads exactly the factory's state.
        for (const Row<W>& row : rows) {
            W* widget = make();
            (builder.*set)(widget, row.property, row.value);
            // The failure message names the property and the quoted value, because many rows share
            // one property name.
            EXPECT_EQ(row.read(widget), row.expected) << row.property << " = '" << row.value << "'";
            // Deleting each widget keeps the rows from piling up children under the shared window.
            delete widget;
        }
    }

    FXMainWindow* window = nullptr;
    FXWindowBuilder builder;
    // Only the no-notification test gives this to widgets; its message count must stay 0 there.
    CountingTarget target;
};

// ---------------------------------------------------------------------------
// Dial

std::string dialIncrement(FXDial* d) {
    // The revolution increment, read in the dial's own units.
    return num(d->getRevolutionIncrement());
}
std::string dialNotchSpacing(FXDial* d) {
    return num(d->getNotchSpacing());
}
std::string dialNotchOffset(FXDial* d) {
    return num(d->getNotchOffset());
}
std::string dialStyle(FXDial* d) {
    // Style bits as hex text, so rows can compare them with the hex of the expected flag sum.
    return hex(d->getDialStyle());
}
std::string dialNotchColor(FXDial* d) {
    return hex(d->getNotchColor());
}

// Values clamp to the factory's 0..100: 500 reads 100 and -7 reads 0. In "-5,5,99" only the first
// two numbers count, and 30 clamps to 5. A reversed range, or one without a comma, is refused and
// leaves "0,100 value 30". An increment below 1 reads 1. Notch spacing 7 reads 6, 5000 reads 3600
// and 0 reads 1; a notch offset of -90 reads 3510, while 4000 and -5000 read 0. An unknown style
// name such as "Bogus" drops out and the rest still apply; an unknown property changes nothing.
TEST_F(WidgetSetters, Dial) {
    const std::vector<Row<FXDial>> rows = {
        {"value", "40", value<FXDial>, "40"},
        {"value", "500", value<FXDial>, "100"},
        {"value", "-7", value<FXDial>, "0"},
        {"VALUE", "12", value<FXDial>, "12"},
        {"range", "10,20", rangeAndValue<FXDial>, "10,20 value 20"},
        {"range", "-5,5,99", rangeAndValue<FXDial>, "-5,5 value 5"},
        {"range", "7,7", rangeAndValue<FXDial>, "7,7 value 7"},
        {"range", "50,10", rangeAndValue<FXDial>, "0,100 value 30"},  // refused
        {"range", "10", rangeAndValue<FXDial>, "0,100 value 30"},     // no comma
        {"increment", "720", dialIncrement, "720"},
        {"increment", "0", dialIncrement, "1"},
        {"increment", "-5", dialIncrement, "1"},
        {"notch_space", "7", dialNotchSpacing, "6"},
        {"notch_space", "5000", dialNotchSpacing, "3600"},
        {"notch_space", "0", dialNotchSpacing, "1"},
        {"notch_offset", "-90", dialNotchOffset, "3510"},
        {"notch_offset", "4000", dialNotchOffset, "0"},
        {"notch_offset", "-5000", dialNotchOffset, "0"},
        {"style", "Horizontal,HasNotch", dialStyle, "0x28000"},
        {"style", "Cyclic, Bogus", dialStyle, "0x10000"},
        {"style", "Normal", dialStyle, "0x0"},
        {"notch_color", "#102030", dialNotchColor, hex(FXRGB(0x10, 0x20, 0x30))},
        {"Notch_Color", "red", dialNotchColor, hex(FXRGB(255, 0, 0))},
        {"helptext", "help", helpAndTip<FXDial>, "help|"},
        {"tip", "tip", helpAndTip<FXDial>, "|tip"},
        {"no_such_property", "1", value<FXDial>, "30"},
    };
    check<FXDial>(
        rows,
        [&] {
            // The range is set before the value so that 30 lands inside it; cyclic style, 0..100
            // and 30 are the state every refused or unknown row reads back.
            auto* dial = new FXDial(window, nullptr, 0, DIAL_CYCLIC);
            dial->setRange(0, 100);
            dial->setValue(30);
            return dial;
        },
        &FXWindowBuilder::setDialProperty);
}

// ---------------------------------------------------------------------------
// Knob

std::string knobLimits(FXKnob* k) {
    // getLimits reports the knob's start and end angles through its two references.
    FXint start, end;
    k->getLimits(start, end);
    return pair(start, end);
}
std::string knobStyle(FXKnob* k) {
    return hex(k->getKnobStyle());
}
std::string knobLineColor(FXKnob* k) {
    return hex(k->getLineColor());
}

// A value below the range reads 0, and reversed or comma-less ranges are refused. Limits must lie
// within 0..360 with start not above end: 360,360 and 90,90 pass, while 0,361, -1,10 and 200,100
// are refused. The factory sets no limits, so refused limit rows read the knob's own 30,330. The
// increment keeps a negative value such as -3, but a tick spacing below 1 is refused and keeps the
// factory's 10. Style "Normal" still reads 0x10000.
TEST_F(WidgetSetters, Knob) {
    const std::vector<Row<FXKnob>> rows = {
        {"value", "40", value<FXKnob>, "40"},
        {"value", "-40", value<FXKnob>, "0"},
        {"range", "10,20", rangeAndValue<FXKnob>, "10,20 value 20"},
        {"range", "50,10", rangeAndValue<FXKnob>, "0,100 value 30"},  // refused
        {"range", "50", rangeAndValue<FXKnob>, "0,100 value 30"},     // no comma
        {"limits", "10,20", knobLimits, "10,20"},
        {"limits", "0,360", knobLimits, "0,360"},
        {"limits", "90,90", knobLimits, "90,90"},
        {"limits", "-10,200", knobLimits, "30,330"},  // refused
        {"limits", "200,100", knobLimits, "30,330"},  // refused
        {"limits", "10,400", knobLimits, "30,330"},   // refused
        // The bounds themselves: FOX ends the program one past either.
        {"limits", "360,360", knobLimits, "360,360"},
        {"limits", "0,361", knobLimits, "30,330"},    // refused
        {"limits", "-1,10", knobLimits, "30,330"},    // refused
        {"limits", "10", knobLimits, "30,330"},       // no comma
        {"style", "Dot,Ticks", knobStyle, "0x18000"},
        {"style", "Normal", knobStyle, "0x10000"},
        {"style", "Indicator", knobStyle, "0x20000"},
        {"increment", "7", increment<FXKnob>, "7"},
        {"increment", "-3", increment<FXKnob>, "-3"},
        {"tick_del", "5", tickDelta<FXKnob>, "5"},
        {"tick_del", "1", tickDelta<FXKnob>, "1"},
        // FOX divides by the spacing and draws from a stack array of 1024
        // points: these would crash the painting.
        {"tick_del", "0", tickDelta<FXKnob>, "10"},
        {"tick_del", "-5", tickDelta<FXKnob>, "10"},
        {"line_color", "blue", knobLineColor, hex(FXRGB(0, 0, 255))},
        {"helptext", "h", helpAndTip<FXKnob>, "h|"},
        {"tip", "t", helpAndTip<FXKnob>, "|t"},
    };
    check<FXKnob>(
        rows,
        [&] {
            // KNOB_TICKS makes the factory knob show ticks, so the tick guard applies to its rows;
            // range 0..100 at spacing 10 is 100 / 10 + 1 = 11 ticks.
            auto* knob = new FXKnob(window, nullptr, 0, KNOB_TICKS);
            knob->setRange(0, 100);
            knob->setValue(30);
            knob->setTickDelta(10);
            return knob;
        },
        &FXWindowBuilder::setKnobProperty);
}

// The tick counts quoted in the steps are span / spacing + 1 in whole numbers: 0..1023 at spacing
// 10 is 1023 / 10 + 1 = 103, at spacing 1 it is 1024, and 0..1024 at spacing 1 is 1025, one too
// many. -2000..2000 at spacing 4 is 4000 / 4 + 1 = 1001, and at 3 it would be 1333 + 1 = 1334. A
// span of 2^31 or more is refused even when the count is small, while -2147483648..-1 spans 2^31 -
// 1 and at spacing 2147483647 gives 2 ticks.
TEST_F(WidgetSetters, KnobRefusesAnyRangeAndTickSpacingThatGiveMoreThan1024Ticks) {
    struct Step {
        const char* property;
        const char* value;
        const char* range;
        FXint ticks;
    };
    // One knob, the properties set in this order: the range and the tick
    // spacing each check against the other as it stands.
    const Step steps[] = {
        {"range", "0,1023", "0,1023", 10}, // 103 ticks
        {"tick_del", "1", "0,1023", 1},    // 1024 ticks: the most FOX can draw
        {"range", "0,1024", "0,1023", 1},  // 1025 ticks: refused
        {"range", "-2000,2000", "0,1023", 1},
        {"tick_del", "4", "0,1023", 4},
        {"range", "-2000,2000", "-2000,2000", 4}, // 1001 ticks
        {"tick_del", "3", "-2000,2000", 4},       // 1334 ticks: refused
        // A span of 2^31 or more wraps in FOX's 32 bits, and FOX draws past
        // its points: refused, however few ticks it would be.
        {"range", "-2147483648,2147483647", "-2000,2000", 4},
        {"range", "-1,2147483647", "-2000,2000", 4},
        {"range", "-2147483648,0", "-2000,2000", 4},
        {"tick_del", "2147483647", "-2000,2000", 2147483647},
        {"range", "-2147483648,-1", "-2147483648,-1", 2147483647}, // 2^31 - 1: two ticks
        {"range", "-1,2147483647", "-2147483648,-1", 2147483647},
    };
    // Unlike the table tests, one knob serves every step: each step meets the range and spacing
    // that earlier steps left, so the order of the steps is part of the test.
    auto* knob = new FXKnob(window, nullptr, 0, KNOB_TICKS);
    knob->setRange(0, 100);
    knob->setTickDelta(10);
    for (const Step& step : steps) {
        // For example, -2000,2000 at spacing 1 would be 4001 ticks and is refused; only after
        // tick_del 4 (256 ticks on 0..1023) does the same range pass with 1001.
        builder.setKnobProperty(knob, step.property, step.value);
        FXint lo, hi;
        // Range and spacing are both checked after every step, because a refused step must leave
        // both as they were.
        knob->getRange(lo, hi);
        EXPECT_EQ(pair(lo, hi), step.range) << step.property << " = " << step.value;
        EXPECT_EQ(knob->getTickDelta(), step.ticks) << step.property << " = " << step.value;
    }
}

// A knob that shows no ticks takes any range with high not below low and any
// spacing of 1 or more, in whatever order the layout gives them; with ticks
// the 1024-point guard still holds in every order. The factory's knob starts
// ticked: a style sheet's or an attribute's "style" that turns the ticks off
// lets the element's range through wherever it stands, and a value set after
// the range is clamped to that range.
TEST(KnobLayout, RangeAndTickSpacingDoNotDependOnTheAttributeOrder) {
    // One knob element's attributes and optional style-sheet setters, together with what the built
    // knob must then report.
    struct OrderCase {
        const char* attributes;
        const char* range;
        FXint tickDelta;
        // Inserted verbatim inside the layout's Style element, ahead of the knob.
        const char* sheet = "";    // Setter elements, in this order
        // -1 skips the value check; a case that sets a value gives the clamped result it expects.
        FXint value = -1;          // checked when 0 or more
        // nullptr skips the log checks; "" demands no refusal at all; any other text must appear
        // as the one refusal in the log.
        const char* log = nullptr; // "" for no refusal, else a line it holds
    };
    // These two sheets differ only in order; both must end with the range 0..20000 on a knob whose
    // ticks are off.
    const char* const rangeThenDot =
        R"(<Setter property="Knob.range" value="0,20000"/><Setter property="Knob.style" value="Dot"/>)";
    const char* const dotThenRange =
        R"(<Setter property="Knob.style" value="Dot"/><Setter property="Knob.range" value="0,20000"/>)";
    // Without ticks, 0..20000 passes even at the factory spacing of 10, where 20000 / 10 + 1 =
    // 2001 ticks would be refused; at spacing 100 it is 201 ticks and passes with ticks on. The
    // cases with value 15000 set before the ticks are turned off still keep 15000, so the range is
    // judged against the style the knob ends up with, not the style in force where the range
    // stands in the list.
    const OrderCase cases[] = {
        {R"(style="Indicator" range="0,20000")", "0,20000", 10},
        {R"(style="Dot" range="0,20000" tick_del="5")", "0,20000", 5},
        {R"(style="Dot" tick_del="5" range="0,20000")", "0,20000", 5},
        {R"(style="Needle" range="-2000000,2000000" tick_del="1")", "-2000000,2000000", 1},
        {R"(style="Needle" tick_del="1" range="-2000000,2000000")", "-2000000,2000000", 1},
        // A spacing below 1 is refused with or without ticks.
        {R"(style="Dot" tick_del="0" range="0,20000")", "0,20000", 10},
        {R"(style="Dot" range="0,20000" tick_del="0")", "0,20000", 10},
        // With ticks: 201 points with the element's spacing, in any order.
        {R"(style="Ticks" range="0,20000" tick_del="100")", "0,20000", 100, "", -1, ""},
        {R"(style="Ticks" tick_del="100" range="0,20000")", "0,20000", 100, "", -1, ""},
        {R"(range="0,20000" tick_del="100" style="Dot,Ticks")", "0,20000", 100, "", -1, ""},
        {R"(tick_del="100" style="Dot,Ticks" range="0,20000")", "0,20000", 100, "", -1, ""},
        // 2001 points with the factory's spacing of 10: the range is refused.
        {R"(style="Ticks" range="0,20000")", "0,100", 10, "", -1, "Knob range = 0,20000 refused"},
        // The factory's ticks, turned off after the range or before it.
        {R"(range="0,20000" style="Dot")", "0,20000", 10, "", -1, ""},
        {R"(style="Dot" range="0,20000")", "0,20000", 10, "", -1, ""},
        {R"(range="0,20000" value="15000" style="Dot")", "0,20000", 10, "", 15000, ""},
        {R"(style="Dot" range="0,20000" value="15000")", "0,20000", 10, "", 15000, ""},
        {"", "0,20000", 10, rangeThenDot, -1, ""},
        {"", "0,20000", 10, dotThenRange, -1, ""},
        {R"(style="Dot")", "0,20000", 10, R"(<Setter property="Knob.range" value="0,20000"/>)", -1, ""},
        // Ticks that stay on: refused, and said so, once.
        {R"(range="0,20000" value="15000")", "0,100", 10, "", 100, "Knob range = 0,20000 refused"},
        {R"(range="0,20000" style="Dot,Ticks")", "0,100", 10, "", -1, "Knob range = 0,20000 refused"},
        {R"(style="Ticks")", "0,100", 10, rangeThenDot, -1, "Knob range = 0,20000 refused"},
    };
    // Each case builds its own window and builder on the stack, so nothing carries over from one
    // case to the next.
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.attributes);
        FXMainWindow window(testApp(), "knob");
        FXWindowBuilder builder;
        builder.init(testApp(), &window, 0);
        // Verbosity 1 is what puts refusals into the captured trace that the log checks read.
        builder.verbosity = 1;
        // For the first case the layout is <MainWindow><Style></Style><Knob id="k"
        // style="Indicator" range="0,20000"/></MainWindow>.
        std::string xml = std::string("<MainWindow><Style>") + c.sheet + R"(</Style><Knob id="k" )" +
                          c.attributes + "/></MainWindow>";
        ASSERT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        // The build runs inside captureTrace, so its log comes back as a string.
        std::string log = captureTrace([&] { ASSERT_TRUE(builder.build(&window)); });
        FXKnob* knob = nullptr;
        // findWidget fills the typed pointer, passed by reference, for the id given in the layout.
        ASSERT_TRUE(builder.findWidget("k", knob));
        FXint low, high;
        knob->getRange(low, high);
        EXPECT_EQ(pair(low, high), c.range);
        EXPECT_EQ(knob->getTickDelta(), c.tickDelta);
        // A value set after the range is clamped to the range the knob ends with: 15000 stays when
        // the range lands and becomes 100 when the range is refused.
        if (c.value >= 0) {
            EXPECT_EQ(knob->getValue(), c.value);
        }
        // An empty log field means no line of the build may say "refused".
        if (c.log != nullptr && *c.log == '\0') {
            EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        }
        if (c.log != nullptr && *c.log != '\0') {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
            // The first and last "refused" are the same position only when the word appears once,
            // so a refusal logged twice fails here.
            EXPECT_EQ(log.find("refused"), log.rfind("refused")) << log;
        }
        // Nothing is left for the window's creation.
        EXPECT_TRUE(builder.deferred().empty());
    }
}

// What a ranged widget's layout gives: its state and the refusals logged.
template <class W> std::string builtState(W* w);
// Style, range, tick spacing and value go into one string, so two builds agree only if every part
// matches.
template <> std::string builtState(FXKnob* k) {
    FXint low, high;
    k->getRange(low, high);
    return hex(k->getKnobStyle()) + " " + pair(low, high) + " tick " + num(k->getTickDelta()) + " value " +
           num(k->getValue());
}
// The increment is included because a ticked slider with a tick spacing of 0 uses it as the
// spacing, as the tick steps below show.
template <> std::string builtState(FXSlider* s) {
    FXint low, high;
    s->getRange(low, high);
    return hex(s->getSliderStyle()) + " " + pair(low, high) + " tick " + num(s->getTickDelta()) + " inc " +
           num(s->getIncrement()) + " value " + num(s->getValue());
}
template <> std::string builtState(FXRealSlider* s) {
    FXdouble low, high;
    s->getRange(low, high);
    // %.17g gives enough significant digits that two distinct doubles never print alike; the style
    // is printed as bare hex.
    char text[160];
    std::snprintf(text, sizeof text, "%x %.17g,%.17g tick %.17g inc %.17g value %.17g", s->getSliderStyle(),
                  low, high, s->getTickDelta(), s->getIncrement(), s->getValue());
    // snprintf keeps the buffer terminated and cuts anything past 159 characters before it becomes
    // the returned string.
    return text;
}

// The refusal lines of a log, sorted: which values were refused, not when.
std::vector<std::string> refusals(const std::string& log) {
    // Only lines holding "refused" are kept, and they are sorted, so two builds compare by which
    // values were refused and not by when.
    std::vector<std::string> lines;
    std::istringstream in(log);
    // getline also returns a last line that has no newline; for a line with no space, find gives
    // npos, npos + 1 wraps to 0, and the whole line is kept.
    for (std::string line; std::getline(in, line);)
        if (line.find("refused") != std::string::npos)
            lines.push_back(line.substr(line.find(' ') + 1)); // past the time stamp
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Builds `element` with the attributes in the given order, the first
// `inSheet` of them from the style sheet instead; returns its state and
// refusals.
template <class W>
std::string buildInOrder(const char* element,
                         const std::vector<std::pair<std::string, std::string>>& attributes, size_t inSheet) {
    // Each call builds in a window and builder of its own, so every order starts from the same
    // factory widget.
    FXMainWindow window(testApp(), "order");
    FXWindowBuilder builder;
    builder.init(testApp(), &window, 0);
    builder.verbosity = 1;
    std::string sheet, own;
    // With element "Knob", attributes style=Ticks then range=0,20000 and inSheet 1, the sheet gets
    // <Setter property="Knob.style" value="Ticks"/> and the element gets range="0,20000".
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (i < inSheet)
            sheet += "<Setter property=\"" + std::string(element) + "." + attributes[i].first +
                     "\" value=\"" + attributes[i].second + "\"/>";
        else
            own += " " + attributes[i].first + "=\"" + attributes[i].second + "\"";
    }
    const std::string xml =
        "<MainWindow><Style>" + sheet + "</Style><" + element + " id=\"w\"" + own + "/></MainWindow>";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function on failure
    // and can only be used in functions that return void.
    EXPECT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    std::string log = captureTrace([&] { EXPECT_TRUE(builder.build(&window)); });
    W* w = nullptr;
    EXPECT_TRUE(builder.findWidget("w", w)) << xml;
    // Without the widget there is no state; the empty string then fails the caller's comparison
    // with the reference build.
    if (w == nullptr)
        return "";
    std::string out = builtState(w);
    // Each sorted refusal is appended after " | ", so refusals count in the comparison as much as
    // the state does.
    for (const std::string& line : refusals(log))
        out += " | " + line;
    return out;
}

// Every order of a knob's or slider's attributes, and any of them moved to
// the style sheet, gives what one order gives: the same state and the same
// values refused. Values huge, negative, reversed, not numbers.
template <class W>
void expectOrderFree(const char* element,
                     const std::vector<std::vector<std::pair<std::string, std::string>>>& sets) {
    // The set is copied so it can be sorted and permuted; sorting first matters because
    // next_permutation stops after the last order in ascending sequence, so only a sorted start
    // visits every order.
    for (auto attributes : sets) {
        std::sort(attributes.begin(), attributes.end());
        // The reference is the sorted order with every attribute on the element; every other
        // arrangement must give exactly this text.
        const std::string first = buildInOrder<W>(element, attributes, 0);
        SCOPED_TRACE(first);
        do {
            // For each order, the first 0 up to all attributes move to the sheet: three attributes
            // give 6 orders times 4 splits, 24 builds, and four give 24 times 5, 120.
            for (size_t inSheet = 0; inSheet <= attributes.size(); ++inSheet) {
                std::string order;
                for (const auto& a : attributes)
                    order += a.first + "=" + a.second + " ";
                EXPECT_EQ(buildInOrder<W>(element, attributes, inSheet), first)
                    << order << "(" << inSheet << " from the sheet)";
            }
        } while (std::next_permutation(attributes.begin(), attributes.end()));
    }
}

// Each set must give one result in every order. Which values are refused is left to the reference
// build, so the sets mix accepted values with huge, reversed, negative and unreadable ones.
TEST(RangedLayout, TheAttributeOrderNeverChangesWhatAKnobGives) {
    expectOrderFree<FXKnob>(
        "Knob", {
                    {{"style", "Ticks"}, {"range", "0,20000"}, {"tick_del", "100"}},
                    {{"style", "Dot,Ticks"}, {"range", "0,20000"}, {"value", "15000"}},
                    {{"range", "-1,2147483647"}, {"tick_del", "1"}, {"style", "Ticks"}},
                    {{"range", "-2147483648,0"}, {"value", "-5"}, {"style", "Needle"}},
                    {{"range", "-2147483647,2147483647"}, {"tick_del", "1e-300"}, {"value", "99999999999"}},
                    {{"range", "20,10"}, {"tick_del", "-3"}, {"value", "nan"}, {"style", "Ticks"}},
                });
}

TEST(RangedLayout, TheAttributeOrderNeverChangesWhatASliderGives) {
    expectOrderFree<FXSlider>(
        "Slider",
        {
            {{"style", "TicksTop"}, {"range", "0,100000"}, {"tick_del", "10"}},
            {{"style", "TicksBottom"}, {"range", "0,2147483647"}, {"increment", "3"}, {"value", "7"}},
            {{"style", "TicksTop"}, {"range", "-2147483648,2147483647"}, {"tick_del", "0"}},
            {{"range", "10,5"}, {"increment", "-1"}, {"value", "-99999999999"}, {"style", "TicksTop"}},
        });
    // The real slider is held to the same rule, with bounds and spacings that only doubles can
    // hold, such as 1e300, infinities and nan.
    expectOrderFree<FXRealSlider>(
        "RealSlider",
        {
            {{"style", "TicksTop"}, {"range", "0,1e300"}, {"tick_del", "1e-12"}},
            {{"style", "TicksTop"}, {"range", "0,1"}, {"increment", "1e-12"}, {"value", "0.5"}},
            {{"range", "-inf,inf"}, {"tick_del", "nan"}, {"style", "TicksBottom"}},
            {{"range", "1e20,1.000000000000001e20"}, {"tick_del", "5000"}, {"style", "TicksTop"}},
        });
}

// ---------------------------------------------------------------------------
// Slider and RealSlider

// Both sliders, whole and real, keep these the same way.
template <class S> std::string sliderStyle(S* s) {
    // The head size is read along with the style because a style row can change it: the factory's
    // head of 9 reads 20 after "Vertical,InsideBar,TicksLeft" but stays 9 after "ArrowDown".
    return hex(s->getSliderStyle()) + " head " + num(s->getHeadSize());
}
template <class S> std::string sliderSizes(S* s) {
    // Head, then slot, so a row shows that setting one leaves the other: head 14 keeps slot 7.
    return num(s->getHeadSize()) + "," + num(s->getSlotSize());
}
template <class S> std::string sliderSlotColor(S* s) {
    return hex(s->getSlotColor());
}

// Values clamp to 0..100, so 2147483647 reads 100, and a range of 50,60 lifts 30 to 50. A reversed
// or empty range is refused. An increment of 0 or below is refused and keeps the factory's 2,
// while a tick spacing of -4 reads 0.
TEST_F(WidgetSetters, Slider) {
    const std::vector<Row<FXSlider>> rows = {
        {"value", "40", value<FXSlider>, "40"},
        {"value", "2147483647", value<FXSlider>, "100"},
        {"range", "-10,20", rangeAndValue<FXSlider>, "-10,20 value 20"},
        {"range", "50,60", rangeAndValue<FXSlider>, "50,60 value 50"},
        {"range", "10,5", rangeAndValue<FXSlider>, "0,100 value 30"},  // refused
        {"range", "", rangeAndValue<FXSlider>, "0,100 value 30"},      // no comma
        {"style", "Vertical,InsideBar,TicksLeft", sliderStyle<FXSlider>, "0xC8000 head 20"},
        {"style", "ArrowDown", sliderStyle<FXSlider>, "0x20000 head 9"},
        {"head_size", "14", sliderSizes<FXSlider>, "14,7"},
        {"slot_size", "3", sliderSizes<FXSlider>, "9,3"},
        {"increment", "5", increment<FXSlider>, "5"},
        {"increment", "0", increment<FXSlider>, "2"},   // refused
        {"increment", "-1", increment<FXSlider>, "2"},  // refused
        {"tick_del", "25", tickDelta<FXSlider>, "25"},
        {"tick_del", "-4", tickDelta<FXSlider>, "0"},
        {"slot_color", "#00ff00", sliderSlotColor<FXSlider>, hex(FXRGB(0, 255, 0))},
        {"helptext", "h", helpAndTip<FXSlider>, "h|"},
        {"tip", "t", helpAndTip<FXSlider>, "|t"},
    };
    check<FXSlider>(
        rows,
        [&] {
            // The factory's head 9 and slot 7 let the size rows show which one changed, and its
            // increment of 2 is what the refused increment rows read back.
            auto* slider = new FXSlider(window);
            slider->setRange(0, 100);
            slider->setValue(30);
            slider->setIncrement(2);
            slider->setHeadSize(9);
            slider->setSlotSize(7);
            return slider;
        },
        &FXWindowBuilder::setSliderProperty);
}

// A slider's range, style, increment and tick spacing, as text.
template <class S> std::string sliderState(S* s) {
    // decltype of the tick spacing gives FXint for FXSlider and FXdouble for FXRealSlider, so one
    // template reads the range of either.
    decltype(s->getTickDelta()) low, high;
    s->getRange(low, high);
    std::ostringstream text;
    // 17 digits keep distinct doubles apart; whole numbers print the same at any precision.
    text.precision(17);
    // The style goes out as hex, then the stream is set back to decimal for the numbers.
    text << std::hex << s->getSliderStyle() << std::dec << " " << low << "," << high << " incr "
         << s->getIncrement() << " ticks " << s->getTickDelta();
    return text.str();
}

// One property set on the running slider, and whether that set must be refused.
struct TickStep {
    const char* property;
    const char* value;
    bool refused;
};

// The range, style, increment and tick spacing of a slider that shows ticks
// are refused, with a line in the log, when FOX would paint more ticks than a
// window can show or never reach the end of the range. The steps run on one
// slider, in order.
template <class S>
void checkTickSteps(FXWindowBuilder& builder, S* slider,
                    void (FXWindowBuilder::*set)(S*, const FXString&, const FXString&),
                    const std::vector<TickStep>& steps) {
    // With verbosity 1 the refusal lines reach the trace that each step captures.
    builder.verbosity = 1;
    for (const TickStep& step : steps) {
        // The state before the step, so a refused step can be shown to change nothing.
        std::string before = sliderState(slider);
        std::string log = captureTrace([&] { (builder.*set)(slider, step.property, step.value); });
        std::string after = sliderState(slider);
        SCOPED_TRACE(std::string(step.property) + " = " + step.value + ": " + after);
        if (step.refused) {
            // A refused step must leave the state as it was and log "property = value refused".
            EXPECT_EQ(after, before);
            EXPECT_NE(log.find(std::string(step.property) + " = " + step.value + " refused"),
                      std::string::npos)
                << log;
        } else {
            // An accepted step must change the state and log nothing; that is why a value repeats
            // only after something else has changed, as "TicksBottom" is refused once and accepted
            // later.
            EXPECT_NE(after, before);
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(WidgetSetters, ATickedSliderRefusesWhatItCouldNotPaint) {
    // At spacing 100, 2147483000..2147483640 has its last tick at 2147483600 and the next at
    // 2147483700, past the FXint maximum, so it is refused; ending at 2147483500 puts the next
    // tick at 2147483600, which fits.
    checkTickSteps<FXSlider>(builder, new FXSlider(window), &FXWindowBuilder::setSliderProperty,
                             {
                                 {"range", "0,2147483647", false}, // no ticks shown yet
                                 {"style", "TicksTop", true},      // 2^31 ticks of the increment
                                 {"tick_del", "100000000", false},
                                 {"style", "TicksBottom", true}, // 22 ticks, but FOX's next one wraps
                                 {"range", "0,2000000000", false},
                                 {"style", "TicksBottom", false}, // 21 ticks
                                 {"tick_del", "0", true},         // the increment of 1 stands in
                                 {"range", "0,32767", false},
                                 {"tick_del", "0", false},    // 32768 ticks
                                 {"range", "0,32768", true},  // 32769
                                 {"increment", "3", false},   // 10923
                                 {"range", "0,100000", true}, // 33334
                                 {"tick_del", "100", false},
                                 {"range", "2147483000,2147483640", true}, // the step past 2147483600 wraps
                                 {"range", "2147483000,2147483500", false},
                                 {"range", "-2147483648,2147483647", false}, // FOX's span wraps: no ticks
                             });
}

// With spacing 0, an increment of 0.01 stands in: 0..1e300 would be 1e300 / 0.01 = 1e302 ticks and
// is refused, while 0..1 gives 101. Spacing 0.0001 gives 10001, so 0..10 with 100001 is refused.
// Near 1e20 doubles lie 16384 apart, so 1e20 + 5000 rounds back to 1e20 and a tick would never
// advance, while a spacing of 20000 moves it. The range 5..5 has no span, so spacing 1e-300 is
// taken there, and 5..6 is then refused.
TEST_F(WidgetSetters, ATickedRealSliderRefusesWhatItCouldNotPaint) {
    checkTickSteps<FXRealSlider>(builder, new FXRealSliderCompat(window),
                                 &FXWindowBuilder::setRealSliderProperty,
                                 {
                                     {"range", "0,1e300", false}, // no ticks shown yet
                                     {"style", "TicksTop", true}, // 1e302 ticks of the increment
                                     {"range", "0,1", false},
                                     {"style", "TicksTop", false}, // 101 ticks
                                     {"tick_del", "1e-12", true},
                                     {"increment", "1e-12", true},  // stands in for the spacing of 0
                                     {"tick_del", "0.0001", false}, // 10001 ticks
                                     {"range", "0,10", true},       // 100001
                                     {"tick_del", "5000", false},
                                     // 21 ticks, but 1e20 + 5000 is 1e20: FOX's tick never moves.
                                     {"range", "1e20,1.000000000000001e20", true},
                                     {"tick_del", "20000", false},
                                     {"range", "1e20,1.000000000000001e20", false},
                                     {"range", "5,5", false},
                                     {"tick_del", "1e-300", false}, // no span: FOX paints no ticks
                                     {"range", "5,6", true},
                                 });
}

std::string realValue(FXRealSlider* s) {
    return real(s->getValue());
}
std::string realRange(FXRealSlider* s) {
    FXdouble lo, hi;
    s->getRange(lo, hi);
    // Range and value together, since a new range can move the value.
    return real(lo) + "," + real(hi) + " value " + real(s->getValue());
}
std::string realIncrement(FXRealSlider* s) {
    return real(s->getIncrement());
}
std::string realTicks(FXRealSlider* s) {
    return real(s->getTickDelta());
}

// Values clamp to 0..1, so 7 reads 1 and -1e9 reads 0; a range of 0.5,2 lifts 0.3 to 0.5, and
// -3,0.1 lowers it to 0.1. A bound of 1e999 or -1e999, beyond a double's range, is refused like a
// reversed range. An increment of 0 or below keeps 0.01, and a tick spacing of -2 reads 0.
TEST_F(WidgetSetters, RealSlider) {
    const std::vector<Row<FXRealSlider>> rows = {
        {"value", "0.25", realValue, "0.25"},
        {"value", "7", realValue, "1"},
        {"value", "-1e9", realValue, "0"},
        {"range", "0.5,2", realRange, "0.5,2 value 0.5"},
        {"range", "-3,0.1", realRange, "-3,0.1 value 0.1"},
        {"range", "2,1", realRange, "0,1 value 0.3"},     // refused
        {"range", "0.5", realRange, "0,1 value 0.3"},     // no comma
        {"range", "0,1e999", realRange, "0,1 value 0.3"},  // refused: not finite
        {"range", "-1e999,0", realRange, "0,1 value 0.3"},
        {"style", "InsideBar,TicksBottom", sliderStyle<FXRealSlider>, "0x140000 head 20"},
        {"style", "Vertical", sliderStyle<FXRealSlider>, "0x8000 head 9"},
        {"head_size", "14", sliderSizes<FXRealSlider>, "14,7"},
        {"slot_size", "3", sliderSizes<FXRealSlider>, "9,3"},
        {"increment", "0.125", realIncrement, "0.125"},
        {"increment", "0", realIncrement, "0.01"},   // refused
        {"increment", "-1", realIncrement, "0.01"},  // refused
        {"tick_del", "0.5", realTicks, "0.5"},
        {"tick_del", "-2", realTicks, "0"},
        {"slot_color", "white", sliderSlotColor<FXRealSlider>, hex(FXRGB(255, 255, 255))},
    };
    check<FXRealSlider>(
        rows,
        [&] {
            // The factory's class.
            auto* slider = new FXRealSliderCompat(window);
            // The range is set before the value, as in the whole-slider factory, so that 0.3 lands
            // inside it.
            slider->setRange(0, 1);
            slider->setValue(0.3);
            slider->setIncrement(0.01);
            slider->setTickDelta(0.1);
            slider->setHeadSize(9);
            slider->setSlotSize(7);
            return slider;
        },
        &FXWindowBuilder::setRealSliderProperty);
}

std::string realGranularity(FXRealSlider* s) {
    // The cast holds only for sliders built as FXRealSliderCompat, which is what every factory
    // that uses this reader makes.
    return real(static_cast<FXRealSliderCompat*>(s)->getGranularity()) + " value " + realValue(s);
}

// A granularity below 0 or not finite is refused; the value moves only when
// it next changes.
TEST_F(WidgetSetters, RealSliderGranularity) {
    // "0" and the unreadable "x" both read 0 and are taken, turning the granularity off; refused
    // values keep the factory's 0.1. In every row 0.3 stays, because setting the granularity does
    // not move the value.
    const std::vector<Row<FXRealSlider>> rows = {
        {"granularity", "0.25", realGranularity, "0.25 value 0.3"},
        {"Granularity", "0", realGranularity, "0 value 0.3"},
        {"granularity", "x", realGranularity, "0 value 0.3"},  // unreadable: 0
        {"granularity", "-1", realGranularity, "0.1 value 0.3"},
        {"granularity", "-0.001", realGranularity, "0.1 value 0.3"},
        {"granularity", "1e999", realGranularity, "0.1 value 0.3"},
        {"granularity", "-1e999", realGranularity, "0.1 value 0.3"},
    };
    check<FXRealSlider>(
        rows,
        [&] {
            auto* slider = new FXRealSliderCompat(window);
            slider->setRange(0, 1);
            slider->setValue(0.3);
            slider->setGranularity(0.1);
            return slider;
        },
        &FXWindowBuilder::setRealSliderProperty);
}

// Later values, including those a new range clamps, land on the nearest
// multiple within the range; 0 turns the granularity off again.
TEST_F(WidgetSetters, RealSliderGranularityMovesLaterValues) {
    // At granularity 0.25, 0.6 is 2.4 steps and lands on 0.5. Granularity -1 is refused, so 0.9
    // (3.6 steps) lands on 1.0. The range 0.1..0.6 clamps 1.0 to 0.6, which lands on 0.5. Value 0
    // clamps to 0.1; the nearest multiple, 0, lies outside the range, so it lands on 0.25.
    auto* slider = new FXRealSliderCompat(window);
    builder.setRealSliderProperty(slider, "granularity", "0.25");
    builder.setRealSliderProperty(slider, "value", "0.6");
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.5);
    builder.setRealSliderProperty(slider, "granularity", "-1");
    builder.setRealSliderProperty(slider, "value", "0.9");
    EXPECT_DOUBLE_EQ(slider->getValue(), 1.0);
    builder.setRealSliderProperty(slider, "range", "0.1,0.6");
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.5);
    builder.setRealSliderProperty(slider, "value", "0");
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.25);
    // Granularity 0 turns the rounding off, so 0.33 is kept as given.
    builder.setRealSliderProperty(slider, "granularity", "0");
    builder.setRealSliderProperty(slider, "value", "0.33");
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.33);

    // FOX 1.6's own real slider has no granularity to set.
    auto* plain = new FXRealSlider(window);
    // The setter takes any FXRealSlider; on the plain class the granularity row has no effect, and
    // 0.6 is kept.
    builder.setRealSliderProperty(plain, "granularity", "0.25");
    builder.setRealSliderProperty(plain, "value", "0.6");
    EXPECT_DOUBLE_EQ(plain->getValue(), 0.6);
}

// A value is clamped by the range in force when it is set, and again by
// every later range.
TEST_F(WidgetSetters, ALaterRangeClampsTheValueAgain) {
    // 60 set in 0..100 becomes 20 under 0..20; widening to 0..200 does not bring back 60, and
    // 30..40 lifts it to 30.
    auto* slider = new FXSlider(window);
    builder.setSliderProperty(slider, "range", "0,100");
    builder.setSliderProperty(slider, "value", "60");
    builder.setSliderProperty(slider, "range", "0,20");
    EXPECT_EQ(slider->getValue(), 20);
    builder.setSliderProperty(slider, "range", "0,200");
    EXPECT_EQ(slider->getValue(), 20);
    builder.setSliderProperty(slider, "range", "30,40");
    EXPECT_EQ(slider->getValue(), 30);

    auto* realSlider = new FXRealSlider(window);
    builder.setRealSliderProperty(realSlider, "range", "0,10");
    builder.setRealSliderProperty(realSlider, "value", "8.5");
    builder.setRealSliderProperty(realSlider, "range", "0,2.5");
    EXPECT_DOUBLE_EQ(realSlider->getValue(), 2.5);

    auto* dial = new FXDial(window);
    // 900 falls to 300 under 100..300, the same way on the dial.
    builder.setDialProperty(dial, "range", "0,1000");
    builder.setDialProperty(dial, "value", "900");
    builder.setDialProperty(dial, "range", "100,300");
    EXPECT_EQ(dial->getValue(), 300);

    auto* knob = new FXKnob(window);
    builder.setKnobProperty(knob, "range", "0,100");
    builder.setKnobProperty(knob, "value", "90");
    builder.setKnobProperty(knob, "range", "0,50");
    EXPECT_EQ(knob->getValue(), 50);
    // New travel angles keep the value where it is.
    builder.setKnobProperty(knob, "limits", "0,90");
    // The limits are travel angles, not bounds of the value, so the knob's 50 stays.
    EXPECT_EQ(knob->getValue(), 50);
}

// ---------------------------------------------------------------------------
// ProgressBar

std::string barProgress(FXProgressBar* b) {
    return num(b->getProgress());
}
std::string barTotal(FXProgressBar* b) {
    // Total and progress together, since a new total can pull the progress down.
    return num(b->getTotal()) + " progress " + num(b->getProgress());
}
std::string barStyle(FXProgressBar* b) {
    return hex(b->getBarStyle());
}
std::string barSize(FXProgressBar* b) {
    return num(b->getBarSize());
}
std::string barColors(FXProgressBar* b) {
    return hex(b->getBarBGColor()) + " " + hex(b->getBarColor()) + " " + hex(b->getTextColor()) + " " +
           hex(b->getTextAltColor());
}

// Against a total of 100, a progress of 150 reads 100, and -1 also reads 100, being taken as
// unsigned and then held to the total. A total of 0 pulls the progress to 0; 4294967295 is taken,
// and -5 also reads 4294967295. Increment 5 adds to the factory's 10, giving 15. "true" for
// show_number sets the same bit as Percentage. A bar size of 0, below 0 or unreadable is refused
// and keeps 5.
TEST_F(WidgetSetters, ProgressBar) {
    const std::string black = hex(FXRGB(0, 0, 0));
    const std::string red = hex(FXRGB(255, 0, 0));
    const std::vector<Row<FXProgressBar>> rows = {
        {"value", "40", barProgress, "40"},
        {"value", "150", barProgress, "100"}, // FOX keeps it within the total
        {"value", "-1", barProgress, "100"},
        {"total", "25", barTotal, "25 progress 10"},
        {"total", "0", barTotal, "0 progress 0"}, // held to the total, as FOX holds a later progress
        {"total", "4294967295", barTotal, "4294967295 progress 10"},
        {"total", "-5", barTotal, "4294967295 progress 10"},
        {"increment", "5", barProgress, "15"},
        {"show_number", "true", barStyle, "0x10000"},
        {"show_number", "0", barStyle, "0x0"},
        {"bar_size", "12", barSize, "12"},
        {"bar_size", "0", barSize, "5"},  // refused
        {"bar_size", "-3", barSize, "5"}, // refused
        {"bar_size", "px", barSize, "5"}, // reads 0: refused
        {"style", "Vertical,Dial", barStyle, "0x28000"},
        {"style", "Percentage,Normal", barStyle, "0x10000"},
        {"style", "Normal", barStyle, "0x0"},
        {"bar_bgcolor", "red", barColors, red + " " + black + " " + black + " " + black},
        {"bar_color", "red", barColors, black + " " + red + " " + black + " " + black},
        {"text_color", "red", barColors, black + " " + black + " " + red + " " + black},
        {"text_col_color", "red", barColors, black + " " + black + " " + black + " " + red},
    };
    check<FXProgressBar>(
        rows,
        [&] {
            auto* bar = new FXProgressBar(window);
            bar->setTotal(100);
            bar->setProgress(10);
            bar->setBarSize(5);
            // 0xFF000000 equals FXRGB(0,0,0) with the full alpha that FOX's FXRGB sets, so each
            // color no row names reads black.
            bar->setBarBGColor(0xFF000000);
            bar->setBarColor(0xFF000000);
            bar->setTextColor(0xFF000000);
            bar->setTextAltColor(0xFF000000);
            return bar;
        },
        &FXWindowBuilder::setProgressBarProperty);
}

TEST_F(WidgetSetters, ProgressBarIncrementAddsToTheProgressSetBefore) {
    // Increments build on the progress before them: 10 + 5 = 15, then 20, then 20 + 500 = 520,
    // held to the total of 100.
    auto* bar = new FXProgressBar(window);
    builder.setProgressBarProperty(bar, "total", "100");
    builder.setProgressBarProperty(bar, "value", "10");
    builder.setProgressBarProperty(bar, "increment", "5");
    EXPECT_EQ(bar->getProgress(), 15u);
    builder.setProgressBarProperty(bar, "increment", "5");
    EXPECT_EQ(bar->getProgress(), 20u);
    builder.setProgressBarProperty(bar, "increment", "500");
    EXPECT_EQ(bar->getProgress(), 100u);
    // Unsigned, as FOX counts: the sum wraps and is then kept within the total.
    builder.setProgressBarProperty(bar, "value", "10");
    // From 10, an increment of -1 taken as unsigned is 4294967295; 10 plus that wraps to 9 in 32
    // bits, which lies within the total.
    builder.setProgressBarProperty(bar, "increment", "-1");
    EXPECT_EQ(bar->getProgress(), 9u);
}

// ---------------------------------------------------------------------------
// Ruler

std::string rulerPosition(FXRuler* r) {
    return num(r->getPosition());
}
std::string rulerEdge(FXRuler* r) {
    return num(r->getEdgeSpacing());
}
std::string rulerMargins(FXRuler* r) {
    // Lower margin, then upper, as one pair.
    return pair(r->getMarginLower(), r->getMarginUpper());
}
std::string rulerIndents(FXRuler* r) {
    // The three indents in the order first, lower, upper.
    return num(r->getIndentFirst()) + "," + num(r->getIndentLower()) + "," + num(r->getIndentUpper());
}
std::string rulerTicks(FXRuler* r) {
    return num(r->getNumberTicks()) + "," + num(r->getMajorTicks()) + "," + num(r->getMediumTicks()) + "," +
           num(r->getTinyTicks());
}
std::string rulerPixels(FXRuler* r) {
    return real(r->getPixelPerTick());
}
std::string rulerStyle(FXRuler* r) {
    return hex(r->getRulerStyle()) + " align " + hex(r->getRulerAlignment());
}
std::string rulerTextColor(FXRuler* r) {
    return hex(r->getTextColor());
}

// With document size 600 and margins 25 and 25, a lower margin of 100000 reads 574, which with the
// upper 25 sums to 599; negative margins and edge spacing read 0. The first and upper indents go
// no lower than -25, and the lower indent reads 575 for 100000. Tick spacings below 1 are refused
// and keep 10,10,5,1; a pixel-per-tick of 0 or below keeps 10. Alignment takes a number or a name,
// and -1 keeps only the bits 0x1800000.
TEST_F(WidgetSetters, Ruler) {
    // Document size 600, margins 25 and 25.
    const std::vector<Row<FXRuler>> rows = {
        {"position", "-40", rulerPosition, "-40"},
        {"edge_spacing", "8", rulerEdge, "8"},
        {"edge_spacing", "-5", rulerEdge, "0"},
        {"margin_lower", "100", rulerMargins, "100,25"},
        {"margin_lower", "100000", rulerMargins, "574,25"},
        {"margin_lower", "-5", rulerMargins, "0,25"},
        {"margin_upper", "100000", rulerMargins, "25,574"},
        {"indent_first", "-100000", rulerIndents, "-25,0,0"},
        {"indent_lower", "100000", rulerIndents, "0,575,0"},
        {"indent_upper", "-100000", rulerIndents, "0,0,-25"},
        {"number_ticks", "3", rulerTicks, "3,10,5,1"},
        {"major_ticks", "20", rulerTicks, "10,20,5,1"},
        {"medium_ticks", "4", rulerTicks, "10,10,4,1"},
        {"tiny_ticks", "2", rulerTicks, "10,10,5,2"},
        // FOX ends the program on tick spacings below 1.
        {"number_ticks", "0", rulerTicks, "10,10,5,1"},
        {"number_ticks", "-1", rulerTicks, "10,10,5,1"},
        {"major_ticks", "0", rulerTicks, "10,10,5,1"},
        {"major_ticks", "-1", rulerTicks, "10,10,5,1"},
        {"medium_ticks", "0", rulerTicks, "10,10,5,1"},
        {"medium_ticks", "-1", rulerTicks, "10,10,5,1"},
        {"tiny_ticks", "0", rulerTicks, "10,10,5,1"},
        {"tiny_ticks", "-1", rulerTicks, "10,10,5,1"},
        {"pixel_pertick", "2.5", rulerPixels, "2.5"},
        {"pixel_pertick", "0", rulerPixels, "10"},   // refused
        {"pixel_pertick", "-1", rulerPixels, "10"},  // refused
        {"style", "Vertical,Numbers,TicksCenter", rulerStyle, "0x78000 align 0x0"},
        {"style", "AlignLeft", rulerStyle, "0x0 align 0x0"},
        {"alignment", "8388608", rulerStyle, "0x0 align 0x800000"},
        {"alignment", "25165824", rulerStyle, "0x0 align 0x1800000"},
        {"alignment", "AlignLeft", rulerStyle, "0x0 align 0x0"},
        {"alignment", "-1", rulerStyle, "0x0 align 0x1800000"},
        {"text_color", "#0000ff", rulerTextColor, hex(FXRGB(0, 0, 255))},
        {"helptext", "h", helpAndTip<FXRuler>, "h|"},
        {"tip", "t", helpAndTip<FXRuler>, "|t"},
    };
    check<FXRuler>(
        rows,
        [&] {
            auto* ruler = new FXRuler(window);
            // The document size is set before the margins, since the margin rows read values held
            // within it.
            ruler->setDocumentSize(600);
            ruler->setMarginLower(25);
            ruler->setMarginUpper(25);
            ruler->setNumberTicks(10);
            ruler->setMajorTicks(10);
            ruler->setMediumTicks(5);
            ruler->setTinyTicks(1);
            ruler->setPixelPerTick(10);
            return ruler;
        },
        &FXWindowBuilder::setRulerProperty);
}

// ---------------------------------------------------------------------------
// Label, Header, StatusLine, TextField, ToolBarTab

std::string labelText(FXLabel* l) {
    return l->getText().text();
}
std::string labelIcon(FXLabel* l) {
    // The icon's class name, or "none", lets the rows tell a loaded PNG from no icon at all.
    return l->getIcon() != nullptr ? l->getIcon()->getClassName() : "none";
}
std::string labelFont(FXLabel* l) {
    return std::string(l->getFont()->getName().text()) + " " + num(l->getFont()->getSize());
}
std::string labelTextColor(FXLabel* l) {
    return hex(l->getTextColor());
}
std::string labelJustify(FXLabel* l) {
    return hex(l->getJustify()) + " icon " + hex(l->getIconPosition());
}

// pixel.png gives an FXPNGIcon, while a missing file or a .txt file reads "none". An unknown color
// name such as "nosuchcolour" is not refused: it reads 0x0, where the factory set FXRGB(1,2,3).
// Justify rows leave the factory's icon position 0x80000, and icon position rows leave its justify
// 0x8000.
TEST_F(WidgetSetters, Label) {
    const std::vector<Row<FXLabel>> rows = {
        {"text", "Hello", labelText, "Hello"},
        {"text", "", labelText, ""},
        {"icon", "pixel.png", labelIcon, "FXPNGIcon"},
        {"icon", "missing.png", labelIcon, "none"},
        {"icon", "pixel.txt", labelIcon, "none"},
        {"font", "helvetica,120", labelFont, "helvetica 120"},
        {"text_color", "#ff0000", labelTextColor, hex(FXRGB(255, 0, 0))},
        {"Text_Color", "green", labelTextColor, hex(FXRGB(0, 255, 0))},
        {"text_color", "nosuchcolour", labelTextColor, "0x0"},
        {"justify", "Left,Top", labelJustify, "0x28000 icon 0x80000"},
        {"justify", "Normal", labelJustify, "0x0 icon 0x80000"},
        {"icon_position", "IconAboveText", labelJustify, "0x8000 icon 0x200000"},
        {"icon_position", "TextAfterIcon", labelJustify, "0x8000 icon 0x100000"},
        {"helptext", "help", helpAndTip<FXLabel>, "help|"},
        {"tip", "tip", helpAndTip<FXLabel>, "|tip"},
    };
    // Loaded once through the builder and given to every row's label, so the icon rows show
    // whether the property replaces it.
    FXIcon* icon = builder.loadIcon("pixel.gif");
    check<FXLabel>(
        rows,
        [&] {
            // The text color FXRGB(1,2,3) is one no row expects, so a color row that reads its own
            // value back has set it.
            auto* label = new FXLabel(window, "old", icon, JUSTIFY_LEFT | ICON_AFTER_TEXT);
            label->setTextColor(FXRGB(1, 2, 3));
            return label;
        },
        &FXWindowBuilder::setLabelProperty);
}

std::string headerFont(FXHeader* h) {
    return std::string(h->getFont()->getName().text()) + " " + num(h->getFont()->getSize());
}
std::string headerTextColor(FXHeader* h) {
    return hex(h->getTextColor());
}
std::string headerStyle(FXHeader* h) {
    return hex(h->getHeaderStyle());
}
std::string headerHelp(FXHeader* h) {
    return h->getHelpText().text();
}

// "Normal" names only frame bits, so it clears the header style group to 0x0 from the factory's
// HEADER_BUTTON | HEADER_RESIZE. A tip row leaves the help text empty, since a header takes no
// tip.
TEST_F(WidgetSetters, Header) {
    const std::vector<Row<FXHeader>> rows = {
        {"font", "courier,90", headerFont, "courier 90"},
        {"text_color", "red", headerTextColor, hex(FXRGB(255, 0, 0))},
        {"style", "Button,Vertical", headerStyle, "0x18000"},
        {"style", "Tracking,Resize", headerStyle, "0x60000"},
        {"style", "Normal", headerStyle, "0x0"},  // frame bits only: clears the group
        {"helptext", "help", headerHelp, "help"},
        {"tip", "tip", headerHelp, ""},  // a Header has no tip property
    };
    check<FXHeader>(
        rows, [&] { return new FXHeader(window, nullptr, 0, HEADER_BUTTON | HEADER_RESIZE); },
        &FXWindowBuilder::setHeaderProperty);
}

std::string statusTexts(FXStatusLine* s) {
    // Current text, then normal text, joined by "|".
    return std::string(s->getText().text()) + "|" + s->getNormalText().text();
}
std::string statusFont(FXStatusLine* s) {
    return std::string(s->getFont()->getName().text()) + " " + num(s->getFont()->getSize());
}
std::string statusColors(FXStatusLine* s) {
    return hex(s->getTextColor()) + " " + hex(s->getTextHighlightColor());
}

// "text" replaces only the current text, and "normal_text" only the text the line falls back to;
// the factory sets both to "Ready.", so each row shows which one moved.
TEST_F(WidgetSetters, StatusLine) {
    const std::string black = hex(FXRGB(0, 0, 0));
    const std::vector<Row<FXStatusLine>> rows = {
        {"text", "Busy", statusTexts, "Busy|Ready."},
        {"normal_text", "Idle", statusTexts, "Ready.|Idle"},
        {"font", "times,140", statusFont, "times 140"},
        {"text_color", "red", statusColors, hex(FXRGB(255, 0, 0)) + " " + black},
        {"text_hilite_color", "red", statusColors, black + " " + hex(FXRGB(255, 0, 0))},
    };
    check<FXStatusLine>(
        rows,
        [&] {
            auto* line = new FXStatusLine(window);
            line->setNormalText("Ready.");
            line->setText("Ready.");
            line->setTextColor(FXRGB(0, 0, 0));
            line->setTextHighlightColor(FXRGB(0, 0, 0));
            return line;
        },
        &FXWindowBuilder::setStatusLineProperty);
}

std::string fieldColumns(FXTextField* f) {
    return num(f->getNumColumns());
}
std::string fieldEditable(FXTextField* f) {
    return f->isEditable() ? "editable" : "read-only";
}
std::string fieldStyle(FXTextField* f) {
    return hex(f->getTextStyle()) + " justify " + hex(f->getJustify());
}
std::string fieldDelimiters(FXTextField* f) {
    return f->getDelimiters();
}
std::string fieldFont(FXTextField* f) {
    return std::string(f->getFont()->getName().text()) + " " + num(f->getFont()->getSize());
}
std::string fieldColors(FXTextField* f) {
    return hex(f->getTextColor()) + " " + hex(f->getSelBackColor()) + " " + hex(f->getSelTextColor()) + " " +
           hex(f->getCursorColor());
}

// -3 columns read 0. "readonly" reads as true from "true" and from "2", and as false from "False".
// Justify rows leave the text style 0, and style rows leave the justify 0x8000 that the factory
// gave. An empty delimiters value is taken as empty.
TEST_F(WidgetSetters, TextField) {
    const std::string black = hex(FXRGB(0, 0, 0));
    const std::string red = hex(FXRGB(255, 0, 0));
    const std::vector<Row<FXTextField>> rows = {
        {"column_number", "12", fieldColumns, "12"},
        {"column_number", "-3", fieldColumns, "0"},
        {"readonly", "true", fieldEditable, "read-only"},
        {"readonly", "False", fieldEditable, "editable"},
        {"readonly", "2", fieldEditable, "read-only"},
        {"justify", "Right,Bottom", fieldStyle, "0x0 justify 0x50000"},
        {"style", "Password,Integer", fieldStyle, "0x180000 justify 0x8000"},
        {"style", "Normal", fieldStyle, "0x0 justify 0x8000"},
        {"delimiters", " ,;", fieldDelimiters, " ,;"},
        {"delimiters", "", fieldDelimiters, ""},
        {"font", "helvetica,80", fieldFont, "helvetica 80"},
        {"text_color", "red", fieldColors, red + " " + black + " " + black + " " + black},
        {"sel_bgcolor", "red", fieldColors, black + " " + red + " " + black + " " + black},
        {"sel_textcolor", "red", fieldColors, black + " " + black + " " + red + " " + black},
        {"cursor_color", "red", fieldColors, black + " " + black + " " + black + " " + red},
        {"helptext", "h", helpAndTip<FXTextField>, "h|"},
        {"tip", "t", helpAndTip<FXTextField>, "|t"},
    };
    check<FXTextField>(
        rows,
        [&] {
            auto* field = new FXTextField(window, 5, nullptr, 0, TEXTFIELD_OVERSTRIKE | JUSTIFY_LEFT);
            field->setTextColor(FXRGB(0, 0, 0));
            field->setSelBackColor(FXRGB(0, 0, 0));
            field->setSelTextColor(FXRGB(0, 0, 0));
            field->setCursorColor(FXRGB(0, 0, 0));
            // setTextStyle(0) clears TEXTFIELD_OVERSTRIKE, so the style rows read only the bits
            // they set.
            field->setTextStyle(0);
            return field;
        },
        &FXWindowBuilder::setTextFieldProperty);
}

// The field reads its delimiters through a pointer long after the value text
// is gone.
TEST_F(WidgetSetters, TextFieldDelimitersOutliveTheValueText) {
    // The value string is changed and goes out of scope before the read, so the field can report
    // "+-" only if the setter kept text of its own.
    auto* field = new FXTextField(window, 5);
    {
        FXString value("+-");
        builder.setTextFieldProperty(field, "delimiters", value);
        value = "xxxx";
    }
    // A fresh allocation made after the value is gone, which may reuse its memory.
    FXString other("overwrites the freed text if any");
    EXPECT_STREQ(field->getDelimiters(), "+-");
    // A second set must replace the first delimiters.
    builder.setTextFieldProperty(field, "delimiters", FXString("#"));
    EXPECT_STREQ(field->getDelimiters(), "#");
}

std::string tabStyle(FXToolBarTab* t) {
    return hex(t->getTabStyle());
}
std::string tabColor(FXToolBarTab* t) {
    return hex(t->getActiveColor());
}
std::string tabTip(FXToolBarTab* t) {
    return t->getTipText().text();
}

// Vertical sets 0x8000 and Horizontal clears it back to 0x0, starting from the factory's
// TOOLBARTAB_VERTICAL.
TEST_F(WidgetSetters, ToolBarTab) {
    const std::vector<Row<FXToolBarTab>> rows = {
        {"style", "Vertical", tabStyle, "0x8000"},
        {"style", "Horizontal", tabStyle, "0x0"},
        {"active_color", "#123456", tabColor, hex(FXRGB(0x12, 0x34, 0x56))},
        {"tip", "collapse", tabTip, "collapse"},
    };
    check<FXToolBarTab>(
        rows, [&] { return new FXToolBarTab(window, nullptr, 0, TOOLBARTAB_VERTICAL); },
        &FXWindowBuilder::setToolBarTabProperty);
}

// ---------------------------------------------------------------------------
// No setter tells the widget's target.

TEST_F(WidgetSetters, NoSetterNotifiesTheTarget) {
    // Each property gets both a pair and a single number, so accepted and refused parses alike run
    // with the target attached.
    auto* dial = new FXDial(window, &target, 1);
    for (const char* p : {"value", "range", "increment", "notch_offset"}) {
        builder.setDialProperty(dial, p, "5,50");
        builder.setDialProperty(dial, p, "70");
    }
    auto* knob = new FXKnob(window, &target, 1);
    for (const char* p : {"value", "range", "limits"}) {
        builder.setKnobProperty(knob, p, "5,50");
        builder.setKnobProperty(knob, p, "70");
    }
    auto* slider = new FXSlider(window, &target, 1);
    auto* realSlider = new FXRealSliderCompat(window, &target, 1);
    // The granularity is set first, so the later value and range sets also go through its
    // rounding.
    builder.setRealSliderProperty(realSlider, "granularity", "0.25");
    for (const char* p : {"value", "range"}) {
        builder.setSliderProperty(slider, p, "5,50");
        builder.setSliderProperty(slider, p, "70");
        builder.setRealSliderProperty(realSlider, p, "0.5,5");
        builder.setRealSliderProperty(realSlider, p, "7");
    }
    auto* ruler = new FXRuler(window, &target, 1);
    for (const char* p : {"position", "edge_spacing", "margin_lower", "margin_upper", "indent_first",
                          "indent_lower", "indent_upper", "number_ticks", "major_ticks", "medium_ticks",
                          "tiny_ticks", "pixel_pertick", "alignment"}) {
        builder.setRulerProperty(ruler, p, "3");
    }
    builder.setRulerProperty(ruler, "font", "helvetica,100");
    auto* field = new FXTextField(window, 5, &target, 1);
    builder.setTextFieldProperty(field, "readonly", "true");
    builder.setTextFieldProperty(field, "column_number", "9");
    auto* bar = new FXProgressBar(window, &target, 1);
    builder.setProgressBarProperty(bar, "value", "9");
    builder.setProgressBarProperty(bar, "increment", "9");
    // The dial's 70 is clamped to 50 by the later range 5..50, and its range "70" has no comma and
    // is refused; the changed values show that the setters did act on the widgets, so the zero
    // count is not from nothing happening.
    EXPECT_EQ(dial->getValue(), 50);
    EXPECT_EQ(slider->getValue(), 50);
    EXPECT_EQ(ruler->getPosition(), 3);
    EXPECT_EQ(target.messages, 0);
}

}  // namespace
