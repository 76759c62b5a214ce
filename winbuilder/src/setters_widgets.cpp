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

namespace {

// FXKnob draws its ticks through a fixed array of 1024 points on the stack
// and writes (high - low) / tick spacing + 1 of them, in 32-bit arithmetic,
// without a bound: more overruns the stack, a spacing of 0 divides by zero
// and a negative one writes on without end.
const FXint knobTickPoints = 1024;

bool knobTicksFit(FXint low, FXint high, FXint tickSpacing) {
    if (tickSpacing < 1) return false;
    // The span as FOX computes it: a span that wraps below zero draws nothing.
    FXint span = static_cast<FXint>(static_cast<FXuint>(high) - static_cast<FXuint>(low));
    return span / tickSpacing < knobTickPoints;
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
// clamped into the range. accept may refuse a range the widget cannot show.
template <class Widget, class T>
void applyRange(Widget* widget, const FXString& text, T (*read)(const FXString&),
                bool (*accept)(Widget*, T, T) = nullptr) {
    T low, high;
    if (!parseRange(text, read, low, high)) return;
    T oldLow, oldHigh;
    widget->getRange(oldLow, oldHigh);
    if (low == oldLow && high == oldHigh) return;
    if (accept != nullptr && !accept(widget, low, high)) return;
    widget->setRange(low, high, FALSE);
    widget->setValue(widget->getValue(), FALSE);
}

bool knobRangeFits(FXKnob* knob, FXint low, FXint high) {
    return knobTicksFit(low, high, knob->getTickDelta());
}

// The rows FXSlider and FXRealSlider share; T is the number of their value,
// range, increment and tick spacing.
template <class Slider, class T>
void setSliderRow(FXWindowBuilder& builder, Slider* slider, const FXString& property, const FXString& value,
                  T (*read)(const FXString&), void (*applyRangeTo)(Slider*, const FXString&),
                  const FXFlagName* styleFlags) {
    if (isProperty(property, "value")) {
        slider->setValue(read(value), FALSE);
    } else if (isProperty(property, "range")) {
        applyRangeTo(slider, value);
    } else if (isProperty(property, "style")) {
        // FOX also sets the head size: 20 inside the bar, else 9.
        FXuint style = builder.parseFlags(value, styleFlags);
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
        slider->setIncrement(increment);
    } else if (isProperty(property, "tick_del")) {
        // FOX stores negative spacings as 0.
        slider->setTickDelta(read(value));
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
    applyRange(knob, value, parseInt, knobRangeFits);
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

void FXWindowBuilder::setDialProperty(FXDial* dial, const FXString& property, const FXString& value) {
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
    if (isProperty(property, "value")) {
        knob->setValue(parseInt(value), FALSE);
    } else if (isProperty(property, "range")) {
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
        setAndRefresh(
            knob, [&] { return knob->getKnobStyle(); }, [&] { knob->setKnobStyle(style); }, REFRESH_DRAW);
    } else if (isProperty(property, "increment")) {
        knob->setIncrement(parseInt(value));
    } else if (isProperty(property, "tick_del")) {
        FXint spacing = parseInt(value);
        FXint low, high;
        knob->getRange(low, high);
        if (!knobTicksFit(low, high, spacing)) return;
        knob->setTickDelta(spacing);
    } else if (isProperty(property, "line_color")) {
        knob->setLineColor(parseColor(value));
    } else {
        setHelpOrTip(knob, property, value);
    }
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

void FXWindowBuilder::setProgressBarProperty(FXProgressBar* bar, const FXString& property,
                                             const FXString& value) {
    if (isProperty(property, "value")) {
        bar->setProgress(parseUInt(value));
    } else if (isProperty(property, "total")) {
        bar->setTotal(parseUInt(value));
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

void FXWindowBuilder::setRulerProperty(FXRuler* ruler, const FXString& property, const FXString& value) {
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

void FXWindowBuilder::setSliderProperty(FXSlider* slider, const FXString& property, const FXString& value) {
    setSliderRow(*this, slider, property, value, parseInt, applyIntRange, sliderStyleFlags);
}

void FXWindowBuilder::setRealSliderProperty(FXRealSlider* slider, const FXString& property,
                                            const FXString& value) {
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
