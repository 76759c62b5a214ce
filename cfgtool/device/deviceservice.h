// The device service's state: the devices of the HID access layer, the
// digitizer configuration in force and the button slots. The main window
// owns one; everything that touches the devices runs on the device worker.
#pragma once

#include <fx.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "buttonfunction.h"
#include "digitizerconfig.h"
#include "hiddevices.h"
#include "penpipeline.h"

namespace tinyxml2 {
class XMLDocument;
}

class FXMessageChannel;
class FXNotificationCenter;
struct FXNotificationBody;
template <class T> class FXMemFunThread;

// Messages the device worker posts to the main window, all SEL_COMMAND.
enum DeviceServiceMessage {
    ID_DEVICE_STATE_CHANGED = 62,     // no data
    ID_DIGITIZER_CONFIG_CHANGED = 63, // no data; the applied copy is appliedConfig()
    ID_SIDE_BUTTON = 64,              // sidebutton_struct
    ID_PRESSURE_VALUE = 65,           // int32 pressure
    ID_CALIBRATION_STEP = 72,         // CalibrationProgress: the target to show next
    ID_CALIBRATION_FINISHED = 78,     // CalibrationProgress, step 4
};

// What a calibration message carries: the capture it belongs to, so that a
// message of an ended capture still queued is told apart, and the step.
struct CalibrationProgress {
    uint32_t run;
    int32_t step;
};

// Commands to the device worker: the `type` of a "Command" notification.
enum DeviceServiceCommand {
    COMMAND_REFRESH_DEVICES = 0,
    COMMAND_APPLY_CONFIG = 1, // text: the whole settings document
    COMMAND_SET_MAPPED = 2,   // data[0]: 0 or 1
};

// The name every command is posted under (compared by address).
extern const char* const COMMAND_NOTIFICATION;

// One monitor of the desktop, in virtual-screen pixels.
struct DisplayInfo {
    FXString deviceName;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool primary;
    int orientation; // 0 to 3, quarter turns
};

class DeviceService : public HidDeviceState {
  public:
    DeviceService();
    virtual ~DeviceService(); // stops the worker if it runs; deletes the slots' function objects

    // Rebuilds `config` from the whole settings text and replaces every slot's
    // function object; a slot whose button is held is released first through
    // the function that pressed it. Runs on the device worker.
    void applyDigitizerConfig(const FXString& settingsText, DigitizerConfig& config);

    // The configuration in force; the worker owns it.
    DigitizerConfig digitizerConfig;
    // One owned function object per slot; null until the first apply.
    ButtonFunction* buttonFunctions[BUTTON_SLOT_COUNT];
    // The slot's button is held.
    int buttonPressed[BUTTON_SLOT_COUNT];

    // ---- the pen pipeline, on the device worker --------------------------------

    // One device-report payload (a raw tablet packet) of `inputLength` bytes.
    void handleButtonInput(const uint8_t* packet, int inputLength);
    void handlePenReport(const uint8_t* packet, int length);
    // While a calibration capture runs: the report, rotated, goes to the
    // capture and nowhere else (true). False when no capture runs.
    bool captureCalibrationPoint(const PenState& pen);
    // Pressure curve (held to 0..the model's maximum), calibration, clamping,
    // tip and proximity edges.
    void mapPenState(PenState& pen);
    // The Wintab report, then (outside exclusive mode) the pen or pointer
    // report; without a selected display, orientation 0.
    void injectPenReports(PenState& pen);
    // Over `display` (the packet's target display), or the whole virtual
    // screen when it is null; X and Y held to 0..8192; nothing for an empty
    // virtual screen.
    void sendAbsoluteMouseReport(const PenState& pen, const DisplayInfo* display);

    uint32_t lastInputTick; // machine milliseconds of the last device report
    int lastInRange;
    int lastTip;
    int lastAzimuth; // -1 until a stroke starts
    int lastAltitude;
    // ---- the calibration capture ---------------------------------------------------
    // The worker captures while calibrationActive is set, holding
    // calibrationLock for each report; the FOX thread starts and ends a
    // capture and reads or writes the captures under the same lock, so it
    // never meets a capture half made. Every start and end gives a new
    // calibrationRun, which the worker's messages carry.

    // Starts a capture of four points from cleared captures; returns its run.
    uint32_t startCalibrationCapture();
    // Ends the capture; its messages still queued are stale from then on.
    void endCalibrationCapture();
    // Whether a message of `run` belongs to the capture that runs now.
    bool calibrationMessageIsCurrent(uint32_t run);
    void readCalibrationCaptures(CalibrationPoint out[4]);
    void writeCalibrationCaptures(const CalibrationPoint in[4]);

    std::atomic<int> calibrationActive;
    std::mutex calibrationLock;
    uint32_t calibrationRun;
    int calibrationIndex;
    bool waitPenDown;
    bool waitPenUp;
    CalibrationPoint calibrationCaptures[4];

