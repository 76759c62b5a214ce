// The quick-tool actions on the simulated PC: what each action text makes
// the router hand to Windows on its relative-mouse and keyboard collections,
// byte for byte, and the keystroke's "{...}" groups against the ECMAScript
// expression they follow.
#include "actions.h"

#include "buttonfunctions.h"
#include "hiddevices.h"

#include <machine/clock.h>
#include <padrelay.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cfgtool/device/injected_input.h"
#include "cfgtool/device/test_machine.h"

namespace {

using cfgtest::Bytes;
using cfgtest::Input;
using cfgtest::injection;
using cfgtest::kKeysUp;
using cfgtest::keyboard;
using cfgtest::mouse;
using json = nlohmann::json;

// A keystroke action whose description is the text `description`.
std::string keystrokeAction(const std::string& description) {
    return json{{"type", "keystroke"}, {"keystroke", description}}.dump();
}

// Waits (real time, bounded) until `ready` holds.
bool eventually(const std::function<bool()>& ready) {
    // The deadline uses the real steady clock, which the machine clock's advances do not move, so
    // a wait that never comes true still ends after twenty seconds and reports false.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // The poll sleeps a millisecond between checks so the thread that makes `ready` true gets
        // to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each test gets a fresh TestMachine with the tablet plugged in and its digitizer opened into
// `devices`, so dispatchAction has something to write through.
class Actions : public ::testing::Test {
  protected:
    void SetUp() override {
        pc.plugTablet();
        // Setup stops unless the refresh returns 1 and leaves a digitizer open, since every action
        // test below writes through it.
        ASSERT_EQ(refreshHidDeviceRoles(devices, 7, 0), 1);
        ASSERT_NE(devices.digitizerDevice, nullptr);
        // This drops the writes and Windows input caused by plugging in and opening, so a test
        // sees only what its own action caused.
        settleAndClear();
    }
    // NothingIsSentWithoutADigitizer has already closed the digitizer itself, so in that test
    // closeDigitizer runs a second time here.
    void TearDown() override { closeDigitizer(devices); }

    void settleAndClear() {
        // Settling comes before clearing so that late work lands now rather than leaking into the
        // next case.
        pc.settle();
        pc.clearRouterWrites();
        pc.hid().clearWindowsInput();
    }
    // The machine is settled first, then each Windows input is copied as collection, report and
    // machine-time stamp, so whole sequences compare with ==.
    std::vector<Input> windowsInput() {
        pc.settle();
        std::vector<Input> out;
        for (const machine::WindowsInput& input : pc.hid().windowsInput())
            out.push_back({input.collection, input.report, input.timeMs});
        return out;
    }
    // What `text` made Windows receive, the router's writes being the
    // injections of exactly that.
    std::vector<Input> inputOf(const std::string& text) {
        // This uses the HidDeviceState overload; the same text goes through the main-window
        // overload in NothingIsSentWithoutADigitizer.
        dispatchAction(&devices, text);
        std::vector<Input> input = windowsInput();
        std::vector<Bytes> injected;
        for (const Input& i : input)
            injected.push_back(injection(i));
        // Every router write must be, in order, the injection that rebuilds one input Windows
        // received. A write that Windows never saw, or input with no write behind it, fails here.
        EXPECT_EQ(pc.routerWrites(), injected);
        // Clearing makes each call independent, so the case loops can call this one after another.
        settleAndClear();
        return input;
    }
    // Runs `action` on a thread of its own while machine time moves on, a
    // millisecond at a time, until it has returned.
    void stepped(const std::function<void()>& action) {
        std::atomic<bool> done{false};
        // The action runs on its own thread because a click blocks on machine time, which only
        // this thread moves.
        std::thread thread([&] {
            action();
            done = true;
        });
        auto& clock = machine::Clock::instance();
        const uint64_t start = clock.nowMs();
        // Machine time moves one millisecond per real millisecond, up to 60000 ms. That covers a
        // click's 10 ms hold and keeps the action from blocking forever when it never returns.
        while (!done && clock.nowMs() - start < 60000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock.advance(1);
        }
        thread.join();
    }

    cfgtest::TestMachine pc;
    HidDeviceState devices;
};

TEST_F(Actions, EachTypeSendsItsReports) {
    const char* const names[] = {"disabled",  "left-click",  "right-click", "middle-click",
                                 "scroll-up", "scroll-down", "keystroke"};
    // actionTable holds ACTION_TABLE_ROWS named rows in this order, then one row whose null name
    // ends it.
    for (int i = 0; i < ACTION_TABLE_ROWS; ++i)
        EXPECT_STREQ(actionTable[i].name, names[i]);
    EXPECT_EQ(actionTable[ACTION_TABLE_ROWS].name, nullptr);

    struct Case {
        const char* text;
        std::vector<Input> input;
    };
    // Building the text with keystrokeAction gives the keystroke member its escaped quotes.
    const std::string zCtrl = keystrokeAction(R"({"keyinput":"{KeyZ}","modifiers":["leftcontrol"]})");
    // Scroll-up and scroll-down put 0x01 and 0xFF (-1 as a signed byte) in the second byte given
    // to mouse. Extra members and a null keystroke are ignored. The type must match exactly: no
    // other case, trailing space or NUL. Text that is not a JSON object, a type that is not a
    // text, and bytes that are not UTF-8 all send nothing.
    const Case cases[] = {
        {R"({"type":"scroll-up"})", {mouse(0, 0x01)}},
        {R"({"type":"scroll-down"})", {mouse(0, 0xFF)}},
        {R"({"type":"scroll-up","keystroke":null,"extra":[1,2]})", {mouse(0, 0x01)}},
        {zCtrl.c_str(), {keyboard(0x01, {0x1D}), kKeysUp}},
        {R"({"type":"disabled"})", {}},
        {R"({})", {}},
        {R"({"keystroke":"{\"keyinput\":\"{KeyA}\"}"})", {}}, // no type: disabled
        {R"({"type":"scroll-sideways"})", {}},
        {R"({"type":"Scroll-Up"})", {}},
        {R"({"type":"scroll-up "})", {}},
        {R"({"type":"scroll-up\u0000"})", {}},
        {R"({"type":""})", {}},
        {R"(scroll-up)", {}},
        {R"({"type":"scroll-up")", {}},
        {R"({"type":"scroll-up"} x)", {}},
        {"", {}},
        {"42", {}},
        {R"("scroll-up")", {}},
        {R"([{"type":"scroll-up"}])", {}},
        {"null", {}},
        {R"({"type":5})", {}},
        {R"({"type":null})", {}},
        {R"({"type":["scroll-up"]})", {}},
        {"{\"type\":\"scroll-up\xff\"}", {}}, // not UTF-8
    };
    // inputOf also checks the router writes, so every case tests the writes as well as what
    // Windows received.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inputOf(c.text), c.input);
    }
}

// A click holds its button for 10 ms of machine time, blocking its caller.
TEST_F(Actions, ClicksHoldTheirButtonForTenMilliseconds) {
    struct Case {
        const char* type;
        uint8_t button;
    };
    // Each button has its own bit: left 0x01, right 0x02, middle 0x04.
    const Case cases[] = {{"left-click", 0x01}, {"right-click", 0x02}, {"middle-click", 0x04}};
    auto& clock = machine::Clock::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::atomic<bool> done{false};
        // Counting timed waits beforehand shows when the caller's own 10 ms wait has begun, not an
        // earlier one.
        const int waitsBefore = clock.timedWaits();
        // dispatchAction blocks for the hold, so it runs on a thread of its own while this thread
        // steps the clock.
        std::thread caller([&] {
            dispatchAction(&devices, json{{"type", c.type}}.dump());
            done = true;
        });
        // The press must arrive without any clock advance, and `pressed` records the machine time
        // it came at.
        const bool pressSeen = eventually([&] { return !pc.hid().windowsInput().empty(); });
        const uint64_t pressed = clock.nowMs();
        EXPECT_TRUE(pressSeen);
        // The clock moves only once the caller's wait has taken its start.
        EXPECT_TRUE(eventually([&] { return clock.timedWaits() > waitsBefore; }));
        EXPECT_EQ(windowsInput(), std::vector<Input>{mouse(c.button, 0)});
        // Nine milliseconds is one short of the hold, so the button must still be down.
        clock.advance(9);
        // Time for a caller that waits too little to show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(done) << "released before 10 ms";
        EXPECT_EQ(pc.hid().windowsInput().size(), 1u);
        clock.advance(1);
        const bool released = eventually([&] { return done.load(); });
        // If the caller is still stuck, a large advance frees it so that join returns before the
        // assertion fails.
        if (!released)
            clock.advance(60000);
        caller.join();
        ASSERT_TRUE(released) << "still held after 10 ms";
        const std::vector<Input> input = windowsInput();
        ASSERT_EQ(input, (std::vector<Input>{mouse(c.button, 0), mouse(0, 0)}));
        // Press at t, then advances of 9 and 1, put the release at exactly t+10.
        EXPECT_EQ(input[0].timeMs, pressed);
        EXPECT_EQ(input[1].timeMs, pressed + 10);
        EXPECT_EQ(pc.routerWrites(), (std::vector<Bytes>{injection(input[0]), injection(input[1])}));
        settleAndClear();
    }
}

