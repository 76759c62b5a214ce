// Generated layouts of the widgets with ranges, values and tick spacings:
// random values (huge, negative, reversed, not a number, infinite), random
// attribute orders and style sheets. Each layout is built, shown and painted
// to the end; a watchdog ends the run, naming the layout, when one does not
// finish. What a layout gives must not depend on the order of its
// attributes or of its style sheet's rows.
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxrealslider_compat.h"
#include "fxwindowbuilder.h"
#include "support.h"
#include "xtest_input.h"

#include <FXColorBar.h>
#include <FXColorWheel.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The ranged widgets and what a layout may give them.
struct RangedClass {
    const char* element;
    // Each name here gets one value drawn from layoutNumbers, so it can be any entry of that list,
    // including the empty string, "x", "nan" or "1e999".
    std::vector<const char*> numbers; // properties of one number
    // Each name here gets two drawn numbers joined by a comma, for example "-1,1e300"; the two
    // halves are drawn independently, so a reversed pair such as "100,0" is as likely as an
    // ordered one.
    std::vector<const char*> pairs;   // properties of "a,b"
    // generate() joins a random subset of these, in this order, into one comma-separated "style"
    // value; the subset may be empty, giving style="".
    std::vector<const char*> styles;  // style flag names
    // Each name here gets "true" or "false".
    std::vector<const char*> bools;
};

// Built once on first call and returned by reference, so the RangedClass pointers kept in
// GeneratedWidget stay valid for the whole run.
const std::vector<RangedClass>& rangedClasses() {
    static const std::vector<RangedClass> classes = {
        {"Slider",
         {"value", "increment", "tick_del", "head_size", "slot_size"},
         {"range"},
         {"Horizontal", "Vertical", "ArrowUp", "ArrowDown", "InsideBar", "TicksTop", "TicksBottom"},
         {}},
        {"RealSlider",
         {"value", "increment", "tick_del", "granularity", "head_size", "slot_size"},
         {"range"},
         {"Horizontal", "Vertical", "ArrowUp", "ArrowDown", "InsideBar", "TicksTop", "TicksBottom"},
         {}},
        {"Knob",
         {"value", "increment", "tick_del"},
         {"range", "limits"},
         {"Needle", "Dot", "Ticks", "Indicator"},
         {}},
        {"ProgressBar",
         {"value", "total", "increment", "bar_size"},
         {},
         {"Horizontal", "Vertical", "Percentage", "Dial"},
         {"show_number"}},
        {"Dial",
         {"value", "increment", "notch_space", "notch_offset"},
         {"range"},
         {"Vertical", "Horizontal", "Cyclic", "HasNotch"},
         {}},
        {"Spinner", {"value", "increment"}, {"range"}, {"Cyclic", "NoText", "NoMax", "NoMin"}, {}},
        {"RealSpinner",
         {"value", "increment", "granularity"},
         {"range"},
         {"Cyclic", "NoText", "NoMax", "NoMin"},
         {}},
        {"Gauge",
         {"value", "major_tick", "minor_tick", "start_angel", "sweep_angel"},
         {"range"},
         {"PivotCenter", "PivotInside", "Elliptical", "Cyclic"},
         {}},
        {"RangeSlider",
         {"increment", "head_size", "slot_size"},
         {"value", "range"},
         {"Horizontal", "Vertical", "ArrowUp", "ArrowDown", "InsideBar"},
         {}},
        {"ScrollBar",
         {"page", "position", "line", "bar_size"},
         {},
         {"Vertical", "Horizontal", "WheelJump"},
         {}},
        {"Ruler",
         {"position", "edge_spacing", "margin_lower", "margin_upper", "indent_first", "indent_lower",
          "indent_upper", "number_ticks", "major_ticks", "medium_ticks", "tiny_ticks", "pixel_pertick"},
         {},
         {"Vertical", "TicksTop", "TicksBottom", "TicksCenter", "Numbers", "Arrow", "Markers", "English"},
         {}},
        {"ColorBar", {"hue", "saturation", "value"}, {}, {}, {}},
        {"ColorWheel", {"hue", "saturation", "value"}, {}, {}, {}},
    };
    // generate() picks uniformly among these entries.
    return classes;
}

