// The language change in the whole program, as its start-up code runs it in
// this process: the user scrolls to the language list with its bookmark and
// picks another language through the X server; the program saves the choice,
// closes and is started again through the shell with its window shown.
#include "program_fixture.h"

#include "settingsdoc.h"
#include "settingsmodel.h"
#include "shell.h"

#include <tinyxml2.h>

#include <machine/folder.h>
#include <machine/notification_area.h>
#include <machine/processes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using testsupport::eventually;

namespace {

class ProgramLanguageChangeTest : public cfgtest::ProgramTest {
  protected:
    // Laid out: the bookmark column gets its labels' places once FOX is idle.
    bool waitForLayout() {
        return eventually([&] {
            return fox.get<bool>([this] {
                return !FXApp::instance()->hasChore(mainWindow, FXShell::ID_LAYOUT) &&
                       !mainWindow->panels.empty() && mainWindow->panels.back().bookmark->getHeight() > 1;
            });
        });
    }

    // The pointer goes to the point `where` gives (on the FOX thread, afresh
    // each time) until the program sees it over `widget`, then clicks.
    bool clickOn(const std::function<FXWindow*()>& find,
                 const std::function<void(FXWindow*, int&, int&)>& where) {
        FXWindow* widget = nullptr;
        if (!eventually([&] { return (widget = fox.get<FXWindow*>(find)) != nullptr; }))
            return false;
        const bool over = eventually([&] {
            int x = 0, y = 0;
            fox.call([&] { where(widget, x, y); });
            hand.move(x, y);
            return fox.get<bool>([&] { return FXApp::instance()->getCursorWindow() == widget; });
        });
        if (!over)
            return false;
        hand.click();
        return true;
    }
    static void middle(FXWindow* widget, int& x, int& y) {
        widget->translateCoordinatesTo(x, y, FXApp::instance()->getRootWindow(), widget->getWidth() / 2,
                                       widget->getHeight() / 2);
    }

    // Another language, picked in the language list as a person picks it.
    bool chooseLanguage(const char* name) {
        // The bookmark of the panel with the list scrolls it into view.
        if (!clickOn([this]() -> FXWindow* { return mainWindow->panels.back().bookmark; }, middle))
            return false;
        FXListBox* languages = fox.get<FXListBox*>([this] {
            FXListBox* found = nullptr;
            mainWindow->builder.findWidget("listbox_language", found);
            return found;
        });
        if (languages == nullptr || !clickOn([&] { return languages->getFirst(); }, middle))
            return false;
        const FXint index = fox.get<FXint>([&] { return languages->findItem(name); });
        FXList* list = nullptr;
        auto dropped = [&]() -> FXWindow* {
            for (FXWindow* w = FXApp::instance()->getRootWindow()->getFirst(); w != nullptr;
                 w = w->getNext()) {
                if (w->shown() && w->isMemberOf(FXMETACLASS(FXPopup)) && w->getOwner() == languages)
                    return w->getFirst();
            }
            return nullptr;
        };
        if (index < 0 || !eventually([&] {
                return (list = dynamic_cast<FXList*>(fox.get<FXWindow*>(dropped))) != nullptr;
            }))
            return false;
        // The list follows the pointer: the item under it becomes current.
        const bool onItem = eventually([&] {
            FXint x = 0, y = 0;
            fox.call([&] { cfgtest::listItemPoint(list, index, x, y); });
            hand.move(x, y);
            return fox.get<bool>([&] { return list->getCurrentItem() == index; });
        });
        if (!onItem)
            return false;
        hand.click();
        return true;
    }

    std::string savedSetting(const char* name) const {
        tinyxml2::XMLDocument document;
        const std::string path =
            machine::machineFolder() + "/AppData/Roaming/YarvoCfgTool/" SETTINGS_FILE_NAME;
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            return "<no file>";
        return elementText({findOrCreateElement(&document, name, nullptr), &document}).text();
    }
};

// English chosen in the list: the choice and StartMinimize "False" are
// saved, the program closes (the host window hears of it) and ends with
// code 0, and the shell starts it again.
TEST_F(ProgramLanguageChangeTest, ChoosingALanguageRestartsTheProgram) {
    const size_t before = machine::processes().size();
    bool chosen = false;
    const int result =
        runProgram([&] { chosen = waitForMainWindow() && waitForLayout() && chooseLanguage("English"); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(restartRequested);
    EXPECT_EQ(savedSetting("Language"), "1");
    EXPECT_EQ(savedSetting("StartMinimize"), "False") << "the program started again shows its window";
    EXPECT_TRUE(machine::NotificationArea::instance().icons().empty()) << "closed";
    const auto started = machine::processes();
    ASSERT_EQ(started.size(), before + 1);
    const machine::ProcessInfo& restart = started.back();
    ASSERT_TRUE(restart.shellStart.has_value());
    EXPECT_EQ(restart.shellStart->verb, "open");
    EXPECT_EQ(fs::path(restart.imagePath), fs::read_symlink("/proc/self/exe")) << "the program's own file";
}

} // namespace
