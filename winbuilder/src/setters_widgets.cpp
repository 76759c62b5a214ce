// Property setters of the value widgets and text widgets: Dial, Header, Knob,
// Label, ProgressBar, RealSlider, Ruler, Slider, StatusLine, TextField and
// ToolBarTab, with the integer and real ranges they share.
//
// Each setter compares the property name with its rows in order, ignoring
// case, and hands the parsed value to FOX's own setter, which leaves an equal
// value alone. Values on which FOX 1.6 would end the program (its fatal
// argument errors) or crash while drawing are refused before they reach
// FOX; the widget keeps its value. Nothing notifies the widget's target.
#include "fxwindowbuilder.h"
#include "setters.h"

#include <cmath>
#include <limits>

namespace {

// FXKnob draws its ticks through a fixed array of 1024 points on the stack
// and writes (high - low) / tick spacing + 1 of them, in 32-bit arithmetic,
// without a bound: more overruns the stack, a spacing of 0 divides by zero
// and a negative one writes on without end.
const FXint knobTickPoints = 1024;

bool knobTicksFit(FXint low, FXint high, FXint tickSpacing) {
    if (tickSpacing < 1) return false;
    // FOX computes the span in 32 bits: one of 2^31 or more wraps there, and
    // FOX then draws past its points.
    const FXlong span = static_cast<FXlong>(high) - static_cast<FXlong>(low);
    return span <= std::numeric_limits<FXint>::max() && span / tickSpacing < knobTickPoints;
}

// A knob paints ticks only with KNOB_TICKS in its style; without them any
// range and spacing will do, so the outcome does not depend on which of the
// range and the spacing is set first.
bool knobPaintsTicks(FXuint style, FXint low, FXint high, FXint tickSpacing) {
    return !(style & KNOB_TICKS) || knobTicksFit(low, high, tickSpacing);
}

// FOX 1.6 paints a slider's ticks one at a time, from the low bound up by the
// tick spacing (the increment when the spacing is 0) for as long as the tick
// lies within the range, however long the slider is. An X window is at most
// 32767 pixels long, so more ticks than this cannot be told apart; a tick
// costs FOX about 36 ns (32768 ticks paint in 1.5 ms, a million in 36 ms, a
// hundred million in 3.6 s).
const FXdouble sliderTickLimit = 32768;

// The style bits that show a slider's ticks (the same on FXRealSlider).
const FXuint sliderTicksShown = SLIDER_TICKS_TOP | SLIDER_TICKS_BOTTOM;

// FOX counts in 32 bits: a span that wraps below zero paints no ticks, and
// the step past the last tick must not wrap past the largest int, or the
// loop goes on (for ever when the range ends at 2147483647).
bool sliderTicksFit(FXint low, FXint high, FXint spacing) {
    FXint span = static_cast<FXint>(static_cast<FXuint>(high) - static_cast<FXuint>(low));
    if (span <= 0)
        return true;
    if (spacing < 1)
        return false;
    FXlong ticks = static_cast<FXlong>(span) / spacing + 1;
    FXlong pastLast = static_cast<FXlong>(low) + ticks * spacing;
    return ticks <= sliderTickLimit && pastLast <= std::numeric_limits<FXint>::max();
}

// A spacing lost in the rounding of a bound never moves the tick on. One
// kept at both bounds moves it by at least half the spacing everywhere in
// between, so FOX paints at most twice the ticks counted here.
bool sliderTicksFit(FXdouble low, FXdouble high, FXdouble spacing) {
    FXdouble span = high - low;
    if (!(span > 0.0))
        return true;
    FXdouble ticks = span / spacing + 1.0;
    return ticks <= sliderTickLimit && low + spacing > low && high + spacing > high;
}

// What a slider's tick painting depends on; a setter puts its new value in
// and asks whether FOX would still paint in bounded time.
template <class T> struct SliderTicks {
    FXuint style;
    T low, high, spacing, increment;

    template <class Slider>
    explicit SliderTicks(Slider* slider)
        : style(slider->getSliderStyle()), spacing(slider->getTickDelta()),
          increment(slider->getIncrement()) {
        slider->getRange(low, high);
    }

    bool fit() const {
        if (!(style & sliderTicksShown))
            return true;
        return sliderTicksFit(low, high, spacing > 0 ? spacing : increment);
    }
};

// The log line of a value refused because of the ticks it would paint.
void refuseTicks(FXWindowBuilder& builder, FXWindow* widget, const FXString& property,
                 const FXString& value) {
    builder.log(1, "%s %s = %s refused: too many ticks to paint\n", widget->getClassName(), property.text(),
                value.text());
}

// A bound of a range; a real bound must be finite (an infinite range makes
// FOX's tick drawing loop without end).
bool usableBound(FXint) {
    return true;
}

bool usableBound(FXdouble bound) {
    return std::isfinite(bound);
}

// The one range parser: "low,high", each read by the number syntax of the
// range; false without a comma or when high lies below low.
template <class T>
bool parseRange(const FXString& text, T (*read)(const FXString&), T& low, T& high) {
    if (text.find(',') < 0) return false;
    T first = read(text.section(',', 0));
    T second = read(text.section(',', 1));
    if (!usableBound(first) || !usableBound(second) || second < first) return false;
    low = first;
    high = second;
    return true;
}

// Sets a new range on a widget with one value (getRange, setRange and
// setValue with a notify flag) and sets the value again so that it is
// clamped into the range.
template <class Widget, class T>
void applyRange(Widget* widget, const FXString& text, T (*read)(const FXString&)) {
    T low, high;
    if (!parseRange(text, read, low, high)) return;
    T oldLow, oldHigh;
    widget->getRange(oldLow, oldHigh);
    if (low == oldLow && high == oldHigh) return;
    widget->setRange(low, high, FALSE);
    widget->setValue(widget->getValue(), FALSE);
}

// The rows FXSlider and FXRealSlider share; T is the number of their value,
// range, increment and tick spacing.
template <class Slider, class T>
void setSliderRow(FXWindowBuilder& builder, Slider* slider, const FXString& property, const FXString& value,
                  T (*read)(const FXString&), void (*applyRangeTo)(Slider*, const FXString&),
                  const FXFlagName* styleFlags) {
    // The range, the style, the increment and the tick spacing are each
    // refused when, with the others as they stand, the slider would paint
    // more ticks than a window can show.
    SliderTicks<T> ticks(slider);
    if (isProperty(property, "value")) {
        slider->setValue(read(value), FALSE);
    } else if (isProperty(property, "range")) {
        if (parseRange(value, read, ticks.low, ticks.high) && !ticks.fit()) {
            refuseTicks(builder, slider, property, value);
            return;
        }
        applyRangeTo(slider, value);
    } else if (isProperty(property, "style")) {
        // FOX also sets the head size: 20 inside the bar, else 9.
        FXuint style = builder.parseFlags(value, styleFlags);
        ticks.style = style;
        if (!ticks.fit()) {
            refuseTicks(builder, slider, property, value);
            return;
        }
        setAndRefresh(
            slider, [&] { return slider->getSliderStyle(); }, [&] { slider->setSliderStyle(style); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "head_size")) {
        slider->setHeadSize(parseInt(value));
    } else if (isProperty(property, "slot_size")) {
        slider->setSlotSize(parseInt(value));
    } else if (isProperty(property, "increment")) {
        // An increment of 0 or below is refused.
        T increment = read(value);
        if (!(increment > 0)) return;
        ticks.increment = increment;
        if (!ticks.fit()) {
            refuseTicks(builder, slider, property, value);
            return;
        }
        slider->setIncrement(increment);
    } else if (isProperty(property, "tick_del")) {
        // FOX stores negative spacings as 0.
        ticks.spacing = read(value);
        if (!ticks.fit()) {
            refuseTicks(builder, slider, property, value);
            return;
        }
        slider->setTickDelta(ticks.spacing);
    } else if (isProperty(property, "slot_color")) {
        slider->setSlotColor(builder.parseColor(value));
    } else {
        setHelpOrTip(slider, property, value);
    }
}

}  // namespace

void refreshWidget(FXWindow* widget, unsigned refresh) {
    if (refresh & REFRESH_LAYOUT) widget->recalc();
    if (refresh & REFRESH_DRAW) widget->update();
}

void applyIntRange(FXDial* dial, const FXString& value) {
    applyRange(dial, value, parseInt);
}

void applyIntRange(FXKnob* knob, const FXString& value) {
    applyRange(knob, value, parseInt);
}

void applyIntRange(FXSlider* slider, const FXString& value) {
    applyRange(slider, value, parseInt);
}

void applyIntRange(FXSpinner* spinner, const FXString& value) {
    applyRange(spinner, value, parseInt);
}

void applyRealRange(FXRealSpinner* spinner, const FXString& value) {
    applyRange(spinner, value, parseReal);
}

void applyRealRange(FXRealSlider* slider, const FXString& value) {
    applyRange(slider, value, parseReal);
}

void applyRealRange(FXRealSliderCompat* slider, const FXString& value) {
    applyRange(slider, value, parseReal);
}

void applyRealRange(FX::FXGauge* gauge, const FXString& value) {
    applyRange(gauge, value, parseReal);
}

void applyIntRange(FX::FXRangeSlider* slider, const FXString& value) {
    FXint low, high;
    if (!parseRange(value, parseInt, low, high)) return;
    slider->setRange(low, high, FALSE);
}

// A dial's range clamps its value.
const char* const dialHeld[] = {"range", "value", nullptr};
const FXHeldOrder dialHeldOrder{dialHeld, viewAsMember<FXDial, &FXWindowBuilder::setDialProperty>};

void FXWindowBuilder::setDialProperty(FXDial* dial, const FXString& property, const FXString& value) {
    if (holdInOrder(dial, property, value, dialHeldOrder))
        return;
    if (isProperty(property, "value")) {
        dial->setValue(parseInt(value), FALSE);
    } else if (isProperty(property, "range")) {
        applyIntRange(dial, value);
    } else if (isProperty(property, "increment")) {
        // FOX raises values below 1 to 1; the notch moves, so always redraw.
        dial->setRevolutionIncrement(parseInt(value));
        dial->update();
    } else if (isProperty(property, "notch_space")) {
        dial->setNotchSpacing(parseInt(value));
    } else if (isProperty(property, "notch_offset")) {
        dial->setNotchOffset(parseInt(value));
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, dialStyleFlags);
        setAndRefresh(
            dial, [&] { return dial->getDialStyle(); }, [&] { dial->setDialStyle(style); }, REFRESH_LAYOUT);
    } else if (isProperty(property, "notch_color")) {
        dial->setNotchColor(parseColor(value));
    } else {
        setHelpOrTip(dial, property, value);
    }
}

