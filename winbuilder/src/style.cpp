// Style sheets and how a widget gets its property values.
//
// A widget's values come from the `Style` sheets of the elements around it
// and from the attributes of its own element. For one widget the sheet rules
// are collected class by class, from the root of the element's class chain
// down to the element's class, and for each class from the outermost FOX
// ancestor's sheet inwards; the attributes come last. Every rule is then
// handed to the class that declares its property: the class setters
// (setWindowProperty and its siblings) or, for the classes whose properties
// are one FOX call each, the handlers in this file.
#include "fxstylesheet.h"
#include "fxwindowbuilder.h"
#include "setters.h"
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

// ---------------------------------------------------------------------------
// Sheets

FXStyleSheet::FXStyleSheet() {}

FXStyleSheet::~FXStyleSheet() {}

// Reads every Setter child of one Style element and returns true only when at least one was kept;
// a null element, or one whose setters are all dropped, returns false. Each kept setter is
// appended to parsed and merged into rules under its type name, so within one sheet a property set
// twice for the same type keeps the place of its first setter and the value of its last, even
// across separate Style elements.
bool FXStyleSheet::parse(const XMLElement* style) {
    if (style == nullptr)
        return false;
    // target_type is the type for every setter below that gives a plain property name; when the
    // attribute is missing it is empty, and such setters are dropped unless they name a type
    // themselves.
    const char* targetType = style->Attribute("target_type");
    bool accepted = false;
    for (const XMLElement* setter = style->FirstChildElement("Setter"); setter != nullptr;
         setter = setter->NextSiblingElement("Setter")) {
        // Reset for each setter because a dotted property below replaces it.
        FXString type(targetType != nullptr ? targetType : "");
        const char* propertyText = setter->Attribute("property");
        FXString property(propertyText != nullptr ? propertyText : "");
        const char* valueText = setter->Attribute("value");
        FXString value(valueText != nullptr ? valueText : "");

        // "Type.property" names its type itself; anything after a second
        // dot is ignored.
        FXint dot = property.find('.');
        // For "Label.font" dot is 5, no second dot is found so end is the length 10, and mid(6, 4)
        // leaves property "font" with type "Label"; "Label.font.size" finds its second dot at 10
        // and gives the same pair. A leading dot leaves the type empty, so the setter is dropped
        // below.
        if (dot >= 0) {
            type = property.left(dot);
            FXint end = property.find('.', dot + 1);
            if (end < 0)
                end = property.length();
            property = property.mid(dot + 1, end - dot - 1);
        }
        // A setter missing any of the three is skipped silently, so a sheet can never set a
        // property to an empty value.
        if (type.empty() || property.empty() || value.empty())
            continue;

        // inherit stays false when the attribute is absent; "True" and "False" match without
        // regard to case, and any other text is read as an integer that counts as true when
        // non-zero, so "1" gives true and "0" false.
        FXbool inherit = false;
        if (const char* inheritText = setter->Attribute("inherit")) {
            if (comparecase(inheritText, "True") == 0) {
                inherit = true;
            } else if (comparecase(inheritText, "False") == 0) {
                inherit = false;
            } else {
                inherit = parseInt(inheritText) != 0;
            }
        }
        // merge is given the element stored in parsed, not the locals of this iteration, because
        // the entries it keeps reach their setters through first and last.
        parsed.push_back(FXStyleSetter{type, property, value, inherit});
        rules[type.text()].merge(parsed.back());
        accepted = true;
    }
    return accepted;
}

// Returns a copy of this sheet's merged rules for one type, in the order each property was first
// set, or an empty list when no Style here targets it; parent classes are not consulted.
FXStyleSetterList FXStyleSheet::settersFor(const FXString& type) const {
    const FXSetterMerge* found = find(type);
    return found != nullptr ? found->list() : FXStyleSetterList();
}

// Null when nothing is filed under the type; otherwise the pointer stays with the sheet, and
// merges that take it keep referring to its setters.
const FXSetterMerge* FXStyleSheet::find(const FXString& type) const {
    auto it = rules.find(type.text());
    return it != rules.end() ? &it->second : nullptr;
}

