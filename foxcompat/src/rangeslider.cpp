/*
 * Draws a two-headed slider that picks a sub-range of integers, keeping values[0] <= values[1]
 * within range. headPosition and valueAt convert between values and pixel positions along the
 * slot, counted from the low end. Vertical sliders count from the bottom. Mouse drags, clicks on
 * the slot and arrow, Home and End keys all move a head through moveHead. moveHead keeps the order
 * of the heads and repaints. tell() hands the target a pointer to both values. SEL_CHANGED reports
 * each step and SEL_COMMAND a finished change.
 */
#include "fxrangeslider.h"
#include "widgetsupport.h"

#include <algorithm>
#include <cmath>

namespace FX {

// clang-format off
FXDEFMAP(FXRangeSlider) FXRangeSliderMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, FXRangeSlider::onPaint),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXRangeSlider::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXRangeSlider::onLeftBtnRelease),
    FXMAPFUNC(SEL_MOTION, 0, FXRangeSlider::onMotion),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXRangeSlider::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXRangeSlider::onKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXRangeSlider::onFocusChange),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXRangeSlider::onFocusChange),
    FXMAPFUNC(SEL_QUERY_HELP, 0, FXRangeSlider::onQueryHelp),
    FXMAPFUNC(SEL_QUERY_TIP, 0, FXRangeSlider::onQueryTip),
};
// clang-format on

FXIMPLEMENT(FXRangeSlider, FXFrame, FXRangeSliderMap, ARRAYNUMBER(FXRangeSliderMap))

FXRangeSlider::FXRangeSlider(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                             FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
    // Heads are 20 pixels when they run inside a bar and 9 otherwise.
    flags |= FLAG_ENABLED;
    target = tgt;
    message = sel;
    headSize = (options & RANGESLIDER_INSIDE_BAR) ? 20 : 9;
    slotColor = getApp()->getBackColor();
}

FXint FXRangeSlider::getDefaultWidth() {
    // Along the slot the default is ten heads long, and across it two heads plus 4 pixels: 90 by
    // 22 with 9-pixel heads.
    FXint along = 10 * headSize, across = 2 * headSize + 4;
    return (vertical() ? across : along) + padleft + padright + 2 * border;
}

FXint FXRangeSlider::getDefaultHeight() {
    FXint along = 10 * headSize, across = 2 * headSize + 4;
    return (vertical() ? along : across) + padtop + padbottom + 2 * border;
}

// Positions along the slot are counted from the low end: from the left, or
// from the bottom of a vertical slider.
FXint FXRangeSlider::travelStart() const {
    // The first head centre sits half a head in from the border and padding, so a head at range[0]
    // stays inside the frame.
    return (vertical() ? border + padbottom : border + padleft) + headSize / 2;
}

FXint FXRangeSlider::travelLength() const {
    FXint inside = vertical() ? height - padtop - padbottom : width - padleft - padright;
    // The head-centre travel is what remains of the inside after one head. For example, width 120,
    // border 2, no padding and 9-pixel heads give 107 pixels, with centres from 6 to 113.
    return std::max(inside - 2 * border - headSize, 0);
}

FXint FXRangeSlider::headPosition(FXint head) const {
    FXdouble span = static_cast<FXdouble>(range[1]) - range[0];
    // Doubles keep range[1] - range[0] from overflowing FXint. head & 1 limits the index to 0 or
    // 1.
    FXdouble offset =
        span > 0 ? (static_cast<FXdouble>(values[head & 1]) - range[0]) * travelLength() / span : 0;
    // For range 0..100 with the 107-pixel travel above, value 50 gives offset 53.5. lround makes
    // that 54, and the centre lands at pixel 60.
    FXint along = travelStart() + static_cast<FXint>(std::lround(offset));
    // A vertical slider turns the low-end count into a window y, so higher values sit nearer the
    // top.
    return vertical() ? height - 1 - along : along;
}

FXint FXRangeSlider::pointerPosition(const FXEvent* event) const {
    return vertical() ? height - 1 - event->win_y : event->win_x;
}

// Inverse of headPosition, rounded to the nearest value and clamped to the range. Pixel 60 gives
// (60 - 6) * 100 / 107 = 50.47, which rounds to 50. With no travel room, every position reads as
// range[0].
FXint FXRangeSlider::valueAt(FXint position) const {
    FXint length = travelLength();
    if (length <= 0)
        return range[0];
    FXdouble span = static_cast<FXdouble>(range[1]) - range[0];
    FXdouble v = range[0] + std::round((position - travelStart()) * span / length);
    return static_cast<FXint>(
        std::min(std::max(v, static_cast<FXdouble>(range[0])), static_cast<FXdouble>(range[1])));
}

