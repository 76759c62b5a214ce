// The package's main job on the simulated PC, shown step by step: the
// router's collections, then a short stroke on the tablet and what Windows
// and each vendor channel received.
#include <kmdf/runtime.h>
#include <machine/clock.h>
#include <machine/hid_class.h>
#include <machine/hid_descriptor.h>
#include <machine/tablet.h>

#include "router.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string lengthOrNone(size_t length) { return length == 0 ? "none" : std::to_string(length); }

std::string hexBytes(const uint8_t* bytes, size_t length)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// The top-level collections and report lengths the router declares to the
// HID class.
int showRouterCollections()
{
    const auto parsed = machine::parseHidReportDescriptor(RouterReportDescriptor, sizeof RouterReportDescriptor);
    if (!parsed.ok) {
        std::fprintf(stderr, "router report descriptor: %s\n", parsed.error.c_str());
        return 1;
    }
    std::printf("Router report descriptor: %zu bytes, %zu top-level collections\n", sizeof RouterReportDescriptor,
                parsed.info.collections.size());
    for (const auto& c : parsed.info.collections) {
        std::printf("  usage page 0x%04X usage 0x%02X\n", c.usagePage, c.usage);
        for (const auto& r : c.reports) {
            std::printf("    report 0x%02X  input %s  output %s  feature %s\n", r.reportId,
                        lengthOrNone(c.reportLength(machine::HidReportKind::Input, r.reportId)).c_str(),
                        lengthOrNone(c.reportLength(machine::HidReportKind::Output, r.reportId)).c_str(),
                        lengthOrNone(c.reportLength(machine::HidReportKind::Feature, r.reportId)).c_str());
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> drain(machine::HidHandle& handle, size_t length)
{
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
        std::vector<uint8_t> buffer(length);
        bool completed = false;
        NTSTATUS result = STATUS_PENDING;
        handle.startRead(buffer.data(), buffer.size(), [&](NTSTATUS status, size_t) {
            completed = true;
            result = status;
        });
        if (!completed) {
            handle.cancelIo();
            return out;
        }
        if (!NT_SUCCESS(result))
            return out;
        out.push_back(buffer);
    }
}

NTSTATUS write(machine::HidHandle& handle, const std::vector<uint8_t>& report)
{
    NTSTATUS result = STATUS_PENDING;
    handle.startWrite(report.data(), report.size(), [&](NTSTATUS status, size_t) { result = status; });
    kmdf::pump();
    return result;
}

const char* kStroke = "# a short stroke: hover, touch down, draw, lift\n"
                      "pen 2000 3000 0 tilt 10 -5\n"
                      "line 2000 3000 2600 3300 3000 3\n"
                      "pen 2600 3300 0\n"
                      "buttons side\n";

int showStroke()
{
    kmdf::setDispatch(kmdf::Dispatch::Manual);
    machine::Tablet tablet(machine::TabletModel::TiltDigitizer);
    kmdf::DriverHost host(RouterDriverEntry, "padrelay");
    NTSTATUS status = host.load();
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "loading the router failed: 0x%08X\n", static_cast<unsigned>(status));
        return 1;
    }
    int exitCode = 0;
    {
        machine::HidClass hid;
        int device = 0;
        status = hid.plugIn(tablet, host.loader(), &device);
        if (!NT_SUCCESS(status)) {
            std::fprintf(stderr, "plugging the tablet in failed: 0x%08X\n", static_cast<unsigned>(status));
            return 1;
        }
        std::printf("\nTablet VID %04X PID %04X: the HID class made %zu collections\n", tablet.vendorId(),
                    tablet.productId(), hid.interfacesOf(device).size());
        std::unique_ptr<machine::HidHandle> control, wintab;
        for (const auto& info : hid.interfacesOf(device)) {
            std::printf("  %s  (usage page 0x%04X, input %u, output %u)\n", info.path.c_str(), info.usagePage,
                        info.inputReportLength, info.outputReportLength);
            const uint32_t rw = machine::kHidAccessRead | machine::kHidAccessWrite;
            const uint32_t share = machine::kHidShareRead | machine::kHidShareWrite;
            if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE)
                hid.open(info.path, rw, share, control);
            if (info.usagePage == WINTAB_CHANNEL_USAGE_PAGE)
                hid.open(info.path, rw, share, wintab);
        }
        if (!control || !wintab) {
            std::fprintf(stderr, "the vendor channels are missing\n");
            return 1;
        }

        // The Wintab library announces exclusive mode; the configuration tool
        // injects one Wintab pen report; then the pen moves.
        std::vector<uint8_t> exclusive = {0xEF, CMD_RELAY_NOTIFICATION, 2, NOTIFY_SET_EXCLUSIVE, 1};
        exclusive.resize(VENDOR_REPORT_LENGTH, 0);
        std::vector<uint8_t> injected = {0xEE, CMD_INJECT_REPORT, 11, 0xEF, 0x01, 0x11, 0xD0, 0x07, 0xB8, 0x0B,
                                         0x00, 0x04, 0x40, 0x2D};
        injected.resize(VENDOR_REPORT_LENGTH, 0);
        std::printf("\nWintab channel writes  %s\n", hexBytes(exclusive.data(), 5).c_str());
        write(*wintab, exclusive);
        std::printf("Control channel writes %s\n", hexBytes(injected.data(), 14).c_str());
        write(*control, injected);

        std::printf("\nStroke:\n%s", kStroke);
        std::string error;
        if (tablet.playScript(kStroke, &error) < 0) {
            std::fprintf(stderr, "stroke script: %s\n", error.c_str());
            return 1;
        }
        kmdf::pump();

        const auto input = hid.windowsInput();
        std::printf("\nWindows received %zu reports:\n", input.size());
        for (const auto& in : input)
            std::printf("  %s  %s\n", in.collection.c_str(), hexBytes(in.report.data(), in.report.size()).c_str());
        const auto frames = drain(*control, VENDOR_REPORT_LENGTH);
        std::printf("\nVendor channel: control channel (usage page 0x%04X), %zu reports:\n",
                    CONTROL_CHANNEL_USAGE_PAGE, frames.size());
        for (const auto& f : frames)
            std::printf("  %s\n", hexBytes(f.data(), f.size()).c_str());
        const auto pens = drain(*wintab, sizeof(WintabPenReport));
        std::printf("\nVendor channel: Wintab channel (usage page 0x%04X), %zu reports:\n", WINTAB_CHANNEL_USAGE_PAGE,
                    pens.size());
        for (const auto& p : pens)
            std::printf("  %s\n", hexBytes(p.data(), p.size()).c_str());
        std::printf("\nReports the HID class dropped (no collection declares them): %llu\n",
                    static_cast<unsigned long long>(hid.droppedReports()));
        if (input.empty() || frames.empty() || pens.empty())
            exitCode = 1;
        control.reset();
        wintab.reset();
    }
    host.unload();
    return exitCode;
}

} // namespace

int main()
{
    if (showRouterCollections() != 0)
        return 1;
    return showStroke();
}
