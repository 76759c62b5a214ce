// A window built from a layout file, created and shown on a display.
#include "fxrealslider_compat.h"
#include "fxwindowbuilder.h"
#include "screenshot.h"
#include "support.h"
#include "xtest_input.h"

#include <fxkeys.h>

#include <gtest/gtest.h>

#include <FXPNGImage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A window that builds itself the way the program's windows do.
class LayoutWindow : public FXMainWindow {
public:
    LayoutWindow(FXApp* app, const char* layout, std::function<void(FXWindowBuilder&)> afterBuild = nullptr)
        : FXMainWindow(app, "layout", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300),
          layoutFile(layout),
          hook(std::move(afterBuild)) {
        builder.init(app, this, 79);
        builder.setBasePath(FXString(dataFolder().c_str()));
    }

    void create() override {
        if (builder.load(layoutFile)) {
            builder.build(this);
            if (hook) hook(builder);
            FXMainWindow::create();
            builder.applyDeferredProperties();
        }
    }

    template <class T>
    T* widget(const char* name) {
        T* found = nullptr;
        builder.findWidget(name, found);
        return found;
    }

    FXWindowBuilder builder;

private:
    const char* layoutFile;
    std::function<void(FXWindowBuilder&)> hook;
};

class OnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app = testAppOnDisplay(); }

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run -a";
    }

    LayoutWindow* showWindow(std::function<void(FXWindowBuilder&)> hook = nullptr,
                             const char* layout = "window.xml") {
        LayoutWindow* window = new LayoutWindow(app, layout, std::move(hook));
        window->create();
        window->show(PLACEMENT_SCREEN);
        app->flush();
        app->runWhileEvents();
        window->layout();
        return window;
    }

    static FXApp* app;
};

FXApp* OnDisplay::app = nullptr;

struct TreeCase {
    const char* name;
    const char* foxClass;
    const char* parent;  // layout name of the parent; "" for a popup
    bool shown;
};

TEST_F(OnDisplay, TheLayoutBecomesACreatedShownWidgetTree) {
    LayoutWindow* window = showWindow();
    EXPECT_TRUE(window->shown());
    EXPECT_NE(window->id(), 0u);

    const TreeCase cases[] = {
        {"main", "FXMainWindow", nullptr, true},
        {"menubar", "FXMenuBar", "main", true},
        {"filemenu", "FXMenuPane", "", false},
        {"open", "FXMenuCommand", "filemenu", true},
        {"recent", "FXMenuCascade", "filemenu", true},
        {"recent1", "FXMenuCommand", "", true},
        {"autosave", "FXMenuCheck", "filemenu", true},
        {"body", "FXHorizontalFrame", "main", true},
        {"left", "FXVerticalFrame", "body", true},
        {"title", "FXLabel", "left", true},
        {"apply", "FXButton", "left", true},
        {"reset", "FXButton", "left", true},
        {"priority", "FXCheckButton", "left", true},
        {"right", "FXVerticalFrame", "body", true},
        {"displays", "FXListBox", "right", true},
        {"log", "FXList", "right", true},
        {"pressure", "FXComboBox", "right", true},
        {"more", "FXMenuButton", "right", true},
        {"about", "FXMenuCommand", "", true},
    };
    FXSelector expectedId = 80;
    for (const TreeCase& c : cases) {
        FXWindow* widget = window->widget<FXWindow>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_STREQ(widget->getClassName(), c.foxClass) << c.name;
        EXPECT_NE(widget->id(), 0u) << c.name << " is not created";
        EXPECT_EQ(widget->shown() != 0, c.shown) << c.name;
        EXPECT_EQ(widget->getTarget(), window) << c.name;
        EXPECT_EQ(widget->getSelector(), expectedId++) << c.name;
        EXPECT_STREQ(window->builder.nameOf(widget).text(), c.name);
        if (c.parent != nullptr && c.parent[0] != '\0') {
            EXPECT_EQ(widget->getParent(), window->widget<FXWindow>(c.parent)) << c.name;
        }
    }
    // Popups belong to the window, which has no owner of its own.
    EXPECT_EQ(window->widget<FXWindow>("filemenu")->getOwner(), window);
    FXPopup* recent = window->widget<FXMenuCascade>("recent")->getMenu();
    EXPECT_EQ(recent->getOwner(), window);
    EXPECT_EQ(window->widget<FXWindow>("recent1")->getParent(), recent);
    FXMenuButton* more = window->widget<FXMenuButton>("more");
    EXPECT_EQ(more->getMenu()->getOwner(), window);
    EXPECT_EQ(window->widget<FXWindow>("about")->getParent(), more->getMenu());

    FXLabel* title = window->widget<FXLabel>("title");
    EXPECT_STREQ(title->getText().text(), "Tablet");
    EXPECT_STREQ(title->getTipText().text(), "The tablet in use");
    FXListBox* displays = window->widget<FXListBox>("displays");
    EXPECT_EQ(displays->getNumItems(), 2);
    ASSERT_NE(displays->getItemIcon(0), nullptr);
    EXPECT_NE(displays->getItemIcon(0)->id(), 0u);
    delete window;
}