// Keeps one setter per property in list: a property already present, compared with compare so case
// counts, has its value and inherit overwritten in place, keeping its position and type; otherwise
// the setter is appended. Merging font=b into [font=a, text=c] gives [font=b, text=c].
void mergeSetter(FXStyleSetterList& list, const FXStyleSetter& setter) {
    for (FXStyleSetter& present : list) {
        if (compare(present.property, setter.property) == 0) {
            present.value = setter.value;
            present.inherit = setter.inherit;
            return;
        }
    }
    list.push_back(setter);
}

// places maps a property name to its index in merged. A new name appends the entry; a repeat moves
// only that entry's last, so first keeps the type and property of the earliest rule and last the
// value and inherit of the latest. Merging Frame.hilite_color=a then Label.hilite_color=b leaves
// one entry that lists as Frame.hilite_color=b. Names that differ only in case stay separate
// entries.
void FXSetterMerge::merge(const Entry& entry) {
    const FXString& property = entry.first->property;
    // The key views the property text of the setter behind entry.first, so that setter must stay
    // alive and unchanged for as long as this merge is used.
    auto placed = places.emplace(std::string_view(property.text(), property.length()), merged.size());
    if (placed.second) {
        merged.push_back(entry);
    } else {
        merged[placed.first->second].last = entry.last;
    }
}

// Each setter is merged alone, in list order, so a later duplicate in the list overrides an
// earlier one's value.
void FXSetterMerge::merge(const FXStyleSetterList& setters) {
    for (const FXStyleSetter& setter : setters)
        merge(setter);
}

// Takes other's entries in their order: one new here brings both its first and last, one already
// here takes only other's last, so other's values win.
void FXSetterMerge::merge(const FXSetterMerge& other) {
    for (const Entry& entry : other.merged)
        merge(entry);
}

// Sizes both containers before a run of merges; count may exceed the final size, since repeated
// property names collapse into one entry.
void FXSetterMerge::reserve(size_t count) {
    merged.reserve(count);
    places.reserve(count);
}

// Flattens the merge into plain setters in first-seen order, with type and property from each
// entry's first rule and value and inherit from its last.
FXStyleSetterList FXSetterMerge::list() const {
    FXStyleSetterList result;
    result.reserve(merged.size());
    for (const Entry& entry : merged) {
        result.push_back(
            FXStyleSetter{entry.first->type, entry.first->property, entry.last->value, entry.last->inherit});
    }
    return result;
}

// ---------------------------------------------------------------------------
// The properties set right here: one FOX call each.

