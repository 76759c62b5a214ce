// Property setters of the composite widgets: ComboBox, DirSelector,
// FileSelector, GroupBox, ListBox, Matrix, RealSpinner, Spinner and
// TreeListBox. Most of their properties go on to one of the widget's parts
// (its text field, drop-down list, popup, arrow buttons or file list).
//
// Each setter compares the property name with its rows in order, ignoring
// case, and changes the widget only where the value differs. Values on which
// FOX 1.6 would end the program are refused before they reach FOX; the
// widget keeps its value. Nothing notifies the widget's target.
#include "fxwindowbuilder.h"
#include "setters.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {

// Option groups.
const FXuint readOnlyFieldBit = 0x400000; // TEXTFIELD_READONLY
const FXuint justifyBits = 0x78000;
const FXuint comboStyleBits = 0x1E0000;
const FXuint dirBoxStyleBits = 0x3800000; // lines, boxes, root boxes
const FXuint groupBoxStyleBits = 0x60000;
const FXuint matrixByColumns = 0x20000;
const FXuint spinnerStyleBits = 0x1E0000;     // cyclic, no text, no max, no min
const FXuint realSpinnerStyleBits = 0x3E0000; // the same and logarithmic
const FXuint spinNoText = 0x40000;
const FXuint spinNoMax = 0x80000;
const FXuint spinNoMin = 0x100000;

// FOX 1.6 ends the program on a matrix count below 1 or above 511.
const FXuint maxMatrixCount = 511;

// FOX 1.6 keeps the parts of its composites in protected members without
// accessors; a pointer to member named through a derived class reads them
// on any instance of the composite.
struct ComboBoxParts : FXComboBox {
    static FXPopup* popup(FXComboBox* box) { return box->*&ComboBoxParts::pane; }
};

struct ListBoxParts : FXListBox {
    static FXMenuButton* dropButton(FXListBox* box) { return box->*&ListBoxParts::button; }
    static FXPopup* popup(FXListBox* box) { return box->*&ListBoxParts::pane; }
};

struct TreeListBoxParts : FXTreeListBox {
    static FXMenuButton* dropButton(FXTreeListBox* box) { return box->*&TreeListBoxParts::button; }
    static FXPopup* popup(FXTreeListBox* box) { return box->*&TreeListBoxParts::pane; }
};

// Pops a drop-down list up (true) or down (false) through its button, as
// a click on the button would. Before the box and its popup have native
// windows nothing happens: FOX 1.6 would mark the popup shown and map it,
// detached from the box, at the corner of the screen once it is created.
void showDropDown(FXMenuButton* button, bool shown) {
    FXPopup* popup = button->getMenu();
    if (popup == nullptr || !button->id() || !popup->id())
        return;
    if (shown == (popup->shown() != 0))
        return;
    button->handle(button, FXSEL(SEL_COMMAND, shown ? FXWindow::ID_POST : FXWindow::ID_UNPOST), nullptr);
}

void setShrinkWrap(FXPopup* popup, bool shrinkWrap) {
    if ((popup->getShrinkWrap() != 0) != shrinkWrap)
        popup->setShrinkWrap(shrinkWrap);
}

