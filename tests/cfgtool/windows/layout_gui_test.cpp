// The main window's layout on a display, as a user meets it: built from the
// file beside the program (the plain one, or the copy of the language the
// thread locale names), with a bookmark label per panel as the window adds
// them, shown, paged down and clicked through the X server.
// Screenshots go to the build folder.
#include "buttonfunctions.h"
#include "digitizerconfig.h"
#include "glyphs.h"
#include "language_list.h"
#include "screenshot.h"
#include "support/fox_app.h"
#include "translator.h"
#include "xtest_input.h"

#include <fxwheelfilter.h>
#include <fxwindowbuilder.h>

#include <fx.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, ...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

FXApp* appOnDisplay() {
    static bool connected = false;
    FXApp* app = testsupport::processApp<FXWheelFilterApp>("cfgtool-layout-test");
    if (!connected) {
        static int argc = 1;
        static char name[] = "cfgtool-layout-test";
        static char* argv[] = {name, nullptr};
        app->init(argc, argv);
        app->create();
        connected = true;
    }
    return app;
}

// The main window's layout in a window of the program's size, with the
// bookmark column filled the way the main window fills it.
class MainLayoutWindow : public FXMainWindow {
  public:
    explicit MainLayoutWindow(FXApp* app)
        : FXMainWindow(app, "Yarvo Digitizer Configuration Tool", nullptr, nullptr, DECOR_ALL) {
        builder.init(app, this, 79);
        builder.setBasePath(FXString(YARVO_CFGTOOL_BINARY_DIR "/resources"));
        builder.verbosity = 1;
    }

    void create() override {
        builder.load("yarvocfgtool.xml");
        builder.build(this);
        FXMainWindow::create();
        builder.applyDeferredProperties();
        addBookmarks();
    }

    template <class T> T* widget(const char* name) {
        T* found = nullptr;
        builder.findWidget(name, found);
        return found;
    }

    FXScrollWindow* scroll() { return widget<FXScrollWindow>("main_scrollwindow"); }

    std::vector<FXLabel*> bookmarks;

  private:
    void addBookmarks() {
        FXComposite* column = widget<FXVerticalFrame>("vf_bookmark");
        for (FXWindow* panel = scroll()->contentWindow()->getFirst(); panel != nullptr;
             panel = panel->getNext()) {
            FXLabel* caption = dynamic_cast<FXLabel*>(panel->getFirst());
            tinyxml2::XMLDocument document;
            tinyxml2::XMLElement* element = document.NewElement("Label");
            element->SetText(caption->getText().text());
            bool descend = true;
            FXWindow* label = builder.createWidget(column, element, descend);
            label->create();
            bookmarks.push_back(static_cast<FXLabel*>(label));
        }
        recalc();
    }

    FXWindowBuilder builder;
};

// A language of the program with a layout of its own: the thread locale
// the main window sets from the user's choice (the builder picks the layout
// by it), the first panel's caption in that layout, the language file's
// entries the layout shows (null: every language's, as the plain layout
// serves each language without a copy of its own), the item of the language
// list that names the language, and the suffix of the screenshots.
struct LayoutLanguage {
    const char* name;
    LCID locale;
    const char* firstCaption;
    const char* entries;
    FXint languageItem;
    const char* shotSuffix;
};

const LayoutLanguage layoutLanguages[] = {
    {"English", 0x0409, "Device status", nullptr, 1, ""},
    {"Japanese", 0x0411, "デバイスの状態", "ja", 6, "-ja"},
};

class MainLayoutOnDisplay : public ::testing::TestWithParam<LayoutLanguage> {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run -a";
        app = appOnDisplay();
        ASSERT_TRUE(xtestAvailable(app));
        display = static_cast<Display*>(app->getDisplay());
        SetThreadLocale(GetParam().locale);
        window = new MainLayoutWindow(app);
        window->create();
        window->show(PLACEMENT_SCREEN);
        app->flush();
        app->runWhileEvents();
        window->layout();
        settle([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display, window->id(), &attributes) &&
                   attributes.map_state == IsViewable;
        });
    }
    void TearDown() override {
        delete window;
        SetThreadLocale(savedLocale);
    }

    std::string shotName(const char* name) const {
        return std::string(name) + GetParam().shotSuffix + ".png";
    }

    // The centre of a widget in root coordinates.
    void centreOf(FXWindow* widget, FXint& x, FXint& y) {
        widget->translateCoordinatesTo(x, y, app->getRootWindow(), widget->getWidth() / 2,
                                       widget->getHeight() / 2);
    }

    void settle(const std::function<bool()>& done) { xtestSettleUntil(app, done); }

    FXApp* app = nullptr;
    Display* display = nullptr;
    MainLayoutWindow* window = nullptr;
    LCID savedLocale = GetThreadLocale();
};

