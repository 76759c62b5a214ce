// The package's main job on the simulated PC, shown step by step.
#include <machine/hid_descriptor.h>
#include <padrelay.h>

#include <cstdio>
#include <string>

namespace {

std::string lengthOrNone(size_t length) { return length == 0 ? "none" : std::to_string(length); }

// The top-level collections and report lengths the router declares to the
// HID class.
int showRouterCollections() {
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

} // namespace

int main() { return showRouterCollections(); }
