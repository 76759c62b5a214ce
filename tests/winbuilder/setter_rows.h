// Tables of setter cases: a widget's state as named readings, and a fixture
// that runs rows of properties on fresh widgets and compares the state with
// a fresh widget's plus the changes each row expects.
#ifndef WINBUILDER_TEST_SETTER_ROWS_H
#define WINBUILDER_TEST_SETTER_ROWS_H

#include "fxwheelfilter.h"
#include "fxwindowbuilder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Everything a widget reports that a setter of its class may change, by name.
using State = std::map<std::string, std::string>;

inline std::string rgb(FXColor color) {
    char text[32];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u", FXREDVAL(color), FXGREENVAL(color), FXBLUEVAL(color),
                  FXALPHAVAL(color));
    return text;
}

inline std::string str(const FXString& text) {
    return std::string(text.text(), static_cast<size_t>(text.length()));
}

inline std::string fontName(FXFont* font) {
    return str(font->getName());
}

inline void describeWindow(FXWindow* w, State& s) {
    s["x"] = num(w->getX());
    s["y"] = num(w->getY());
    s["width"] = num(w->getWidth());
    s["height"] = num(w->getHeight());
    s["layout"] = hex(w->getLayoutHints());
    s["bgcolor"] = rgb(w->getBackColor());
    s["enabled"] = num(w->isEnabled());
    s["shown"] = num(w->shown());
    s["wheel"] = num(FX::isWheelEnabled(w));
}

template <class W> void describeBorderAndPads(W* w, State& s) {
    s["frame"] = hex(w->getFrameStyle());
    s["border"] = num(w->getBorderWidth());
    s["pads"] = num(w->getPadLeft()) + "," + num(w->getPadTop()) + "," + num(w->getPadRight()) + "," +
                num(w->getPadBottom());
    s["hilite"] = rgb(w->getHiliteColor());
    s["shadow"] = rgb(w->getShadowColor());
    s["bordercolor"] = rgb(w->getBorderColor());
    s["base"] = rgb(w->getBaseColor());
}

inline void describeFrame(FXFrame* w, State& s) {
    describeWindow(w, s);
    describeBorderAndPads(w, s);
}

template <class W> void describeHelp(W* w, State& s) {
    s["help"] = str(w->getHelpText());
    s["tip"] = str(w->getTipText());
}

// One row: the properties set in order on a fresh widget, then the entries of
// its state that differ from a fresh widget's. A row without changes is a
// value that must leave the widget exactly as it was.
struct Row {
    std::vector<std::pair<const char*, const char*>> steps;
    State changes;
};

class SetterTable : public ::testing::Test {
  protected:
    void SetUp() override {
        window = new FXMainWindow(testApp(), "test");
        builder.init(testApp(), window, 0);
        builder.setBasePath(FXString(dataFolder().c_str()));
    }
    void TearDown() override { delete window; }

    // Runs every row on a widget of its own made by make, reading the state
    // with describe and setting each property through set.
    template <class W>
    void check(const std::vector<Row>& rows, const std::function<W*(FXComposite*)>& make,
               const std::function<void(W*, State&)>& describe,
               void (FXWindowBuilder::*set)(W*, const FXString&, const FXString&)) {
        for (const Row& row : rows) {
            std::string name;
            for (const auto& step : row.steps)
                name += std::string(step.first) + "=" + step.second + "; ";
            SCOPED_TRACE(name);
            W* widget = make(window);
            State expected;
            describe(widget, expected);
            for (const auto& change : row.changes) {
                ASSERT_TRUE(expected.count(change.first)) << "no state named " << change.first;
                expected[change.first] = change.second;
            }
            for (const auto& step : row.steps)
                (builder.*set)(widget, step.first, step.second);
            State actual;
            describe(widget, actual);
            EXPECT_EQ(actual, expected);
            delete widget;
        }
    }

    FXMainWindow* window = nullptr;
    FXWindowBuilder builder;
};

#endif
