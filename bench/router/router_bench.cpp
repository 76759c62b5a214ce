// The router's cost per tablet packet (read completion to delivered reports)
// and per injected report (write request to delivered report): end to end on
// the simulated PC with DPCs pumped on the benchmark's thread, and the
// router's own share, its callbacks called directly by a minimal harness.
#include <benchmark/benchmark.h>

#include <kmdf/runtime.h>
#include <machine/hid_class.h>
#include <machine/tablet.h>

#include "router.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Rig {
    machine::Tablet tablet{machine::TabletModel::TiltDigitizer};
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
    std::unique_ptr<machine::HidClass> hid;
    std::unique_ptr<machine::HidHandle> control;
    int device = 0;

    Rig() {
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        hid = std::make_unique<machine::HidClass>();
        if (!NT_SUCCESS(host.load()) || !NT_SUCCESS(hid->plugIn(tablet, host.loader(), &device))) {
            std::fprintf(stderr, "router rig failed to start\n");
            std::abort();
        }
        for (const auto& info : hid->interfacesOf(device))
            if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE)
                hid->open(info.path, machine::kHidAccessWrite,
                          machine::kHidShareRead | machine::kHidShareWrite, control);
    }
    ~Rig() {
        control.reset();
        hid.reset();
        host.unload();
    }
};