// Reading the expected bytes: leftcontrol or ctrl is 0x01, shift or leftshift 0x02, alt or leftalt
// 0x04, meta or leftwin 0x08, rightshift 0x20, rightalt 0x40, and all eight together 0xFF. Only
// five keys are kept, and unknown groups take no key slot. A prefix counts only in lowercase,
// before the code name, followed by a comma, and as one of shift, ctrl, alt or meta. Modifiers
// that are not an array are passed over.
TEST_F(Actions, KeystrokeSendsItsModifiersAndKeysThenLetsGo) {
    struct Case {
        const char* what;
        std::string description; // the keystroke member's text
        Input press;             // sent, then the release
    };
    // Eight listed leftcontrols and a held shift give 0x01|0x02 = 0x03, so a held prefix is not
    // counted against the eight listed names.
    const std::string eightControls =
        json{{"keyinput", "{shift,KeyA}"}, {"modifiers", std::vector<std::string>(8, "leftcontrol")}}.dump();
    // The ninth listed name, leftshift, is dropped, so the byte stays at leftcontrol's 0x01.
    const std::string ninthAfterEight = json{
        {"keyinput", "{KeyA}"},
        {"modifiers",
         {"leftcontrol", "leftcontrol", "leftcontrol", "leftcontrol", "leftcontrol", "leftcontrol",
          "leftcontrol", "leftcontrol",
          "leftshift"}}}.dump();
    // Nine unknown names come before leftalt, yet the result is 0x04. Unknown names therefore use
    // none of the eight places.
    const std::string unknownNamesTakeNoPlace =
        json{{"keyinput", "{KeyA}"},
             {"modifiers", {"x", "LeftControl", "control", "", "leftctrl", "x", "x", "x", "x", "leftalt"}}}
            .dump();
    // clang-format off
    const Case cases[] = {
        {"control Z", R"({"keyinput":"{KeyZ}","modifiers":["leftcontrol"]})", keyboard(0x01, {0x1D})},
        {"all eight modifiers", R"({"keyinput":"{Enter}","modifiers":["leftcontrol","leftalt","leftshift","leftwin",
          "rightcontrol","rightalt","rightshift","rightwin"]})", keyboard(0xFF, {0x28})},
        {"the first five keys of six", R"({"keyinput":"{KeyA}{KeyB}{KeyC}{KeyD}{KeyE}{KeyF}","modifiers":[]})",
         keyboard(0, {0x04, 0x05, 0x06, 0x07, 0x08})},
        {"a keypad key has no code name", R"({"keyinput":"{Numpad1}","modifiers":[]})", kKeysUp},
        {"unknown groups take no place", R"({"keyinput":"{Numpad1}{KeyA}{keyb}{KeyB}{KeyC}{KeyD}{KeyE}{KeyF}"})",
         keyboard(0, {0x04, 0x05, 0x06, 0x07, 0x08})},
        {"a key twice", R"({"keyinput":"{KeyA}{KeyA}"})", keyboard(0, {0x04, 0x04})},
        {"modifiers as a text", R"({"keyinput":"{KeyA}","modifiers":"leftcontrol"})", keyboard(0, {0x04})},
        {"modifiers as an object", R"({"keyinput":"{KeyA}","modifiers":{"leftcontrol":1}})", keyboard(0, {0x04})},
        {"modifiers alone", R"({"modifiers":["rightalt"]})", keyboard(0x40, {})},
        {"empty description", R"({})", kKeysUp},
        {"ninth modifier ignored", ninthAfterEight, keyboard(0x01, {0x04})},
        {"unknown modifier names take no place", unknownNamesTakeNoPlace, keyboard(0x04, {0x04})},
        {"group closed by three braces", R"({"keyinput":"{KeyA}}}"})", keyboard(0, {0x04})},
        {"text between groups", R"({"keyinput":"x{KeyA}y}{KeyB}z"})", keyboard(0, {0x04, 0x05})},
        {"empty group", R"({"keyinput":"{}{KeyA}"})", keyboard(0, {0x04})},
        {"brace inside a group", R"({"keyinput":"{{KeyA}{Key{B}{KeyC}"})", keyboard(0, {0x06})},
        {"unclosed group", R"({"keyinput":"{KeyA}{KeyB"})", keyboard(0, {0x04})},
        {"NUL in a group", R"({"keyinput":"{KeyA\u0000}{KeyB}"})", keyboard(0, {0x05})},
        // Modifiers held with a key, as the keystroke page records them.
        {"shift held", R"({"keyinput":"{shift,KeyA}"})", keyboard(0x02, {0x04})},
        {"two held, any order", R"({"keyinput":"{ctrl,alt,KeyZ}"})", keyboard(0x05, {0x1D})},
        {"all four held", R"({"keyinput":"{alt,ctrl,shift,meta,KeyB}"})", keyboard(0x0F, {0x05})},
        {"held in two groups", R"({"keyinput":"{shift,KeyA}{ctrl,KeyB}"})", keyboard(0x03, {0x04, 0x05})},
        {"held and listed", R"({"keyinput":"{shift,KeyA}","modifiers":["leftshift","rightshift"]})",
         keyboard(0x22, {0x04})},
        {"held twice", R"({"keyinput":"{shift,shift,KeyA}"})", keyboard(0x02, {0x04})},
        {"held beside eight listed", eightControls, keyboard(0x03, {0x04})},
        {"held with a key of no code name", R"({"keyinput":"{meta,Numpad1}"})", keyboard(0x08, {})},
        {"held with no key", R"({"keyinput":"{alt,}"})", keyboard(0x04, {})},
        {"held after the fifth key is not read", R"({"keyinput":"{KeyA}{KeyB}{KeyC}{KeyD}{KeyE}{shift,KeyF}"})",
         keyboard(0, {0x04, 0x05, 0x06, 0x07, 0x08})},
        {"prefix in capitals", R"({"keyinput":"{Shift,KeyA}"})", kKeysUp},
        {"prefix without its comma", R"({"keyinput":"{shiftKeyA}"})", kKeysUp},
        {"prefix after the code name", R"({"keyinput":"{KeyA,shift}"})", kKeysUp},
        {"right-hand prefix", R"({"keyinput":"{rightshift,KeyA}"})", kKeysUp},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A keystroke always ends with a keys-up report, after the press built from its
        // description.
        EXPECT_EQ(inputOf(keystrokeAction(c.description)), (std::vector<Input>{c.press, kKeysUp}));
    }
}

// A description that is not an object, a keyinput that is not a text, or a modifiers array with
// any item that is not a text sends nothing at all, not even a keys-up.
TEST_F(Actions, KeystrokeWithAFaultyDescriptionSendsNothing) {
    const char* const descriptions[] = {
        "",
        "null",
        "{KeyA}",
        R"({"keyinput":"{KeyA}")",
        R"("{KeyA}")",
        R"([{"keyinput":"{KeyA}"}])",
        R"({"keyinput":5})",
        R"({"keyinput":null})",
        R"({"keyinput":["{KeyA}"]})",
        R"({"keyinput":"{KeyA}","modifiers":["leftcontrol",5]})",
        R"({"keyinput":"{KeyA}","modifiers":[null]})",
        R"({"keyinput":"{KeyA}","modifiers":[["leftcontrol"]]})",
    };
    for (const char* description : descriptions) {
        SCOPED_TRACE(description);
        EXPECT_EQ(inputOf(keystrokeAction(description)), std::vector<Input>{});
    }
    // The keystroke member missing, or not a text.
    const char* const actions[] = {
        R"({"type":"keystroke"})",
        R"({"type":"keystroke","keystroke":null})",
        R"({"type":"keystroke","keystroke":{"keyinput":"{KeyA}"}})",
        R"({"type":"keystroke","keystroke":7})",
    };
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        EXPECT_EQ(inputOf(action), std::vector<Input>{});
    }
}

