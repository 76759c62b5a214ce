// The pen pipeline's cost per packet: its own logic with no device open
// (every write refused at once), and end to end through the router on the
// simulated PC, where each packet is two command reports written and waited
// for, and the reports the router queues are delivered by its DPC.
#include <benchmark/benchmark.h>

#include "deviceservice.h"

#include <padrelay.h>

#include "test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kSettings = "<Settings><PressureDamping>3</PressureDamping>"
                              "<PressureDampingMaxValue>10</PressureDampingMaxValue>"
                              "<PressureMaxValue>0</PressureMaxValue>"
                              "<ExtendedPressureValue>8192</ExtendedPressureValue>"
                              "<CalibrationValid>True</CalibrationValid><Calibration>"
                              "<Source>100:80, 17800:60, 17850:10200, 90:10150</Source>"
                              "<Target>0:0, 17920:0, 17920:10240, 0:10240</Target></Calibration>"
                              "%s</Settings>";

std::string settings(bool windowsInk) {
    char text[1024];
    std::snprintf(text, sizeof text, kSettings,
                  windowsInk ? "<WindowsInkEnabled>True</WindowsInkEnabled>" : "");
    return text;
}

// A stroke of tilted pen packets across the tablet.
std::vector<std::vector<uint8_t>> stroke() {
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 256; ++i) {
        const int x = 1000 + i * 60, y = 800 + i * 30, p = 500 + i * 20;
        packets.push_back({REPORT_ID_PEN, PEN_TIP | PEN_IN_RANGE, uint8_t(x), uint8_t(x >> 8), uint8_t(y),
                           uint8_t(y >> 8), uint8_t(p), uint8_t(p >> 8), uint8_t(int8_t(i % 60 - 30)),
                           uint8_t(int8_t(20 - i % 40))});
    }
    return packets;
}

// The settings with Windows Ink as the benchmark's argument says, the
// target display the whole of the default desktop.
void configure(DeviceService& service, const benchmark::State& state) {
    service.applyDigitizerConfig(settings(state.range(0) != 0).c_str(), service.digitizerConfig);
    DisplayInfo display{"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 0};
    service.publishSelectedDisplay(&display);
}

// Plays the stroke over and over; `tidy` runs untimed every 4096 packets.
template <class Tidy> void playStroke(benchmark::State& state, DeviceService& service, Tidy tidy) {
    const auto packets = stroke();
    size_t n = 0;
    for (auto _ : state) {
        const auto& packet = packets[n++ % packets.size()];
        service.handleButtonInput(packet.data(), static_cast<int>(packet.size()));
        if (n % 4096 == 0) {
            state.PauseTiming();
            tidy();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(state.range(0) ? "Windows Ink" : "pointer");
}

// The pipeline alone: a model to parse with, no device to write to.
void BM_PenPacketNoDevice(benchmark::State& state) {
    DeviceService service;
    configure(service, state);
    service.digitizerModel = &digitizerTable[1];
    playStroke(state, service, [] {});
}
BENCHMARK(BM_PenPacketNoDevice)->Arg(1)->Arg(0);

void BM_ButtonPacketNoDevice(benchmark::State& state) {
    DeviceService service;
    service.applyDigitizerConfig(settings(true).c_str(), service.digitizerConfig);
    service.digitizerModel = &digitizerTable[1];
    const uint8_t packets[2][8] = {{REPORT_ID_BUTTONS, 0, 0, 0, 0x81, 0, 0, 0},
                                   {REPORT_ID_BUTTONS, 0, 0, 0, 0, 0, 0, 0}};
    size_t n = 0;
    for (auto _ : state)
        service.handleButtonInput(packets[n++ & 1], 8);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ButtonPacketNoDevice);

// Through the router: the configuration tool's simulated PC (the tablet with
// the router in its stack, the framework's DPCs on threads), the control
// channel opened by the device refresh. The machine also records every
// command report written, which is part of what is measured.
void BM_PenPacketThroughRouter(benchmark::State& state) {
    cfgtest::TestMachine pc;
    pc.plugTablet(machine::TabletModel::TiltDigitizer);
    DeviceService service;
    configure(service, state);
    if (refreshHidDevices(service) != 1) {
        state.SkipWithError("no digitizer");
        return;
    }
    playStroke(state, service, [&pc] {
        pc.settle();
        pc.clearRouterWrites();
        pc.hid().clearWindowsInput();
    });
    closeDigitizer(service);
    pc.settle();
}
BENCHMARK(BM_PenPacketThroughRouter)->Arg(1)->Arg(0);

} // namespace
