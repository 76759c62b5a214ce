// The package's main job on the simulated PC, shown step by step: the
// router's collections; the configuration tool's device service starts its
// worker, applies the settings and opens the devices; a stroke on the tablet
// goes through the router, the worker and the pen pipeline; then what
// Windows, the Wintab channel and the touch screen received, and the stop.
#include "demo_machine.h"

#include "deviceservice.h"
#include "hiddevices.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <padrelay.h>
#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each byte becomes two uppercase hex digits, with a space before every byte but the first, so
// {0x0A, 0xFF} gives "0A FF" and an empty vector gives an empty string; the four-character buffer
// holds " XX" and its terminator.
std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// Polls `done` once a millisecond and returns true as soon as it holds, false once the deadline
// has passed; `done` is always called at least once, even with a zero limit.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // `done` is checked before the deadline, so a condition met during the last sleep still
        // counts as met.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The settings as the program starts with them: the user's copy, or the
// installed defaults (Windows Ink on, a straight pressure curve); then the
// user turns pen priority over touch on, and the save hands the change to the
// running worker.
bool loadAndChangeSettings(DeviceService& service, const std::function<bool()>& applied) {
    // What the program's shell makes at its start.
    HKEY key = nullptr;
    // The key is created if it is missing, as the shell makes it, so the later read of the target
    // display finds a key; the handle is closed at once.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
    const FXString userCopy = userConfigFolder(nullptr) + PATHSEPSTRING + service.settingsFileName;
    // Looked at before loading, so the message names the user copy only when one was there
    // beforehand.
    const bool hadUserCopy = GetFileAttributesA(userCopy.text()) != INVALID_FILE_ATTRIBUTES;
    service.loadConfig();
    tinyxml2::XMLDocument* document = service.settingsDocument.get();
    std::printf("  settings loaded from %s\n",
                hadUserCopy ? userCopy.text()
                            : (programFolder() + PATHSEPSTRING + service.settingsFileName).text());
    // The worker starts with the settings as loaded; the change and the save below are a second
    // step it must apply on top, which is why the caller's `applied` test (two config messages in
    // showStroke) waits past the first.
    service.startWorker(documentText(document));
    setElementInt({findOrCreateElement(document, "TouchFlags", nullptr), document}, 7);
    setElementText({findOrCreateElement(document, "TargetDisplay", nullptr), document}, "\\\\.\\DISPLAY1");
    service.saveConfig();
    if (!within(std::chrono::seconds(10), applied))
        return false;
    // Zero-filled, with one byte kept out of `size`, so the text stays terminated even when the
    // stored value fills the buffer; without the key or value it prints empty.
    char display[MAX_PATH] = {};
    DWORD size = sizeof display - 1;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, TARGET_DISPLAY_VALUE_NAME, nullptr, nullptr, reinterpret_cast<BYTE*>(display),
                         &size);
        RegCloseKey(key);
    }
    // The touch flags come from the worker's applied config, not the document, so they show that
    // the save reached the worker.
    std::printf(
        "  pen priority over touch on: saved, TargetDisplay %s in the registry, applied by the worker "
        "(touch flags %d)\n",
        display, service.appliedConfig()->touchFlags);
    return true;
}

// Reads what waits on a handle now.
std::vector<std::vector<uint8_t>> drain(machine::HidHandle& handle, size_t length) {
    // Reads follow one another while each completes at once; the first that stays pending is
    // cancelled and ends the loop, as does a read that fails. Each kept buffer is `length` bytes
    // whatever the read transferred.
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
        std::vector<uint8_t> buffer(length);
        // Atomic because the completion may run on another thread, after `cancel` has been called.
        std::atomic<bool> completed{false};
        NTSTATUS result = STATUS_PENDING;
        const machine::HidRequest request =
            handle.startRead(buffer.data(), buffer.size(), [&](NTSTATUS s, size_t) {
                result = s;
                completed = true;
            });
        if (!completed) {
            handle.cancel(request);
            // Waits for the cancelled read's completion, so `result` and `completed` are settled
            // before they are looked at.
            within(std::chrono::seconds(1), [&] { return completed.load(); });
            // A report may have completed the read before the cancel took.
            if (completed && NT_SUCCESS(result))
                out.push_back(buffer);
            return out;
        }
        if (!NT_SUCCESS(result))
            return out;
        out.push_back(buffer);
    }
}

// The device service without a main window: counts the worker's messages.
class CountingService : public DeviceService {
  public:
    // Stops the worker while the object is still a CountingService, so the worker's postMessage
    // calls still reach these counters during destruction.
    ~CountingService() override { stopWorker(); }
    // Only the two ids are counted and the payload is ignored; the counters are atomic because the
    // worker thread posts while the demo thread polls them.
    void postMessage(FXushort id, const void*, FXint) override {
        if (id == ID_DEVICE_STATE_CHANGED)
            deviceStateChanges++;
        if (id == ID_DIGITIZER_CONFIG_CHANGED)
            configApplies++;
    }
    std::atomic<int> deviceStateChanges{0};
    std::atomic<int> configApplies{0};
};

