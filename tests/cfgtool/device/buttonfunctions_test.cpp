// The button functions on the simulated PC: what each writes to the router on
// push and pop, and what Windows then receives on the router's relative-mouse
// and keyboard collections, byte for byte.
#include "buttonfunctions.h"

#include <fxtrace_compat.h>
#include <machine/debug_output.h>
#include <padrelay.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

#include "test_machine.h"

namespace {

using cfgtest::Bytes;
using testing::HasSubstr;

// The key number of a keystroke, as the settings store it.
unsigned keyNumber(uint8_t modifier1, uint8_t modifier2, uint8_t key) {
    // Packs three usages into one number with modifier1 lowest and byte 3 left zero. For example,
    // keyNumber(0xE0, 0xE1, 0x04) = 0x04E1E0 = 319968.
    return modifier1 | modifier2 << 8 | key << 16;
}

// One report Windows received, tagged with the router collection it came through. operator== lets
// whole sequences be compared with EXPECT_EQ.
struct Input {
    std::string collection;
    Bytes report;
    bool operator==(const Input& o) const { return collection == o.collection && report == o.report; }
};

// Prints the bytes in hex so that failed comparisons show readable reports.
std::ostream& operator<<(std::ostream& os, const Input& input) {
    os << input.collection << ":";
    for (uint8_t b : input.report)
        os << ' ' << std::hex << static_cast<int>(b);
    return os;
}

// Each test gets a fresh simulated PC with one tablet plugged in and opened as the digitizer.
class ButtonFunctions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Raised to 3 so the functions' "push"/"pop" trace lines reach the captured debug output;
        // TearDown restores the saved level.
        savedLevel = FX::fxTraceLevel;
        FX::fxTraceLevel = 3;
        machine::startDebugOutputCapture();
        pc.plugTablet();
        // The refresh must report 1 and leave a digitizer device open; every test writes through
        // it.
        ASSERT_EQ(refreshHidDeviceRoles(devices, 7, 0), 1);
        ASSERT_NE(devices.digitizerDevice, nullptr);
        // Discards the writes, input and log produced while opening, so the first check sees only
        // its own.
        settleAndClear();
    }
    void TearDown() override {
        closeDigitizer(devices);
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = savedLevel;
    }

    // Settles before clearing so deliveries still in flight land now, rather than showing up in
    // the next step's results.
    void settleAndClear() {
        pc.settle();
        pc.clearRouterWrites();
        pc.hid().clearWindowsInput();
        machine::takeDebugOutput();
    }
    // Settles first so every router write has been delivered as Windows input before it is read.
    std::vector<Input> windowsInput() {
        pc.settle();
        std::vector<Input> out;
        for (const machine::WindowsInput& input : pc.hid().windowsInput())
            out.push_back({input.collection, input.report});
        return out;
    }

    cfgtest::TestMachine pc;
    HidDeviceState devices;
    FX::FXuint savedLevel = 0;
};

