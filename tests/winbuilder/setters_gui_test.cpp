// Out-of-range values through the property setters, on widgets that are
// shown, laid out and painted afterwards: the program keeps running (FOX
// 1.6 ends it on some of these unless the setter refuses them).
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxsizedcolorwell.h"
#include "fxwindowbuilder.h"
#include "support.h"
#include "xtest_input.h"

#include <FX4Splitter.h>
#include <FX7Segment.h>
#include <FXArrowButton.h>
#include <FXBitmapFrame.h>
#include <FXColorBar.h>
#include <FXColorRing.h>
#include <FXColorWheel.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, ...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

// Numbers at and beyond the int limits, a ring far wider than any screen,
// reals beyond the float range, empty and unreadable texts.
const char* const extremes[] = {
    "-2147483648", "2147483647", "99999999999", "100000",  "-1",    "0", "1e999",
    "-1e999",      "",           ",,,",         "#zzzzzz", "Bogus",
};

struct ClassCase {
    const char* name;
    std::vector<const char*> properties;
    std::function<FXWindow*(FXComposite*)> make;
    std::function<void(FXWindowBuilder&, FXWindow*, const FXString&, const FXString&)> set;
};

template <class W>
std::function<void(FXWindowBuilder&, FXWindow*, const FXString&, const FXString&)>
setter(void (FXWindowBuilder::*member)(W*, const FXString&, const FXString&)) {
    return [member](FXWindowBuilder& builder, FXWindow* widget, const FXString& property,
                    const FXString& value) { (builder.*member)(static_cast<W*>(widget), property, value); };
}

// Sets every property of every class to every extreme value on a widget of
// its own, then creates, lays out and paints it in a shown window. With
// afterCreate the widget is created and painted once before the property is
// set, as on a window that is already on the screen.
void paintEach(FXApp* app, const std::vector<ClassCase>& classes, bool afterCreate = false) {
    FXMainWindow* window = new FXMainWindow(app, "extremes", nullptr, nullptr, DECOR_ALL, 0, 0, 200, 150);
    window->create();
    window->show(PLACEMENT_SCREEN);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    builder.setBasePath(FXString(dataFolder().c_str()));
    int painted = 0;
    for (const ClassCase& c : classes) {
        for (const char* property : c.properties) {
            for (const char* value : extremes) {
                SCOPED_TRACE(std::string(c.name) + "." + property + " = " + value);
                FXWindow* widget = c.make(window);
                if (afterCreate) {
                    widget->create();
                    window->layout();
                    app->runWhileEvents();
                }
                c.set(builder, widget, property, value);
                widget->create();
                window->layout();
                window->repaint();
                app->flush();
                app->runWhileEvents();
                delete widget;
                ++painted;
            }
        }
    }
    EXPECT_GT(painted, 0);
    delete window;
    app->runWhileEvents();
}

