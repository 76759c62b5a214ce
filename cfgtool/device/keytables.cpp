/*
 * Holds the constant key tables and three linear lookups over them. keyDisplayName walks
 * keyCodeTable or modifierKeyTable until the row without a display name, keyUsageOfCodeName walks
 * keyCodeTable by code name, and scriptModifierUsage walks the fixed-size scriptModifierTable by
 * count. Each lookup returns its first match, so the order of the rows decides which row answers.
 * The tables are never written.
 */
#include "keytables.h"

#include <string.h>

// Rows follow usage order except that 0x35 comes before 0x33, and neither 0x32 nor 0x64 has a row,
// so looking those usages up gives null. Row 0's usage 0 makes keyDisplayName(keyCodeTable, 0)
// return "None". The end row also has usage 0 but is never compared, because the walk stops at its
// null display name.
const KeyCodeEntry keyCodeTable[KEY_CODE_TABLE_ROWS + 1] = {
    {0x00, "None", ""},
    // Letters.
    {0x04, "A", "KeyA"},
    {0x05, "B", "KeyB"},
    {0x06, "C", "KeyC"},
    {0x07, "D", "KeyD"},
    {0x08, "E", "KeyE"},
    {0x09, "F", "KeyF"},
    {0x0A, "G", "KeyG"},
    {0x0B, "H", "KeyH"},
    {0x0C, "I", "KeyI"},
    {0x0D, "J", "KeyJ"},
    {0x0E, "K", "KeyK"},
    {0x0F, "L", "KeyL"},
    {0x10, "M", "KeyM"},
    {0x11, "N", "KeyN"},
    {0x12, "O", "KeyO"},
    {0x13, "P", "KeyP"},
    {0x14, "Q", "KeyQ"},
    {0x15, "R", "KeyR"},
    {0x16, "S", "KeyS"},
    {0x17, "T", "KeyT"},
    {0x18, "U", "KeyU"},
    {0x19, "V", "KeyV"},
    {0x1A, "W", "KeyW"},
    {0x1B, "X", "KeyX"},
    {0x1C, "Y", "KeyY"},
    {0x1D, "Z", "KeyZ"},
    // The digit row.
    {0x1E, "1 or !", "Digit1"},
    {0x1F, "2 or @", "Digit2"},
    {0x20, "3 or #", "Digit3"},
    {0x21, "4 or $", "Digit4"},
    {0x22, "5 or %", "Digit5"},
    {0x23, "6 or ^", "Digit6"},
    {0x24, "7 or &", "Digit7"},
    {0x25, "8 or *", "Digit8"},
    {0x26, "9 or (", "Digit9"},
    {0x27, "0 or )", "Digit0"},
    // Editing keys and punctuation (the grave accent before 0x33).
    {0x28, "Enter", "Enter"},
    {0x29, "ESC", "Escape"},
    {0x2A, "Backspace", "Backspace"},
    {0x2B, "Tab", "Tab"},
    {0x2C, "Space", "Space"},
    {0x2D, "- or _", "Minus"},
    {0x2E, "= or +", "Equal"},
    {0x2F, "[ or {", "BracketLeft"},
    {0x30, "] or }", "BracketRight"},
    {0x31, "\\ or |", "Backslash"},
    {0x35, "` or ~", "Backquote"},
    {0x33, "; or :", "Semicolon"},
    {0x34, "' or \"", "Quote"},
    {0x36, ", or <", "Comma"},
    {0x37, ". or >", "Period"},
    {0x38, "/ or ?", "Slash"},
    {0x39, "CapsLock", "CapsLock"},
    // Function keys.
    {0x3A, "F1", "F1"},
    {0x3B, "F2", "F2"},
    {0x3C, "F3", "F3"},
    {0x3D, "F4", "F4"},
    {0x3E, "F5", "F5"},
    {0x3F, "F6", "F6"},
    {0x40, "F7", "F7"},
    {0x41, "F8", "F8"},
    {0x42, "F9", "F9"},
    {0x43, "F10", "F10"},
    {0x44, "F11", "F11"},
    {0x45, "F12", "F12"},
    // Navigation.
    {0x46, "PrintScreen", "PrintScreen"},
    {0x47, "ScrollLock", "ScrollLock"},
    {0x48, "Pause", "Pause"},
    {0x49, "Insert", "Insert"},
    {0x4A, "Home", "Home"},
    {0x4B, "PageUp", "PageUp"},
    {0x4C, "Delete", "Delete"},
    {0x4D, "End", "End"},
    {0x4E, "PageDown", "PageDown"},
    {0x4F, "RightArrow", "ArrowRight"},
    {0x50, "LeftArrow", "ArrowLeft"},
    {0x51, "DownArrow", "ArrowDown"},
    {0x52, "UpArrow", "ArrowUp"},
    // The keypad: no code names from here on.
    {0x53, "NumLock", nullptr},
    {0x54, "keypad /", nullptr},
    {0x55, "keypad *", nullptr},
    {0x56, "keypad -", nullptr},
    {0x57, "keypad +", nullptr},
    {0x58, "keypad Enter", nullptr},
    {0x59, "keypad 1 or End", nullptr},
    {0x5A, "keypad 2 or DownArrow", nullptr},
    {0x5B, "keypad 3 or PageDown", nullptr},
    {0x5C, "keypad 4 or LeftArrow", nullptr},
    {0x5D, "keypad 5", nullptr},
    {0x5E, "keypad 6 or RightArrow", nullptr},
    {0x5F, "keypad 7 or Home", nullptr},
    {0x60, "keypad 8 or UpArrow", nullptr},
    {0x61, "keypad 9 or PageUp", nullptr},
    {0x62, "keypad 0 or Insert", nullptr},
    {0x63, "keypad . or Delete", nullptr},
    // 0x64 has no row.
    {0x65, "Application", nullptr},
    {0x66, "Power", nullptr},
    {0x67, "keypad =", nullptr},
    {0x68, "F13", nullptr},
    {0x69, "F14", nullptr},
    {0x6A, "F15", nullptr},
    {0x6B, "F16", nullptr},
    {0x6C, "F17", nullptr},
    {0x6D, "F18", nullptr},
    {0x6E, "F19", nullptr},
    {0x6F, "F20", nullptr},
    {0x70, "F21", nullptr},
    {0x71, "F22", nullptr},
    {0x72, "F23", nullptr},
    {0x73, "F24", nullptr},
    {0x74, "Execute", nullptr},
    {0x75, "Help", nullptr},
    {0x76, "Menu", nullptr},
    {0x77, "Select", nullptr},
    {0x78, "Stop", nullptr},
    {0x79, "Again", nullptr},
    {0x7A, "Undo", nullptr},
    {0x7B, "Cut", nullptr},
    {0x7C, "Copy", nullptr},
    {0x7D, "Paste", nullptr},
    {0x7E, "Find", nullptr},
    {0x7F, "Mute", nullptr},
    {0x80, "VolumeUp", nullptr},
    {0x81, "VolumeDown", nullptr},
    {0x00, nullptr, nullptr},
};

