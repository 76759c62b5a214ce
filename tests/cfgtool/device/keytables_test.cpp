// The key and modifier tables: their shape and the three lookups.
#include "keytables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Counts rows up to the first one whose displayName is null, so the table must end with such a row
// or the loop reads past it; three named rows followed by the end row give 3.
int rowsBeforeEnd(const KeyCodeEntry* table) {
    int rows = 0;
    while (table[rows].displayName != nullptr)
        ++rows;
    return rows;
}

TEST(KeyTables, ShapeOfTheDisplayTables) {
    EXPECT_EQ(rowsBeforeEnd(keyCodeTable), KEY_CODE_TABLE_ROWS);
    EXPECT_EQ(rowsBeforeEnd(modifierKeyTable), MODIFIER_KEY_TABLE_ROWS);
    // The end row of each table sits at index ROWS, one past the last counted row, and must carry
    // usage 0 and no code name.
    for (const KeyCodeEntry* end :
         {&keyCodeTable[KEY_CODE_TABLE_ROWS], &modifierKeyTable[MODIFIER_KEY_TABLE_ROWS]}) {
        EXPECT_EQ(end->usage, 0);
        EXPECT_EQ(end->codeName, nullptr);
    }

    // Every usage appears once; rows 0 to 78 have code names, the rest none.
    std::set<int> usages;
    std::set<std::string> codeNames;
    for (int row = 0; row < KEY_CODE_TABLE_ROWS; ++row) {
        SCOPED_TRACE(row);
        const KeyCodeEntry& e = keyCodeTable[row];
        // insert().second is false when the usage is already in the set, so a repeated usage fails
        // here with its row number in the trace.
        EXPECT_TRUE(usages.insert(e.usage).second) << "usage twice";
        // Code names are required for exactly the first 79 rows (0 to 78); any row after 78 must
        // have none.
        EXPECT_EQ(e.codeName != nullptr, row <= 78);
        if (e.codeName != nullptr) {
            EXPECT_TRUE(codeNames.insert(e.codeName).second) << "code name twice";
        }
    }
    // Usages 0x04..0x81 all have a row, except 0x32 and 0x64; nothing else does but 0.
    for (int usage = 1; usage <= 0xFF; ++usage) {
        // For example, 0x04 and 0x81 must each have a row, while 0x32, 0x64, 0x82 and 0xE0 must
        // not; the loop starts at 1, so usage 0 is checked on its own below.
        const bool expected = usage >= 0x04 && usage <= 0x81 && usage != 0x32 && usage != 0x64;
        EXPECT_EQ(usages.count(usage) == 1, expected) << "usage " << usage;
    }
    EXPECT_EQ(usages.count(0), 1u);

    // The modifier table: "None", then 0xE0..0xE7 in order, without code names.
    EXPECT_STREQ(modifierKeyTable[0].displayName, "None");
    for (int row = 0; row < MODIFIER_KEY_TABLE_ROWS; ++row) {
        // Row 0 has usage 0 and row r from 1 on has MODIFIER_USAGE_FIRST + r - 1, so row 1 holds
        // the first modifier and the rows follow without gaps.
        EXPECT_EQ(modifierKeyTable[row].usage, row == 0 ? 0 : MODIFIER_USAGE_FIRST + row - 1);
        EXPECT_EQ(modifierKeyTable[row].codeName, nullptr);
    }
}

TEST(KeyTables, DisplayNameOfUsage) {
    struct Case {
        const KeyCodeEntry* table;
        int usage;
        const char* name; // null: no row
    };
    // A null expected name means the lookup must return null. This covers usages with no row, a
    // modifier usage looked up in the key table, a key usage in the modifier table, and a null
    // table.
    const Case cases[] = {
        {keyCodeTable, 0x04, "A"},
        {keyCodeTable, 0x1D, "Z"},
        {keyCodeTable, 0x1E, "1 or !"},
        {keyCodeTable, 0x27, "0 or )"},
        {keyCodeTable, 0x29, "ESC"},
        {keyCodeTable, 0x31, "\\ or |"},
        {keyCodeTable, 0x34, "' or \""},
        {keyCodeTable, 0x35, "` or ~"},
        {keyCodeTable, 0x4F, "RightArrow"},
        {keyCodeTable, 0x53, "NumLock"},
        {keyCodeTable, 0x58, "keypad Enter"},
        {keyCodeTable, 0x63, "keypad . or Delete"},
        {keyCodeTable, 0x65, "Application"},
        {keyCodeTable, 0x73, "F24"},
        {keyCodeTable, 0x81, "VolumeDown"},
        {keyCodeTable, 0x32, nullptr},
        {keyCodeTable, 0x64, nullptr},
        {keyCodeTable, 0x82, nullptr},
        {keyCodeTable, 0xE0, nullptr}, // modifiers are not keys
        {modifierKeyTable, 0xE0, "LeftCtrl"},
        {modifierKeyTable, 0xE1, "LeftShift"},
        {modifierKeyTable, 0xE6, "RightAlt"},
        {modifierKeyTable, 0xE7, "RightGUI"},
        {modifierKeyTable, 0xE8, nullptr},
        {modifierKeyTable, 0x04, nullptr},
        {nullptr, 0x04, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        // Every case usage lies in 0..0xFF, so the cast to uint8_t keeps the value the case names.
        const char* name = keyDisplayName(c.table, static_cast<uint8_t>(c.usage));
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << name;
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(KeyTables, UsageOfCodeName) {
    struct Case {
        const char* codeName;
        int usage; // -1: none
    };
    // Code names must match exactly, including case and trailing spaces. Display names such as
    // "RightArrow" or "ESC", and keys whose rows carry no code name (F13, the numpad keys,
    // modifiers), all give -1, and so does null.
    const Case cases[] = {
        {"KeyA", 0x04},      {"KeyZ", 0x1D},       {"Digit1", 0x1E},  {"Digit0", 0x27},      {"Escape", 0x29},
        {"Backquote", 0x35}, {"Quote", 0x34},      {"Comma", 0x36},   {"Semicolon", 0x33},   {"Slash", 0x38},
        {"F12", 0x45},       {"ArrowRight", 0x4F}, {"ArrowUp", 0x52}, {"PrintScreen", 0x46}, {"", 0x00},
        {"RightArrow", -1},  {"ESC", -1},          {"NumLock", -1},   {"F13", -1},           {"Numpad1", -1},
        {"ShiftLeft", -1},   {"ControlLeft", -1},  {"keya", -1},      {"KEYA", -1},          {"KeyA ", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeName != nullptr ? c.codeName : "(null)");
        EXPECT_EQ(keyUsageOfCodeName(c.codeName), c.usage);
    }
}

TEST(KeyTables, UsageOfScriptModifierName) {
    struct Case {
        const char* name;
        int usage;
    };
    // Only the eight lowercase script names are accepted. A different case, a trailing space, a
    // bare "control", a code-name spelling or null all give -1.
    const Case cases[] = {
        {"leftcontrol", 0xE0},  {"leftshift", 0xE1},  {"leftalt", 0xE2},    {"leftwin", 0xE3},
        {"rightcontrol", 0xE4}, {"rightshift", 0xE5}, {"rightalt", 0xE6},   {"rightwin", 0xE7},
        {"LeftControl", -1},    {"control", -1},      {"leftcontrol ", -1}, {"", -1},
        {"ControlLeft", -1},    {nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(scriptModifierUsage(c.name), c.usage);
    }
}

} // namespace
