// The router's cost per tablet packet (read completion to delivered reports)
// and per injected report (write request to delivered report), on the
// simulated PC with DPCs pumped on the benchmark's thread.
#include <benchmark/benchmark.h>

#include <kmdf/runtime.h>
#include <machine/hid_class.h>
#include <machine/tablet.h>

#include "router.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Rig {
    machine::Tablet tablet{machine::TabletModel::TiltDigitizer};
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
    std::unique_ptr<machine::HidClass> hid;
    std::unique_ptr<machine::HidHandle> control;
    int device = 0;

    Rig()
    {
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        hid = std::make_unique<machine::HidClass>();
        if (!NT_SUCCESS(host.load()) || !NT_SUCCESS(hid->plugIn(tablet, host.loader(), &device))) {
            std::fprintf(stderr, "router rig failed to start\n");
            std::abort();
        }
        for (const auto& info : hid->interfacesOf(device))
            if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE)
                hid->open(info.path, machine::kHidAccessWrite, machine::kHidShareRead | machine::kHidShareWrite,
                          control);
    }
    ~Rig()
    {
        control.reset();
        hid.reset();
        host.unload();
    }
};

void BM_TabletPacket(benchmark::State& state)
{
    Rig rig;
    const std::vector<uint8_t> packet = {0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B, 0x00, 0x10, 0x05, 0xFB};
    size_t n = 0;
    for (auto _ : state) {
        rig.tablet.playRaw(packet);
        kmdf::pump();
        if (++n % 4096 == 0)
            rig.hid->clearWindowsInput();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TabletPacket);

void BM_InjectedReport(benchmark::State& state)
{
    Rig rig;
    std::vector<uint8_t> report(VENDOR_REPORT_LENGTH, 0);
    const uint8_t pen[] = {0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B, 0x00, 0x10, 0x00, 0x00};
    report[0] = REPORT_ID_CONTROL;
    report[1] = CMD_INJECT_REPORT;
    report[2] = sizeof pen;
    std::copy(pen, pen + sizeof pen, report.begin() + 3);
    size_t n = 0;
    for (auto _ : state) {
        rig.control->startWrite(report.data(), report.size(), [](NTSTATUS, size_t) {});
        kmdf::pump();
        if (++n % 4096 == 0)
            rig.hid->clearWindowsInput();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InjectedReport);

} // namespace
