// What the script host window offers the main window on the FOX thread: four
// callables. setMainWindow runs on the caller's thread; the other three run
// on the script engine's GUI thread and return only after the script has run
// them.
#pragma once

#include <functional>

#include "penpipeline.h" // sidebutton_struct, passed by value

class YarvoCfgMainWindow;

struct AppCallbacks {
    std::function<void(YarvoCfgMainWindow*)> setMainWindow;
    std::function<void()> close;
    std::function<void(sidebutton_struct)> sidebutton;
    std::function<void()> quicktool;
};
