// The USB hub walk on the simulated PC, as healthy drivers answer it and as
// hostile ones do (every length a driver gives, as large as its field
// holds): the time of one walk, and how far the walk raises the process's
// resident memory above what it held before (its peak, reset before each
// walk).
#include <benchmark/benchmark.h>

#include "usbenum.h"

#include <windows.h>
#include <usbioctl.h>

#include <machine/usb_tree.h>

#include "reference.h"
#include "test_machine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Request = machine::UsbTree::Request;
using Answer = machine::UsbTree::Answer;

// A field of /proc/self/status in kB (VmRSS, VmHWM); 0 when it cannot be read.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// Resets the process's peak resident size (VmHWM) to its present size.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

// The length field at `offset` of every answer set to `length`.
void lengthOf(machine::UsbTree& tree, Request request, size_t offset, uint32_t length) {
    tree.rewrite(request, [offset, length](Answer& a) {
        if (a.bytes.size() >= offset + sizeof length)
            std::memcpy(a.bytes.data() + offset, &length, sizeof length);
    });
}

void BM_UsbWalk(benchmark::State& state) {
    const bool hostile = state.range(0) != 0;
    std::vector<double> reference = benchref::bareWakeupsUs(500);
    cfgtest::TestMachine pc;
    machine::UsbTree tree;
    pc.plugTablet();
    pc.plugTouchScreen();
    const int root = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
    const int hub = tree.addHub(root, 2, 4);
    tree.attach(hub, 3, pc.tablet());
    tree.attach(root, 1, pc.touchScreen());
    if (hostile) {
        // Every port and device: the controller and the root hub answer as
        // they should, so that the walk reaches them.
        const uint32_t huge = 0xFFFFFFF0u;
        lengthOf(tree, Request::PortConnectorProperties,
                 offsetof(USB_PORT_CONNECTOR_PROPERTIES, ActualLength), huge);
        lengthOf(tree, Request::ConnectionDriverKeyName,
                 offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, ActualLength), huge);
        // wTotalLength as large as its field holds, in every configuration answer.
        tree.rewrite(Request::ConfigurationDescriptor, [](Answer& a) {
            if (a.bytes.size() >= 12 + 4)
                a.bytes[12 + 2] = a.bytes[12 + 3] = 0xFF;
        });
    }
    double peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = statusKb("VmRSS");
        const bool reset = resetPeak();
        state.ResumeTiming();
        UsbNode* list = nullptr;
        enumerateUsbTree(&list);
        state.PauseTiming();
        if (reset)
            peakKb = std::max(peakKb, static_cast<double>(statusKb("VmHWM") - before));
        freeUsbNodeList(list);
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kB"] = peakKb;
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
    state.counters["ref_p99_us"] = benchref::percentile(reference, 0.99);
}
// 0: healthy drivers; 1: hostile lengths.
BENCHMARK(BM_UsbWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
