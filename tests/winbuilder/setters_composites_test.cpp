// The property setters of the composite widgets (ComboBox, DirSelector,
// FileSelector, GroupBox, ListBox, Matrix, RealSpinner, Spinner and
// TreeListBox) without a display: what the widget and its parts report after
// a property is set, the values refused because FOX would end the program
// (the widget keeps its state), and that no setter notifies the target.
#include "fxwindowbuilder.h"
#include "setter_rows.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using CompositeSetters = SetterTable;

// The parts of a composite as FOX builds them: children in order, and the
// popup and the list in it that a drop-down button opens.
template <class T> T* part(FXComposite* composite, int index) {
    // Walks the children from the first, stepping index times along getNext; if the list ends
    // early the walk stops on null, so a missing part and a part of another class both reach the
    // EXPECT below as null.
    FXWindow* child = composite->getFirst();
    for (int i = 0; i < index && child != nullptr; ++i)
        child = child->getNext();
    // The checked cast makes the expectation fail, naming the index and the composite's class,
    // when FOX built the parts in another order than the describers assume.
    T* typed = dynamic_cast<T*>(child);
    // Only a failure is recorded here; the null pointer is still returned to the caller.
    EXPECT_NE(typed, nullptr) << "part " << index << " of " << composite->getClassName();
    return typed;
}

// For the combo box, list box and tree list box, part 0 is the field and part 1 the menu button
// whose menu is the popup that holds the list.
FXPopup* dropDown(FXComposite* box) {
    return part<FXMenuButton>(box, 1)->getMenu();
}

// The list or tree is taken as the popup's first child; this cast has no expectation of its own,
// so a wrong type gives null.
template <class T> T* dropDownList(FXComposite* box) {
    return dynamic_cast<T*>(dropDown(box)->getFirst());
}

// ---------------------------------------------------------------------------
// ComboBox

void describeComboBox(FXComboBox* w, State& s) {
    // Collects every value the ComboBox rows compare under one short key each: the general window
    // state first, then the combo's own settings, then those of its list, popup and text field.
    describeWindow(w, s);
    // The list is read so the font row can show that one setter call gives the field and the list
    // the same font.
    FXList* list = dropDownList<FXList>(w);
    // A Static style also turns this to 0, so the style row expects both keys to change.
    s["editable"] = num(w->isEditable());
    // A negative count is stored as 0, as the column_number row with -3 expects.
    s["columns"] = num(w->getNumColumns());
    s["justify"] = hex(w->getJustify());
    s["visible"] = num(w->getNumVisible());
    s["font"] = fontName(w->getFont());
    s["listfont"] = fontName(list->getFont());
    // The style rows show that a second style replaces the first in whole: Replace,Static followed
    // by InsertLast leaves 0xA0000 with no Static bit, and the unknown Bogus is dropped while
    // InsertFirst stays.
    s["style"] = hex(w->getComboStyle());
    // Read from the list inside the popup, since only Static changes the list's scrolling, to
    // 0x18000.
    s["listscroll"] = hex(list->getScrollStyle());
    // Shrink-wrap is a setting of the popup, not of the combo box, so it is read there.
    s["shrinkwrap"] = num(dropDown(w)->getShrinkWrap());
    s["textcolor"] = rgb(w->getTextColor());
    s["selback"] = rgb(w->getSelBackColor());
    s["seltext"] = rgb(w->getSelTextColor());
    // The combo's getBackColor is compared because, as the bgcolor row notes, its setBackColor
    // also reaches the field and the list.
    s["fieldback"] = rgb(w->getBackColor());
    describeHelp(w, s);
    // Help and tip are read from the text field too, so the rows show both the box and its field
    // receive them.
    FXTextField* field = part<FXTextField>(w, 0);
    s["fieldhelp"] = str(field->getHelpText());
    s["fieldtip"] = str(field->getTipText());
}