// Moves a head within the bound and the other head; true when it moved.
bool FXRangeSlider::moveHead(FXint head, FXint v) {
    // Each head is bounded by the other: head 0 by range[0] and values[1], head 1 by values[0] and
    // range[1]. This is what keeps the pair ordered.
    FXint low = head == 0 ? range[0] : values[0];
    FXint high = head == 0 ? values[1] : range[1];
    v = std::min(std::max(v, low), high);
    if (v == values[head])
        return false;
    values[head] = v;
    update();
    return true;
}

void FXRangeSlider::tell(FXuint type) {
    if (target)
        target->tryHandle(this, FXSEL(type, message), (void*)values);
}

void FXRangeSlider::drawHead(FXDCWindow& dc, FXint head) {
    const FXint centre = headPosition(head);
    const FXint half = headSize / 2;
    const bool inside = (options & RANGESLIDER_INSIDE_BAR) != 0;
    // The head's box: along the slot from centre - half, across the inside.
    FXint a0 = centre - (vertical() ? headSize - 1 - half : half);
    FXint a1 = a0 + headSize - 1;
    // Inside a bar the head is inset two pixels across from the bar's edges.
    FXint c0 = (vertical() ? border + padleft : border + padtop) + (inside ? 2 : 0);
    FXint c1 = (vertical() ? width - border - padright : height - border - padbottom) - 1 - (inside ? 2 : 0);
    // The arrow point is at most half a head deep and at most a third of the head's width across.
    FXint point = std::min(half, (c1 - c0) / 3);
    bool toLow = (options & RANGESLIDER_ARROW_UP) != 0;    // up, or left when vertical
    bool toHigh = (options & RANGESLIDER_ARROW_DOWN) != 0; // down, or right when vertical
    // Outline across: from c0 (pointed when toLow) to c1 (pointed when toHigh).
    FXPoint outline[6];
    FXuint n = 0;
    auto add = [&](FXint along, FXint across) {
        outline[n++] = vertical() ? FXPoint(static_cast<FXshort>(across), static_cast<FXshort>(along))
                                  : FXPoint(static_cast<FXshort>(along), static_cast<FXshort>(across));
    };
    FXint mid = (a0 + a1) / 2;
    // The outline has four to six corners: a flat or pointed low side followed by a flat or
    // pointed high side, in drawing order.
    if (toLow) {
        add(a0, c0 + point);
        add(mid, c0);
        add(a1, c0 + point);
    } else {
        add(a0, c0);
        add(a1, c0);
    }
    if (toHigh) {
        add(a1, c1 - point);
        add(mid, c1);
        add(a0, c1 - point);
    } else {
        add(a1, c1);
        add(a0, c1);
    }
    dc.setForeground(baseColor);
    dc.fillPolygon(outline, n);
    dc.setForeground(borderColor);
    // The outline is stroked edge by edge, with the last corner joined back to the first.
    for (FXuint i = 0; i < n; ++i) {
        const FXPoint& p = outline[i];
        const FXPoint& q = outline[(i + 1) % n];
        dc.drawLine(p.x, p.y, q.x, q.y);
    }
    // Only the active head shows focus, as a rectangle inset two pixels that is dropped when the
    // head is too small.
    if (hasFocus() && head == active) {
        FXint x = vertical() ? c0 + 2 : a0 + 2, y = vertical() ? a0 + 2 : c0 + 2;
        FXint w = vertical() ? c1 - c0 - 3 : headSize - 4, h = vertical() ? headSize - 4 : c1 - c0 - 3;
        if (w > 0 && h > 0)
            dc.drawFocusRectangle(x, y, w, h);
    }
}

