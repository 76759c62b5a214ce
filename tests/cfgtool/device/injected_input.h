// What Windows receives from the router's relative-mouse and keyboard
// collections when the configuration tool injects input, and the command
// report that injects it.
#pragma once

#include "hiddevices.h"
#include "test_machine.h"

#include <padrelay.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cfgtest {

struct Input {
    std::string collection;
    Bytes report;
    uint64_t timeMs;
    bool operator==(const Input& o) const { return collection == o.collection && report == o.report; }
};

inline std::ostream& operator<<(std::ostream& os, const Input& input) {
    os << input.collection << ":";
    for (uint8_t b : input.report)
        os << ' ' << std::hex << static_cast<int>(b) << std::dec;
    return os;
}

inline Input mouse(uint8_t buttons, uint8_t wheel) {
    return {"mouse", {0x06, buttons, wheel, 0, 0}, 0};
}
inline Input keyboard(uint8_t modifiers, std::vector<uint8_t> keys) {
    Bytes report{0x03, modifiers, 0};
    keys.resize(KEYBOARD_REPORT_KEYS, 0);
    report.insert(report.end(), keys.begin(), keys.end());
    report.push_back(0);
    return {"keyboard", report, 0};
}
inline const Input kKeysUp = keyboard(0, {});

// The command report that injects `input`.
inline Bytes injection(const Input& input) {
    Bytes frame(HID_COMMAND_REPORT_LENGTH, 0);
    frame[0] = 0xEE;
    frame[1] = 0x01;
    frame[2] = static_cast<uint8_t>(input.report.size());
    for (size_t i = 0; i < input.report.size() && 3 + i < frame.size(); ++i)
        frame[3 + i] = input.report[i];
    return frame;
}

} // namespace cfgtest
