// The property setters of the scrolling views (BitmapView, FoldingList,
// IconList, List, Table, Text and TreeList) without a display: what the view
// reports after a property is set, clamped counts and spacings, and that no
// setter notifies the target.
#include "fxwindowbuilder.h"
#include "setter_rows.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ListSetters = SetterTable;

TEST_F(ListSetters, BitmapView) {
    // Each row pairs the properties applied in order with the described entries expected to differ
    // afterwards. "#010203" reads as red 1, green 2, blue 3 and comes back from rgb with alpha
    // 255. Setting "alignment" to "Right" and then "Normal" lists no change, so the second value
    // must restore the starting alignment.
    const std::vector<Row> rows = {
        {{{"bitmap", "pixel.png"}}, {}}, // declared, never set
        {{{"on_color", "#010203"}}, {{"on", "1,2,3,255"}}},
        {{{"off_color", "#040506"}}, {{"off", "4,5,6,255"}}},
        {{{"alignment", "Left,Bottom"}}, {{"alignment", "0x900000"}}},
        {{{"alignment", "Right"}, {"alignment", "Normal"}}, {}},
    };
    check<FXBitmapView>(
        rows,
        [](FXComposite* p) {
            auto* view = new FXBitmapView(p);
            // The on and off colors start black so that a row setting either one shows up as a
            // changed entry rather than matching a default.
            view->setOnColor(FXRGB(0, 0, 0));
            view->setOffColor(FXRGB(0, 0, 0));
            return view;
        },
        [](FXBitmapView* w, State& s) {
            // describeWindow records the entries shared by every window, and the lambda adds this
            // view's own colors and alignment. The alignment is written in hex so that a flag
            // combination compares as one string.
            describeWindow(w, s);
            s["on"] = rgb(w->getOnColor());
            s["off"] = rgb(w->getOffColor());
            s["alignment"] = hex(w->getAlignment());
        },
        &FXWindowBuilder::setBitmapViewProperty);
}

// The tree-shaped lists share their rows.
template <class W> void describeTree(W* w, State& s) {
    // Every getter here exists on both tree-shaped lists, so one description serves the TreeList
    // and FoldingList tests. The list style is written in hex, like the other style entries.
    describeWindow(w, s);
    s["visible"] = num(w->getNumVisible());
    s["font"] = fontName(w->getFont());
    s["indent"] = num(w->getIndent());
    s["textcolor"] = rgb(w->getTextColor());
    s["selback"] = rgb(w->getSelBackColor());
    s["seltext"] = rgb(w->getSelTextColor());
    s["line"] = rgb(w->getLineColor());
    s["style"] = hex(w->getListStyle());
    s["help"] = str(w->getHelpText());
}

// Forces the four colors the shared rows set to black, so a row such as "#0A0B0C" for line_color
// reads back as "10,11,12,255" and differs from the start. Returns the list so the factory lambdas
// can wrap the constructor call in it.
template <class W> W* blackTree(W* list) {
    list->setTextColor(FXRGB(0, 0, 0));
    list->setSelBackColor(FXRGB(0, 0, 0));
    list->setSelTextColor(FXRGB(0, 0, 0));
    list->setLineColor(FXRGB(0, 0, 0));
    return list;
}