long FXRangeSlider::onPaint(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    FXDCWindow dc(this, event);
    dc.setForeground(backColor);
    dc.fillRectangle(border, border, width - 2 * border, height - 2 * border);
    drawFrame(dc, 0, 0, width, height);

    // The slot (or the bar the heads run in) across the middle.
    const bool inside = (options & RANGESLIDER_INSIDE_BAR) != 0;
    FXint c0 = vertical() ? border + padleft : border + padtop;
    FXint c1 = vertical() ? width - border - padright : height - border - padbottom;
    // A bar fills the whole width across; a slot is slotSize plus two border pixels, centred and
    // capped to the room available.
    FXint thickness = inside ? c1 - c0 : std::min(slotSize + 2, c1 - c0);
    FXint across = c0 + (c1 - c0 - thickness) / 2;
    FXint low = headPosition(0), high = headPosition(1);
    FXint start = vertical() ? border + padtop : border + padleft;
    FXint length =
        vertical() ? height - padtop - padbottom - 2 * border : width - padleft - padright - 2 * border;
    auto box = [&](FXint along, FXint acrossAt, FXint alongSize, FXint acrossSize) {
        if (alongSize <= 0 || acrossSize <= 0)
            return;
        if (vertical())
            dc.fillRectangle(acrossAt, along, acrossSize, alongSize);
        else
            dc.fillRectangle(along, acrossAt, alongSize, acrossSize);
    };
    if (thickness > 0 && length > 0) {
        dc.setForeground(shadowColor);
        box(start, across, length, thickness);
        dc.setForeground(slotColor);
        box(start + 1, across + 1, length - 2, thickness - 2);
        // The span between the heads.
        dc.setForeground(getApp()->getSelbackColor());
        // In vertical window coordinates the low head has the larger y, so the ends are ordered
        // before the span between the heads is filled.
        FXint from = std::min(low, high), to = std::max(low, high);
        box(from, across + 1, to - from + 1, thickness - 2);
    }
    drawHead(dc, 0);
    drawHead(dc, 1);
    return 1;
}

long FXRangeSlider::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    flags &= ~FLAG_TIP;
    // The slider takes focus before the enabled check, so even a disabled slider takes the focus.
    // The target may then claim the press outright.
    handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr))
        return 1;
    FXint pos = pointerPosition(event);
    // Undoes headPosition's vertical flip, so head centres compare with pointerPosition in low-end
    // units.
    FXint along[2] = {vertical() ? height - 1 - headPosition(0) : headPosition(0),
                      vertical() ? height - 1 - headPosition(1) : headPosition(1)};
    auto hits = [&](FXint head) {
        FXint first = along[head] - headSize / 2;
        return first <= pos && pos < first + headSize;
    };
    FXint grabbed = -1;
    if (hits(0) && hits(1))
        grabbed = pos <= along[0] && pos <= along[1] ? 0 : 1;
    else if (hits(0))
        grabbed = 0;
    else if (hits(1))
        grabbed = 1;
    if (grabbed >= 0) {
        dragging = active = grabbed;
        // grabOffset keeps the pointer's distance from the head's centre, so the head does not
        // jump to the pointer when the drag starts.
        grabOffset = pos - along[grabbed];
        moved = FALSE;
        flags |= FLAG_PRESSED;
        update();
        return 1;
    }
    // A click on the slot steps the nearest head towards the pointer.
    FXint head;
    // Below the low head or above the high head the nearer end head is chosen; between them the
    // closer head wins, with ties going to head 0.
    if (pos < along[0])
        head = 0;
    else if (pos > along[1])
        head = 1;
    else
        head = pos - along[0] <= along[1] - pos ? 0 : 1;
    active = head;
    FXint step = pos < along[head] ? -increment : increment;
    // The arithmetic is widened to FXlong so that a value near the integer limit plus the
    // increment cannot overflow before clamping.
    FXlong to =
        std::min<FXlong>(std::max<FXlong>(static_cast<FXlong>(values[head]) + step, range[0]), range[1]);
    if (moveHead(head, static_cast<FXint>(to))) {
        // A click step is a complete change, so SEL_CHANGED and then SEL_COMMAND are sent.
        tell(SEL_CHANGED);
        tell(SEL_COMMAND);
    }
    update();
    return 1;
}

long FXRangeSlider::onMotion(FXObject*, FXSelector, void* ptr) {
    if (dragging < 0)
        return 0;
    FXEvent* event = static_cast<FXEvent*>(ptr);
    // While dragging only SEL_CHANGED is sent; moved records that, so that release can send one
    // SEL_COMMAND.
    if (moveHead(dragging, valueAt(pointerPosition(event) - grabOffset))) {
        moved = TRUE;
        tell(SEL_CHANGED);
    }
    return 1;
}

long FXRangeSlider::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr))
        return 1;
    // A release after a slot click finds dragging at -1 and only clears the pressed flag.
    flags &= ~FLAG_PRESSED;
    if (dragging >= 0) {
        dragging = -1;
        if (moved)
            tell(SEL_COMMAND);
        moved = FALSE;
        update();
    }
    return 1;
}

