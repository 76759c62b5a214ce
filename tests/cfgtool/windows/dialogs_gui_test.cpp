// The about and keystroke dialogs on a display, used as a person uses them:
// pointer and keys go through the X server while the dialog's modal loop
// runs, and screenshots of both dialogs are written to the build folder.
#include "dialogs.h"
#include "keytables.h"
#include "log.h"
#include "screenshot.h"
#include "support.h"
#include "translator.h"
#include "xtest_input.h"

#include <fxkeys.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const LCID japanese = 0x0411;

// Runs its steps from a timer, inside whatever loop is running then: the
// dialog's modal loop.
class TimerScript : public FXObject {
  public:
    // The steps are held until the first timer call; run() keeps the script on its stack for the
    // whole modal run.
    explicit TimerScript(std::function<void()> steps) : steps(std::move(steps)) {}
    // The steps are moved out and the member cleared before they are called, because the steps
    // pump events through xtestSettle and a second timer call during them must find nothing to
    // run; the steps run at most once.
    long handle(FXObject*, FXSelector, void*) override {
        if (steps) {
            auto run = std::move(steps);
            steps = nullptr;
            run();
        }
        return 1;
    }

  private:
    // Empty once the steps have started.
    std::function<void()> steps;
};

// Ends a modal run that the steps failed to end, so a broken dialog fails
// the test instead of hanging it.
class ModalBreaker : public FXObject {
  public:
    // Stops the innermost modal loop with 99, the same value as brokeOff, so a run that returns 99
    // was ended by this timer and not by the dialog.
    long handle(FXObject*, FXSelector, void*) override {
        FXApp::instance()->stopModal(99);
        return 1;
    }
};

// A starting value for a result that run() is expected to overwrite; it equals the code
// ModalBreaker ends a run with.
const FXuint brokeOff = 99;

// One application serves the whole suite; each test gets a fresh main window on screen that owns
// the dialogs it opens.
class Dialogs : public ::testing::Test {
  protected:
    // The application is made once and kept for every test; nothing here deletes it.
    static void SetUpTestSuite() { app = testAppOnDisplay(); }

    void SetUp() override {
        // Without DISPLAY the test stops here with a hint, instead of failing later inside FOX
        // with no display to open.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run -a";
        ASSERT_TRUE(xtestAvailable(app));
        // The owner is created and shown before any dialog, since PLACEMENT_OWNER places a dialog
        // over it.
        owner = new FXMainWindow(app, "owner", nullptr, nullptr, DECOR_ALL, 100, 100, 300, 200);
        owner->create();
        owner->show(PLACEMENT_SCREEN);
        // Lets the server map the owner before the first dialog is placed against it.
        xtestSettle(app);
    }

    void TearDown() override {
        // Owned dialogs are deleted in each test before this point; the settle after the delete
        // lets the unmap reach the server before the next test moves the pointer.
        delete owner;
        xtestSettle(app);
        // speakJapanese and the translator test change the locale and translator of the shared
        // application, so both are put back for the next test.
        SetThreadLocale(savedLocale);
        useTranslator(new FXTranslator(app));
    }

    // Makes `translator` the application's, freeing the one it had.
    static void useTranslator(FXTranslator* translator) {
        // The old translator is freed only after the new one is set, so the application never
        // holds a freed pointer.
        FXTranslator* previous = app->getTranslator();
        app->setTranslator(translator);
        delete previous;
    }

    static void speakJapanese() {
        // The thread locale and the translator both change: the translator is loaded from the
        // build folder, and a failed load stops the test through the assertion.
        SetThreadLocale(japanese);
        ASSERT_NE(installTranslator(app, "ja", YARVO_CFGTOOL_BINARY_DIR), nullptr);
    }

    // Runs the dialog modally; `steps` run once the dialog shows.
    FXuint run(FXDialogBox* dialog, FXuint placement, std::function<void()> steps) {
        // The steps start from a 100 ms timer inside the loop execute() runs, settle first so the
        // dialog is mapped, and fail the test if a dialog that built never appeared.
        TimerScript script([this, dialog, steps] {
            xtestSettle(app);
            EXPECT_TRUE(dialog->shown());
            steps();
        });
        ModalBreaker breaker;
        // Both objects live in this frame, so their timeouts are removed after execute() returns,
        // fired or not, and no later loop calls into them.
        app->addTimeout(&script, 0, 100);
        // After 20 seconds the breaker ends a run the steps never ended; execute() then returns
        // 99.
        app->addTimeout(&breaker, 0, 20000);
        // Blocks until something stops the dialog's modal loop; the value returned is the code
        // given to stopModal.
        FXuint result = dialog->execute(placement);
        app->removeTimeout(&script, 0);
        app->removeTimeout(&breaker, 0);
        return result;
    }

