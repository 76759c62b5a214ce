// The library core: flag texts and the debug log.
#include "wintab_fixture.h"

#include "machine/debug_output.h"

#include <string>

using namespace wintab_test;

namespace {

// Each bit set in a word yields its name, in the table's fixed order, and a zero word yields
// "<empty>". The leading and trailing spaces differ between the functions, as the expected strings
// pin down.
TEST(FlagText, WordsBecomeTheirBitNamesInOrder) {
    const struct {
        const char* (*fn)(UINT);
        UINT word;
        const char* text;
    } cases[] = {
        {options_text, 0, "<empty>"},
        {options_text, CXO_SYSTEM | CXO_MESSAGES | CXO_CSRMESSAGES, "System Messages CsrMessages"},
        {options_text, CXO_MGNINSIDE | CXO_MARGIN | CXO_PEN, "Pen Margin MgnInside "},
        {status_text, 0, "<empty>"},
        {status_text, CXS_DISABLED | CXS_ONTOP, " Disabled OnTop "},
        {status_text, 0x100, " "}, // unknown bits are ignored
        {locks_text, CXL_INSIZE | CXL_SYSOUT, "Inside SysOut "},
        {pktdata_text, PK_X | PK_Y | PK_BUTTONS, "PK_BUTTONS PK_X PK_Y "},
        {pktdata_text, 0x3FFF,
         "PK_CONTEXT PK_STATUS PK_TIME PK_CHANGED PK_SERIAL_NUMBER PK_CURSOR PK_BUTTONS PK_X PK_Y PK_Z "
         "PK_NORMAL_PRESSURE PK_TANGENT_PRESSURE PK_ORIENTATION PK_ROTATION "},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.fn(c.word), c.text) << std::hex << c.word;
}

TEST(DebugLog, TraceIsDroppedAndLongLinesAreCut) {
    machine::startDebugOutputCapture();
    machine::takeDebugOutput();
    // Level 3 is not written, while level 2 is.
    wintab_log(3, "trace %d\n", 1);
    EXPECT_EQ(machine::takeDebugOutput(), "");
    wintab_log(2, "info %d\n", 2);
    EXPECT_EQ(machine::takeDebugOutput(), "info 2\n");
    const std::string longText(700, 'x');
    wintab_log(0, "%s\n", longText.c_str());
    // A 700-character line comes out as 511 characters, and its newline is cut off with the rest.
    EXPECT_EQ(machine::takeDebugOutput(), std::string(511, 'x'));
    machine::stopDebugOutputCapture();
}

} // namespace
