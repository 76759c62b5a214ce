#include "actions.h"

#include "buttonfunctions.h"
#include "keytables.h"
#include "mainwindow.h"

#include <padrelay.h>

#include <nlohmann/json.hpp>

#include <cstring>

using json = nlohmann::json;

namespace {

// How long a quick-tool click holds its button.
constexpr DWORD kClickHoldMs = 10;
// The modifiers of a keystroke description that are kept.
constexpr int kMaxListedModifiers = 8;

// The prefixes the keystroke page writes before a group's code name for a
// modifier held with the key, and the quick-tool modifier name of the left
// key each stands for.
struct GroupPrefix {
    const char* prefix;
    const char* modifierName;
};
const GroupPrefix kGroupPrefixes[] = {
    {"alt,", "leftalt"},
    {"ctrl,", "leftcontrol"},
    {"shift,", "leftshift"},
    {"meta,", "leftwin"},
};
constexpr int kGroupPrefixCount = sizeof kGroupPrefixes / sizeof kGroupPrefixes[0];

void sendMouse(HidDeviceState& devices, uint8_t buttons, int8_t wheel) {
    RelativeMouseReport report;
    std::memset(&report, 0, sizeof report);
    report.reportId = REPORT_ID_RELATIVE_MOUSE;
    report.buttons = buttons;
    report.wheel = wheel;
    sendMouseReport(devices, report);
}

void click(HidDeviceState& devices, uint8_t button) {
    sendMouse(devices, button, 0);
    Sleep(kClickHoldMs);
    sendMouse(devices, 0, 0);
}

void actionDisabled(HidDeviceState&, const json&) {}

// The modifier list of a keystroke: usages, with room for the eight listed
// and the four a group's prefixes can add.
struct ModifierList {
    uint8_t usages[kMaxListedModifiers + kGroupPrefixCount];
    int count = 0;

    void addListed(uint8_t usage) {
        if (count < kMaxListedModifiers)
            usages[count++] = usage;
    }
    void addHeld(uint8_t usage) {
        for (int i = 0; i < count; ++i)
            if (usages[i] == usage)
                return;
        usages[count++] = usage;
    }
};

// Takes the group's leading modifier prefixes off [begin, end), adding their
// modifiers to the list.
void takeGroupPrefixes(const std::string& text, size_t& begin, size_t end, ModifierList& modifiers) {
    for (bool found = true; found;) {
        found = false;
        for (const GroupPrefix& p : kGroupPrefixes) {
            const size_t length = std::strlen(p.prefix);
            if (end - begin >= length && text.compare(begin, length, p.prefix) == 0) {
                modifiers.addHeld(static_cast<uint8_t>(scriptModifierUsage(p.modifierName)));
                begin += length;
                found = true;
            }
        }
    }
}

} // namespace

const ActionEntry actionTable[ACTION_TABLE_ROWS + 1] = {
    {"disabled", actionDisabled},      {"left-click", actionLeftClick},
    {"right-click", actionRightClick}, {"middle-click", actionMiddleClick},
    {"scroll-up", actionScrollUp},     {"scroll-down", actionScrollDown},
    {"keystroke", actionKeystroke},    {nullptr, nullptr},
};

void dispatchAction(YarvoCfgMainWindow* mainWindow, const std::string& text) {
    if (mainWindow != nullptr)
        dispatchAction(&mainWindow->service, text);
}

void dispatchAction(HidDeviceState* devices, const std::string& text) {
    if (devices == nullptr)
        return;
    try {
        const json action = json::parse(text);
        if (!action.is_object())
            return;
        const auto member = action.find("type");
        const std::string type = member != action.end() ? member->get<std::string>() : "disabled";
        for (const ActionEntry* row = actionTable; row->name != nullptr; ++row)
            if (type == row->name)
                row->handler(*devices, action);
    } catch (const json::exception&) {
        // A text that is not an action: nothing to do.
    }
}

void actionLeftClick(HidDeviceState& devices, const json&) {
    click(devices, MOUSE_BUTTON_LEFT);
}
void actionRightClick(HidDeviceState& devices, const json&) {
    click(devices, MOUSE_BUTTON_RIGHT);
}
void actionMiddleClick(HidDeviceState& devices, const json&) {
    click(devices, MOUSE_BUTTON_MIDDLE);
}
void actionScrollUp(HidDeviceState& devices, const json&) {
    sendMouse(devices, 0, 1);
}
void actionScrollDown(HidDeviceState& devices, const json&) {
    sendMouse(devices, 0, -1);
}

bool findKeyGroup(const std::string& text, size_t from, KeyGroup& group, size_t& next) {
    for (size_t open = text.find('{', from); open != std::string::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            return false; // no '}' ends this group or any later one
        if (close == open + 1)
            continue; // "{}" holds no character
        group.begin = open + 1;
        group.end = close;
        next = text.find_first_not_of('}', close);
        if (next == std::string::npos)
            next = text.size();
        return true;
    }
    return false;
}

void actionKeystroke(HidDeviceState& devices, const json& action) {
    try {
        const auto member = action.find("keystroke");
        const json description = json::parse(member != action.end() ? member->get<std::string>() : "null");
        if (!description.is_object())
            return;
        const auto input = description.find("keyinput");
        const std::string keyinput = input != description.end() ? input->get<std::string>() : std::string();
        const auto listed = description.find("modifiers");

        ModifierList modifiers;
        if (listed != description.end() && listed->is_array()) {
            for (const json& name : *listed) {
                const int usage = scriptModifierUsage(name.get<std::string>().c_str());
                if (usage > 0)
                    modifiers.addListed(static_cast<uint8_t>(usage));
            }
        }

        uint8_t keys[KEYBOARD_REPORT_KEYS];
        int keyCount = 0;
        KeyGroup group;
        for (size_t from = 0; keyCount < KEYBOARD_REPORT_KEYS && findKeyGroup(keyinput, from, group, from);) {
            takeGroupPrefixes(keyinput, group.begin, group.end, modifiers);
            // A code name holds no NUL: a group with one names no key.
            const std::string codeName = keyinput.substr(group.begin, group.end - group.begin);
            const int usage =
                codeName.find('\0') == std::string::npos ? keyUsageOfCodeName(codeName.c_str()) : -1;
            if (usage > 0)
                keys[keyCount++] = static_cast<uint8_t>(usage);
        }

        sendKeyboardReport(devices, modifiers.usages, modifiers.count, keys, keyCount);
        sendKeyboardReport(devices, nullptr, 0, nullptr, 0);
    } catch (const json::exception&) {
        // A description that is not a keystroke: nothing is sent.
    }
}
