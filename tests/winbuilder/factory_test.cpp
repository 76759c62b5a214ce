// The layout language without a display: which widget each element makes,
// where its children go, how ids name widgets, and the nesting rules.
#include "fxcalendar.h"
#include "fxfatalexception.h"
#include "fxwindowbuilder.h"
#include "support.h"

#include <FXColorList.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Fixture over LayoutTest that adds a one-call lookup of a widget by its id in the fixture's
// builder, so each check can name widgets the way the layout does.
class Factory : public LayoutTest {
  protected:
    // The pointer starts null and the bool from findWidget is dropped. An id that is unknown, or
    // that the builder resolves to no widget, therefore comes back as null, which the tests
    // compare against directly.
    FXWindow* named(const char* name) {
        FXWindow* widget = nullptr;
        builder.findWidget(name, widget);
        return widget;
    }
};

// One row of the element table: the element name as written in a layout, and the class name
// getClassName must report for the widget that element makes.
struct ElementCase {
    const char* element;
    const char* foxClass;
};

// Every element that makes a widget of its own directly in its parent.
const ElementCase plainElements[] = {
    {"Canvas", "FXCanvas"},
    {"DragCorner", "FXDragCorner"},
    {"Frame", "FXFrame"},
    {"ScrollBar", "FXScrollBar"},
    {"ScrollCorner", "FXScrollCorner"},
    {"FourSplitter", "FX4Splitter"},
    {"Packer", "FXPacker"},
    {"Splitter", "FXSplitter"},
    {"SevenSegment", "FX7Segment"},
    {"ArrowButton", "FXArrowButton"},
    {"BitmapFrame", "FXBitmapFrame"},
    {"ColorBar", "FXColorBar"},
    {"ColorRing", "FXColorRing"},
    {"ColorWell", "FXColorWell"},
    {"ColorWheel", "FXColorWheel"},
    {"Dial", "FXDial"},
    {"GradientBar", "FXGradientBar"},
    {"Header", "FXHeader"},
    {"ImageFrame", "FXImageFrame"},
    {"Knob", "FXKnob"},
    {"Label", "FXLabel"},
    {"ProgressBar", "FXProgressBar"},
    {"RealSlider", "FXRealSliderCompat"},  // FOX 1.6's, with a granularity
    {"Ruler", "FXRuler"},
    {"Separator", "FXSeparator"},
    {"Slider", "FXSlider"},
    {"StatusLine", "FXStatusLine"},
    {"TextField", "FXTextField"},
    {"ToolBarTab", "FXToolBarTab"},
    {"MenuBar", "FXMenuBar"},
    {"ColorSelector", "FXColorSelector"},
    {"ComboBox", "FXComboBox"},
    {"DockSite", "FXDockSite"},
    {"DirSelector", "FXDirSelector"},
    {"FileSelector", "FXFileSelector"},
    {"FontSelector", "FXFontSelector"},
    {"GroupBox", "FXGroupBox"},
    {"HorizontalFrame", "FXHorizontalFrame"},
    {"ListBox", "FXListBox"},
    {"Matrix", "FXMatrix"},
    {"RealSpinner", "FXRealSpinner"},
    {"Spinner", "FXSpinner"},
    {"Spring", "FXSpring"},
    {"Switcher", "FXSwitcher"},
    {"TabBar", "FXTabBar"},
    {"TreeListBox", "FXTreeListBox"},
    {"VerticalFrame", "FXVerticalFrame"},
    {"StatusBar", "FXStatusBar"},
    {"TabBook", "FXTabBook"},
    {"DirBox", "FXDirBox"},
    {"Shutter", "FXShutter"},
    {"Button", "FXButton"},
    {"CheckButton", "FXCheckButton"},
    {"RadioButton", "FXRadioButton"},
    {"ToggleButton", "FXToggleButton"},
    {"TriStateButton", "FXTriStateButton"},
    {"Picker", "FXPicker"},
    {"HorizontalSeparator", "FXHorizontalSeparator"},
    {"VerticalSeparator", "FXVerticalSeparator"},
    {"BitmapView", "FXBitmapView"},
    {"FoldingList", "FXFoldingList"},
    {"IconList", "FXIconList"},
    {"FileList", "FXFileList"},
    {"ImageView", "FXImageView"},
    {"List", "FXList"},
    {"ColorList", "FXColorList"},
    {"RulerView", "FXRulerView"},
    {"ScrollWindow", "FXScrollWindow"},
    {"Table", "FXTable"},
    {"Text", "FXText"},
    {"TreeList", "FXTreeList"},
    {"DirList", "FXDirList"},
    {"CalendarView", "FXCalendarView"},
    {"Gauge", "FXGauge"},
    {"RangeSlider", "FXRangeSlider"},
    {"Calendar", "FXCalendar"},
    {"Console", "FXConsole"},
};