TEST_F(OnDisplay, PositionsFollowFoxsPackingOfTheFrames) {
    LayoutWindow* window = showWindow();
    FXMenuBar* menubar = window->widget<FXMenuBar>("menubar");
    FXHorizontalFrame* body = window->widget<FXHorizontalFrame>("body");
    FXVerticalFrame* left = window->widget<FXVerticalFrame>("left");
    FXVerticalFrame* right = window->widget<FXVerticalFrame>("right");
    FXWindow* title = window->widget<FXWindow>("title");
    FXWindow* apply = window->widget<FXWindow>("apply");
    FXWindow* reset = window->widget<FXWindow>("reset");
    FXWindow* displays = window->widget<FXWindow>("displays");

    EXPECT_GT(menubar->getHeight(), 0);
    EXPECT_EQ(body->getY(), menubar->getY() + menubar->getHeight() + window->getVSpacing());
    EXPECT_EQ(left->getX(), body->getPadLeft());
    EXPECT_EQ(right->getX(), left->getX() + left->getWidth() + body->getHSpacing());
    EXPECT_EQ(title->getY(), left->getPadTop());
    EXPECT_EQ(apply->getY(), title->getY() + title->getHeight() + left->getVSpacing());
    EXPECT_EQ(reset->getY(), apply->getY() + apply->getHeight() + left->getVSpacing());
    EXPECT_EQ(apply->getX(), left->getPadLeft());
    EXPECT_EQ(apply->getWidth(), apply->getDefaultWidth());
    EXPECT_EQ(displays->getY(), right->getPadTop());
    delete window;
}

// FOX refuses to create a font no face on the display matches (it throws);
// headless, nothing is created, so these cases need the display.
TEST_F(OnDisplay, AFontThatCannotBeMadeIsLoggedAndTheNormalFontIsUsed) {
    FXWindowBuilder builder;
    builder.init(app, nullptr, 0);
    builder.verbosity = 1;
    FXFont* const normal = app->getNormalFont();
    for (const char* text : {"", ",,,,", "[times] 12"}) {
        SCOPED_TRACE(text);
        FXFont* font = nullptr;
        std::string trace = captureTrace([&] { EXPECT_NO_THROW(font = builder.parseFont(text)); });
        EXPECT_EQ(font, normal);
        EXPECT_NE(trace.find("font " + std::string(text) + " cannot be made: "), std::string::npos) << trace;
    }
    FXFont* made = builder.parseFont("helvetica,100,bold");
    EXPECT_NE(made, normal);
    EXPECT_NE(made->id(), 0u);
}

