// The device service's state: the devices of the HID access layer, the
// digitizer configuration in force and the button slots. The main window
// owns one; everything that touches the devices runs on the device worker.
#pragma once

#include <fx.h>

#include "buttonfunction.h"
#include "digitizerconfig.h"
#include "hiddevices.h"

class DeviceService : public HidDeviceState {
  public:
    DeviceService();
    ~DeviceService(); // deletes the slots' function objects

    // Rebuilds `config` from the whole settings text and replaces every slot's
    // function object; a slot whose button is held is released first through
    // the function that pressed it. Runs on the device worker.
    void applyDigitizerConfig(const FXString& settingsText, DigitizerConfig& config);

    DigitizerConfig digitizerConfig;
    // One owned function object per slot; null until the first apply.
    ButtonFunction* buttonFunctions[BUTTON_SLOT_COUNT];
    // The slot's button is held.
    int buttonPressed[BUTTON_SLOT_COUNT];
};

// The device refresh with the touch flags of the service's digitizer
// configuration: 1 when this call opened a digitizer or a touch screen, else 0.
int refreshHidDevices(DeviceService& service);
