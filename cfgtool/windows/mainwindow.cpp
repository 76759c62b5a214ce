// The main window: construction, create, close and destruction, the message
// dispatch, the subclassed window procedure, the timers, the tray icon and
// its menu, the wake-up from a second start, the close warning, the title and
// the display list.
#include "mainwindow.h"

#include "calibrationwindow.h"
#include "dialogs.h"

#include <dbt.h>
#include <tinyxml2.h>

#include "buttonfunctions.h"
#include "log.h"
#include "nativetitle.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "translator.h"
#include "usbenum.h"

#ifndef WIN32
#include <standin/event_input.h>
#endif

#include <cstring>

using tinyxml2::XMLDocument;

// Declared extern in mainwindow.h and starts false, so an ordinary exit does not start the program
// again.
bool restartRequested = false;

namespace {

// This is the FOX title. translateTitle changes only the native window's text, so the tray tip
// that create copies from getTitle() keeps this untranslated text.
const char* const kMainWindowTitle = "Yarvo Digitizer Configuration Tool";
// create loads this file through the builder, relative to kResourceFolder, which the constructor
// sets as the builder's base path.
const char* const kLayoutFileName = "yarvocfgtool.xml";
const char* const kResourceFolder = "resources";
// This name is only passed to RegisterWindowMessageA. Every caller that registers the same name
// gets the same message id, which becomes the tray icon's callback message.
const char* const kTrayMessageName = "yarvo-tabletdriver-{5B0E8C21-7F3A-4D96-B1E4-93A6C2D07F58}";
// The icon is identified by this id together with the window handle, so NIM_MODIFY and NIM_DELETE
// find the same icon that NIM_ADD made.
const UINT kTrayIconId = 1;
const WORD kTrayIconResource = 101;

// The wake-up event as an input source of FOX's loop: FOX on Windows waits on
// the event handle itself, elsewhere on a descriptor that follows the event.
FXInputHandle eventInput(HANDLE event) {
#ifdef WIN32
    return event;
#else
    return standin::eventInputDescriptor(event);
#endif
}

// FOX keeps the native handle in id(), so this cast turns it back into an HWND. mainWindowProc
// does the reverse through findWindowWithId.
HWND hwndOf(const FXWindow* window) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window->id()));
}

// Topmost and then not topmost again: on top of the other windows, without
// staying above them.
void raiseNative(HWND hwnd) {
    // Neither call moves or sizes the window. The second call clears the topmost state the first
    // one set, so the window ends at the top of the normal windows.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

// The callback for EnumDisplayMonitors. `list` is the vector's address passed as the LPARAM, and
// returning TRUE continues the enumeration, so every monitor is appended.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
    return TRUE;
}

} // namespace

// The class record with an empty message map: handle below dispatches
// itself (FXIMPLEMENT would define a map-driven handle).
FXObject* YarvoCfgMainWindow::manufacture() {
    return new YarvoCfgMainWindow;
}
// The base class is FXMainWindow and the map is null with 0 entries, so FOX's map lookup finds
// nothing for this class and handle below does the dispatch.
const FXMetaClass YarvoCfgMainWindow::metaClass("YarvoCfgMainWindow", YarvoCfgMainWindow::manufacture,
                                                &FXMainWindow::metaClass, nullptr, 0,
                                                sizeof(YarvoCfgMainWindow::FXMapEntry));