    // A click in the middle of the widget, as the pointer gives it.
    void click(FXWindow* widget) {
        // A null widget fails here before its size is read.
        ASSERT_NE(widget, nullptr);
        // The centre in the widget's own coordinates: a 80 by 24 button is clicked at (40, 12).
        clickAt(widget, widget->getWidth() / 2, widget->getHeight() / 2);
    }

    // A click at (x, y) of the widget.
    void clickAt(FXWindow* widget, FXint x, FXint y) {
        // x and y are both input and output, so they hold root coordinates afterwards.
        widget->translateCoordinatesTo(x, y, app->getRootWindow(), x, y);
        // The pointer comes from elsewhere (it may still rest where an earlier
        // test left it), and the press waits until FOX knows it is over the
        // widget: on a loaded machine the enter may come late.
        xtestMove(app, 0, 0);
        xtestMove(app, x, y);
        // The press is sent only once FOX reports the widget as the cursor window; if that never
        // happens the assertion below stops the click with no button event sent.
        xtestSettleUntil(app, [&] { return app->getCursorWindow() == widget; });
        ASSERT_EQ(app->getCursorWindow(), widget)
            << "the pointer never reached the " << widget->getClassName();
        // Button 1 pressed and released, as a full click.
        xtestButton(app, 1, true);
        xtestButton(app, 1, false);
    }

    // The list a list box drops down, while it is shown.
    FXList* dropDownOf(FXListBox* box) {
        // The drop-down shows as a popup among the root window's children whose owner is the box;
        // its first child is taken as the list, and a first child that is not an FXList gives
        // null.
        for (FXWindow* w = app->getRootWindow()->getFirst(); w != nullptr; w = w->getNext()) {
            if (w->shown() && w->isMemberOf(FXMETACLASS(FXPopup)) && w->getOwner() == box)
                return dynamic_cast<FXList*>(w->getFirst());
        }
        return nullptr;
    }

    // Drops the list box's list down with a click on its field; the list.
    FXList* dropDown(FXListBox* box) {
        // The box's first child is its field, which takes the click that drops the list.
        click(box->getFirst());
        FXList* list = nullptr;
        // The predicate stores what it found, so list holds the drop-down once it shows and stays
        // null if the predicate never held.
        xtestSettleUntil(app, [&] { return (list = dropDownOf(box)) != nullptr; });
        return list;
    }

    // A click on the item of the dropped-down list that shows `text`. The
    // list follows the pointer (the item under it becomes current), and a
    // click takes that item.
    void clickItem(FXList* list, const char* text) {
        // findItem gives -1 when no item shows the text, which the assertion reports with that
        // text.
        const FXint index = list->findItem(text);
        ASSERT_GE(index, 0) << text;
        // One column at a quarter of the width is scanned pixel row by row for the band where
        // getItemAt reports the item; an item on rows 18 to 35 gives top 18, bottom 35, and is
        // aimed at row 26.
        const FXint x = list->getWidth() / 4;
        FXint top = -1, bottom = -1;
        for (FXint y = 0; y < list->getHeight(); ++y) {
            if (list->getItemAt(x, y) != index)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
        }
        // top stays -1 when the item is scrolled out of the list's view.
        ASSERT_GE(top, 0) << text << " is not in the view of the list";
        FXint rootX = 0, rootY = 0;
        // The input pair is (x, middle row) in list coordinates; rootX and rootY receive the same
        // point in root coordinates.
        list->translateCoordinatesTo(rootX, rootY, app->getRootWindow(), x, (top + bottom) / 2);
        // The pointer enters the list (the box then lets it go), and moves on
        // over the item.
        xtestMove(app, rootX, rootY - 2);
        xtestSettleUntil(app, [&] { return app->getCursorWindow() == list; });
        // Up to ten moves alternating between rootX and rootX + 1, each a fresh motion event,
        // until the item under the pointer is current.
        for (int step = 0; step < 10 && list->getCurrentItem() != index; ++step) {
            xtestMove(app, rootX + step % 2, rootY);
            xtestSettleUntil(app, [&] { return list->getCurrentItem() == index; });
        }
        ASSERT_EQ(list->getCurrentItem(), index) << "the list does not follow the pointer to " << text;
        // The click takes the current item, which the loop has made the wanted one.
        xtestButton(app, 1, true);
        xtestButton(app, 1, false);
    }