// These rows run against both tree lists. The font row keeps only the face name because fontName
// reports that. An indent of -4 is expected back unclamped, unlike the visible count in the
// TreeList test. Setting "MultipleSelect" and then "Normal" lists no change, so "Normal" clears
// the selection flags again.
const std::vector<Row> treeRows = {
    {{{"font", "courier,90"}}, {{"font", "courier"}}},
    {{{"indent", "30"}}, {{"indent", "30"}}},
    {{{"indent", "-4"}}, {{"indent", "-4"}}},
    {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
    {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
    {{{"sel_textcolor", "#070809"}}, {{"seltext", "7,8,9,255"}}},
    {{{"line_color", "#0A0B0C"}}, {{"line", "10,11,12,255"}}},
    {{{"style", "BrowseSelect,ShowLines,RootBoxes"}}, {{"style", "0x2A00000"}}},
    {{{"style", "MultipleSelect"}, {"style", "Normal"}}, {}},
    {{{"helptext", "help"}}, {{"help", "help"}}},
    {{{"tip", "tip"}}, {}}, // no tip row
};

TEST_F(ListSetters, TreeList) {
    // A visible count of 7 passes through unchanged, while -7 is clamped to 0.
    std::vector<Row> rows = {
        {{{"visible_number", "7"}}, {{"visible", "7"}}},
        {{{"visible_number", "-7"}}, {{"visible", "0"}}},
    };
    // The TreeList-only rows come first and the shared rows are appended after them.
    rows.insert(rows.end(), treeRows.begin(), treeRows.end());
    check<FXTreeList>(
        rows, [](FXComposite* p) { return blackTree(new FXTreeList(p)); }, describeTree<FXTreeList>,
        &FXWindowBuilder::setTreeListProperty);
}

TEST_F(ListSetters, FoldingList) {
    // FoldingList takes the shared rows but no visible count, so the "visible" entry from
    // describeTree must stay as it started.
    std::vector<Row> rows = {
        {{{"visible_number", "7"}}, {}}, // not a FoldingList row
    };
    rows.insert(rows.end(), treeRows.begin(), treeRows.end());
    check<FXFoldingList>(
        rows, [](FXComposite* p) { return blackTree(new FXFoldingList(p)); }, describeTree<FXFoldingList>,
        &FXWindowBuilder::setFoldingListProperty);
}

TEST_F(ListSetters, IconList) {
    // An item space of 0 or -5 both read back as 1, so the spacing has a floor of one, while 40 is
    // kept. The style row names three flags and expects one hex value holding all of them.
    const std::vector<Row> rows = {
        {{{"font", "courier,90"}}, {{"font", "courier"}}},
        {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
        {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
        {{{"item_space", "40"}}, {{"space", "40"}}},
        {{{"item_space", "0"}}, {{"space", "1"}}},
        {{{"item_space", "-5"}}, {{"space", "1"}}},
        {{{"style", "MiniIcons,Columns,AutoSize"}}, {{"style", "0x2C00000"}}},
        {{{"style", "BigIcons"}, {"style", "Detailed"}}, {}},
        {{{"helptext", "help"}}, {{"help", "help"}}},
    };
    check<FXIconList>(
        rows,
        [](FXComposite* p) {
            // The text and selection-background colors start black so that the two color rows
            // register as changes.
            auto* list = new FXIconList(p);
            list->setTextColor(FXRGB(0, 0, 0));
            list->setSelBackColor(FXRGB(0, 0, 0));
            return list;
        },
        [](FXIconList* w, State& s) {
            describeWindow(w, s);
            s["font"] = fontName(w->getFont());
            s["textcolor"] = rgb(w->getTextColor());
            s["selback"] = rgb(w->getSelBackColor());
            s["space"] = num(w->getItemSpace());
            s["style"] = hex(w->getListStyle());
            s["help"] = str(w->getHelpText());
        },
        &FXWindowBuilder::setIconListProperty);
}

TEST_F(ListSetters, List) {
    const std::vector<Row> rows = {
        {{{"font", "courier,90"}}, {{"font", "courier"}}},
        {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
        {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
        {{{"sel_textcolor", "#070809"}}, {{"seltext", "7,8,9,255"}}},
        {{{"style", "BrowseSelect,AutoSelect"}}, {{"style", "0x600000"}}},
        {{{"style", "SingleSelect"}, {"style", "Normal"}}, {}},
        {{{"helptext", "help"}}, {{"help", "help"}}},
    };
    check<FXList>(
        rows,
        [](FXComposite* p) {
            auto* list = new FXList(p);
            // The three colors the rows below set start black, so each color row changes exactly
            // one entry.
            list->setTextColor(FXRGB(0, 0, 0));
            list->setSelBackColor(FXRGB(0, 0, 0));
            list->setSelTextColor(FXRGB(0, 0, 0));
            return list;
        },
        [](FXList* w, State& s) {
            describeWindow(w, s);
            s["font"] = fontName(w->getFont());
            s["textcolor"] = rgb(w->getTextColor());
            s["selback"] = rgb(w->getSelBackColor());
            s["seltext"] = rgb(w->getSelTextColor());
            s["style"] = hex(w->getListStyle());
            s["help"] = str(w->getHelpText());
        },
        &FXWindowBuilder::setListProperty);
}

// The margin rows Table and Text share: the four sides from a quad, one side
// at a time, and the visible rows and columns.
template <class W> void describeMargins(W* w, State& s) {
    // Margins print as left,top,right,bottom and the visible size as rows x columns. With the
    // starting values from withMargins that is "2,2,2,2" and "3x3".
    s["margins"] = num(w->getMarginLeft()) + "," + num(w->getMarginTop()) + "," + num(w->getMarginRight()) +
                   "," + num(w->getMarginBottom());
    s["visible"] = num(w->getVisibleRows()) + "x" + num(w->getVisibleColumns());
}

// One margin value fills all four sides, and four values go left, top, right, bottom. Two values
// set left and top, with right and bottom becoming 0. A lone "2" equals the start and lists no
// change. "Margin_Top" shows that property names match without regard to case. A margin may go
// negative (-6 is kept), but visible counts clamp at 0, even from -2147483648, the most negative
// int.
const std::vector<Row> marginRows = {
    {{{"margin", "5"}}, {{"margins", "5,5,5,5"}}},
    {{{"margin", "1,2,3,4"}}, {{"margins", "1,2,3,4"}}},
    {{{"margin", "1,2"}}, {{"margins", "1,2,0,0"}}},
    {{{"margin", "2"}}, {}},
    {{{"margin_left", "9"}}, {{"margins", "9,2,2,2"}}},
    {{{"Margin_Top", "8"}}, {{"margins", "2,8,2,2"}}},
    {{{"margin_right", "7"}}, {{"margins", "2,2,7,2"}}},
    {{{"margin_bottom", "-6"}}, {{"margins", "2,2,2,-6"}}},
    {{{"visible_rows", "12"}}, {{"visible", "12x3"}}},
    {{{"visible_rows", "-12"}}, {{"visible", "0x3"}}},
    {{{"visible_columns", "40"}}, {{"visible", "3x40"}}},
    {{{"visible_columns", "-2147483648"}}, {{"visible", "3x0"}}},
};

// Starts both Table and Text at margins of 2 and a 3x3 visible area. Each margin row then differs
// from the start, and a one-side row such as margin_left 9 reads "9,2,2,2".
template <class W> W* withMargins(W* widget) {
    widget->setMarginLeft(2);
    widget->setMarginTop(2);
    widget->setMarginRight(2);
    widget->setMarginBottom(2);
    widget->setVisibleRows(3);
    widget->setVisibleColumns(3);
    return widget;
}

TEST_F(ListSetters, Table) {
    // Setting "readonly" to True makes the table non-editable, and True followed by False lists no
    // change. Each grid row turns off one grid, so "grids" reads horizontal,vertical with the
    // other grid still 1.
    std::vector<Row> rows = {
        {{{"readonly", "True"}}, {{"editable", "0"}}},
        {{{"readonly", "True"}, {"readonly", "False"}}, {}},
        {{{"show_horzgrid", "False"}}, {{"grids", "0,1"}}},
        {{{"show_vertgrid", "0"}}, {{"grids", "1,0"}}},
        {{{"font", "courier,90"}}, {{"font", "courier"}}},
        {{{"text_color", "#010101"}}, {{"colors", "1,1,1,255 0 0 0 0 0 0 0 0 0"}}},
        {{{"base_color", "#010101"}}, {{"colors", "0 1,1,1,255 0 0 0 0 0 0 0 0"}}},
        {{{"hilite_color", "#010101"}}, {{"colors", "0 0 1,1,1,255 0 0 0 0 0 0 0"}}},
        {{{"shadow_color", "#010101"}}, {{"colors", "0 0 0 1,1,1,255 0 0 0 0 0 0"}}},
        {{{"border_color", "#010101"}}, {{"colors", "0 0 0 0 1,1,1,255 0 0 0 0 0"}}},
        {{{"sel_bgcolor", "#010101"}}, {{"colors", "0 0 0 0 0 1,1,1,255 0 0 0 0"}}},
        {{{"sel_textcolor", "#010101"}}, {{"colors", "0 0 0 0 0 0 1,1,1,255 0 0 0"}}},
        {{{"grid_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 0 1,1,1,255 0 0"}}},
        {{{"stipple_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 0 0 1,1,1,255 0"}}},
        {{{"cell_border_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 0 0 0 1,1,1,255"}}},
        {{{"cell_color", "#010101"}}, {}}, // declared, never set
        {{{"cell_border_width", "3"}}, {{"cellborder", "3"}}},
        // The headers follow the style: tracking always, resizable when
        // sizable, buttons unless that selection is off.
        {{{"style", "ColSizable"}}, {{"style", "0x100000"}, {"colheader", "0x68000"}}},
        {{{"style", "RowSizable,NoRowSelect"}}, {{"style", "0xA00000"}, {"rowheader", "0x70000"}}},
        {{{"style", "NoColSelect"}}, {{"style", "0x400000"}, {"colheader", "0x20000"}}},
        {{{"style", "ReadOnly"}}, {}}, // outside the group: "readonly" does it
        {{{"style", "ColSizable"}, {"style", "Bogus"}}, {}},
        {{{"helptext", "help"}}, {{"help", "help"}}},
    };
    rows.insert(rows.end(), marginRows.begin(), marginRows.end());
    check<FXTable>(
        rows,
        [](FXComposite* p) {
            auto* table = new FXTable(p);
            table->setTableSize(3, 3);
            // The cell border width starts at 1 so that the cell_border_width row of 3 shows as a
            // change.
            table->setCellBorderWidth(1);
            // Zeroing all ten colors through member-function pointers gives each color row a black
            // baseline. The description then shows exactly one nonzero position per row.
            for (auto set : {&FXTable::setTextColor, &FXTable::setBaseColor, &FXTable::setHiliteColor,
                             &FXTable::setShadowColor, &FXTable::setBorderColor, &FXTable::setSelBackColor,
                             &FXTable::setSelTextColor, &FXTable::setGridColor, &FXTable::setStippleColor,
                             &FXTable::setCellBorderColor}) {
                (table->*set)(0);
            }
            // The margins and visible size are set last so the shared margin rows start from 2s
            // and 3x3.
            return withMargins(table);
        },
        [](FXTable* w, State& s) {
            describeWindow(w, s);
            describeMargins(w, s);
            // num turns the booleans into "0" or "1", the form the readonly and grid rows expect.
            s["editable"] = num(w->isEditable());
            s["grids"] = num(w->isHorzGridShown()) + "," + num(w->isVertGridShown());
            s["font"] = fontName(w->getFont());
            std::string colors;
            for (FXColor c : {w->getTextColor(), w->getBaseColor(), w->getHiliteColor(), w->getShadowColor(),
                              w->getBorderColor(), w->getSelBackColor(), w->getSelTextColor(),
                              w->getGridColor(), w->getStippleColor(), w->getCellBorderColor()}) {
                // Colors join with single spaces in getter order, and a zero color prints as "0"
                // rather than as rgb's four components. So text_color "#010101" yields "1,1,1,255
                // 0 0 0 0 0 0 0 0 0".
                colors += (colors.empty() ? "" : " ") + (c == 0 ? std::string("0") : rgb(c));
            }
            s["colors"] = colors;
            s["cellborder"] = num(w->getCellBorderWidth());
            s["style"] = hex(w->getTableStyle());
            // The header styles are recorded so the style rows can check that a new table style
            // also changes the column and row headers.
            s["colheader"] = hex(w->getColumnHeader()->getHeaderStyle());
            s["rowheader"] = hex(w->getRowHeader()->getHeaderStyle());
            s["help"] = str(w->getHelpText());
        },
        &FXWindowBuilder::setTableProperty);
}

TEST_F(ListSetters, Text) {
    // Wrap and tab columns floor at 1 (0 and -3 read 1), while bar columns floor at 0. readonly
    // and overstrike each change two entries, the flag and a style bit. The "ReadOnly" style row
    // does the same from the other side, also clearing editable. A delimiter string keeps its
    // leading space.
    std::vector<Row> rows = {
        {{{"wrap_columns", "72"}}, {{"wrap", "72"}}},
        {{{"wrap_columns", "0"}}, {{"wrap", "1"}}},
        {{{"tab_columns", "4"}}, {{"tab", "4"}}},
        {{{"tab_columns", "0"}}, {{"tab", "1"}}},
        {{{"tab_columns", "-3"}}, {{"tab", "1"}}},
        {{{"bar_columns", "5"}}, {{"bar", "5"}}},
        {{{"bar_columns", "-3"}}, {{"bar", "0"}}},
        {{{"readonly", "True"}}, {{"editable", "0"}, {"style", "0x100000"}}},
        {{{"readonly", "True"}, {"readonly", "0"}}, {}},
        {{{"overstrike", "True"}}, {{"overstrike", "1"}, {"style", "0x400000"}}},
        {{{"is_styled", "True"}}, {{"styled", "1"}}},
        {{{"is_styled", "True"}, {"is_styled", "False"}}, {}},
        {{{"delimiters", " ;"}}, {{"delimiters", " ;"}}},
        {{{"font", "courier,90"}}, {{"font", "courier"}}},
        {{{"text_color", "#010101"}}, {{"colors", "1,1,1,255 0 0 0 0 0 0 0 0"}}},
        {{{"sel_bgcolor", "#010101"}}, {{"colors", "0 1,1,1,255 0 0 0 0 0 0 0"}}},
        {{{"sel_textcolor", "#010101"}}, {{"colors", "0 0 1,1,1,255 0 0 0 0 0 0"}}},
        {{{"hilitetext_color", "#010101"}}, {{"colors", "0 0 0 1,1,1,255 0 0 0 0 0"}}},
        {{{"hilite_bgcolor", "#010101"}}, {{"colors", "0 0 0 0 1,1,1,255 0 0 0 0"}}},
        {{{"active_bgcolor", "#010101"}}, {{"colors", "0 0 0 0 0 1,1,1,255 0 0 0"}}},
        {{{"cursor_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 1,1,1,255 0 0"}}},
        {{{"number_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 0 1,1,1,255 0"}}},
        {{{"bar_color", "#010101"}}, {{"colors", "0 0 0 0 0 0 0 0 1,1,1,255"}}},
        {{{"helptext", "help"}}, {{"help", "help"}}},
        {{{"tip", "tip"}}, {{"tip", "tip"}}},
        {{{"style", "WordWrap,AutoIndent,ShowActive"}}, {{"style", "0x6200000"}}},
        {{{"style", "ReadOnly"}}, {{"style", "0x100000"}, {"editable", "0"}}},
        {{{"style", "NoTabs"}, {"style", "Bogus"}}, {}},
    };
    rows.insert(rows.end(), marginRows.begin(), marginRows.end());
    check<FXText>(
        rows,
        [](FXComposite* p) {
            auto* text = new FXText(p);
            // As in the table, the nine described colors start at zero so each color row changes
            // exactly one position.
            for (auto set :
                 {&FXText::setTextColor, &FXText::setSelBackColor, &FXText::setSelTextColor,
                  &FXText::setHiliteTextColor, &FXText::setHiliteBackColor, &FXText::setActiveBackColor,
                  &FXText::setCursorColor, &FXText::setNumberColor, &FXText::setBarColor}) {
                (text->*set)(0);
            }
            return withMargins(text);
        },
        [](FXText* w, State& s) {
            describeWindow(w, s);
            describeMargins(w, s);
            s["wrap"] = num(w->getWrapColumns());
            s["tab"] = num(w->getTabColumns());
            s["bar"] = num(w->getBarColumns());
            s["editable"] = num(w->isEditable());
            s["overstrike"] = num(w->isOverstrike());
            s["styled"] = num(w->isStyled());
            s["delimiters"] = w->getDelimiters();
            s["font"] = fontName(w->getFont());
            std::string colors;
            for (FXColor c : {w->getTextColor(), w->getSelBackColor(), w->getSelTextColor(),
                              w->getHiliteTextColor(), w->getHiliteBackColor(), w->getActiveBackColor(),
                              w->getCursorColor(), w->getNumberColor(), w->getBarColor()}) {
                colors += (colors.empty() ? "" : " ") + (c == 0 ? std::string("0") : rgb(c));
            }
            s["colors"] = colors;
            s["style"] = hex(w->getTextStyle());
            // The help and tip rows for Text are checked through describeHelp rather than a direct
            // getter as in the other views.
            describeHelp(w, s);
        },
        &FXWindowBuilder::setTextProperty);
}

// The text reads its delimiters through a pointer long after the value text
// is gone.
TEST_F(ListSetters, TextDelimitersOutliveTheValueText) {
    auto* text = new FXText(window);
    {
        FXString value("+-");
        // Changing the value after the call, letting it leave scope and then building another
        // string means a view still pointing at the caller's buffer would read altered or reused
        // memory. The expectation holds only if the builder keeps storage of its own for the
        // delimiters.
        builder.setTextProperty(text, "delimiters", value);
        value = "xxxx";
    }
    FXString other("overwrites the freed text if any");
    EXPECT_STREQ(text->getDelimiters(), "+-");
}

// A styled text keeps one style byte per character, zero to start with.
TEST_F(ListSetters, TextStyleBufferFollowsTheText) {
    auto* text = new FXText(window);
    // The text is filled before styling is switched on, so the style buffer must cover the three
    // characters already present. Index 2 is the last of them and must read 0.
    text->setText("abc");
    builder.setTextProperty(text, "is_styled", "1");
    ASSERT_TRUE(text->isStyled());
    EXPECT_EQ(text->getStyle(2), 0);
    // Here "false" in lower case turns styling off, alongside "True", "False" and "0" in the rows
    // above.
    builder.setTextProperty(text, "is_styled", "false");
    EXPECT_FALSE(text->isStyled());
}

TEST_F(ListSetters, NoSetterNotifiesTheTarget) {
    // CountingTarget tallies the messages it receives. Each widget gets it with selector 1, so any
    // setter sending a notification would raise the count.
    CountingTarget target;
    auto* text = new FXText(window, &target, 1);
    // Every value is "1" whatever the property. The test checks only that no message arrives, not
    // what each property ends up as.
    for (const char* p : {"readonly", "overstrike", "is_styled", "wrap_columns", "style", "margin"})
        builder.setTextProperty(text, p, "1");
    auto* table = new FXTable(window, &target, 1);
    // Likewise every table property receives "ColSizable", margin and visible_rows included, since
    // only the message count matters.
    for (const char* p : {"readonly", "show_horzgrid", "style", "margin", "visible_rows"})
        builder.setTableProperty(table, p, "ColSizable");
    auto* list = new FXList(window, &target, 1);
    builder.setListProperty(list, "style", "SingleSelect");
    // The count must be zero across all twelve setter calls on the three widgets.
    EXPECT_EQ(target.messages, 0);
}

} // namespace
