// The quick-tool menu's actions: the host window hands each action text the
// page sends to dispatchAction, which runs the handler its "type" names.
// The input actions write relative-mouse and keyboard reports through the
// report senders (buttonfunctions.h) to the main window's digitizer; with no
// digitizer open they write nothing.
//
// An action text is a JSON object: {"type": name, "keystroke": text}, the
// keystroke member (a keystroke action's only) being the JSON text of
// {"keyinput": "{KeyA}{shift,KeyB}...", "modifiers": ["leftcontrol", ...]}.
// Every error in it (text that does not parse, a member of the wrong kind) is
// silent and sends nothing.
//
// Everything here runs on the engine's GUI thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

struct HidDeviceState;
class YarvoCfgMainWindow;

typedef void (*ActionHandler)(HidDeviceState& devices, const nlohmann::json& action);

// A row of actionTable; a row without a name ends it.
struct ActionEntry {
    const char* name;
    ActionHandler handler;
};

#define ACTION_TABLE_ROWS 7
// "disabled" (does nothing), "left-click", "right-click", "middle-click",
// "scroll-up", "scroll-down", "keystroke", and the end row.
extern const ActionEntry actionTable[ACTION_TABLE_ROWS + 1];

// Runs the action `text` on the main window's devices; a null window does
// nothing.
void dispatchAction(YarvoCfgMainWindow* mainWindow, const std::string& text);
// Parses `text` and runs the handler of every row of actionTable whose name
// equals its "type" ("disabled" when it has none). Null devices: nothing.
void dispatchAction(HidDeviceState* devices, const std::string& text);

// Button down, 10 ms (blocking the caller), button up.
void actionLeftClick(HidDeviceState& devices, const nlohmann::json& action);
void actionRightClick(HidDeviceState& devices, const nlohmann::json& action);
void actionMiddleClick(HidDeviceState& devices, const nlohmann::json& action);
// One wheel notch up (+1) or down (-1).
void actionScrollUp(HidDeviceState& devices, const nlohmann::json& action);
void actionScrollDown(HidDeviceState& devices, const nlohmann::json& action);
// The recorded keystroke pressed and at once released: the description's
// modifiers (the first eight kept) and the keys of the first "{...}" groups of
// its keyinput (at most five). A group's leading "alt,", "ctrl,", "shift,"
// and "meta," prefixes, in any order, hold the left modifier of that name.
void actionKeystroke(HidDeviceState& devices, const nlohmann::json& action);

// One "{...}" group of a keyinput: its text is text[begin, end).
struct KeyGroup {
    size_t begin;
    size_t end;
};

// Finds the first group of `text` at or after `from`, as the ECMAScript
// expression \{([^\}]+)\}+ searching from there would: a '{', then one or
// more characters up to the next '}' (a '{' among them included), then every
// '}' that follows. `next` becomes the position after the match. False when
// no group follows. Linear in the text's length, with no recursion.
bool findKeyGroup(const std::string& text, size_t from, KeyGroup& group, size_t& next);
