// The configuration tool's main window: the layout of "yarvocfgtool.xml",
// the device service it owns (settings file, device worker, devices, pen
// pipeline), the notification-area icon and its menu, the wake-up from a
// second start, and the list of displays with the target display.
//
// Everything here runs on the FOX thread; the device worker reaches the
// window only through its message channel.
#pragma once

#include <fx.h>
#include <fxmessagechannel.h>
#include <fxwindowbuilder.h>

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "appcallbacks.h"
#include "deviceservice.h"

// The window's message channel; the unconfigured window of the class record
// has one without an application.
class YarvoMessageChannel : public FXMessageChannel {
  public:
    explicit YarvoMessageChannel(FXApp* app) : FXMessageChannel(app) {}
    YarvoMessageChannel() {}
};

class YarvoAboutDialog;
class YarvoCalibrationWindow;
struct ButtonFunctionRow;

// The manual-reset event a second start of the program sets to bring the
// running instance's window up.
#define WAKEUP_EVENT_NAME "yarvocfgtool-wakeup-event"

// Set by the language change of the main window; the FOX thread starts the
// program again after its loop has ended.
extern bool restartRequested;

class YarvoCfgMainWindow : public FXMainWindow {
    FXDECLARE(YarvoCfgMainWindow)

  public:
    // The window's own messages (the device worker's, 62 to 65, 72 and 78,
    // are in deviceservice.h).
    enum {
        ID_HEARTBEAT_TIMER = 66,      // SEL_TIMEOUT
        ID_TRAY_TIMER = 67,           // SEL_TIMEOUT
        ID_DEVICE_ARRIVAL_TIMER = 68, // SEL_TIMEOUT
        ID_PANEL = 69,                // SEL_LEFTBUTTONPRESS from a bookmark label
        ID_BUTTON_FUNCTION = 70,      // SEL_COMMAND from a function menu entry
        ID_CALIBRATION_WINDOW = 71,   // SEL_LOWERED from the calibration window
        ID_SCROLL = 73,               // the main scroll window's vertical bar
        ID_ABOUT = 74,                // tray menu
        ID_CONFIGURE = 75,            // tray menu
        ID_EXIT = 76,                 // tray menu
        ID_WAKEUP = 77,               // SEL_IO_READ: the wake-up event
    };
    // The layout's widgets get message ids from this base plus one.
    static constexpr FXint kLayoutIdBase = 79;
    static constexpr FXuint kTimerMs = 1000;
    static constexpr FXuint kDeviceArrivalDelayMs = 2000;

    // Loads the settings, installs the translator, arms the timers, makes
    // the wake-up event and starts the device worker. Throws what loadConfig
    // throws.
    explicit YarvoCfgMainWindow(FXApp* app);
    ~YarvoCfgMainWindow() override;

    // Builds the window from its layout, shows it and does the rest of the
    // start-up; calls the setMainWindow callback last. A layout file that is
    // missing or malformed throws the builder's FXFatalException.
    void create() override;
    // Stops everything in order; `notify` is only logged. Returns true.
    FXbool close(FXbool notify = false) override;
    // handle (declared by FXDECLARE): by message id, then by the sender's
    // layout name, then FOX's own handling.

    // The native window's text := the title translated under
    // "YarvoDigitizerToolTitle" (FOX 1.6 has no such virtual: create calls it
    // once the native window exists). The FOX title stays as it is.
    virtual void translateTitle();

    // Lists the monitors into `displays` and listbox_displays and selects
    // the target display. At start-up the stored calibration is kept for the
    // orientation the display has (check_flipscreen is not set yet then).
    void refreshDisplays(bool atStartup = false);
    // The display selection: the current item of listbox_displays becomes the
    // target display; a display other than TargetDisplay, or (outside
    // start-up) a landscape display whose orientation differs from what
    // check_flipscreen asks for, is stored, with the calibration reset.
    long onCmdSelectDisplay(bool atStartup = false);
    // Stores the identity calibration of the tablet's area and switches the
    // calibration off (in the settings document; the caller saves). A
    // capture that runs is cancelled: its targets no longer fit.
    void resetCalibration();

