/*
 * Draws a dial gauge: a scale arc with minor and major ticks, numbers at the major ticks, an
 * optional caption, and a needle pointing at a clamped value. The drawing path starts at
 * geometry(), which fits the swept arc into the space inside the border and yields a centre and
 * radii. onPaint turns each value into an angle with angleOf and each angle into a pixel point
 * with those radii. The setters reject out-of-range or unchanged input and repaint. Set-value
 * messages go through setValue, and button presses are forwarded to the target.
 */
#include "fxgauge.h"
#include "widgetsupport.h"

#include <algorithm>
#include <cmath>

namespace FX {

namespace {

// Radians per degree, for the std::cos and std::sin calls.
const FXdouble degrees = 3.14159265358979323846 / 180.0;
// Tick lengths in pixels, measured inwards from the arc.
const FXint majorTickLength = 8;
const FXint minorTickLength = 4;
// The narrowest extent an arc may have, in radii: a sliver of an arc would
// otherwise blow the radius up beyond any screen.
const FXdouble minExtent = 0.25;

// Bounding box in radius units. It starts at (0,0), so the pivot is always inside it whatever
// points are added.
struct Box {
    FXdouble left = 0, top = 0, right = 0, bottom = 0;
    void add(FXdouble x, FXdouble y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The numbers of one tick spacing over the range: low, low + delta, ...;
// none when they would be more than maxTicks.
template <class Fn> void eachTick(FXdouble low, FXdouble high, FXdouble delta, Fn fn) {
    // The small epsilon keeps rounding from dropping the last tick: with low 0, high 1 and delta
    // 0.1, the quotient can come out just under 10. A NaN count fails the next test, so no ticks
    // are drawn.
    FXdouble count = std::floor((high - low) / delta + 1e-9);
    if (!(count < FXGauge::maxTicks))
        return;
    // The loop is inclusive, so low 0, high 100 and delta 10 give 11 ticks, from 0 to 100.
    for (FXint i = 0; i <= static_cast<FXint>(count); ++i)
        fn(low + i * delta, i);
}

FXString numberText(FXdouble value) {
    // Values within 1e-12 of zero print as "0", not as "-0" or a tiny exponent left over from
    // summing the delta.
    return FXStringFormat("%g", std::fabs(value) < 1e-12 ? 0.0 : value);
}

} // namespace

// clang-format off
FXDEFMAP(FXGauge) FXGaugeMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, FXGauge::onPaint),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXGauge::onButton),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXGauge::onCmdSetValue),
    FXMAPFUNC(SEL_CHANGED, FXWindow::ID_SETVALUE, FXGauge::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXGauge::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXGauge::onCmdSetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXGauge::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALVALUE, FXGauge::onCmdGetRealValue),
    FXMAPFUNC(SEL_QUERY_HELP, 0, FXGauge::onQueryHelp),
    FXMAPFUNC(SEL_QUERY_TIP, 0, FXGauge::onQueryTip),
};
// clang-format on

FXIMPLEMENT(FXGauge, FXFrame, FXGaugeMap, ARRAYNUMBER(FXGaugeMap))

FXGauge::FXGauge(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                 FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
    // Fonts and tick colour come from the application defaults until the setters replace them. The
    // needle starts out red.
    flags |= FLAG_ENABLED;
    target = tgt;
    message = sel;
    numberFont = getApp()->getNormalFont();
    captionFont = getApp()->getNormalFont();
    tickColor = getApp()->getForeColor();
    needleColor = FXRGB(255, 0, 0);
}

void FXGauge::create() {
    // The frame's window is created first, then both fonts, because onPaint measures and draws
    // with them.
    FXFrame::create();
    numberFont->create();
    captionFont->create();
}

void FXGauge::detach() {
    FXFrame::detach();
    numberFont->detach();
    captionFont->detach();
}

FXint FXGauge::getDefaultWidth() {
    // About twelve lines of number text square, plus padding and both borders.
    return 12 * numberFont->getFontHeight() + padleft + padright + 2 * border;
}