// handle scans these rows in order. onCmdTouchFlags serves three check boxes. Each slider has
// three rows, one per selector type, and the press and release rows return 0, so FOX still moves
// the slider.
const YarvoCfgMainWindow::NamedHandler YarvoCfgMainWindow::namedHandlers[] = {
    {"switcher_main", SEL_COMMAND, &YarvoCfgMainWindow::onCmdSwallow},
    {"check_autostart", SEL_COMMAND, &YarvoCfgMainWindow::onCmdAutoStart},
    {"button_quit", SEL_COMMAND, &YarvoCfgMainWindow::onCmdCloseWarning},
    {"listbox_displays", SEL_COMMAND, &YarvoCfgMainWindow::onCmdDisplayList},
    {"button_calibrate", SEL_COMMAND, &YarvoCfgMainWindow::onCmdCalibrate},
    {"check_disabletouch", SEL_COMMAND, &YarvoCfgMainWindow::onCmdTouchFlags},
    {"check_disablesingletouch", SEL_COMMAND, &YarvoCfgMainWindow::onCmdTouchFlags},
    {"check_penpriority", SEL_COMMAND, &YarvoCfgMainWindow::onCmdTouchFlags},
    {"check_enablewindowsink", SEL_COMMAND, &YarvoCfgMainWindow::onCmdWindowsInk},
    {"slider_pressuresensitivity", SEL_CHANGED, &YarvoCfgMainWindow::onCmdPressureSensitivity},
    {"slider_pressuresensitivity", SEL_LEFTBUTTONPRESS, &YarvoCfgMainWindow::onPressureSliderPressed},
    {"slider_pressuresensitivity", SEL_LEFTBUTTONRELEASE, &YarvoCfgMainWindow::onPressureSliderReleased},
    {"slider_pressurerange", SEL_CHANGED, &YarvoCfgMainWindow::onCmdPressureRange},
    {"slider_pressurerange", SEL_LEFTBUTTONPRESS, &YarvoCfgMainWindow::onPressureSliderPressed},
    {"slider_pressurerange", SEL_LEFTBUTTONRELEASE, &YarvoCfgMainWindow::onPressureSliderReleased},
    {"button_openwindowpendisplay", SEL_COMMAND, &YarvoCfgMainWindow::onCmdPenDisplaySetup},
    {"listbox_language", SEL_COMMAND, &YarvoCfgMainWindow::onCmdLanguage},
    {"listbox_pentype", SEL_COMMAND, &YarvoCfgMainWindow::onCmdPenType},
    {"listbox_tabletrotation", SEL_COMMAND, &YarvoCfgMainWindow::onCmdTabletRotation},
    {"check_flipscreen", SEL_COMMAND, &YarvoCfgMainWindow::onCmdFlipScreen},
    {"button_opensystemdisplaysettings", SEL_COMMAND, &YarvoCfgMainWindow::onCmdDisplaySettings},
    {"button_config_quicktool", SEL_COMMAND, &YarvoCfgMainWindow::onCmdQuickTool},
};

// Used only through manufacture. It has no application, loads no settings, arms no timers and
// starts no worker.
YarvoCfgMainWindow::YarvoCfgMainWindow()
    : callbacks(nullptr), oldWindowProc(nullptr), language(0), calibrationWindow(nullptr), trayIconData(),
      trayMessage(0), currentPanelColor(FXRGBA(255, 255, 255, 255)), normalPanelColor(0),
      selectedDisplay(nullptr), calibrationTargets(), calibrationDisplay(), foregroundHook(nullptr),
      aboutDialog(nullptr), trayMenu(nullptr), wakeupEvent(nullptr), wakeupInput(false) {}

