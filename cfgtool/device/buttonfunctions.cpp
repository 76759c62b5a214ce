/*
 * Builds the function that a slot's settings name and turns each button press and release into an
 * injected HID report. A push or pop fills a zeroed mouse or keyboard report, and injectReport
 * wraps it in a command report that writeDigitizerReport sends to the digitizer. Mouse clicks send
 * their button bit on push and no buttons on pop. Shortcuts and keystrokes send modifiers and a
 * key on push and a report with everything released on pop. The foreground callback maps the
 * executable of the window in front to a profile name through appWheelTable and logs it.
 */
#include "buttonfunctions.h"

#include "keytables.h"
#include "log.h"

#include <padrelay.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Fails the build when the command report's layout stops matching the report length that digitizer
// writes take, for example through added padding.
static_assert(sizeof(CommandReport) == HID_COMMAND_REPORT_LENGTH, "command report length");

// The length check comes before anything is built, so an oversized report writes nothing. The
// memset zeroes every data byte past `length`, so a 5-byte mouse report goes out padded with
// zeros.
bool injectReport(HidDeviceState& devices, const void* report, uint8_t length) {
    if (length > COMMAND_DATA_LENGTH)
        return false;
    CommandReport command;
    std::memset(&command, 0, sizeof command);
    command.reportId = REPORT_ID_CONTROL;
    command.command = CMD_INJECT_REPORT;
    command.param = length;
    std::memcpy(command.data, report, length);
    return writeDigitizerReport(devices, reinterpret_cast<const uint8_t*>(&command));
}

