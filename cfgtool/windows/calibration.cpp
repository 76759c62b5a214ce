// The four-point calibration: the calibration window and the main window's
// start, result, finish and reset of a capture.
#include "calibrationwindow.h"
#include "mainwindow.h"

#include <fxkeys.h>
#include <tinyxml2.h>

#include <windows.h>

#include "log.h"
#include "settingsdoc.h"

#include <algorithm>
#include <cstdint>
#include <memory>

using tinyxml2::XMLDocument;

namespace {

const char* const kCalibrationTitle = "Yarvo Calibration Window";
const char* const kCalibrationLayout = "yarvocalwin.xml";
const char* const kResourceFolder = "resources";
// The calibration window's widgets get message ids from this base plus one.
const FXint kCalibrationIdBase = 62;
// Each target mark's distance from the two nearest display edges.
const int32_t kTargetInset = 65;

// The image's hints after a step: the horizontal side given, centred
// vertically; every other side, position, fill and fixed-size hint cleared.
// FOX lays the window out again when the hints changed.
void placeTarget(FXWindow* image, FXuint horizontal) {
    const FXuint cleared =
        LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | LAYOUT_FILL_X | LAYOUT_FILL_Y;
    image->setLayoutHints((image->getLayoutHints() & ~cleared) | horizontal | LAYOUT_CENTER_Y);
}

// FOX lays a window out again only when told: an image that appears or goes
// changes the height of its band, whether or not its hints change.
void showTarget(FXWindow* shown, FXWindow* hidden, FXuint horizontal) {
    if (hidden != nullptr && hidden->shown()) {
        hidden->hide();
        hidden->recalc();
    }
    if (shown != nullptr) {
        if (!shown->shown()) {
            shown->show();
            shown->recalc();
        }
        placeTarget(shown, horizontal);
    }
}

ElementRef calibrationElement(XMLDocument* document, const char* name) {
    return {findOrCreateElement(document, "Calibration", name, nullptr), document};
}

} // namespace

// ---- the calibration window ------------------------------------------------------------

// The class record with an empty message map: handle below dispatches itself.
FXObject* YarvoCalibrationWindow::manufacture() {
    return new YarvoCalibrationWindow;
}
const FXMetaClass YarvoCalibrationWindow::metaClass("YarvoCalibrationWindow",
                                                    YarvoCalibrationWindow::manufacture,
                                                    &FXMainWindow::metaClass, nullptr, 0,
                                                    sizeof(YarvoCalibrationWindow::FXMapEntry));

YarvoCalibrationWindow::YarvoCalibrationWindow()
    : topImage(nullptr), bottomImage(nullptr), calibrationStep(0) {}

YarvoCalibrationWindow::YarvoCalibrationWindow(FXApp* app, const FXString& title)
    : FXMainWindow(app, title), topImage(nullptr), bottomImage(nullptr), calibrationStep(0) {
    builder.init(app, this, kCalibrationIdBase);
    builder.setBasePath(kResourceFolder);
    builder.verbosity = 0;
}

YarvoCalibrationWindow::~YarvoCalibrationWindow() {}

long YarvoCalibrationWindow::handle(FXObject* sender, FXSelector selector, void* data) {
    const FXuint type = FXSELTYPE(selector);
    const bool escape = type == SEL_KEYPRESS && FXSELID(selector) == 0 && data != nullptr &&
                        static_cast<const FXEvent*>(data)->code == KEY_Escape;
    // The window manager's close (and Alt+F4) cancels as Escape does: FOX's
    // own handling would delete the window, which the main window keeps,
    // and leave the capture running with the pen silenced.
    const bool closed = type == SEL_CLOSE && FXSELID(selector) == 0;
    if (escape || closed) {
        hide();
        if (getTarget() != nullptr)
            getTarget()->handle(this, FXSEL(SEL_LOWERED, getSelector()), nullptr);
        return 1;
    }
    return FXMainWindow::handle(sender, selector, data);
}