// Start-up runs in this order: the settings first (everything after reads them), then the locale,
// builder, translator and timers, and the device worker last, once it has a channel and a target.
YarvoCfgMainWindow::YarvoCfgMainWindow(FXApp* app)
    : FXMainWindow(app, kMainWindowTitle, nullptr, nullptr, DECOR_ALL, 0, 0, 0, 0), messageChannel(app),
      callbacks(nullptr), oldWindowProc(nullptr), language(0), calibrationWindow(nullptr), trayIconData(),
      trayMessage(0), currentPanelColor(0), normalPanelColor(0), selectedDisplay(nullptr),
      calibrationTargets(), calibrationDisplay(), foregroundHook(nullptr), aboutDialog(nullptr),
      trayMenu(nullptr), wakeupEvent(nullptr), wakeupInput(false) {
    service.loadConfig();
    XMLDocument* document = service.settingsDocument.get();

    language = elementIntValue(settingElement(document, "Language"));
    // The unsigned cast puts negatives into the bound check. A stored -1 becomes 4294967295, fails
    // the check and falls back to 0, so languageLcidTable is always indexed in range.
    if (static_cast<unsigned>(language) >= LANGUAGE_COUNT)
        language = 0;
    SetThreadLocale(languageLcidTable[language]);

    // The layout's widgets get ids from 80 upwards. These stay clear of the window's own ids (66
    // to 77) and the worker's ids (62 to 65, 72 and 78).
    builder.init(app, this, kLayoutIdBase);
    builder.setBasePath(kResourceFolder);
    builder.verbosity = 1;
    // Logs the locale name; without a language file the texts stay as written.
    installTranslator(app, builder.locale(), programFolder());

    // Assigned again here because the initializer list wrote 0.
    currentPanelColor = FXRGBA(255, 255, 255, 255);
    normalPanelColor = app->getBaseColor();

    // FOX timeouts fire once, so each of these timers is re-armed by its SEL_TIMEOUT case in
    // handle, which gives one tick every 1000 ms.
    app->addTimeout(this, ID_HEARTBEAT_TIMER, kTimerMs);
    app->addTimeout(this, ID_TRAY_TIMER, kTimerMs);

    // The event is manual-reset and starts unsignalled. It is named so another process can open
    // and set it. Once set, it stays set until onWakeup resets it.
    wakeupEvent = CreateEventA(nullptr, TRUE, FALSE, WAKEUP_EVENT_NAME);
    if (wakeupEvent == nullptr)
        logMessage(LOG_ERROR, "create wakeup event failed, error(%d)\n", (int)GetLastError());
    else
        wakeupInput = app->addInput(eventInput(wakeupEvent), INPUT_READ, this, ID_WAKEUP);

    service.messageChannel = &messageChannel;
    service.messageTarget = this;
    // The channel and target are set first, so the worker can post to the window from its first
    // message on.
    service.startWorker(documentText(document));
}

YarvoCfgMainWindow::~YarvoCfgMainWindow() {
    // The worker posts through the channel: it ends first.
    service.stopWorker();
    // A window made through manufacture has no application, so its timers are only removed when
    // one exists.
    if (getApp() != nullptr) {
        getApp()->removeTimeout(this, ID_HEARTBEAT_TIMER);
        getApp()->removeTimeout(this, ID_TRAY_TIMER);
        getApp()->removeTimeout(this, ID_DEVICE_ARRIVAL_TIMER);
    }
    removeWakeupInput();
    if (wakeupEvent != nullptr)
        CloseHandle(wakeupEvent);
    delete trayMenu;
    releaseFunctionMenus();
    delete aboutDialog;
    delete calibrationWindow;
    selectedDisplay = nullptr;
    // The published display is cleared before the members are destroyed. `displays`, declared
    // after `service`, is destroyed before it, so the service must not keep a pointer into that
    // vector.
    service.publishSelectedDisplay(nullptr);
}

HWND YarvoCfgMainWindow::nativeWindow() const {
    return hwndOf(this);
}

FXString YarvoCfgMainWindow::translated(const char* text, const char* key) const {
    return FXString(tr(text, key));
}