    // Written by the FOX thread, read by the worker.
    std::atomic<int> pressureSliderHeld;
    std::atomic<int> windowMapped;
    std::atomic<int> inSizeMove;
    // The Wintab library holds exclusive mode (written by the worker).
    std::atomic<int> exclusiveMode;

    // The FOX thread publishes the target display (null: none selected);
    // the worker reads its own copy.
    void publishSelectedDisplay(const DisplayInfo* display);

    // The applied configuration as the FOX thread may read it: a copy made
    // by the worker after each apply.
    std::shared_ptr<const DigitizerConfig> appliedConfig() const;
    // Whether a settings text posted to the worker is still to be applied:
    // the applied copy is then older than what the settings hold, and the
    // apply still to come announces itself.
    bool configApplyPending() const { return configsApplied_.load() < configsPosted_.load(); }

    // Where the worker's messages go: the main window, through its channel.
    // Both are set before the worker starts.
    FXMessageChannel* messageChannel;
    FXObject* messageTarget;
    // SEL_COMMAND with `id` to messageTarget through messageChannel, the data
    // copied; nothing without a channel. ID_PRESSURE_VALUE is coalesced: a
    // pressure value still waiting for the FOX thread is replaced by the new
    // one. A class that overrides this stops the worker in its own destructor.
    virtual void postMessage(FXushort id, const void* data = nullptr, FXint size = 0);

    // ---- the settings file, on the FOX thread ------------------------------------

    // Fills settingsDocument from the user copy or, when that is missing or
    // does not load, from the global copy beside the program; throws
    // FXFatalException "load global config failed" when neither loads, and
    // std::runtime_error "get APPDATA failed" without a per-user folder.
    void loadConfig();
    // Writes the user copy (replacing the file whole or not at all; a
    // failure is logged and the save goes on), the Run value by AutoStart and
    // TargetDisplay in the registry, and posts the printed document to the
    // device worker with COMMAND_APPLY_CONFIG.
    void saveConfig();

    FXString settingsFileName; // "yarvocfgtoolsettings.xml"
    std::unique_ptr<tinyxml2::XMLDocument> settingsDocument;
    // The main window: the owner the shell's folder queries are made for.
    HWND ownerWindow;

    // ---- the device worker -------------------------------------------------------

    // Creates the notification centre, the idle events and the worker thread
    // and starts it; then posts COMMAND_APPLY_CONFIG with the settings text.
    void startWorker(const FXString& settingsText);
    // Ends the loop and joins the worker, which re-enables the router's own
    // pen forwarding and closes both devices.
    void stopWorker();
    // Posts a "Command" notification to the worker.
    void postCommand(int type, const FXString& text = FXString(), int data0 = 0);

    int workingThreadRoutine();
    void onCommand(const char* name, FXNotificationBody* body);
    void onDigitizerReadComplete();
    void onTouchReadComplete();

    std::atomic<int> quitWorker;
    FXNotificationCenter* notificationCenter;
    HANDLE digitizerIdleEvent;
    HANDLE touchIdleEvent;
    FXMemFunThread<DeviceService>* workerThread;

    // The loop's wait: at most this long, so that the pen-priority release
    // (after kPenIdleMs without a device report) is examined.
    static constexpr DWORD kWorkerWaitMs = 50;
    static constexpr DWORD kPenIdleMs = 200;
    // A wait that fails is logged at most once in this time.
    static constexpr DWORD kWaitFailureLogMs = 1000;

  private:
    // Starts the device's read unless one is pending; false when the read
    // failed at once.
    bool startRead(HidDevice* device);
    // A failed read: the device is closed until the next refresh.
    void digitizerReadFailed();
    void touchReadFailed();
    void handleControlFrame(const uint8_t* frame, DWORD length);
    // The worker's copy of the target display, renewed when the FOX thread
    // has published another since; null when none is selected. Taken once
    // per packet, so that one packet never mixes two displays.
    const DisplayInfo* workerSelectedDisplay();

    mutable std::mutex publishedLock_;
    // Guarded by publishedLock_: the FOX thread's last published display.
    std::unique_ptr<DisplayInfo> publishedDisplay_;
    std::shared_ptr<const DigitizerConfig> publishedConfig_;
    // Raised (under the lock) at every publication; the worker compares it
    // with its own copy's at every packet.
    std::atomic<unsigned> publishedDisplayVersion_;
    // Settings texts posted to the worker, and applied by it.
    std::atomic<unsigned> configsPosted_{0};
    std::atomic<unsigned> configsApplied_{0};
    // The worker's copy of the target display.
    unsigned workerDisplayVersion_;
    bool workerHasDisplay_;
    DisplayInfo workerDisplay_;
};

// The device refresh with the touch flags of the service's digitizer
// configuration: 1 when this call opened a digitizer or a touch screen, else 0.
int refreshHidDevices(DeviceService& service);
