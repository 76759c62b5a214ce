// Property setters of the style classes Window to ColorWheel: one member per
// class, each matching the property name without regard to case, reading the
// value in the row's syntax and making the change only when it differs from
// what the widget holds. Nothing notifies the widget's target.
#include "fxsizedcolorwell.h"
#include "fxwheelfilter.h"
#include "fxwindowbuilder.h"
#include "setters.h"

#include <FX4Splitter.h>
#include <FX7Segment.h>
#include <FXArrowButton.h>
#include <FXBitmapFrame.h>
#include <FXColorBar.h>
#include <FXColorRing.h>
#include <FXColorWell.h>
#include <FXColorWheel.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// FOX 1.6 sizes the colour ring's dial image from the ring width (a square
// of twice the width plus 11 pixels): 8000 costs a gigabyte, 12000 ends the
// program with FXMemoryException. Wider rings than this are refused.
const FXint maxRingWidth = 4096;

// Option groups.
const FXuint layoutHintBits = 0xF7F; // bit 0x80 is FOX's reserved one
// The three masks holding 0x18000 do not clash: each is used only with its own widget's style word
// (Packer packing hints, MenuCaption menu style, 4Splitter splitter style), so equal values never
// meet in one word.
const FXuint frameStyleBits = 0x7000;
const FXuint packingBits = 0x18000;
const FXuint menuStyleBits = 0x18000;
const FXuint scrollBarStyleBits = 0x60000;
const FXuint fourSplitterStyleBits = 0x18000;
const FXuint sevenSegmentStyleBits = 0x80000;
const FXuint justifyBits = 0x78000;
const FXuint arrowStyleBits = 0xFF80000;
const FXuint colorBarStyleBits = 0x8000;

// A real for a widget that keeps floats; beyond the float range it becomes
// an infinity of the same sign, as the conversion would round it.
FXfloat toFloat(FXdouble value) {
    // Both tests are false for NaN, so a NaN value reaches the cast and stays NaN. Example: 1e39
    // exceeds FLT_MAX and returns +infinity, while -1e39 returns -infinity.
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return static_cast<FXfloat>(value);
}

// The real is parsed, clamped in double, then narrowed, so the range ends are exact before
// rounding to float. Example with 0 and 360: "400" gives 360.0f, "-20" gives 0.0f and "12.5" gives
// 12.5f.
FXfloat clampedFloat(const FXString& text, FXdouble low, FXdouble high) {
    return toFloat(std::clamp(parseReal(text), low, high));
}

// x, y, width and height: always re-laid out; a size below 0 becomes 0.
void placeX(FXWindow* widget, FXint x) {
    // Not guarded by a change check: each call stores the coordinate and asks the parent to lay
    // out again, even when the value is the same.
    widget->setX(x);
    widget->recalc();
}

void placeY(FXWindow* widget, FXint y) {
    widget->setY(y);
    widget->recalc();
}

// Example: "-5" parses to -5, std::max makes it 0, and the widget is given a width of 0 before the
// re-layout.
void sizeWidth(FXWindow* widget, FXint width) {
    widget->setWidth(std::max(width, 0));
    widget->recalc();
}

void sizeHeight(FXWindow* widget, FXint height) {
    widget->setHeight(std::max(height, 0));
    widget->recalc();
}

// The getter list and setter list must stay in the same side order (left, top, right, bottom),
// because applySides pairs them by position when it reads the sides out of the row's value.
template <class W> void padSides(W* widget, const FXString& value) {
    applySides(widget, value, {&W::getPadLeft, &W::getPadTop, &W::getPadRight, &W::getPadBottom},
               {&W::setPadLeft, &W::setPadTop, &W::setPadRight, &W::setPadBottom});
}