TEST(SettersOnDisplay, OutOfRangeValuesLeaveTheProgramRunning) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    const std::vector<ClassCase> classes = {
        {"Window",
         {"x", "y", "width", "height", "rect", "layout", "bgcolor", "disabled", "show", "hide"},
         [](FXComposite* p) {
             return new FXLabel(p, "label", nullptr, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
         },
         setter(&FXWindowBuilder::setWindowProperty)},
        {"Frame",
         {"border", "padding", "padding_left", "padding_top", "padding_right", "padding_bottom"},
         [](FXComposite* p) { return new FXFrame(p); },
         setter(&FXWindowBuilder::setFrameProperty)},
        {"Packer",
         {"border", "packing", "padding", "hspace", "vspace"},
         [](FXComposite* p) {
             FXPacker* packer = new FXPacker(p, LAYOUT_FILL);
             new FXLabel(packer, "a");
             new FXLabel(packer, "b");
             return packer;
         },
         setter(&FXWindowBuilder::setPackerProperty)},
        {"MenuCaption",
         {"text", "icon", "style"},
         [](FXComposite* p) { return new FXMenuCaption(p, "caption"); },
         setter(&FXWindowBuilder::setMenuCaptionProperty)},
        {"ScrollBar",
         {"page", "position", "line", "style", "bar_size"},
         [](FXComposite* p) {
             FXScrollBar* bar = new FXScrollBar(p);
             bar->setRange(100);
             return bar;
         },
         setter(&FXWindowBuilder::setScrollBarProperty)},
        {"FourSplitter",
         {"hsplit", "vsplit", "style", "bar_size", "expanded"},
         [](FXComposite* p) {
             FX4Splitter* splitter = new FX4Splitter(p, LAYOUT_FILL);
             for (int i = 0; i < 4; ++i)
                 new FXFrame(splitter);
             return splitter;
         },
         setter(&FXWindowBuilder::setFourSplitterProperty)},
        {"SevenSegment",
         {"text", "cell_width", "cell_height", "thickness", "style", "justify"},
         [](FXComposite* p) { return new FX7Segment(p, "12:34"); },
         setter(&FXWindowBuilder::setSevenSegmentProperty)},
        {"ArrowButton",
         {"state", "style", "arrow_size", "justify"},
         [](FXComposite* p) { return new FXArrowButton(p); },
         setter(&FXWindowBuilder::setArrowButtonProperty)},
        {"BitmapFrame",
         {"justify"},
         [](FXComposite* p) { return new FXBitmapFrame(p, nullptr); },
         setter(&FXWindowBuilder::setBitmapFrameProperty)},
        {"ColorBar",
         {"hue", "saturation", "value", "style"},
         [](FXComposite* p) { return new FXColorBar(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorBarProperty)},
        {"ColorRing",
         {"hue", "saturation", "value", "ring_width"},
         [](FXComposite* p) { return new FXColorRing(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorRingProperty)},
        {"ColorWell",
         {"color", "size", "opaque"},
         [](FXComposite* p) { return new FXSizedColorWell(p); },
         setter(&FXWindowBuilder::setColorWellProperty)},
        {"ColorWheel",
         {"hue", "saturation", "value"},
         [](FXComposite* p) { return new FXColorWheel(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorWheelProperty)},
        {"CalendarView",
         {"current_date", "current_month", "first_day", "style"},
         [](FXComposite* p) { return new FXCalendarView(p); },
         setter(&FXWindowBuilder::setCalendarViewProperty)},
        {"Calendar",
         {"current_date", "current_month", "first_day", "border", "style"},
         [](FXComposite* p) { return new FXCalendar(p); },
         setter(&FXWindowBuilder::setCalendarProperty)},
        {"Gauge",
         {"caption", "start_angel", "sweep_angel", "value", "range", "major_tick", "minor_tick", "style"},
         [](FXComposite* p) { return new FXGauge(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setGaugeProperty)},
        {"RangeSlider",
         {"value", "range", "style", "head_size", "slot_size", "increment"},
         [](FXComposite* p) { return new FXRangeSlider(p, nullptr, 0, LAYOUT_FILL_X); },
         setter(&FXWindowBuilder::setRangeSliderProperty)},
        {"Console",
         {"margin", "margin_left", "margin_bottom", "history_lines", "visible_rows", "visible_columns"},
         [](FXComposite* p) {
             auto* console = new FXConsole(p);
             console->appendText("one\ntwo\nthree");
             return console;
         },
         setter(&FXWindowBuilder::setConsoleProperty)},
    };
    paintEach(app, classes);
}

// Composites, buttons, lists, tables and text views, each with content that
// their properties reach when they are laid out and painted (items, cells,
// text with tabs, files).
TEST(SettersOnDisplay, OutOfRangeValuesLeaveViewsAndCompositesRunning) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    const std::vector<ClassCase> classes = {
        {"ComboBox",
         {"readonly", "column_number", "justify", "visible_number", "style", "shrink_wrap"},
         [](FXComposite* p) {
             FXComboBox* box = new FXComboBox(p, 5, nullptr, 0, FRAME_SUNKEN | LAYOUT_FILL);
             box->appendItem("one");
             box->appendItem("two");
             return box;
         },
         setter(&FXWindowBuilder::setComboBoxProperty)},
        {"DirSelector",
         {"show_files", "show_hidden", "match_mode", "style"},
         [](FXComposite* p) {
             FXDirSelector* selector = new FXDirSelector(p, nullptr, 0, LAYOUT_FILL);
             selector->setDirectory(dataFolder().c_str());
             return selector;
         },
         setter(&FXWindowBuilder::setDirSelectorProperty)},
        {"FileSelector",
         {"filename", "pattern", "pattern_list", "select_mode", "match_mode", "show_hidden", "show_images",
          "image_size", "readonly", "navigation"},
         [](FXComposite* p) {
             FXFileSelector* selector = new FXFileSelector(p, nullptr, 0, LAYOUT_FILL);
             selector->setDirectory(dataFolder().c_str());
             selector->showImages(TRUE);
             return selector;
         },
         setter(&FXWindowBuilder::setFileSelectorProperty)},
        {"GroupBox",
         {"header", "style"},
         [](FXComposite* p) {
             FXGroupBox* box = new FXGroupBox(p, "group", FRAME_GROOVE | LAYOUT_FILL);
             new FXLabel(box, "inside");
             return box;
         },
         setter(&FXWindowBuilder::setGroupBoxProperty)},
        {"ListBox",
         {"visible_number", "shrink_wrap", "show_menu"},
         [](FXComposite* p) {
             FXListBox* box = new FXListBox(p);
             box->appendItem("one");
             box->appendItem("two");
             return box;
         },
         setter(&FXWindowBuilder::setListBoxProperty)},
        {"Matrix",
         {"style", "row_number", "column_number"},
         [](FXComposite* p) {
             FXMatrix* matrix = new FXMatrix(p, 2, MATRIX_BY_ROWS | LAYOUT_FILL);
             for (int i = 0; i < 5; ++i)
                 new FXLabel(matrix, "cell");
             return matrix;
         },
         setter(&FXWindowBuilder::setMatrixProperty)},
        {"RealSpinner",
         {"cyclic", "text_visible", "range", "value", "increment", "granularity", "style", "readonly",
          "column_number"},
         [](FXComposite* p) { return new FXRealSpinner(p, 5); },
         setter(&FXWindowBuilder::setRealSpinnerProperty)},
        {"Spinner",
         {"cyclic", "text_visible", "range", "value", "increment", "style", "column_number"},
         [](FXComposite* p) { return new FXSpinner(p, 5); },
         setter(&FXWindowBuilder::setSpinnerProperty)},
        {"TreeListBox",
         {"visible_number", "shrink_wrap", "show_menu"},
         [](FXComposite* p) {
             FXTreeListBox* box = new FXTreeListBox(p);
             FXTreeItem* root = box->appendItem(nullptr, "root");
             box->appendItem(root, "leaf");
             return box;
         },
         setter(&FXWindowBuilder::setTreeListBoxProperty)},
        {"Button",
         {"is_default", "state", "style"},
         [](FXComposite* p) { return new FXButton(p, "button"); },
         setter(&FXWindowBuilder::setButtonProperty)},
        {"CheckButton",
         {"checked", "style"},
         [](FXComposite* p) { return new FXCheckButton(p, "check"); },
         setter(&FXWindowBuilder::setCheckButtonProperty)},
        {"MenuButton",
         {"offsetx", "offsety", "style", "popup_style"},
         [](FXComposite* p) { return new FXMenuButton(p, "menu"); },
         setter(&FXWindowBuilder::setMenuButtonProperty)},
        {"RadioButton",
         {"checked", "style"},
         [](FXComposite* p) { return new FXRadioButton(p, "radio"); },
         setter(&FXWindowBuilder::setRadioButtonProperty)},
        {"ToggleButton",
         {"alt_text", "alt_icon", "state", "style"},
         [](FXComposite* p) { return new FXToggleButton(p, "on", "off"); },
         setter(&FXWindowBuilder::setToggleButtonProperty)},
        {"TriStateButton",
         {"maybe_test", "maybe_icon"},
         [](FXComposite* p) {
             FXTriStateButton* button = new FXTriStateButton(p, "on", "off", "maybe");
             button->setState(MAYBE);
             return button;
         },
         setter(&FXWindowBuilder::setTriStateButtonProperty)},
        {"BitmapView",
         {"alignment"},
         [](FXComposite* p) { return new FXBitmapView(p, nullptr, nullptr, 0, LAYOUT_FILL); },
         setter(&FXWindowBuilder::setBitmapViewProperty)},
        {"FoldingList",
         {"indent", "style"},
         [](FXComposite* p) {
             FXFoldingList* list = new FXFoldingList(p, nullptr, 0, LAYOUT_FILL);
             list->appendHeader("name", nullptr, 60);
             FXFoldingItem* root = list->appendItem(nullptr, "root");
             list->appendItem(root, "leaf");
             list->expandTree(root);
             return list;
         },
         setter(&FXWindowBuilder::setFoldingListProperty)},
        {"IconList",
         {"item_space", "style"},
         [](FXComposite* p) {
             FXIconList* list = new FXIconList(p, nullptr, 0, ICONLIST_BIG_ICONS | LAYOUT_FILL);
             for (int i = 0; i < 6; ++i)
                 list->appendItem("item");
             return list;
         },
         setter(&FXWindowBuilder::setIconListProperty)},
        {"List",
         {"style"},
         [](FXComposite* p) {
             FXList* list = new FXList(p, nullptr, 0, LAYOUT_FILL);
             list->appendItem("one");
             list->appendItem("two");
             return list;
         },
         setter(&FXWindowBuilder::setListProperty)},
        {"Table",
         {"visible_rows", "visible_columns", "readonly", "show_horzgrid", "show_vertgrid", "margin",
          "margin_left", "margin_top", "margin_right", "margin_bottom", "cell_border_width", "style"},
         [](FXComposite* p) {
             FXTable* table = new FXTable(p, nullptr, 0, LAYOUT_FILL);
             table->setTableSize(3, 3);
             table->setItemText(1, 1, "cell");
             return table;
         },
         setter(&FXWindowBuilder::setTableProperty)},
        {"Text",
         {"margin", "margin_left", "margin_top", "margin_right", "margin_bottom", "wrap_columns",
          "tab_columns", "bar_columns", "readonly", "overstrike", "is_styled", "delimiters", "font",
          "visible_rows", "visible_columns", "style"},
         [](FXComposite* p) {
             FXText* text = new FXText(p, nullptr, 0, TEXT_WORDWRAP | LAYOUT_FILL);
             text->setText("one\ttwo\tthree four five six seven eight nine ten\n\televen");
             return text;
         },
         setter(&FXWindowBuilder::setTextProperty)},
        {"TreeList",
         {"visible_number", "indent", "style"},
         [](FXComposite* p) {
             FXTreeList* list = new FXTreeList(p, nullptr, 0, TREELIST_SHOWS_LINES | LAYOUT_FILL);
             FXTreeItem* root = list->appendItem(nullptr, "root");
             list->appendItem(root, "leaf");
             list->expandTree(root);
             return list;
         },
         setter(&FXWindowBuilder::setTreeListProperty)},
    };
    paintEach(app, classes);
    paintEach(app, classes, true);
}

// "show_menu" pops a box's list up and down once the box is on the screen.
TEST(SettersOnDisplay, ShowMenuPopsTheListUpAndDown) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    FXMainWindow* window = new FXMainWindow(app, "menus", nullptr, nullptr, DECOR_ALL, 0, 0, 200, 150);
    FXListBox* listBox = new FXListBox(window);
    listBox->appendItem("one");
    FXTreeListBox* treeBox = new FXTreeListBox(window);
    treeBox->appendItem(nullptr, "root");
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    window->create();
    window->show(PLACEMENT_SCREEN);
    app->runWhileEvents();
    auto popupOf = [](FXComposite* box) {
        return static_cast<FXMenuButton*>(box->getFirst()->getNext())->getMenu();
    };
    builder.setListBoxProperty(listBox, "show_menu", "True");
    app->runWhileEvents();
    EXPECT_TRUE(popupOf(listBox)->shown());
    builder.setListBoxProperty(listBox, "show_menu", "False");
    app->runWhileEvents();
    EXPECT_FALSE(popupOf(listBox)->shown());
    builder.setTreeListBoxProperty(treeBox, "show_menu", "1");
    app->runWhileEvents();
    EXPECT_TRUE(popupOf(treeBox)->shown());
    builder.setTreeListBoxProperty(treeBox, "show_menu", "0");
    app->runWhileEvents();
    EXPECT_FALSE(popupOf(treeBox)->shown());
    delete window;
    app->runWhileEvents();
}

// A window built from a layout as the program's windows build theirs: the
// layout, FOX's create, shown on the screen, then the deferred properties.
class LayoutOnDisplay {
  public:
    // With applyBeforeShow the deferred properties are applied between
    // create and show, as the calibration window and the dialogs do; with
    // whileHidden as well, the application goes idle before the window is
    // shown, as for a window created long before it is first shown, and
    // whileHidden looks at the widgets then.
    explicit LayoutOnDisplay(const std::string& body, bool applyBeforeShow = false,
                             const std::function<void(FXWindowBuilder&)>& whileHidden = nullptr)
        : app(testAppOnDisplay()) {
        window = new FXMainWindow(app, "layout", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
        builder.init(app, window, 0);
        const std::string xml = "<MainWindow>" + body + "</MainWindow>";
        EXPECT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        EXPECT_TRUE(builder.build(window));
        window->create();
        if (applyBeforeShow)
            builder.applyDeferredProperties();
        if (whileHidden) {
            runUntilIdle();
            whileHidden(builder);
        }
        window->show(PLACEMENT_SCREEN);
        if (!applyBeforeShow)
            builder.applyDeferredProperties();
        runUntilIdle();
        xtestSettleUntil(app, [this] { return viewable(window); });
    }
    ~LayoutOnDisplay() {
        delete window;
        app->runWhileEvents();
    }

    // Runs the event loop as FOX's own loop does until the builder has
    // nothing left for the application's idle moment.
    void runUntilIdle() {
        for (int round = 0; round < 1000 && builder.menusAwaitShow(); ++round)
            app->runOneEvent(false);
        EXPECT_FALSE(builder.menusAwaitShow());
    }

    template <class T> T* widget(const char* name) {
        T* found = nullptr;
        builder.findWidget(name, found);
        return found;
    }
    // Mapped on the X server, and every parent with it.
    bool viewable(FXWindow* w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(static_cast<Display*>(app->getDisplay()), w->id(), &attributes) &&
               attributes.map_state == IsViewable;
    }

    FXApp* app;
    FXMainWindow* window;
    FXWindowBuilder builder;
};

// "show_menu" in a layout, from a style sheet or an attribute, pops the
// box's list up beneath the box once the window is on the screen, also when
// the window applies its deferred properties before it is shown; a later
// "False" for the same box leaves it down, and so does a window not shown
// by the time the application goes idle, rather than show the list detached
// from its box.
TEST(SettersOnDisplay, ALayoutsShowMenuPopsTheListUpBeneathItsBox) {
    ASSERT_NE(testAppOnDisplay(), nullptr) << "gui tests run under xvfb-run -a";
    const char* const styled = R"(<Style><Setter property="ListBox.show_menu" value="True"/></Style>
            <ListBox id="box"><ListItem header="one"/><ListItem header="two"/></ListBox>)";
    const struct {
        const char* name;
        const char* body;
        bool applyBeforeShow;
        bool up;
        bool idleBeforeShow = false;
    } cases[] = {
        {"ListBox from the style sheet", styled, false, true},
        {"TreeListBox from its attribute", R"(<TreeListBox id="box" show_menu="True"/>)", false, true},
        {"ListBox set up by the sheet and down by its attribute",
         R"(<Style><Setter property="ListBox.show_menu" value="True"/></Style>
            <ListBox id="box" show_menu="False"><ListItem header="one"/></ListBox>)",
         false, false},
        {"ListBox of a window shown after it applies", styled, true, true},
        {"TreeListBox of a window shown after it applies", R"(<TreeListBox id="box" show_menu="True"/>)",
         true, true},
        {"ListBox of a window shown after the application went idle", styled, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto popupOf = [](FXComposite* box) {
            return static_cast<FXMenuButton*>(box->getFirst()->getNext())->getMenu();
        };
        bool upWhileHidden = false;
        auto lookWhileHidden = [&](FXWindowBuilder& builder) {
            FXComposite* box = nullptr;
            ASSERT_TRUE(builder.findWidget("box", box));
            upWhileHidden = popupOf(box)->shown() != 0;
        };
        LayoutOnDisplay built(c.body, c.applyBeforeShow,
                              c.idleBeforeShow ? lookWhileHidden : std::function<void(FXWindowBuilder&)>());
        EXPECT_FALSE(upWhileHidden);
        FXComposite* box = built.widget<FXComposite>("box");
        ASSERT_NE(box, nullptr);
        FXPopup* popup = popupOf(box);
        if (c.up)
            xtestSettleUntil(built.app, [&] { return built.viewable(popup); });
        EXPECT_EQ(popup->shown() != 0, c.up);
        EXPECT_EQ(built.viewable(popup), c.up);
        if (!c.up)
            continue;
        // Where a click on the box's button puts it: under the box, at its left.
        FXint x = 0, y = 0;
        box->translateCoordinatesTo(x, y, built.app->getRootWindow(), 0, box->getHeight());
        EXPECT_EQ(popup->getX(), x);
        EXPECT_EQ(popup->getY(), y);
        static_cast<FXMenuButton*>(box->getFirst()->getNext())
            ->handle(built.app, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), nullptr);
    }
}

// A box deleted after its window applied its deferred properties, before
// the application's idle moment, is forgotten: the first-show chore still
// runs and touches nothing freed (AddressSanitizer reports it if it does).
TEST(SettersOnDisplay, ABoxDeletedBeforeItsWindowIsShownIsForgotten) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    auto* window = new FXMainWindow(app, "layout", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
    {
        FXWindowBuilder builder;
        builder.init(app, window, 0);
        ASSERT_EQ(builder.layout().Parse(R"(<MainWindow>
            <ListBox id="gone" show_menu="True"><ListItem header="one"/></ListBox>
            <ListBox id="kept" show_menu="True"><ListItem header="two"/></ListBox></MainWindow>)"),
                  tinyxml2::XML_SUCCESS);
        ASSERT_TRUE(builder.build(window));
        window->create();
        builder.applyDeferredProperties();
        ASSERT_TRUE(builder.menusAwaitShow());
        FXComposite* gone = nullptr;
        FXComposite* kept = nullptr;
        ASSERT_TRUE(builder.findWidget("gone", gone));
        ASSERT_TRUE(builder.findWidget("kept", kept));
        delete gone;
        window->show(PLACEMENT_SCREEN);
        for (int round = 0; round < 1000 && builder.menusAwaitShow(); ++round)
            app->runOneEvent(false);
        EXPECT_FALSE(builder.menusAwaitShow());
        FXPopup* popup = static_cast<FXMenuButton*>(kept->getFirst()->getNext())->getMenu();
        EXPECT_TRUE(popup->shown()) << "the box that is still there gets its list";
        static_cast<FXMenuButton*>(kept->getFirst()->getNext())
            ->handle(app, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), nullptr);
    }
    delete window;
    app->runWhileEvents();
}