FXint FXGauge::getDefaultHeight() {
    return 12 * numberFont->getFontHeight() + padtop + padbottom + 2 * border;
}

FXdouble FXGauge::angleOf(FXdouble v) const {
    // Maps a value linearly onto the sweep. For range 0..100, start 225 and sweep -270, the value
    // 50 gives 225 - 135 = 90, straight up. An empty range puts every value at startAngle.
    FXdouble span = range[1] - range[0];
    FXdouble fraction = span > 0.0 ? (v - range[0]) / span : 0.0;
    return startAngle + sweepAngle * fraction;
}

// The box around the arc (and the pivot, unless the whole circle is asked
// for) in radii, y downwards, fitted into the inside of the border.
FXGauge::Geometry FXGauge::geometry() const {
    Box box;
    // from and to order the sweep's ends, so a negative sweep covers the same angles as its
    // mirror.
    FXdouble from = std::min(startAngle, startAngle + sweepAngle);
    FXdouble to = std::max(startAngle, startAngle + sweepAngle);
    if (options & GAUGE_PIVOT_CENTER) {
        box.add(-1, -1);
        box.add(1, 1);
    } else {
        // y is negated because screen y grows downwards while the angles run counterclockwise from
        // east.
        box.add(std::cos(from * degrees), -std::sin(from * degrees));
        box.add(std::cos(to * degrees), -std::sin(to * degrees));
        // Adds every compass point (0, 90, 180, ...) that falls inside the sweep, since those are
        // the arc's extremes. For start 225 and sweep -270, from is -45 and to is 225. This adds
        // east, north and west, and the box becomes -1..1 wide by -1..0.707 high.
        for (FXint quarter = static_cast<FXint>(std::ceil(from / 90.0)); quarter * 90.0 <= to; ++quarter)
            box.add(std::cos(quarter * 90.0 * degrees), -std::sin(quarter * 90.0 * degrees));
        if (options & GAUGE_PIVOT_INSIDE) {
            // Room for the hub around the pivot.
            box.add(-0.15, -0.15);
            box.add(0.15, 0.15);
        }
    }
    // minExtent bounds the division below. Without it, a thin box would make the radius huge.
    FXdouble boxWidth = std::max(box.right - box.left, minExtent);
    FXdouble boxHeight = std::max(box.bottom - box.top, minExtent);
    // Two pixels are kept in reserve so the scale has a one-pixel margin on each side; the +1 in
    // left and top below matches it.
    FXdouble insideWidth = std::max(width - padleft - padright - 2 * border - 2, 0);
    FXdouble insideHeight = std::max(height - padtop - padbottom - 2 * border - 2, 0);
    Geometry g;
    g.rx = insideWidth / boxWidth;
    g.ry = insideHeight / boxHeight;
    if (!(options & GAUGE_ELLIPTICAL))
        g.rx = g.ry = std::min(g.rx, g.ry);
    // The scaled box is centred in the leftover space, and the pivot then sits box.left radii in
    // from the box's left edge.
    FXdouble left = border + padleft + 1 + (insideWidth - boxWidth * g.rx) / 2;
    FXdouble top = border + padtop + 1 + (insideHeight - boxHeight * g.ry) / 2;
    g.cx = left - box.left * g.rx;
    g.cy = top - box.top * g.ry;
    return g;
}