TEST_F(ButtonFunctions, EachFunctionPushesAndPopsItsReports) {
    // Release frames shared by the keyboard and mouse functions. They carry only the report ID,
    // and Windows sees every other byte as zero.
    const Bytes keyboardUp = cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03});
    const Input keysUp{"keyboard", {0x03, 0, 0, 0, 0, 0, 0, 0, 0}};
    const Bytes mouseUp = cfgtest::commandFrame({0xEE, 0x01, 0x05, 0x06});
    const Input buttonsUp{"mouse", {0x06, 0, 0, 0, 0}};
    struct Case {
        const char* what;
        int id;
        const char* key; // the element's key attribute; null: none
        std::vector<Bytes> pushWrites;
        std::vector<Input> pushInput;
        std::vector<Bytes> popWrites;
        std::vector<Input> popInput;
        const char* logName; // null: logs nothing
    };
    // The modifier bit is 1 << (usage − 0xE0). ctrlShiftA gives bits 0x03 and key 0x04; altSpace
    // sets only modifier2 (0xE2, bit 0x04); rightGuiOnly gives bit 0x80 and no key byte.
    const std::string ctrlShiftA = std::to_string(keyNumber(0xE0, 0xE1, 0x04));
    const std::string altSpace = std::to_string(keyNumber(0x00, 0xE2, 0x2C));
    const std::string rightGuiOnly = std::to_string(keyNumber(0xE7, 0x00, 0x00));
    // clang-format off
    const Case cases[] = {
        {"disabled", FUNCTION_DISABLED, nullptr, {}, {}, {}, {}, nullptr},
        {"left click", FUNCTION_MOUSE_LEFT_CLICK, nullptr, {cfgtest::commandFrame({0xEE, 0x01, 0x05, 0x06, 0x01})},
         {{"mouse", {0x06, 0x01, 0, 0, 0}}}, {mouseUp}, {buttonsUp}, "MouseLeftClick"},
        {"right click", FUNCTION_MOUSE_RIGHT_CLICK, nullptr, {cfgtest::commandFrame({0xEE, 0x01, 0x05, 0x06, 0x02})},
         {{"mouse", {0x06, 0x02, 0, 0, 0}}}, {mouseUp}, {buttonsUp}, "MouseRightClick"},
        {"middle click", FUNCTION_MOUSE_MIDDLE_CLICK, nullptr, {cfgtest::commandFrame({0xEE, 0x01, 0x05, 0x06, 0x04})},
         {{"mouse", {0x06, 0x04, 0, 0, 0}}}, {mouseUp}, {buttonsUp}, "MouseMiddleClick"},
        {"undo", FUNCTION_UNDO, nullptr, {cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03, 0x01, 0x00, 0x1D})},
         {{"keyboard", {0x03, 0x01, 0, 0x1D, 0, 0, 0, 0, 0}}}, {keyboardUp}, {keysUp}, "Undo"},
        {"redo", FUNCTION_REDO, nullptr, {cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03, 0x01, 0x00, 0x1C})},
         {{"keyboard", {0x03, 0x01, 0, 0x1C, 0, 0, 0, 0, 0}}}, {keyboardUp}, {keysUp}, "Redo"},
        {"keystroke ctrl+shift+A", FUNCTION_KEYSTROKE, ctrlShiftA.c_str(),
         {cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03, 0x03, 0x00, 0x04})}, {{"keyboard", {0x03, 0x03, 0, 0x04, 0, 0, 0, 0, 0}}},
         {keyboardUp}, {keysUp}, "keystroke"},
        {"keystroke second modifier only", FUNCTION_KEYSTROKE, altSpace.c_str(),
         {cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03, 0x04, 0x00, 0x2C})}, {{"keyboard", {0x03, 0x04, 0, 0x2C, 0, 0, 0, 0, 0}}},
         {keyboardUp}, {keysUp}, "keystroke"},
        {"keystroke modifier alone", FUNCTION_KEYSTROKE, rightGuiOnly.c_str(),
         {cfgtest::commandFrame({0xEE, 0x01, 0x09, 0x03, 0x80})}, {{"keyboard", {0x03, 0x80, 0, 0, 0, 0, 0, 0, 0}}},
         {keyboardUp}, {keysUp}, "keystroke"},
        {"keystroke without key", FUNCTION_KEYSTROKE, nullptr, {keyboardUp}, {keysUp}, {keyboardUp}, {keysUp},
         "keystroke"},
        {"keystroke empty key", FUNCTION_KEYSTROKE, "", {keyboardUp}, {keysUp}, {keyboardUp}, {keysUp},
         "keystroke"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tinyxml2::XMLDocument document;
        // NewElement leaves the element unattached but owned by the document, so it lives until
        // the document goes out of scope.
        tinyxml2::XMLElement* element = document.NewElement("Button0");
        if (c.key != nullptr)
            element->SetAttribute("key", c.key);
        std::unique_ptr<ButtonFunction> function(createButtonFunction(c.id, element));
        ASSERT_NE(function, nullptr);

        function->push(devices);
        EXPECT_EQ(pc.routerWrites(), c.pushWrites);
        EXPECT_EQ(windowsInput(), c.pushInput);
        const std::string pushLog = machine::takeDebugOutput();
        // Clearing between push and pop makes the pop's writes, input and log appear alone.
        settleAndClear();
        function->pop(devices);
        EXPECT_EQ(pc.routerWrites(), c.popWrites);
        EXPECT_EQ(windowsInput(), c.popInput);
        const std::string popLog = machine::takeDebugOutput();
        settleAndClear();
        // The trace line must be exactly "push <name>" or "pop <name>" followed by a newline. A
        // case without logName must log nothing across both calls.
        if (c.logName != nullptr) {
            EXPECT_THAT(pushLog, HasSubstr(std::string("push ") + c.logName + "\n"));
            EXPECT_THAT(popLog, HasSubstr(std::string("pop ") + c.logName + "\n"));
        } else {
            EXPECT_EQ(pushLog + popLog, "");
        }
    }
    // Identifiers outside the known set (7 and -1) produce no function object.
    EXPECT_EQ(createButtonFunction(7, nullptr), nullptr);
    EXPECT_EQ(createButtonFunction(-1, nullptr), nullptr);
}

