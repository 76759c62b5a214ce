// Property setters of the scrolling views: BitmapView, FoldingList,
// IconList, List, Table, Text and TreeList, with the margins that Table and
// Text share.
//
// Each setter compares the property name with its rows in order, ignoring
// case, and changes the widget only where the value differs. Values on which
// FOX 1.6 would end the program are refused before they reach FOX; the
// widget keeps its value. Nothing notifies the widget's target.
#include "fxwindowbuilder.h"
#include "setters.h"

#include <algorithm>

namespace {

// Option groups.
const FXuint bitmapAlignmentBits = 0xF00000;
// Used by setTreeRow for both FoldingList and TreeList, so both widgets have the same style mask
// even though each has its own flag-name table.
const FXuint treeStyleBits = 0x3F00000; // selection mode, lines, boxes, root boxes
// Used only by the style row of setIconListProperty.
const FXuint iconListStyleBits = 0x3F00000;
// Used only by the style row of setListProperty.
const FXuint listStyleBits = 0x700000;
// Used only by the style row of setTableProperty.
const FXuint tableStyleBits = 0xF00000; // column and row sizable, no column or row selection
// Used only by the style row of setTextProperty.
const FXuint textStyleBits = 0x7F00000;

// The rows of the tree-shaped lists (FoldingList and TreeList); false for
// any other property.
template <class W>
bool setTreeRow(FXWindowBuilder& builder, W* list, const FXString& property, const FXString& value,
                const FXFlagName* styleFlags) {
    // W must have every getter and setter pair named below; both FXFoldingList and FXTreeList do.
    // The first row whose name matches wins. True means a row matched, even if the value was left
    // as it was.
    if (isProperty(property, "font")) {
        setIfChanged(list, &W::getFont, &W::setFont, builder.parseFont(value));
    } else if (isProperty(property, "indent")) {
        // The parsed indent goes in as it is, with no lower bound, unlike the visible counts
        // elsewhere in this file.
        setIfChanged(list, &W::getIndent, &W::setIndent, parseInt(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(list, &W::getTextColor, &W::setTextColor, builder.parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(list, &W::getSelBackColor, &W::setSelBackColor, builder.parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(list, &W::getSelTextColor, &W::setSelTextColor, builder.parseColor(value));
    } else if (isProperty(property, "line_color")) {
        setIfChanged(list, &W::getLineColor, &W::setLineColor, builder.parseColor(value));
    } else if (isProperty(property, "style")) {
        // The caller passes the flag-name table, so FoldingList and TreeList can each read their
        // own flag names while sharing treeStyleBits.
        setOptionBits(list, &W::getListStyle, &W::setListStyle, treeStyleBits,
                      builder.parseFlags(value, styleFlags));
    } else if (isProperty(property, "helptext")) {
        // The value goes in verbatim. Help text is the only row here that needs no parsing.
        setIfChanged(list, &W::getHelpText, &W::setHelpText, value);
    } else {
        // Neither caller here reads the result, so a name that matches no row is dropped without a
        // log line.
        return false;
    }
    return true;
}

// The margin rows of Table and Text; false for any other property.
template <class W> bool setMarginRow(W* widget, const FXString& property, const FXString& value) {
    // W is either FXTable or FXText. The single margin value is handled by the applyMargin
    // overload for that type, which hands it to applyMarginSides.
    if (isProperty(property, "margin")) {
        applyMargin(widget, value);
    } else if (isProperty(property, "margin_left")) {
        // The margin sides are not clamped here; the parsed integer goes in unchanged.
        setIfChanged(widget, &W::getMarginLeft, &W::setMarginLeft, parseInt(value));
    } else if (isProperty(property, "margin_top")) {
        setIfChanged(widget, &W::getMarginTop, &W::setMarginTop, parseInt(value));
    } else if (isProperty(property, "margin_right")) {
        setIfChanged(widget, &W::getMarginRight, &W::setMarginRight, parseInt(value));
    } else if (isProperty(property, "margin_bottom")) {
        setIfChanged(widget, &W::getMarginBottom, &W::setMarginBottom, parseInt(value));
    } else if (isProperty(property, "visible_rows")) {
        // Negative counts become 0, so "-3" sets 0 while "4" sets 4. The visible_columns row below
        // follows the same rule.
        setIfChanged(widget, &W::getVisibleRows, &W::setVisibleRows, std::max(parseInt(value), 0));
    } else if (isProperty(property, "visible_columns")) {
        setIfChanged(widget, &W::getVisibleColumns, &W::setVisibleColumns, std::max(parseInt(value), 0));
    } else {
        // False sends the caller on to its own rows. So no name handled here ever reaches the rows
        // of Table or Text.
        return false;
    }
    return true;
}

} // namespace

// This is the overload that setMarginRow reaches for a table's "margin" row.
void applyMargin(FXTable* table, const FXString& value) {
    applyMarginSides(table, value);
}

// This is the overload that setMarginRow reaches for a text widget's "margin" row.
void applyMargin(FXText* text, const FXString& value) {
    applyMarginSides(text, value);
}

// A bitmap view has only these three rows; any other property, help text included, is ignored.
void FXWindowBuilder::setBitmapViewProperty(FXBitmapView* view, const FXString& property,
                                            const FXString& value) {
    if (isProperty(property, "on_color")) {
        setIfChanged(view, &FXBitmapView::getOnColor, &FXBitmapView::setOnColor, parseColor(value));
    } else if (isProperty(property, "off_color")) {
        setIfChanged(view, &FXBitmapView::getOffColor, &FXBitmapView::setOffColor, parseColor(value));
    } else if (isProperty(property, "alignment")) {
        // Alignment flags are read from their own table and applied under bitmapAlignmentBits.
        setOptionBits(view, &FXBitmapView::getAlignment, &FXBitmapView::setAlignment, bitmapAlignmentBits,
                      parseFlags(value, bitmapViewAlignmentFlags));
    }
}

// A folding list has no rows of its own: every property goes through setTreeRow. Unlike TreeList,
// it has no visible_number row.
void FXWindowBuilder::setFoldingListProperty(FXFoldingList* list, const FXString& property,
                                             const FXString& value) {
    setTreeRow(*this, list, property, value, foldingListStyleFlags);
}

// The TreeList-only row is checked first. Every other name falls through to the rows shared with
// FoldingList.
void FXWindowBuilder::setTreeListProperty(FXTreeList* list, const FXString& property, const FXString& value) {
    if (isProperty(property, "visible_number")) {
        // A negative count is raised to 0 before it is compared with the current one.
        setIfChanged(list, &FXTreeList::getNumVisible, &FXTreeList::setNumVisible,
                     std::max(parseInt(value), 0));
    } else {
        setTreeRow(*this, list, property, value, treeListStyleFlags);
    }
}

// Unlike List, this has no sel_textcolor row, and a name that matches nothing is ignored rather
// than sent to setHelpOrTip.
void FXWindowBuilder::setIconListProperty(FXIconList* list, const FXString& property, const FXString& value) {
    if (isProperty(property, "font")) {
        setIfChanged(list, &FXIconList::getFont, &FXIconList::setFont, parseFont(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(list, &FXIconList::getTextColor, &FXIconList::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(list, &FXIconList::getSelBackColor, &FXIconList::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "item_space")) {
        // Item spacing is at least 1: "0" or "-5" both set 1, and "7" sets 7.
        setIfChanged(list, &FXIconList::getItemSpace, &FXIconList::setItemSpace,
                     std::max(parseInt(value), 1));
    } else if (isProperty(property, "style")) {
        setOptionBits(list, &FXIconList::getListStyle, &FXIconList::setListStyle, iconListStyleBits,
                      parseFlags(value, iconListStyleFlags));
    } else if (isProperty(property, "helptext")) {
        setIfChanged(list, &FXIconList::getHelpText, &FXIconList::setHelpText, value);
    }
}

// Each row passes its parsed value to setIfChanged. An unknown name falls off the end with no
// effect.
void FXWindowBuilder::setListProperty(FXList* list, const FXString& property, const FXString& value) {
    if (isProperty(property, "font")) {
        setIfChanged(list, &FXList::getFont, &FXList::setFont, parseFont(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(list, &FXList::getTextColor, &FXList::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(list, &FXList::getSelBackColor, &FXList::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(list, &FXList::getSelTextColor, &FXList::setSelTextColor, parseColor(value));
    } else if (isProperty(property, "style")) {
        setOptionBits(list, &FXList::getListStyle, &FXList::setListStyle, listStyleBits,
                      parseFlags(value, listStyleFlags));
    } else if (isProperty(property, "helptext")) {
        setIfChanged(list, &FXList::getHelpText, &FXList::setHelpText, value);
    }
}

// The margin and visible-count rows are tried first. When one of them matches, the table rows
// below are never consulted.
void FXWindowBuilder::setTableProperty(FXTable* table, const FXString& property, const FXString& value) {
    if (setMarginRow(table, property, value))
        return;
    if (isProperty(property, "readonly")) {
        // The property is the inverse of FOX's flag. "readonly" = true sets editable to false, and
        // it is compared against isEditable, not against a read-only getter.
        setIfChanged(table, &FXTable::isEditable, &FXTable::setEditable,
                     static_cast<FXbool>(!parseBool(value)));
    } else if (isProperty(property, "show_horzgrid")) {
        setIfChanged(table, &FXTable::isHorzGridShown, &FXTable::showHorzGrid,
                     static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "show_vertgrid")) {
        setIfChanged(table, &FXTable::isVertGridShown, &FXTable::showVertGrid,
                     static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "font")) {
        setIfChanged(table, &FXTable::getFont, &FXTable::setFont, parseFont(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(table, &FXTable::getTextColor, &FXTable::setTextColor, parseColor(value));
    } else if (isProperty(property, "base_color")) {
        setIfChanged(table, &FXTable::getBaseColor, &FXTable::setBaseColor, parseColor(value));
    } else if (isProperty(property, "hilite_color")) {
        setIfChanged(table, &FXTable::getHiliteColor, &FXTable::setHiliteColor, parseColor(value));
    } else if (isProperty(property, "shadow_color")) {
        setIfChanged(table, &FXTable::getShadowColor, &FXTable::setShadowColor, parseColor(value));
    } else if (isProperty(property, "border_color")) {
        setIfChanged(table, &FXTable::getBorderColor, &FXTable::setBorderColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(table, &FXTable::getSelBackColor, &FXTable::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(table, &FXTable::getSelTextColor, &FXTable::setSelTextColor, parseColor(value));
    } else if (isProperty(property, "grid_color")) {
        setIfChanged(table, &FXTable::getGridColor, &FXTable::setGridColor, parseColor(value));
    } else if (isProperty(property, "stipple_color")) {
        setIfChanged(table, &FXTable::getStippleColor, &FXTable::setStippleColor, parseColor(value));
    } else if (isProperty(property, "cell_border_color")) {
        setIfChanged(table, &FXTable::getCellBorderColor, &FXTable::setCellBorderColor, parseColor(value));
    } else if (isProperty(property, "cell_border_width")) {
        // The width is not clamped; a negative number reaches FOX as parsed.
        setIfChanged(table, &FXTable::getCellBorderWidth, &FXTable::setCellBorderWidth, parseInt(value));
    } else if (isProperty(property, "style")) {
        // FOX gives the column and row headers their styles to match:
        // tracking, resizable when sizable, buttons unless selection is off.
        setOptionBits(table, &FXTable::getTableStyle, &FXTable::setTableStyle, tableStyleBits,
                      parseFlags(value, tableStyleFlags));
    } else if (isProperty(property, "helptext")) {
        // A table handles help text explicitly, and unknown names are ignored. Text instead ends
        // with setHelpOrTip.
        setIfChanged(table, &FXTable::getHelpText, &FXTable::setHelpText, value);
    }
}

// As with Table, the margin rows come first. The delimiters row below calls the setter every time,
// without setIfChanged.
void FXWindowBuilder::setTextProperty(FXText* text, const FXString& property, const FXString& value) {
    if (setMarginRow(text, property, value))
        return;
    if (isProperty(property, "wrap_columns")) {
        // Both wrap and tab columns are at least 1, so "0" becomes 1. Bar columns, in the next
        // row, may be 0, which is its lower bound.
        setIfChanged(text, &FXText::getWrapColumns, &FXText::setWrapColumns, std::max(parseInt(value), 1));
    } else if (isProperty(property, "tab_columns")) {
        setIfChanged(text, &FXText::getTabColumns, &FXText::setTabColumns, std::max(parseInt(value), 1));
    } else if (isProperty(property, "bar_columns")) {
        setIfChanged(text, &FXText::getBarColumns, &FXText::setBarColumns, std::max(parseInt(value), 0));
    } else if (isProperty(property, "readonly")) {
        // Inverted as in Table: "readonly" = true makes the text not editable.
        setIfChanged(text, &FXText::isEditable, &FXText::setEditable, static_cast<FXbool>(!parseBool(value)));
    } else if (isProperty(property, "overstrike")) {
        setIfChanged(text, &FXText::isOverstrike, &FXText::setOverstrike,
                     static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "is_styled")) {
        // This is compared with isStyled, so setStyled runs only when the flag actually changes.
        setIfChanged(text, &FXText::isStyled, &FXText::setStyled, static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "delimiters")) {
        // The text keeps the pointer; the builder keeps the characters.
        text->setDelimiters(keepText(value));
    } else if (isProperty(property, "font")) {
        // FOX measures the tab and bar widths again in the new font.
        setIfChanged(text, &FXText::getFont, &FXText::setFont, parseFont(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(text, &FXText::getTextColor, &FXText::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(text, &FXText::getSelBackColor, &FXText::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(text, &FXText::getSelTextColor, &FXText::setSelTextColor, parseColor(value));
    } else if (isProperty(property, "hilitetext_color")) {
        setIfChanged(text, &FXText::getHiliteTextColor, &FXText::setHiliteTextColor, parseColor(value));
    } else if (isProperty(property, "hilite_bgcolor")) {
        setIfChanged(text, &FXText::getHiliteBackColor, &FXText::setHiliteBackColor, parseColor(value));
    } else if (isProperty(property, "active_bgcolor")) {
        setIfChanged(text, &FXText::getActiveBackColor, &FXText::setActiveBackColor, parseColor(value));
    } else if (isProperty(property, "cursor_color")) {
        setIfChanged(text, &FXText::getCursorColor, &FXText::setCursorColor, parseColor(value));
    } else if (isProperty(property, "number_color")) {
        setIfChanged(text, &FXText::getNumberColor, &FXText::setNumberColor, parseColor(value));
    } else if (isProperty(property, "bar_color")) {
        setIfChanged(text, &FXText::getBarColor, &FXText::setBarColor, parseColor(value));
    } else if (isProperty(property, "style")) {
        setOptionBits(text, &FXText::getTextStyle, &FXText::setTextStyle, textStyleBits,
                      parseFlags(value, textStyleFlags));
    } else {
        // Any name not matched above, help text and tips included, is handed to setHelpOrTip,
        // which decides what to do with it.
        setHelpOrTip(text, property, value);
    }
}
