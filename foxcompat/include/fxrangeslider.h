// FOX 1.7's range slider on FOX 1.6: two heads on one slot, the lower head
// never above the upper one, both within the range.
//
// The user drags either head with the left button (the head grabbed becomes
// the active one), moves the head nearest the pointer one increment towards
// it with a left click on the slot, and moves the active head one increment
// with the arrow keys (Left or Down lowers, Right or Up raises); Home and End
// take it to the lowest and highest place it may have. While a head moves
// the target hears SEL_CHANGED; when it comes to rest (the button is let go,
// a click or a key step) SEL_COMMAND. Both carry a pointer to the two head
// values, lower first (FXint[2]).
#ifndef FXRANGESLIDER_H
#define FXRANGESLIDER_H

#include <fx.h>
#include <fxkeys.h>

namespace FX {

/// Range slider styles (option bits 0x78000).
enum {
    RANGESLIDER_HORIZONTAL = 0,
    RANGESLIDER_VERTICAL = 0x00008000,
    RANGESLIDER_ARROW_UP = 0x00010000,                /// Heads point up (horizontal)
    RANGESLIDER_ARROW_DOWN = 0x00020000,              /// Heads point down (horizontal)
    RANGESLIDER_ARROW_LEFT = RANGESLIDER_ARROW_UP,    /// Heads point left (vertical)
    RANGESLIDER_ARROW_RIGHT = RANGESLIDER_ARROW_DOWN, /// Heads point right (vertical)
    RANGESLIDER_INSIDE_BAR = 0x00040000,              /// Heads run inside a sunken bar
    RANGESLIDER_NORMAL = RANGESLIDER_HORIZONTAL,
    RANGESLIDER_MASK = 0x00078000,
};

class FXRangeSlider : public FXFrame {
    FXDECLARE(FXRangeSlider)

  protected:
    FXint range[2] = {0, 100};
    FXint values[2] = {25, 75};
    FXint headSize = 9;
    FXint slotSize = 4;
    FXint increment = 1;
    FXint active = 0;    // the head the keys move
    FXint dragging = -1; // the head being dragged, -1 none
    FXint grabOffset = 0;
    FXbool moved = FALSE;
    FXColor slotColor = 0;
    FXString help;
    FXString tip;

    FXRangeSlider() {}

  private:
    bool vertical() const { return (options & RANGESLIDER_VERTICAL) != 0; }
    FXint travelStart() const;
    FXint travelLength() const;
    FXint valueAt(FXint position) const;
    FXint pointerPosition(const FXEvent* event) const;
    bool moveHead(FXint head, FXint value);
    void tell(FXuint type);
    void drawHead(FXDCWindow& dc, FXint head);

  public:
    long onPaint(FXObject*, FXSelector, void*);
    long onLeftBtnPress(FXObject*, FXSelector, void*);
    long onLeftBtnRelease(FXObject*, FXSelector, void*);
    long onMotion(FXObject*, FXSelector, void*);
    long onKeyPress(FXObject*, FXSelector, void*);
    long onKeyRelease(FXObject*, FXSelector, void*);
    long onFocusChange(FXObject*, FXSelector, void*);
    long onQueryHelp(FXObject*, FXSelector, void*);
    long onQueryTip(FXObject*, FXSelector, void*);

    FXRangeSlider(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0,
                  FXuint opts = RANGESLIDER_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
                  FXint pl = 0, FXint pr = 0, FXint pt = 0, FXint pb = 0);

    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;
    bool canFocus() const override { return true; }

    /// Head 0 (lower) or 1 (upper) to value, kept between the bound or the
    /// head on either side of it; another head index is refused.
    void setValue(FXint head, FXint value, FXbool notify = FALSE);
    FXint getValue(FXint head) const { return values[head & 1]; }

    /// The bounds; a high bound below the low one is refused. Both heads
    /// are set again, the lower first, so they stay within the range.
    void setRange(FXint low, FXint high, FXbool notify = FALSE);
    void getRange(FXint& low, FXint& high) const {
        low = range[0];
        high = range[1];
    }

    /// Style bits; the head size becomes 20 inside the bar, else 9.
    void setSliderStyle(FXuint style);
    FXuint getSliderStyle() const { return options & RANGESLIDER_MASK; }

    /// Length of a head along the slot in pixels; below 1 or above 32767
    /// (X's coordinate range) is refused.
    void setHeadSize(FXint size);
    FXint getHeadSize() const { return headSize; }
    /// Thickness of the slot in pixels; below 0 or above 32767 is refused.
    void setSlotSize(FXint size);
    FXint getSlotSize() const { return slotSize; }
    /// Key and click step; below 1 is refused.
    void setIncrement(FXint inc);
    FXint getIncrement() const { return increment; }

    void setSlotColor(FXColor c);
    FXColor getSlotColor() const { return slotColor; }

    /// The head the keys move (0 lower, 1 upper).
    FXint getActiveHead() const { return active; }
    /// The centre of a head along the slot, in the widget's coordinates.
    FXint headPosition(FXint head) const;

    void setHelpText(const FXString& text) { help = text; }
    const FXString& getHelpText() const { return help; }
    void setTipText(const FXString& text) { tip = text; }
    const FXString& getTipText() const { return tip; }
};

} // namespace FX

#endif
