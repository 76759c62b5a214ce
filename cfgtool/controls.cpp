// The main window's controls: the widgets of the layout, the panel
// bookmarks, the button-function menus, the handlers that store what the
// user changes, and the widgets following the device worker's results.
#include "mainwindow.h"

#include "buttonfunctions.h"

// Fetches each widget by its name in the built layout and stores it in its member, so these names
// have to match the layout's.
void YarvoCfgMainWindow::bindWidgets() {
    builder.findWidget("listbox_displays", listboxDisplays);
    builder.findWidget("progressbar_pressure", progressbarPressure);
    builder.findWidget("check_autostart", checkAutostart);
    builder.findWidget("check_discardsettings", checkDiscardSettings);
    builder.findWidget("check_flipscreen", checkFlipScreen);
    builder.findWidget("main_scrollwindow", mainScrollWindow);
}

void YarvoCfgMainWindow::buildPanels(int, FXWindow*) {}
void YarvoCfgMainWindow::buildFunctionMenu(int, FXMenuPane*, const ButtonFunctionRow*) {}
void YarvoCfgMainWindow::onScroll(int) {}
// Handlers that return 1 report the message to FOX as handled.
long YarvoCfgMainWindow::onCmdAutoStart() { return 1; }
long YarvoCfgMainWindow::onCmdTouchFlags() { return 1; }
// This handler, and the pressure slider's press and release handlers, return 0, which reports the
// message as not handled.
long YarvoCfgMainWindow::onCmdWindowsInk() { return 0; }
long YarvoCfgMainWindow::onCmdPressureSensitivity() { return 1; }
long YarvoCfgMainWindow::onCmdPressureRange() { return 1; }
long YarvoCfgMainWindow::onCmdLanguage() { return 1; }
long YarvoCfgMainWindow::onCmdPenType() { return 1; }
long YarvoCfgMainWindow::onCmdTabletRotation() { return 1; }
long YarvoCfgMainWindow::onCmdFlipScreen() { return 1; }
long YarvoCfgMainWindow::onCmdButtonFunction(FXObject*) { return 1; }
long YarvoCfgMainWindow::onDeviceStateChanged() { return 1; }
long YarvoCfgMainWindow::onDigitizerConfigChanged() { return 1; }
long YarvoCfgMainWindow::onPressureSliderPressed() { return 0; }
long YarvoCfgMainWindow::onPressureSliderReleased() { return 0; }
long YarvoCfgMainWindow::onCmdPenDisplaySetup() { return 1; }
long YarvoCfgMainWindow::onCmdDisplaySettings() { return 1; }
long YarvoCfgMainWindow::onCmdQuickTool() { return 1; }
long YarvoCfgMainWindow::onCmdPanel(FXObject*) { return 1; }