    void shoot(FXWindow* window, const char* name) {
        // Layout first, so the shot shows the current geometry; the Screenshot is only constructed
        // and goes out of scope at once.
        window->layout();
        Screenshot shot(app, window, name);
    }

    // Shared by the static helpers and every test of the suite.
    static FXApp* app;
    FXMainWindow* owner = nullptr;
    // Read when the fixture is made, before any test changes the locale; TearDown writes it back.
    LCID savedLocale = GetThreadLocale();
};

FXApp* Dialogs::app = nullptr;

std::string itemText(FXListBox* list) {
    // An empty text when no item is current, so a comparison with a Shown entry fails instead of
    // reading item -1.
    return list->getCurrentItem() < 0 ? "" : list->getItemText(list->getCurrentItem()).text();
}

// The keystroke dialog's widgets as they show.
struct Shown {
    // Each modifier has its check state, its list's current text and whether that list is enabled;
    // key is the key list's text and ok whether OK is enabled.
    bool check1;
    const char* list1;
    bool list1Enabled;
    bool check2;
    const char* list2;
    bool list2Enabled;
    const char* key;
    bool ok;
};

// Each widget is compared with the wanted state and failures carry what; a check state other than
// TRUE counts as unchecked.
void expectShown(YarvoKeystrokeDialog* dialog, const Shown& want, const std::string& what) {
    EXPECT_EQ(dialog->modifierCheck1->getCheck() == TRUE, want.check1) << what;
    EXPECT_EQ(itemText(dialog->modifierList1), want.list1) << what;
    EXPECT_EQ(dialog->modifierList1->isEnabled() != 0, want.list1Enabled) << what;
    EXPECT_EQ(dialog->modifierCheck2->getCheck() == TRUE, want.check2) << what;
    EXPECT_EQ(itemText(dialog->modifierList2), want.list2) << what;
    EXPECT_EQ(dialog->modifierList2->isEnabled() != 0, want.list2Enabled) << what;
    EXPECT_EQ(itemText(dialog->keyList), want.key) << what;
    EXPECT_EQ(dialog->okButton->isEnabled() != 0, want.ok) << what;
}

// The usages stored before create, the state the widgets should show, and the usages the dialog
// holds after create.
struct StoredCase {
    const char* what;
    uint8_t modifier1, modifier2, key;
    Shown shown;
    uint8_t read1, read2, readKey;  // the usages the dialog reads back
};

TEST_F(Dialogs, AStoredKeystrokeOpensInTheWidgets) {
    const StoredCase cases[] = {
        {"LeftShift and A", 0xE1, 0, 0x04,
         {true, "LeftShift", true, false, "None", false, "A", true}, 0xE1, 0, 0x04},
        {"LeftCtrl and LeftShift, no key", 0xE0, 0xE1, 0,
         {true, "LeftCtrl", true, true, "LeftShift", true, "None", true}, 0xE0, 0xE1, 0},
        {"nothing", 0, 0, 0, {false, "None", false, false, "None", false, "None", false}, 0, 0, 0},
        {"a key alone", 0, 0, 0x81, {false, "None", false, false, "None", false, "VolumeDown", true}, 0, 0, 0x81},
        {"usages without a row show None and read back 0", 0x05, 0xE8, 0x32,
         {true, "None", true, true, "None", true, "None", false}, 0, 0, 0},
        {"the second modifier alone", 0, 0xE7, 0x3A,
         {false, "None", false, true, "RightGUI", true, "F1", true}, 0, 0xE7, 0x3A},
    };
    // Each case gets its own dialog, with the fields set before create, because create fills the
    // widgets from them and writes back what the widgets hold.
    for (const StoredCase& c : cases) {
        auto* dialog = new YarvoKeystrokeDialog(owner);
        dialog->modifier1 = c.modifier1;
        dialog->modifier2 = c.modifier2;
        dialog->key = c.key;
        dialog->create();
        // A null OK button means the layout did not build, so the case stops before the widgets
        // are read.
        ASSERT_NE(dialog->okButton, nullptr) << c.what;
        expectShown(dialog, c.shown, c.what);
        // Stored values come back as the lists hold them: in the fifth case 0x05, 0xE8 and 0x32
        // have no rows, the lists show None, and all three read back 0 while both boxes stay
        // checked.
        EXPECT_EQ(dialog->modifier1, c.read1) << c.what;
        EXPECT_EQ(dialog->modifier2, c.read2) << c.what;
        EXPECT_EQ(dialog->key, c.readKey) << c.what;
        delete dialog;
    }
}