// Row 0 is "None" with usage 0, and rows 1 to 8 run 0xE0 to 0xE7, so row i holds bit i - 1 of the
// modifier byte. No row has a code name, and keyUsageOfCodeName searches only keyCodeTable.
const KeyCodeEntry modifierKeyTable[MODIFIER_KEY_TABLE_ROWS + 1] = {
    {0x00, "None", nullptr},       {0xE0, "LeftCtrl", nullptr}, {0xE1, "LeftShift", nullptr},
    {0xE2, "LeftAlt", nullptr},    {0xE3, "LeftGUI", nullptr},  {0xE4, "RightCtrl", nullptr},
    {0xE5, "RightShift", nullptr}, {0xE6, "RightAlt", nullptr}, {0xE7, "RightGUI", nullptr},
    {0x00, nullptr, nullptr},
};

// In the order of the quick-tool keystroke page's modifier list.
const ScriptModifierEntry scriptModifierTable[SCRIPT_MODIFIER_TABLE_ROWS] = {
    {"leftcontrol", 0xE0},  {"leftalt", 0xE2},  {"leftshift", 0xE1},  {"leftwin", 0xE3},
    {"rightcontrol", 0xE4}, {"rightalt", 0xE6}, {"rightshift", 0xE5}, {"rightwin", 0xE7},
};

const char* keyDisplayName(const KeyCodeEntry* table, uint8_t usage) {
    if (table == nullptr)
        return nullptr;
    // The row's usage is cut to its low byte before the compare. For example, 0x35 stops at the
    // row placed before 0x33 and gives "` or ~", and 0xE1 in modifierKeyTable gives "LeftShift".
    for (const KeyCodeEntry* row = table; row->displayName != nullptr; ++row)
        if ((row->usage & 0xFF) == usage)
            return row->displayName;
    return nullptr;
}

int keyUsageOfCodeName(const char* codeName) {
    if (codeName == nullptr)
        return -1;
    // Rows without a code name, from the keypad on, are skipped. For example, "Backquote" gives
    // 0x35, and "NumLock" gives -1 because NumLock's row has no code name.
    for (const KeyCodeEntry* row = keyCodeTable; row->displayName != nullptr; ++row)
        if (row->codeName != nullptr && strcmp(row->codeName, codeName) == 0)
            return row->usage & 0xFF;
    return -1;
}

int scriptModifierUsage(const char* modifierName) {
    if (modifierName == nullptr)
        return -1;
    // The walk is bounded by the array's size, not by an end row. The rows follow the page's list
    // rather than usage order, so "leftalt" gives 0xE2 although its row is second.
    for (const ScriptModifierEntry& row : scriptModifierTable)
        if (strcmp(row.modifierName, modifierName) == 0)
            return row.usage;
    return -1;
}