namespace {

// Only the report ID and the button mask are set; the memset leaves every other field of the
// report at zero.
bool sendMouseButtons(HidDeviceState& devices, uint8_t buttons) {
    RelativeMouseReport report;
    std::memset(&report, 0, sizeof report);
    report.reportId = REPORT_ID_RELATIVE_MOUSE;
    report.buttons = buttons;
    return sendMouseReport(devices, report);
}

// Lets go of every key and modifier.
bool releaseKeyboard(HidDeviceState& devices) {
    // A single 0 modifier ends the modifier loop at once, and a single 0 key fills the only key
    // slot it touches with 0, so the report holds no modifier and no key.
    const uint8_t none = 0;
    return sendKeyboardReport(devices, &none, 1, &none, 1);
}

// The `key` number of a settings element: an unsigned decimal number, 0 when
// missing or empty, held to 32 bits.
uint32_t keyNumberOf(const tinyxml2::XMLElement* element) {
    // Text that is not a number parses as 0, and a value above 32 bits is clamped, so "5000000000"
    // gives UINT32_MAX.
    const char* text = element != nullptr ? element->Attribute("key") : nullptr;
    if (text == nullptr)
        return 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

FXString translated(FXTranslator* translator, const char* name) {
    // Without a translator the table's own name is used unchanged.
    return FXString(translator != nullptr ? translator->tr(nullptr, name, name) : name);
}

} // namespace

// ---- senders ------------------------------------------------------------------

bool sendMouseReport(HidDeviceState& devices, const RelativeMouseReport& report) {
    return injectReport(devices, &report, sizeof report);
}

bool sendKeyboardReport(HidDeviceState& devices, const uint8_t* modifiers, int modifierCount,
                        const uint8_t* keys, int keyCount) {
    KeyboardReport report;
    std::memset(&report, 0, sizeof report);
    report.reportId = REPORT_ID_KEYBOARD;
    // The loop stops at the first 0 usage, so modifiers after it are dropped even when they lie
    // within modifierCount.
    for (int i = 0; modifiers != nullptr && i < modifierCount && modifiers[i] != 0; ++i) {
        const uint8_t usage = modifiers[i];
        if (usage < MODIFIER_USAGE_FIRST || usage > MODIFIER_USAGE_LAST) {
            logMessage(LOG_WARNING, "modifier usage(%#x) is no modifier key, ignored\n", usage);
            continue;
        }
        // Each modifier usage becomes one bit counted from MODIFIER_USAGE_FIRST; for example usage
        // 0xE2 sets bit 2 (0x04).
        report.modifiers |= static_cast<uint8_t>(1u << (usage - MODIFIER_USAGE_FIRST));
    }
    // Keys are copied as given, zeros included, and any beyond KEYBOARD_REPORT_KEYS are dropped.
    for (int i = 0; keys != nullptr && i < keyCount && i < KEYBOARD_REPORT_KEYS; ++i)
        report.keys[i] = keys[i];
    return injectReport(devices, &report, sizeof report);
}

FXString keystrokeDisplayName(FXTranslator* translator, uint8_t modifier1, uint8_t modifier2, uint8_t key) {
    FXString text;
    // A 0 modifier, or one missing from the table, is skipped, so " + " only joins names that are
    // really there. Two known modifiers and a key give "M1 + M2 + 'K'".
    for (uint8_t modifier : {modifier1, modifier2}) {
        const char* name = modifier != 0 ? keyDisplayName(modifierKeyTable, modifier) : nullptr;
        if (name == nullptr)
            continue;
        if (!text.empty())
            text += " + ";
        text += translated(translator, name);
    }
    const char* name = key != 0 ? keyDisplayName(keyCodeTable, key) : nullptr;
    if (name != nullptr) {
        if (!text.empty())
            text += " + ";
        text += "'" + translated(translator, name) + "'";
    }
    return text;
}

// ---- the functions -----------------------------------------------------------------

ButtonFunction::~ButtonFunction() {}

FXString ButtonFunction::name() {
    return FXString(" ");
}

void ButtonDisabledFunction::push(HidDeviceState&) {}
void ButtonDisabledFunction::pop(HidDeviceState&) {}

// Push sends only this function's button bit, and pop sends 0, which releases every mouse button
// and not only this one.
void ButtonMouseClickFunction::push(HidDeviceState& devices) {
    logMessage(LOG_INFO, "push %s\n", logName);
    sendMouseButtons(devices, button);
}

void ButtonMouseClickFunction::pop(HidDeviceState& devices) {
    logMessage(LOG_INFO, "pop %s\n", logName);
    sendMouseButtons(devices, 0);
}

ButtonMouseLeftClickFunction::ButtonMouseLeftClickFunction()
    : ButtonMouseClickFunction("MouseLeftClick", MOUSE_BUTTON_LEFT) {}
ButtonMouseRightClickFunction::ButtonMouseRightClickFunction()
    : ButtonMouseClickFunction("MouseRightClick", MOUSE_BUTTON_RIGHT) {}
ButtonMouseMiddleClickFunction::ButtonMouseMiddleClickFunction()
    : ButtonMouseClickFunction("MouseMiddleClick", MOUSE_BUTTON_MIDDLE) {}

void ButtonControlShortcutFunction::push(HidDeviceState& devices) {
    logMessage(LOG_INFO, "push %s\n", logName);
    // With one modifier usage at MODIFIER_USAGE_FIRST, the report carries modifier bit 0 and this
    // function's key.
    const uint8_t control = MODIFIER_USAGE_FIRST; // left control
    sendKeyboardReport(devices, &control, 1, &key, 1);
}

void ButtonControlShortcutFunction::pop(HidDeviceState& devices) {
    logMessage(LOG_INFO, "pop %s\n", logName);
    releaseKeyboard(devices);
}

// Keyboard-page usages of Z and Y.
ButtonKeyboardUndoFunction::ButtonKeyboardUndoFunction() : ButtonControlShortcutFunction("Undo", 0x1D) {}
ButtonKeyboardRedoFunction::ButtonKeyboardRedoFunction() : ButtonControlShortcutFunction("Redo", 0x1C) {}

// Each byte of the packed number goes into its own entry. For example 0x001D00E0 gives {0xE0,
// 0x00, 0x1D, 0x00}. Bits 24..31 land in keystroke[3], which name() and push() never read.
ButtonKeystrokeFunction::ButtonKeystrokeFunction(uint32_t keyNumber, FXTranslator* translator)
    : translator(translator) {
    for (int i = 0; i < 4; ++i)
        keystroke[i] = static_cast<uint8_t>(keyNumber >> (8 * i));
}

FXString ButtonKeystrokeFunction::name() {
    return keystrokeDisplayName(translator, keystroke[0], keystroke[1], keystroke[2]);
}

// Zero modifier bytes are skipped, so a keystroke that has only its second modifier still sends
// it. With no modifiers at all, count 0 sends none. The key byte is passed even when it is 0.
void ButtonKeystrokeFunction::push(HidDeviceState& devices) {
    logMessage(LOG_INFO, "push keystroke\n");
    uint8_t modifiers[2];
    int count = 0;
    for (int i = 0; i < 2; ++i)
        if (keystroke[i] != 0)
            modifiers[count++] = keystroke[i];
    sendKeyboardReport(devices, modifiers, count, &keystroke[2], 1);
}

void ButtonKeystrokeFunction::pop(HidDeviceState& devices) {
    logMessage(LOG_INFO, "pop keystroke\n");
    releaseKeyboard(devices);
}

// Each id from 0 to 6 gets a new object, and any other id gets null. Only the keystroke function
// reads the settings element, and it takes the running application's translator, or null when
// there is no application.
ButtonFunction* createButtonFunction(int functionId, const tinyxml2::XMLElement* element) {
    switch (functionId) {
    case FUNCTION_DISABLED:
        return new ButtonDisabledFunction;
    case FUNCTION_MOUSE_LEFT_CLICK:
        return new ButtonMouseLeftClickFunction;
    case FUNCTION_MOUSE_RIGHT_CLICK:
        return new ButtonMouseRightClickFunction;
    case FUNCTION_UNDO:
        return new ButtonKeyboardUndoFunction;
    case FUNCTION_REDO:
        return new ButtonKeyboardRedoFunction;
    case FUNCTION_KEYSTROKE: {
        FXApp* app = FXApp::instance();
        return new ButtonKeystrokeFunction(keyNumberOf(element),
                                           app != nullptr ? app->getTranslator() : nullptr);
    }
    case FUNCTION_MOUSE_MIDDLE_CLICK:
        return new ButtonMouseMiddleClickFunction;
    default:
        return nullptr;
    }
}

// ---- the program in front ----------------------------------------------------------

const AppWheelEntry appWheelTable[APP_WHEEL_TABLE_ROWS + 1] = {
    {"general", "no-name"},
    {"sketchbookpro", "SketchBookPro.exe"},
    {"sketchbook", "SketchBook.exe"},
    {"photoshop", "Photoshop.exe"},
    {"Krita", "krita.exe"},
    {"ClipStudio", "CLIPStudioPaint.exe"},
    {"Paint.SAI", "sai.exe"},
    {"Paint.SAI2", "sai2.exe"},
    {"ArtRage4", "ArtRage.exe"},
    {"ArtRage6", "ArtRage.exe"},
    {nullptr, nullptr},
};

// The scan ends at the row with a null profile name. ArtRage.exe appears twice, so it always maps
// to "ArtRage4". A null or unknown name falls back to row 0, "general".
const char* appProfileName(const char* executableName) {
    for (const AppWheelEntry* row = appWheelTable; row->profileName != nullptr; ++row)
        if (executableName != nullptr && comparecase(row->executableName, executableName) == 0)
            return row->profileName;
    return appWheelTable[0].profileName;
}

void CALLBACK onForegroundChanged(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The format is the log's own; '#' asks for the 0x that glibc's %p always gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    logMessage(LOG_TRACE, "foreground window(%#p) changed, idProcess(%d)\n", static_cast<void*>(window),
               static_cast<int>(processId));
#pragma GCC diagnostic pop
    // When the process cannot be opened, the callback returns after its trace line and logs no
    // profile.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr)
        return;
    char path[MAX_PATH];
    // The buffer size goes in and the number of characters written comes out.
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameA(process, 0, path, &length)) {
        queryFileVersion(path);
        // Windows takes both separators.
        const char* fileName = path;
        // Keeps what follows the last separator; for example "C:\Apps\krita.exe" gives
        // "krita.exe", which logs the "Krita" profile.
        for (const char* c = path; *c != '\0'; ++c)
            if (*c == '\\' || *c == '/')
                fileName = c + 1;
        logMessage(LOG_INFO, "switch to %s settings\n", appProfileName(fileName));
    }
    // Closed whether or not the image name could be read.
    CloseHandle(process);
}