// Builds a window with its own application, deletes the window, then the
// builder and the application in the order asked, and ends the process.
[[noreturn]] void buildThenOutlive(bool appGoesFirst) {
    static int argc = 1;
    static char name[] = "outlived";
    static char* argv[] = {name, nullptr};
    auto* app = new FXApp("outlived", "yarvo-test");
    app->init(argc, argv);
    app->create();
    auto* window = new FXMainWindow(app, "layout", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
    auto* builder = new FXWindowBuilder;
    builder->init(app, window, 0);
    builder->setBasePath(FXString(dataFolder().c_str()));
    if (builder->layout().Parse(R"(<MainWindow>
            <ListBox show_menu="True"><ListItem header="one"/></ListBox>
            <MenuButton text="more"><MenuCommand header="About"/></MenuButton>
            <Label text="big" font="helvetica,200,bold"/></MainWindow>)") != tinyxml2::XML_SUCCESS ||
        !builder->build(window))
        std::exit(2);
    window->create();
    builder->applyDeferredProperties();
    if (!builder->menusAwaitShow())
        std::exit(3);
    delete window;
    if (appGoesFirst)
        delete app;
    delete builder;
    if (!appGoesFirst)
        delete app;
    // A builder whose application went first leaves its fonts to the
    // process's end: the leak checker is not asked about them.
    std::_Exit(0);
}

// A builder deleted after its window, or after its whole application: it
// touches neither (AddressSanitizer reports it if it does). The builder has
// everything it keeps for the application: a chore armed for a box's list,
// popups, fonts and icons. Each case runs in a process of its own, with an
// application of its own.
TEST(SettersOnDisplay, ABuilderThatOutlivesItsWindowOrApplicationTouchesNeither) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run -a";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(buildThenOutlive(false), ::testing::ExitedWithCode(0), "") << "the window goes first";
    EXPECT_EXIT(buildThenOutlive(true), ::testing::ExitedWithCode(0), "") << "the application goes first";
}