// Upper-cases a copy of the text. Each char goes through unsigned char first, because std::toupper
// on a negative char value is undefined. For example, "ScrollBar" becomes "SCROLLBAR".
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Builds every table element as a direct child of the main window in one layout, with ids w0, w1,
// and so on in table order. It then checks each widget's class, parent, target and message id, so
// the row order here fixes the expected selectors.
TEST_F(Factory, EveryElementMakesItsFoxClassInItsParentWhateverTheCase) {
    std::string xml = "<MainWindow>";
    int n = 0;
    for (const ElementCase& c : plainElements) {
        // Even rows keep their spelling and odd rows are fully upper-cased, so one build proves
        // that element names match whatever their case. For example, row 0 stays "Canvas" and row
        // 1 becomes "DRAGCORNER".
        std::string element = (n % 2 == 0) ? c.element : upper(c.element);
        xml += "<" + element + " id=\"w" + std::to_string(n++) + "\"/>";
    }
    xml += "</MainWindow>";
    build(xml);
    n = 0;
    for (const ElementCase& c : plainElements) {
        std::string name = "w" + std::to_string(n);
        FXWindow* widget = named(name.c_str());
        ASSERT_NE(widget, nullptr) << c.element;
        EXPECT_STREQ(widget->getClassName(), c.foxClass) << c.element;
        // The class name is FXRealSliderCompat, and the widget must also count as an FXRealSlider,
        // so code that casts to the FOX slider still works.
        if (std::string(c.element) == "RealSlider") {
            EXPECT_TRUE(widget->isMemberOf(FXMETACLASS(FXRealSlider)));
        }
        EXPECT_EQ(widget->getParent(), window) << c.element;
        EXPECT_EQ(widget->getTarget(), window) << c.element;
        // Message ids follow document order from 80. So w0 has selector 80, w1 has 81, and w10 has
        // 90; n counts rows that were already checked.
        EXPECT_EQ(widget->getSelector(), static_cast<FXSelector>(80 + n)) << c.element;
        ++n;
    }
}

