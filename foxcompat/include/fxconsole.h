// FOX 1.7's console on FOX 1.6: a scrolling window of text lines that a
// program writes to, keeping at most its history of lines (the oldest go
// first).
//
// Text is added with appendText; a line feed starts a new line. While the
// view is at the end it follows what is added. The user scrolls with the
// scroll bars, the wheel and the keys (Up and Down a line, Page Up and Page
// Down a page, Home and End to the first and the last line); the console
// takes no text from the keyboard. Button presses and keys are offered to
// the target first, as FOX widgets do.
#ifndef FXCONSOLE_H
#define FXCONSOLE_H

#include <fx.h>
#include <fxkeys.h>

#include <deque>

namespace FX {

class FXConsole : public FXScrollArea {
    FXDECLARE(FXConsole)

  protected:
    std::deque<FXString> lines;
    FXFont* font = nullptr;
    FXbool follow = TRUE; // the view stays at the end
    FXint historyLines = 1000;
    FXint visibleRows = 24;
    FXint visibleColumns = 80;
    FXint marginLeft = 2;
    FXint marginTop = 2;
    FXint marginRight = 2;
    FXint marginBottom = 2;
    FXColor textColor = 0;
    FXString help;
    FXString tip;

    FXConsole() {}

  private:
    void trimHistory();
    bool atEnd();
    void setMargin(FXint& margin, FXint value);

  public:
    long onPaint(FXObject*, FXSelector, void*);
    long onButton(FXObject*, FXSelector, void*);
    long onKeyPress(FXObject*, FXSelector, void*);
    long onKeyRelease(FXObject*, FXSelector, void*);
    long onQueryHelp(FXObject*, FXSelector, void*);
    long onQueryTip(FXObject*, FXSelector, void*);

    FXConsole(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0, FXint x = 0,
              FXint y = 0, FXint w = 0, FXint h = 0);

    void create() override;
    void detach() override;
    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;
    FXint getContentWidth() override;
    FXint getContentHeight() override;
    void moveContents(FXint x, FXint y) override;
    void layout() override;
    bool canFocus() const override { return true; }

    /// Adds text at the end; each line feed begins a new line.
    void appendText(const FXString& text);
    /// Removes every line.
    void clearText();
    /// Lines held (the last one may still be growing).
    FXint getNumLines() const { return static_cast<FXint>(lines.size()); }
    /// Line index (0 the oldest kept).
    FXString getLine(FXint index) const;
    /// The first line shown whole at the top of the view.
    FXint getTopLine();

    void setFont(FXFont* fnt);
    FXFont* getFont() const { return font; }
    /// Lines kept; below 1 becomes 1.
    void setHistoryLines(FXint count);
    FXint getHistoryLines() const { return historyLines; }
    /// The size the console asks for, in rows and columns; negative becomes 0.
    void setVisibleRows(FXint rows);
    FXint getVisibleRows() const { return visibleRows; }
    void setVisibleColumns(FXint columns);
    FXint getVisibleColumns() const { return visibleColumns; }
    /// Margins around the text in pixels; a negative margin is refused.
    void setMarginLeft(FXint m) { setMargin(marginLeft, m); }
    FXint getMarginLeft() const { return marginLeft; }
    void setMarginTop(FXint m) { setMargin(marginTop, m); }
    FXint getMarginTop() const { return marginTop; }
    void setMarginRight(FXint m) { setMargin(marginRight, m); }
    FXint getMarginRight() const { return marginRight; }
    void setMarginBottom(FXint m) { setMargin(marginBottom, m); }
    FXint getMarginBottom() const { return marginBottom; }

    void setTextColor(FXColor c);
    FXColor getTextColor() const { return textColor; }

    void setHelpText(const FXString& text) { help = text; }
    const FXString& getHelpText() const { return help; }
    void setTipText(const FXString& text) { tip = text; }
    const FXString& getTipText() const { return tip; }
};

} // namespace FX

#endif
