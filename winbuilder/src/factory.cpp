// The layout language: the walk over a layout document and the widget
// factory with its element table.
#include "fxwindowbuilder.h"

#include "fxfatalexception.h"
#include "fxsizedcolorwell.h"
#include "fxrealslider_compat.h"
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"

#include <FXColorList.h>
#include <FXGradientBar.h>

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

// ---------------------------------------------------------------------------
// The walk

FXWindowBuilderVisitor::FXWindowBuilderVisitor(FXWindowBuilder* owner, FXComposite* firstParent)
    : builder(owner), currentParent(firstParent) {}

// Nothing to free: every widget the walk creates is handed to its parent, or to the builder when
// it is a popup.
FXWindowBuilderVisitor::~FXWindowBuilderVisitor() {}

// Each element pushes exactly one entry on the created stack, even a null one. tinyxml2 calls
// VisitExit for an element whether or not VisitEnter let it descend, so each pop in VisitExit
// matches this push.
bool FXWindowBuilderVisitor::VisitEnter(const XMLElement& element, const tinyxml2::XMLAttribute*) {
    // The parent is null in two cases: once the first top-level element has closed and the stack
    // is empty again, or while inside a null or non-composite widget, whose children are never
    // visited anyway.
    if (currentParent == nullptr) {
        // An element after the first top-level one has closed.
        created.push_back(nullptr);
        return false;
    }
    bool descend = true;
    // Makers that read their own child elements (ComboBox, ListBox, Shutter) clear descend so the
    // walk does not meet those children again. Otherwise unknown names like ComboBoxItem would go
    // to the custom factory.
    FXWindow* widget = builder->createWidget(currentParent, &element, descend);
    created.push_back(widget);
    // The parent is set before the null check: a missing or non-composite widget leaves it null
    // until VisitExit restores it from the stack.
    currentParent = dynamic_cast<FXComposite*>(widget);
    if (widget == nullptr) return false;
    // For elements that stand for their parent (MainWindow, ShutterItem and the like), widget is
    // that parent, so the style sheet is registered on it.
    builder->registerStyleSheet(widget, &element);
    // Children are walked only under a composite whose maker did not clear descend.
    return currentParent != nullptr && descend;
}

// After the pop, the back of the stack is the enclosing element's widget, and children are only
// visited when that was a composite. An empty stack means the first top-level element is done, and
// later top-level elements are skipped at VisitEnter.
bool FXWindowBuilderVisitor::VisitExit(const XMLElement&) {
    if (!created.empty()) created.pop_back();
    currentParent = created.empty() ? nullptr : dynamic_cast<FXComposite*>(created.back());
    return true;
}

// ---------------------------------------------------------------------------
// Text sources

FXString captionText(const XMLElement* element) {
    // The text attribute wins. Otherwise the first child counts only if it is a text node:
    // <Label>Hi</Label> gives "Hi", but <Label><B/>Hi</Label> gives an empty caption. Escapes are
    // converted in every case.
    const char* text = element->Attribute("text");
    if (text == nullptr) {
        const XMLNode* first = element->FirstChild();
        const XMLText* node = first != nullptr ? first->ToText() : nullptr;
        text = node != nullptr ? node->Value() : "";
    }
    return unescape(FXString(text));
}

// Only the header attribute is read, never the element's text; a missing attribute gives an empty
// string.
FXString FXWindowBuilder::headerText(const XMLElement* element, bool convertEscapes) {
    const char* header = element->Attribute("header");
    FXString text(header != nullptr ? header : "");
    return convertEscapes ? unescape(text) : text;
}

// ---------------------------------------------------------------------------
// The element table

