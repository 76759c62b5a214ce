// The four-point calibration: the calibration window and the main window's
// start, result and finish of a capture.
#include "calibrationwindow.h"
#include "mainwindow.h"

// FOX's factory for the metaclass below, which makes an empty window built through the default
// constructor.
FXObject* YarvoCalibrationWindow::manufacture() {
    return new YarvoCalibrationWindow;
}
// Registers the class with FOX's runtime type information. FXMainWindow is its base, and with a
// null map and a count of 0 every message goes on to the base handler.
const FXMetaClass YarvoCalibrationWindow::metaClass("YarvoCalibrationWindow", YarvoCalibrationWindow::manufacture,
                                                    &FXMainWindow::metaClass, nullptr, 0,
                                                    sizeof(YarvoCalibrationWindow::FXMapEntry));

// No images and step 0 until the window is given more.
YarvoCalibrationWindow::YarvoCalibrationWindow() : topImage(nullptr), bottomImage(nullptr), calibrationStep(0) {}

YarvoCalibrationWindow::YarvoCalibrationWindow(FXApp* app, const FXString& title)
    : FXMainWindow(app, title), topImage(nullptr), bottomImage(nullptr), calibrationStep(0) {}

YarvoCalibrationWindow::~YarvoCalibrationWindow() {}

long YarvoCalibrationWindow::handle(FXObject* sender, FXSelector selector, void* data) {
    return FXMainWindow::handle(sender, selector, data);
}

void YarvoCalibrationWindow::create() {
    FXMainWindow::create();
}

void YarvoCalibrationWindow::show() {
    FXMainWindow::show();
}

// Only stores the step; nothing is redrawn here.
void YarvoCalibrationWindow::setCalibrationStep(int step) {
    calibrationStep = step;
}

// Returning 1 tells FOX the message was handled.
long YarvoCfgMainWindow::onCmdCalibrate() {
    return 1;
}

void YarvoCfgMainWindow::startCalibration() {}

void YarvoCfgMainWindow::computeCalibrationResult() {}

long YarvoCfgMainWindow::onCalibrationStep(int) {
    return 1;
}

long YarvoCfgMainWindow::onCalibrationFinished() {
    return 1;
}