TEST_F(Dialogs, ListsHoldTheTablesUntranslatedWithoutATranslator) {
    auto* dialog = new YarvoKeystrokeDialog(owner);
    dialog->create();
    struct ListCase {
        FXListBox* list;
        const KeyCodeEntry* table;
        FXint rows;
        FXint visible;
    } lists[] = {
        {dialog->modifierList1, modifierKeyTable, MODIFIER_KEY_TABLE_ROWS, 9},
        {dialog->modifierList2, modifierKeyTable, MODIFIER_KEY_TABLE_ROWS, 9},
        {dialog->keyList, keyCodeTable, KEY_CODE_TABLE_ROWS, 15},
    };
    // Each list holds its whole table in table order, starts on row 0 and shows 9 or 15 rows at a
    // time.
    for (const ListCase& l : lists) {
        ASSERT_EQ(l.list->getNumItems(), l.rows);
        EXPECT_EQ(l.list->getNumVisible(), l.visible);
        EXPECT_EQ(l.list->getCurrentItem(), 0);
        for (FXint i = 0; i < l.rows; ++i) {
            // The text is the table's display name unchanged, and the item data points at the row
            // it came from.
            EXPECT_STREQ(l.list->getItemText(i).text(), l.table[i].displayName);
            EXPECT_EQ(l.list->getItemData(i), &l.table[i]);
        }
    }
    delete dialog;
}

// Records what the dialog asks its translator.
class RecordingTranslator : public FXTranslator {
  public:
    explicit RecordingTranslator(FXApp* app) : FXTranslator(app) {}
    // Each question is recorded as context|message|hint, with "(none)" for a null hint; only the
    // title hint gets a different text, everything else comes back as asked.
    const FXchar* tr(const FXchar* context, const FXchar* message, const FXchar* hint) const override {
        asked.push_back(std::string(context) + "|" + message + "|" + (hint != nullptr ? hint : "(none)"));
        if (hint != nullptr && std::string(hint) == "KeystrokeDialogTitle")
            return "Tastenkombination";
        return message;
    }
    // Mutable because tr is const.
    mutable std::vector<std::string> asked;
};

TEST_F(Dialogs, TheNativeTitleIsTranslatedUnderItsKey) {
    auto* translator = new RecordingTranslator(app);
    // From here the application owns the translator; TearDown frees it when it installs a plain
    // one.
    useTranslator(translator);
    auto* dialog = new YarvoKeystrokeDialog(owner);
    dialog->create();
    char text[128] = {};
    // The native window's text is read apart from FOX's title, so the two can differ:
    // Tastenkombination natively while getTitle keeps the untranslated constant.
    GetWindowTextA(reinterpret_cast<HWND>(dialog->id()), text, sizeof text);
    EXPECT_STREQ(text, "Tastenkombination");
    EXPECT_STREQ(dialog->getTitle().text(), KEYSTROKE_DIALOG_TITLE) << "FOX's title stays";
    ASSERT_FALSE(translator->asked.empty());
    // The title is the first thing the dialog asks, with the title hint as its key.
    EXPECT_EQ(translator->asked.front(), "YarvoKeystrokeDialog|" KEYSTROKE_DIALOG_TITLE "|KeystrokeDialogTitle");
    // The list items are asked under their display names.
    EXPECT_NE(std::find(translator->asked.begin(), translator->asked.end(), "YarvoKeystrokeDialog|LeftAlt|LeftAlt"),
              translator->asked.end());
    delete dialog;

    // A title a layout empties is left alone.
    dialog = new YarvoKeystrokeDialog(owner);
    // The title is emptied before create, so create must neither set a native title nor ask for
    // the title's key.
    dialog->setTitle("");
    // Cleared so that only the questions of this create are checked.
    translator->asked.clear();
    dialog->create();
    GetWindowTextA(reinterpret_cast<HWND>(dialog->id()), text, sizeof text);
    EXPECT_STREQ(text, "");
    for (const std::string& asked : translator->asked)
        EXPECT_EQ(asked.find("KeystrokeDialogTitle"), std::string::npos) << asked;
    delete dialog;
}