void FXWindowBuilder::setHeaderProperty(FXHeader* header, const FXString& property, const FXString& value) {
    if (isProperty(property, "font")) {
        header->setFont(parseFont(value));
    } else if (isProperty(property, "text_color")) {
        header->setTextColor(parseColor(value));
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, headerStyleFlags);
        setAndRefresh(
            header, [&] { return header->getHeaderStyle(); }, [&] { header->setHeaderStyle(style); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "helptext")) {
        header->setHelpText(value);
    }
}

void FXWindowBuilder::setKnobProperty(FXKnob* knob, const FXString& property, const FXString& value) {
    if (holdTicks(knob, property, value, false))
        return;
    if (isProperty(property, "value")) {
        knob->setValue(parseInt(value), FALSE);
    } else if (isProperty(property, "range")) {
        FXint low, high;
        if (parseRange(value, parseInt, low, high) &&
            !knobPaintsTicks(knob->getKnobStyle(), low, high, knob->getTickDelta())) {
            refuseTicks(*this, knob, property, value);
            return;
        }
        applyIntRange(knob, value);
    } else if (isProperty(property, "limits")) {
        FXint limits[2];
        if (!parseIntPair(value, limits)) return;
        // FOX ends the program on any other pair of angles.
        if (limits[0] < 0 || limits[1] < limits[0] || limits[1] > 360) return;
        FXint start, end;
        knob->getLimits(start, end);
        if (start == limits[0] && end == limits[1]) return;
        knob->setLimits(limits[0], limits[1], FALSE);
        knob->setValue(knob->getValue(), FALSE);
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, knobStyleFlags);
        FXint low, high;
        knob->getRange(low, high);
        if (!knobPaintsTicks(style, low, high, knob->getTickDelta())) {
            refuseTicks(*this, knob, property, value);
            return;
        }
        setAndRefresh(
            knob, [&] { return knob->getKnobStyle(); }, [&] { knob->setKnobStyle(style); }, REFRESH_DRAW);
    } else if (isProperty(property, "increment")) {
        knob->setIncrement(parseInt(value));
    } else if (isProperty(property, "tick_del")) {
        // A spacing below 1 is refused whether ticks are shown or not: FOX
        // would divide by it once they are.
        FXint spacing = parseInt(value);
        FXint low, high;
        knob->getRange(low, high);
        if (spacing < 1 || !knobPaintsTicks(knob->getKnobStyle(), low, high, spacing)) {
            refuseTicks(*this, knob, property, value);
            return;
        }
        knob->setTickDelta(spacing);
    } else if (isProperty(property, "line_color")) {
        knob->setLineColor(parseColor(value));
    } else {
        setHelpOrTip(knob, property, value);
    }
}