long FXGauge::onPaint(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    FXDCWindow dc(this, event);
    dc.setForeground(backColor);
    dc.fillRectangle(border, border, width - 2 * border, height - 2 * border);
    drawFrame(dc, 0, 0, width, height);

    const Geometry g = geometry();
    // Gives the pixel on the arc at an angle, moved inset pixels towards the pivot; line() joins
    // two such points on one radius.
    auto point = [&](FXdouble angle, FXdouble inset, FXint& x, FXint& y) {
        FXdouble c = std::cos(angle * degrees), s = std::sin(angle * degrees);
        x = static_cast<FXint>(std::lround(g.cx + (g.rx - inset) * c));
        y = static_cast<FXint>(std::lround(g.cy - (g.ry - inset) * s));
    };
    auto line = [&](FXdouble angle, FXdouble outer, FXdouble inner) {
        FXint x1, y1, x2, y2;
        point(angle, outer, x1, y1);
        point(angle, inner, x2, y2);
        dc.drawLine(x1, y1, x2, y2);
    };

    // The scale.
    dc.setForeground(tickColor);
    // drawArc takes its angles in 64ths of a degree.
    dc.drawArc(static_cast<FXint>(g.cx - g.rx), static_cast<FXint>(g.cy - g.ry), static_cast<FXint>(2 * g.rx),
               static_cast<FXint>(2 * g.ry), startAngle * 64, sweepAngle * 64);
    eachTick(range[0], range[1], minorTickDelta,
             [&](FXdouble v, FXint) { line(angleOf(v), 0, minorTickLength); });
    eachTick(range[0], range[1], majorTickDelta,
             [&](FXdouble v, FXint) { line(angleOf(v), 0, majorTickLength); });

    // The numbers at the major ticks, inside the scale.
    dc.setFont(numberFont);
    const FXint numberHeight = numberFont->getFontHeight();
    // Each label sits inside its major tick, pulled in by half its larger dimension plus two
    // pixels, so wide numbers stay clear of the tick.
    eachTick(range[0], range[1], majorTickDelta, [&](FXdouble v, FXint) {
        // Under GAUGE_CYCLIC the number at the top of a non-empty range is skipped, so only the
        // low end is labelled.
        if ((options & GAUGE_CYCLIC) && v >= range[1] && v > range[0])
            return;
        FXString text = numberText(v);
        FXint textWidth = numberFont->getTextWidth(text);
        FXint x, y;
        point(angleOf(v), majorTickLength + 2 + std::max(textWidth, numberHeight) / 2.0, x, y);
        // drawText takes a baseline, so the ascent is added to centre the text vertically on the
        // point.
        dc.drawText(x - textWidth / 2, y - numberHeight / 2 + numberFont->getFontAscent(), text);
    });

    // The caption under the pivot.
    if (!caption.empty()) {
        dc.setFont(captionFont);
        FXint textWidth = captionFont->getTextWidth(caption);
        // The caption goes 0.35 radii below the pivot but is raised if that would push it past the
        // bottom padding.
        FXint y = static_cast<FXint>(g.cy + g.ry * 0.35);
        y = std::min(y, height - border - padbottom - captionFont->getFontHeight());
        dc.drawText(static_cast<FXint>(g.cx) - textWidth / 2, y + captionFont->getFontAscent(), caption);
    }

    // The needle and its hub.
    FXint hub = std::max(3, static_cast<FXint>(std::min(g.rx, g.ry) * 0.08));
    FXint tipX, tipY;
    // The needle stops 20% of the smaller radius short of the arc. The hub's radius is 8% of that
    // radius, but never under 3 pixels.
    point(angleOf(value), std::min(g.rx, g.ry) * 0.2, tipX, tipY);
    dc.setForeground(needleColor);
    dc.setLineWidth(3);
    dc.drawLine(static_cast<FXint>(g.cx), static_cast<FXint>(g.cy), tipX, tipY);
    // The line width is put back to 1 after the thick needle; the hub is a filled disc over the
    // needle's base.
    dc.setLineWidth(1);
    dc.fillArc(static_cast<FXint>(g.cx) - hub, static_cast<FXint>(g.cy) - hub, 2 * hub, 2 * hub, 0, 360 * 64);
    return 1;
}

long FXGauge::onButton(FXObject*, FXSelector sel, void* ptr) {
    // Any press or release cancels a pending tool tip. The event is passed to the target with the
    // same type under this gauge's message, and left unhandled when no target takes it.
    flags &= ~FLAG_TIP;
    if (isEnabled() && target && target->tryHandle(this, FXSEL(FXSELTYPE(sel), message), ptr))
        return 1;
    return 0;
}

long FXGauge::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
    // For ID_SETVALUE the integer is carried in the pointer's bits, not pointed to.
    setValue(static_cast<FXdouble>(static_cast<FXint>(reinterpret_cast<FXival>(ptr))));
    return 1;
}

