// The quick-tool keystroke action's cost: its own logic (the action and
// description parsed, the groups scanned) with no digitizer open, and end to
// end through the router on the simulated PC, where it is two command
// reports written and waited for. The megabyte keyinputs show that reading
// stays linear: one of groups the scan stops in after five keys, one of
// groups that name no key and one long unclosed group, both read to the end.
#include <benchmark/benchmark.h>

#include "actions.h"
#include "hiddevices.h"

#include <nlohmann/json.hpp>

#include "test_machine.h"

#include <string>

namespace {

using json = nlohmann::json;

std::string keystrokeAction(const std::string& keyinput) {
    const json description = {{"keyinput", keyinput}, {"modifiers", {"leftcontrol", "leftshift"}}};
    return json{{"type", "keystroke"}, {"keystroke", description.dump()}}.dump();
}

std::string repeated(const std::string& unit, size_t size) {
    std::string text;
    while (text.size() + unit.size() <= size)
        text += unit;
    return text;
}

// The keyinput of the benchmark's argument.
std::string keyinputOf(const benchmark::State& state) {
    const size_t megabyte = 1 << 20;
    switch (state.range(0)) {
    case 1:
        return repeated("{KeyA}{KeyB}{KeyC}{KeyD}{KeyE}{KeyF}", megabyte);
    case 2:
        return repeated("{Numpad1}", megabyte);
    case 3:
        return "{" + std::string(megabyte, 'a');
    default:
        return "{alt,KeyS}{KeyZ}";
    }
}

const char* labelOf(const benchmark::State& state) {
    const char* const labels[] = {"two groups", "1 MB, stops at the fifth key", "1 MB of groups with no key",
                                  "1 MB unclosed group"};
    return labels[state.range(0)];
}

void BM_KeystrokeActionNoDevice(benchmark::State& state) {
    HidDeviceState devices;
    const std::string text = keystrokeAction(keyinputOf(state));
    for (auto _ : state)
        dispatchAction(&devices, text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(labelOf(state));
}
BENCHMARK(BM_KeystrokeActionNoDevice)->DenseRange(0, 3);

void BM_KeystrokeActionThroughRouter(benchmark::State& state) {
    cfgtest::TestMachine pc;
    pc.plugTablet();
    HidDeviceState devices;
    if (refreshHidDeviceRoles(devices, 7, 0) != 1) {
        state.SkipWithError("no digitizer");
        return;
    }
    const std::string text = keystrokeAction(keyinputOf(state));
    int64_t n = 0;
    for (auto _ : state) {
        dispatchAction(&devices, text);
        if (++n % 1024 == 0) {
            state.PauseTiming();
            pc.settle();
            pc.clearRouterWrites();
            pc.hid().clearWindowsInput();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(labelOf(state));
    closeDigitizer(devices);
    pc.settle();
}
BENCHMARK(BM_KeystrokeActionThroughRouter)->Arg(0)->Arg(1);

} // namespace