INSTANTIATE_TEST_SUITE_P(Languages, MainLayoutOnDisplay, ::testing::ValuesIn(layoutLanguages),
                         [](const ::testing::TestParamInfo<LayoutLanguage>& info) {
                             return info.param.name;
                         });

TEST_P(MainLayoutOnDisplay, FitsTheScreenAndItsPanelsFitTheView) {
    Screenshot shot(app, window, shotName("mainwindow_layout").c_str());
    // A window of a sensible size, wholly on a 1280 x 1024 screen.
    EXPECT_GE(window->getWidth(), 640);
    EXPECT_GE(window->getHeight(), 480);
    EXPECT_LE(window->getWidth(), 1024);
    EXPECT_LE(window->getHeight(), 768);
    // The panels are no wider than the view: no sideways scrolling.
    FXScrollWindow* scroll = window->scroll();
    EXPECT_LE(scroll->contentWindow()->getDefaultWidth(), scroll->getViewportWidth());
    EXPECT_FALSE(scroll->horizontalScrollBar()->shown());
    // Everything below the fold is reached by scrolling down.
    EXPECT_TRUE(scroll->verticalScrollBar()->shown());
    // One bookmark per panel, each wholly inside the column.
    FXWindow* column = window->widget<FXVerticalFrame>("vf_bookmark");
    ASSERT_EQ(window->bookmarks.size(), 7u);
    EXPECT_STREQ(window->bookmarks.front()->getText().text(), GetParam().firstCaption)
        << "the layout of the language";
    for (FXLabel* bookmark : window->bookmarks) {
        EXPECT_GE(bookmark->getWidth(), bookmark->getDefaultWidth()) << bookmark->getText().text();
        EXPECT_LE(bookmark->getY() + bookmark->getHeight(), column->getHeight())
            << bookmark->getText().text();
    }
}

TEST_P(MainLayoutOnDisplay, MenuButtonsShowEveryFunctionNameInEveryLanguageUncut) {
    // A menu button shows its slot's function name, translated; its width is
    // fixed by the layout.
    std::vector<std::string> texts;
    std::vector<const ButtonFunctionRow*> lists = {buttonFunctionTable};
    std::vector<std::string> keys;
    while (!lists.empty()) {
        const ButtonFunctionRow* rows = lists.back();
        lists.pop_back();
        for (const ButtonFunctionRow* row = rows; row->text != nullptr; ++row) {
            if (row->submenu != nullptr) {
                lists.push_back(row->submenu);
                continue;
            }
            texts.push_back(row->text);
            keys.push_back(row->translationKey);
        }
    }
    tinyxml2::XMLDocument language;
    ASSERT_EQ(language.LoadFile(YARVO_CFGTOOL_BINARY_DIR "/yarvolang.xml"), tinyxml2::XML_SUCCESS);
    for (const std::string& key : keys) {
        const tinyxml2::XMLElement* section = language.FirstChildElement()->FirstChildElement(key.c_str());
        ASSERT_NE(section, nullptr) << key;
        for (const tinyxml2::XMLElement* entry = section->FirstChildElement(GetParam().entries);
             entry != nullptr; entry = entry->NextSiblingElement(GetParam().entries))
            texts.push_back(entry->GetText());
    }
    for (int slot = 0; slot <= 10; ++slot) {
        FXMenuButton* button = window->widget<FXMenuButton>(("menubutton_" + std::to_string(slot)).c_str());
        ASSERT_NE(button, nullptr) << slot;
        const FXString shown = button->getText();
        for (const std::string& text : texts) {
            button->setText(FXString(text.c_str()));
            EXPECT_LE(button->getDefaultWidth(), button->getWidth()) << "slot " << slot << ": " << text;
        }
        button->setText(shown);
    }
}