TEST_F(Dialogs, UncheckingBothModifiersWithoutAKeyDisablesOk) {
    auto* dialog = new YarvoKeystrokeDialog(owner);
    dialog->modifier1 = 0xE0;
    dialog->modifier2 = 0xE1;
    // Stored LeftCtrl and LeftShift without a key: unchecking a box disables its list but keeps
    // its text, and OK goes off only once both are unchecked.
    FXuint result = run(dialog, PLACEMENT_OWNER, [&] {
        click(dialog->modifierCheck1);
        expectShown(dialog, {false, "LeftCtrl", false, true, "LeftShift", true, "None", true}, "first unchecked");
        click(dialog->modifierCheck2);
        expectShown(dialog, {false, "LeftCtrl", false, false, "LeftShift", false, "None", false}, "both unchecked");
        // While both boxes are unchecked, all three fields are 0.
        EXPECT_EQ(dialog->modifier1 | dialog->modifier2 | dialog->key, 0);
        click(dialog->okButton);  // disabled: nothing happens
        click(dialog->modifierCheck2);
        expectShown(dialog, {false, "LeftCtrl", false, true, "LeftShift", true, "None", true}, "second again");
        // Checking the box again reads LeftShift back from the list, whose text stayed.
        EXPECT_EQ(dialog->modifier2, 0xE1);
        click(dialog->okButton);
    });
    EXPECT_EQ(result, static_cast<FXuint>(KEYSTROKE_DIALOG_ACCEPTED));
    // The first list still shows LeftCtrl, but its unchecked box keeps the usage at 0.
    EXPECT_EQ(dialog->modifier1, 0);
    EXPECT_EQ(dialog->modifier2, 0xE1);
    EXPECT_EQ(dialog->key, 0);
    delete dialog;
}

TEST_F(Dialogs, CheckingAModifierWhoseListShowsNoneLeavesOkDisabled) {
    auto* dialog = new YarvoKeystrokeDialog(owner);
    FXuint result = run(dialog, PLACEMENT_OWNER, [&] {
        // Checking a box whose list shows None enables that list but reads back 0, so OK stays
        // disabled and only Cancel ends the run.
        expectShown(dialog, {false, "None", false, false, "None", false, "None", false}, "empty");
        click(dialog->modifierCheck1);
        expectShown(dialog, {true, "None", true, false, "None", false, "None", false}, "checked, None");
        click(dialog->modifierCheck1);
        expectShown(dialog, {false, "None", false, false, "None", false, "None", false}, "unchecked again");
        click(dialog->cancelButton);
    });
    EXPECT_EQ(result, static_cast<FXuint>(KEYSTROKE_DIALOG_CANCELLED));
    delete dialog;
}

struct EndCase {
    const char* what;
    // What the case does inside the dialog, and the code its run must end with.
    std::function<void(YarvoKeystrokeDialog*)> end;
    FXuint result;
};

TEST_F(Dialogs, OkCancelAndEscapeEndTheRunWithTheirCodes) {
    const EndCase cases[] = {
        {"OK", [this](YarvoKeystrokeDialog* d) { click(d->okButton); }, KEYSTROKE_DIALOG_ACCEPTED},
        {"Cancel", [this](YarvoKeystrokeDialog* d) { click(d->cancelButton); }, KEYSTROKE_DIALOG_CANCELLED},
        {"Escape",
         [this](YarvoKeystrokeDialog* d) {
             click(d->modifierCheck2);  // the dialog has the focus
             // Two clicks leave the check as it was, so only Escape ends the run, with 0.
             click(d->modifierCheck2);
             xtestKey(app, KEY_Escape);
         },
         0},
    };
    for (const EndCase& c : cases) {
        auto* dialog = new YarvoKeystrokeDialog(owner);
        dialog->modifier1 = 0xE1;
        // Every case starts from LeftShift and A, so OK is enabled and its click is taken.
        dialog->key = 0x04;
        EXPECT_EQ(run(dialog, PLACEMENT_OWNER, [&] { c.end(dialog); }), c.result) << c.what;
        delete dialog;
    }
}