void FXWindowBuilder::setOneAtATime(const HeldTicks& held, unsigned given,
                                    const std::function<void(const char*, const FXString&)>& set) {
    const struct {
        unsigned bit;
        const char* property;
        const FXString& value;
    } order[] = {{HeldTicks::STYLE, "style", held.style},
                 {HeldTicks::INCREMENT, "increment", held.increment},
                 {HeldTicks::TICK_DELTA, "tick_del", held.tickDelta},
                 {HeldTicks::RANGE, "range", held.range},
                 {HeldTicks::VALUE, "value", held.value}};
    for (const auto& step : order)
        if (given & step.bit)
            set(step.property, step.value);
}

void FXWindowBuilder::applyHeldKnob(FXKnob* knob, const HeldTicks& held) {
    FXuint style = knob->getKnobStyle();
    FXint low, high;
    knob->getRange(low, high);
    FXint spacing = knob->getTickDelta();
    unsigned given = held.given;
    if (given & HeldTicks::STYLE)
        style = parseFlags(held.style, knobStyleFlags);
    if ((given & HeldTicks::RANGE) && !parseRange(held.range, parseInt, low, high))
        given &= ~HeldTicks::RANGE; // not a range: the setter leaves it alone
    if (given & HeldTicks::TICK_DELTA)
        spacing = parseInt(held.tickDelta);
    if (spacing >= 1 && knobPaintsTicks(style, low, high, spacing)) {
        if (given & HeldTicks::STYLE)
            setAndRefresh(
                knob, [&] { return knob->getKnobStyle(); }, [&] { knob->setKnobStyle(style); }, REFRESH_DRAW);
        if (given & HeldTicks::TICK_DELTA)
            knob->setTickDelta(spacing);
        if (given & HeldTicks::RANGE)
            applyIntRange(knob, held.range);
    } else {
        setOneAtATime(held, given & ~HeldTicks::VALUE, [&](const char* property, const FXString& value) {
            setKnobProperty(knob, property, value);
        });
    }
    if (given & HeldTicks::VALUE)
        setKnobProperty(knob, "value", held.value);
}