// Checks the style, padding and column values that the builder's widgets carry when the layout
// gives no attributes. Other layouts are sized on these values, so changing a default constructor
// argument shows up here.
TEST_F(Factory, ConstructorDefaultsTheLayoutsRelyOn) {
    build(
        "<MainWindow><Frame id=\"frame\"/><Button id=\"button\" text=\"b\"/><TextField id=\"field\"/>"
        "<ComboBox id=\"combo\"/><ColorList id=\"colors\"/><StatusBar id=\"status\"/>"
        "<VerticalSeparator id=\"vsep\"/><Spinner id=\"spin\"/></MainWindow>");
    auto* frame = dynamic_cast<FXFrame*>(named("frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameStyle(), static_cast<FXuint>(FRAME_SUNKEN | FRAME_THICK));
    EXPECT_EQ(frame->getPadLeft(), 2);
    auto* button = dynamic_cast<FXButton*>(named("button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getFrameStyle(), static_cast<FXuint>(FRAME_RAISED | FRAME_THICK));
    EXPECT_EQ(button->getIconPosition(), static_cast<FXuint>(ICON_BEFORE_TEXT));
    EXPECT_EQ(dynamic_cast<FXTextField*>(named("field"))->getNumColumns(), 2);
    EXPECT_EQ(dynamic_cast<FXComboBox*>(named("combo"))->getNumColumns(), 10);
    // Only the browse-select bit is compared, so other list style bits the colour list sets do not
    // affect the check.
    EXPECT_EQ(dynamic_cast<FXColorList*>(named("colors"))->getListStyle() & LIST_BROWSESELECT,
              static_cast<FXuint>(LIST_BROWSESELECT));
    auto* status = dynamic_cast<FXStatusBar*>(named("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getPadLeft(), 3);
    EXPECT_EQ(status->getPadTop(), 2);
    EXPECT_EQ(status->getHSpacing(), 4);
    EXPECT_TRUE(named("vsep")->getLayoutHints() & LAYOUT_FILL_Y);
    EXPECT_EQ(dynamic_cast<FXSpinner*>(named("spin"))->getNumColumns(), 2);
}

// The calendar is a packer: its children are built into it, after its own
// title and day grid.
TEST_F(Factory, ACalendarTakesChildrenAfterItsOwnParts) {
    // The inner Button must come out as the calendar's child, not the main window's.
    build("<MainWindow><Calendar id=\"c\"><Button id=\"inner\"/></Calendar></MainWindow>");
    auto* calendar = dynamic_cast<FXCalendar*>(named("c"));
    ASSERT_NE(calendar, nullptr);
    // The calendar's own title frame is its first child and the day view follows it, so any child
    // from the layout can only come after these two.
    EXPECT_EQ(calendar->getFirst(), calendar->getTitleFrame());
    EXPECT_EQ(calendar->getTitleFrame()->getNext(), calendar->getCalendarView());
    ASSERT_NE(named("inner"), nullptr);
    EXPECT_EQ(named("inner")->getParent(), calendar);
}

// An unknown element is logged as being created, but no widget is made and no id is registered.
// Its Button child is never visited, so the Label is the window's only child.
TEST_F(Factory, UnknownElementsCreateNothingAndTheirSubtreeIsSkipped) {
    std::string trace =
        buildAndTrace("<MainWindow><Gadget id=\"g\"><Button id=\"inside\"/></Gadget><Label id=\"l\"/></MainWindow>");
    EXPECT_EQ(named("g"), nullptr);
    EXPECT_EQ(named("inside"), nullptr);
    EXPECT_EQ(window->numChildren(), 1);
    // The trace line shows the element was reached and then rejected, rather than never seen.
    EXPECT_NE(trace.find("creating Gadget\n"), std::string::npos);
}

// Test factory that knows only the element "Gadget" and makes a label with fixed text in the given
// parent. For any other name it returns null, which leaves that element unknown.
class LabelFactory : public FXWidgetFactory {
public:
    FXWindow* create(FXComposite* parent, const tinyxml2::XMLElement* element, FXWindowBuilder*) override {
        if (std::string(element->Name()) != "Gadget") return nullptr;
        return new FXLabel(parent, "gadget");
    }
};

TEST_F(Factory, ACustomFactoryMakesTheElementsTheBuilderDoesNotKnow) {
    // The builder asks this factory for elements it cannot make itself; "Widget" below stays
    // unmade because this factory also returns null for it.
    builder.setCustomFactory(new LabelFactory, true);
    build("<MainWindow><Gadget id=\"g\"/><Widget id=\"w\"/></MainWindow>");
    auto* label = dynamic_cast<FXLabel*>(named("g"));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getText().text(), "gadget");
    // The builder gives a factory-made widget the same target as one of its own, so the id wiring
    // does not depend on who made the widget.
    EXPECT_EQ(label->getTarget(), window);
    EXPECT_EQ(named("w"), nullptr);
}

// Covers where a widget's text comes from: the text attribute, the element content, escapes in
// attributes, and headers on group boxes and menu entries. The expected strings differ per element
// kind.
TEST_F(Factory, CaptionAndHeaderTexts) {
    build(
        "<MainWindow>"
        "<Label id=\"tab\" text=\"A\\tB\"/>"
        "<Label id=\"both\" text=\"attribute\">content</Label>"
        "<Label id=\"content\">content &lt; more</Label>"
        "<Label id=\"comment\"><!-- note -->text after</Label>"
        "<TextField id=\"field\" text=\"typed\"/>"
        "<GroupBox id=\"group\" header=\"G\\x41\"/>"
        "<MenuBar><MenuPane header=\"raw\\t\"><MenuCommand id=\"command\" header=\"A\\tB\"/>"
        "<MenuCascade id=\"cascade\" header=\"C\\tD\"/></MenuPane></MenuBar>"
        "</MainWindow>");
    auto* tab = dynamic_cast<FXLabel*>(named("tab"));
    ASSERT_NE(tab, nullptr);
    // The escape becomes a tab: FOX's constructor splits the text at it, then
    // the label's "text" property sets the whole text, tab included.
    EXPECT_STREQ(tab->getText().text(), "A\tB");
    // When both the attribute and the content are present, the attribute wins.
    EXPECT_STREQ(dynamic_cast<FXLabel*>(named("both"))->getText().text(), "attribute");
    // Content is read after XML entity decoding, so &lt; arrives as "<".
    EXPECT_STREQ(dynamic_cast<FXLabel*>(named("content"))->getText().text(), "content < more");
    // A comment as the first node hides the text after it: the label ends up with empty text, not
    // "text after".
    EXPECT_STREQ(dynamic_cast<FXLabel*>(named("comment"))->getText().text(), "");
    EXPECT_STREQ(dynamic_cast<FXTextField*>(named("field"))->getText().text(), "typed");
    // "\x41" in the header is converted, so "G\x41" becomes "GA".
    EXPECT_STREQ(dynamic_cast<FXGroupBox*>(named("group"))->getText().text(), "GA");
    // Menu entries keep the header as written.
    EXPECT_STREQ(dynamic_cast<FXMenuCommand*>(named("command"))->getText().text(), "A\\tB");
    // A cascade's header has its escapes converted: FOX then splits it at the tab.
    auto* cascade = dynamic_cast<FXMenuCascade*>(named("cascade"));
    ASSERT_NE(cascade, nullptr);
    EXPECT_STREQ(cascade->getText().text(), "C");
}

// createWidget also works after build, on an element that was never linked into the parsed tree.
// The widget goes into the given parent, and descend is passed by reference for the builder to
// set.
TEST_F(Factory, ARunTimeElementOfTheDocumentMakesALabel) {
    build("<MainWindow><VerticalFrame id=\"box\"/></MainWindow>");
    tinyxml2::XMLElement* element = builder.layout().NewElement("Label");
    element->SetText("added later");
    bool descend = true;
    FXWindow* widget = builder.createWidget(dynamic_cast<FXComposite*>(named("box")), element, descend);
    // The node is deleted before the label is checked, so the label's text must not depend on the
    // element still existing.
    builder.layout().DeleteNode(element);
    auto* label = dynamic_cast<FXLabel*>(widget);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getText().text(), "added later");
    EXPECT_EQ(label->getParent(), named("box"));
}

// A Button's child element is not built, so the only child of the window is the button itself.
TEST_F(Factory, SimpleWidgetsNeverTakeChildren) {
    build("<MainWindow><Button id=\"b\"><Label id=\"inner\"/></Button></MainWindow>");
    EXPECT_EQ(named("inner"), nullptr);
    EXPECT_EQ(window->numChildren(), 1);
}

// Combo and list boxes read their own item elements instead of building them as widgets. Items
// take text from the attribute or the content, escapes are converted, and a non-item child is
// skipped.
TEST_F(Factory, ItemsOfComboAndListBoxesAreReadByTheBox) {
    build(
        "<MainWindow>"
        "<ComboBox id=\"combo\"><ComboBoxItem text=\"one\"/><ComboBoxItem>two</ComboBoxItem>"
        "<VerticalFrame id=\"ignored\"/><ComboBoxItem text=\"th\\x72ee\"/></ComboBox>"
        "<ListBox id=\"list\"><ListItem header=\"a\\x41\" icon=\"pixel.png\"/><ListItem header=\"b\" icon=\"none.png\"/>"
        "<ListItem header=\"c\"/></ListBox>"
        "</MainWindow>");
    auto* combo = dynamic_cast<FXComboBox*>(named("combo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->getNumItems(), 3);
    EXPECT_STREQ(combo->getItem(0).text(), "one");
    EXPECT_STREQ(combo->getItem(1).text(), "two");
    // "th\x72ee" is unescaped to "three".
    EXPECT_STREQ(combo->getItem(2).text(), "three");
    EXPECT_EQ(named("ignored"), nullptr);
    auto* list = dynamic_cast<FXListBox*>(named("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getNumItems(), 3);
    EXPECT_STREQ(list->getItemText(0).text(), "aA");
    ASSERT_NE(list->getItemIcon(0), nullptr);
    // An icon file that loads gives an icon of the matching image class. A file that does not
    // load, or no icon attribute, leaves the item without an icon.
    EXPECT_STREQ(list->getItemIcon(0)->getClassName(), "FXPNGIcon");
    EXPECT_EQ(list->getItemIcon(1), nullptr);
    EXPECT_EQ(list->getItemIcon(2), nullptr);
    // Items make no windows of their own, so the window holds just the two boxes.
    EXPECT_EQ(window->numChildren(), 2);
}

// List items convert escapes, so "x\ty" holds a real tab. A colour list takes both plain list
// items and colour items in order, four items in all here.
TEST_F(Factory, ListAndColorItemsBelongToTheirLists) {
    build(
        "<MainWindow><List id=\"list\"><ListItem header=\"x\\ty\" icon=\"pixel.gif\"/></List>"
        "<ColorList id=\"colors\"><ListItem header=\"plain\"/><ColorItem header=\"red\" color=\"#ff0000\"/>"
        "<ColorItem header=\"none\" color=\"nosuch\"/><ColorItem header=\"unset\"/></ColorList></MainWindow>");
    auto* list = dynamic_cast<FXList*>(named("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getNumItems(), 1);
    EXPECT_STREQ(list->getItemText(0).text(), "x\ty");
    EXPECT_NE(list->getItemIcon(0), nullptr);
    auto* colors = dynamic_cast<FXColorList*>(named("colors"));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->getNumItems(), 4);
    EXPECT_EQ(colors->getItemColor(1), FXRGB(255, 0, 0));
    // An unknown colour name gives 0, the same as a colour item with no colour attribute.
    EXPECT_EQ(colors->getItemColor(2), 0u);
    EXPECT_EQ(colors->getItemColor(3), 0u);
}

// A misplaced-item layout paired with the exact exception text it must raise.
struct MisplacedItem {
    const char* layout;
    const char* message;
};

// An item under the wrong list kind is a fatal error: build throws FXFatalException with a fixed
// message instead of skipping the item.
TEST_F(Factory, AnItemOutsideItsListEndsTheBuild) {
    const MisplacedItem cases[] = {
        {"<MainWindow><VerticalFrame><ListItem header=\"x\"/></VerticalFrame></MainWindow>",
         "ListItem widget must be placed under List widget."},
        {"<MainWindow><List><ColorItem header=\"x\"/></List></MainWindow>",
         "ColorItem widget must be placed under ColorList widget."},
    };
    for (const MisplacedItem& c : cases) {
        // Each case gets its own builder, so names registered by one case cannot leak into the
        // next or into the fixture's builder.
        FXWindowBuilder fresh;
        fresh.init(testApp(), window, 79);
        ASSERT_EQ(fresh.layout().Parse(c.layout), tinyxml2::XML_SUCCESS);
        try {
            fresh.build(window);
            // Reached only if build returns normally, which this test counts as a failure.
            ADD_FAILURE() << "no exception for " << c.layout;
        } catch (const FXFatalException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A misplaced menu or tab layout paired with the line it must write to the trace.
struct MisplacedMenu {
    const char* layout;
    const char* line;
};

// Unlike misplaced list items, a misplaced menu pane, cascade or tab item is only logged. The
// element and its subtree are skipped, so the id "c" inside each one is never registered.
TEST_F(Factory, MisplacedMenusAndTabsAreLoggedAndSkipped) {
    const MisplacedMenu cases[] = {
        {"<MainWindow><VerticalFrame><MenuPane header=\"File\"><MenuCommand id=\"c\"/></MenuPane>"
         "</VerticalFrame></MainWindow>",
         "MenuPane must be placed under MenuBar\n"},
        {"<MainWindow><MenuBar><MenuCascade header=\"More\"><MenuCommand id=\"c\"/></MenuCascade></MenuBar>"
         "</MainWindow>",
         "MenuCascade must be placed under FXPopup\n"},
        {"<MainWindow><HorizontalFrame><TabItem id=\"c\" text=\"t\"/></HorizontalFrame></MainWindow>",
         "Error: TabItem should be placed under TabBar tag\n"},
    };
    for (const MisplacedMenu& c : cases) {
        // A separate main window per case keeps the skipped menus away from the fixture's window;
        // it is deleted at the end of each pass.
        FXMainWindow* other = new FXMainWindow(testApp(), "other");
        FXWindowBuilder fresh;
        fresh.init(testApp(), other, 79);
        ASSERT_EQ(fresh.layout().Parse(c.layout), tinyxml2::XML_SUCCESS);
        // Errors print at the lowest verbosity.
        std::string trace = captureTrace([&] { fresh.build(other); });
        EXPECT_NE(trace.find(c.line), std::string::npos) << c.layout << "\n" << trace;
        FXWindow* widget = nullptr;
        EXPECT_FALSE(fresh.findWidget("c", widget)) << c.layout;
        delete other;
    }
}

// Tab items are made in both tab books and tab bars. A page frame after a tab item in a book still
// becomes the book's child.
TEST_F(Factory, TabItemsGoIntoTabBooksAndBars) {
    build(
        "<MainWindow><TabBook id=\"book\"><TabItem id=\"t1\" text=\"First\"/><VerticalFrame id=\"page\"/>"
        "</TabBook><TabBar id=\"bar\"><TabItem id=\"t2\" text=\"Second\"/></TabBar></MainWindow>");
    auto* first = dynamic_cast<FXTabItem*>(named("t1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), named("book"));
    EXPECT_STREQ(first->getText().text(), "First");
    EXPECT_EQ(named("page")->getParent(), named("book"));
    ASSERT_NE(named("t2"), nullptr);
    EXPECT_EQ(named("t2")->getParent(), named("bar"));
}

TEST_F(Factory, MenusPopupsAndTheirOwner) {
    // A main window has no owner: its popups belong to the window itself.
    build(
        "<MainWindow><MenuBar id=\"bar\"><MenuPane id=\"file\" header=\"File\"><MenuCommand id=\"open\" header=\"Open\"/>"
        "<MenuCascade id=\"recent\" header=\"Recent\"><MenuCheck id=\"one\" header=\"One\"/></MenuCascade>"
        "<MenuSeparator/><MenuRadio id=\"radio\" header=\"R\"/></MenuPane></MenuBar>"
        "<MenuButton id=\"menu\"><MenuCommand id=\"m1\"/><MenuCommand id=\"m2\"/></MenuButton>"
        "<OptionMenu id=\"options\"><Option id=\"o1\" text=\"First\"/><Option id=\"o2\" text=\"Second\"/></OptionMenu>"
        "</MainWindow>");
    // With a main window at the root, the builder uses the window itself as the owner for every
    // popup it makes.
    EXPECT_EQ(builder.popupOwner(), window);
    auto* file = dynamic_cast<FXMenuPane*>(named("file"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getOwner(), window);
    // A MenuPane under a MenuBar also adds an FXMenuTitle to the bar. The title carries the pane's
    // header and opens the pane, while the pane's id names the pane, not the title.
    auto* title = dynamic_cast<FXMenuTitle*>(named("bar")->getFirst());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->getText().text(), "File");
    EXPECT_EQ(title->getMenu(), file);
    EXPECT_EQ(named("open")->getParent(), file);
    // The id names the cascade; its children go into the cascade's pane.
    auto* cascade = dynamic_cast<FXMenuCascade*>(named("recent"));
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->getParent(), file);
    FXPopup* recent = cascade->getMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->getClassName(), "FXMenuPane");
    EXPECT_EQ(recent->getOwner(), window);
    EXPECT_EQ(named("one")->getParent(), recent);
    EXPECT_EQ(named("radio")->getParent(), file);
    // The pane holds four children: open, the cascade, the separator and the radio. The check item
    // went into the cascade's own pane.
    EXPECT_EQ(file->numChildren(), 4);

    auto* button = dynamic_cast<FXMenuButton*>(named("menu"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParent(), window);
    EXPECT_EQ(button->getMenu()->getOwner(), window);
    EXPECT_EQ(named("m1")->getParent(), button->getMenu());
    // A MenuButton gets a popup of its own, and its commands go there rather than into the button
    // or the window.
    EXPECT_EQ(button->getMenu()->numChildren(), 2);

    auto* options = dynamic_cast<FXOptionMenu*>(named("options"));
    ASSERT_NE(options, nullptr);
    // Options likewise go into the option menu's popup.
    EXPECT_EQ(named("o2")->getParent(), options->getMenu());
    EXPECT_STREQ(dynamic_cast<FXOption*>(named("o2"))->getText().text(), "Second");
}

// A menu command with an accelerator puts it in its owner window's table,
// and takes it out again when the builder deletes the pane that holds it:
// while the window is still there, as the program's windows are torn down.
TEST_F(Factory, AnAcceleratedMenuCommandIsInTheWindowsTableForItsLife) {
    // &#9; is the XML entity for a tab, so the header reads "Open", a tab, then "Ctrl-O", which
    // FOX splits into the label and the accelerator text.
    build(
        "<MainWindow><MenuBar><MenuPane header=\"File\"><MenuCommand id=\"open\" header=\"Open&#9;Ctrl-O\"/>"
        "</MenuPane></MenuBar></MainWindow>");
    auto* open = dynamic_cast<FXMenuCommand*>(named("open"));
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open->getAccelText().text(), "Ctrl-O");
    ASSERT_NE(window->getAccelTable(), nullptr);
    // The accelerator is registered in the main window's table.
    EXPECT_TRUE(window->getAccelTable()->hasAccel(parseAccel("Ctrl-O")));
}

// With a frame as the root element, the frame is built inside the window the builder was given.
// There is no owner to report, but panes and menu-button popups still end up owned by that window.
TEST_F(Factory, ARootThatIsNotAWindowNameStillGivesPopupsAnOwner) {
    build(
        "<VerticalFrame id=\"root\"><MenuBar><MenuPane id=\"pane\" header=\"P\"/></MenuBar>"
        "<MenuButton id=\"mb\"/></VerticalFrame>");
    EXPECT_EQ(named("root")->getParent(), window);
    EXPECT_EQ(builder.popupOwner(), nullptr);  // the main window has no owner
    ASSERT_NE(named("pane"), nullptr);
    EXPECT_EQ(named("pane")->getOwner(), window);
    EXPECT_EQ(dynamic_cast<FXMenuButton*>(named("mb"))->getMenu()->getOwner(), window);
}

// A floatable bar gets a grip as its first child, a tool-bar shell to float in, and fill-x layout.
// "1" and "True" enable floating; "no" does not.
TEST_F(Factory, FloatableMenuBarsGetAShellAndAGrip) {
    build(
        "<MainWindow><MenuBar id=\"floating\" floatable=\"1\" grip=\"Double\"/>"
        "<MenuBar id=\"plain\" floatable=\"no\"/><MenuBar id=\"single\" floatable=\"True\"/></MainWindow>");
    auto* floating = dynamic_cast<FXMenuBar*>(named("floating"));
    ASSERT_NE(floating, nullptr);
    auto* grip = dynamic_cast<FXToolBarGrip*>(floating->getFirst());
    ASSERT_NE(grip, nullptr);
    // grip="Double" asks for the double-bar grip; the bar without that attribute gets the single
    // grip.
    EXPECT_TRUE(grip->isDoubleBar());
    // The grip's messages go to the bar it drags, and the window is where the bar docks back.
    EXPECT_EQ(grip->getTarget(), floating);
    EXPECT_EQ(floating->getDryDock(), window);
    ASSERT_NE(floating->getWetDock(), nullptr);
    EXPECT_STREQ(floating->getWetDock()->getClassName(), "FXToolBarShell");
    EXPECT_TRUE(floating->getLayoutHints() & LAYOUT_FILL_X);

    auto* plain = dynamic_cast<FXMenuBar*>(named("plain"));
    ASSERT_NE(plain, nullptr);
    // A bar that does not float has no grip, no shell and no added fill-x.
    EXPECT_EQ(plain->getFirst(), nullptr);
    EXPECT_EQ(plain->getWetDock(), nullptr);
    EXPECT_FALSE(plain->getLayoutHints() & LAYOUT_FILL_X);

    auto* single = dynamic_cast<FXToolBarGrip*>(named("single")->getFirst());
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->isDoubleBar());
}

TEST_F(Factory, TreeItemsBuildASubtreeAndShowTheirOpenIcon) {
    // The style attribute lists several names separated by commas, and they combine into the list
    // style.
    build(
        "<MainWindow><TreeList id=\"tree\" style=\"SingleSelect, ShowLines\">"
        "<TreeItem header=\"root\" is_opened=\"True\" icon_open=\"pixel.png\" icon_close=\"pixel.gif\">"
        "<TreeItem header=\"child\\x31\"><TreeItem header=\"grandchild\"/></TreeItem>"
        "<TreeItem header=\"child2\" is_opened=\"0\"/></TreeItem>"
        "<TreeItem header=\"second\"/></TreeList></MainWindow>");
    auto* tree = dynamic_cast<FXTreeList*>(named("tree"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getListStyle() & 0x3F00000u, 0x900000u);
    // The count covers top-level items only: "root" and "second". The root's children are counted
    // on the root.
    EXPECT_EQ(tree->getNumItems(), 2);
    FXTreeItem* root = tree->getFirstItem();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getText().text(), "root");
    // is_opened="True" opens the item but does not expand it, so its children stay folded.
    EXPECT_TRUE(root->isOpened());
    EXPECT_FALSE(root->isExpanded());
    ASSERT_NE(root->getOpenIcon(), nullptr);
    // The open and closed icons load separately, each with the image class of its file.
    EXPECT_STREQ(root->getOpenIcon()->getClassName(), "FXPNGIcon");
    EXPECT_STREQ(root->getClosedIcon()->getClassName(), "FXGIFIcon");
    EXPECT_EQ(root->getNumChildren(), 2);
    // Nested TreeItem elements become child items, and "child\x31" is unescaped to "child1".
    EXPECT_STREQ(root->getFirst()->getText().text(), "child1");
    EXPECT_STREQ(root->getFirst()->getFirst()->getText().text(), "grandchild");
    // is_opened="0" leaves the item closed.
    EXPECT_FALSE(root->getLast()->isOpened());
}

// Inside a Shutter, each ShutterItem makes a shutter item with a button showing its header. The
// item's children from the layout are placed directly in the item.
TEST_F(Factory, ShutterItemsHoldTheirChildrenDirectly) {
    build(
        "<MainWindow><Shutter id=\"shutter\"><ShutterItem id=\"first\" header=\"One\"><Button id=\"b1\"/></ShutterItem>"
        "<ShutterItem header=\"Two\"><Label id=\"l2\"/></ShutterItem></Shutter>"
        "<VerticalFrame id=\"frame\"><ShutterItem id=\"transparent\"><Button id=\"b3\"/></ShutterItem></VerticalFrame>"
        "</MainWindow>");
    auto* shutter = dynamic_cast<FXShutter*>(named("shutter"));
    ASSERT_NE(shutter, nullptr);
    ASSERT_EQ(shutter->numChildren(), 2);
    auto* first = dynamic_cast<FXShutterItem*>(named("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), shutter);
    EXPECT_STREQ(first->getButton()->getText().text(), "One");
    EXPECT_EQ(named("b1")->getParent(), first);
    EXPECT_EQ(named("l2")->getParent(), shutter->childAtIndex(1));
    // Outside a shutter the element stands for the current parent.
    EXPECT_EQ(named("transparent"), named("frame"));
    EXPECT_EQ(named("b3")->getParent(), named("frame"));
    EXPECT_EQ(named("frame")->getTarget(), window);
}

// Uses a dialog root and a builder started at 63, so message ids count from 64. It also checks
// duplicate, empty and missing ids and the typed lookup.
TEST_F(Factory, IdsGiveMessageIdsInOrderAndTheFirstNameWins) {
    FXWindowBuilder dialog;
    dialog.init(testApp(), window, 63);
    ASSERT_EQ(dialog.layout().Parse("<DialogBox><Button id=\"ok\"/><Button id=\"ok\"/><Label id=\"\"/>"
                                    "<Label/></DialogBox>"),
              tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(dialog.build(window));
    FXWindow* first = window->childAtIndex(0);
    FXWindow* second = window->childAtIndex(1);
    FXWindow* emptyName = window->childAtIndex(2);
    FXWindow* unnamed = window->childAtIndex(3);
    EXPECT_EQ(first->getSelector(), 64u);
    // The second "ok" still gets its own selector and target; only the name stays with the first
    // widget.
    EXPECT_EQ(second->getSelector(), 65u);
    EXPECT_EQ(second->getTarget(), window);
    // An empty id still counts as an id: it takes the next selector, 66, and can be found under
    // "".
    EXPECT_EQ(emptyName->getSelector(), 66u);
    EXPECT_EQ(unnamed->getTarget(), nullptr);
    // An element with no id attribute gets no target and selector 0, and does not advance the
    // count, so lastId stays 66.
    EXPECT_EQ(unnamed->getSelector(), 0u);
    EXPECT_EQ(dialog.lastId(), 66);

    FXButton* ok = nullptr;
    EXPECT_TRUE(dialog.findWidget("ok", ok));
    EXPECT_EQ(ok, first);
    EXPECT_STREQ(dialog.nameOf(first).text(), "ok");
    EXPECT_STREQ(dialog.nameOf(second).text(), "");
    EXPECT_STREQ(dialog.nameOf(unnamed).text(), "");
    FXLabel* label = nullptr;
    EXPECT_TRUE(dialog.findWidget("", label));
    EXPECT_EQ(label, emptyName);
    // A registered name of another class: found, but no widget of that class.
    FXCheckButton* check = reinterpret_cast<FXCheckButton*>(1);
    EXPECT_TRUE(dialog.findWidget("ok", check));
    // The lookup is typed: the name exists, but the button is not a check button, so the result is
    // null.
    EXPECT_EQ(check, nullptr);
    // Names are case-sensitive, and a failed lookup also clears the output.
    EXPECT_FALSE(dialog.findWidget("OK", ok));
    EXPECT_EQ(ok, nullptr);
}

// An id on the root names the window itself and gives it the first selector, 80, so the first
// child starts at 81. The root element name matches in lower case too.
TEST_F(Factory, AnIdOnTheRootNamesTheWindowItself) {
    build("<mainwindow id=\"self\"><Label id=\"l\"/></mainwindow>");
    EXPECT_EQ(named("self"), window);
    EXPECT_EQ(window->getTarget(), window);
    EXPECT_EQ(window->getSelector(), 80u);
    EXPECT_EQ(named("l")->getSelector(), 81u);
}

// Only the first top-level element is built. The frame after it, and its children, create nothing
// and register no ids.
TEST_F(Factory, ASecondTopLevelElementCreatesNothing) {
    build("<MAINWINDOW><Label id=\"first\"/></MAINWINDOW><VerticalFrame id=\"second\"><Label id=\"x\"/></VerticalFrame>");
    EXPECT_NE(named("first"), nullptr);
    EXPECT_EQ(named("second"), nullptr);
    EXPECT_EQ(named("x"), nullptr);
    EXPECT_EQ(window->numChildren(), 1);
}

// A root element name below the top, here DialogBox, makes nothing and stands for its parent. Its
// children go into the frame, and the frame becomes the popup owner for menus made from then on.
TEST_F(Factory, RootNamesDeeperInTheTreeStandForTheirParent) {
    build(
        "<MainWindow><VerticalFrame id=\"frame\"><DialogBox><Label id=\"l\"/>"
        "<MenuButton id=\"mb\"/></DialogBox></VerticalFrame></MainWindow>");
    EXPECT_EQ(named("l")->getParent(), named("frame"));
    EXPECT_EQ(builder.popupOwner(), named("frame"));
    EXPECT_EQ(dynamic_cast<FXMenuButton*>(named("mb"))->getMenu()->getOwner(), named("frame"));
}

// A wizard root builds its children into the wizard's container, while the root's id still names
// the wizard. The builder starts at 62 and is given the wizard as the window to fill.
TEST_F(Factory, AWizardHandsOutItsPanelsForTheChildren) {
    FXWizard* wizard = new FXWizard(window, "wizard", nullptr);
    FXWindowBuilder pages;
    pages.init(testApp(), wizard, 62);
    ASSERT_EQ(pages.layout().Parse("<Wizard id=\"self\"><VerticalFrame id=\"page1\"/></Wizard>"),
              tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(pages.build(wizard));
    FXWindow* page = nullptr;
    ASSERT_TRUE(pages.findWidget("page1", page));
    EXPECT_EQ(page->getParent(), wizard->getContainer());
    // The id stays on the wizard itself.
    FXWindow* self = nullptr;
    ASSERT_TRUE(pages.findWidget("self", self));
    EXPECT_EQ(self, wizard);
    EXPECT_EQ(pages.popupOwner(), wizard);
    // The test deletes the wizard it created, along with the widgets built into it.
    delete wizard;
}

// Queues three deferred properties: an upper-case name, a shape file that does not exist, and a
// property that is not a shape. Applying twice leaves all three entries in the list, so applying
// does not drain it.
TEST_F(Factory, DeferredShapesAreAppliedOnceAndTheListStays) {
    build("<MainWindow><Label id=\"l\"/></MainWindow>");
    builder.deferProperty(window, "SHAPE", "pixel.png");
    builder.deferProperty(named("l"), "shape", "missing.png");
    builder.deferProperty(named("l"), "tip", "pixel.png");
    builder.applyDeferredProperties();
    builder.applyDeferredProperties();
    EXPECT_EQ(builder.deferred().size(), 3u);
    // The shape's icon is freed right away; the sanitizer pass checks it is
    // not freed again with the builder.
}

}  // namespace