// The padding and colour rows that Frame and Packer share (both keep them in
// the same fields under the same names). Returns whether the row was one.
template <class W>
bool setPaddingOrColor(FXWindowBuilder& builder, W* widget, const FXString& property, const FXString& value) {
    // Callers use this for every row they do not handle themselves and ignore the returned flag,
    // so an unknown property on a Frame or Packer is dropped without effect.
    if (isProperty(property, "padding")) {
        // Overload resolution picks the FXFrame or FXPacker applyPadding declared outside this
        // namespace, both of which end in padSides for the same W.
        applyPadding(widget, value);
    } else if (isProperty(property, "padding_left")) {
        setIfChanged(widget, &W::getPadLeft, &W::setPadLeft, parseInt(value));
    } else if (isProperty(property, "padding_top")) {
        setIfChanged(widget, &W::getPadTop, &W::setPadTop, parseInt(value));
    } else if (isProperty(property, "padding_right")) {
        setIfChanged(widget, &W::getPadRight, &W::setPadRight, parseInt(value));
    } else if (isProperty(property, "padding_bottom")) {
        setIfChanged(widget, &W::getPadBottom, &W::setPadBottom, parseInt(value));
    } else if (isProperty(property, "hilite_color")) {
        setIfChanged(widget, &W::getHiliteColor, &W::setHiliteColor, builder.parseColor(value));
    } else if (isProperty(property, "shadow_color")) {
        setIfChanged(widget, &W::getShadowColor, &W::setShadowColor, builder.parseColor(value));
    } else if (isProperty(property, "border_color")) {
        setIfChanged(widget, &W::getBorderColor, &W::setBorderColor, builder.parseColor(value));
    } else if (isProperty(property, "base_color")) {
        setIfChanged(widget, &W::getBaseColor, &W::setBaseColor, builder.parseColor(value));
    } else {
        return false;
    }
    return true;
}

// Hue and saturation of the ring and the wheel, taken as they come.
template <class W> bool setHueOrSaturation(W* widget, const FXString& property, const FXString& value) {
    // Unlike the ColorBar rows, no range is applied here: only the float conversion of toFloat
    // limits the value, and the result goes to setIfChanged as parsed.
    if (isProperty(property, "hue")) {
        setIfChanged(widget, &W::getHue, &W::setHue, toFloat(parseReal(value)));
    } else if (isProperty(property, "saturation")) {
        setIfChanged(widget, &W::getSat, &W::setSat, toFloat(parseReal(value)));
    } else {
        return false;
    }
    return true;
}

} // namespace

// Non-template entry points for the two types with pad fields, so other code can set all four
// paddings from one value without seeing padSides.
void applyPadding(FXFrame* widget, const FXString& value) {
    padSides(widget, value);
}

void applyPadding(FXPacker* widget, const FXString& value) {
    padSides(widget, value);
}

// A chain of case-insensitive name tests in which the first match wins. A property matching none
// of them falls off the end and changes nothing.
void FXWindowBuilder::setWindowProperty(FXWindow* widget, const FXString& property, const FXString& value) {
    if (isProperty(property, "x")) {
        placeX(widget, parseInt(value));
    } else if (isProperty(property, "y")) {
        placeY(widget, parseInt(value));
    } else if (isProperty(property, "width")) {
        sizeWidth(widget, parseInt(value));
    } else if (isProperty(property, "height")) {
        sizeHeight(widget, parseInt(value));
    } else if (isProperty(property, "rect")) {
        setWindowRect(widget, value);
    } else if (isProperty(property, "layout")) {
        setOptionBits(widget, &FXWindow::getLayoutHints, &FXWindow::setLayoutHints, layoutHintBits,
                      parseFlags(value, windowLayoutFlags));
    } else if (isProperty(property, "bgcolor")) {
        setIfChanged(widget, &FXWindow::getBackColor, &FXWindow::setBackColor, parseColor(value));
    } else if (isProperty(property, "disabled")) {
        // A true value disables the widget and a false one enables it. The state is not compared
        // first, so the call is made every time.
        if (parseBool(value)) {
            widget->disable();
        } else {
            widget->enable();
        }
    } else if (isProperty(property, "show") || isProperty(property, "hide")) {
        // One branch serves both names: the widget is shown when the parsed value matches whether
        // the row is "show". Example: "hide" with false gives false == false, so show() is called;
        // "hide" with true gives true == false, so hide() is called.
        if (parseBool(value) == isProperty(property, "show")) {
            widget->show();
        } else {
            widget->hide();
        }
    } else if (isProperty(property, "shape")) {
        // The outline needs the native window: applied after the window exists.
        deferProperty(widget, "shape", value);
    } else if (isProperty(property, "enable_wheel")) {
        FX::setWheelEnabled(widget, parseBool(value));
    }
}