// The stack does not grow with the text: a megabyte of keyinput, whichever
// way it is made, is read to its end or its fifth key.
TEST_F(Actions, MegabyteKeyinput) {
    // A megabyte is 1<<20 = 1,048,576 bytes. `repeated` adds only whole units: the 36-character
    // six-key unit fits 29,127 times, giving 1,048,572 characters.
    const size_t megabyte = 1 << 20;
    auto repeated = [&](const std::string& unit) {
        std::string text;
        while (text.size() + unit.size() <= megabyte)
            text += unit;
        return text;
    };
    struct Case {
        const char* what;
        std::string keyinput;
        Input press;
    };
    // The "prefixes" case repeats the 6-character "shift," 174,762 times, which still sets only
    // 0x02. In "opening braces" the group text starts at the first brace and so includes the other
    // braces, so it names no key and only keys-up is sent.
    const Case cases[] = {
        {"groups", repeated("{KeyA}{KeyB}{KeyC}{KeyD}{KeyE}{KeyF}"),
         keyboard(0, {0x04, 0x05, 0x06, 0x07, 0x08})},
        {"unknown groups, then keys", repeated("{Numpad1}") + "{shift,KeyA}{KeyB}{KeyC}{KeyD}{KeyE}{KeyF}",
         keyboard(0x02, {0x04, 0x05, 0x06, 0x07, 0x08})},
        {"one long group", "{" + std::string(megabyte, 'a') + "}{KeyA}", keyboard(0, {0x04})},
        {"unclosed group", "{KeyA}{" + std::string(megabyte, 'a'), keyboard(0, {0x04})},
        {"closing braces", "{KeyA" + std::string(megabyte, '}') + "{KeyB}", keyboard(0, {0x04, 0x05})},
        {"opening braces", std::string(megabyte, '{') + "KeyA}", kKeysUp},
        {"empty groups", repeated("{}") + "{KeyC}", keyboard(0, {0x06})},
        {"prefixes", "{" + repeated("shift,") + "KeyA}", keyboard(0x02, {0x04})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // modifiers is an empty array, so any modifier byte comes from held prefixes alone.
        const std::string description = json{{"keyinput", c.keyinput}, {"modifiers", json::array()}}.dump();
        EXPECT_EQ(inputOf(keystrokeAction(description)), (std::vector<Input>{c.press, kKeysUp}));
    }
}

// Deeply nested JSON, as an action or inside a keystroke's description, is
// read without the parser or the value's destruction running out of stack.
TEST_F(Actions, DeeplyNestedJson) {
    // Depth 2^18 = 262,144 gives 524,288 characters of arrays. The objects text is 5 characters
    // per level plus "1" plus one closing brace per level.
    const size_t depth = 1 << 18;
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    for (size_t i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(depth, '}');
    const std::vector<Input> none;
    const std::vector<Input> keyA{keyboard(0, {0x04}), kKeysUp};
    // An action must be an object; a description that is one without keys
    // lets go of everything; modifiers that are no array are passed over,
    // but an array's items must be texts.
    EXPECT_EQ(inputOf(arrays), none);
    EXPECT_EQ(inputOf(objects), none);
    EXPECT_EQ(inputOf(keystrokeAction(arrays)), none);
    // An object with no keyinput sends an empty press, which equals kKeysUp, and then the release,
    // so two keys-up reports arrive.
    EXPECT_EQ(inputOf(keystrokeAction(objects)), (std::vector<Input>{kKeysUp, kKeysUp}));
    EXPECT_EQ(inputOf(keystrokeAction(R"({"keyinput":"{KeyA}","modifiers":)" + arrays + "}")), none);
    EXPECT_EQ(inputOf(keystrokeAction(R"({"keyinput":"{KeyA}","modifiers":)" + objects + "}")), keyA);
}

// With no digitizer open, or no devices or main window at all, every action
// does nothing.
TEST_F(Actions, NothingIsSentWithoutADigitizer) {
    const std::string texts[] = {
        R"({"type":"left-click"})",
        R"({"type":"right-click"})",
        R"({"type":"middle-click"})",
        R"({"type":"scroll-up"})",
        R"({"type":"scroll-down"})",
        keystrokeAction(R"({"keyinput":"{shift,KeyA}","modifiers":["leftcontrol"]})"),
        R"({"type":"disabled"})",
        "not json",
    };
    // A default HidDeviceState has no digitizer open.
    HidDeviceState none;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Each text is tried with an empty state, a null state pointer and a null main window.
        // Stepping the clock lets a click that waits still return.
        stepped([&] { dispatchAction(&none, text); });
        stepped([&] { dispatchAction(static_cast<HidDeviceState*>(nullptr), text); });
        stepped([&] { dispatchAction(static_cast<YarvoCfgMainWindow*>(nullptr), text); });
        EXPECT_EQ(windowsInput(), std::vector<Input>{});
        EXPECT_EQ(pc.routerWrites(), std::vector<Bytes>{});
    }
    // The digitizer closed under the actions.
    closeDigitizer(devices);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        stepped([&] { dispatchAction(&devices, text); });
        EXPECT_EQ(windowsInput(), std::vector<Input>{});
    }
}