TEST_F(CompositeSetters, ComboBox) {
    // Property names match without regard to case (ReadOnly, TIP), and a number other than 0 reads
    // as true, as ReadOnly with 2 shows; rows with an empty expectation pair a setting with its
    // undoing or give an unknown property.
    const std::vector<Row> rows = {
        {{{"readonly", "True"}}, {{"editable", "0"}}},
        {{{"readonly", "True"}, {"readonly", "0"}}, {}},
        {{{"ReadOnly", "2"}}, {{"editable", "0"}}},
        {{{"column_number", "12"}}, {{"columns", "12"}}},
        {{{"column_number", "-3"}}, {{"columns", "0"}}},
        {{{"justify", "Right,Bottom"}}, {{"justify", "0x50000"}}},
        {{{"justify", "Normal"}}, {{"justify", "0x0"}}},
        {{{"visible_number", "3"}}, {{"visible", "3"}}},
        {{{"visible_number", "-1"}}, {{"visible", "0"}}},
        {{{"font", "courier,90"}}, {{"font", "courier"}, {"listfont", "courier"}}},
        // Static: the field becomes read-only and the list stops scrolling
        // sideways; any other style undoes both.
        {{{"style", "Static"}}, {{"style", "0x100000"}, {"editable", "0"}, {"listscroll", "0x18000"}}},
        {{{"style", "Replace,Static"}, {"style", "InsertLast"}}, {{"style", "0xA0000"}}},
        {{{"style", "InsertFirst, Bogus"}}, {{"style", "0x80000"}}},
        {{{"style", "Static"}, {"style", "Normal"}}, {}},
        {{{"shrink_wrap", "True"}}, {{"shrinkwrap", "1"}}},
        {{{"shrink_wrap", "True"}, {"shrink_wrap", "False"}}, {}},
        // The combo box's own setBackColor colours its field and list.
        {{{"bgcolor", "#102030"}}, {{"fieldback", "16,32,48,255"}}},
        {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
        {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
        {{{"sel_textcolor", "#070809"}}, {{"seltext", "7,8,9,255"}}},
        {{{"helptext", "help"}}, {{"help", "help"}, {"fieldhelp", "help"}}},
        {{{"tip", "tip"}}, {{"tip", "tip"}, {"fieldtip", "tip"}}},
        {{{"no_such_property", "1"}}, {}},
    };
    // check is given the rows, a factory for a fresh widget under the given parent, the describer
    // and the builder's setter for this class.
    check<FXComboBox>(
        rows,
        [](FXComposite* p) {
            // Built with 5 columns, so the column rows show a change away from that start.
            auto* box = new FXComboBox(p, 5);
            // The three colours start black so each colour row, which sets another colour, shows
            // up as a change.
            box->setTextColor(FXRGB(0, 0, 0));
            box->setSelBackColor(FXRGB(0, 0, 0));
            box->setSelTextColor(FXRGB(0, 0, 0));
            return box;
        },
        describeComboBox, &FXWindowBuilder::setComboBoxProperty);
}

// ---------------------------------------------------------------------------
// ListBox and TreeListBox

void describeListBox(FXListBox* w, State& s) {
    // The list box's field is a button, not a text field, so its help, tip and text colour are
    // read from that button.
    describeWindow(w, s);
    FXList* list = dropDownList<FXList>(w);
    FXButton* field = part<FXButton>(w, 0);
    s["visible"] = num(w->getNumVisible());
    s["font"] = fontName(w->getFont());
    s["listfont"] = fontName(list->getFont());
    s["shrinkwrap"] = num(dropDown(w)->getShrinkWrap());
    // Recorded so the show_menu row can show that nothing pops up on a box that has no native
    // window yet.
    s["popupshown"] = num(dropDown(w)->shown());
    // The text_color row expects this and the list's colour to change together from one call.
    s["fieldcolor"] = rgb(field->getTextColor());
    s["listcolor"] = rgb(list->getTextColor());
    s["selback"] = rgb(list->getSelBackColor());
    s["seltext"] = rgb(list->getSelTextColor());
    s["fieldhelp"] = str(field->getHelpText());
    s["fieldtip"] = str(field->getTipText());
}

// The negative visible count is again stored as 0; TIP in capitals still reaches the field's tip.
TEST_F(CompositeSetters, ListBox) {
    const std::vector<Row> rows = {
        {{{"visible_number", "4"}}, {{"visible", "4"}}},
        {{{"visible_number", "-4"}}, {{"visible", "0"}}},
        // Before the box has native windows nothing pops up: FOX 1.6 would
        // mark the list shown and map it at the screen's corner, detached
        // from its box, once the window is created.
        {{{"show_menu", "True"}}, {}},
        {{{"font", "courier,90"}}, {{"font", "courier"}, {"listfont", "courier"}}},
        {{{"shrink_wrap", "1"}}, {{"shrinkwrap", "1"}}},
        {{{"text_color", "#010203"}}, {{"fieldcolor", "1,2,3,255"}, {"listcolor", "1,2,3,255"}}},
        {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
        {{{"sel_textcolor", "#070809"}}, {{"seltext", "7,8,9,255"}}},
        {{{"helptext", "help"}}, {{"fieldhelp", "help"}}},
        {{{"TIP", "tip"}}, {{"fieldtip", "tip"}}},
    };
    // Same order of arguments as for the combo box: rows, factory, describer, setter.
    check<FXListBox>(
        rows,
        [](FXComposite* p) {
            // Colours start black, as for the combo box, so the colour rows register as changes.
            auto* box = new FXListBox(p);
            box->setTextColor(FXRGB(0, 0, 0));
            box->setSelBackColor(FXRGB(0, 0, 0));
            box->setSelTextColor(FXRGB(0, 0, 0));
            return box;
        },
        describeListBox, &FXWindowBuilder::setListBoxProperty);
}

// Mirrors the list box's describer, with a tree list in the popup instead of a list.
void describeTreeListBox(FXTreeListBox* w, State& s) {
    describeWindow(w, s);
    FXTreeList* tree = dropDownList<FXTreeList>(w);
    FXButton* field = part<FXButton>(w, 0);
    s["visible"] = num(w->getNumVisible());
    s["font"] = fontName(w->getFont());
    s["treefont"] = fontName(tree->getFont());
    // The tree's style is recorded so the style row, which expects no key to change, shows that
    // ShowLines,ShowBoxes leaves it as it was.
    s["treestyle"] = hex(tree->getListStyle());
    s["shrinkwrap"] = num(dropDown(w)->getShrinkWrap());
    s["popupshown"] = num(dropDown(w)->shown());
    s["fieldhelp"] = str(field->getHelpText());
    s["fieldtip"] = str(field->getTipText());
}

// Even the smallest int as visible_number is stored as 0, not wrapped.
TEST_F(CompositeSetters, TreeListBox) {
    const std::vector<Row> rows = {
        {{{"visible_number", "6"}}, {{"visible", "6"}}},
        {{{"visible_number", "-2147483648"}}, {{"visible", "0"}}},
        {{{"show_menu", "True"}}, {}},
        {{{"style", "ShowLines,ShowBoxes"}}, {}},
        {{{"font", "courier,90"}}, {{"font", "courier"}, {"treefont", "courier"}}},
        {{{"shrink_wrap", "True"}}, {{"shrinkwrap", "1"}}},
        {{{"helptext", "help"}}, {{"fieldhelp", "help"}}},
        {{{"tip", "tip"}}, {{"fieldtip", "tip"}}},
    };
    // The tree list box starts with FOX's defaults; no colour rows need a known start here.
    check<FXTreeListBox>(
        rows, [](FXComposite* p) { return new FXTreeListBox(p); }, describeTreeListBox,
        &FXWindowBuilder::setTreeListBoxProperty);
}

// ---------------------------------------------------------------------------
// GroupBox and Matrix

TEST_F(CompositeSetters, GroupBox) {
    // An empty header is accepted and gives an empty title; TitleRight followed by Normal brings
    // the style back to its start.
    const std::vector<Row> rows = {
        {{{"header", "Pen"}}, {{"text", "Pen"}}},
        {{{"header", ""}}, {{"text", ""}}},
        {{{"style", "TitleCenter"}}, {{"style", "0x20000"}}},
        {{{"style", "TitleRight"}}, {{"style", "0x40000"}}},
        {{{"style", "TitleRight"}, {"style", "Normal"}}, {}},
        {{{"font", "courier,90"}}, {{"font", "courier"}}},
        {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
    };
    // Only the style key changes in the style rows, so the frame recorded below stays the groove
    // it started with.
    check<FXGroupBox>(
        rows,
        [](FXComposite* p) {
            // Starts titled Group with the title at the left and a groove frame, which the style
            // rows then move.
            auto* box = new FXGroupBox(p, "Group", GROUPBOX_TITLE_LEFT | FRAME_GROOVE);
            // A black start lets the text_color row show a change.
            box->setTextColor(FXRGB(0, 0, 0));
            return box;
        },
        [](FXGroupBox* w, State& s) {
            describeWindow(w, s);
            s["text"] = str(w->getText());
            // The group box's own title bits, kept apart from the frame bits read on the next
            // line.
            s["style"] = hex(w->getGroupBoxStyle());
            // Recorded so a title style that disturbed the frame would show as an unexpected
            // change.
            s["frame"] = hex(w->getFrameStyle());
            s["font"] = fontName(w->getFont());
            s["textcolor"] = rgb(w->getTextColor());
        },
        &FXWindowBuilder::setGroupBoxProperty);
}

// ByColumns keeps 2 rows and 2 columns since four children fill both ways; column_number 4
// switches to by columns and gives 1 row, row_number 4 gives 4 rows of 1; in the last row the
// refused 0 still switches back to by rows, so the 3 now counts rows and the columns stay 2.
TEST_F(CompositeSetters, Matrix) {
    // Four children, two rows to start with.
    const std::vector<Row> rows = {
        {{{"style", "ByColumns"}}, {{"style", "0x20000"}, {"rows", "2"}, {"columns", "2"}}},
        {{{"column_number", "4"}}, {{"style", "0x20000"}, {"rows", "1"}, {"columns", "4"}}},
        {{{"row_number", "4"}}, {{"rows", "4"}, {"columns", "1"}}},
        {{{"row_number", "511"}}, {{"rows", "511"}, {"columns", "1"}}},
        // Counts outside 1..511 are refused after the arrangement switched.
        {{{"column_number", "0"}}, {{"style", "0x20000"}}},
        {{{"column_number", "512"}}, {{"style", "0x20000"}}},
        {{{"column_number", "-1"}}, {{"style", "0x20000"}}},
        {{{"column_number", "99999999999"}}, {{"style", "0x20000"}}},
        {{{"row_number", "0"}}, {}},
        {{{"row_number", "512"}}, {}},
        {{{"row_number", "-3"}}, {}},
        {{{"row_number", ""}}, {}},
        // By rows again, with the count of columns it had.
        {{{"column_number", "3"}, {"row_number", "0"}}, {{"rows", "3"}}},
    };
    // Counts are only read back, never set directly by the describer, so rows and columns always
    // follow from the arrangement and the four children.
    check<FXMatrix>(
        rows,
        [](FXComposite* p) {
            // The 2 counts rows because the matrix is arranged by rows.
            auto* matrix = new FXMatrix(p, 2, MATRIX_BY_ROWS);
            // Four children make the derived count depend on the arrangement: 2 rows give 2
            // columns, 1 row gives 4.
            for (int i = 0; i < 4; ++i)
                new FXFrame(matrix);
            return matrix;
        },
        [](FXMatrix* w, State& s) {
            describeWindow(w, s);
            s["style"] = hex(w->getMatrixStyle());
            s["rows"] = num(w->getNumRows());
            s["columns"] = num(w->getNumColumns());
        },
        &FXWindowBuilder::setMatrixProperty);
}

// ---------------------------------------------------------------------------
// Spinner and RealSpinner

// What the two spinners share: their parts and the state the common rows
// change.
template <class W> void describeSpinnerParts(W* w, State& s) {
    // Shared by both spinners; parts 0, 1 and 2 are the text field and the up and down arrow
    // buttons, in that order.
    describeWindow(w, s);
    FXTextField* field = part<FXTextField>(w, 0);
    FXArrowButton* up = part<FXArrowButton>(w, 1);
    FXArrowButton* down = part<FXArrowButton>(w, 2);
    s["cyclic"] = num(w->isCyclic());
    s["font"] = fontName(w->getFont());
    s["style"] = hex(w->getSpinnerStyle());
    s["editable"] = num(w->isEditable());
    // Both arrow colours share one key, so a row that sets one shows the other still at its black
    // start.
    s["arrows"] = rgb(w->getUpArrowColor()) + " " + rgb(w->getDownArrowColor());
    s["textcolor"] = rgb(w->getTextColor());
    s["selback"] = rgb(w->getSelBackColor());
    s["seltext"] = rgb(w->getSelTextColor());
    s["cursor"] = rgb(w->getCursorColor());
    s["columns"] = num(w->getNumColumns());
    // Joined with bars so one key shows whether the field and both arrows got the text, as
    // help|help|help.
    s["help"] = str(field->getHelpText()) + "|" + str(up->getHelpText()) + "|" + str(down->getHelpText());
    s["tip"] = str(field->getTipText()) + "|" + str(up->getTipText()) + "|" + str(down->getTipText());
}

// Adds the integer spinner's range, value and increment to the shared parts.
void describeSpinner(FXSpinner* w, State& s) {
    describeSpinnerParts(w, s);
    FXint lo, hi;
    // getRange fills both bounds through its reference arguments.
    w->getRange(lo, hi);
    s["range"] = num(lo) + "," + num(hi);
    s["value"] = num(w->getValue());
    s["increment"] = num(w->getIncrement());
}

// The rows whose effect is the same on both spinners.
const std::vector<Row> commonSpinnerRows = {
    {{{"cyclic", "True"}}, {{"cyclic", "1"}, {"style", "0x20000"}}},
    {{{"cyclic", "True"}, {"cyclic", "no"}}, {}},
    // "True" hides the text field (sets the no-text option).
    {{{"text_visible", "True"}}, {{"style", "0x40000"}}},
    {{{"text_visible", "False"}}, {}},
    {{{"text_visible", "True"}, {"text_visible", "False"}}, {}},
    {{{"font", "courier,90"}}, {{"font", "courier"}}},
    {{{"helptext", "help"}}, {{"help", "help|help|help"}}},
    {{{"tip", "tip"}}, {{"tip", "tip|tip|tip"}}},
    {{{"downarrow_color", "#010203"}}, {{"arrows", "0,0,0,255 1,2,3,255"}}},
    {{{"uparrow_color", "#010203"}}, {{"arrows", "1,2,3,255 0,0,0,255"}}},
    {{{"text_color", "#010203"}}, {{"textcolor", "1,2,3,255"}}},
    {{{"sel_bgcolor", "#040506"}}, {{"selback", "4,5,6,255"}}},
    {{{"sel_textcolor", "#070809"}}, {{"seltext", "7,8,9,255"}}},
    {{{"cursor_color", "#0A0B0C"}}, {{"cursor", "10,11,12,255"}}},
    {{{"column_number", "9"}}, {{"columns", "9"}}},
    {{{"column_number", "-9"}}, {{"columns", "0"}}},
    {{{"no_such_property", "1"}}, {}},
};

// All six colours start black so each colour row, and the arrows key with its 0,0,0,255, shows
// only its own change.
template <class W> void blackSpinner(W* spinner) {
    spinner->setUpArrowColor(FXRGB(0, 0, 0));
    spinner->setDownArrowColor(FXRGB(0, 0, 0));
    spinner->setTextColor(FXRGB(0, 0, 0));
    spinner->setSelBackColor(FXRGB(0, 0, 0));
    spinner->setSelTextColor(FXRGB(0, 0, 0));
    spinner->setCursorColor(FXRGB(0, 0, 0));
}

// From the start of range 0..100 and value 30: range 10,20 moves the value to 20, range -5,5,99
// ignores the third field and gives 5, value 500 is held to 100 and -7 to 0; readonly and
// granularity change nothing on this class.
TEST_F(CompositeSetters, Spinner) {
    std::vector<Row> rows = {
        {{{"range", "10,20"}}, {{"range", "10,20"}, {"value", "20"}}},
        {{{"range", "-5,5,99"}}, {{"range", "-5,5"}, {"value", "5"}}},
        {{{"range", "7,7"}}, {{"range", "7,7"}, {"value", "7"}}},
        {{{"range", "50,10"}}, {}}, // refused: FOX ends the program
        {{{"range", "10"}}, {}},    // no comma
        {{{"range", ""}}, {}},
        {{{"value", "40"}}, {{"value", "40"}}},
        {{{"value", "500"}}, {{"value", "100"}}},
        {{{"value", "-7"}}, {{"value", "0"}}},
        {{{"increment", "5"}}, {{"increment", "5"}}},
        {{{"increment", "0"}}, {}},  // refused: FOX ends the program
        {{{"increment", "-1"}}, {}}, // refused
        {{{"increment", "-2147483648"}}, {}},
        {{{"increment", "x"}}, {}}, // reads 0: refused
        {{{"style", "NoMin"}}, {{"style", "0x100000"}, {"range", "-2147483648,100"}}},
        {{{"style", "NoMax"}}, {{"style", "0x80000"}, {"range", "0,2147483647"}}},
        {{{"style", "NoMin,NoMax,Cyclic"}},
         {{"style", "0x1A0000"}, {"cyclic", "1"}, {"range", "-2147483648,2147483647"}}},
        {{{"style", "NoText"}}, {{"style", "0x40000"}}},
        {{{"style", "Cyclic"}, {"style", "Normal"}}, {}},
        {{{"readonly", "True"}}, {}}, // a Spinner has no such row
        {{{"granularity", "0.5"}}, {}},
    };
    // The shared rows are appended, which is why this vector is not const.
    rows.insert(rows.end(), commonSpinnerRows.begin(), commonSpinnerRows.end());
    // Rows are traced from the start the factory sets up below.
    check<FXSpinner>(
        rows,
        [](FXComposite* p) {
            auto* spinner = new FXSpinner(p, 5);
            // Range, value and increment are set in this order so the value 30 lies inside 0..100
            // when it is set.
            spinner->setRange(0, 100);
            spinner->setValue(30);
            // An increment of 2 lets the increment row with 5 show a change, and the refused 0 and
            // -1 show none.
            spinner->setIncrement(2);
            blackSpinner(spinner);
            return spinner;
        },
        describeSpinner, &FXWindowBuilder::setSpinnerProperty);
}

// The real spinner's describer also records granularity, which the integer spinner lacks.
void describeRealSpinner(FXRealSpinner* w, State& s) {
    describeSpinnerParts(w, s);
    FXdouble lo, hi;
    w->getRange(lo, hi);
    // real formats the doubles, so the expectations compare text such as 0.5,2.
    s["range"] = real(lo) + "," + real(hi);
    s["value"] = real(w->getValue());
    s["increment"] = real(w->getIncrement());
    s["granularity"] = real(w->getGranularity());
}

// From range 0..1 and value 0.3: range 0.5,2 raises the value to 0.5, value 7 is held to 1, and
// -1e999 is held to 0 where the same number as a range bound is refused; granularity 0 is kept but
// -1 is refused.
TEST_F(CompositeSetters, RealSpinner) {
    std::vector<Row> rows = {
        {{{"range", "0.5,2"}}, {{"range", "0.5,2"}, {"value", "0.5"}}},
        {{{"range", "-3,0.1"}}, {{"range", "-3,0.1"}, {"value", "0.1"}}},
        {{{"range", "2,1"}}, {}},     // refused: FOX ends the program
        {{{"range", "0.5"}}, {}},     // no comma
        {{{"range", "0,1e999"}}, {}}, // not finite: refused
        {{{"range", "-1e999,0"}}, {}},
        {{{"value", "0.25"}}, {{"value", "0.25"}}},
        {{{"value", "7"}}, {{"value", "1"}}},
        {{{"value", "-1e999"}}, {{"value", "0"}}},
        {{{"increment", "0.125"}}, {{"increment", "0.125"}}},
        {{{"increment", "0"}}, {}},    // refused: FOX ends the program
        {{{"increment", "-0.5"}}, {}}, // refused
        {{{"granularity", "0.25"}}, {{"granularity", "0.25"}}},
        {{{"granularity", "0"}}, {{"granularity", "0"}}},
        {{{"granularity", "-1"}}, {}}, // refused
        {{{"style", "NoMax"}}, {{"style", "0x80000"}, {"range", "0," + real(DBL_MAX)}}},
        {{{"style", "NoMin"}}, {{"style", "0x100000"}, {"range", real(-DBL_MAX) + ",1"}}},
        {{{"style", "Log"}}, {{"style", "0x200000"}}},
        {{{"style", "Log"}, {"style", "Normal"}}, {}},
        {{{"readonly", "True"}}, {{"editable", "0"}}},
        {{{"readonly", "True"}, {"readonly", "False"}}, {}},
    };
    // The shared rows run here too, on the real spinner's describer.
    rows.insert(rows.end(), commonSpinnerRows.begin(), commonSpinnerRows.end());
    // Unlike the integer spinner, this class has a readonly row that clears editable.
    check<FXRealSpinner>(
        rows,
        [](FXComposite* p) {
            auto* spinner = new FXRealSpinner(p, 5);
            // The range is set before the value so 0.3 is not clamped.
            spinner->setRange(0, 1);
            spinner->setValue(0.3);
            spinner->setIncrement(0.01);
            // A granularity of 0.1 lets the rows with 0.25 and 0 show a change.
            spinner->setGranularity(0.1);
            blackSpinner(spinner);
            return spinner;
        },
        describeRealSpinner, &FXWindowBuilder::setRealSpinnerProperty);
}

// ---------------------------------------------------------------------------
// DirSelector and FileSelector

TEST_F(CompositeSetters, DirSelector) {
    // The style rows show that the setter replaces the tree bits: SingleSelect leaves 0x0,
    // clearing the starting lines.
    const std::vector<Row> rows = {
        {{{"show_files", "True"}}, {{"files", "1"}}},
        {{{"show_files", "True"}, {"show_files", "False"}}, {}},
        {{{"show_hidden", "1"}}, {{"hidden", "1"}}},
        {{{"match_mode", "CaseFold"}}, {{"match", "0x10"}}},
        {{{"match_mode", "PathName,NoEscape"}}, {{"match", "0x3"}}},
        // Lines, boxes and root boxes only; the selection keywords fall
        // outside the group.
        {{{"style", "ShowLines,RootBoxes"}}, {{"style", "0x2800000"}}},
        {{{"style", "SingleSelect"}}, {{"style", "0x0"}}},
    };
    check<FXDirSelector>(
        rows,
        [](FXComposite* p) {
            auto* selector = new FXDirSelector(p);
            // The match mode starts at 0 so each match row shows only its own bits: CaseFold 0x10,
            // PathName,NoEscape 0x3.
            selector->setMatchMode(0);
            // Starts with lines alone; the style rows then show whether lines survive a new style.
            selector->setDirBoxStyle(TREELIST_SHOWS_LINES);
            return selector;
        },
        [](FXDirSelector* w, State& s) {
            describeWindow(w, s);
            s["files"] = num(w->showFiles());
            s["hidden"] = num(w->showHiddenFiles());
            s["match"] = hex(w->getMatchMode());
            // The mask keeps the lines, boxes and root boxes bits, so other bits of the tree style
            // never enter the comparison.
            s["style"] = hex(w->getDirBoxStyle() & 0x3800000);
        },
        &FXWindowBuilder::setDirSelectorProperty);
}

TEST_F(CompositeSetters, FileSelector) {
    // The data folder holds pixel.png, which the filename row selects.
    const std::string data = dataFolder();
    const std::string file = data + "/pixel.png";
    // Setting filename also moves the directory to the file's folder; a pattern list makes its
    // first entry's pattern current, *.png here.
    const std::vector<Row> rows = {
        {{{"filename", file.c_str()}}, {{"filename", file}, {"directory", data}}},
        {{{"pattern", "*.png"}}, {{"pattern", "*.png"}}},
        {{{"pattern_list", "Images (*.png)\nAll Files (*)"}},
         {{"patterns", "Images (*.png)\nAll Files (*)"}, {"pattern", "*.png"}}},
        {{{"select_mode", "Existing"}}, {{"select", "0x1"}}},
        {{{"select_mode", "Directory"}}, {{"select", "0x4"}}},
        {{{"match_mode", "CaseFold"}}, {{"match", "0x10"}}},
        {{{"show_hidden", "True"}}, {{"hidden", "1"}}},
        {{{"show_images", "True"}}, {{"images", "1"}}},
        {{{"image_size", "64"}}, {{"imagesize", "64"}}},
        {{{"readonly", "True"}}, {{"readonly", "1"}}},
        {{{"navigation", "False"}}, {{"navigation", "0"}}},
        {{{"navigation", "0"}, {"navigation", "True"}}, {}},
        // FOX 1.6's file list has neither switch: it always offers files for
        // dragging and writes dates in one fixed format.
        {{{"draggable", "False"}}, {}},
        {{{"time_format", "%H:%M"}}, {}},
    };
    // The factory captures data by reference; it is used while data is still in scope.
    check<FXFileSelector>(
        rows,
        [&](FXComposite* p) {
            auto* selector = new FXFileSelector(p);
            // Starting in the data folder gives the selector a known directory before the rows
            // run.
            selector->setDirectory(data.c_str());
            // A 0 start, as for the directory selector, so CaseFold gives exactly 0x10.
            selector->setMatchMode(0);
            return selector;
        },
        [](FXFileSelector* w, State& s) {
            describeWindow(w, s);
            s["filename"] = str(w->getFilename());
            s["directory"] = str(w->getDirectory());
            s["pattern"] = str(w->getPattern());
            s["patterns"] = str(w->getPatternList());
            s["select"] = hex(w->getSelectMode());
            s["match"] = hex(w->getMatchMode());
            s["hidden"] = num(w->showHiddenFiles());
            s["images"] = num(w->showImages());
            s["imagesize"] = num(w->getImageSize());
            s["readonly"] = num(w->getReadOnly());
            s["navigation"] = num(w->allowNavigation());
        },
        &FXWindowBuilder::setFileSelectorProperty);
}

// ---------------------------------------------------------------------------
// No setter tells the widget's target.

TEST_F(CompositeSetters, NoSetterNotifiesTheTarget) {
    // Counts every message the widgets below send to it; the test expects none.
    CountingTarget target;
    // Spinners given the counting target and an id, so a notifying setter would add to the count.
    auto* spinner = new FXSpinner(window, 5, &target, 1);
    auto* realSpinner = new FXRealSpinner(window, 5, &target, 1);
    // Each property gets a pair and a single number; by the value pass the range is 5..50, so 70
    // is held to 50, which the first EXPECT below checks.
    for (const char* p : {"range", "value", "increment", "style", "cyclic"}) {
        builder.setSpinnerProperty(spinner, p, "5,50");
        builder.setSpinnerProperty(spinner, p, "70");
        builder.setRealSpinnerProperty(realSpinner, p, "0.5,5");
        builder.setRealSpinnerProperty(realSpinner, p, "7");
    }
    // Widens both ranges once more after the loop, again without telling the target.
    builder.setSpinnerProperty(spinner, "style", "NoMin,NoMax");
    builder.setRealSpinnerProperty(realSpinner, "style", "NoMin,NoMax");
    auto* combo = new FXComboBox(window, 5, &target, 1);
    // Static is given to every property, the numeric ones included, where it cannot be read as a
    // number.
    for (const char* p : {"readonly", "style", "visible_number", "column_number"})
        builder.setComboBoxProperty(combo, p, "Static");
    auto* listBox = new FXListBox(window, &target, 1);
    // Set before the box has native windows, where nothing pops up.
    builder.setListBoxProperty(listBox, "show_menu", "True");
    auto* selector = new FXFileSelector(window, &target, 1);
    // Selecting a file also moves the selector's directory, one more change that must not reach
    // the target.
    builder.setFileSelectorProperty(selector, "filename", (dataFolder() + "/pixel.png").c_str());
    builder.setFileSelectorProperty(selector, "readonly", "True");
    // Shows the setters did act, so the zero count below is not just the result of nothing
    // happening.
    EXPECT_EQ(spinner->getValue(), 50);
    EXPECT_EQ(target.messages, 0);
}

// ---------------------------------------------------------------------------
// Every class of these setters is reached from a layout: an attribute of the
// element (or a style sheet above it) lands in the widget.

class LayoutReachesTheSetters : public LayoutTest {};

// Each element carries one attribute and the style sheet two setters: Spinner.increment, which the
// spin element overrides, and Text.tab_columns, which reaches the text view untouched.
TEST_F(LayoutReachesTheSetters, OneAttributePerClass) {
    build(R"(<MainWindow>
      <Style><Setter property="Spinner.increment" value="4"/><Setter property="Text.tab_columns" value="3"/></Style>
      <ComboBox id="combo" visible_number="4"/>
      <DirSelector id="dirs" show_files="True"/>
      <FileSelector id="files" navigation="False"/>
      <GroupBox id="group" header="Pen" style="TitleRight"/>
      <ListBox id="listbox" visible_number="6"/>
      <Matrix id="matrix" column_number="3"/>
      <RealSpinner id="real" range="0,2" increment="0.5"/>
      <Spinner id="spin" range="-5,5" increment="0"/>
      <TreeListBox id="treebox" visible_number="7"/>
      <Button id="button" state="Engaged"/>
      <CheckButton id="check" checked="Maybe"/>
      <MenuButton id="menu" popup_style="Up"/>
      <RadioButton id="radio" checked="True"/>
      <ToggleButton id="toggle" alt_text="Off"/>
      <TriStateButton id="tri" maybe_test="Mixed" alt_text="Off"/>
      <BitmapView id="bitmap" alignment="Left"/>
      <FoldingList id="folding" indent="21"/>
      <IconList id="icons" item_space="0"/>
      <List id="list" style="BrowseSelect"/>
      <Table id="table" margin="1,2,3,4" style="ColSizable"/>
      <Text id="text" margin="6" bar_columns="-3"/>
      <TreeList id="tree" indent="13"/>
    </MainWindow>)");
    // Looks a widget up by its id; a missing id records a failure naming it and returns null.
    auto named = [&](const char* name) {
        FXWindow* widget = nullptr;
        EXPECT_TRUE(builder.findWidget(name, widget)) << name;
        return widget;
    };
    // findWidget gives a plain window, so each is cast to the class its element builds.
    EXPECT_EQ(static_cast<FXComboBox*>(named("combo"))->getNumVisible(), 4);
    EXPECT_TRUE(static_cast<FXDirSelector*>(named("dirs"))->showFiles());
    EXPECT_FALSE(static_cast<FXFileSelector*>(named("files"))->allowNavigation());
    auto* group = static_cast<FXGroupBox*>(named("group"));
    EXPECT_STREQ(group->getText().text(), "Pen");
    // The style attribute lands as the title-right bit alone.
    EXPECT_EQ(group->getGroupBoxStyle(), static_cast<FXuint>(GROUPBOX_TITLE_RIGHT));
    EXPECT_EQ(static_cast<FXListBox*>(named("listbox"))->getNumVisible(), 6);
    EXPECT_EQ(static_cast<FXMatrix*>(named("matrix"))->getNumColumns(), 3);
    auto* real = static_cast<FXRealSpinner*>(named("real"));
    FXdouble rlo, rhi;
    real->getRange(rlo, rhi);
    // The upper bound 2 from range="0,2" shows the real range setter was reached.
    EXPECT_EQ(rhi, 2.0);
    EXPECT_EQ(real->getIncrement(), 0.5);
    // The element's increment 0 replaces the sheet's 4 and is refused: the
    // spinner keeps FOX's 1.
    auto* spin = static_cast<FXSpinner*>(named("spin"));
    FXint lo, hi;
    spin->getRange(lo, hi);
    EXPECT_EQ(lo, -5);
    // 1 rather than the sheet's 4 shows the element's refused 0 replaced the sheet's value instead
    // of falling back to it.
    EXPECT_EQ(spin->getIncrement(), 1);
    EXPECT_EQ(static_cast<FXTreeListBox*>(named("treebox"))->getNumVisible(), 7);
    EXPECT_EQ(static_cast<FXButton*>(named("button"))->getState(), static_cast<FXuint>(STATE_ENGAGED));
    EXPECT_EQ(static_cast<FXCheckButton*>(named("check"))->getCheck(), MAYBE);
    EXPECT_EQ(static_cast<FXMenuButton*>(named("menu"))->getPopupStyle(), static_cast<FXuint>(MENUBUTTON_UP));
    EXPECT_EQ(static_cast<FXRadioButton*>(named("radio"))->getCheck(), TRUE);
    EXPECT_STREQ(static_cast<FXToggleButton*>(named("toggle"))->getAltText().text(), "Off");
    auto* tri = static_cast<FXTriStateButton*>(named("tri"));
    EXPECT_STREQ(tri->getMaybeText().text(), "Mixed");
    EXPECT_STREQ(tri->getAltText().text(), "Off");
    EXPECT_EQ(static_cast<FXBitmapView*>(named("bitmap"))->getAlignment(),
              static_cast<FXuint>(BITMAPVIEW_LEFT));
    EXPECT_EQ(static_cast<FXFoldingList*>(named("folding"))->getIndent(), 21);
    // An item_space of 0 reads back as 1.
    EXPECT_EQ(static_cast<FXIconList*>(named("icons"))->getItemSpace(), 1);
    EXPECT_EQ(static_cast<FXList*>(named("list"))->getListStyle(), static_cast<FXuint>(LIST_BROWSESELECT));
    auto* table = static_cast<FXTable*>(named("table"));
    // A margin of four numbers gives the four sides in turn, so the third, 3, is the right margin.
    EXPECT_EQ(table->getMarginRight(), 3);
    EXPECT_EQ(table->getTableStyle(), static_cast<FXuint>(TABLE_COL_SIZABLE));
    auto* text = static_cast<FXText*>(named("text"));
    EXPECT_EQ(text->getMarginBottom(), 6);
    // Set only by the style sheet's Text.tab_columns setter.
    EXPECT_EQ(text->getTabColumns(), 3);
    // The negative bar_columns is stored as 0.
    EXPECT_EQ(text->getBarColumns(), 0);
    EXPECT_EQ(static_cast<FXTreeList*>(named("tree"))->getIndent(), 13);
}

} // namespace