TEST_P(MainLayoutOnDisplay, LongKeystrokeTextsInEveryLanguageNeedNoSidewaysScrolling) {
    // Beside each menu button the slot's keystroke shows in the program's
    // language: two modifiers and a key are the longest.
    FXScrollWindow* scroll = window->scroll();
    for (const std::string& locale : cfgtest::languageListLocales()) {
        YarvoTranslator translator(app);
        ASSERT_TRUE(translator.load(YARVO_CFGTOOL_BINARY_DIR "/" LANGUAGE_FILE_NAME, locale.c_str()));
        const FXString text =
            keystrokeDisplayName(&translator, 0xE4, 0xE5, 0x4E); // RightCtrl, RightShift, PageDown
        for (int slot = 0; slot <= 10; ++slot)
            window->widget<FXLabel>(("label_keystroke_name_" + std::to_string(slot)).c_str())->setText(text);
        window->layout();
        EXPECT_LE(scroll->contentWindow()->getDefaultWidth(), scroll->getViewportWidth())
            << locale << ": " << text.text();
    }
}

TEST_P(MainLayoutOnDisplay, PagingDownBringsTheLastPanelIntoViewAndItsBoxesTakeClicks) {
    FXScrollWindow* scroll = window->scroll();
    FXScrollBar* bar = scroll->verticalScrollBar();
    FXCheckButton* discard = window->widget<FXCheckButton>("check_discardsettings");
    ASSERT_NE(discard, nullptr);
    // At the bottom the bar's page ends at its range.
    auto atBottom = [&] { return bar->getPosition() + bar->getPage() >= bar->getRange(); };
    ASSERT_FALSE(atBottom()) << "the panels are taller than the view";

    // Clicks on the bar below its thumb, a page at a time, until the view is down.
    for (int page = 0; page < 20 && !atBottom(); ++page) {
        const FXint position = scroll->getYPosition();
        {
            XTestServerHold hold(app);
            XRaiseWindow(display, window->id());
            FXint x = 0, y = 0;
            bar->translateCoordinatesTo(x, y, app->getRootWindow(), bar->getWidth() / 2,
                                        bar->getHeight() - bar->getWidth() - 4); // above the down arrow
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            settle([&] { return app->getCursorWindow() == bar; });
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        }
        settle([&] { return scroll->getYPosition() != position; });
    }
    settle(atBottom);
    ASSERT_TRUE(atBottom()) << bar->getPosition() << " + " << bar->getPage() << " of " << bar->getRange();

    // The last panel's boxes are in the view now, and a click on one checks it.
    FXint x = 0, y = 0, top = 0, left = 0;
    centreOf(discard, x, y);
    scroll->translateCoordinatesTo(left, top, app->getRootWindow(), 0, 0);
    ASSERT_GE(y, top);
    ASSERT_LT(y, top + scroll->getViewportHeight());
    {
        XTestServerHold hold(app);
        XRaiseWindow(display, window->id());
        XTestFakeMotionEvent(display, -1, x - discard->getWidth() / 2 + 8, y, CurrentTime); // on the box
        settle([&] { return app->getCursorWindow() == discard; });
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    settle([&] { return discard->getCheck() == TRUE; });
    EXPECT_EQ(discard->getCheck(), TRUE);
    Screenshot shot(app, window, shotName("mainwindow_layout_scrolled").c_str());
}

TEST_P(MainLayoutOnDisplay, EveryTextIsDrawnWholeByItsFont) {
    // A character the widget's font lacks is drawn with a linked font, as
    // on Windows; one that no installed font has shows as a box. The
    // language list names every language in its own script: Cyrillic,
    // Hangul, simplified and traditional Han, kana and Arabic.
    EXPECT_EQ(cfgtest::textsWithoutGlyphs(window), std::vector<std::string>{});

    // The list as a person opens it.
    FXListBox* languages = window->widget<FXListBox>("listbox_language");
    ASSERT_NE(languages, nullptr);
    FXMenuButton* drop = nullptr;
    for (FXWindow* child = languages->getFirst(); child != nullptr && drop == nullptr; child = child->getNext())
        drop = dynamic_cast<FXMenuButton*>(child);
    ASSERT_NE(drop, nullptr);
    drop->handle(drop, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
    FXPopup* list = drop->getMenu();
    settle([&] { return list->shown(); });
    ASSERT_TRUE(list->shown());
    EXPECT_EQ(cfgtest::textsWithoutGlyphs(list), std::vector<std::string>{});
    { Screenshot shot(app, list, shotName("mainwindow_layout_languages").c_str()); }
    auto* items = dynamic_cast<FXList*>(list->getFirst());
    ASSERT_NE(items, nullptr);
    items->makeItemVisible(items->getNumItems() - 1);
    { Screenshot shot(app, list, shotName("mainwindow_layout_languages_end").c_str()); }
    drop->handle(drop, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), nullptr);
}

} // namespace