// Numbers as a layout may write them: ordinary ones, at and past the int and
// unsigned limits, tiny and huge reals, not a number, infinities, unreadable.
const char* const layoutNumbers[] = {
    "0",          "1",           "-1",           "2",      "7",          "10",          "100",
    "255",        "1000",        "20000",        "100000", "2147483647", "-2147483648", "2147483648",
    "4294967295", "99999999999", "-99999999999", "0.5",    "1e-300",     "1e-12",       "1e300",
    "-1e300",     "nan",         "-nan",         "inf",    "-inf",       "1e999",       "-0",
    "",           "x",
};

struct Attribute {
    // property is the attribute name on a widget, or "Element.property" when the row sits in the
    // style sheet; value is written into the text unescaped.
    std::string property, value;
};

struct GeneratedWidget {
    // Points into the static table from rangedClasses().
    const RangedClass* kind;
    std::vector<Attribute> attributes;
};

struct GeneratedLayout {
    std::vector<Attribute> sheet; // "Class.property" rows
    std::vector<GeneratedWidget> widgets;

    // The layout's text with its attributes and rows in the order given.
    std::string text() const {
        // The style sheet, when present, comes before every widget, so it is parsed before any
        // widget that it styles.
        std::string xml;
        if (!sheet.empty()) {
            xml += "<Style>";
            for (const Attribute& row : sheet)
                xml += R"(<Setter property=")" + row.property + R"(" value=")" + row.value + R"("/>)";
            xml += "</Style>";
        }
        for (size_t i = 0; i < widgets.size(); ++i) {
            // Ids are the widget's index, "w0" to "w2"; buildAndPaint looks widgets up by these
            // ids, and shuffled() keeps the widget order, so index i names the same widget in both
            // layouts.
            xml += std::string("<") + widgets[i].kind->element + R"( id="w)" + std::to_string(i) + R"(")";
            for (const Attribute& a : widgets[i].attributes)
                xml += " " + a.property + R"(=")" + a.value + R"(")";
            xml += "/>";
        }
        return xml;
    }

    // The same layout, every widget's attributes and the sheet's rows in
    // another order.
    GeneratedLayout shuffled(std::mt19937& random) const {
        // Only the order within each attribute list and within the sheet changes; the values and
        // the widget order stay as they are.
        GeneratedLayout other = *this;
        std::shuffle(other.sheet.begin(), other.sheet.end(), random);
        for (GeneratedWidget& w : other.widgets)
            std::shuffle(w.attributes.begin(), w.attributes.end(), random);
        return other;
    }
};

// Draws an index uniformly from 0 to size-1.
template <class T> const T& pick(std::mt19937& random, const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
}

std::string randomNumber(std::mt19937& random) {
    return layoutNumbers[std::uniform_int_distribution<size_t>(0, std::size(layoutNumbers) - 1)(random)];
}