void FXWindowBuilder::setWindowRect(FXWindow* widget, const FXString& value) {
    // The rectangle is applied field by field through the same helpers as the single rows, so a
    // negative w or h becomes 0 and the widget is re-laid out four times.
    FXRectangle rect = parseRect(value);
    placeX(widget, rect.x);
    placeY(widget, rect.y);
    sizeWidth(widget, rect.w);
    sizeHeight(widget, rect.h);
}

void FXWindowBuilder::setFrameProperty(FXFrame* widget, const FXString& property, const FXString& value) {
    if (isProperty(property, "border")) {
        // FOX gives the border its width from the style: 2 thick, 1 sunken,
        // raised or line, else 0; it re-lays out when the width changes.
        setOptionBits(widget, &FXFrame::getFrameStyle, &FXFrame::setFrameStyle, frameStyleBits,
                      parseFlags(value, borderFlags));
    } else {
        // Everything except "border" goes to the shared padding and colour rows; unknown names end
        // there with no effect.
        setPaddingOrColor(*this, widget, property, value);
    }
}

void FXWindowBuilder::setPackerProperty(FXPacker* widget, const FXString& property, const FXString& value) {
    if (isProperty(property, "border")) {
        // Unlike the Frame row, this branch has no change check. The masked bits are always
        // written, then the widget is re-laid out and repainted, even when the style is unchanged.
        FXuint style = parseFlags(value, borderFlags);
        widget->setFrameStyle(replaceBits(widget->getFrameStyle(), frameStyleBits, style));
        widget->recalc();
        widget->update();
    } else if (isProperty(property, "packing")) {
        // Only the bits in packingBits are taken from the parsed flags; other packing hint bits
        // keep their current values.
        setOptionBits(widget, &FXPacker::getPackingHints, &FXPacker::setPackingHints, packingBits,
                      parseFlags(value, packerPackingFlags));
    } else if (isProperty(property, "hspace")) {
        setIfChanged(widget, &FXPacker::getHSpacing, &FXPacker::setHSpacing, parseInt(value));
    } else if (isProperty(property, "vspace")) {
        setIfChanged(widget, &FXPacker::getVSpacing, &FXPacker::setVSpacing, parseInt(value));
    } else {
        setPaddingOrColor(*this, widget, property, value);
    }
}