    // ---- the controls (controls.cpp) ------------------------------------------------
    // Looks the layout's widgets up and gives them their menus, bookmarks and
    // first states; called once by create.
    void bindWidgets();
    // One bookmark label for the panel (a composite child of the scroll
    // window's content).
    void buildPanels(int index, FXWindow* panel);
    // Fills `pane` with the rows up to the one without text; a row with a
    // submenu becomes a cascade entry.
    void buildFunctionMenu(int slot, FXMenuPane* pane, const ButtonFunctionRow* rows);
    // Marks the bookmark of the panel at the vertical scroll position.
    void onScroll(int position);
    long onCmdAutoStart();
    long onCmdTouchFlags();
    long onCmdWindowsInk();
    long onCmdPressureSensitivity();
    long onCmdPressureRange();
    long onCmdLanguage();
    long onCmdPenType();
    long onCmdTabletRotation();
    long onCmdFlipScreen();
    long onCmdButtonFunction(FXObject* entry);
    long onDeviceStateChanged();
    long onDigitizerConfigChanged();

    // ---- the calibration (calibration.cpp) --------------------------------------------
    // button_calibrate: makes the calibration window when there is none,
    // then starts a calibration.
    long onCmdCalibrate();
    // Starts a capture on the target display; nothing while one runs, and
    // nothing (logged) without a target display or a digitizer.
    void startCalibration();
    // calibrationTargets from display pixels to tablet units.
    void computeCalibrationResult();
    // ID_CALIBRATION_STEP from the pen pipeline: shows that target; nothing
    // for a message of an ended capture.
    long onCalibrationStep(const CalibrationProgress& progress);
    // ID_CALIBRATION_FINISHED: asks, and stores the result on Yes; nothing
    // for a message of an ended capture, and nothing without a digitizer, or
    // when the target display is gone or changed since the capture started.
    long onCalibrationFinished(const CalibrationProgress& progress);
    // Why a finished capture has no result to store, or null.
    const char* calibrationResultMissing();
    // Ends a running capture as Escape does: the window hidden, the pen
    // given back.
    void cancelCalibration();
    // The open digitizer's model, or null.
    const DigitizerModel* currentDigitizerModel();
    // CalibrationValid, and the captures and targets as the calibration's
    // source and target points, into the settings document.
    void storeCalibration(bool valid);

    // Makes the tray icon present (change, else add); returns 1.
    int addTrayIcon(NOTIFYICONDATAA* iconData);
    // Builds the tray menu and runs it at the screen point (x, y).
    void showTrayMenu(FXint x, FXint y);

    static LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The native window.
    HWND nativeWindow() const;