void YarvoCfgMainWindow::create() {
    // When load reports failure, nothing native is created and the rest of start-up is skipped,
    // including setMainWindow.
    if (!builder.load(kLayoutFileName))
        return;
    // The widgets are built before FXMainWindow::create, so they get their native windows along
    // with the main window. The deferred properties and the title need those native windows, so
    // they come after it.
    builder.build(this);
    FXMainWindow::create();
    show(PLACEMENT_SCREEN);
    builder.applyDeferredProperties();
    translateTitle();

    bindWidgets();

    HWND hwnd = nativeWindow();
    service.ownerWindow = hwnd;
    // SetWindowLongPtrA returns the previous procedure, which mainWindowProc passes every message
    // on to. When it stays null, close has no procedure to restore.
    oldWindowProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&YarvoCfgMainWindow::mainWindowProc)));
    if (oldWindowProc == nullptr)
        logMessage(LOG_ERROR, "subclass main window failed, error(%d)\n", (int)GetLastError());

    // Device notifications are registered for this window, so WM_DEVICECHANGE reaches
    // mainWindowProc.
    registerHidNotification(service, hwnd);

    // This returns 0 on failure. mainWindowProc ignores the tray message while it is 0.
    trayMessage = RegisterWindowMessageA(kTrayMessageName);
    std::memset(&trayIconData, 0, sizeof trayIconData);
    trayIconData.cbSize = sizeof trayIconData;
    trayIconData.hWnd = hwnd;
    trayIconData.uID = kTrayIconId;
    trayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayIconData.uCallbackMessage = trayMessage;
    trayIconData.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTrayIconResource));
    // The zeroing above leaves the last byte of szTip at zero, and at most sizeof szTip - 1 bytes
    // are copied. With a 128-byte tip, a longer title is cut to 127 characters and stays
    // terminated.
    std::strncpy(trayIconData.szTip, getTitle().text(), sizeof trayIconData.szTip - 1);
    // Removes any icon already registered under this window and id, so the first addTrayIcon falls
    // through from NIM_MODIFY to NIM_ADD.
    Shell_NotifyIconA(NIM_DELETE, &trayIconData);
    addTrayIcon(&trayIconData);

    // At start-up the orientation is not compared, because check_flipscreen has not been set yet.
    refreshDisplays(true);

    XMLDocument* document = service.settingsDocument.get();
    // The check is set without a notification (FALSE), so onCmdAutoStart does not run here.
    if (checkAutostart != nullptr)
        checkAutostart->setCheck(comparecase(elementText(settingElement(document, "AutoStart")), "true") == 0,
                                 FALSE);

    // The hook is out of context and skips this process's own windows. close removes it.
    foregroundHook =
        SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, onForegroundChanged, 0, 0,
                        WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);

    // The old value decides this start only, and "True" is stored for later starts. A first start
    // with "false" shows the window, and the next start hides it.
    ElementRef startMinimize = settingElement(document, "StartMinimize");
    const bool minimized = comparecase(elementText(startMinimize), "true") == 0;
    setElementText(startMinimize, "True");
    service.saveConfig();
    if (minimized)
        hide();

    service.postCommand(COMMAND_REFRESH_DEVICES);
    callbacks->setMainWindow(this);
}

void YarvoCfgMainWindow::translateTitle() {
    if (id() != 0)
        setTranslatedNativeTitle(this, "YarvoDigitizerToolTitle");
}

// FXMainWindow::close is not called. The order is: hide, unhook, stop the worker, then free what
// it used, restore the window procedure, remove the icon, timers and input, and call the shell's
// close.
FXbool YarvoCfgMainWindow::close(FXbool notify) {
    logMessage(LOG_INFO, "close notify: %d\n", notify ? 1 : 0);
    hide();
    if (foregroundHook != nullptr) {
        UnhookWinEvent(foregroundHook);
        foregroundHook = nullptr;
    }
    // The worker turns the router's own pen forwarding back on and closes the
    // devices before it ends.
    service.stopWorker();
    delete calibrationWindow;
    calibrationWindow = nullptr;
    unregisterHidNotification(service);
    HWND hwnd = nativeWindow();
    if (oldWindowProc != nullptr) {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldWindowProc));
        oldWindowProc = nullptr;
    }
    Shell_NotifyIconA(NIM_DELETE, &trayIconData);
    // The settings file is deleted only after stopWorker, so no worker runs when it goes.
    if (checkDiscardSettings != nullptr && checkDiscardSettings->getCheck() == TRUE) {
        const FXString path = userConfigFolder(hwnd) + PATHSEPSTRING + service.settingsFileName;
        if (!DeleteFileA(path.text()))
            logMessage(LOG_ERROR, "delete %s failed, error(%d)\n", path.text(), (int)GetLastError());
    }
    getApp()->removeTimeout(this, ID_HEARTBEAT_TIMER);
    getApp()->removeTimeout(this, ID_TRAY_TIMER);
    getApp()->removeTimeout(this, ID_DEVICE_ARRIVAL_TIMER);
    removeWakeupInput();
    callbacks->close();
    driverEnter(service, 0);
    return true;
}

void YarvoCfgMainWindow::removeWakeupInput() {
    if (wakeupInput && getApp() != nullptr)
        getApp()->removeInput(eventInput(wakeupEvent), INPUT_READ);
    // The flag is always cleared. The second call, from the destructor after close, therefore
    // removes nothing.
    wakeupInput = false;
}