// The rows Spinner and RealSpinner share; false for any other property.
template <class W>
bool setSpinnerRow(FXWindowBuilder& builder, W* spinner, const FXString& property, const FXString& value) {
    if (isProperty(property, "cyclic")) {
        setIfChanged(spinner, &W::isCyclic, &W::setCyclic, static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "text_visible")) {
        // True sets the no-text option: it hides the field. FOX 1.6 reads
        // isTextVisible from the field's shown flag, which the option does
        // not change, so the option itself is compared.
        bool hide = parseBool(value);
        if (((spinner->getSpinnerStyle() & spinNoText) != 0) != hide)
            spinner->setTextVisible(!hide);
    } else if (isProperty(property, "font")) {
        setIfChanged(spinner, &W::getFont, &W::setFont, builder.parseFont(value));
    } else if (isProperty(property, "downarrow_color")) {
        setIfChanged(spinner, &W::getDownArrowColor, &W::setDownArrowColor, builder.parseColor(value));
    } else if (isProperty(property, "uparrow_color")) {
        setIfChanged(spinner, &W::getUpArrowColor, &W::setUpArrowColor, builder.parseColor(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(spinner, &W::getTextColor, &W::setTextColor, builder.parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(spinner, &W::getSelBackColor, &W::setSelBackColor, builder.parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(spinner, &W::getSelTextColor, &W::setSelTextColor, builder.parseColor(value));
    } else if (isProperty(property, "cursor_color")) {
        setIfChanged(spinner, &W::getCursorColor, &W::setCursorColor, builder.parseColor(value));
    } else if (isProperty(property, "column_number")) {
        setIfChanged(spinner, &W::getNumColumns, &W::setNumColumns, std::max(parseInt(value), 0));
    } else {
        // The text field and both arrow buttons carry the texts.
        return setHelpOrTip(spinner, property, value);
    }
    return true;
}

// A new spinner style; without a bound (NoMin, NoMax) the range opens to the
// lowest or highest number of the spinner's kind.
template <class W, class T> void setSpinnerStyle(W* spinner, FXuint mask, FXuint style, T lowest, T highest) {
    if (!setOptionBits(spinner, &W::getSpinnerStyle, &W::setSpinnerStyle, mask, style))
        return;
    T low, high;
    spinner->getRange(low, high);
    if (style & spinNoMin)
        low = lowest;
    if (style & spinNoMax)
        high = highest;
    spinner->setRange(low, high, FALSE);
    spinner->recalc();
}

// The rows ListBox and TreeListBox share; false for any other property.
template <class W, class Parts>
bool setDropDownBoxRow(FXWindowBuilder& builder, W* box, const FXString& property, const FXString& value) {
    if (isProperty(property, "visible_number")) {
        setIfChanged(box, &W::getNumVisible, &W::setNumVisible, std::max(parseInt(value), 0));
    } else if (isProperty(property, "show_menu")) {
        // A layout's properties are applied before the box has native
        // windows: the builder pops the list up or down once the box exists
        // and its window is shown.
        if (box->id())
            showDropDown(Parts::dropButton(box), parseBool(value));
        else
            builder.deferProperty(box, "show_menu", value);
    } else if (isProperty(property, "font")) {
        box->setFont(builder.parseFont(value));
        box->recalc();
    } else if (isProperty(property, "shrink_wrap")) {
        setShrinkWrap(Parts::popup(box), parseBool(value));
    } else {
        return setHelpOrTip(box, property, value);
    }
    return true;
}

} // namespace

void FXWindowBuilder::setComboBoxProperty(FXComboBox* box, const FXString& property, const FXString& value) {
    if (isProperty(property, "readonly")) {
        setIfChanged(box, &FXComboBox::isEditable, &FXComboBox::setEditable,
                     static_cast<FXbool>(!parseBool(value)));
    } else if (isProperty(property, "column_number")) {
        setIfChanged(box, &FXComboBox::getNumColumns, &FXComboBox::setNumColumns,
                     std::max(parseInt(value), 0));
    } else if (isProperty(property, "justify")) {
        setOptionBits(box, &FXComboBox::getJustify, &FXComboBox::setJustify, justifyBits,
                      parseFlags(value, justifyFlags));
    } else if (isProperty(property, "visible_number")) {
        setIfChanged(box, &FXComboBox::getNumVisible, &FXComboBox::setNumVisible,
                     std::max(parseInt(value), 0));
    } else if (isProperty(property, "font")) {
        box->setFont(parseFont(value));
        box->recalc();
    } else if (isProperty(property, "style")) {
        // FOX makes a static box's field read-only and stops its list
        // scrolling sideways, and undoes both for any other style.
        setOptionBits(box, &FXComboBox::getComboStyle, &FXComboBox::setComboStyle, comboStyleBits,
                      parseFlags(value, comboBoxStyleFlags));
    } else if (isProperty(property, "shrink_wrap")) {
        setShrinkWrap(ComboBoxParts::popup(box), parseBool(value));
    } else if (isProperty(property, "bgcolor")) {
        setIfChanged(box, &FXComboBox::getBackColor, &FXComboBox::setBackColor, parseColor(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(box, &FXComboBox::getTextColor, &FXComboBox::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(box, &FXComboBox::getSelBackColor, &FXComboBox::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(box, &FXComboBox::getSelTextColor, &FXComboBox::setSelTextColor, parseColor(value));
    } else {
        setHelpOrTip(box, property, value);
    }
}

void FXWindowBuilder::setDirSelectorProperty(FXDirSelector* selector, const FXString& property,
                                             const FXString& value) {
    // FOX scans the directory list again after each of these.
    if (isProperty(property, "show_files")) {
        bool shown = parseBool(value);
        if ((selector->showFiles() != 0) != shown)
            selector->showFiles(shown);
    } else if (isProperty(property, "show_hidden")) {
        bool shown = parseBool(value);
        if ((selector->showHiddenFiles() != 0) != shown)
            selector->showHiddenFiles(shown);
    } else if (isProperty(property, "match_mode")) {
        setIfChanged(selector, &FXDirSelector::getMatchMode, &FXDirSelector::setMatchMode,
                     parseFlags(value, dirSelectorMatchModeFlags));
    } else if (isProperty(property, "style")) {
        setOptionBits(selector, &FXDirSelector::getDirBoxStyle, &FXDirSelector::setDirBoxStyle,
                      dirBoxStyleBits, parseFlags(value, treeListStyleFlags));
    }
}

void FXWindowBuilder::setFileSelectorProperty(FXFileSelector* selector, const FXString& property,
                                              const FXString& value) {
    if (isProperty(property, "filename")) {
        selector->setFilename(value);
    } else if (isProperty(property, "pattern")) {
        selector->setPattern(value);
    } else if (isProperty(property, "pattern_list")) {
        selector->setPatternList(value);
    } else if (isProperty(property, "select_mode")) {
        setIfChanged(selector, &FXFileSelector::getSelectMode, &FXFileSelector::setSelectMode,
                     parseFlags(value, fileSelectorSelectModeFlags));
    } else if (isProperty(property, "match_mode")) {
        setIfChanged(selector, &FXFileSelector::getMatchMode, &FXFileSelector::setMatchMode,
                     parseFlags(value, dirSelectorMatchModeFlags));
    } else if (isProperty(property, "show_hidden")) {
        bool shown = parseBool(value);
        if ((selector->showHiddenFiles() != 0) != shown)
            selector->showHiddenFiles(shown);
    } else if (isProperty(property, "show_images")) {
        bool shown = parseBool(value);
        if ((selector->showImages() != 0) != shown)
            selector->showImages(shown);
    } else if (isProperty(property, "image_size")) {
        setIfChanged(selector, &FXFileSelector::getImageSize, &FXFileSelector::setImageSize, parseInt(value));
    } else if (isProperty(property, "readonly")) {
        setIfChanged(selector, &FXFileSelector::getReadOnly, &FXFileSelector::setReadOnly,
                     static_cast<FXbool>(parseBool(value)));
    } else if (isProperty(property, "navigation")) {
        bool allowed = parseBool(value);
        if ((selector->allowNavigation() != 0) != allowed)
            selector->allowNavigation(allowed);
    }
}

void FXWindowBuilder::setGroupBoxProperty(FXGroupBox* box, const FXString& property, const FXString& value) {
    if (isProperty(property, "header")) {
        setIfChanged(box, &FXGroupBox::getText, &FXGroupBox::setText, value);
    } else if (isProperty(property, "style")) {
        setOptionBits(box, &FXGroupBox::getGroupBoxStyle, &FXGroupBox::setGroupBoxStyle, groupBoxStyleBits,
                      parseFlags(value, groupBoxStyleFlags));
    } else if (isProperty(property, "font")) {
        setIfChanged(box, &FXGroupBox::getFont, &FXGroupBox::setFont, parseFont(value));
    } else if (isProperty(property, "text_color")) {
        setIfChanged(box, &FXGroupBox::getTextColor, &FXGroupBox::setTextColor, parseColor(value));
    }
}

void FXWindowBuilder::setListBoxProperty(FXListBox* box, const FXString& property, const FXString& value) {
    if (setDropDownBoxRow<FXListBox, ListBoxParts>(*this, box, property, value))
        return;
    if (isProperty(property, "text_color")) {
        // The field and the list.
        setIfChanged(box, &FXListBox::getTextColor, &FXListBox::setTextColor, parseColor(value));
    } else if (isProperty(property, "sel_bgcolor")) {
        setIfChanged(box, &FXListBox::getSelBackColor, &FXListBox::setSelBackColor, parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        setIfChanged(box, &FXListBox::getSelTextColor, &FXListBox::setSelTextColor, parseColor(value));
    }
}

void FXWindowBuilder::setTreeListBoxProperty(FXTreeListBox* box, const FXString& property,
                                             const FXString& value) {
    setDropDownBoxRow<FXTreeListBox, TreeListBoxParts>(*this, box, property, value);
}

void FXWindowBuilder::setMatrixProperty(FXMatrix* matrix, const FXString& property, const FXString& value) {
    bool rows = isProperty(property, "row_number");
    if (isProperty(property, "style")) {
        setOptionBits(matrix, &FXMatrix::getMatrixStyle, &FXMatrix::setMatrixStyle, matrixByColumns,
                      parseFlags(value, matrixStyleFlags));
    } else if (rows || isProperty(property, "column_number")) {
        // The arrangement switches first, whatever the count.
        setOptionBits(matrix, &FXMatrix::getMatrixStyle, &FXMatrix::setMatrixStyle, matrixByColumns,
                      rows ? 0 : matrixByColumns);
        FXuint count = parseUInt(value);
        if (count < 1 || count > maxMatrixCount)
            return;
        if (rows) {
            setIfChanged(matrix, &FXMatrix::getNumRows, &FXMatrix::setNumRows, static_cast<FXint>(count));
        } else {
            setIfChanged(matrix, &FXMatrix::getNumColumns, &FXMatrix::setNumColumns,
                         static_cast<FXint>(count));
        }
    }
}

// A spinner's style opens its range without a bound (NoMin, NoMax) after
// the range is set; the range clamps the value.
const char* const spinnerHeld[] = {"range", "style", "increment", "granularity", "value", nullptr};
const FXHeldOrder spinnerHeldOrder{spinnerHeld,
                                   viewAsMember<FXSpinner, &FXWindowBuilder::setSpinnerProperty>};
const FXHeldOrder realSpinnerHeldOrder{spinnerHeld,
                                       viewAsMember<FXRealSpinner, &FXWindowBuilder::setRealSpinnerProperty>};

void FXWindowBuilder::setRealSpinnerProperty(FXRealSpinner* spinner, const FXString& property,
                                             const FXString& value) {
    if (holdInOrder(spinner, property, value, realSpinnerHeldOrder))
        return;
    if (setSpinnerRow(*this, spinner, property, value))
        return;
    if (isProperty(property, "range")) {
        applyRealRange(spinner, value);
    } else if (isProperty(property, "value")) {
        spinner->setValue(parseReal(value), FALSE);
    } else if (isProperty(property, "increment")) {
        // FOX ends the program on an increment of 0 or below.
        FXdouble increment = parseReal(value);
        if (!(increment > 0.0))
            return;
        setIfChanged(spinner, &FXRealSpinner::getIncrement, &FXRealSpinner::setIncrement, increment);
    } else if (isProperty(property, "granularity")) {
        FXdouble granularity = parseReal(value);
        if (granularity < 0.0)
            return;
        setIfChanged(spinner, &FXRealSpinner::getGranularity, &FXRealSpinner::setGranularity, granularity);
    } else if (isProperty(property, "style")) {
        setSpinnerStyle(spinner, realSpinnerStyleBits, parseFlags(value, realSpinnerStyleFlags), -DBL_MAX,
                        DBL_MAX);
    } else if (isProperty(property, "readonly")) {
        setIfChanged(spinner, &FXRealSpinner::isEditable, &FXRealSpinner::setEditable,
                     static_cast<FXbool>(!parseBool(value)));
    }
}

void FXWindowBuilder::setSpinnerProperty(FXSpinner* spinner, const FXString& property,
                                         const FXString& value) {
    if (holdInOrder(spinner, property, value, spinnerHeldOrder))
        return;
    if (setSpinnerRow(*this, spinner, property, value))
        return;
    if (isProperty(property, "range")) {
        applyIntRange(spinner, value);
    } else if (isProperty(property, "value")) {
        spinner->setValue(parseInt(value), FALSE);
    } else if (isProperty(property, "increment")) {
        // FOX ends the program on an increment of 0 or below.
        FXint increment = parseInt(value);
        if (increment < 1)
            return;
        setIfChanged(spinner, &FXSpinner::getIncrement, &FXSpinner::setIncrement, increment);
    } else if (isProperty(property, "style")) {
        setSpinnerStyle(spinner, spinnerStyleBits, parseFlags(value, spinnerStyleFlags), INT_MIN, INT_MAX);
    }
}