// Layouts whose values FOX could not paint (a knob's span past 2^31, which
// FOX's 32-bit tick count wraps; a spacing too fine for the range beside a
// sibling; a progress past its total) are built, shown and painted: the
// refused values leave widgets FOX paints.
TEST(SettersOnDisplay, LayoutsWithValuesFoxCouldNotPaintArePainted) {
    ASSERT_NE(testAppOnDisplay(), nullptr) << "gui tests run under xvfb-run -a";
    const char* const bodies[] = {
        R"(<Knob id="w" range="-1,2147483647"/>)",
        R"(<Knob id="w" range="-2147483648,0"/>)",
        R"(<Knob id="w" range="-2147483647,2147483647" tick_del="1e-300"/><Knob range="0,10"/>)",
        R"(<Knob id="w" tick_del="1" style="Ticks" range="-2147483648,2147483647"/>)",
        R"(<Slider id="w" style="TicksTop" range="0,2147483647" tick_del="1"/>)",
        R"(<RealSlider id="w" style="TicksTop" range="-1e308,1e308" tick_del="1e-308"/>)",
        R"(<ProgressBar id="w" value="100" total="10" show_number="true"/>)",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        LayoutOnDisplay built(body);
        FXWindow* w = built.widget<FXWindow>("w");
        ASSERT_NE(w, nullptr);
        w->repaint();
        built.window->repaint();
        built.app->flush(true);
        EXPECT_TRUE(built.viewable(w));
    }
}

