/*
 * Builds the demo's simulated machine in order. The router driver is loaded first; then the HID
 * class is created, and the tablet is plugged in through the router's loader while the touch
 * screen goes through the plain USB stack. A failing step prints its status and stops, leaving
 * ok() false. Teardown reverses the order, draining the framework before and after the HID class
 * goes. showRouterCollections parses the router's report descriptor and prints what it declares.
 */
#include "demo_machine.h"

#include <kmdf/runtime.h>
#include <machine/clock.h>
#include <machine/hid_descriptor.h>
#include <machine/hid_usb_stack.h>

#include "router.h"

#include <cstdio>
#include <string>

// Holds the router's driver host, so that the framework's types stay out of demo_machine.h.
struct DemoMachine::Router {
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
};

DemoMachine::DemoMachine() : router_(std::make_unique<Router>()) {
    kmdf::setDispatch(kmdf::Dispatch::Threads);
    machine::Clock::instance().useManualTime(false);
    NTSTATUS status = router_->host.load();
    // Returning here leaves hid_ null, so hid() must not be called unless ok() is true.
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "loading the router failed: 0x%08X\n", static_cast<unsigned>(status));
        return;
    }
    hid_ = std::make_unique<machine::HidClass>();
    // The tablet is plugged in with the router's loader, which puts the router below it. The touch
    // screen uses only the USB stack's loader.
    status = hid_->plugIn(tablet_, router_->host.loader(), &tabletDevice_);
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "plugging the tablet in failed: 0x%08X\n", static_cast<unsigned>(status));
        return;
    }
    status = hid_->plugIn(touch_, machine::HidUsbStack::loader(), &touchDevice_);
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "plugging the touch screen in failed: 0x%08X\n", static_cast<unsigned>(status));
        return;
    }
    // Lets the framework finish the work the two plug-ins queued before success is reported.
    settle();
    ok_ = true;
}

DemoMachine::~DemoMachine() {
    // The framework is drained before the HID class is destroyed and again after it, so the router
    // unloads only once no queued work remains.
    kmdf::waitIdle();
    hid_.reset();
    kmdf::waitIdle();
    router_->host.unload();
    kmdf::setDispatch(kmdf::Dispatch::Manual);
}

void DemoMachine::settle() {
    kmdf::waitIdle();
}

namespace {
std::string lengthOrNone(size_t length) {
    // A length of 0 means the report has no part of that kind, and prints "none".
    return length == 0 ? "none" : std::to_string(length);
}
} // namespace

bool showRouterCollections() {
    const auto parsed =
        machine::parseHidReportDescriptor(RouterReportDescriptor, sizeof RouterReportDescriptor);
    if (!parsed.ok) {
        std::fprintf(stderr, "router report descriptor: %s\n", parsed.error.c_str());
        return false;
    }
    std::printf("Router report descriptor: %zu bytes, %zu top-level collections\n",
                sizeof RouterReportDescriptor, parsed.info.collections.size());
    for (const auto& c : parsed.info.collections) {
        std::printf("  usage page 0x%04X usage 0x%02X\n", c.usagePage, c.usage);
        for (const auto& r : c.reports) {
            std::printf("    report 0x%02X  input %s  output %s  feature %s\n", r.reportId,
                        lengthOrNone(c.reportLength(machine::HidReportKind::Input, r.reportId)).c_str(),
                        lengthOrNone(c.reportLength(machine::HidReportKind::Output, r.reportId)).c_str(),
                        lengthOrNone(c.reportLength(machine::HidReportKind::Feature, r.reportId)).c_str());
        }
    }
    return true;
}