TEST_F(Dialogs, TheAboutDialogShownTwiceKeepsItsWidgetsAndShowsTheVersion) {
    // programVersion is global; four different numbers show each part joined by dots, and the old
    // value is written back at the end.
    const uint16_t saved[4] = {programVersion[0], programVersion[1], programVersion[2], programVersion[3]};
    const uint16_t version[4] = {2, 10, 345, 6789};
    std::copy(std::begin(version), std::end(version), programVersion);
    auto* dialog = new YarvoAboutDialog(owner);
    // Counts the window and all its descendants: a dialog holding one frame with two labels counts
    // 4.
    auto countWidgets = [](FXWindow* window) {
        std::function<int(FXWindow*)> count = [&](FXWindow* w) {
            int n = 1;
            for (FXWindow* child = w->getFirst(); child != nullptr; child = child->getNext())
                n += count(child);
            return n;
        };
        return count(window);
    };
    int widgets = 0;
    // The same dialog object is shown, run and hidden twice; the second round must count as many
    // widgets as the first, so showing again adds nothing.
    for (int round = 0; round < 2; ++round) {
        FXLabel* label = nullptr;
        FXButton* close = nullptr;
        dialog->show();
        FXuint result = run(dialog, PLACEMENT_SCREEN, [&] {
            // The version label is looked up by its layout id in the builder's named widgets.
            auto entry = dialog->builder.namedWidgets().find("label_version");
            ASSERT_NE(entry, dialog->builder.namedWidgets().end());
            label = dynamic_cast<FXLabel*>(entry->second.widget);
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label->getText().text(), "2.10.345.6789");
            if (round == 0) {
                widgets = countWidgets(dialog);
                // Only the first round is captured; the shot has the version written above.
                shoot(dialog, "about-dialog-en.png");
            }
            EXPECT_EQ(countWidgets(dialog), widgets) << "round " << round;
            ASSERT_TRUE(dialog->builder.findWidget("button_close", close));
            click(close);
        });
        // Hidden after each run, so the next round's show() starts from a hidden dialog.
        dialog->hide();
        EXPECT_EQ(result, static_cast<FXuint>(ABOUT_DIALOG_CLOSED)) << "round " << round;
    }
    delete dialog;
    std::copy(std::begin(saved), std::end(saved), programVersion);
}

// A keystroke layout without one of its widgets, or with it of another class.
struct MissingCase {
    // The widget id the dialog looks for.
    const char* name;
    const char* element;  // as the shipped layout writes it
    // Another id, another class, or nothing at all.
    const char* replacement;
};

