// The simulated PC the demo runs on: the router loaded as the tablet's lower
// filter (framework DPCs on threads, real time), the tablet and the touch
// screen plugged in. The router's and the framework's headers stay in
// demo_machine.cpp, away from the Win32 ones of the configuration tool.
#pragma once

#include <memory>

#include <machine/hid_class.h>
#include <machine/tablet.h>
#include <machine/touchscreen.h>

class DemoMachine {
  public:
    DemoMachine();
    ~DemoMachine();
    bool ok() const { return ok_; }
    machine::HidClass& hid() { return *hid_; }
    machine::Tablet& tablet() { return tablet_; }
    machine::TouchScreen& touchScreen() { return touch_; }
    int tabletDevice() const { return tabletDevice_; }
    // Waits until the framework has run everything queued.
    void settle();

  private:
    struct Router;
    std::unique_ptr<Router> router_;
    machine::Tablet tablet_{machine::TabletModel::TiltDigitizer};
    machine::TouchScreen touch_{1, "TS000001"};
    std::unique_ptr<machine::HidClass> hid_;
    int tabletDevice_ = 0;
    int touchDevice_ = 0;
    bool ok_ = false;
};

// Prints the top-level collections and report lengths the router declares
// to the HID class; false when its descriptor does not parse.
bool showRouterCollections();
