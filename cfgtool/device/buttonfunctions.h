// The concrete button functions, the two report senders they share with the
// quick-tool actions, the text of a configured keystroke, and the
// foreground-window callback that names the drawing program in front.
//
// Every report is injected through the digitizer's control channel (a
// command report with CMD_INJECT_REPORT); the router hands it to Windows as
// input of its relative-mouse or keyboard collection.
#pragma once

#include <windows.h>

#include <fx.h>
#include <FXTranslator.h>

#include <stdint.h>

#include "buttonfunction.h"

struct RelativeMouseReport;

// Queues `report` (`length` bytes, its report ID first, at most 14) as input
// of its collection: one command report with CMD_INJECT_REPORT on the
// digitizer's control channel. True when the command was written; false,
// writing nothing, when no digitizer is open or the report does not fit.
bool injectReport(HidDeviceState& devices, const void* report, uint8_t length);

// Injects the mouse report (5 bytes, as given). True when the command was
// written; false, writing nothing, when no digitizer is open.
bool sendMouseReport(HidDeviceState& devices, const RelativeMouseReport& report);
// Injects a keyboard report holding the first `modifierCount` modifier usages
// (up to the first 0; a usage outside 0xE0..0xE7 is ignored) and the first
// `keyCount` key usages (at most five). True when the command was written.
bool sendKeyboardReport(HidDeviceState& devices, const uint8_t* modifiers, int modifierCount,
                        const uint8_t* keys, int keyCount);

// The text of a keystroke: the modifiers' names joined by " + ", then the
// key's name between apostrophes; each name passed through the translator
// (none: untranslated). Usages of no table row add nothing.
FXString keystrokeDisplayName(FXTranslator* translator, uint8_t modifier1, uint8_t modifier2, uint8_t key);

class ButtonDisabledFunction : public ButtonFunction {
  public:
    void push(HidDeviceState& devices) override;
    void pop(HidDeviceState& devices) override;
};

// A mouse button held while the tablet button is.
class ButtonMouseClickFunction : public ButtonFunction {
  public:
    void push(HidDeviceState& devices) override;
    void pop(HidDeviceState& devices) override;

  protected:
    ButtonMouseClickFunction(const char* logName, uint8_t button) : logName(logName), button(button) {}

  private:
    const char* logName;
    uint8_t button;
};

class ButtonMouseLeftClickFunction : public ButtonMouseClickFunction {
  public:
    ButtonMouseLeftClickFunction();
};

class ButtonMouseRightClickFunction : public ButtonMouseClickFunction {
  public:
    ButtonMouseRightClickFunction();
};

class ButtonMouseMiddleClickFunction : public ButtonMouseClickFunction {
  public:
    ButtonMouseMiddleClickFunction();
};

// Left control and a key held while the tablet button is.
class ButtonControlShortcutFunction : public ButtonFunction {
  public:
    void push(HidDeviceState& devices) override;
    void pop(HidDeviceState& devices) override;

  protected:
    ButtonControlShortcutFunction(const char* logName, uint8_t key) : logName(logName), key(key) {}

  private:
    const char* logName;
    uint8_t key;
};

class ButtonKeyboardUndoFunction : public ButtonControlShortcutFunction {
  public:
    ButtonKeyboardUndoFunction();
};

class ButtonKeyboardRedoFunction : public ButtonControlShortcutFunction {
  public:
    ButtonKeyboardRedoFunction();
};

// A configured keystroke. The settings' `key` number packs it: bits 0..7 the
// first modifier's usage, 8..15 the second's, 16..23 the key's (0: none).
class ButtonKeystrokeFunction : public ButtonFunction {
  public:
    // The translator (the application's, or null) gives the names of name().
    ButtonKeystrokeFunction(uint32_t keyNumber, FXTranslator* translator);
    FXString name() override;
    void push(HidDeviceState& devices) override;
    void pop(HidDeviceState& devices) override;

    uint8_t modifier1() const { return keystroke[0]; }
    uint8_t modifier2() const { return keystroke[1]; }
    uint8_t key() const { return keystroke[2]; }

  private:
    uint8_t keystroke[4];
    FXTranslator* translator;
};

// The drawing programs the foreground callback knows: profile name and
// executable file name, first match wins; the end row has null names.
struct AppWheelEntry {
    const char* profileName;
    const char* executableName;
};

#define APP_WHEEL_TABLE_ROWS 10
extern const AppWheelEntry appWheelTable[APP_WHEEL_TABLE_ROWS + 1];

// The profile of an executable file name (compared without regard to case):
// the first matching row's, else "general".
const char* appProfileName(const char* executableName);

// WinEvent callback for EVENT_SYSTEM_FOREGROUND (installed out of context,
// for other processes): logs which known program's profile is in front. It
// has no effect on input.
void CALLBACK onForegroundChanged(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                                  DWORD eventThread, DWORD eventTime);
