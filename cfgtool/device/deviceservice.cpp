/*
 * Owns the settings document and each slot's button function, and turns the settings into the
 * digitizer configuration. loadConfig reads the document. saveConfig stores it and posts
 * COMMAND_APPLY_CONFIG with what storeSettingsDocument returns. applyDigitizerConfig parses
 * settings text into a DigitizerConfig and replaces each slot's function, first releasing any
 * button that is still held. refreshHidDevices passes the configured touch flags on to the device
 * role refresh.
 */
#include "deviceservice.h"

#include "log.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Every slot starts with a null function and not pressed; applyDigitizerConfig is what fills the
// slots.
DeviceService::DeviceService()
    : buttonFunctions(), buttonPressed(), lastInputTick(0), lastInRange(0), lastTip(0), lastAzimuth(-1),
      lastAltitude(-1), calibrationActive(0), calibrationRun(0), calibrationIndex(0), waitPenDown(false),
      waitPenUp(false), calibrationCaptures(), pressureSliderHeld(0), windowMapped(0), inSizeMove(0),
      exclusiveMode(0), messageChannel(nullptr), messageTarget(nullptr), settingsFileName(SETTINGS_FILE_NAME),
      ownerWindow(nullptr), quitWorker(0), notificationCenter(nullptr), digitizerIdleEvent(nullptr),
      touchIdleEvent(nullptr), workerThread(nullptr), publishedDisplayVersion_(0), workerDisplayVersion_(0),
      workerHasDisplay_(false), workerDisplay_() {}

// The worker is stopped first; then each slot's function is deleted and its pointer cleared.
DeviceService::~DeviceService() {
    stopWorker();
    for (ButtonFunction*& function : buttonFunctions) {
        delete function;
        function = nullptr;
    }
}

void DeviceService::loadConfig() {
    // A load that fails leaves the document in memory as it was.
    settingsDocument = loadSettingsDocument(ownerWindow, settingsFileName);
}

void DeviceService::saveConfig() {
    // Without a document the call logs, stores nothing and posts no command.
    if (settingsDocument == nullptr) {
        logMessage(LOG_ERROR, "save without a settings document\n");
        return;
    }
    postCommand(COMMAND_APPLY_CONFIG, storeSettingsDocument(ownerWindow, settingsFileName, settingsDocument.get()));
}

void DeviceService::applyDigitizerConfig(const FXString& settingsText, DigitizerConfig& config) {
    XMLDocument document;
    // On a parse failure the call returns before anything is touched, so the config and the button
    // functions stay as they were.
    if (document.Parse(settingsText.text()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        logMessage(LOG_ERROR, "settings text not applied: %s\n",
                   document.Error() ? document.ErrorStr() : "no root element");
        return;
    }
    auto setting = [&document](const char* name) { return settingElement(&document, name); };

    const int touchFlags = elementIntValue(setting("TouchFlags"));
    // Only the low 8 bits of the stored value are kept.
    config.touchFlags = static_cast<uint8_t>(touchFlags & 0xFF);
    // The pen-active bit belongs to the pen pipeline: a pen that is active
    // keeps it, so that the touch screen still gets its release after the pause.
    config.dynamicTouchFlags = static_cast<uint8_t>((config.touchFlags & ~DYNAMIC_TOUCH_PEN_ACTIVE) |
                                                    (config.dynamicTouchFlags & DYNAMIC_TOUCH_PEN_ACTIVE));
    // Example: new flags 0x05, a cleared pen-active bit in them, and an old dynamic value that has
    // the pen-active bit set give 0x05 plus that bit.
    config.windowsInkEnabled = elementBoolValue(setting("WindowsInkEnabled")) ? 1 : 0;
    config.tabletRotation = elementIntValue(setting("TabletRotation"));
    config.pressureDamping = elementIntValue(setting("PressureDamping"));
    config.pressureDampingMaxValue = elementIntValue(setting("PressureDampingMaxValue"));
    config.pressureMaxValue = elementIntValue(setting("PressureMaxValue"));
    config.calibrationValid = elementBoolValue(setting("CalibrationValid")) ? 1 : 0;
    config.penType = elementIntValue(setting("PenType"));
    // A missing or non-numeric ratio parses as 0.0, and so does an explicit "0"; both end up as
    // 0.6.
    config.pressureRatio = std::strtod(elementText(setting("PressureRatio")).text(), nullptr);
    config.extendedPressureValue = elementIntValue(setting("ExtendedPressureValue"));
    if (config.pressureRatio == 0.0)
        config.pressureRatio = 0.6;

    CalibrationPoint sources[4];
    CalibrationPoint targets[4];
    // findOrCreateElement supplies a Calibration Source or Target missing from the parsed copy, so
    // the point list then gets empty text.
    parsePointList(
        elementText({findOrCreateElement(&document, "Calibration", "Source", nullptr), &document}).text(),
        sources);
    parsePointList(
        elementText({findOrCreateElement(&document, "Calibration", "Target", nullptr), &document}).text(),
        targets);
    config.calibration.setPoints(targets, sources);

    // The curve bends through (d, 1 - d) with d = damping / max. For example 30 / 100 puts the
    // middle point at (0.3, 0.7).
    const double damping =
        static_cast<double>(config.pressureDamping) / static_cast<double>(config.pressureDampingMaxValue);
    config.pressureCurve.points[0] = {0.0, 0.0};
    config.pressureCurve.points[1] = {damping, 1.0 - damping};
    config.pressureCurve.points[2] = {1.0, 1.0};
    config.pressureCurve.count = 3;

    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        // A button held down is released through its old function before that function is
        // replaced, so it does not stay pressed under the new one.
        if (buttonPressed[slot]) {
            // A slot without a function (before the first apply) has nothing to release.
            if (buttonFunctions[slot] != nullptr)
                buttonFunctions[slot]->pop(*this);
            buttonPressed[slot] = 0;
        }
        char name[24];
        std::snprintf(name, sizeof name, "Button%d", slot);
        XMLElement* element = findOrCreateElement(&document, "Buttons", name, nullptr);
        const char* type = element->Attribute("type");
        // A missing type or text matching no table row makes the slot disabled.
        const ButtonFunctionRow* row = findFunctionByText(buttonFunctionTable, type != nullptr ? type : "");
        config.buttons[slot].functionId = row != nullptr ? row->functionId : FUNCTION_DISABLED;

        delete buttonFunctions[slot];
        buttonFunctions[slot] = createButtonFunction(config.buttons[slot].functionId, element);
        // The label is the function's name() text: one blank for most functions, or the keystroke
        // text. An id without a function gets an empty label.
        config.buttons[slot].label =
            buttonFunctions[slot] != nullptr ? buttonFunctions[slot]->name() : FXString();
    }
}

// Takes both touch flag values from the service's current digitizer configuration.
int refreshHidDevices(DeviceService& service) {
    return refreshHidDeviceRoles(service, service.digitizerConfig.touchFlags,
                                 service.digitizerConfig.dynamicTouchFlags);
}