GeneratedLayout generate(std::mt19937& random) {
    // The Bernoulli distributions give the chance that a property is set at all (0.6), that a set
    // property goes to the sheet (0.2), and that a further widget follows (0.4).
    GeneratedLayout layout;
    std::bernoulli_distribution given(0.6), inSheet(0.2), sibling(0.4);
    const auto& classes = rangedClasses();
    // The loop runs at least once and stops at three widgets, so a layout has one to three
    // widgets; the second follows with chance 0.4 and the third with 0.16.
    do {
        GeneratedWidget widget{&pick(random, classes), {}};
        auto add = [&](const char* property, const std::string& value) {
            if (!given(random))
                return;
            // A sheet's last row for a property wins: one row each, so that
            // the sheet's order is free.
            const std::string row = std::string(widget.kind->element) + "." + property;
            // Two widgets of the same class share sheet rows, so the second widget that draws a
            // sheet row for the same property puts it on itself as an attribute instead.
            const bool inSheetAlready = std::any_of(layout.sheet.begin(), layout.sheet.end(),
                                                    [&](const Attribute& a) { return a.property == row; });
            if (inSheet(random) && !inSheetAlready)
                layout.sheet.push_back({row, value});
            else
                widget.attributes.push_back({property, value});
        };
        // The random draws happen in a fixed order: numbers, then pairs, then bools, then style
        // flags. Because of this, a seed always yields the same layout sequence, which lets a seed
        // repeat a failure.
        for (const char* property : widget.kind->numbers)
            add(property, randomNumber(random));
        for (const char* property : widget.kind->pairs)
            add(property, randomNumber(random) + "," + randomNumber(random));
        // The true/false value is drawn before add() makes its own draw on whether the property is
        // set; this extra draw is part of the seeded sequence.
        for (const char* property : widget.kind->bools)
            add(property, given(random) ? "true" : "false");
        if (!widget.kind->styles.empty()) {
            std::string style;
            for (const char* flag : widget.kind->styles)
                if (std::bernoulli_distribution(0.3)(random))
                    style += (style.empty() ? "" : ",") + std::string(flag);
            add("style", style);
        }
        // The attributes are already shuffled here, so the first layout's attribute order is
        // random as well as the reordered copy's.
        std::shuffle(widget.attributes.begin(), widget.attributes.end(), random);
        layout.widgets.push_back(widget);
    } while (layout.widgets.size() < 3 && sibling(random));
    // Sheet rows are shuffled across all widgets for the same reason.
    std::shuffle(layout.sheet.begin(), layout.sheet.end(), random);
    return layout;
}