TEST_F(Dialogs, AKeystrokeLayoutWithoutOneOfItsWidgetsIsNeverShown) {
    std::ifstream file(YARVO_CFGTOOL_BINARY_DIR "/resources/yarvokeydlg.xml");
    // The whole layout file is read into one string; a missing file leaves it empty, which the
    // assertion below stops.
    const std::string layout((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(layout.empty());
    const MissingCase cases[] = {
        {"check_modifier1", "<CheckButton id=\"check_modifier1\"", "<CheckButton id=\"check_first\""},
        {"check_modifier2", "<CheckButton id=\"check_modifier2\"", "<CheckButton id=\"check_second\""},
        {"listbox_modifier1", "<ListBox id=\"listbox_modifier1\"/>", "<Label/>"},
        {"listbox_modifier2", "<ListBox id=\"listbox_modifier2\"/>", "<Label/>"},
        {"listbox_keycode", "<ListBox id=\"listbox_keycode\"/>", "<Label/>"},
        {"button_ok", "<Button id=\"button_ok\" text=\"OK\"/>", "<Label id=\"button_ok\" text=\"OK\"/>"},
        {"button_cancel", "<Button id=\"button_cancel\" text=\"Cancel\"/>", ""},
    };
    for (const MissingCase& c : cases) {
        std::string text = layout;
        // Only the first occurrence of the element is replaced.
        const size_t at = text.find(c.element);
        ASSERT_NE(at, std::string::npos) << c.element;
        text.replace(at, std::string(c.element).size(), c.replacement);
        // Each case writes its changed layout to a fresh folder, and the builder reads layouts
        // from there instead of the build folder.
        TempFolder folder;
        folder.write(KEYSTROKE_DIALOG_LAYOUT, text);

        auto* dialog = new YarvoKeystrokeDialog(owner);
        dialog->builder.setBasePath(folder.path().c_str());
        dialog->modifier1 = 0xE1;
        // If the breaker ended the run, result would stay at this value; the expectation below
        // wants 0, the dialog ending its own run.
        FXuint result = brokeOff;
        const std::string log = captureTrace([&] {
            // The steps fail the case if they ever run, since a dialog missing a widget must end
            // before it shows.
            result = run(dialog, PLACEMENT_OWNER, [&] { ADD_FAILURE() << c.name << ": shown"; });
        });
        EXPECT_EQ(result, 0u) << c.name;
        EXPECT_FALSE(dialog->shown()) << c.name;
        // The trace must name the missing widget, ending with " named check_modifier1" and a
        // newline in the first case.
        EXPECT_NE(log.find(std::string(" named ") + c.name + "\n"), std::string::npos) << c.name << ": " << log;
        // The stored keystroke is left as it was when the dialog does not show.
        EXPECT_EQ(dialog->modifier1, 0xE1) << c.name << ": the keystroke stays";
        delete dialog;
    }
}

TEST_F(Dialogs, ScreenshotsInEnglishAndJapanese) {
    struct Language {
        const char* suffix;
        bool japanese;
        const char* noneText;
        const char* versionText;  // the about dialog's label before the version
    } languages[] = {{"en", false, "None", "Version"}, {"ja", true, "なし", "バージョン"}};
    for (const Language& language : languages) {
        if (language.japanese)
            speakJapanese();
        auto* keys = new YarvoKeystrokeDialog(owner);
        keys->modifier1 = 0xE0;
        keys->modifier2 = 0xE1;
        keys->key = 0x16;
        EXPECT_EQ(run(keys, PLACEMENT_OWNER,
                      [&] {
                          // Row 0 of the key list is the None row; it shows the language's text.
                          EXPECT_STREQ(keys->keyList->getItemText(0).text(), language.noneText);
                          shoot(keys, (std::string("keystroke-dialog-") + language.suffix + ".png").c_str());
                          click(keys->okButton);
                      }),
                  static_cast<FXuint>(KEYSTROKE_DIALOG_ACCEPTED));
        delete keys;

        auto* about = new YarvoAboutDialog(owner);
        about->show();
        // The about dialog's result is not checked; the steps only look and close.
        run(about, PLACEMENT_SCREEN, [&] {
            bool found = false;
            // The label beside the version comes from the layout of the language.
            std::function<void(FXWindow*)> look = [&](FXWindow* w) {
                // Any label in the tree may hold the text; once found, found stays true.
                if (auto* label = dynamic_cast<FXLabel*>(w))
                    found = found || label->getText() == language.versionText;
                for (FXWindow* child = w->getFirst(); child != nullptr; child = child->getNext())
                    look(child);
            };
            look(about);
            EXPECT_TRUE(found) << language.suffix;
            if (language.japanese)  // the English one is taken with the version
                shoot(about, "about-dialog-ja.png");
            FXButton* close = nullptr;
            ASSERT_TRUE(about->builder.findWidget("button_close", close));
            click(close);
        });
        delete about;
    }
}

TEST_F(Dialogs, TheLayoutsBuildWithoutErrorsOrWarnings) {
    for (bool inJapanese : {false, true}) {
        // Only the locale changes here, no translator, so the second pass builds the layouts
        // chosen for Japanese.
        if (inJapanese)
            SetThreadLocale(japanese);
        auto* keys = new YarvoKeystrokeDialog(owner);
        auto* about = new YarvoAboutDialog(owner);
        // With verbosity raised to 1, building both layouts must still log nothing.
        keys->builder.verbosity = 1;
        about->builder.verbosity = 1;
        // Both dialogs are created inside the capture, so anything either build logs ends up in
        // log.
        const std::string log = captureTrace([&] {
            keys->create();
            about->create();
        });
        EXPECT_EQ(log, "") << (inJapanese ? "ja" : "plain");
        delete keys;
        delete about;
    }
}

// A pick from a list's drop-down with the pointer sends the dialog a
// command: the keystroke is read back and OK follows it (with the modifiers
// off, the key list at None disables it). A list whose modifier is off is
// disabled and does not drop down.
struct PickCase {
    const char* what;
    uint8_t modifier1, modifier2, key; // the stored keystroke
    // Selects which list box of the dialog the case works on.
    FXListBox* YarvoKeystrokeDialog::*list;
    // Null for a case whose list is disabled; the click must then drop nothing.
    std::function<void(FXList*)> pick; // in the dropped-down list; null: it must not drop
    Shown shown;
    uint8_t read1, read2, readKey;
};

TEST_F(Dialogs, APickFromADropDownListIsReadBack) {
    // In the fourth case the second box stays checked with None picked, so modifier2 reads back 0,
    // OK goes off and the run ends by Cancel.
    const PickCase cases[] = {
        {"the pointer picks A, no modifier", 0, 0, 0, &YarvoKeystrokeDialog::keyList,
         [this](FXList* list) { clickItem(list, "A"); },
         {false, "None", false, false, "None", false, "A", true}, 0, 0, 0x04},
        {"the pointer picks None, no modifier", 0, 0, 0x04, &YarvoKeystrokeDialog::keyList,
         [this](FXList* list) { clickItem(list, "None"); },
         {false, "None", false, false, "None", false, "None", false}, 0, 0, 0},
        {"the pointer picks RightAlt as the first modifier", 0xE0, 0, 0x04, &YarvoKeystrokeDialog::modifierList1,
         [this](FXList* list) { clickItem(list, "RightAlt"); },
         {true, "RightAlt", true, false, "None", false, "A", true}, 0xE6, 0, 0x04},
        {"the pointer picks None as the second modifier", 0, 0xE1, 0, &YarvoKeystrokeDialog::modifierList2,
         [this](FXList* list) { clickItem(list, "None"); },
         {false, "None", false, true, "None", true, "None", false}, 0, 0, 0},
        {"the second modifier's list is off", 0, 0, 0x04, &YarvoKeystrokeDialog::modifierList2, nullptr,
         {false, "None", false, false, "None", false, "A", true}, 0, 0, 0x04},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* dialog = new YarvoKeystrokeDialog(owner);
        dialog->modifier1 = c.modifier1;
        dialog->modifier2 = c.modifier2;
        dialog->key = c.key;
        const FXuint result = run(dialog, PLACEMENT_OWNER, [&] {
            // The member pointer is applied to this case's dialog.
            FXListBox* box = dialog->*c.list;
            if (c.pick) {
                FXList* list = dropDown(box);
                ASSERT_NE(list, nullptr) << "the list did not drop down";
                c.pick(list);
                // Waits for the drop-down to close, since the pick and the close can come on
                // separate events.
                xtestSettleUntil(app, [&] { return dropDownOf(box) == nullptr; });
                EXPECT_EQ(dropDownOf(box), nullptr) << "the pick closes the list";
            } else {
                // The disabled list's field takes the click, but nothing drops down.
                EXPECT_FALSE(box->isEnabled());
                click(box->getFirst());
                EXPECT_EQ(dropDownOf(box), nullptr);
            }
            expectShown(dialog, c.shown, c.what);
            // OK when the picked state enables it, Cancel otherwise; the fields are checked after
            // either, since a pick writes them at once.
            click(c.shown.ok ? static_cast<FXWindow*>(dialog->okButton) : dialog->cancelButton);
        });
        EXPECT_EQ(result,
                  static_cast<FXuint>(c.shown.ok ? KEYSTROKE_DIALOG_ACCEPTED : KEYSTROKE_DIALOG_CANCELLED));
        EXPECT_EQ(dialog->modifier1, c.read1);
        EXPECT_EQ(dialog->modifier2, c.read2);
        EXPECT_EQ(dialog->key, c.readKey);
        delete dialog;
    }
}

} // namespace