namespace {

using Maker = FXWindow* (*)(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool& descend);

// One row of the element table: an element name, matched without regard to case, and the function
// that builds it.
struct ElementKind {
    const char* name;
    Maker make;
};

// Elements that stand for the current parent.
FXWindow* standForParent(FXWindowBuilder&, FXComposite* parent, const XMLElement*, bool&) {
    // The element adds no widget: its id, style and children all go to the parent it was placed
    // under.
    return parent;
}

// The 10 is the box's column count. Every ComboBoxItem child becomes an item, captioned by its
// text attribute or body text.
FXWindow* makeComboBox(FXWindowBuilder&, FXComposite* parent, const XMLElement* element, bool& descend) {
    FXComboBox* box = new FXComboBox(parent, 10);
    for (const XMLElement* item = element->FirstChildElement("ComboBoxItem"); item != nullptr;
         item = item->NextSiblingElement("ComboBoxItem")) {
        box->appendItem(captionText(item));
    }
    // The items were read here, so the walk must not visit them.
    descend = false;
    return box;
}

// Items take their header (escapes converted) and, when an icon attribute is given, the icon
// loadIcon returns for it.
FXWindow* makeListBox(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool& descend) {
    FXListBox* box = new FXListBox(parent);
    for (const XMLElement* item = element->FirstChildElement("ListItem"); item != nullptr;
         item = item->NextSiblingElement("ListItem")) {
        const char* icon = item->Attribute("icon");
        box->appendItem(FXWindowBuilder::headerText(item, true), icon != nullptr ? builder.loadIcon(icon) : nullptr);
    }
    descend = false;
    return box;
}

// Reached only for a ListItem whose parent is not a ListBox, since ListBox reads its own items. A
// non-list parent aborts the whole build. It returns null, so the item gets no id or style and has
// no children walked.
FXWindow* makeListItem(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) {
    FXList* list = dynamic_cast<FXList*>(parent);
    if (list == nullptr) throw FXFatalException("ListItem widget must be placed under List widget.");
    FXint index = list->appendItem(FXWindowBuilder::headerText(element, true));
    builder.setItemIcon(list, index, element);
    return nullptr;
}

// Like ListItem: it returns null, and createColorItem throws unless the parent is a ColorList.
FXWindow* makeColorItem(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) {
    builder.createColorItem(parent, element);
    return nullptr;
}

// Unlike ListItem, a misplaced TabItem is only logged; the build goes on without it.
FXWindow* makeTabItem(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) {
    FXTabBar* bar = dynamic_cast<FXTabBar*>(parent);
    if (bar == nullptr) {
        builder.log(0, "Error: TabItem should be placed under TabBar tag\n");
        return nullptr;
    }
    return new FXTabItem(bar, captionText(element));
}

FXWindow* makeMenuBar(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) {
    return builder.createMenuBar(parent, element);
}

// createShutter walks each ShutterItem with its own visitor, so the outer walk must skip them.
FXWindow* makeShutter(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool& descend) {
    descend = false;
    return builder.createShutter(parent, element);
}

FXWindow* makeTreeList(FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) {
    return builder.createTreeList(parent, element);
}

// Plain widgets: one constructor each, with the defaults of FOX unless noted.
#define SIMPLE(...)                                                                              \
    [](FXWindowBuilder&, FXComposite* parent, const XMLElement* element, bool&) -> FXWindow* { \
        (void)element;                                                                           \
        return __VA_ARGS__;                                                                      \
    }

// createWidget scans this table from the top, and the first case-insensitive match wins. Names not
// listed here go to the custom factory when one is set.
const ElementKind elementTable[] = {
    {"MainWindow", standForParent},
    {"DialogBox", standForParent},
    {"Wizard", standForParent},
    {"ShutterItem", standForParent},
    {"CalendarView", SIMPLE(new FXCalendarView(parent))},
    {"Canvas", SIMPLE(new FXCanvas(parent))},
    {"DragCorner", SIMPLE(new FXDragCorner(parent))},
    {"Frame", SIMPLE(new FXFrame(parent))},
    {"ScrollBar", SIMPLE(new FXScrollBar(parent))},
    {"ScrollCorner", SIMPLE(new FXScrollCorner(parent))},
    {"FourSplitter", SIMPLE(new FX4Splitter(parent))},
    {"Packer", SIMPLE(new FXPacker(parent))},
    {"Splitter", SIMPLE(new FXSplitter(parent))},
    {"SevenSegment", SIMPLE(new FX7Segment(parent, captionText(element)))},
    {"ArrowButton", SIMPLE(new FXArrowButton(parent))},
    {"BitmapFrame", SIMPLE(new FXBitmapFrame(parent, nullptr))},
    {"ColorBar", SIMPLE(new FXColorBar(parent))},
    {"ColorRing", SIMPLE(new FXColorRing(parent))},
    {"ColorWell", SIMPLE(new FXSizedColorWell(parent, 0))},
    {"ColorWheel", SIMPLE(new FXColorWheel(parent))},
    {"Dial", SIMPLE(new FXDial(parent))},
    {"Gauge", SIMPLE(new FXGauge(parent))},
    {"GradientBar", SIMPLE(new FXGradientBar(parent))},
    {"Header", SIMPLE(new FXHeader(parent))},
    {"ImageFrame", SIMPLE(new FXImageFrame(parent, nullptr))},
    {"Knob", SIMPLE(new FXKnob(parent))},
    {"Label", SIMPLE(new FXLabel(parent, captionText(element)))},
    {"ProgressBar", SIMPLE(new FXProgressBar(parent))},
    {"RangeSlider", SIMPLE(new FXRangeSlider(parent))},
    {"RealSlider", SIMPLE(new FXRealSliderCompat(parent))},
    {"Ruler", SIMPLE(new FXRuler(parent))},
    {"Separator", SIMPLE(new FXSeparator(parent))},
    {"Slider", SIMPLE(new FXSlider(parent))},
    {"StatusLine", SIMPLE(new FXStatusLine(parent))},
    {"TextField",
     [](FXWindowBuilder&, FXComposite* parent, const XMLElement* element, bool&) -> FXWindow* {
         // The field is two columns wide and starts with the element's caption.
         FXTextField* field = new FXTextField(parent, 2);
         field->setText(captionText(element));
         return field;
     }},
    {"ToolBarTab", SIMPLE(new FXToolBarTab(parent))},
    {"MenuBar", makeMenuBar},
    {"MenuPane",
     [](FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) -> FXWindow* {
         // The pane is a popup kept by the builder, reached from the bar through a new title. The
         // title gets the MenuTitle style here, and createWidget then styles the returned pane,
         // which receives the element's children.
         FXMenuBar* bar = dynamic_cast<FXMenuBar*>(parent);
         if (bar == nullptr) {
             builder.log(0, "MenuPane must be placed under MenuBar\n");
             return nullptr;
         }
         FXMenuPane* pane = builder.makeMenuPane(parent);
         FXMenuTitle* title = new FXMenuTitle(bar, FXWindowBuilder::headerText(element, false), nullptr, pane);
         builder.applyStyle(title, element, "MenuTitle");
         return pane;
     }},
    {"MenuCascade",
     [](FXWindowBuilder& builder, FXComposite* parent, const XMLElement* element, bool&) -> FXWindow* {
         // The parent is a pane made by MenuPane or by an enclosing cascade. createWidget returns
         // the cascade's new pane, so nested items land in it.
         if (dynamic_cast<FXPopup*>(parent) == nullptr) {
             builder.log(0, "MenuCascade must be placed under FXPopup\n");
             return nullptr;
         }
         FXMenuPane* pane = builder.makeMenuPane(parent);
         return new FXMenuCascade(parent, FXWindowBuilder::headerText(element, true), nullptr, pane);
     }},
    {"MenuCommand", SIMPLE(new FXMenuCommand(parent, FXWindowBuilder::headerText(element, false)))},
    {"MenuCheck", SIMPLE(new FXMenuCheck(parent, FXWindowBuilder::headerText(element, false)))},
    {"MenuRadio", SIMPLE(new FXMenuRadio(parent, FXWindowBuilder::headerText(element, false)))},
    {"MenuSeparator", SIMPLE(new FXMenuSeparator(parent))},
    {"OptionMenu",
     [](FXWindowBuilder& builder, FXComposite* parent, const XMLElement*, bool&) -> FXWindow* {
         // createWidget returns the popup rather than the option menu, so the Option children are
         // built inside it.
         return new FXOptionMenu(parent, builder.makePopup(parent));
     }},
    {"Option", SIMPLE(new FXOption(parent, captionText(element)))},
    {"MenuButton",
     [](FXWindowBuilder& builder, FXComposite* parent, const XMLElement*, bool&) -> FXWindow* {
         return new FXMenuButton(parent, FXString(), nullptr, builder.makePopup(parent));
     }},
    {"Calendar", SIMPLE(new FXCalendar(parent))},
    {"ColorSelector", SIMPLE(new FXColorSelector(parent))},
    {"ComboBox", makeComboBox},
    {"DockSite", SIMPLE(new FXDockSite(parent))},
    {"DirSelector", SIMPLE(new FXDirSelector(parent))},
    {"FileSelector", SIMPLE(new FXFileSelector(parent))},
    {"FontSelector", SIMPLE(new FXFontSelector(parent))},
    {"GroupBox", SIMPLE(new FXGroupBox(parent, FXWindowBuilder::headerText(element, true)))},
    {"HorizontalFrame", SIMPLE(new FXHorizontalFrame(parent))},
    {"ListBox", makeListBox},
    {"Matrix", SIMPLE(new FXMatrix(parent))},
    {"RealSpinner", SIMPLE(new FXRealSpinner(parent, 2))},
    {"Spinner", SIMPLE(new FXSpinner(parent, 2))},
    {"Spring", SIMPLE(new FXSpring(parent))},
    {"Switcher", SIMPLE(new FXSwitcher(parent))},
    {"TabBar", SIMPLE(new FXTabBar(parent))},
    {"TreeListBox", SIMPLE(new FXTreeListBox(parent))},
    {"VerticalFrame", SIMPLE(new FXVerticalFrame(parent))},
    {"StatusBar", SIMPLE(new FXStatusBar(parent))},
    {"TabBook", SIMPLE(new FXTabBook(parent))},
    {"DirBox", SIMPLE(new FXDirBox(parent))},
    {"Shutter", makeShutter},
    {"Button", SIMPLE(new FXButton(parent, captionText(element)))},
    {"CheckButton", SIMPLE(new FXCheckButton(parent, captionText(element)))},
    {"RadioButton", SIMPLE(new FXRadioButton(parent, captionText(element)))},
    {"TabItem", makeTabItem},
    {"ToggleButton", SIMPLE(new FXToggleButton(parent, FXString(), FXString()))},
    {"TriStateButton", SIMPLE(new FXTriStateButton(parent, FXString(), FXString(), FXString()))},
    {"Picker", SIMPLE(new FXPicker(parent, captionText(element)))},
    {"HorizontalSeparator", SIMPLE(new FXHorizontalSeparator(parent))},
    {"VerticalSeparator", SIMPLE(new FXVerticalSeparator(parent))},
    {"BitmapView", SIMPLE(new FXBitmapView(parent, nullptr))},
    {"Console", SIMPLE(new FXConsole(parent))},
    {"FoldingList", SIMPLE(new FXFoldingList(parent))},
    {"IconList", SIMPLE(new FXIconList(parent))},
    {"FileList", SIMPLE(new FXFileList(parent))},
    {"ImageView", SIMPLE(new FXImageView(parent, nullptr))},
    {"List", SIMPLE(new FXList(parent))},
    {"ColorList", SIMPLE(new FXColorList(parent))},
    {"RulerView", SIMPLE(new FXRulerView(parent))},
    {"ScrollWindow", SIMPLE(new FXScrollWindow(parent))},
    {"Table", SIMPLE(new FXTable(parent))},
    {"Text", SIMPLE(new FXText(parent))},
    {"TreeList", makeTreeList},
    {"DirList", SIMPLE(new FXDirList(parent))},
    {"ListItem", makeListItem},
    {"ColorItem", makeColorItem},
};

#undef SIMPLE

// Only these root names make createWidget record the parent as the owner for later popups.
bool isRootName(const char* name) {
    return comparecase(name, "MainWindow") == 0 || comparecase(name, "DialogBox") == 0 ||
           comparecase(name, "Wizard") == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The factory

FXMenuPane* FXWindowBuilder::makeMenuPane(FXComposite* parent) {
    // Its owner follows ownerForPopups: the recorded top window, else the window being built, else
    // the parent's shell. keepShell lists it, so the builder's destructor deletes it, newest
    // first.
    FXMenuPane* pane = new FXMenuPane(ownerForPopups(parent));
    keepShell(pane);
    return pane;
}

FXPopup* FXWindowBuilder::makePopup(FXComposite* parent) {
    FXPopup* popup = new FXPopup(ownerForPopups(parent));
    keepShell(popup);
    return popup;
}

// Table names take precedence over the custom factory: a custom factory never sees an element
// listed in the table. A null result skips the styling, the id and the container lookup.
FXWindow* FXWindowBuilder::createWidget(FXComposite* parent, const XMLElement* element, bool& descend) {
    const char* name = element->Name();
    log(2, "creating %s\n", name);
    FXWindow* widget = nullptr;
    const ElementKind* kind = nullptr;
    for (const ElementKind& row : elementTable) {
        if (comparecase(name, row.name) == 0) {
            kind = &row;
            break;
        }
    }
    if (kind != nullptr) {
        // Set before the maker runs, so every popup made later in the walk is owned by this
        // parent.
        if (isRootName(name)) topWindow = parent;
        widget = kind->make(*this, parent, element, descend);
    } else if (customFactory != nullptr) {
        widget = customFactory->create(parent, element, this);
    }
    if (widget == nullptr) return nullptr;

    applyStyle(widget, element, nullptr);

    // Each element with an id takes the next number: after init with idBase 100, the first gets
    // selector 101 and the second 102. The name and number are recorded for nameOf.
    const char* id = element->Attribute("id");
    if (id != nullptr) {
        ++idCounter;
        widget->setTarget(target);
        widget->setSelector(static_cast<FXSelector>(idCounter));
        widgets.insert(std::make_pair(FXString(id), FXWidgetEntry{idCounter, widget}));
    }

    // Popups and containers take the element's children.
    if (FXMenuCascade* cascade = dynamic_cast<FXMenuCascade*>(widget)) return cascade->getMenu();
    // The id and style went to the widget itself; only the place for its children changes here, to
    // its popup or, for a wizard, its container.
    if (FXOptionMenu* option = dynamic_cast<FXOptionMenu*>(widget)) return option->getMenu();
    if (FXMenuButton* button = dynamic_cast<FXMenuButton*>(widget)) return button->getMenu();
    if (FXWizard* wizard = dynamic_cast<FXWizard*>(widget)) return wizard->getContainer();
    return widget;
}

// A floatable bar sits in the parent but has its own tool bar shell, which the builder keeps, to
// float in. A grip drags it between the two, with flags from the grip attribute (none when that is
// absent). Any other value of floatable gives a plain bar.
FXWindow* FXWindowBuilder::createMenuBar(FXComposite* parent, const XMLElement* element) {
    const char* floatable = element->Attribute("floatable");
    if (floatable != nullptr && parseBool(floatable)) {
        FXToolBarShell* shell =
            new FXToolBarShell(parent, FRAME_RAISED | DECOR_SHRINKABLE | DECOR_STRETCHABLE, 0, 0, 0, 0, 4, 4);
        keepShell(shell);
        FXMenuBar* bar = new FXMenuBar(parent, shell, LAYOUT_FILL_X, 0, 0, 0, 0, 3, 3, 2, 2, 4, 4);
        const char* grip = element->Attribute("grip");
        FXuint gripOptions = grip != nullptr ? parseFlags(grip, menuBarGripFlags) : 0;
        new FXToolBarGrip(bar, bar, FXMenuBar::ID_TOOLBARGRIP, gripOptions);
        return bar;
    }
    return new FXMenuBar(parent, static_cast<FXuint>(0), 0, 0, 0, 0, 3, 3, 2, 2, 4, 4);
}

// Each ShutterItem child becomes an item, titled by its header. A fresh visitor rooted at the item
// walks the child: the ShutterItem element itself stands for the item, so its children are built
// inside it.
FXWindow* FXWindowBuilder::createShutter(FXComposite* parent, const XMLElement* element) {
    FXShutter* shutter = new FXShutter(parent);
    for (const XMLElement* child = element->FirstChildElement("ShutterItem"); child != nullptr;
         child = child->NextSiblingElement("ShutterItem")) {
        FXShutterItem* item = new FXShutterItem(shutter, headerText(child, true));
        FXWindowBuilderVisitor visitor(this, item);
        child->Accept(&visitor);
    }
    return shutter;
}

// Only the style bits inside the mask are taken from the attribute; the rest keep the list's
// current value. The style is set only when it actually changes.
FXWindow* FXWindowBuilder::createTreeList(FXComposite* parent, const XMLElement* element) {
    FXTreeList* list = new FXTreeList(parent);
    const char* style = element->Attribute("style");
    if (style != nullptr) {
        const FXuint mask = 0x3F00000;
        FXuint old = list->getListStyle();
        FXuint updated = (old & ~mask) | (parseFlags(style, treeListStyleFlags) & mask);
        if (updated != old) list->setListStyle(updated);
    }
    for (const XMLElement* child = element->FirstChildElement("TreeItem"); child != nullptr;
         child = child->NextSiblingElement("TreeItem")) {
        createTreeItem(list, nullptr, child);
    }
    return list;
}

// Recursive and depth-first: an item's children are appended before its own is_opened is applied.
// updateItem then redraws the item in its new state.
void FXWindowBuilder::createTreeItem(FXTreeList* list, FXTreeItem* parentItem, const XMLElement* element) {
    FXTreeItem* item = list->appendItem(parentItem, headerText(element, true));
    if (const char* open = element->Attribute("icon_open")) list->setItemOpenIcon(item, loadIcon(open));
    if (const char* closed = element->Attribute("icon_close")) list->setItemClosedIcon(item, loadIcon(closed));
    for (const XMLElement* child = element->FirstChildElement("TreeItem"); child != nullptr;
         child = child->NextSiblingElement("TreeItem")) {
        createTreeItem(list, item, child);
    }
    if (const char* opened = element->Attribute("is_opened")) {
        item->setOpened(parseBool(opened));
        list->updateItem(item);
    }
}

// The item starts with colour 0 and takes a parsed colour only when the color attribute is
// present.
void FXWindowBuilder::createColorItem(FXComposite* parent, const XMLElement* element) {
    FXColorList* list = dynamic_cast<FXColorList*>(parent);
    if (list == nullptr) throw FXFatalException("ColorItem widget must be placed under ColorList widget.");
    FXint index = list->appendItem(headerText(element, true), 0);
    setItemIcon(list, index, element);
    if (const char* color = element->Attribute("color")) list->setItemColor(index, parseColor(color));
}

// FALSE tells the list it does not own the icon, so the list never deletes it.
void FXWindowBuilder::setItemIcon(FXList* list, FXint index, const XMLElement* element) {
    if (const char* icon = element->Attribute("icon")) list->setItemIcon(index, loadIcon(icon), FALSE);
}
