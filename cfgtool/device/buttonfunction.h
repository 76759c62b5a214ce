// What a tablet or pen button does: the interface every button function
// implements, the function ids and the factory that makes the function of an
// id. The settings name a slot's function by its display text (see
// buttonFunctionTable in digitizerconfig.h).
#pragma once

#include <fx.h>

#include "hiddevices.h"

namespace tinyxml2 {
class XMLElement;
}

enum ButtonFunctionId {
    FUNCTION_DISABLED = 0,
    FUNCTION_MOUSE_LEFT_CLICK = 1,
    FUNCTION_MOUSE_RIGHT_CLICK = 2,
    FUNCTION_UNDO = 3,
    FUNCTION_REDO = 4,
    FUNCTION_KEYSTROKE = 5,
    FUNCTION_MOUSE_MIDDLE_CLICK = 6,
};

// A button's function. push runs when the button goes down, pop when it goes
// up; every report goes to the digitizer of the device state, under its lock.
class ButtonFunction {
public:
    virtual ~ButtonFunction();
    // The detail text shown beside the function's name: one blank, or the
    // keystroke of a keystroke function.
    virtual FXString name();
    virtual void push(HidDeviceState& devices) = 0;
    virtual void pop(HidDeviceState& devices) = 0;
};

// A new function object for the id, configured from the slot's settings
// element (the keystroke's `key` number); null for an id outside 0..6. The
// caller owns it.
ButtonFunction* createButtonFunction(int functionId, const tinyxml2::XMLElement* element);