void YarvoCalibrationWindow::create() {
    // A missing or malformed layout throws the builder's FXFatalException.
    if (!builder.load(kCalibrationLayout))
        return;
    builder.build(this);
    FXMainWindow::create();
    builder.applyDeferredProperties();
    builder.findWidget("imageframe_top", topImage);
    builder.findWidget("imageframe_bottom", bottomImage);

    // A borderless popup over the display.
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(id()));
    SetWindowLongPtrA(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    const LONG_PTR edges = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & ~edges);

    calibrationStep = 0;
    showTarget(topImage, bottomImage, LAYOUT_LEFT);
}

void YarvoCalibrationWindow::show() {
    flags |= FLAG_SHOWN;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(id()));
    SetWindowPos(hwnd, HWND_NOTOPMOST, getX(), getY(), getWidth(), getHeight(), SWP_SHOWWINDOW);
}

void YarvoCalibrationWindow::setCalibrationStep(int step) {
    calibrationStep = step;
    switch (step) {
    case 0:
        showTarget(topImage, bottomImage, LAYOUT_LEFT);
        break;
    case 1:
        showTarget(topImage, bottomImage, LAYOUT_RIGHT);
        break;
    case 2:
        showTarget(bottomImage, topImage, LAYOUT_RIGHT);
        break;
    default:
        showTarget(bottomImage, topImage, LAYOUT_LEFT);
        break;
    }
}

// ---- the main window's side -----------------------------------------------------------------

long YarvoCfgMainWindow::onCmdCalibrate() {
    if (calibrationWindow == nullptr) {
        // A layout that does not load leaves here by its exception, before
        // any capture starts, and leaves no half-made window behind.
        std::unique_ptr<YarvoCalibrationWindow> made(new YarvoCalibrationWindow(getApp(), kCalibrationTitle));
        made->create();
        made->setTarget(this);
        made->setSelector(ID_CALIBRATION_WINDOW);
        calibrationWindow = made.release();
    }
    startCalibration();
    return 1;
}

const DigitizerModel* YarvoCfgMainWindow::currentDigitizerModel() {
    EnterCriticalSection(&service.lock);
    const DigitizerModel* model = service.digitizerModel;
    LeaveCriticalSection(&service.lock);
    return model;
}

void YarvoCfgMainWindow::startCalibration() {
    if (service.calibrationActive.load())
        return;
    // The targets lie on the selected display and the captures are the
    // digitizer's: without either there is nothing to calibrate.
    if (selectedDisplay == nullptr || currentDigitizerModel() == nullptr || calibrationWindow == nullptr) {
        logMessage(LOG_WARNING, "calibration not started: %s\n",
                   selectedDisplay == nullptr ? "no target display" : "no digitizer");
        return;
    }
    logMessage(LOG_INFO, "calibration started\n");
    const DisplayInfo& display = *selectedDisplay;
    calibrationDisplay = display;
    const int32_t w = std::max(display.right - display.left, 0);
    const int32_t h = std::max(display.bottom - display.top, 0);
    calibrationWindow->position(display.left, display.top, w, h);
    calibrationWindow->layout();

    calibrationTargets[0] = {kTargetInset, kTargetInset};
    calibrationTargets[1] = {w - kTargetInset, kTargetInset};
    calibrationTargets[2] = {w - kTargetInset, h - kTargetInset};
    calibrationTargets[3] = {kTargetInset, h - kTargetInset};
    // The device worker captures as soon as this returns.
    service.startCalibrationCapture();

    calibrationWindow->show();
    calibrationWindow->setCalibrationStep(0);
}

void YarvoCfgMainWindow::computeCalibrationResult() {
    const DigitizerModel* model = currentDigitizerModel();
    if (model == nullptr || selectedDisplay == nullptr)
        return;
    const double w = static_cast<double>(selectedDisplay->right - selectedDisplay->left);
    const double h = static_cast<double>(selectedDisplay->bottom - selectedDisplay->top);
    for (CalibrationPoint& target : calibrationTargets) {
        target.x = roundToInt32(static_cast<double>(model->maxX) * target.x / w);
        target.y = roundToInt32(static_cast<double>(model->maxY) * target.y / h);
    }
    CalibrationPoint captures[4];
    service.readCalibrationCaptures(captures);
    logMessage(LOG_INFO, "setting calibration result\n");
    for (int i = 0; i < 4; ++i)
        logMessage(LOG_INFO, "    Source[%d] %d:%d\n", i, captures[i].x, captures[i].y);
    for (int i = 0; i < 4; ++i)
        logMessage(LOG_INFO, "    Target[%d] %d:%d\n", i, calibrationTargets[i].x, calibrationTargets[i].y);
}