long FXGauge::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
    setValue(*static_cast<FXint*>(ptr));
    return 1;
}

long FXGauge::onCmdSetRealValue(FXObject*, FXSelector, void* ptr) {
    setValue(*static_cast<FXdouble*>(ptr));
    return 1;
}

long FXGauge::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
    *static_cast<FXint*>(ptr) = static_cast<FXint>(value);
    return 1;
}

long FXGauge::onCmdGetRealValue(FXObject*, FXSelector, void* ptr) {
    *static_cast<FXdouble*>(ptr) = value;
    return 1;
}

long FXGauge::onQueryHelp(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, help, (flags & FLAG_HELP) != 0);
}

long FXGauge::onQueryTip(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, tip, (flags & FLAG_TIP) != 0);
}

void FXGauge::setRange(FXdouble low, FXdouble high, FXbool notify) {
    // Reversed or non-finite bounds are ignored. Equal bounds are allowed and draw every value at
    // the start angle.
    if (!std::isfinite(low) || !std::isfinite(high) || high < low)
        return;
    if (low == range[0] && high == range[1])
        return;
    range[0] = low;
    range[1] = high;
    // Re-clamps the current value into the new range, and notifies if that moves it.
    setValue(value, notify);
    update();
}

void FXGauge::setValue(FXdouble v, FXbool notify) {
    // NaN is ignored; anything else is clamped into the range, so infinities pin the needle to an
    // end.
    if (std::isnan(v))
        return;
    v = std::min(std::max(v, range[0]), range[1]);
    if (v == value)
        return;
    value = v;
    // Only the inside of the frame is repainted, because the border does not change.
    update(border, border, width - 2 * border, height - 2 * border);
    if (notify && target)
        target->tryHandle(this, FXSEL(SEL_COMMAND, message), (void*)&value);
}

void FXGauge::setStartAngle(FXint degreesFromEast) {
    // Angles are accepted only within -360..360 degrees. A zero sweep is refused, since it leaves
    // no arc to draw.
    if (degreesFromEast < -360 || degreesFromEast > 360 || degreesFromEast == startAngle)
        return;
    startAngle = degreesFromEast;
    update();
}

void FXGauge::setSweepAngle(FXint sweep) {
    if (sweep < -360 || sweep > 360 || sweep == 0 || sweep == sweepAngle)
        return;
    sweepAngle = sweep;
    update();
}

void FXGauge::setMajorTickDelta(FXdouble delta) {
    if (!(delta > 0.0) || !std::isfinite(delta) || delta == majorTickDelta)
        return;
    majorTickDelta = delta;
    update(border, border, width - 2 * border, height - 2 * border);
}

void FXGauge::setMinorTickDelta(FXdouble delta) {
    if (!(delta > 0.0) || !std::isfinite(delta) || delta == minorTickDelta)
        return;
    minorTickDelta = delta;
    update(border, border, width - 2 * border, height - 2 * border);
}

void FXGauge::setCaption(const FXString& text) {
    if (text == caption)
        return;
    caption = text;
    // recalc() asks for a new layout, because the default size depends on the number font.
    recalc();
    update();
}

void FXGauge::setNumberFont(FXFont* font) {
    if (font == nullptr || font == numberFont)
        return;
    numberFont = font;
    recalc();
    update();
}

void FXGauge::setCaptionFont(FXFont* font) {
    if (font == nullptr || font == captionFont)
        return;
    captionFont = font;
    recalc();
    update();
}

void FXGauge::setGaugeStyle(FXuint style) {
    // Only the bits inside GAUGE_MASK change; the frame's other option bits are kept.
    FXuint opts = (options & ~GAUGE_MASK) | (style & GAUGE_MASK);
    if (opts == options)
        return;
    options = opts;
    recalc();
    update();
}

void FXGauge::setTickColor(FXColor c) {
    if (c != tickColor) {
        tickColor = c;
        update();
    }
}

void FXGauge::setNeedleColor(FXColor c) {
    if (c != needleColor) {
        needleColor = c;
        update();
    }
}

} // namespace FX