    // ---- members, in this order ----------------------------------------------------
    FXWindowBuilder builder;
    YarvoMessageChannel messageChannel;
    // The host window's callables, stored by the shell before create; not owned.
    AppCallbacks* callbacks;
    // The settings file and document, the device worker with its
    // notification centre, the devices, the device notification and the pen
    // pipeline's state. Composed rather than inherited: it is destroyed (and
    // its worker joined) before the message channel the worker posts through.
    DeviceService service;
    WNDPROC oldWindowProc;
    int language;
    // The calibration window; null until the first calibration.
    YarvoCalibrationWindow* calibrationWindow;
    NOTIFYICONDATAA trayIconData;
    UINT trayMessage;
    // One bookmark of the bookmark column and the panel it scrolls to.
    struct PanelEntry {
        FXWindow* panel;
        FXLabel* caption;  // the panel's first FXLabel child
        FXLabel* bookmark; // made in bookmarkFrame
    };
    FXVerticalFrame* bookmarkFrame = nullptr;
    std::vector<PanelEntry> panels;
    // Every function menu pane and cascade pane; owned, freed with the window.
    std::vector<FXMenuPane*> functionMenus;
    FXMenuButton* menuButtons[BUTTON_SLOT_COUNT] = {};
    FXLabel* keystrokeLabels[BUTTON_SLOT_COUNT] = {};
    // Named widgets of the layout; null when missing or of another class.
    FXListBox* listboxDisplays = nullptr;
    FXProgressBar* progressbarPressure = nullptr;
    FXLabel* labelDigitizerStatus = nullptr;
    FXLabel* labelTouchStatus = nullptr;
    FXCheckButton* checkDisableTouch = nullptr;
    FXCheckButton* checkDisableSingleTouch = nullptr;
    FXCheckButton* checkPenPriority = nullptr;
    FXLabel* labelTouchFwVerDesc = nullptr;
    FXLabel* labelTouchFwVer = nullptr;
    FXButton* buttonCalibrate = nullptr;
    FXSlider* sliderPressureSensitivity = nullptr;
    FXSlider* sliderPressureRange = nullptr;
    FXCheckButton* checkDiscardSettings = nullptr;
    FXCheckButton* checkEnableWindowsInk = nullptr;
    FXButton* buttonOpenWindowPenDisplay = nullptr;
    FXCheckButton* checkAutostart = nullptr;
    FXListBox* listboxLanguage = nullptr;
    FXListBox* listboxPenType = nullptr;
    FXCheckButton* checkFlipScreen = nullptr;
    FXListBox* listboxTabletRotation = nullptr;
    FXLabel* labelCalibrationHints = nullptr;
    // The applied settings the widgets show; null until they show any.
    std::shared_ptr<const DigitizerConfig> configShown;
    FXHorizontalFrame* hfTouchStatus = nullptr;
    FXScrollWindow* mainScrollWindow = nullptr;
    FXColor currentPanelColor;
    FXColor normalPanelColor;
    std::vector<std::unique_ptr<DisplayInfo>> displays;
    DisplayInfo* selectedDisplay; // into displays; null while none is selected
    CalibrationPoint calibrationTargets[4];
    // The target display as the running or last capture started on it.
    DisplayInfo calibrationDisplay;
    HWINEVENTHOOK foregroundHook;
    // The About dialog, kept once made; null until first shown.
    YarvoAboutDialog* aboutDialog;
    FXMenuPane* trayMenu;
    HANDLE wakeupEvent;
    // The wake-up event is an input of the application.
    bool wakeupInput;

  protected:
    YarvoCfgMainWindow();

  private:
    YarvoCfgMainWindow(const YarvoCfgMainWindow&) = delete;
    YarvoCfgMainWindow& operator=(const YarvoCfgMainWindow&) = delete;

    // One row of the dispatch by the sender's layout name: the first row
    // whose name and selector type match runs; a nonzero result ends the
    // dispatch, 0 lets it go on to later rows and FOX's own handling.
    struct NamedHandler {
        const char* name;
        FXuint type;
        long (YarvoCfgMainWindow::*handler)();
    };
    static const NamedHandler namedHandlers[];

    // The translation of `text` under `key`, as the window translates.
    FXString translated(const char* text, const char* key) const;
    // Shown: raised; hidden: shown centred on the screen.
    void configure();
    // Nothing while the About dialog is shown; otherwise shown centred and raised.
    void showCentredAndRaise();
    // Topmost and then not topmost again, neither moved nor sized.
    void raiseWindow();
    long onWakeup();
    long onCmdAbout();
    long onCmdSwallow();
    long onCmdCloseWarning();
    long onCmdDisplayList();
    // A pressure slider held or let go; both return 0, so the slider still moves.
    long onPressureSliderPressed();
    long onPressureSliderReleased();
    long onCmdPenDisplaySetup();
    long onCmdDisplaySettings();
    long onCmdQuickTool();
    // A bookmark label pressed: scrolls to its panel.
    long onCmdPanel(FXObject* sender);
    // ID_SCROLL from the scroll window's vertical bar: the content scrolls as
    // for the scroll window's own bar, then onScroll.
    long onScrollBar(FXObject* sender, FXSelector selector, void* data);
    // A function menu pane owned by the window, kept in functionMenus.
    FXMenuPane* newFunctionMenuPane();
    // Takes the panes from the menu buttons and frees them.
    void releaseFunctionMenus();
    void removeWakeupInput();
};