// ---- the groups of a keyinput ------------------------------------------------

struct Match {
    // `position` is the index of the opening brace, `length` runs through all trailing closing
    // braces, and `group` is the text between.
    size_t position;
    size_t length;
    std::string group;
    bool operator==(const Match& o) const {
        return position == o.position && length == o.length && group == o.group;
    }
};

// gtest uses this to print the matches when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Match& m) {
    return os << "[" << m.position << "+" << m.length << " \"" << m.group << "\"]";
}

std::vector<Match> expressionMatches(const std::string& text) {
    // The expression is a brace, one or more characters other than a closing brace, then one or
    // more closing braces. "{KeyA}}}x" gives position 0, length 7, group "KeyA". "{}" never
    // matches, and "{{}" matches as group "{".
    static const std::regex expression("\\{([^\\}]+)\\}+", std::regex::ECMAScript);
    std::vector<Match> out;
    // The iterator finds non-overlapping matches from left to right, each search starting at the
    // end of the previous match.
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
        out.push_back({static_cast<size_t>(it->position(0)), static_cast<size_t>(it->length(0)), it->str(1)});
    return out;
}

// findKeyGroup's result is rebuilt as a Match: it starts one before group.begin and runs to
// `next`. So agreement needs `next` to fall just past the last closing brace, and scanning resumes
// there.
std::vector<Match> scanMatches(const std::string& text) {
    std::vector<Match> out;
    KeyGroup group;
    size_t next = 0;
    for (size_t from = 0; findKeyGroup(text, from, group, next); from = next)
        out.push_back(
            {group.begin - 1, next - (group.begin - 1), text.substr(group.begin, group.end - group.begin)});
    return out;
}