void FXWindowBuilder::setLabelProperty(FXLabel* label, const FXString& property, const FXString& value) {
    if (isProperty(property, "text")) {
        label->setText(value);
    } else if (isProperty(property, "icon")) {
        // An icon that cannot be loaded takes the current one away.
        label->setIcon(loadIcon(value));
    } else if (isProperty(property, "font")) {
        label->setFont(parseFont(value));
    } else if (isProperty(property, "text_color")) {
        label->setTextColor(parseColor(value));
    } else if (isProperty(property, "justify")) {
        FXuint justify = parseFlags(value, justifyFlags);
        setAndRefresh(
            label, [&] { return label->getJustify(); }, [&] { label->setJustify(justify); }, REFRESH_DRAW);
    } else if (isProperty(property, "icon_position")) {
        FXuint position = parseFlags(value, labelIconPositionFlags);
        setAndRefresh(
            label, [&] { return label->getIconPosition(); }, [&] { label->setIconPosition(position); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else {
        setHelpOrTip(label, property, value);
    }
}

// "show_number" sets or clears a bit of the style; a total holds the
// progress; an increment adds to the progress in force.
const char* const progressHeld[] = {"style", "show_number", "total", "value", "increment", nullptr};
const FXHeldOrder progressHeldOrder{progressHeld,
                                    viewAsMember<FXProgressBar, &FXWindowBuilder::setProgressBarProperty>};

void FXWindowBuilder::setProgressBarProperty(FXProgressBar* bar, const FXString& property,
                                             const FXString& value) {
    if (holdInOrder(bar, property, value, progressHeldOrder))
        return;
    if (isProperty(property, "value")) {
        bar->setProgress(parseUInt(value));
    } else if (isProperty(property, "total")) {
        // FOX keeps a progress above a smaller total, and its percentage
        // text then overruns its buffer: the progress is held to the total,
        // as FOX holds a progress set after it. FOX paints a shown bar at
        // once, so the progress comes down first.
        FXuint total = parseUInt(value);
        if (bar->getProgress() > total)
            bar->setProgress(total);
        bar->setTotal(total);
    } else if (isProperty(property, "increment")) {
        // Adds to the progress in force; unsigned, as FOX counts it.
        bar->setProgress(bar->getProgress() + parseUInt(value));
    } else if (isProperty(property, "show_number")) {
        bool show = parseBool(value);
        setAndRefresh(
            bar, [&] { return bar->getBarStyle(); },
            [&] {
                if (show) {
                    bar->showNumber();
                } else {
                    bar->hideNumber();
                }
            },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "bar_size")) {
        // FOX ends the program on a bar size below 1.
        FXint size = parseInt(value);
        if (size < 1) return;
        bar->setBarSize(size);
    } else if (isProperty(property, "bar_bgcolor")) {
        bar->setBarBGColor(parseColor(value));
    } else if (isProperty(property, "bar_color")) {
        bar->setBarColor(parseColor(value));
    } else if (isProperty(property, "text_color")) {
        bar->setTextColor(parseColor(value));
    } else if (isProperty(property, "text_col_color")) {
        bar->setTextAltColor(parseColor(value));
    } else if (isProperty(property, "font")) {
        bar->setFont(parseFont(value));
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, progressBarStyleFlags);
        setAndRefresh(
            bar, [&] { return bar->getBarStyle(); }, [&] { bar->setBarStyle(style); }, REFRESH_LAYOUT);
    }
}

// A ruler holds its margins within the document and its indents within the
// margins.
const char* const rulerHeld[] = {"margin_lower", "margin_upper", "indent_first", "indent_lower",
                                 "indent_upper", "position",     nullptr};
const FXHeldOrder rulerHeldOrder{rulerHeld, viewAsMember<FXRuler, &FXWindowBuilder::setRulerProperty>};

void FXWindowBuilder::setRulerProperty(FXRuler* ruler, const FXString& property, const FXString& value) {
    if (holdInOrder(ruler, property, value, rulerHeldOrder))
        return;
    // FOX ends the program on a tick spacing below 1.
    auto setTicks = [&](void (FXRuler::*set)(FXint, FXbool)) {
        FXint ticks = parseInt(value);
        if (ticks >= 1) (ruler->*set)(ticks, FALSE);
    };
    if (isProperty(property, "position")) {
        ruler->setPosition(parseInt(value), FALSE);
    } else if (isProperty(property, "edge_spacing")) {
        ruler->setEdgeSpacing(parseInt(value), FALSE);
    } else if (isProperty(property, "margin_lower")) {
        ruler->setMarginLower(parseInt(value), FALSE);
    } else if (isProperty(property, "margin_upper")) {
        ruler->setMarginUpper(parseInt(value), FALSE);
    } else if (isProperty(property, "indent_first")) {
        ruler->setIndentFirst(parseInt(value), FALSE);
    } else if (isProperty(property, "indent_lower")) {
        ruler->setIndentLower(parseInt(value), FALSE);
    } else if (isProperty(property, "indent_upper")) {
        ruler->setIndentUpper(parseInt(value), FALSE);
    } else if (isProperty(property, "number_ticks")) {
        setTicks(&FXRuler::setNumberTicks);
    } else if (isProperty(property, "major_ticks")) {
        setTicks(&FXRuler::setMajorTicks);
    } else if (isProperty(property, "medium_ticks")) {
        setTicks(&FXRuler::setMediumTicks);
    } else if (isProperty(property, "tiny_ticks")) {
        setTicks(&FXRuler::setTinyTicks);
    } else if (isProperty(property, "pixel_pertick")) {
        // FOX ends the program on a value of 0 or below.
        FXdouble pixels = parseReal(value);
        if (!(pixels > 0.0)) return;
        ruler->setPixelPerTick(pixels, FALSE);
    } else if (isProperty(property, "font")) {
        ruler->setFont(parseFont(value), FALSE);
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, rulerStyleFlags);
        setAndRefresh(
            ruler, [&] { return ruler->getRulerStyle(); }, [&] { ruler->setRulerStyle(style); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "alignment")) {
        FXuint alignment = parseUInt(value);
        setAndRefresh(
            ruler, [&] { return ruler->getRulerAlignment(); },
            [&] { ruler->setRulerAlignment(alignment, FALSE); }, REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "text_color")) {
        ruler->setTextColor(parseColor(value));
    } else {
        setHelpOrTip(ruler, property, value);
    }
}

// A slider's style sets FOX's head size for it; a head size given overrides
// it, set after the style and the ticks held with it.
const char* const sliderHeld[] = {"head_size", nullptr};
const FXHeldOrder sliderHeldOrder{sliderHeld, viewAsMember<FXSlider, &FXWindowBuilder::setSliderProperty>};
const FXHeldOrder realSliderHeldOrder{sliderHeld,
                                      viewAsMember<FXRealSlider, &FXWindowBuilder::setRealSliderProperty>};

void FXWindowBuilder::setSliderProperty(FXSlider* slider, const FXString& property, const FXString& value) {
    if (holdTicks(slider, property, value, true) || holdInOrder(slider, property, value, sliderHeldOrder))
        return;
    setSliderRow(*this, slider, property, value, parseInt, applyIntRange, sliderStyleFlags);
}

void FXWindowBuilder::setRealSliderProperty(FXRealSlider* slider, const FXString& property,
                                            const FXString& value) {
    if (holdTicks(slider, property, value, true) || holdInOrder(slider, property, value, realSliderHeldOrder))
        return;
    // FOX 1.6's own real slider has no granularity. The factory makes
    // FXRealSliderCompat, whose own setValue keeps values on its granularity.
    if (!slider->isMemberOf(FXMETACLASS(FXRealSliderCompat))) {
        setSliderRow(*this, slider, property, value, parseReal, applyRealRange, realSliderStyleFlags);
        return;
    }
    auto* granular = static_cast<FXRealSliderCompat*>(slider);
    if (isProperty(property, "granularity")) {
        // A negative or non-finite granularity is refused by the slider; the
        // value moves only when it next changes, so nothing is redrawn.
        granular->setGranularity(parseReal(value));
    } else {
        setSliderRow(*this, granular, property, value, parseReal, applyRealRange, realSliderStyleFlags);
    }
}

template <class Slider, class T, class Set>
void FXWindowBuilder::applyHeldSliderTicks(Slider* slider, const HeldTicks& held, T (*read)(const FXString&),
                                           void (*applyRangeTo)(Slider*, const FXString&),
                                           const FXFlagName* styleFlags, Set set) {
    using Held = HeldTicks;
    SliderTicks<T> ticks(slider);
    unsigned given = held.given;
    if (given & Held::STYLE)
        ticks.style = parseFlags(held.style, styleFlags);
    if (given & Held::INCREMENT) {
        const T increment = read(held.increment);
        if (increment > 0)
            ticks.increment = increment;
        else
            given &= ~Held::INCREMENT; // refused by the setter without a line
    }
    if (given & Held::TICK_DELTA)
        ticks.spacing = read(held.tickDelta);
    if ((given & Held::RANGE) && !parseRange(held.range, read, ticks.low, ticks.high))
        given &= ~Held::RANGE;
    if (ticks.fit()) {
        if (given & Held::STYLE)
            setAndRefresh(
                slider, [&] { return slider->getSliderStyle(); },
                [&] { slider->setSliderStyle(ticks.style); }, REFRESH_LAYOUT | REFRESH_DRAW);
        if (given & Held::INCREMENT)
            slider->setIncrement(ticks.increment);
        if (given & Held::TICK_DELTA)
            slider->setTickDelta(ticks.spacing);
        if (given & Held::RANGE)
            applyRangeTo(slider, held.range);
    } else {
        setOneAtATime(held, given & ~Held::VALUE,
                      [&](const char* property, const FXString& value) { set(slider, property, value); });
    }
    if (given & Held::VALUE)
        set(slider, "value", held.value);
}

void FXWindowBuilder::applyHeldSlider(FXSlider* slider, const HeldTicks& held) {
    applyHeldSliderTicks<FXSlider, FXint>(slider, held, parseInt, applyIntRange, sliderStyleFlags,
                                          [this](FXSlider* s, const char* property, const FXString& value) {
                                              setSliderProperty(s, property, value);
                                          });
}

void FXWindowBuilder::applyHeldRealSlider(FXRealSlider* slider, const HeldTicks& held) {
    auto set = [this](FXRealSlider* s, const char* property, const FXString& value) {
        setRealSliderProperty(s, property, value);
    };
    if (slider->isMemberOf(FXMETACLASS(FXRealSliderCompat)))
        applyHeldSliderTicks<FXRealSliderCompat, FXdouble>(
            static_cast<FXRealSliderCompat*>(slider), held, parseReal, applyRealRange, realSliderStyleFlags,
            [&set](FXRealSliderCompat* s, const char* property, const FXString& value) {
                set(s, property, value);
            });
    else
        applyHeldSliderTicks<FXRealSlider, FXdouble>(slider, held, parseReal, applyRealRange,
                                                     realSliderStyleFlags, set);
}

void FXWindowBuilder::setStatusLineProperty(FXStatusLine* line, const FXString& property,
                                            const FXString& value) {
    if (isProperty(property, "text")) {
        line->setText(value);
    } else if (isProperty(property, "normal_text")) {
        line->setNormalText(value);
    } else if (isProperty(property, "font")) {
        line->setFont(parseFont(value));
    } else if (isProperty(property, "text_color")) {
        line->setTextColor(parseColor(value));
    } else if (isProperty(property, "text_hilite_color")) {
        line->setTextHighlightColor(parseColor(value));
    }
}

void FXWindowBuilder::setTextFieldProperty(FXTextField* field, const FXString& property,
                                           const FXString& value) {
    if (isProperty(property, "column_number")) {
        field->setNumColumns(parseInt(value));
    } else if (isProperty(property, "readonly")) {
        field->setEditable(!parseBool(value));
    } else if (isProperty(property, "justify")) {
        FXuint justify = parseFlags(value, justifyFlags);
        setAndRefresh(
            field, [&] { return field->getJustify(); }, [&] { field->setJustify(justify); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "delimiters")) {
        // The field keeps the pointer; the text lives as long as the builder,
        // and with it the window that holds the field.
        field->setDelimiters(keepText(value));
    } else if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, textFieldStyleFlags);
        setAndRefresh(
            field, [&] { return field->getTextStyle(); }, [&] { field->setTextStyle(style); },
            REFRESH_LAYOUT | REFRESH_DRAW);
    } else if (isProperty(property, "font")) {
        field->setFont(parseFont(value));
    } else if (isProperty(property, "text_color")) {
        field->setTextColor(parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        field->setSelBackColor(parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        field->setSelTextColor(parseColor(value));
    } else if (isProperty(property, "cursor_color")) {
        field->setCursorColor(parseColor(value));
    } else {
        setHelpOrTip(field, property, value);
    }
}

void FXWindowBuilder::setToolBarTabProperty(FXToolBarTab* tab, const FXString& property,
                                            const FXString& value) {
    if (isProperty(property, "style")) {
        FXuint style = parseFlags(value, toolBarTabStyleFlags);
        setAndRefresh(
            tab, [&] { return tab->getTabStyle(); }, [&] { tab->setTabStyle(style); }, REFRESH_DRAW);
    } else if (isProperty(property, "active_color")) {
        tab->setActiveColor(parseColor(value));
    } else if (isProperty(property, "tip")) {
        tab->setTipText(value);
    }
}