namespace {

// Property names not listed fall through every branch and are ignored, here and in the handlers
// below.
void setDragCorner(FXWindowBuilder& builder, FXDragCorner* corner, const FXString& property,
                   const FXString& value) {
    if (isProperty(property, "hilite_color")) {
        corner->setHiliteColor(builder.parseColor(value));
    } else if (isProperty(property, "shadow_color")) {
        corner->setShadowColor(builder.parseColor(value));
    }
}

// style is read through the splitterStyleFlags table and bar_size as an integer passed on
// unchanged.
void setSplitter(FXWindowBuilder& builder, FXSplitter* splitter, const FXString& property,
                 const FXString& value) {
    if (isProperty(property, "style")) {
        splitter->setSplitterStyle(builder.parseFlags(value, splitterStyleFlags));
    } else if (isProperty(property, "bar_size")) {
        splitter->setBarSize(parseInt(value));
    }
}

// When loadImage returns null the frame keeps whatever image it already had.
void setImageFrame(FXWindowBuilder& builder, FXImageFrame* frame, const FXString& property,
                   const FXString& value) {
    if (isProperty(property, "image")) {
        if (FXImage* image = builder.loadImage(value))
            frame->setImage(image);
    } else if (isProperty(property, "justify")) {
        frame->setJustify(builder.parseFlags(value, justifyFlags));
    }
}

void setSeparator(FXWindowBuilder& builder, FXSeparator* separator, const FXString& property,
                  const FXString& value) {
    if (isProperty(property, "style"))
        separator->setSeparatorStyle(builder.parseFlags(value, separatorStyleFlags));
}

void setMenuCommand(FXWindowBuilder&, FXMenuCommand* command, const FXString& property,
                    const FXString& value) {
    if (isProperty(property, "accel_text"))
        command->setAccelText(value);
}

void setMenuCheck(FXWindowBuilder& builder, FXMenuCheck* check, const FXString& property,
                  const FXString& value) {
    if (isProperty(property, "checked")) {
        check->setCheck(checkState(value));
    } else if (isProperty(property, "box_color")) {
        check->setBoxColor(builder.parseColor(value));
    }
}

void setMenuRadio(FXWindowBuilder& builder, FXMenuRadio* radio, const FXString& property,
                  const FXString& value) {
    if (isProperty(property, "checked")) {
        radio->setCheck(checkState(value));
    } else if (isProperty(property, "radio_color")) {
        radio->setRadioColor(builder.parseColor(value));
    }
}

void setColorSelector(FXWindowBuilder& builder, FXColorSelector* selector, const FXString& property,
                      const FXString& value) {
    // Neither call sends the selector's target a message.
    if (isProperty(property, "color")) {
        selector->setRGBA(builder.parseColor(value));
    } else if (isProperty(property, "opaque")) {
        selector->setOpaqueOnly(parseBool(value));
    }
}

void setFontSelector(FXWindowBuilder& builder, FXFontSelector* selector, const FXString& property,
                     const FXString& value) {
    if (!isProperty(property, "font"))
        return;
    // FOX lists the display's fonts to show a selection and ends the program
    // when no display is open yet.
    if (selector->getApp()->getDisplay() == nullptr) {
        // The selection is logged at level 1 and not applied, so a FontSelector styled before the
        // display opens keeps its own font.
        builder.log(1, "font selection %s needs the display\n", value.text());
        return;
    }
    // FOX's own description parser, through a font object that is never
    // created.
    FXFontDesc description;
    // The temporary FXFont lives only until the end of this statement; getFontDesc copies its
    // description into the local first.
    FXFont(selector->getApp(), value).getFontDesc(description);
    selector->setFontSelection(description);
}

void setSpring(FXWindowBuilder&, FXSpring* spring, const FXString& property, const FXString& value) {
    if (isProperty(property, "relative_width")) {
        spring->setRelativeWidth(parseInt(value));
    } else if (isProperty(property, "relative_height")) {
        spring->setRelativeHeight(parseInt(value));
    }
}

void setSwitcher(FXWindowBuilder& builder, FXSwitcher* switcher, const FXString& property,
                 const FXString& value) {
    if (isProperty(property, "style")) {
        switcher->setSwitcherStyle(builder.parseFlags(value, switcherStyleFlags));
    } else if (isProperty(property, "current")) {
        // With 3 children, "2" shows the third child, while "3", "-1" or the index already current
        // change nothing. FALSE keeps setCurrent from notifying the switcher's target.
        FXint index = parseInt(value);
        if (index >= 0 && index != switcher->getCurrent() && index < switcher->numChildren()) {
            switcher->setCurrent(index, FALSE);
        }
    }
}

void setTabBar(FXWindowBuilder& builder, FXTabBar* bar, const FXString& property, const FXString& value) {
    if (isProperty(property, "style"))
        bar->setTabStyle(builder.parseFlags(value, tabBarStyleFlags));
}

void setStatusBar(FXWindowBuilder&, FXStatusBar* bar, const FXString& property, const FXString& value) {
    if (isProperty(property, "corner_style"))
        bar->setCornerStyle(parseBool(value));
}

void setOption(FXWindowBuilder& builder, FXOption* option, const FXString& property, const FXString& value) {
    if (isProperty(property, "sel_bgcolor")) {
        option->setSelBackColor(builder.parseColor(value));
    } else if (isProperty(property, "sel_textcolor")) {
        option->setSelTextColor(builder.parseColor(value));
    }
}

void setImageView(FXWindowBuilder& builder, FXImageView* view, const FXString& property,
                  const FXString& value) {
    if (isProperty(property, "image")) {
        if (FXImage* image = builder.loadImage(value))
            view->setImage(image);
    } else if (isProperty(property, "alignment")) {
        view->setAlignment(builder.parseFlags(value, imageViewAlignmentFlags));
    }
}

void setTopWindow(FXWindowBuilder& builder, FXTopWindow* window, const FXString& property,
                  const FXString& value) {
    // Decoration names are read through topWindowDecorationFlags; title is passed as written.
    if (isProperty(property, "decoration")) {
        window->setDecorations(builder.parseFlags(value, topWindowDecorationFlags));
    } else if (isProperty(property, "icon")) {
        // A file that does not load leaves the window without an icon.
        window->setIcon(builder.loadIcon(value));
    } else if (isProperty(property, "title")) {
        window->setTitle(value);
    }
}

void setWizard(FXWindowBuilder& builder, FXWizard* wizard, const FXString& property, const FXString& value) {
    if (isProperty(property, "image")) {
        if (FXImage* image = builder.loadImage(value))
            wizard->setImage(image);
    }
}

// ---------------------------------------------------------------------------
// Dispatch: one row per style class whose properties take effect. A class
// without a row accepts its properties without effect.

using Dispatch = FXPropertySetter;

// The widget viewed as the class's FOX class; a widget of another class is
// left alone.
template <class Widget, void (*handler)(FXWindowBuilder&, Widget*, const FXString&, const FXString&)>
void viewAs(FXWindowBuilder& builder, FXWindow* widget, const FXString& property, const FXString& value) {
    // A row's handler therefore runs only when the widget is Widget or derives from it; otherwise
    // dynamic_cast yields null and the property is dropped.
    if (Widget* viewed = dynamic_cast<Widget*>(widget))
        handler(builder, viewed, property, value);
}

// name must equal an FXStyleClass name exactly, case included, because dispatch compares them with
// strcmp.
struct ClassDispatch {
    const char* name;
    Dispatch apply;
};

// Searched in order by dispatch, so only the first row for a name is ever used. viewAsMember rows
// go to the builder's per-class setters, viewAs rows to the handlers above.
const ClassDispatch dispatchTable[] = {
    {"Window", viewAsMember<FXWindow, &FXWindowBuilder::setWindowProperty>},
    {"Frame", viewAsMember<FXFrame, &FXWindowBuilder::setFrameProperty>},
    {"MenuCaption", viewAsMember<FXMenuCaption, &FXWindowBuilder::setMenuCaptionProperty>},
    {"ScrollBar", viewAsMember<FXScrollBar, &FXWindowBuilder::setScrollBarProperty>},
    {"FourSplitter", viewAsMember<FX4Splitter, &FXWindowBuilder::setFourSplitterProperty>},
    {"Packer", viewAsMember<FXPacker, &FXWindowBuilder::setPackerProperty>},
    {"SevenSegment", viewAsMember<FX7Segment, &FXWindowBuilder::setSevenSegmentProperty>},
    {"ArrowButton", viewAsMember<FXArrowButton, &FXWindowBuilder::setArrowButtonProperty>},
    {"BitmapFrame", viewAsMember<FXBitmapFrame, &FXWindowBuilder::setBitmapFrameProperty>},
    {"ColorBar", viewAsMember<FXColorBar, &FXWindowBuilder::setColorBarProperty>},
    {"ColorRing", viewAsMember<FXColorRing, &FXWindowBuilder::setColorRingProperty>},
    {"ColorWell", viewAsMember<FXColorWell, &FXWindowBuilder::setColorWellProperty>},
    {"ColorWheel", viewAsMember<FXColorWheel, &FXWindowBuilder::setColorWheelProperty>},
    {"Dial", viewAsMember<FXDial, &FXWindowBuilder::setDialProperty>},
    {"Header", viewAsMember<FXHeader, &FXWindowBuilder::setHeaderProperty>},
    {"Knob", viewAsMember<FXKnob, &FXWindowBuilder::setKnobProperty>},
    {"Label", viewAsMember<FXLabel, &FXWindowBuilder::setLabelProperty>},
    {"ProgressBar", viewAsMember<FXProgressBar, &FXWindowBuilder::setProgressBarProperty>},
    {"RealSlider", viewAsMember<FXRealSlider, &FXWindowBuilder::setRealSliderProperty>},
    {"Ruler", viewAsMember<FXRuler, &FXWindowBuilder::setRulerProperty>},
    {"Slider", viewAsMember<FXSlider, &FXWindowBuilder::setSliderProperty>},
    {"StatusLine", viewAsMember<FXStatusLine, &FXWindowBuilder::setStatusLineProperty>},
    {"TextField", viewAsMember<FXTextField, &FXWindowBuilder::setTextFieldProperty>},
    {"ToolBarTab", viewAsMember<FXToolBarTab, &FXWindowBuilder::setToolBarTabProperty>},
    {"ComboBox", viewAsMember<FXComboBox, &FXWindowBuilder::setComboBoxProperty>},
    {"DirSelector", viewAsMember<FXDirSelector, &FXWindowBuilder::setDirSelectorProperty>},
    {"FileSelector", viewAsMember<FXFileSelector, &FXWindowBuilder::setFileSelectorProperty>},
    {"GroupBox", viewAsMember<FXGroupBox, &FXWindowBuilder::setGroupBoxProperty>},
    {"ListBox", viewAsMember<FXListBox, &FXWindowBuilder::setListBoxProperty>},
    {"Matrix", viewAsMember<FXMatrix, &FXWindowBuilder::setMatrixProperty>},
    {"RealSpinner", viewAsMember<FXRealSpinner, &FXWindowBuilder::setRealSpinnerProperty>},
    {"Spinner", viewAsMember<FXSpinner, &FXWindowBuilder::setSpinnerProperty>},
    {"TreeListBox", viewAsMember<FXTreeListBox, &FXWindowBuilder::setTreeListBoxProperty>},
    {"Button", viewAsMember<FXButton, &FXWindowBuilder::setButtonProperty>},
    {"CheckButton", viewAsMember<FXCheckButton, &FXWindowBuilder::setCheckButtonProperty>},
    {"MenuButton", viewAsMember<FXMenuButton, &FXWindowBuilder::setMenuButtonProperty>},
    {"RadioButton", viewAsMember<FXRadioButton, &FXWindowBuilder::setRadioButtonProperty>},
    {"ToggleButton", viewAsMember<FXToggleButton, &FXWindowBuilder::setToggleButtonProperty>},
    {"TriStateButton", viewAsMember<FXTriStateButton, &FXWindowBuilder::setTriStateButtonProperty>},
    {"BitmapView", viewAsMember<FXBitmapView, &FXWindowBuilder::setBitmapViewProperty>},
    {"FoldingList", viewAsMember<FXFoldingList, &FXWindowBuilder::setFoldingListProperty>},
    {"IconList", viewAsMember<FXIconList, &FXWindowBuilder::setIconListProperty>},
    {"List", viewAsMember<FXList, &FXWindowBuilder::setListProperty>},
    {"Table", viewAsMember<FXTable, &FXWindowBuilder::setTableProperty>},
    {"Text", viewAsMember<FXText, &FXWindowBuilder::setTextProperty>},
    {"TreeList", viewAsMember<FXTreeList, &FXWindowBuilder::setTreeListProperty>},
    {"CalendarView", viewAsMember<FXCalendarView, &FXWindowBuilder::setCalendarViewProperty>},
    {"Gauge", viewAsMember<FXGauge, &FXWindowBuilder::setGaugeProperty>},
    {"RangeSlider", viewAsMember<FXRangeSlider, &FXWindowBuilder::setRangeSliderProperty>},
    {"Calendar", viewAsMember<FXCalendar, &FXWindowBuilder::setCalendarProperty>},
    {"Console", viewAsMember<FXConsole, &FXWindowBuilder::setConsoleProperty>},
    {"DragCorner", viewAs<FXDragCorner, setDragCorner>},
    {"Splitter", viewAs<FXSplitter, setSplitter>},
    {"ImageFrame", viewAs<FXImageFrame, setImageFrame>},
    {"Separator", viewAs<FXSeparator, setSeparator>},
    {"MenuCommand", viewAs<FXMenuCommand, setMenuCommand>},
    {"MenuCheck", viewAs<FXMenuCheck, setMenuCheck>},
    {"MenuRadio", viewAs<FXMenuRadio, setMenuRadio>},
    {"ColorSelector", viewAs<FXColorSelector, setColorSelector>},
    {"FontSelector", viewAs<FXFontSelector, setFontSelector>},
    {"Spring", viewAs<FXSpring, setSpring>},
    {"Switcher", viewAs<FXSwitcher, setSwitcher>},
    {"TabBar", viewAs<FXTabBar, setTabBar>},
    {"StatusBar", viewAs<FXStatusBar, setStatusBar>},
    {"Option", viewAs<FXOption, setOption>},
    {"ImageView", viewAs<FXImageView, setImageView>},
    {"TopWindow", viewAs<FXTopWindow, setTopWindow>},
    {"Wizard", viewAs<FXWizard, setWizard>},
};

// declaring is dereferenced, so callers pass a class found by findDeclaringClass; applyStyle skips
// properties for which that returns null. A declaring class with no row makes this do nothing.
void dispatch(FXWindowBuilder& builder, const FXStyleClass* declaring, FXWindow* widget,
              const FXString& property, const FXString& value) {
    for (const ClassDispatch& row : dispatchTable) {
        if (std::strcmp(row.name, declaring->name) == 0) {
            row.apply(builder, widget, property, value);
            return;
        }
    }
}

// Walks the null-terminated styleClassTable comparing names without regard to case, so "label"
// finds Label; a name not in the table gives null.
const FXStyleClass* findStyleClass(const FXString& name) {
    for (const FXStyleClass* const* cls = styleClassTable; *cls != nullptr; ++cls) {
        if (comparecase(name, (*cls)->name) == 0)
            return *cls;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Collecting and applying

namespace {

// The sheets registered for the widget and its FOX ancestors, outermost
// first.
std::vector<const FXStyleSheet*> sheetsAround(const std::map<FXWindow*, FXStyleSheet*>& sheets,
                                              FXWindow* widget) {
    std::vector<const FXStyleSheet*> found;
    // The walk starts at the widget itself, so its own sheet is found too: for widget W inside
    // frame F inside main window M, with sheets on M and W, the result after reversing is [M, W],
    // and W's values win.
    for (; widget != nullptr; widget = widget->getParent()) {
        auto sheet = sheets.find(widget);
        if (sheet != sheets.end())
            found.push_back(sheet->second);
    }
    std::reverse(found.begin(), found.end());
    return found;
}

// The rules for one type name, sheet after sheet: a property keeps the place
// of its first rule and takes the value of its last.
void mergeSheetSetters(const std::vector<const FXStyleSheet*>& sheets, const FXString& typeName,
                       FXSetterMerge& result) {
    // Inner sheets come later in the list, so they override outer values while the first rule's
    // position is kept.
    for (const FXStyleSheet* sheet : sheets) {
        if (const FXSetterMerge* rules = sheet->find(typeName))
            result.merge(*rules);
    }
}

// The rules for every class of cls's chain, from its root down to cls.
void mergeClassSetters(const std::vector<const FXStyleSheet*>& sheets, const FXStyleClass* cls,
                       FXSetterMerge& result) {
    // chain is filled from cls up to its root and then read backwards. For a Button the types
    // merge as Window, Frame, Label, Button, each with outer sheets first, so any Button rule
    // beats any Window rule even when the Window rule sits in the widget's own sheet.
    std::vector<const FXStyleClass*> chain;
    for (; cls != nullptr; cls = cls->parent)
        chain.push_back(cls);
    std::vector<const FXSetterMerge*> found;
    // count adds up the entries of every rule set found, so the result is sized once before
    // merging.
    size_t count = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const FXString typeName((*it)->name);
        for (const FXStyleSheet* sheet : sheets) {
            if (const FXSetterMerge* rules = sheet->find(typeName)) {
                found.push_back(rules);
                count += rules->entries().size();
            }
        }
    }
    result.reserve(count);
    for (const FXSetterMerge* rules : found)
        result.merge(*rules);
}

} // namespace

// Merges one type name only, with no class chain, and returns plain setters.
FXStyleSetterList FXWindowBuilder::collectSheetSetters(FXWindow* widget, const FXString& typeName) const {
    FXSetterMerge result;
    mergeSheetSetters(sheetsAround(styleSheets, widget), typeName, result);
    return result.list();
}

// Does the same merge as the first step of applyStyle, but returns the rules as plain setters
// instead of applying them.
FXStyleSetterList FXWindowBuilder::collectClassSetters(FXWindow* widget, const FXStyleClass* cls) const {
    FXSetterMerge result;
    mergeClassSetters(sheetsAround(styleSheets, widget), cls, result);
    return result.list();
}

// Turns the element's attributes into setters, each filed under the class in cls's chain that
// declares it; unrecognized names are logged at level 2 and left out, and every kept setter has
// inherit false.
FXStyleSetterList FXWindowBuilder::collectInlineSetters(const FXStyleClass* cls, const XMLElement* element) {
    // A deque keeps earlier elements in place as more are pushed back, which result needs because
    // its entries refer to these setters until list() copies them out.
    std::deque<FXStyleSetter> attributes;
    FXSetterMerge result;
    const char* elementName = element->Name();
    log(2, "%s inline style {\n", elementName);
    for (const XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        FXString name(attribute->Name());
        // The id names the widget; it is not a property.
        if (comparecase(name, "id") == 0)
            continue;
        // The type recorded is the declaring class, not cls: on a Button element, text is filed
        // under Label.
        const FXStyleClass* declaring = findDeclaringClass(cls, name);
        if (declaring == nullptr) {
            log(2, "unrecognized property(%s) for %s\n", name.text(), elementName);
            continue;
        }
        log(2, "    %s.%s = %s\n", declaring->name, name.text(), attribute->Value());
        attributes.push_back(FXStyleSetter{declaring->name, name, attribute->Value(), false});
        result.merge(attributes.back());
    }
    log(2, "}\n");
    return result.list();
}

// A null widget or element does nothing. className, when given, replaces the element name for the
// class lookup, so an element can be styled as another class.
void FXWindowBuilder::applyStyle(FXWindow* widget, const XMLElement* element, const char* className) {
    if (widget == nullptr || element == nullptr)
        return;
    FXString name(className != nullptr ? className : element->Name());
    // Looked up without regard to case; an unknown class is logged at level 1 and the widget is
    // left unstyled.
    const FXStyleClass* cls = findStyleClass(name);
    if (cls == nullptr) {
        log(1, "can't find style for %s\n", name.text());
        return;
    }
    // The merged setters refer to the sheets' rules and to the attributes'
    // list, which stay unchanged while the widget is styled.
    FXSetterMerge setters;
    // Sheet rules are merged before the attributes, so an attribute overrides any sheet value for
    // the same property while the property keeps its sheet position.
    mergeClassSetters(sheetsAround(styleSheets, widget), cls, setters);
    const FXStyleSetterList attributes = collectInlineSetters(cls, element);
    setters.merge(attributes);

    // Each property is applied once, in first-seen order, with its final value.
    for (const FXSetterMerge::Entry& setter : setters.entries()) {
        const FXString& property = setter.first->property;
        // The declaring class is looked up again from cls instead of taken from the rule's type,
        // so a rule filed under an ancestor goes to the nearest class that declares the property:
        // a Window.bgcolor rule on a Calendar reaches the Calendar row. A property no class in the
        // chain declares is skipped.
        const FXStyleClass* declaring = findDeclaringClass(cls, property);
        if (declaring == nullptr)
            continue;
        // The value passes through unescape only here, just before use; the stored rules keep the
        // text as written.
        FXString value = unescape(setter.last->value);
        log(2, "setting style: %s.%s = %s\n", declaring->name, property.text(), value.text());
        dispatch(*this, declaring, widget, property, value);
    }
}
