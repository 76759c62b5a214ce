/*
 * A scroll area that shows appended text as lines, dropping the oldest lines beyond historyLines.
 * appendText splits text on '\n' and drops '\r', then lays out and redraws. The follow flag keeps
 * the view on the last line: moveContents sets it from atEnd after each scroll, and layout scrolls
 * to the bottom when it was set beforehand. Content size comes from the widest line and the line
 * count, with sums formed in 64 bits before pixelSize. Mouse and key events go to the target
 * first; keys it leaves scroll the view.
 */
#include "fxconsole.h"
#include "widgetsupport.h"

#include <algorithm>

namespace FX {

// clang-format off
FXDEFMAP(FXConsole) FXConsoleMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, FXConsole::onPaint),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXConsole::onButton),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXConsole::onButton),
    FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXConsole::onButton),
    FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXConsole::onButton),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXConsole::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXConsole::onKeyRelease),
    FXMAPFUNC(SEL_QUERY_HELP, 0, FXConsole::onQueryHelp),
    FXMAPFUNC(SEL_QUERY_TIP, 0, FXConsole::onQueryTip),
};
// clang-format on

FXIMPLEMENT(FXConsole, FXScrollArea, FXConsoleMap, ARRAYNUMBER(FXConsoleMap))

FXConsole::FXConsole(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                     FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {
    flags |= FLAG_ENABLED;
    target = tgt;
    message = sel;
    font = getApp()->getNormalFont();
    backColor = getApp()->getBackColor();
    textColor = getApp()->getForeColor();
}

void FXConsole::create() {
    FXScrollArea::create();
    font->create();
}

void FXConsole::detach() {
    FXScrollArea::detach();
    font->detach();
}

FXint FXConsole::getDefaultWidth() {
    // Room for the margins, visibleColumns digit widths and the vertical scroll bar.
    return pixelSize(static_cast<FXlong>(marginLeft) + marginRight +
                     static_cast<FXlong>(visibleColumns) * font->getTextWidth("8", 1) +
                     vertical->getDefaultWidth());
}

FXint FXConsole::getDefaultHeight() {
    return pixelSize(static_cast<FXlong>(marginTop) + marginBottom +
                     static_cast<FXlong>(visibleRows) * font->getFontHeight() +
                     horizontal->getDefaultHeight());
}

FXint FXConsole::getContentWidth() {
    FXint widest = 0;
    for (const FXString& line : lines)
        widest = std::max(widest, font->getTextWidth(line));
    return pixelSize(static_cast<FXlong>(marginLeft) + widest + marginRight);
}

FXint FXConsole::getContentHeight() {
    return pixelSize(static_cast<FXlong>(marginTop) +
                     static_cast<FXlong>(getNumLines()) * font->getFontHeight() + marginBottom);
}

void FXConsole::moveContents(FXint x, FXint y) {
    pos_x = x;
    pos_y = y;
    // Each scroll decides afresh whether new text should keep the view at the bottom.
    follow = atEnd();
    update();
}

void FXConsole::layout() {
    // follow is read before the base layout runs, so the state from before the change decides
    // whether to jump to the end.
    const FXbool following = follow;
    FXScrollArea::layout();
    if (following)
        setPosition(pos_x, -getContentHeight());
}

FXString FXConsole::getLine(FXint index) const {
    // An index outside the lines gives an empty string.
    if (index < 0 || index >= getNumLines())
        return FXString::null;
    return lines[static_cast<size_t>(index)];
}

FXint FXConsole::getTopLine() {
    // At least 1 so the division below cannot be by zero.
    const FXlong lineHeight = std::max(font->getFontHeight(), 1);
    const FXlong hidden = -static_cast<FXlong>(pos_y) - marginTop;
    return static_cast<FXint>(std::max<FXlong>(0, (hidden + lineHeight - 1) / lineHeight));
}

// The view shows the last line (or there is nothing to scroll).
bool FXConsole::atEnd() {
    // Half a line of slack: with content 100, line height 10 and a viewport of 40, the view counts
    // as at the end once -pos_y reaches 55.
    return -pos_y + viewport_h >= getContentHeight() - font->getFontHeight() / 2;
}

void FXConsole::trimHistory() {
    // Oldest lines go first until at most historyLines remain.
    while (getNumLines() > historyLines)
        lines.pop_front();
}

void FXConsole::appendText(const FXString& text) {
    if (text.empty())
        return;
    // Text continues the last line; an empty console first gets a line to continue.
    if (lines.empty())
        lines.emplace_back();
    for (FXint i = 0; i < text.length(); ++i) {
        // On an empty console "a\nb" gives the lines "a" and "b"; a trailing '\n' leaves an empty
        // last line that the next text continues.
        if (text[i] == '\n')
            lines.emplace_back();
        else if (text[i] != '\r')
            lines.back().append(text[i]);
    }
    trimHistory();
    // Laid out at once, so a following view moves to the new last line straight away.
    layout();
    update();
}

void FXConsole::clearText() {
    lines.clear();
    // follow is set after the move, so text appended after clearing keeps the view at the bottom.
    setPosition(0, 0);
    follow = TRUE;
    layout();
    update();
}

long FXConsole::onPaint(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    FXDCWindow dc(this, event);
    dc.setForeground(backColor);
    // Only the damaged area is cleared, and only lines are drawn over it.
    dc.fillRectangle(event->rect.x, event->rect.y, event->rect.w, event->rect.h);
    dc.setFont(font);
    dc.setForeground(textColor);
    const FXint lineHeight = font->getFontHeight();
    const FXint viewHeight = viewport_h;
    // Clipped to the viewport so text does not reach the scroll bars.
    dc.setClipRectangle(0, 0, viewport_w, viewHeight);
    const FXlong left = static_cast<FXlong>(pos_x) + marginLeft;
    // From the line the top edge cuts, if any.
    for (FXint index = std::max(getTopLine() - 1, 0); index < getNumLines(); ++index) {
        FXlong top = static_cast<FXlong>(pos_y) + marginTop + static_cast<FXlong>(index) * lineHeight;
        // Lines further down lie below the view.
        if (top >= viewHeight)
            break;
        const FXString& line = lines[static_cast<size_t>(index)];
        // Nothing is drawn when the text starts right of the viewport.
        if (left < viewport_w)
            dc.drawText(static_cast<FXint>(left), static_cast<FXint>(top) + font->getFontAscent(), line);
    }
    return 1;
}

long FXConsole::onButton(FXObject*, FXSelector sel, void* ptr) {
    flags &= ~FLAG_TIP;
    if (FXSELTYPE(sel) == SEL_LEFTBUTTONPRESS)
        handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
    // The console does nothing itself with buttons beyond taking focus; an event the target leaves
    // returns 0.
    if (isEnabled() && target && target->tryHandle(this, FXSEL(FXSELTYPE(sel), message), ptr))
        return 1;
    return 0;
}

long FXConsole::onKeyPress(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    flags &= ~FLAG_TIP;
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_KEYPRESS, message), ptr))
        return 1;
    const FXint lineHeight = font->getFontHeight();
    // A page is the view less one line, so one line stays in view, and at least one line when the
    // view is small.
    const FXint page = std::max(viewport_h - lineHeight, lineHeight);
    switch (event->code) {
    case KEY_Up:
    case KEY_KP_Up:
        // pos_y is 0 or negative, so adding moves the view up; setPosition keeps it within range.
        setPosition(pos_x, pos_y + lineHeight);
        return 1;
    case KEY_Down:
    case KEY_KP_Down:
        setPosition(pos_x, pos_y - lineHeight);
        return 1;
    case KEY_Page_Up:
    case KEY_KP_Page_Up:
        setPosition(pos_x, pos_y + page);
        return 1;
    case KEY_Page_Down:
    case KEY_KP_Page_Down:
        setPosition(pos_x, pos_y - page);
        return 1;
    case KEY_Home:
    case KEY_KP_Home:
        setPosition(0, 0);
        return 1;
    case KEY_End:
    case KEY_KP_End:
        setPosition(0, -getContentHeight());
        return 1;
    }
    return 0;
}