long YarvoCfgMainWindow::handle(FXObject* sender, FXSelector selector, void* data) {
    // The sender's layout name is looked up for every message. It is used only if the id switch
    // below does not return.
    const FXString name = builder.nameOf(sender);
    const FXuint type = FXSELTYPE(selector);
    const FXuint id = FXSELID(selector);

    switch (type) {
    case SEL_MAP:
    case SEL_UNMAP:
        // Only id 0 updates windowMapped (1 when mapped, 0 when unmapped). Other ids go on to the
        // name table and FOX.
        if (id == 0)
            service.windowMapped = type == SEL_MAP ? 1 : 0;
        break;
    case SEL_COMMAND:
        switch (id) {
        case ID_SIDE_BUTTON: {
            sidebutton_struct event;
            // The posted bytes are copied into a local before use. The same is done for the
            // pressure value and the calibration progress.
            std::memcpy(&event, data, sizeof event);
            callbacks->sidebutton(event);
            return 1;
        }
        case ID_PRESSURE_VALUE: {
            FXint value = 0;
            std::memcpy(&value, data, sizeof value);
            if (progressbarPressure != nullptr)
                progressbarPressure->setProgress(static_cast<FXuint>(value));
            return 1;
        }
        case ID_DEVICE_STATE_CHANGED:
            return onDeviceStateChanged();
        case ID_DIGITIZER_CONFIG_CHANGED:
            return onDigitizerConfigChanged();
        case ID_CALIBRATION_STEP:
        case ID_CALIBRATION_FINISHED: {
            // Copied by the channel; anything else is no message of the worker.
            if (data == nullptr)
                return 1;
            CalibrationProgress progress;
            std::memcpy(&progress, data, sizeof progress);
            return id == ID_CALIBRATION_STEP ? onCalibrationStep(progress) : onCalibrationFinished(progress);
        }
        case ID_BUTTON_FUNCTION:
            return onCmdButtonFunction(sender);
        case ID_SCROLL:
            return onScrollBar(sender, selector, data);
        case ID_ABOUT:
            return onCmdAbout();
        case ID_CONFIGURE:
            configure();
            return 1;
        case ID_EXIT:
            return onCmdCloseWarning();
        default:
            break;
        }
        break;
    case SEL_CLOSE:
        if (id == 0) {
            // The program goes on in the notification area.
            hide();
            return 1;
        }
        break;
    case SEL_CHANGED:
        // SEL_CHANGED comes while the bar is dragged, and it is handled the same way as the bar's
        // command.
        if (id == ID_SCROLL)
            return onScrollBar(sender, selector, data);
        break;
    case SEL_LEFTBUTTONPRESS:
        if (id == ID_PANEL)
            return onCmdPanel(sender);
        break;
    case SEL_LOWERED:
        if (id == ID_CALIBRATION_WINDOW) {
            cancelCalibration();
            return 1;
        }
        break;
    case SEL_TIMEOUT:
        switch (id) {
        case ID_HEARTBEAT_TIMER:
            // This timer only re-arms itself.
            getApp()->addTimeout(this, ID_HEARTBEAT_TIMER, kTimerMs);
            return 1;
        case ID_TRAY_TIMER:
            // Each tick re-adds the icon if the notification area has lost it, so it returns
            // within about a second.
            addTrayIcon(&trayIconData);
            getApp()->addTimeout(this, ID_TRAY_TIMER, kTimerMs);
            return 1;
        case ID_DEVICE_ARRIVAL_TIMER:
            // This timer is not re-armed here. mainWindowProc arms it again at the next device
            // arrival.
            service.postCommand(COMMAND_REFRESH_DEVICES);
            return 1;
        default:
            break;
        }
        break;
    case SEL_IO_READ:
        // Reported when the wake-up event is signalled.
        if (id == ID_WAKEUP)
            return onWakeup();
        break;
    default:
        break;
    }

    if (!name.empty()) {
        // Every matching row runs until one returns nonzero. A press on a pressure slider returns
        // 0, falls through to FOX and moves the slider.
        for (const NamedHandler& row : namedHandlers) {
            if (row.type != type || name != row.name)
                continue;
            const long result = (this->*row.handler)();
            if (result != 0)
                return result;
        }
    }
    // This reaches the maps of FXMainWindow and its bases, because this class's own map is empty.
    return FXMainWindow::handle(sender, selector, data);
}