TEST_F(OnDisplay, BuildingTheWindowAgainLeavesNothingBehind) {
    FXWindow* root = app->getRootWindow();
    auto buildShowAndDelete = [&] {
        LayoutWindow* window = showWindow([](FXWindowBuilder& builder) {
            builder.deferProperty(builder.namedWidgets().begin()->second.widget, "shape", "pixel.png");
        });
        delete window;
        app->runWhileEvents();
    };
    // The first window makes the application's own shells (tooltips and the
    // like) once.
    buildShowAndDelete();
    FXint settled = root->numChildren();
    for (int round = 1; round <= 2; ++round) {
        buildShowAndDelete();
        // Menu panes and popups went with the window's builder; fonts, images
        // and icons too (the sanitizer pass reports any that stay).
        EXPECT_EQ(root->numChildren(), settled) << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// A styled window as it shows on the screen

TEST_F(OnDisplay, TheStyleAppliersOwnPropertiesShowOnTheScreen) {
    LayoutWindow* window = showWindow(nullptr, "styled.xml");
    Screenshot shot(app, window, "styled-window-corner.png");
    EXPECT_STREQ(window->getTitle().text(), "Styled Window");
    EXPECT_EQ(window->getDecorations(), static_cast<FXuint>(DECOR_TITLE | DECOR_BORDER));
    // The drag corner draws its lines in the two colours of its attributes.
    FXWindow* corner = window->widget<FXWindow>("corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_GT(shot.find(corner, window, FXRGB(0, 255, 0)).count, 0);
    EXPECT_GT(shot.find(corner, window, FXRGB(255, 0, 255)).count, 0);
    delete window;
}

// FOX lists the display's fonts to show a selection, so this needs one; the
// selection is one of the faces and sizes the display lists.
TEST_F(OnDisplay, AFontSelectorShowsTheFontOfItsAttribute) {
    FXMainWindow* window = new FXMainWindow(app, "fonts");
    FXFontSelector* selector = new FXFontSelector(window);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<FontSelector font="DejaVu Sans [PfEd],120,bold"/>)"), tinyxml2::XML_SUCCESS);
    builder.applyStyle(selector, document.RootElement(), nullptr);
    FXFontDesc description;
    selector->getFontSelection(description);
    EXPECT_STREQ(description.face, "DejaVu Sans [PfEd]");
    EXPECT_EQ(description.size, 120);
    EXPECT_EQ(description.weight, static_cast<FXushort>(FXFont::Bold));
    delete window;
}

TEST_F(OnDisplay, NeedsSetters_TheStyledWindowShowsItsColoursFontsAndPaddings) {
    LayoutWindow* window = showWindow(nullptr, "styled.xml");
    Screenshot shot(app, window, "styled-window.png");
    const FXColor navy = FXRGB(0x20, 0x40, 0x60);
    const FXColor yellow = FXRGB(255, 255, 0);

    // The body fills the window with the sheet's background.
    EXPECT_EQ(shot.at(window->getWidth() - 3, window->getHeight() - 3), navy);
    EXPECT_EQ(shot.at(3, 3), navy);

    // Its own attributes beat the sheet: grey around dark blue text, the
    // text kept inside its paddings.
    FXLabel* padded = window->widget<FXLabel>("padded");
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->getX(), 8);
    EXPECT_EQ(padded->getY(), 8);
    EXPECT_EQ(shot.at(padded->getX() + 2, padded->getY() + 2), FXRGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(shot.find(padded, window, navy).count, 0);
    auto text = shot.find(padded, window, FXRGB(0, 0, 0x80));
    ASSERT_GT(text.count, 0);
    EXPECT_GE(text.left, 10);
    EXPECT_GE(text.top, 20);
    EXPECT_LT(text.right, padded->getWidth() - 30);
    EXPECT_LT(text.bottom, padded->getHeight() - 40);
    EXPECT_EQ(padded->getHeight(), padded->getFont()->getFontHeight() + 60);

    // The sheet's text colour and background; a bigger font for "big".
    FXLabel* normal = window->widget<FXLabel>("normal");
    FXLabel* big = window->widget<FXLabel>("big");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(shot.at(window->getWidth() - 12, normal->getY() + 1), navy);
    auto normalText = shot.find(normal, window, yellow);
    auto bigText = shot.find(big, window, yellow);
    ASSERT_GT(normalText.count, 0);
    ASSERT_GT(bigText.count, 0);
    EXPECT_GT(bigText.height() * 2, normalText.height() * 3);
    delete window;
}

// Values on which FOX's painting would divide by zero, overrun its stack or
// loop without end are refused: the widgets are painted afterwards and the
// process goes on.
TEST_F(OnDisplay, RefusedValuesLeaveWidgetsThatPaint) {
    auto* window = new FXMainWindow(app, "setters", nullptr, nullptr, DECOR_ALL, 0, 0, 300, 300);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    const FXuint fixed = LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT;
    auto* knob = new FXKnob(window, nullptr, 0, KNOB_TICKS | fixed, 0, 0, 80, 80);
    auto* wideKnob = new FXKnob(window, nullptr, 0, KNOB_TICKS | fixed, 0, 0, 80, 80);
    auto* slider = new FXRealSlider(window, nullptr, 0, REALSLIDER_TICKS_TOP | fixed, 0, 0, 200, 30);
    auto* ruler = new FXRuler(window, nullptr, 0, RULER_NUMBERS | RULER_TICKS_TOP | fixed, 0, 0, 280, 30);
    builder.setKnobProperty(knob, "tick_del", "0");
    builder.setKnobProperty(knob, "tick_del", "-5");
    builder.setKnobProperty(wideKnob, "tick_del", "1");
    builder.setKnobProperty(wideKnob, "range", "0,5000");
    builder.setRealSliderProperty(slider, "range", "0,1e999");
    builder.setRealSliderProperty(slider, "tick_del", "0.1");
    builder.setRulerProperty(ruler, "number_ticks", "0");
    builder.setRulerProperty(ruler, "pixel_pertick", "0");
    window->create();
    window->show(PLACEMENT_SCREEN);
    for (FXWindow* widget : std::initializer_list<FXWindow*>{knob, wideKnob, slider, ruler}) widget->update();
    app->repaint();
    app->flush(TRUE);
    app->runWhileEvents();
    FXint low, high;
    wideKnob->getRange(low, high);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(knob->getTickDelta(), 10);
    FXdouble realLow, realHigh;
    slider->getRange(realLow, realHigh);
    EXPECT_EQ(realHigh, 1.0);
    delete window;
}

// Records the values a slider tells its target, with the slider's own value
// at that moment.
class SliderValueTarget : public FXObject {
  public:
    long handle(FXObject* sender, FXSelector sel, void* ptr) override {
        FXuint type = FXSELTYPE(sel);
        if (type != SEL_CHANGED && type != SEL_COMMAND)
            return 0;
        told.push_back(*static_cast<FXdouble*>(ptr));
        held.push_back(static_cast<FXRealSlider*>(sender)->getValue());
        return 1;
    }
    std::vector<FXdouble> told;
    std::vector<FXdouble> held;
};

// A user's drag and key step on a shown real slider of the factory's class,
// played through the X server, end on the granularity; the target hears no
// value between.
TEST_F(OnDisplay, AUsersDragAndKeyStepEndOnTheRealSlidersGranularity) {
    ASSERT_TRUE(xtestAvailable(app)) << "the X server offers no XTest";
    auto* window = new FXMainWindow(app, "granularity", nullptr, nullptr, DECOR_ALL, 0, 0, 300, 100);
    SliderValueTarget target;
    auto* slider =
        new FXRealSliderCompat(window, &target, 1, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 200, 30);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    builder.setRealSliderProperty(slider, "range", "0,1");
    builder.setRealSliderProperty(slider, "value", "0.5");
    builder.setRealSliderProperty(slider, "increment", "0.3");
    builder.setRealSliderProperty(slider, "granularity", "0.25");
    window->create();
    window->show(PLACEMENT_SCREEN);
    app->flush();
    app->runWhileEvents();

    // At 0.5 the head sits in the middle; drag it 60 pixels to the left
    // (about a third of the travel), one pixel at a time.
    FXint x, y;
    slider->translateCoordinatesTo(x, y, app->getRootWindow(), slider->getWidth() / 2,
                                   slider->getHeight() / 2);
    xtestMove(app, x, y);
    xtestButton(app, 1, true);
    for (FXint dx = 1; dx <= 60; ++dx)
        xtestMove(app, x - dx, y);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.25) << "while dragging";
    xtestButton(app, 1, false);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.25);
    size_t heardInDrag = target.told.size();
    EXPECT_GE(heardInDrag, 2u) << "the drag was not seen";

    // Right arrow: one increment up, 0.55, lands on 0.5.
    slider->setFocus();
    xtestKey(app, KEY_Right);
    EXPECT_DOUBLE_EQ(slider->getValue(), 0.5);
    EXPECT_GT(target.told.size(), heardInDrag) << "the key was not seen";

    for (size_t i = 0; i < target.told.size(); ++i) {
        EXPECT_EQ(std::fmod(target.told[i], 0.25), 0.0) << "message " << i << " told " << target.told[i];
        EXPECT_EQ(target.held[i], target.told[i]) << "message " << i;
    }
    delete window;
}

} // namespace