// A progress above the total, in either attribute order or with the total
// set on a bar already shown, is held to the total, and the bar paints its
// percentage.
TEST(SettersOnDisplay, AProgressAboveItsTotalIsHeldToIt) {
    ASSERT_NE(testAppOnDisplay(), nullptr) << "gui tests run under xvfb-run -a";
    for (const char* body : {R"(<ProgressBar id="bar" value="100" total="10" show_number="true"/>)",
                             R"(<ProgressBar id="bar" total="10" value="100" show_number="true"/>)",
                             R"(<ProgressBar id="bar" show_number="true" value="4000000000" total="1"/>)"}) {
        SCOPED_TRACE(body);
        LayoutOnDisplay built(body);
        FXProgressBar* bar = built.widget<FXProgressBar>("bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getProgress(), bar->getTotal());
        bar->repaint();
        built.app->flush(true);
    }
    LayoutOnDisplay shown(R"(<ProgressBar id="bar" total="1000" value="900" show_number="true"/>)");
    FXProgressBar* bar = shown.widget<FXProgressBar>("bar");
    ASSERT_NE(bar, nullptr);
    shown.builder.setProgressBarProperty(bar, "total", "10");
    EXPECT_EQ(bar->getProgress(), 10u);
    bar->repaint();
    shown.app->flush(true);
}

// "expanded" in a layout, from a style sheet or an attribute, shows the
// panes it names and hides the others once the splitter's panes exist; a
// pane shown alone fills the splitter.
TEST(SettersOnDisplay, ALayoutsExpandedShowsTheNamedPanes) {
    ASSERT_NE(testAppOnDisplay(), nullptr) << "gui tests run under xvfb-run -a";
    const char* const panes = R"(<Frame id="p0"/><Frame id="p1"/><Frame id="p2"/><Frame id="p3"/>)";
    const struct {
        const char* name;
        std::string body;
        bool shown[4];
    } cases[] = {
        {"TopRight from its attribute",
         std::string(R"(<FourSplitter id="split" layout="FillX,FillY" expanded="TopRight">)") + panes +
             "</FourSplitter>",
         {false, true, false, false}},
        {"Criss from the style sheet",
         std::string(R"(<Style><Setter property="FourSplitter.expanded" value="Criss"/></Style>)"
                     R"(<FourSplitter id="split" layout="FillX,FillY">)") +
             panes + "</FourSplitter>",
         {false, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOnDisplay built(c.body);
        FX4Splitter* split = built.widget<FX4Splitter>("split");
        ASSERT_NE(split, nullptr);
        built.window->layout();
        FXWindow* alone = nullptr;
        int shownPanes = 0;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "p" + std::to_string(i);
            FXWindow* pane = built.widget<FXWindow>(name.c_str());
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->shown() != 0, c.shown[i]) << name;
            EXPECT_EQ(built.viewable(pane), c.shown[i]) << name;
            if (c.shown[i]) {
                alone = pane;
                ++shownPanes;
            }
        }
        if (shownPanes == 1) {
            EXPECT_EQ(alone->getWidth(), split->getWidth());
            EXPECT_EQ(alone->getHeight(), split->getHeight());
        }
    }
}

} // namespace