std::string number(FXdouble value) {
    char text[40];
    // %.17g prints enough digits for a double to read back exactly, so two states compare equal
    // only when the values are bit-for-bit the same apart from the sign of a NaN; NaN and infinity
    // print as text such as "nan" or "inf".
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string number(FXint value) {
    return std::to_string(value);
}

std::string number(FXuint value) {
    return std::to_string(value);
}

// A fold expression that converts each argument with the matching number() overload and puts a
// space after each. For example, numbers(FXint(1), 2.5) gives "1 2.5 ".
template <class... T> std::string numbers(const T&... values) {
    std::string text;
    ((text += number(values) + " "), ...);
    return text;
}

// What a ranged widget gives: everything its setters reach, read back.
std::string state(FXWindow* w) {
    // Each branch reads the range through the getter's out-parameters and lists the getters in a
    // fixed order, so two widgets of the same class compare as one string.
    if (auto* s = dynamic_cast<FXRealSliderCompat*>(w)) {
        FXdouble low, high;
        s->getRange(low, high);
        return numbers(s->getValue(), low, high, s->getIncrement(), s->getTickDelta(), s->getGranularity(),
                       s->getSliderStyle(), s->getHeadSize(), s->getSlotSize());
    }
    if (auto* s = dynamic_cast<FXSlider*>(w)) {
        FXint low, high;
        s->getRange(low, high);
        return numbers(s->getValue(), low, high, s->getIncrement(), s->getTickDelta(), s->getSliderStyle(),
                       s->getHeadSize(), s->getSlotSize());
    }
    if (auto* k = dynamic_cast<FXKnob*>(w)) {
        FXint low, high, start, end;
        k->getRange(low, high);
        k->getLimits(start, end);
        return numbers(k->getValue(), low, high, k->getIncrement(), k->getTickDelta(), k->getKnobStyle(),
                       start, end);
    }
    if (auto* p = dynamic_cast<FXProgressBar*>(w))
        return numbers(p->getProgress(), p->getTotal(), p->getBarSize(), p->getBarStyle());
    if (auto* d = dynamic_cast<FXDial*>(w)) {
        FXint low, high;
        d->getRange(low, high);
        return numbers(d->getValue(), low, high, d->getRevolutionIncrement(), d->getNotchSpacing(),
                       d->getNotchOffset(), d->getDialStyle());
    }
    if (auto* s = dynamic_cast<FXRealSpinner*>(w)) {
        FXdouble low, high;
        s->getRange(low, high);
        return numbers(s->getValue(), low, high, s->getIncrement(), s->getGranularity(),
                       s->getSpinnerStyle());
    }
    if (auto* s = dynamic_cast<FXSpinner*>(w)) {
        FXint low, high;
        s->getRange(low, high);
        return numbers(s->getValue(), low, high, s->getIncrement(), s->getSpinnerStyle());
    }
    if (auto* g = dynamic_cast<FX::FXGauge*>(w)) {
        FXdouble low, high;
        g->getRange(low, high);
        return numbers(g->getValue(), low, high, g->getMajorTickDelta(), g->getMinorTickDelta(),
                       g->getStartAngle(), g->getSweepAngle(), g->getGaugeStyle());
    }
    if (auto* r = dynamic_cast<FX::FXRangeSlider*>(w)) {
        FXint low, high;
        r->getRange(low, high);
        return numbers(r->getValue(0), r->getValue(1), low, high, r->getIncrement(), r->getSliderStyle(),
                       r->getHeadSize(), r->getSlotSize());
    }
    if (auto* b = dynamic_cast<FXScrollBar*>(w))
        return numbers(b->getRange(), b->getPage(), b->getPosition(), b->getLine(), b->getBarSize(),
                       b->getScrollBarStyle());
    if (auto* r = dynamic_cast<FXRuler*>(w))
        return numbers(r->getPosition(), r->getEdgeSpacing(), r->getMarginLower(), r->getMarginUpper(),
                       r->getIndentFirst(), r->getIndentLower(), r->getIndentUpper(), r->getNumberTicks(),
                       r->getMajorTicks(), r->getMediumTicks(), r->getTinyTicks(), r->getPixelPerTick(),
                       r->getRulerStyle());
    if (auto* c = dynamic_cast<FXColorBar*>(w))
        return numbers(c->getHue(), c->getSat(), c->getVal());
    if (auto* c = dynamic_cast<FXColorWheel*>(w))
        return numbers(c->getHue(), c->getSat(), c->getVal());
    // Any widget that matches none of the casts gives this same text, so a class that is not
    // listed here still compares equal.
    return "unknown class";
}

// The layout at hand, for the crash handler below (which may only write).
char layoutAtHand[16384];
// Set by Watchdog::start before the lock is taken, and read by the signal handler, which uses only
// write().
size_t layoutAtHandLength = 0;

void nameTheLayoutAndCrash(int signal) {
    const char head[] = "\ncrashed on the layout:\n";
    (void)!write(STDERR_FILENO, head, sizeof head - 1);
    (void)!write(STDERR_FILENO, layoutAtHand, layoutAtHandLength);
    (void)!write(STDERR_FILENO, "\n", 1);
    // The default action is restored and the signal raised again, so the process still ends by the
    // original signal once the layout has been printed.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Ends the run, naming the layout at hand, when one layout is not built
// and painted within a minute (FOX then paints without end) or when it
// crashes the program.
class Watchdog {
  public:
    // The watching thread starts as the object is built; because it is declared last, the mutex,
    // condition variable and counters it uses are already constructed.
    Watchdog() : thread([this] { watch(); }) {
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
            std::signal(signal, nameTheLayoutAndCrash);
    }
    // The handlers are reset first, then done is set under the lock and the thread is woken, so
    // that watch() sees done and returns before join().
    ~Watchdog() {
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
            std::signal(signal, SIG_DFL);
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }
    void start(const std::string& what) {
        // The text is cut at 16384 bytes for the crash handler; current keeps the whole text for
        // the timeout message.
        layoutAtHandLength = std::min(what.size(), sizeof layoutAtHand);
        std::memcpy(layoutAtHand, what.data(), layoutAtHandLength);
        std::lock_guard<std::mutex> guard(lock);
        current = what;
        // Each call changes step, which restarts the minute the watching thread waits for.
        ++step;
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> guard(lock);
        while (!done) {
            const unsigned long seen = step;
            // wait_for with a predicate returns false only when the minute passes while done is
            // unset and step is unchanged, that is, when one layout took longer than a minute. A
            // spurious wakeup keeps waiting.
            if (!changed.wait_for(guard, std::chrono::minutes(1), [&] { return done || step != seen; })) {
                std::fprintf(stderr, "the layout was not built and painted within a minute:\n%s\n",
                             current.c_str());
                // abort() raises SIGABRT; while the Watchdog lives, nameTheLayoutAndCrash is
                // installed for that signal, so the layout is printed once more before the process
                // ends.
                std::abort();
            }
        }
    }
    std::mutex lock;
    std::condition_variable changed;
    std::string current;
    // Counts calls to start(); watch() compares it with the value seen before each wait.
    unsigned long step = 0;
    bool done = false;
    std::thread thread;
};

// Builds the layout into a shown window, paints it and waits until the
// server has drawn it; returns each widget's state.
std::vector<std::string> buildAndPaint(FXApp* app, const GeneratedLayout& layout, std::string& log) {
    FXMainWindow* window = new FXMainWindow(app, "generated", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    builder.verbosity = 1;
    const std::string xml = "<MainWindow>" + layout.text() + "</MainWindow>";
    // A parse failure is recorded but does not stop the run, so the build and paint still run on
    // whatever was parsed.
    EXPECT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    // The builder's trace output is captured into log, so that the trace of both orders can be
    // shown when their states differ.
    log = captureTrace([&] { EXPECT_TRUE(builder.build(window)); });
    window->create();
    window->show(PLACEMENT_SCREEN);
    // States are read only after this call, so they include whatever the builder applies here,
    // after the window exists and is shown.
    builder.applyDeferredProperties();
    std::vector<std::string> states;
    for (size_t i = 0; i < layout.widgets.size(); ++i) {
        FXWindow* widget = nullptr;
        builder.findWidget(("w" + std::to_string(i)).c_str(), widget);
        EXPECT_NE(widget, nullptr);
        // A widget that is not found is recorded as "missing" rather than dereferenced, and
        // compares like any other state.
        states.push_back(widget != nullptr ? state(widget) : "missing");
    }
    window->layout();
    window->repaint();
    // The requests are flushed and pending events are run, and xtestSettle waits before deletion,
    // so that painting completes inside this call, where the watchdog times it.
    app->flush(true);
    app->runWhileEvents();
    xtestSettle(app);
    delete window;
    // Events that deleting the window leaves queued are handled here, before the next layout is
    // built on the same app.
    app->runWhileEvents();
    return states;
}

// The seeds of the layouts generated: a few fixed ones, or the one that
// YARVO_LAYOUT_SEED names to repeat a failure.
std::vector<unsigned> seedsToUse() {
    // An unreadable value parses as 0 under strtoul, and 0 is used as the seed.
    if (const char* given = std::getenv("YARVO_LAYOUT_SEED"))
        return {static_cast<unsigned>(std::strtoul(given, nullptr, 10))};
    return {1, 2, 3, 4};
}

TEST(GeneratedLayouts, RangedWidgetsBuildPaintAndIgnoreTheAttributeOrder) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    Watchdog watchdog;
    for (unsigned seed : seedsToUse()) {
        // The seed is printed with every failure, so setting that variable to it repeats the same
        // layouts.
        SCOPED_TRACE("YARVO_LAYOUT_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        // Up to 400 layouts are run for each seed. Once any failure is recorded, HasFailure()
        // stays true, so the remaining seeds run no layouts.
        for (int n = 0; n < 400 && !HasFailure(); ++n) {
            const GeneratedLayout layout = generate(random);
            // Both the layout and its reordered copy draw from the same generator, so layout n
            // depends on every earlier draw for its seed.
            const GeneratedLayout other = layout.shuffled(random);
            SCOPED_TRACE("layout " + std::to_string(n) + ": " + layout.text());
            std::string log, otherLog;
            // start() is called before each of the two builds, so a hang or crash names the exact
            // text being built, in the order it was written.
            watchdog.start(layout.text());
            const std::vector<std::string> given = buildAndPaint(app, layout, log);
            watchdog.start(other.text());
            const std::vector<std::string> reordered = buildAndPaint(app, other, otherLog);
            // The states are compared index by index. Any difference means that attribute or sheet
            // order changed a widget's result, and the message shows both texts and both traces.
            EXPECT_EQ(given, reordered) << "reordered: " << other.text() << "\n" << log << "\n" << otherLog;
        }
    }
}

} // namespace
