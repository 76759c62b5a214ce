// The Wintab library's cost per tablet report.
//
// BM_ChannelToQueuedPacket: a context holds the Wintab channel of a small
// HID bus; each iteration completes the pending read with one Wintab report
// and waits until the packet can be taken from the context's queue. It is
// the whole way from the channel to a queued packet: the worker's wake-up,
// the read's result, the checks, the parse, the mapping, the packet and the
// next read (and, for a system context, the virtual-mouse write).
//
// Beside it, the reference: a bare two-thread wake-up on this machine,
// measured in the same run (`ref_median_us`).
//
// BM_ReportToPacket: packet production alone, called on this thread with
// the context lock held (digitizing context, no messages).
//
// BM_IdleWintabWorkerCpu: the process's CPU time per second of real time
// while an enabled context holds the channel with its read pending and no
// report arrives, beside the same figure for a bare thread that wakes up on
// the worker's time-out (`ref_cpu_ms_per_s`).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <machine/desktop.h>
#include <padrelay.h>

#include "fake_hid_bus.h"
#include "reference.h"
#include "wintab_private.h"

namespace {

void attachLibrary() {
    static bool attached = false;
    if (attached)
        return;
    attached = true;
    wintab_dll_main(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    // Linked in, the library cannot be loaded as a module: the workers take
    // their reference on a stand-in module file.
    std::strncpy(wintab_module_path, WINTAB_REF_MODULE, sizeof(wintab_module_path) - 1);
    InterlockedExchange(&process_active, 1);
}

LOGCONTEXTW context(bool system) {
    LOGCONTEXTW lc;
    std::memset(&lc, 0, sizeof(lc));
    lc.lcOptions = system ? CXO_SYSTEM : 0;
    lc.lcMsgBase = WT_DEFBASE;
    lc.lcPktData =
        PK_SERIAL_NUMBER | PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE | PK_ORIENTATION;
    lc.lcInExtX = lc.lcInExtY = 32768;
    lc.lcOutExtX = 1920;
    lc.lcOutExtY = 1080;
    lc.lcSysExtX = system ? 1920 : 1;
    lc.lcSysExtY = system ? 1080 : 1;
    return lc;
}

machine::HidInterfaceInfo wintabChannel() {
    machine::HidInterfaceInfo info;
    info.instanceId = "HID\\VID_2FEB&PID_0A15&MI_00&COL04\\7&1A2B&0&0003";
    info.path =
        "\\\\?\\hid#vid_2feb&pid_0a15&mi_00&col04#7&1a2b&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    info.parentInstanceId = "USB\\VID_2FEB&PID_0A15\\YV000001";
    info.vendorId = YARVO_DIGITIZER15_VENDOR_ID;
    info.productId = YARVO_DIGITIZER15_PRODUCT_ID;
    info.usagePage = WINTAB_CHANNEL_USAGE_PAGE;
    info.usage = VENDOR_CHANNEL_USAGE;
    info.inputReportLength = sizeof(WintabPenReport);
    info.outputReportLength = VENDOR_REPORT_LENGTH;
    return info;
}

void BM_ChannelToQueuedPacket(benchmark::State& state) {
    std::vector<double> reference = benchref::bareWakeupsUs(500);
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
    attachLibrary();
    machine::Desktop::instance().reset();
    FakeHidBus bus;
    bus.collections = {wintabChannel()};
    machine::setHidBus(&bus);
    LOGCONTEXTW lc = context(state.range(0) != 0);
    HCTX h = WTOpenW(nullptr, &lc, TRUE);
    WTEnable(h, TRUE);
    while (bus.pendingReads() == 0)
        std::this_thread::yield();
    std::vector<uint8_t> report = {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x80, 0x5A};
    BYTE packet[64];
    uint16_t x = 0;
    for (auto _ : state) {
        // The worker starts the next read after queueing the packet.
        while (bus.pendingReads() == 0)
            std::this_thread::yield();
        x = static_cast<uint16_t>((x + 7) % TABLET_MAX_X);
        report[3] = static_cast<uint8_t>(x & 0xFF);
        report[4] = static_cast<uint8_t>(x >> 8);
        bus.deliver(0, report);
        while (WTPacketsGet(h, 1, packet) == 0)
            std::this_thread::yield();
        // The bus keeps every virtual-mouse write: let go of them now and then.
        if ((state.iterations() & 4095) == 0) {
            state.PauseTiming();
            std::lock_guard<std::mutex> guard(bus.mutex);
            bus.writes.clear();
            state.ResumeTiming();
        }
    }
    WTClose(h);
    machine::setHidBus(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChannelToQueuedPacket)->ArgName("system")->Arg(0)->Arg(1)->UseRealTime();

void BM_ReportToPacket(benchmark::State& state) {
    attachLibrary();
    machine::Desktop::instance().reset();
    LOGCONTEXTW lc = context(false);
    HCTX h = WTOpenW(nullptr, &lc, FALSE); // disabled: its worker stays idle
    wtctx* ctx = reinterpret_cast<wtctx*>(h);
    pen_state pen;
    std::memset(&pen, 0, sizeof(pen));
    pen.in_range = 1;
    pen.tip = 1;
    pen.y = 5120;
    pen.azimuth = 128;
    pen.altitude = 90;
    EnterCriticalSection(&ctx->lock);
    ctx->device_row = &digitizer_table[1];
    for (auto _ : state) {
        pen.x = (pen.x + 7) % TABLET_MAX_X;
        pen.pressure = (pen.pressure + 3) % TABLET_MAX_PRESSURE;
        wtctx_report_to_packet(ctx, &pen);
        // Back to the free list, as the application's read would.
        wt_list* e = ctx->pending_list.next;
        wt_list_unlink(e);
        wt_list_append(&ctx->free_list, e);
    }
    ctx->device_row = nullptr;
    LeaveCriticalSection(&ctx->lock);
    WTClose(h);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportToPacket);

void BM_IdleWintabWorkerCpu(benchmark::State& state) {
    state.counters["ref_cpu_ms_per_s"] = benchref::bareTimedWaitCpuMsPerS(100, 1000);
    attachLibrary();
    machine::Desktop::instance().reset();
    FakeHidBus bus;
    bus.collections = {wintabChannel()};
    machine::setHidBus(&bus);
    LOGCONTEXTW lc = context(false);
    HCTX h = WTOpenW(nullptr, &lc, TRUE);
    WTEnable(h, TRUE);
    while (bus.pendingReads() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the opening's traffic passes
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = benchref::processCpuMs();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        cpu += benchref::processCpuMs() - c0;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu / wall * 1000.0 : 0.0;
    WTClose(h);
    machine::setHidBus(nullptr);
}
BENCHMARK(BM_IdleWintabWorkerCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
