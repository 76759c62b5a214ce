// Helpers shared by the window-builder tests.
#ifndef WINBUILDER_TEST_SUPPORT_H
#define WINBUILDER_TEST_SUPPORT_H

#include "fxwindowbuilder.h"

#include <fx.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

/// The process's one FOX application (FOX allows a single one), of the kind
/// the program makes: it honours the windows' mouse-wheel flags. Headless
/// until testAppOnDisplay connects it.
FXApp* testApp();

/// The same application connected to the display named by DISPLAY and
/// created (once per process); null without a display.
FXApp* testAppOnDisplay();

/// Folder of the fixtures checked in beside the tests.
std::string dataFolder();

/// Runs fn with FOX's trace output on and returns what it wrote.
std::string captureTrace(const std::function<void()>& fn);

/// A fresh folder in the machine folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return root; }
    /// Writes a file (folders created as needed) and returns its full path.
    std::string write(const std::string& relative, const std::string& content);
    /// Creates a folder and returns its full path.
    std::string folder(const std::string& relative);

private:
    std::string root;
};

/// What a widget reports, as text for tables of expected readings.
inline std::string num(long long value) {
    return std::to_string(value);
}

inline std::string real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline std::string hex(FXuint value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

/// A widget's help text and tip, as "help|tip".
template <class W> std::string helpAndTip(W* widget) {
    return std::string(widget->getHelpText().text()) + "|" + widget->getTipText().text();
}

/// Counts every message a widget sends to its target.
class CountingTarget : public FXObject {
  public:
    long handle(FXObject*, FXSelector, void*) override {
        ++messages;
        return 1;
    }
    int messages = 0;
};

/// A main window (never created) that owns its builder, as the program's
/// windows do: deleting it deletes the builder, and with it the menu panes the
/// builder owns, before the window and its widgets go.
class BuilderWindow : public FXMainWindow {
  public:
    explicit BuilderWindow(FXApp* app) : FXMainWindow(app, "test") {}
    FXWindowBuilder builder;
};

/// A main window and its builder, with the resources folder set to the
/// fixtures.
class LayoutTest : public ::testing::Test {
  protected:
    LayoutTest();
    void SetUp() override;
    void TearDown() override;

    /// Builds a layout given as text into the window.
    void build(const std::string& xml);
    /// Builds with the builder's log at this verbosity and returns the log.
    std::string buildAndTrace(const std::string& xml, FXint verbosity = 2);

    BuilderWindow* window;
    FXWindowBuilder& builder; // the window's
};

#endif