// The worker sets the digitizer device, so it is read under the service's own lock.
bool digitizerOpen(DeviceService& service) {
    EnterCriticalSection(&service.lock);
    const bool open = service.digitizerDevice != nullptr;
    LeaveCriticalSection(&service.lock);
    return open;
}

// Returns 0 when every packet of the stroke gave exactly one Windows report and one Wintab report,
// and 1 when a count differs or a step of the setup fails.
int showStroke() {
    DemoMachine pc;
    if (!pc.ok())
        return 1;
    std::printf("\nTablet VID %04X PID %04X: the HID class made %zu collections\n", pc.tablet().vendorId(),
                pc.tablet().productId(), pc.hid().interfacesOf(pc.tabletDevice()).size());

    int exitCode = 0;
    std::unique_ptr<machine::HidHandle> wintab;
    {
        CountingService service;
        std::printf("\nDevice service: the worker starts, applies the settings and refreshes the devices\n");
        if (!loadAndChangeSettings(service, [&] { return service.configApplies >= 2; })) {
            std::fprintf(stderr, "the worker applied no settings\n");
            return 1;
        }
        service.postCommand(COMMAND_REFRESH_DEVICES);
        // Both tests must pass: a device state change alone does not prove that a digitizer was
        // opened.
        if (!within(std::chrono::seconds(10), [&] { return service.deviceStateChanges > 0; }) ||
            !digitizerOpen(service)) {
            std::fprintf(stderr, "the worker opened no digitizer\n");
            return 1;
        }
        pc.settle();
        std::printf("  digitizer open: %s; tablet mode 0x%02X\n", service.digitizerModel->name,
                    pc.tablet().mode());

        // A drawing program's Wintab library holds the Wintab channel.
        for (const auto& info : pc.hid().interfacesOf(pc.tabletDevice()))
            if (info.usagePage == WINTAB_CHANNEL_USAGE_PAGE)
                pc.hid().open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite,
                              machine::kHidShareRead, wintab);
        // A monitor that reads along on the control channel (read access,
        // sharing both ways, as the tool's own handle allows).
        std::unique_ptr<machine::HidHandle> monitor;
        for (const auto& info : pc.hid().interfacesOf(pc.tabletDevice()))
            if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE)
                pc.hid().open(info.path, machine::kHidAccessRead,
                              machine::kHidShareRead | machine::kHidShareWrite, monitor);
        // Without both channels the report reads below would have no handle to read from.
        if (!wintab || !monitor) {
            std::fprintf(stderr, "the vendor channels are missing\n");
            return 1;
        }
        // Earlier input is dropped so the counts below hold the stroke's reports only.
        pc.hid().clearWindowsInput();

        std::printf("\nStroke: hover, five packets with the tip down, lift\n");
        std::vector<machine::Tablet::Pen> pens;
        // Seven packets in all: a hover, five with the tip down whose x, y and pressure grow by
        // 120, 60 and 600 a step (k = 5 gives 2600, 3300, 3000), and a lift at the last point.
        pens.push_back({PEN_IN_RANGE, 2000, 3000, 0, 10, -5});
        for (uint16_t k = 1; k <= 5; ++k)
            pens.push_back({PEN_IN_RANGE | PEN_TIP, uint16_t(2000 + 120 * k), uint16_t(3000 + 60 * k),
                            uint16_t(600 * k), 10, -5});
        pens.push_back({PEN_IN_RANGE, 2600, 3300, 0, 10, -5});
        for (const auto& p : pens) {
            // Each packet is played only once the tablet has a read waiting for it.
            within(std::chrono::seconds(1), [&] { return pc.tablet().pendingReads() > 0; });
            pc.tablet().playPen(p);
            std::printf("  pen status %02X  x %5u  y %5u  pressure %4u  tilt %d %d\n", p.status, p.x, p.y,
                        p.pressure, p.tiltX, p.tiltY);
        }
        std::vector<std::vector<uint8_t>> wintabReports;
        // Drained again and again until there are as many Wintab reports as packets (seven here)
        // or five seconds have passed.
        within(std::chrono::seconds(5), [&] {
            for (auto& r : drain(*wintab, sizeof(WintabPenReport)))
                wintabReports.push_back(r);
            return wintabReports.size() >= pens.size();
        });
        // The Windows report of a packet is written right after its Wintab report.
        within(std::chrono::seconds(5), [&] { return pc.hid().windowsInput().size() >= pens.size(); });
        pc.settle();

        const auto input = pc.hid().windowsInput();
        std::printf("\nWindows received %zu reports:\n", input.size());
        for (const auto& in : input)
            std::printf("  %s  %s\n", in.collection.c_str(), hexBytes(in.report).c_str());
        std::printf("\nWintab channel (usage page 0x%04X) received %zu reports:\n", WINTAB_CHANNEL_USAGE_PAGE,
                    wintabReports.size());
        for (const auto& r : wintabReports)
            std::printf("  %s\n", hexBytes(r).c_str());
        std::printf("\nControl channel (usage page 0x%04X): what the router relayed to the worker\n",
                    CONTROL_CHANNEL_USAGE_PAGE);
        for (const auto& f : drain(*monitor, VENDOR_REPORT_LENGTH))
            std::printf("  %s\n", hexBytes(f).c_str());
        std::printf("\nTouch screen requests (pen priority at the first packet):\n");
        for (const auto& r : pc.touchScreen().requests())
            std::printf("  %s\n", r.c_str());
        // A missing or extra report on either path fails the demo, though the output is still
        // printed.
        if (input.size() != pens.size() || wintabReports.size() != pens.size())
            exitCode = 1;

        // Exclusive mode: the Wintab library announces that it holds the
        // Wintab channel; the worker then injects the Wintab reports only.
        std::vector<uint8_t> exclusive = {REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 2, NOTIFY_SET_EXCLUSIVE,
                                          1};
        // Zeros fill the report out to the vendor length; only the first five bytes are printed.
        exclusive.resize(VENDOR_REPORT_LENGTH, 0);
        std::printf("\nWintab library writes %s (exclusive mode on)\n",
                    hexBytes({exclusive.begin(), exclusive.begin() + 5}).c_str());
        std::atomic<bool> written{false};
        wintab->startWrite(exclusive.data(), exclusive.size(), [&](NTSTATUS, size_t) { written = true; });
        within(std::chrono::seconds(1), [&] { return written.load(); });
        std::vector<std::vector<uint8_t>> relayed;
        within(std::chrono::seconds(2), [&] {
            relayed = drain(*monitor, VENDOR_REPORT_LENGTH);
            return !relayed.empty();
        });
        for (const auto& f : relayed)
            std::printf("  the router relays %s on the control channel\n", hexBytes(f).c_str());
        // The next packet is played only after the worker has seen exclusive mode, so it is routed
        // under the new rule.
        within(std::chrono::seconds(2), [&] { return service.exclusiveMode.load() != 0; });
        pc.hid().clearWindowsInput();
        const machine::Tablet::Pen exclusivePen{PEN_IN_RANGE | PEN_TIP, 3000, 3500, 2000, 0, 0};
        within(std::chrono::seconds(1), [&] { return pc.tablet().pendingReads() > 0; });
        pc.tablet().playPen(exclusivePen);
        std::vector<std::vector<uint8_t>> exclusiveReports;
        within(std::chrono::seconds(5), [&] {
            for (auto& r : drain(*wintab, sizeof(WintabPenReport)))
                exclusiveReports.push_back(r);
            return !exclusiveReports.empty();
        });
        // Had the worker written a Windows report, it would follow at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pc.settle();
        std::printf("  one packet: Windows received %zu reports, the Wintab channel %zu:\n",
                    pc.hid().windowsInput().size(), exclusiveReports.size());
        for (const auto& r : exclusiveReports)
            std::printf("  %s\n", hexBytes(r).c_str());

        std::printf("\nStop: the worker turns the router's own forwarding back on and closes the devices\n");
        service.stopWorker();
    }
    // The service's block has ended, its worker stopped, so this packet shows what the router
    // forwards on its own.
    pc.settle();
    pc.hid().clearWindowsInput();
    const machine::Tablet::Pen pen{PEN_IN_RANGE | PEN_TIP, 4000, 5000, 1000, 0, 0};
    within(std::chrono::seconds(1), [&] { return pc.tablet().pendingReads() > 0; });
    pc.tablet().playPen(pen);
    within(std::chrono::seconds(2), [&] { return !pc.hid().windowsInput().empty(); });
    std::printf("  a packet now reaches Windows from the router itself:\n");
    for (const auto& in : pc.hid().windowsInput())
        std::printf("  %s  %s\n", in.collection.c_str(), hexBytes(in.report).c_str());
    // The Wintab handle, declared outside the service's block, is closed here, before `pc` goes at
    // the return.
    wintab.reset();
    return exitCode;
}

} // namespace

// The stroke is shown only after the router's collections; a failure there ends the demo with 1.
int main() {
    if (!showRouterCollections())
        return 1;
    return showStroke();
}