LRESULT CALLBACK YarvoCfgMainWindow::mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    FXApp* app = FXApp::instance();
    // dynamic_cast gives null for a native window that belongs to another FOX class. That window
    // then gets only DefWindowProcA.
    YarvoCfgMainWindow* window = app != nullptr ? dynamic_cast<YarvoCfgMainWindow*>(app->findWindowWithId(
                                                      static_cast<FXID>(reinterpret_cast<uintptr_t>(hwnd))))
                                                : nullptr;
    if (window == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // A close inside the tray menu restores the old procedure: keep it now.
    const WNDPROC oldProc = window->oldWindowProc;

    switch (message) {
    case WM_DEVMODECHANGE:
    case WM_DISPLAYCHANGE:
        // The list is rebuilt with atStartup false, so the orientation is compared against
        // check_flipscreen.
        window->refreshDisplays();
        break;
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVICEARRIVAL) {
            // Re-armed at every arrival: a burst gives one refresh after the last.
            app->removeTimeout(window, ID_DEVICE_ARRIVAL_TIMER);
            app->addTimeout(window, ID_DEVICE_ARRIVAL_TIMER, kDeviceArrivalDelayMs);
        }
        break;
    case WM_ENTERSIZEMOVE:
        logMessage(LOG_TRACE, "-> enterSizeMode()\n");
        // service.inSizeMove is 1 while the user moves or sizes the window, and 0 again
        // afterwards.
        window->service.inSizeMove = 1;
        break;
    case WM_EXITSIZEMOVE:
        logMessage(LOG_TRACE, "-> exitSizeMode()\n");
        window->service.inSizeMove = 0;
        break;
    default:
        // Comparing against 0 keeps WM_NULL from matching while no tray message is registered.
        if (message == window->trayMessage && window->trayMessage != 0) {
            // No icon version is set, so lParam carries the mouse message itself.
            if (lParam == WM_LBUTTONDBLCLK) {
                window->showCentredAndRaise();
            } else if (lParam == WM_RBUTTONUP) {
                // GetCursorPos gives screen coordinates, which is what showTrayMenu pops the menu
                // up at.
                POINT cursor{};
                GetCursorPos(&cursor);
                window->showTrayMenu(cursor.x, cursor.y);
            }
        }
        break;
    }
    // Messages handled above still go to FOX's procedure afterwards, so FOX sees every message.
    if (oldProc == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return CallWindowProcA(oldProc, hwnd, message, wParam, lParam);
}

int YarvoCfgMainWindow::addTrayIcon(NOTIFYICONDATAA* iconData) {
    // NIM_MODIFY succeeds while the icon exists. On the first call, or after the notification area
    // lost the icon, it fails and NIM_ADD runs. The result is 1 either way.
    if (Shell_NotifyIconA(NIM_MODIFY, iconData))
        return 1;
    if (Shell_NotifyIconA(NIM_ADD, iconData))
        logMessage(LOG_INFO, "Shell_NotifyIcon() succeeded\n");
    else
        logMessage(LOG_ERROR, "add notify icon failed, error(0x%08x)\n", (unsigned)GetLastError());
    return 1;
}