void FXWindowBuilder::setMenuCaptionProperty(FXMenuCaption* widget, const FXString& property,
                                             const FXString& value) {
    if (isProperty(property, "text")) {
        // The text is set without comparing it to the current caption.
        widget->setText(value);
    } else if (isProperty(property, "icon")) {
        // A file that cannot be loaded takes the current icon away.
        widget->setIcon(loadIcon(value));
    } else if (isProperty(property, "font")) {
        // The font is parsed first, then compared with the current one, and set only when they
        // differ.
        setIfChanged(widget, &FXMenuCaption::getFont, &FXMenuCaption::setFont, parseFont(value));
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FXMenuCaption::getMenuStyle, &FXMenuCaption::setMenuStyle, menuStyleBits,
                      parseFlags(value, menuCaptionStyleFlags));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(widget, &FXMenuCaption::getTextColor, &FXMenuCaption::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(widget, &FXMenuCaption::getSelBackColor, &FXMenuCaption::setSelBackColor,
                     parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(widget, &FXMenuCaption::getSelTextColor, &FXMenuCaption::setSelTextColor,
                     parseColor(value));
    } else if (isProperty(property, "hilite_color")) {
        setIfChanged(widget, &FXMenuCaption::getHiliteColor, &FXMenuCaption::setHiliteColor,
                     parseColor(value));
    } else if (isProperty(property, "shadow_color")) {
        setIfChanged(widget, &FXMenuCaption::getShadowColor, &FXMenuCaption::setShadowColor,
                     parseColor(value));
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setScrollBarProperty(FXScrollBar* widget, const FXString& property,
                                           const FXString& value) {
    if (isProperty(property, "page")) {
        // A new page size moves the position back inside the range.
        if (setIfChanged(widget, &FXScrollBar::getPage, &FXScrollBar::setPage,
                         std::max(parseInt(value), 1))) {
            widget->setPosition(widget->getPosition());
        }
    } else if (isProperty(property, "position")) {
        setIfChanged(widget, &FXScrollBar::getPosition, &FXScrollBar::setPosition, parseInt(value));
    } else if (isProperty(property, "line")) {
        // The line step has the same floor as the page: values below 1 become 1.
        setIfChanged(widget, &FXScrollBar::getLine, &FXScrollBar::setLine, std::max(parseInt(value), 1));
    } else if (isProperty(property, "hilite_color")) {
        setIfChanged(widget, &FXScrollBar::getHiliteColor, &FXScrollBar::setHiliteColor, parseColor(value));
    } else if (isProperty(property, "shadow_color")) {
        setIfChanged(widget, &FXScrollBar::getShadowColor, &FXScrollBar::setShadowColor, parseColor(value));
    } else if (isProperty(property, "border_color")) {
        setIfChanged(widget, &FXScrollBar::getBorderColor, &FXScrollBar::setBorderColor, parseColor(value));
    } else if (isProperty(property, "arrow_color")) {
        setIfChanged(widget, &FXScrollBar::getArrowColor, &FXScrollBar::setArrowColor, parseColor(value));
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FXScrollBar::getScrollBarStyle, &FXScrollBar::setScrollBarStyle,
                      scrollBarStyleBits, parseFlags(value, scrollBarStyleFlags));
    } else if (isProperty(property, "bar_size")) {
        // The bar size is passed on as parsed, with no lower bound, unlike the 4Splitter's bar
        // size.
        setIfChanged(widget, &FXScrollBar::getBarSize, &FXScrollBar::setBarSize, parseInt(value));
    }
}

void FXWindowBuilder::setFourSplitterProperty(FX4Splitter* widget, const FXString& property,
                                              const FXString& value) {
    if (isProperty(property, "hsplit")) {
        // The split is limited to 0 to 10000, e.g. "12000" becomes 10000 and "-1" becomes 0,
        // before it is compared with the current split.
        setIfChanged(widget, &FX4Splitter::getHSplit, &FX4Splitter::setHSplit,
                     std::clamp(parseInt(value), 0, 10000));
    } else if (isProperty(property, "vsplit")) {
        setIfChanged(widget, &FX4Splitter::getVSplit, &FX4Splitter::setVSplit,
                     std::clamp(parseInt(value), 0, 10000));
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FX4Splitter::getSplitterStyle, &FX4Splitter::setSplitterStyle,
                      fourSplitterStyleBits, parseFlags(value, fourSplitterStyleFlags));
    } else if (isProperty(property, "bar_size")) {
        // A bar size below 1 becomes 1.
        setIfChanged(widget, &FX4Splitter::getBarSize, &FX4Splitter::setBarSize,
                     std::max(parseInt(value), 1));
    } else if (isProperty(property, "expanded")) {
        // The panes are the splitter's children, which a layout builds after
        // the splitter's own properties: the builder expands them once the
        // window is created.
        if (widget->getFirst() == nullptr) {
            // The raw text is stored under the same name, and the return skips the parse below, so
            // this row does nothing now when no child exists yet.
            deferProperty(widget, "expanded", value);
            return;
        }
        // Parsed flags are masked with ExpandAll, so any bit outside the expansion set is dropped
        // before the compare.
        setIfChanged(widget, &FX4Splitter::getExpanded, &FX4Splitter::setExpanded,
                     parseFlags(value, fourSplitterExpandedFlags) & FX4Splitter::ExpandAll);
    }
}

void FXWindowBuilder::setSevenSegmentProperty(FX7Segment* widget, const FXString& property,
                                              const FXString& value) {
    if (isProperty(property, "text")) {
        // The row's text is used as it stands, with no parsing, and is set only if it differs from
        // the shown text.
        setIfChanged(widget, &FX7Segment::getText, &FX7Segment::setText, value);
    } else if (isProperty(property, "text_color")) {
        setIfChanged(widget, &FX7Segment::getTextColor, &FX7Segment::setTextColor, parseColor(value));
    } else if (isProperty(property, "cell_width")) {
        setIfChanged(widget, &FX7Segment::getCellWidth, &FX7Segment::setCellWidth, parseInt(value));
    } else if (isProperty(property, "cell_height")) {
        setIfChanged(widget, &FX7Segment::getCellHeight, &FX7Segment::setCellHeight, parseInt(value));
    } else if (isProperty(property, "thickness")) {
        // Segments are drawn about a middle line: at least 1, always odd.
        FXint thickness = std::max(parseInt(value), 1);
        if (thickness % 2 == 0)
            ++thickness;
        setIfChanged(widget, &FX7Segment::getThickness, &FX7Segment::setThickness, thickness);
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FX7Segment::get7SegmentStyle, &FX7Segment::set7SegmentStyle,
                      sevenSegmentStyleBits, parseFlags(value, sevenSegmentStyleFlags));
    } else if (isProperty(property, "justify")) {
        setOptionBits(widget, &FX7Segment::getJustify, &FX7Segment::setJustify, justifyBits,
                      parseFlags(value, justifyFlags));
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setArrowButtonProperty(FXArrowButton* widget, const FXString& property,
                                             const FXString& value) {
    if (isProperty(property, "state")) {
        // The parsed boolean is converted to FXbool before it is compared with the current state
        // and set.
        setIfChanged(widget, &FXArrowButton::getState, &FXArrowButton::setState,
                     static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FXArrowButton::getArrowStyle, &FXArrowButton::setArrowStyle, arrowStyleBits,
                      parseFlags(value, arrowButtonStyleFlags));
    } else if (isProperty(property, "arrow_size")) {
        // The arrow size is passed on as parsed, with no lower bound.
        setIfChanged(widget, &FXArrowButton::getArrowSize, &FXArrowButton::setArrowSize, parseInt(value));
    } else if (isProperty(property, "justify")) {
        setOptionBits(widget, &FXArrowButton::getJustify, &FXArrowButton::setJustify, justifyBits,
                      parseFlags(value, justifyFlags));
    } else if (isProperty(property, "arrow_color")) {
        setIfChanged(widget, &FXArrowButton::getArrowColor, &FXArrowButton::setArrowColor, parseColor(value));
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setBitmapFrameProperty(FXBitmapFrame* widget, const FXString& property,
                                             const FXString& value) {
    // There is no fallback to setHelpOrTip here, so help and tip rows, like any other unknown
    // name, do nothing on a BitmapFrame.
    if (isProperty(property, "on_color")) {
        setIfChanged(widget, &FXBitmapFrame::getOnColor, &FXBitmapFrame::setOnColor, parseColor(value));
    } else if (isProperty(property, "off_color")) {
        setIfChanged(widget, &FXBitmapFrame::getOffColor, &FXBitmapFrame::setOffColor, parseColor(value));
    } else if (isProperty(property, "justify")) {
        setOptionBits(widget, &FXBitmapFrame::getJustify, &FXBitmapFrame::setJustify, justifyBits,
                      parseFlags(value, justifyFlags));
    }
}

void FXWindowBuilder::setColorBarProperty(FXColorBar* widget, const FXString& property,
                                          const FXString& value) {
    if (isProperty(property, "hue")) {
        // Hue is limited to 0 to 360, saturation and value to 0 to 1. Example: "1.5" for
        // saturation becomes 1.0f, and "-10" for hue becomes 0.0f.
        setIfChanged(widget, &FXColorBar::getHue, &FXColorBar::setHue, clampedFloat(value, 0.0, 360.0));
    } else if (isProperty(property, "saturation")) {
        setIfChanged(widget, &FXColorBar::getSat, &FXColorBar::setSat, clampedFloat(value, 0.0, 1.0));
    } else if (isProperty(property, "value")) {
        setIfChanged(widget, &FXColorBar::getVal, &FXColorBar::setVal, clampedFloat(value, 0.0, 1.0));
    } else if (isProperty(property, "style")) {
        setOptionBits(widget, &FXColorBar::getBarStyle, &FXColorBar::setBarStyle, colorBarStyleBits,
                      parseFlags(value, colorBarStyleFlags));
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setColorRingProperty(FXColorRing* widget, const FXString& property,
                                           const FXString& value) {
    // A true result means the shared helper handled hue or saturation, so nothing else is tried.
    if (setHueOrSaturation(widget, property, value)) {
        return;
    } else if (isProperty(property, "value")) {
        // The value is not clamped here, unlike on the ColorBar and the ColorWheel.
        setIfChanged(widget, &FXColorRing::getVal, &FXColorRing::setVal, toFloat(parseReal(value)));
    } else if (isProperty(property, "ring_width")) {
        // A width below 4 is raised to 4, e.g. "2" gives 4. A width above maxRingWidth is not
        // clamped: the row is ignored and the ring keeps its current width, e.g. "5000" changes
        // nothing.
        FXint width = std::max(parseInt(value), 4);
        if (width <= maxRingWidth) {
            setIfChanged(widget, &FXColorRing::getRingWidth, &FXColorRing::setRingWidth, width);
        }
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setColorWellProperty(FXColorWell* widget, const FXString& property,
                                           const FXString& value) {
    if (isProperty(property, "color")) {
        // The colour is compared by hand instead of through setIfChanged, and setRGBA receives
        // FALSE as its second argument.
        FXColor color = parseColor(value);
        if (widget->getRGBA() != color)
            widget->setRGBA(color, FALSE);
    } else if (isProperty(property, "size")) {
        // FOX 1.6 wells have a fixed size; the layout's wells can change it.
        if (FXSizedColorWell* sized = dynamic_cast<FXSizedColorWell*>(widget))
            sized->setWellSize(parseInt(value));
    } else if (isProperty(property, "opaque")) {
        bool opaque = parseBool(value);
        // isOpaqueOnly is compared against 0 to reduce it to a bool first, so any nonzero result
        // counts as opaque when checking it against the parsed value.
        if ((widget->isOpaqueOnly() != 0) != opaque)
            widget->setOpaqueOnly(opaque);
    } else {
        setHelpOrTip(widget, property, value);
    }
}

void FXWindowBuilder::setColorWheelProperty(FXColorWheel* widget, const FXString& property,
                                            const FXString& value) {
    // A true result means hue or saturation was handled, so the remaining rows are skipped.
    if (setHueOrSaturation(widget, property, value)) {
        return;
    } else if (isProperty(property, "value")) {
        // The wheel's picture is made at layout time with this brightness.
        if (setIfChanged(widget, &FXColorWheel::getVal, &FXColorWheel::setVal,
                         clampedFloat(value, 0.0, 1.0))) {
            widget->recalc();
        }
    } else {
        // Any other name, including unknown ones, is passed to setHelpOrTip.
        setHelpOrTip(widget, property, value);
    }
}