long YarvoCfgMainWindow::onCalibrationStep(const CalibrationProgress& progress) {
    if (!service.calibrationMessageIsCurrent(progress.run)) {
        logMessage(LOG_INFO, "calibration step %d of an ended capture dropped\n", progress.step);
        return 1;
    }
    if (calibrationWindow != nullptr)
        calibrationWindow->setCalibrationStep(progress.step);
    return 1;
}

const char* YarvoCfgMainWindow::calibrationResultMissing() {
    if (selectedDisplay == nullptr)
        return "no target display";
    if (currentDigitizerModel() == nullptr)
        return "no digitizer";
    // The targets were placed on the display as it was: another size or
    // place does not match what the pen touched.
    const DisplayInfo& now = *selectedDisplay;
    const DisplayInfo& then = calibrationDisplay;
    if (comparecase(now.deviceName, then.deviceName) != 0 || now.left != then.left || now.top != then.top ||
        now.right != then.right || now.bottom != then.bottom)
        return "the target display changed";
    return nullptr;
}

long YarvoCfgMainWindow::onCalibrationFinished(const CalibrationProgress& progress) {
    if (!service.calibrationMessageIsCurrent(progress.run)) {
        logMessage(LOG_INFO, "calibration end of an ended capture dropped\n");
        return 1;
    }
    if (calibrationWindow != nullptr)
        calibrationWindow->hide();
    service.endCalibrationCapture();

    // The digitizer may have gone, or the display with it: then there is no
    // result to offer.
    if (const char* missing = calibrationResultMissing()) {
        logMessage(LOG_WARNING, "calibration result dropped: %s\n", missing);
        return 1;
    }
    const FXString caption = translated("Information", "Information");
    const FXString text =
        translated("Calibration finished. Would you like to apply it?", "CalibrationWarningMessage");
    if (FXMessageBox::warning(this, MBOX_YES_NO, caption.text(), "%s", text.text()) != MBOX_CLICKED_YES)
        return 1;
    // The question ran FOX's loop: the digitizer or the display may have
    // gone or changed meanwhile.
    if (calibrationResultMissing() != nullptr) {
        logMessage(LOG_WARNING, "calibration result dropped: the digitizer or the display went\n");
        return 1;
    }
    computeCalibrationResult();
    storeCalibration(true);
    service.saveConfig();
    return 1;
}

void YarvoCfgMainWindow::cancelCalibration() {
    if (!service.calibrationActive.load())
        return;
    if (calibrationWindow != nullptr)
        calibrationWindow->hide();
    service.endCalibrationCapture();
    logMessage(LOG_INFO, "calibration cancelled\n");
}

void YarvoCfgMainWindow::resetCalibration() {
    CalibrationPoint points[4] = {};
    if (const DigitizerModel* model = currentDigitizerModel()) {
        points[1] = {model->maxX, 0};
        points[2] = {model->maxX, model->maxY};
        points[3] = {0, model->maxY};
    }
    cancelCalibration();
    service.writeCalibrationCaptures(points);
    std::copy(points, points + 4, calibrationTargets);
    storeCalibration(false);
}

void YarvoCfgMainWindow::storeCalibration(bool valid) {
    XMLDocument* document = service.settingsDocument.get();
    setElementBool(settingElement(document, "CalibrationValid"), valid);
    CalibrationPoint captures[4];
    service.readCalibrationCaptures(captures);
    setElementText(calibrationElement(document, "Source"), pointListText(captures));
    setElementText(calibrationElement(document, "Target"), pointListText(calibrationTargets));
}