void YarvoCfgMainWindow::showTrayMenu(FXint x, FXint y) {
    // While the About dialog is shown, a right click only raises it, and no menu is built.
    if (aboutDialog != nullptr && aboutDialog->shown()) {
        raiseNative(hwndOf(aboutDialog));
        return;
    }
    if (shown())
        raiseWindow();
    FXIcon* icon = builder.loadIcon("mainmenuicon.png");
    // The menu is rebuilt on every right click. The previous pane is freed only after the new one
    // exists.
    FXMenuPane* pane = new FXMenuPane(this);
    delete trayMenu;
    trayMenu = pane;
    new FXMenuCaption(pane, "Yarvo Tablet Driver", icon);
    new FXMenuSeparator(pane);
    new FXMenuCommand(pane, translated("About ...", "menuAbout"), nullptr, this, ID_ABOUT);
    new FXMenuCommand(pane, translated("Configure ...", "menuConfigure"), nullptr, this, ID_CONFIGURE);
    new FXMenuCommand(pane, translated("Exit", "menuExit"), nullptr, this, ID_EXIT);
    pane->create();
    pane->popup(nullptr, x, y);
    // The pane is made topmost so it appears above other windows, not behind them.
    SetWindowPos(hwndOf(pane), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // This runs a nested modal loop until the pane hides. A menu command dispatches inside it, and
    // Exit can reach close() there.
    getApp()->runModalWhileShown(pane);
}

void YarvoCfgMainWindow::raiseWindow() {
    raiseNative(nativeWindow());
}

void YarvoCfgMainWindow::configure() {
    if (shown())
        raiseWindow();
    else
        show(PLACEMENT_SCREEN);
}

void YarvoCfgMainWindow::showCentredAndRaise() {
    if (aboutDialog != nullptr && aboutDialog->shown())
        return;
    show(PLACEMENT_SCREEN);
    raiseWindow();
}

long YarvoCfgMainWindow::onWakeup() {
    logMessage(LOG_TRACE, "wakeup window\n");
    // The event is manual-reset, so without this reset it would stay signalled and FOX would
    // report it again on every pass, showing the window each time.
    ResetEvent(wakeupEvent);
    showCentredAndRaise();
    return 1;
}

long YarvoCfgMainWindow::onCmdAbout() {
    // The dialog is made on the first request and kept. Later requests reuse it.
    if (aboutDialog == nullptr)
        aboutDialog = new YarvoAboutDialog(this);
    aboutDialog->show();
    // The run's result is ignored. Both Close (ABOUT_DIALOG_CLOSED) and Escape (0) lead to the
    // hide below.
    aboutDialog->execute(PLACEMENT_SCREEN);
    // Its Close button only ends the modal run; while it is shown the tray
    // menu and the window stay closed to the user.
    aboutDialog->hide();
    return 1;
}

long YarvoCfgMainWindow::onCmdSwallow() {
    // The switcher's command stops here and never reaches FOX's own handling.
    return 1;
}

long YarvoCfgMainWindow::onCmdCloseWarning() {
    // Translations are texts, never formats.
    const FXString caption = translated("Warning", "Warning");
    const FXString text =
        translated("Close this program will cause the tablet to lost most of functions. Really "
                   "confirm closure?",
                   "CloseWarningMessage");
    // Only Yes closes the program. No, or dismissing the box, leaves it running.
    if (FXMessageBox::warning(this, MBOX_YES_NO, caption.text(), "%s", text.text()) == MBOX_CLICKED_YES)
        close(false);
    return 1;
}

long YarvoCfgMainWindow::onCmdDisplayList() {
    // A choice in the list is not start-up, so the orientation is compared.
    return onCmdSelectDisplay(false);
}

void YarvoCfgMainWindow::refreshDisplays(bool atStartup) {
    logMessage(LOG_TRACE, "refresh displays\n");
    XMLDocument* document = service.settingsDocument.get();
    // The target name is read before the list box is cleared, and it is matched against each new
    // display below.
    const FXString target = elementText(settingElement(document, "TargetDisplay"));
    if (listboxDisplays != nullptr)
        listboxDisplays->clearItems();

    std::vector<HMONITOR> monitors;
    // With no DC and no clip rectangle, every monitor of the virtual screen is enumerated.
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::vector<std::unique_ptr<DisplayInfo>> list;
    for (HMONITOR monitor : monitors) {
        MONITORINFOEXA info;
        std::memset(&info, 0, sizeof info);
        // cbSize is that of the EX structure, so GetMonitorInfoA also fills szDevice.
        info.cbSize = sizeof info;
        if (!GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) {
            logMessage(LOG_ERROR, "get monitor-info failed, error(%d)\n", (int)GetLastError());
            continue;
        }
        const bool primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        logMessage(LOG_INFO, "screen %s %s\n", info.szDevice, primary ? "(Primary)" : "");
        logMessage(LOG_INFO, "    rcMonitor %d:%d - %d:%d\n", (int)info.rcMonitor.left,
                   (int)info.rcMonitor.top, (int)info.rcMonitor.right, (int)info.rcMonitor.bottom);
        DEVMODEA mode;
        std::memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        // The orientation stays 0 (upright) when the settings cannot be read or carry no
        // orientation. Otherwise it is 0 to 3 in quarter turns, with 2 meaning upside down.
        int orientation = 0;
        if (!EnumDisplaySettingsA(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
            logMessage(LOG_ERROR, "get %s devmode failed, error(%d)\n", info.szDevice, (int)GetLastError());
        else if ((mode.dmFields & DM_DISPLAYORIENTATION) != 0)
            orientation = static_cast<int>(mode.dmDisplayOrientation);
        auto display = std::make_unique<DisplayInfo>();
        display->deviceName = info.szDevice;
        display->left = info.rcMonitor.left;
        display->top = info.rcMonitor.top;
        display->right = info.rcMonitor.right;
        display->bottom = info.rcMonitor.bottom;
        display->primary = primary;
        display->orientation = orientation;
        list.push_back(std::move(display));
    }

    // The old entries go only once selectedDisplay points into the new list.
    displays.swap(list);
    // The old pointer pointed into the entries that were just swapped out.
    selectedDisplay = nullptr;
    FXint preferred = -1;
    FXint primaryItem = -1;
    for (size_t i = 0; i < displays.size(); ++i) {
        DisplayInfo* display = displays[i].get();
        if (listboxDisplays != nullptr) {
            // The item data is the DisplayInfo pointer, owned by `displays`. onCmdSelectDisplay
            // reads it back.
            const FXint item = listboxDisplays->appendItem(
                FXStringFormat("%s (%d:%d - %d:%d)", display->deviceName.text(), display->left, display->top,
                               display->right, display->bottom),
                nullptr, display);
            // This comparison is case-sensitive. onCmdSelectDisplay compares the stored name with
            // comparecase, which ignores case.
            if (display->deviceName == target) {
                logMessage(LOG_INFO, "found preferred display %s\n", display->deviceName.text());
                preferred = item;
            }
            if (display->primary)
                primaryItem = item;
        }
    }
    if (listboxDisplays != nullptr) {
        // Every display fits in the drop-down without scrolling.
        listboxDisplays->setNumVisible(listboxDisplays->getNumItems());
        // The stored target wins over the primary display. If neither is listed, the box keeps
        // whatever current item it has.
        const FXint chosen = preferred >= 0 ? preferred : primaryItem;
        if (chosen >= 0)
            listboxDisplays->setCurrentItem(chosen, FALSE);
    }
    onCmdSelectDisplay(atStartup);
    // Published as null before the old entries are freed below, so the service holds no pointer
    // into them.
    if (selectedDisplay == nullptr)
        service.publishSelectedDisplay(nullptr);
    list.clear();
}

long YarvoCfgMainWindow::onCmdSelectDisplay(bool atStartup) {
    if (listboxDisplays == nullptr)
        return 1;
    const FXint item = listboxDisplays->getCurrentItem();
    // There is no current item, for example when no monitor is listed. Nothing is selected and the
    // settings are left untouched.
    if (item < 0)
        return 1;
    logMessage(LOG_INFO, "select display: %s\n", listboxDisplays->getItemText(item).text());
    selectedDisplay = static_cast<DisplayInfo*>(listboxDisplays->getItemData(item));
    service.publishSelectedDisplay(selectedDisplay);

    // A display turned by a quarter is stored in either state of the box,
    // which offers only upright and upside down; at start-up the box is not
    // set yet, so the orientation is not compared at all.
    bool orientationMatches = true;
    if (!atStartup && (selectedDisplay->orientation == 0 || selectedDisplay->orientation == 2)) {
        // Example: a display at orientation 2 with the box unchecked gives wanted 0, so the entry
        // is stored and the calibration is reset.
        const int wanted = checkFlipScreen != nullptr && checkFlipScreen->getCheck() == TRUE ? 2 : 0;
        orientationMatches = selectedDisplay->orientation == wanted;
    }
    XMLDocument* document = service.settingsDocument.get();
    ElementRef target = settingElement(document, "TargetDisplay");
    if (comparecase(elementText(target), selectedDisplay->deviceName) != 0 || !orientationMatches) {
        setElementText(target, selectedDisplay->deviceName);
        // resetCalibration changes only the document, so the save comes after it.
        resetCalibration();
        service.saveConfig();
    }
    return 1;
}