long FXRangeSlider::onKeyPress(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    flags &= ~FLAG_TIP;
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_KEYPRESS, message), ptr))
        return 1;
    FXlong to;
    // Left and Down lower the active head, Right and Up raise it, and Home and End send it to a
    // range end. moveHead then stops it at the other head. With values {20, 60} and active head 0,
    // End asks for range[1] but leaves head 0 at 60.
    switch (event->code) {
    case KEY_Left:
    case KEY_KP_Left:
    case KEY_Down:
    case KEY_KP_Down:
        to = static_cast<FXlong>(values[active]) - increment;
        break;
    case KEY_Right:
    case KEY_KP_Right:
    case KEY_Up:
    case KEY_KP_Up:
        to = static_cast<FXlong>(values[active]) + increment;
        break;
    case KEY_Home:
    case KEY_KP_Home:
        to = range[0];
        break;
    case KEY_End:
    case KEY_KP_End:
        to = range[1];
        break;
    default:
        return 0;
    }
    to = std::min<FXlong>(std::max<FXlong>(to, range[0]), range[1]);
    if (moveHead(active, static_cast<FXint>(to))) {
        tell(SEL_CHANGED);
        tell(SEL_COMMAND);
    }
    return 1;
}

long FXRangeSlider::onKeyRelease(FXObject*, FXSelector, void* ptr) {
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_KEYRELEASE, message), ptr))
        return 1;
    FXEvent* event = static_cast<FXEvent*>(ptr);
    // Releases of the keys onKeyPress acts on are consumed too, so they do not travel further.
    switch (event->code) {
    case KEY_Left:
    case KEY_KP_Left:
    case KEY_Down:
    case KEY_KP_Down:
    case KEY_Right:
    case KEY_KP_Right:
    case KEY_Up:
    case KEY_KP_Up:
    case KEY_Home:
    case KEY_KP_Home:
    case KEY_End:
    case KEY_KP_End:
        return 1;
    }
    return 0;
}

long FXRangeSlider::onFocusChange(FXObject* sender, FXSelector sel, void* ptr) {
    // The frame updates its focus state first; the repaint then shows or hides the focus
    // rectangle.
    FXFrame::handle(sender, sel, ptr);
    update();
    return 1;
}

long FXRangeSlider::onQueryHelp(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, help, (flags & FLAG_HELP) != 0);
}

long FXRangeSlider::onQueryTip(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, tip, (flags & FLAG_TIP) != 0);
}

void FXRangeSlider::setValue(FXint head, FXint v, FXbool notify) {
    // An index other than 0 or 1 is ignored; the value is clamped between the range end and the
    // other head.
    if (head != 0 && head != 1)
        return;
    if (moveHead(head, v) && notify)
        tell(SEL_COMMAND);
}

void FXRangeSlider::setRange(FXint low, FXint high, FXbool notify) {
    if (high < low || (low == range[0] && high == range[1]))
        return;
    range[0] = low;
    range[1] = high;
    // Clamping both into the new range keeps their order.
    FXint lower = std::min(std::max(values[0], low), high);
    FXint upper = std::min(std::max(values[1], low), high);
    bool changed = lower != values[0] || upper != values[1];
    values[0] = lower;
    values[1] = upper;
    // Repaints always, because head positions depend on the range even when the values stay.
    update();
    if (changed && notify)
        tell(SEL_COMMAND);
}

void FXRangeSlider::setSliderStyle(FXuint style) {
    FXuint opts = (options & ~RANGESLIDER_MASK) | (style & RANGESLIDER_MASK);
    headSize = (opts & RANGESLIDER_INSIDE_BAR) ? 20 : 9;
    if (opts == options)
        return;
    options = opts;
    recalc();
    update();
}

void FXRangeSlider::setHeadSize(FXint size) {
    // Head and slot sizes are limited to maxPartSize; a zero slot is allowed, a zero head is not.
    if (size < 1 || size > maxPartSize || size == headSize)
        return;
    headSize = size;
    recalc();
    update();
}

void FXRangeSlider::setSlotSize(FXint size) {
    if (size < 0 || size > maxPartSize || size == slotSize)
        return;
    slotSize = size;
    recalc();
    update();
}

void FXRangeSlider::setIncrement(FXint inc) {
    // The increment sets the step for clicks and keys; nothing is drawn from it, so no repaint.
    if (inc < 1)
        return;
    increment = inc;
}

void FXRangeSlider::setSlotColor(FXColor c) {
    if (c != slotColor) {
        slotColor = c;
        update();
    }
}

} // namespace FX
