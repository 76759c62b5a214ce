// The USB hub walk on the simulated PC, as healthy drivers answer it and as
// hostile ones do (every length a driver gives, as large as its field
// holds; or one hub answering 255 ports, each holding a USB 2.1 device whose
// configuration and BOS descriptors are 65,535 bytes each): the time of one
// walk, and how far the walk raises the process's resident memory above
// what it held before (its peak, reset before each walk).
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

// A descriptor answer of `type` as long as wTotalLength holds (65,535 bytes),
// cut to the length asked for: the request block, then the descriptor.
void longestDescriptor(Answer& a, uint8_t type) {
    if (a.request.size() < 12)
        return;
    const size_t asked = static_cast<size_t>(a.request[10] | (a.request[11] << 8));
    a.status = STATUS_SUCCESS;
    a.bytes.assign(a.request.begin(), a.request.begin() + 12);
    a.bytes.resize(12 + asked, 0);
    if (asked >= 4) {
        a.bytes[12] = type == USB_CONFIGURATION_DESCRIPTOR_TYPE ? 9 : 5;
        a.bytes[13] = type;
        a.bytes[14] = a.bytes[15] = 0xFF;
    }
    a.returned = a.bytes.size();
}

// The external hub answering 255 ports, every one from 5 on holding a USB
// 2.1 device with the longest configuration and BOS descriptors.
void crowdedHub(machine::UsbTree& tree, int hub) {
    tree.rewrite(Request::NodeInformation, [hub](Answer& a) {
        if (a.hub == hub && a.bytes.size() >= sizeof(USB_NODE_INFORMATION)) {
            USB_NODE_INFORMATION info;
            std::memcpy(&info, a.bytes.data(), sizeof info);
            info.u.HubInformation.HubDescriptor.bNumberOfPorts = 255;
            std::memcpy(a.bytes.data(), &info, sizeof info);
        }
    });
    tree.rewrite(Request::ConnectionInformationEx, [hub](Answer& a) {
        if (a.hub != hub || a.port < 5)
            return;
        USB_NODE_CONNECTION_INFORMATION_EX info;
        std::memset(&info, 0, sizeof info);
        info.ConnectionIndex = a.port;
        info.ConnectionStatus = DeviceConnected;
        info.DeviceDescriptor.bLength = 18;
        info.DeviceDescriptor.bcdUSB = 0x0210;
        a.status = STATUS_SUCCESS;
        a.bytes.assign(reinterpret_cast<const uint8_t*>(&info), reinterpret_cast<const uint8_t*>(&info) + sizeof info);
        a.returned = a.bytes.size();
    });
    tree.rewrite(Request::ConfigurationDescriptor, [hub](Answer& a) {
        if (a.hub == hub && a.port >= 5)
            longestDescriptor(a, USB_CONFIGURATION_DESCRIPTOR_TYPE);
    });
    tree.rewrite(Request::BosDescriptor, [hub](Answer& a) {
        if (a.hub == hub && a.port >= 5)
            longestDescriptor(a, USB_BOS_DESCRIPTOR_TYPE);
    });
}

// The bytes of the configuration and BOS descriptors the tree keeps.
size_t keptDescriptorBytes(const UsbNode* list) {
    size_t bytes = 0;
    for (const UsbNode* n = list; n != nullptr; n = n->next) {
        for (const USB_DESCRIPTOR_REQUEST* d : {n->configDescriptor, n->bosDescriptor})
            if (d != nullptr)
                bytes += static_cast<size_t>(d->Data[2] | (d->Data[3] << 8));
        bytes += keptDescriptorBytes(n->children);
    }
    return bytes;
}

void BM_UsbWalk(benchmark::State& state) {
    const bool hostile = state.range(0) == 1;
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
    if (state.range(0) == 2)
        crowdedHub(tree, hub);
    double peakKb = 0;
    double keptKb = 0;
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
        keptKb = static_cast<double>(keptDescriptorBytes(list)) / 1024;
        freeUsbNodeList(list);
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kB"] = peakKb;
    state.counters["kept_descriptors_kB"] = keptKb;
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
    state.counters["ref_p99_us"] = benchref::percentile(reference, 0.99);
}
// 0: healthy drivers; 1: hostile lengths; 2: one hub crowded with devices.
BENCHMARK(BM_UsbWalk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
