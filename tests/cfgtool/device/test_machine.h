// The simulated PC the configuration tool's tests run on: the HID class,
// tablets with the router in their stack (framework DPCs on real threads),
// the touch screen over the plain HID USB stack, and the USB tree. The
// router's and the framework's headers stay in test_machine.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <machine/hid_class.h>
#include <machine/tablet.h>
#include <machine/touchscreen.h>

namespace cfgtest {

using Bytes = std::vector<uint8_t>;

// A 17-byte command report to the router: the given head, then zeros.
inline Bytes commandFrame(std::initializer_list<uint8_t> head) {
    Bytes b(head);
    b.resize(17, 0);
    return b;
}

class TestMachine {
  public:
    TestMachine();  // manual machine time, framework on threads, router loaded
    ~TestMachine(); // unplugs everything and unloads the router

    // Plugs a tablet with the router as the lower filter; returns the device number.
    int plugTablet(machine::TabletModel model = machine::TabletModel::Digitizer15,
                   const std::string& serial = "YV000001");
    int plugTouchScreen(int identity = 1, const std::string& serial = "TS000001");
    // A HID device of another vendor whose collections look like the router's.
    int plugForeignTablet();
    void unplug(int device);

    machine::Tablet& tablet(size_t index = 0) { return *tablets_.at(index); }
    machine::TouchScreen& touchScreen() { return *touch_; }
    machine::HidClass& hid() { return hid_; }

    // Every report written down a router's stack (IOCTL_HID_WRITE_REPORT), in order.
    std::vector<Bytes> routerWrites() const;
    // The real time (machine::Clock::realTimeUs) each of them reached the router's stack.
    std::vector<uint64_t> routerWriteTimesUs() const;
    void clearRouterWrites();

    // Runs `hook` for every report written down a router's stack, on the
    // writing thread, after the report is recorded and before the router
    // gets it: a test does something between two reports of one writer.
    // Null removes it. Set it while no other thread writes.
    void onRouterWrite(std::function<void(const Bytes&)> hook);
    // Holds the thread that writes the next report `match` accepts, in that
    // write (recorded, not yet passed on), until releaseRouterWrite(). One
    // hold at a time; it replaces onRouterWrite's hook. The machine's
    // destructor releases a writer still held.
    void holdRouterWrite(std::function<bool(const Bytes&)> match);
    // Waits, at most 5 s of real time, until a writer is held.
    bool waitRouterWriteHeld();
    // Lets a held writer go on (and a hold not yet taken lapse).
    void releaseRouterWrite();
    // Waits until the framework has run everything queued.
    void settle();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    machine::HidClass hid_;
    std::vector<std::unique_ptr<machine::Tablet>> tablets_;
    std::unique_ptr<machine::TouchScreen> touch_;
    std::unique_ptr<machine::Tablet> foreign_;
    std::vector<int> plugged_;
};

} // namespace cfgtest
