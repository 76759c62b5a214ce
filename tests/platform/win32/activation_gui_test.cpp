// A FOX window shown through SetWindowPos, under Xvfb: as on Windows, shown
// without SWP_NOACTIVATE it is activated (the foreground window, with the
// keyboard), so a key typed through the X server reaches it; shown with
// SWP_NOACTIVATE, the foreground and the keyboard stay where they were.
#include <fx.h>
#include <fxkeys.h>

#include <windows.h>

#include <machine/desktop.h>

#include "support/fox_display_thread.h"
#include "xtest_input.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testsupport::FoxDisplayThread;

// A main window that counts the Escape keys it gets (on the FOX thread).
class KeyWindow : public FXMainWindow {
  public:
    KeyWindow(FXApp* app, const char* title)
        : FXMainWindow(app, title, nullptr, nullptr, DECOR_ALL, 0, 0, 300, 200) {}
    long handle(FXObject* sender, FXSelector selector, void* data) override {
        if (FXSELTYPE(selector) == SEL_KEYPRESS && FXSELID(selector) == 0 && data != nullptr &&
            static_cast<const FXEvent*>(data)->code == KEY_Escape)
            ++escapes;
        return FXMainWindow::handle(sender, selector, data);
    }
    int escapes = 0;
};

HWND hwndOf(FXWindow* window) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window->id()));
}

class Activation : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fox.available())
            GTEST_SKIP() << "no X display";
        if (!xtestAvailable(fox.app()))
            GTEST_SKIP() << "no XTest";
    }
    void TearDown() override {
        if (!fox.available())
            return;
        fox.run([this] {
            delete first;
            delete second;
        });
        machine::Desktop::instance().reset();
    }

    FoxDisplayThread& fox = FoxDisplayThread::instance();
    KeyWindow* first = nullptr;
    KeyWindow* second = nullptr;
};

TEST_F(Activation, ShownWithoutNoActivateTheWindowGetsTheKeyboard) {
    fox.run([this] {
        FXApp* app = fox.app();
        // Nothing of another test on the display comes in between.
        XTestServerHold hold(app);
        first = new KeyWindow(app, "First");
        second = new KeyWindow(app, "Second");
        first->create();
        second->create();
        xtestMove(app, 0, 0); // off both windows: the keyboard does not follow the pointer there

        struct Step {
            const char* name;
            KeyWindow* shown;
            int x;
            UINT flags;
            KeyWindow* active; // the window that gets the key after it
        };
        const Step steps[] = {
            {"first shown", first, 200, SWP_SHOWWINDOW, first},
            {"second shown without activation", second, 600, SWP_SHOWWINDOW | SWP_NOACTIVATE, first},
            {"second shown", second, 600, SWP_SHOWWINDOW, second},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const int firstEscapes = first->escapes;
            const int secondEscapes = second->escapes;
            EXPECT_TRUE(SetWindowPos(hwndOf(step.shown), HWND_TOP, step.x, 200, 300, 200, step.flags));
            xtestSettle(app);
            xtestKey(app, KEY_Escape);
            EXPECT_EQ(first->escapes - firstEscapes, step.active == first ? 1 : 0);
            EXPECT_EQ(second->escapes - secondEscapes, step.active == second ? 1 : 0);
            EXPECT_EQ(GetForegroundWindow(), hwndOf(step.active));
        }
    });
}

} // namespace