// The fixed texts cover newlines, NUL, UTF-8 and invalid bytes, backslashes, and unclosed or
// nested braces.
TEST(KeyGroups, ScanAgreesWithTheExpression) {
    const std::string texts[] = {
        "",
        "{",
        "}",
        "{}",
        "{}}",
        "{{}",
        "{{}}",
        "{KeyA}",
        "{KeyA}}}",
        "{KeyA}}}x",
        "{KeyA}{KeyB}",
        "x{KeyA}y{KeyB}z",
        "}{KeyA}",
        "{}{KeyA}",
        "{Key{A}",
        "{a{b}c}",
        "{KeyA",
        "{KeyA}{",
        "{KeyA}{KeyB",
        "{{{",
        "}}}",
        "{ }",
        "{\n}",
        "{\r\n}\n",
        std::string("{a\0b}", 5),
        "{\xc3\xa9}",
        "{\xff}",
        "{shift,KeyA}}{ctrl,alt,KeyZ}",
        "{}{}{}{x}",
        "x{y{z",
        "{a}}{b}}",
        "\\{a\\}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(scanMatches(text), expressionMatches(text));
    }
    // Every text of up to eight characters made of "{", "}" and "a".
    const char alphabet[] = {'{', '}', 'a'};
    // Lengths 1 to 8 give 3+9+…+6561 = 9,840 texts in all.
    for (size_t length = 1; length <= 8; ++length) {
        // `digits` is a base-3 counter, least significant first. For length 2 it yields "{{",
        // "}{", "a{", "{}" and so on.
        std::vector<int> digits(length, 0);
        for (;;) {
            std::string text;
            for (int d : digits)
                text += alphabet[d];
            // ASSERT stops at the first text where the two disagree, and prints that text.
            ASSERT_EQ(scanMatches(text), expressionMatches(text)) << text;
            size_t i = 0;
            // Carrying turns each digit that reaches 3 back to 0. A carry past the last digit
            // means every text of this length has been tried.
            while (i < length && ++digits[i] == 3)
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

} // namespace