TEST_F(ButtonFunctions, KeystrokeReadsItsKeyNumber) {
    struct Case {
        const char* key;
        uint8_t modifier1, modifier2, keyUsage;
    };
    // Traces: 1900768 = 0x1D00E0 gives E0, 00, 1D. " 262369" = 0x0400E1 shows a leading space is
    // accepted. Text that is not a number gives zero, and an overflowing value clamps to
    // 0xFFFFFFFF.
    const Case cases[] = {
        {"1900768", 0xE0, 0x00, 0x1D}, // bytes E0, 00, 1D from the lowest
        {"0", 0, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {" 262369", 0xE1, 0x00, 0x04},
        {"4278190080", 0, 0, 0},                    // byte 3 is not used
        {"99999999999999999999", 0xFF, 0xFF, 0xFF}, // held to 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* element = document.NewElement("Button5");
        element->SetAttribute("key", c.key);
        std::unique_ptr<ButtonFunction> function(createButtonFunction(FUNCTION_KEYSTROKE, element));
        auto* keystroke = dynamic_cast<ButtonKeystrokeFunction*>(function.get());
        ASSERT_NE(keystroke, nullptr);
        EXPECT_EQ(keystroke->modifier1(), c.modifier1);
        EXPECT_EQ(keystroke->modifier2(), c.modifier2);
        EXPECT_EQ(keystroke->key(), c.keyUsage);
    }
    // No element at all, and no application: no key, names untranslated.
    std::unique_ptr<ButtonFunction> bare(createButtonFunction(FUNCTION_KEYSTROKE, nullptr));
    ASSERT_NE(bare, nullptr);
    // Without an element the keystroke has no key and an empty name.
    EXPECT_EQ(bare->name(), FXString(""));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("Button5");
    element->SetAttribute("key", keyNumber(0xE0, 0xE1, 0x04));
    std::unique_ptr<ButtonFunction> named(createButtonFunction(FUNCTION_KEYSTROKE, element));
    // The name lists the modifiers in order, then the key in quotes, joined by " + ".
    EXPECT_EQ(named->name(), FXString("LeftCtrl + LeftShift + 'A'"));
}

// A modifier usage outside 0xE0..0xE7 (a corrupt settings file's key number,
// or a caller's list) sets no bit; the other modifiers still count.
TEST_F(ButtonFunctions, ModifierUsagesOutsideTheModifierKeysAreIgnored) {
    struct Case {
        const char* what;
        std::vector<uint8_t> modifiers;
        uint8_t bits;
    };
    const Case cases[] = {
        {"all eight", {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7}, 0xFF},
        {"a key usage", {0x04, 0xE1}, 0x02},
        {"just below", {0xDF, 0xE2}, 0x04},
        {"just above", {0xE8, 0xE3}, 0x08},
        {"high", {0xF0, 0xFF}, 0x00},
        {"low five bits of a valid one", {0x20, 0xC0}, 0x00},
        {"stops at the first 0", {0xE0, 0x00, 0xE1}, 0x01},
        {"none", {}, 0x00},
    };
    // Each case sends key 0x04. Only usages 0xE0..0xE7 set bits, and entries after a zero are not
    // read: {E0, 00, E1} gives 0x01.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t key = 0x04;
        EXPECT_TRUE(
            sendKeyboardReport(devices, c.modifiers.data(), static_cast<int>(c.modifiers.size()), &key, 1));
        EXPECT_EQ(windowsInput(), (std::vector<Input>{{"keyboard", {0x03, c.bits, 0, 0x04, 0, 0, 0, 0, 0}}}));
        settleAndClear();
    }

    // The same through a keystroke function whose key number is corrupt.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("Button2");
    // Modifier1 0x1D is no modifier, so only LeftShift's 0x02 reaches the report and the name
    // leaves the 0x1D modifier out.
    element->SetAttribute("key", keyNumber(0x1D, 0xE1, 0x1D));
    std::unique_ptr<ButtonFunction> function(createButtonFunction(FUNCTION_KEYSTROKE, element));
    function->push(devices);
    EXPECT_EQ(windowsInput(), (std::vector<Input>{{"keyboard", {0x03, 0x02, 0, 0x1D, 0, 0, 0, 0, 0}}}));
    EXPECT_EQ(function->name(), FXString("LeftShift + 'Z'"));
    // Releases the key so the test leaves no key held.
    function->pop(devices);
}

