// Keys in the three vocabularies the configuration tool meets: HID keyboard
// usages (page 0x07, Keyboard/Keypad, of the HID Usage Tables), the names the
// windows show, and the W3C UI Events KeyboardEvent `code` names that the
// quick-tool pages record; and the quick-tool pages' own modifier names.
// The tables are constant and shared read-only by every thread.
#pragma once

#include <stdint.h>

// A row of keyCodeTable and of modifierKeyTable. A row without a display name
// ends a table.
struct KeyCodeEntry {
    int32_t usage;           // keyboard-page usage; only its low byte is used
    const char* displayName; // null only in the end row
    const char* codeName;    // KeyboardEvent code name, or null for none
};

// The modifier keys' usages: usage u stands for bit u - 0xE0 of a keyboard
// report's modifier byte.
#define MODIFIER_USAGE_FIRST 0xE0
#define MODIFIER_USAGE_LAST 0xE7

#define KEY_CODE_TABLE_ROWS 125
#define MODIFIER_KEY_TABLE_ROWS 9
#define SCRIPT_MODIFIER_TABLE_ROWS 8

// Every key a keystroke can hold, and the end row.
extern const KeyCodeEntry keyCodeTable[KEY_CODE_TABLE_ROWS + 1];
// "None" and the eight modifier keys (usages 0xE0..0xE7), and the end row.
extern const KeyCodeEntry modifierKeyTable[MODIFIER_KEY_TABLE_ROWS + 1];

// A modifier name of the quick-tool pages and its usage.
struct ScriptModifierEntry {
    const char* modifierName;
    uint8_t usage;
};

// Walked by count; no end row.
extern const ScriptModifierEntry scriptModifierTable[SCRIPT_MODIFIER_TABLE_ROWS];

// The display name of the first row of `table` (keyCodeTable or
// modifierKeyTable) whose usage byte is `usage`; null when no row has it.
const char* keyDisplayName(const KeyCodeEntry* table, uint8_t usage);
// The usage of the first row of keyCodeTable whose code name is `codeName`
// (compared exactly, case counting); -1 when none has it. Row 0's code name is
// the empty text, so "" gives usage 0.
int keyUsageOfCodeName(const char* codeName);
// The usage of the quick-tool modifier name (compared exactly); -1 for none.
int scriptModifierUsage(const char* modifierName);