void BM_TabletPacket(benchmark::State& state) {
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

void BM_InjectedReport(benchmark::State& state) {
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

// ---- The router's own share ---------------------------------------------------
// The router over a tablet without the HID class: nothing plays on the USB pipe
// and no class driver reads. The harness hands the read completion a packet
// itself, or calls the vendor command with a transfer packet, and then runs the
// delivery DPC's callback, on its own thread at DISPATCH_LEVEL; the reads it
// fills were sent down beforehand, outside the timing. What is timed is the
// router's code and the framework calls it makes itself (memory objects, the
// collection, the spin lock, taking and completing reads), not the tablet, the
// continuous reader, the HID class or the DPC scheduling.
//
// The machine is noisy; instructions are not. To count them, run these
// benchmarks under callgrind collecting inside the callbacks only
//   valgrind --tool=callgrind --toggle-collect='RouterEvtReadComplete*'
//       --toggle-collect='RouterEvtDeliverDpc*' bench_router
//       --benchmark_filter=RouterOwnTabletPacket
// (RouterVendorCommand* for the injected report), and compare the self cost
// of the functions in drivers/router with the total.

struct DirectRig {
    machine::Tablet tablet{machine::TabletModel::TiltDigitizer};
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
    std::unique_ptr<standin::DeviceStack> stack;
    PDEVICE_EXTENSION extension = nullptr;
    WDFMEMORY packet = nullptr; // the USB packet the continuous reader would hand over
    uint8_t readBuffer[64] = {};

    DirectRig() {
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        if (!NT_SUCCESS(host.load()) || !NT_SUCCESS(host.addDevice(tablet, stack)) ||
            !NT_SUCCESS(stack->start())) {
            std::fprintf(stderr, "router harness failed to start\n");
            std::abort();
        }
        WDFDEVICE device = kmdf::DriverHost::deviceOf(*stack);
        extension = GetDeviceExtension(device);
        const uint8_t pen[] = {0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B, 0x00, 0x10, 0x05, 0xFB};
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
        attributes.ParentObject = device;
        PVOID buffer = nullptr;
        if (!NT_SUCCESS(
                WdfMemoryCreate(&attributes, NonPagedPoolNx, 0x48435442, sizeof pen, &packet, &buffer))) {
            std::fprintf(stderr, "router harness has no packet\n");
            std::abort();
        }
        std::memcpy(buffer, pen, sizeof pen);
    }
    ~DirectRig() {
        kmdf::pump();
        stack.reset();
        host.unload();
    }

    // IOCTL_HID_READ_REPORT requests waiting in the router's read queue.
    void sendReads(size_t count) {
        for (size_t i = 0; i < count; ++i)
            stack->internalDeviceControl(IOCTL_HID_READ_REPORT, nullptr, 0, readBuffer, sizeof readBuffer,
                                         [](NTSTATUS, size_t) {});
    }

    // Every report delivered and every read used: the timed path was the whole one.
    void check(benchmark::State& state) {
        if (WdfCollectionGetCount(extension->ReportFifo) != 0 || extension->DroppedReports != 0) {
            state.SkipWithError("reports were left undelivered");
            return;
        }
        WDFREQUEST left = nullptr;
        if (NT_SUCCESS(WdfIoQueueRetrieveNextRequest(extension->ReadQueue, &left))) {
            WdfRequestComplete(left, STATUS_CANCELLED);
            state.SkipWithError("reads were left unfilled");
        }
    }

    NTSTATUS command(const std::vector<uint8_t>& report) {
        std::vector<uint8_t> bytes = report;
        HID_XFER_PACKET xfer{bytes.data(), static_cast<ULONG>(bytes.size()), bytes[0]};
        return RouterVendorCommand(extension, &xfer);
    }
};

constexpr size_t kBatch = 256;

std::vector<uint8_t> commandReport(uint8_t cmd, uint8_t param, std::initializer_list<uint8_t> data = {}) {
    std::vector<uint8_t> report(VENDOR_REPORT_LENGTH, 0);
    report[0] = REPORT_ID_CONTROL;
    report[1] = cmd;
    report[2] = param;
    std::copy(data.begin(), data.end(), report.begin() + 3);
    return report;
}

// Calibration and curve on, with a perspective calibration.
void calibrate(DirectRig& rig) {
    const uint16_t source[4][2] = {{1000, 800}, {16000, 1200}, {16500, 9000}, {1500, 9500}};
    for (uint8_t i = 0; i < 4; ++i) {
        const uint16_t x = source[i][0], y = source[i][1];
        rig.command(commandReport(CMD_SET_CALIBRATION_SOURCE, i,
                                  {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)}));
        const uint16_t tx = i == 1 || i == 2 ? TABLET_MAX_X : 0, ty = i >= 2 ? TABLET_MAX_Y : 0;
        rig.command(commandReport(CMD_SET_CALIBRATION_TARGET, i,
                                  {uint8_t(tx), uint8_t(tx >> 8), uint8_t(ty), uint8_t(ty >> 8)}));
    }
    rig.command(commandReport(CMD_APPLY_CALIBRATION, 0));
    rig.command(commandReport(CMD_ENABLE_CALIBRATION, 1));
    rig.command(commandReport(CMD_SET_PRESSURE_DAMPING, 3));
    rig.command(commandReport(CMD_ENABLE_PRESSURE_CURVE, 1));
}

// One tablet packet: the read completion (transform, the forwarded report and
// the control-channel frame queued) and the delivery of both into two reads.
// Argument 1: calibration and pressure curve on.
void BM_RouterOwnTabletPacket(benchmark::State& state) {
    DirectRig rig;
    if (state.range(0) != 0)
        calibrate(rig);
    for (auto _ : state) {
        state.PauseTiming();
        rig.sendReads(2 * kBatch);
        state.ResumeTiming();
        KIRQL irql;
        KeRaiseIrql(DISPATCH_LEVEL, &irql);
        for (size_t i = 0; i < kBatch; ++i) {
            RouterEvtReadComplete(rig.extension->InterruptPipe, rig.packet, 10, rig.extension);
            RouterEvtDeliverDpc(rig.extension->DeliverDpc);
        }
        KeLowerIrql(irql);
    }
    rig.check(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_RouterOwnTabletPacket)->Arg(0)->Arg(1);

// One injected pen report: the vendor command (checks, the queued copy) and
// its delivery into one read.
void BM_RouterOwnInjectedReport(benchmark::State& state) {
    DirectRig rig;
    const std::vector<uint8_t> report =
        commandReport(CMD_INJECT_REPORT, 10, {0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B, 0x00, 0x10, 0x00, 0x00});
    std::vector<uint8_t> bytes = report;
    HID_XFER_PACKET xfer{bytes.data(), static_cast<ULONG>(bytes.size()), bytes[0]};
    for (auto _ : state) {
        state.PauseTiming();
        rig.sendReads(kBatch);
        state.ResumeTiming();
        KIRQL irql;
        KeRaiseIrql(DISPATCH_LEVEL, &irql);
        for (size_t i = 0; i < kBatch; ++i) {
            RouterVendorCommand(rig.extension, &xfer);
            RouterEvtDeliverDpc(rig.extension->DeliverDpc);
        }
        KeLowerIrql(irql);
    }
    rig.check(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_RouterOwnInjectedReport);

// The pen transform and the pressure curve alone: the arithmetic the read path
// does under the lock, without any framework call.
void BM_RouterOwnPenTransform(benchmark::State& state) {
    DirectRig rig;
    calibrate(rig);
    const uint8_t pen[] = {0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B, 0x00, 0x10, 0x05, 0xFB};
    PenReport report;
    for (auto _ : state) {
        RouterTransformPenReport(rig.extension, pen, sizeof pen, &report);
        RouterApplyPressureCurve(rig.extension, &report);
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RouterOwnPenTransform);

} // namespace