TEST_F(ButtonFunctions, SendersCopyTheirReports) {
    // Fields are copied in order, so -1 and -7 arrive as their two's-complement bytes 0xFF and
    // 0xF9.
    RelativeMouseReport wheel = {REPORT_ID_RELATIVE_MOUSE, 0x00, -1, 5, -7};
    EXPECT_TRUE(sendMouseReport(devices, wheel));
    EXPECT_EQ(pc.routerWrites(),
              (std::vector<Bytes>{cfgtest::commandFrame({0xEE, 0x01, 0x05, 0x06, 0x00, 0xFF, 0x05, 0xF9})}));
    EXPECT_EQ(windowsInput(), (std::vector<Input>{{"mouse", {0x06, 0x00, 0xFF, 0x05, 0xF9}}}));
    settleAndClear();

    // At most five keys; a negative or zero count, or no list, gives none.
    const uint8_t keys[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const uint8_t shift = 0xE1;
    struct Case {
        const uint8_t* modifiers;
        int modifierCount;
        const uint8_t* keys;
        int keyCount;
        Bytes report;
    };
    // Six keys yield five report slots, so 0x09 is dropped. A count of 0 gives no modifier bits
    // despite a pointer. Negative counts or null lists yield an empty report, which is still sent.
    const Case cases[] = {
        {&shift, 1, keys, 6, {0x03, 0x02, 0, 0x04, 0x05, 0x06, 0x07, 0x08, 0}},
        {&shift, 1, keys, 2, {0x03, 0x02, 0, 0x04, 0x05, 0, 0, 0, 0}},
        {&shift, 0, keys, 1, {0x03, 0x00, 0, 0x04, 0, 0, 0, 0, 0}},
        {&shift, -3, keys, -1, {0x03, 0, 0, 0, 0, 0, 0, 0, 0}},
        {nullptr, 4, nullptr, 4, {0x03, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sendKeyboardReport(devices, c.modifiers, c.modifierCount, c.keys, c.keyCount));
        // Expected frame: the three header bytes, then the report, zero-padded to
        // HID_COMMAND_REPORT_LENGTH.
        Bytes command = {0xEE, 0x01, 0x09};
        command.insert(command.end(), c.report.begin(), c.report.end());
        command.resize(HID_COMMAND_REPORT_LENGTH, 0);
        EXPECT_EQ(pc.routerWrites(), std::vector<Bytes>{command});
        EXPECT_EQ(windowsInput(), (std::vector<Input>{{"keyboard", c.report}}));
        settleAndClear();
    }
}

// With no digitizer open (none found, or closed by the worker) nothing is
// written and the senders say so; the functions do not fail.
TEST_F(ButtonFunctions, NothingIsWrittenWithoutADigitizer) {
    // Covers a state that never had a digitizer and one whose digitizer was closed; both must
    // behave alike.
    HidDeviceState none;
    closeDigitizer(devices);
    for (HidDeviceState* state : {&none, &devices}) {
        const RelativeMouseReport click = {REPORT_ID_RELATIVE_MOUSE, MOUSE_BUTTON_LEFT, 0, 0, 0};
        const uint8_t control = 0xE0, z = 0x1D;
        EXPECT_FALSE(sendMouseReport(*state, click));
        EXPECT_FALSE(sendKeyboardReport(*state, &control, 1, &z, 1));
        // Covers every identifier from FUNCTION_DISABLED through FUNCTION_MOUSE_MIDDLE_CLICK. With
        // a null element the keystroke has no key, and push and pop must simply write nothing.
        for (int id = FUNCTION_DISABLED; id <= FUNCTION_MOUSE_MIDDLE_CLICK; ++id) {
            std::unique_ptr<ButtonFunction> function(createButtonFunction(id, nullptr));
            function->push(*state);
            function->pop(*state);
        }
    }
    // Checked once after both states, since neither may produce router writes or Windows input.
    EXPECT_TRUE(pc.routerWrites().empty());
    EXPECT_TRUE(windowsInput().empty());
}

} // namespace