long FXConsole::onKeyRelease(FXObject*, FXSelector, void* ptr) {
    if (isEnabled() && target && target->tryHandle(this, FXSEL(SEL_KEYRELEASE, message), ptr))
        return 1;
    return 0;
}

long FXConsole::onQueryHelp(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, help, (flags & FLAG_HELP) != 0);
}

long FXConsole::onQueryTip(FXObject* sender, FXSelector, void*) {
    return answerTextQuery(this, sender, tip, (flags & FLAG_TIP) != 0);
}

void FXConsole::setFont(FXFont* fnt) {
    if (fnt == nullptr || fnt == font)
        return;
    font = fnt;
    recalc();
    update();
}

void FXConsole::setHistoryLines(FXint count) {
    // At least one line is always kept.
    count = std::max(count, 1);
    if (count == historyLines)
        return;
    historyLines = count;
    // Extra lines are dropped at once, not on the next append.
    trimHistory();
    recalc();
    update();
}

void FXConsole::setVisibleRows(FXint rows) {
    // Negative counts become 0; only the default size changes, so no redraw is asked for.
    rows = std::max(rows, 0);
    if (rows != visibleRows) {
        visibleRows = rows;
        recalc();
    }
}

void FXConsole::setVisibleColumns(FXint columns) {
    columns = std::max(columns, 0);
    if (columns != visibleColumns) {
        visibleColumns = columns;
        recalc();
    }
}

void FXConsole::setMargin(FXint& margin, FXint value) {
    // A negative or unchanged margin is ignored; margin refers to one of the console's margin
    // fields.
    if (value >= 0 && value != margin) {
        margin = value;
        recalc();
        update();
    }
}

void FXConsole::setTextColor(FXColor c) {
    if (c != textColor) {
        textColor = c;
        update();
    }
}

} // namespace FX
