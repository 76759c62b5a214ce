// The pen pipeline: from one raw tablet packet, as the control channel
// relays it, to the reports the router injects for Windows and for the
// Wintab library. Runs on the device worker, one packet after another.
#include "deviceservice.h"

#include "buttonfunctions.h"
#include "log.h"

#include <padrelay.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(sizeof(sidebutton_struct) == 2, "side button message size");
static_assert(sizeof(WintabPenReport) == 11, "Wintab pen report size");
static_assert(sizeof(PenReport) == 10, "pen report size");
static_assert(sizeof(AbsoluteMouseReport) == 6, "pointer report size");

namespace {

// Conversion toward zero, as the pipeline's arithmetic is defined.
int truncToInt(double value) {
    return static_cast<int>(value);
}

int clampInt(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

// Turns the point about the tablet's centre by quarter turns: with x and y
// its fractions of the extents, 1 takes it to (1 - y, x), 2 to (1 - x,
// 1 - y), 3 to (y, 1 - x) and 0 back to (x, y), each coordinate converted
// toward zero.
void turnPoint(PenState& pen, int quarterTurns, int maxX, int maxY) {
    const double x = static_cast<double>(pen.x) / maxX;
    const double y = static_cast<double>(pen.y) / maxY;
    double turnedX = x, turnedY = y;
    switch (quarterTurns) {
    case 1:
        turnedX = 1.0 - y;
        turnedY = x;
        break;
    case 2:
        turnedX = 1.0 - x;
        turnedY = 1.0 - y;
        break;
    case 3:
        turnedX = y;
        turnedY = 1.0 - x;
        break;
    default:
        break;
    }
    pen.x = truncToInt(turnedX * maxX);
    pen.y = truncToInt(turnedY * maxY);
}

uint8_t penStatus(const PenState& pen) {
    uint8_t status = 0;
    if (pen.tip)
        status |= PEN_TIP;
    if (pen.barrel)
        status |= PEN_BARREL;
    if (pen.eraser)
        status |= PEN_ERASER;
    if (pen.invert)
        status |= PEN_INVERT;
    if (pen.inRange)
        status |= PEN_IN_RANGE;
    return status;
}

// One smoothing step: a change of more than 2 degrees becomes a step of 2
// toward the new value. The azimuth goes the short way round the circle.
int smoothAzimuth(int azimuth, int last) {
    if (last < 0)
        return azimuth;
    int d = azimuth - last;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    if (std::abs(d) <= 2)
        return azimuth;
    int stepped = d > 0 ? last + 2 : last - 2;
    if (stepped < 0)
        stepped += 360;
    else if (stepped >= 360)
        stepped -= 360;
    return stepped;
}

int smoothAltitude(int altitude, int last) {
    if (last < 0)
        return altitude;
    const int d = altitude - last;
    if (std::abs(d) <= 2)
        return altitude;
    return d > 0 ? last + 2 : last - 2;
}

// A captured coordinate: the first press gives it, later ones move it a
// tenth of the way.
int32_t captureCoordinate(int32_t stored, int value) {
    if (stored == 0)
        return value;
    return roundToInt32(stored * 0.9 + value * 0.1);
}

} // namespace

// ---- the calibration capture -----------------------------------------------------

uint32_t DeviceService::startCalibrationCapture() {
    std::lock_guard<std::mutex> hold(calibrationLock);
    waitPenDown = true;
    waitPenUp = false;
    calibrationIndex = 0;
    for (CalibrationPoint& capture : calibrationCaptures)
        capture = {0, 0};
    calibrationRun += 1;
    calibrationActive.store(1);
    return calibrationRun;
}

void DeviceService::endCalibrationCapture() {
    std::lock_guard<std::mutex> hold(calibrationLock);
    calibrationActive.store(0);
    calibrationRun += 1;
}

bool DeviceService::calibrationMessageIsCurrent(uint32_t run) {
    std::lock_guard<std::mutex> hold(calibrationLock);
    return calibrationActive.load() != 0 && run == calibrationRun;
}

void DeviceService::readCalibrationCaptures(CalibrationPoint out[4]) {
    std::lock_guard<std::mutex> hold(calibrationLock);
    std::copy(calibrationCaptures, calibrationCaptures + 4, out);
}

void DeviceService::writeCalibrationCaptures(const CalibrationPoint in[4]) {
    std::lock_guard<std::mutex> hold(calibrationLock);
    std::copy(in, in + 4, calibrationCaptures);
}

// ---- the target display ----------------------------------------------------------

void DeviceService::publishSelectedDisplay(const DisplayInfo* display) {
    std::unique_ptr<DisplayInfo> copy =
        display != nullptr ? std::make_unique<DisplayInfo>(*display) : nullptr;
    std::lock_guard<std::mutex> guard(publishedLock_);
    publishedDisplay_ = std::move(copy);
    publishedDisplayVersion_.fetch_add(1, std::memory_order_release);
}

const DisplayInfo* DeviceService::workerSelectedDisplay() {
    // One load per packet; the copy is made only after a publication.
    if (publishedDisplayVersion_.load(std::memory_order_acquire) != workerDisplayVersion_) {
        std::lock_guard<std::mutex> guard(publishedLock_);
        workerDisplayVersion_ = publishedDisplayVersion_.load(std::memory_order_relaxed);
        workerHasDisplay_ = publishedDisplay_ != nullptr;
        if (workerHasDisplay_)
            workerDisplay_ = *publishedDisplay_;
    }
    return workerHasDisplay_ ? &workerDisplay_ : nullptr;
}

// ---- packets ---------------------------------------------------------------------------

void DeviceService::handleButtonInput(const uint8_t* packet, int inputLength) {
    const uint8_t reportId = inputLength > 0 ? packet[0] : 0;
    if (reportId == REPORT_ID_PEN) {
        if (inputLength == TABLET_PEN_PACKET_LENGTH || inputLength == TABLET_TILT_PEN_PACKET_LENGTH)
            handlePenReport(packet, inputLength);
        else
            logMessage(LOG_WARNING, "invalid digitizer report ID(0x%02x) length(%d)\n", reportId,
                       inputLength);
    } else if (reportId == REPORT_ID_BUTTONS && inputLength == TABLET_BUTTON_PACKET_LENGTH) {
        const TabletButtonPacket& buttons = *reinterpret_cast<const TabletButtonPacket*>(packet);
        logMessage(LOG_TRACE, "-> handleButtonInput()\n");
        logMessage(LOG_TRACE, "    button flags (0x%02x)\n", buttons.tabletButtons);
        sidebutton_struct side;
        side.button = (buttons.sideButton & BUTTON_SIDE_BIT) ? 1 : 0;
        side.wheel = (buttons.wheelFirst & BUTTON_WHEEL_FIRST_BIT)     ? 1
                     : (buttons.wheelSecond & BUTTON_WHEEL_SECOND_BIT) ? 2
                                                                       : 0;
        if (side.button != 0 || side.wheel != 0)
            postMessage(ID_SIDE_BUTTON, &side, sizeof side);
        for (int i = 0; i < TABLET_BUTTON_COUNT; ++i) {
            const int down = (buttons.tabletButtons >> i) & 1;
            if (down == (buttonPressed[i] != 0))
                continue;
            buttonPressed[i] = down;
            logMessage(LOG_INFO, down ? "button[%d] down\n" : "button[%d] up\n", i);
            if (ButtonFunction* function = buttonFunctions[i])
                down ? function->push(*this) : function->pop(*this);
        }
        logMessage(LOG_TRACE, "<- handleButtonInput()\n");
    } else if (reportId == REPORT_ID_BUTTONS) {
        logMessage(LOG_INFO, "invalid button report ID(0x%02x) length(%d)\n", reportId, inputLength);
    } else {
        logMessage(LOG_INFO, "unknown report ID(0x%02x) length(%d)\n", reportId, inputLength);
    }

    // Every device report, malformed ones too, keeps the pen active.
    lastInputTick = GetTickCount();
    DigitizerConfig& config = digitizerConfig;
    if ((config.dynamicTouchFlags & DYNAMIC_TOUCH_PEN_ACTIVE) == 0) {
        config.dynamicTouchFlags |= DYNAMIC_TOUCH_PEN_ACTIVE;
        sendTouchScreenFlags(*this, config.touchFlags, config.dynamicTouchFlags);
    }
}

void DeviceService::handlePenReport(const uint8_t* packet, int length) {
    const DigitizerModel* model = digitizerModel;
    if (model == nullptr || length < 0)
        return;
    const int maxX = model->maxX;
    const int maxY = model->maxY;
    const int maxP = model->maxPressure;
    const DigitizerConfig& config = digitizerConfig;

    PenState pen;
    if (model->parser(&pen, packet, static_cast<size_t>(length)) < 0)
        return;
    if (pen.tip && pen.pressure == 0)
        logMessage(LOG_INFO, "encounter invalid report\n");

    // Rotation of the raw tablet coordinates.
    if (config.tabletRotation >= 1 && config.tabletRotation <= 3)
        turnPoint(pen, config.tabletRotation, maxX, maxY);

    // Calibration capture: nothing is written and no button function runs.
    if (captureCalibrationPoint(pen))
        return;

    // Tilt to altitude and azimuth.
    const int tiltX = clampInt(pen.tiltX, -90, 90);
    const int tiltY = clampInt(pen.tiltY, -90, 90);
    pen.tiltX = static_cast<int8_t>(tiltX);
    pen.tiltY = static_cast<int8_t>(tiltY);
    pen.altitude =
        clampInt(truncToInt(90.0 - std::sqrt(static_cast<double>(tiltX * tiltX + tiltY * tiltY))), 0, 90);
    if (tiltX == 0 && tiltY == 0) {
        pen.azimuth = 0;
    } else {
        double a = std::atan2(static_cast<double>(tiltX), -static_cast<double>(tiltY)) * 180.0 / M_PI;
        if (a < 0)
            a += 360.0;
        pen.azimuth = truncToInt(a);
    }

    // Pressure scaling to the model's range.
    if (pen.tip) {
        if (pressureSliderHeld.load()) {
            pen.pressure = 1;
        } else {
            const int64_t full = config.extendedPressureValue > 0 ? config.extendedPressureValue : 8192;
            const int64_t span = full - config.pressureMaxValue;
            if (span <= 0) {
                pen.pressure = 1;
            } else {
                const int p =
                    truncToInt(static_cast<double>(pen.pressure) / static_cast<double>(span) * maxP);
                pen.pressure = std::min(p, maxP);
                if (pen.pressure == 0)
                    pen.pressure = 1;
            }
        }
    }

    // Pen buttons through the functions of slots 8 to 10.
    pen.buttonBits = (pen.thirdButton ? 1 << BUTTON_SLOT_PEN_BUTTON3 : 0) |
                     (pen.barrel ? 1 << BUTTON_SLOT_PEN_BARREL : 0) |
                     (pen.eraser ? 1 << BUTTON_SLOT_PEN_ERASER : 0);
    pen.barrel = pen.eraser = pen.invert = pen.thirdButton = 0;
    for (int k = 0; k < 3; ++k) {
        const int slot = BUTTON_SLOT_PEN_BUTTON3 + k;
        const int down = (pen.buttonBits >> slot) & 1;
        if (down == (buttonPressed[slot] != 0))
            continue;
        buttonPressed[slot] = down;
        logMessage(LOG_INFO, down ? "pen button %d down\n" : "pen button %d up\n", k);
        logMessage(LOG_INFO, down ? "button[%d] down\n" : "button[%d] up\n", slot);
        if (ButtonFunction* function = buttonFunctions[slot])
            down ? function->push(*this) : function->pop(*this);
    }

    mapPenState(pen);

    // Smoothing of azimuth and altitude within a stroke.
    if (pen.tip) {
        pen.azimuth = smoothAzimuth(pen.azimuth, lastAzimuth);
        pen.altitude = smoothAltitude(pen.altitude, lastAltitude);
        lastAzimuth = pen.azimuth;
        lastAltitude = pen.altitude;
    }

    if (windowMapped.load() && !inSizeMove.load()) {
        const int32_t pressure = pen.pressure;
        postMessage(ID_PRESSURE_VALUE, &pressure, sizeof pressure);
    }

    injectPenReports(pen);
}

bool DeviceService::captureCalibrationPoint(const PenState& pen) {
    if (!calibrationActive.load())
        return false;
    std::lock_guard<std::mutex> hold(calibrationLock);
    // Ended by the FOX thread while this report came in.
    if (!calibrationActive.load())
        return false;
    if (waitPenUp) {
        if (pen.tip)
            return true;
        waitPenUp = false;
        if (calibrationIndex >= 4) {
            logMessage(LOG_INFO, "calibration finished\n");
            const CalibrationProgress finished = {calibrationRun, 4};
            postMessage(ID_CALIBRATION_FINISHED, &finished, sizeof finished);
            return true;
        }
        logMessage(LOG_INFO, "goto calibration pos %d\n", calibrationIndex);
        const CalibrationProgress step = {calibrationRun, calibrationIndex};
        postMessage(ID_CALIBRATION_STEP, &step, sizeof step);
    }
    if (waitPenDown) {
        if (!pen.tip)
            return true;
        waitPenDown = false;
    }
    if (calibrationIndex < 0 || calibrationIndex >= 4)
        return true;
    CalibrationPoint& capture = calibrationCaptures[calibrationIndex];
    capture.x = captureCoordinate(capture.x, pen.x);
    capture.y = captureCoordinate(capture.y, pen.y);
    calibrationIndex += 1;
    waitPenUp = true;
    waitPenDown = calibrationIndex < 4;
    return true;
}

void DeviceService::mapPenState(PenState& pen) {
    const DigitizerModel* model = digitizerModel;
    if (model == nullptr)
        return;
    const int maxP = model->maxPressure;
    const DigitizerConfig& config = digitizerConfig;

    if (!pressureSliderHeld.load() && pen.pressure != 0) {
        const double t = static_cast<double>(pen.pressure) / maxP;
        const double curved = maxP * evalBezier(config.pressureCurve, t).y;
        // The curve may leave the unit square (a damping beyond its maximum,
        // or a negative one): the result is held to the model's range.
        pen.pressure =
            std::isfinite(curved) ? roundToInt32(std::min(std::max(curved, 0.0), double(maxP))) : 0;
    }

    if (config.calibrationValid) {
        const CalibrationPoint mapped = config.calibration.mapPoint(pen.x, pen.y);
        pen.x = mapped.x;
        pen.y = mapped.y;
    }

    pen.x = pen.x <= 0 ? 0 : std::min(pen.x, model->maxX);
    pen.y = pen.y <= 0 ? 0 : std::min(pen.y, model->maxY);

    if (pen.tip != lastTip) {
        lastTip = pen.tip;
        if (pen.tip) {
            // A new stroke starts unsmoothed.
            lastAzimuth = pen.azimuth;
            lastAltitude = pen.altitude;
        }
    }

    if (pen.inRange != lastInRange) {
        lastInRange = pen.inRange;
        logMessage(LOG_INFO, pen.inRange ? "enter proximity\n" : "leave proximity\n");
        lastTip = 0;
    }
}

void DeviceService::injectPenReports(PenState& pen) {
    const DigitizerModel* model = digitizerModel;
    if (model == nullptr)
        return;
    const int maxX = model->maxX;
    const int maxY = model->maxY;
    const DigitizerConfig& config = digitizerConfig;
    // Read once per packet: the Wintab report's orientation and the pointer's
    // rectangle come from the same display, even when the FOX thread
    // publishes another meanwhile. Without a selected display the whole
    // virtual screen stands in, upright.
    const DisplayInfo* display = workerSelectedDisplay();
    const int orientation = display != nullptr ? display->orientation : 0;

    WintabPenReport wintab;
    std::memset(&wintab, 0, sizeof wintab);
    wintab.reportId = REPORT_ID_WINTAB;
    wintab.constant = WINTAB_PEN_REPORT_CONSTANT;
    wintab.status = penStatus(pen);
    const bool flipped = !config.calibrationValid && orientation == 2;
    wintab.x = static_cast<uint16_t>(flipped ? maxX - pen.x : pen.x);
    wintab.y = static_cast<uint16_t>(flipped ? maxY - pen.y : pen.y);
    wintab.pressure = static_cast<uint16_t>(pen.pressure);
    wintab.azimuth = static_cast<uint8_t>(pen.azimuth * 255 / 360);
    wintab.altitude = static_cast<uint8_t>(pen.altitude);
    injectReport(*this, &wintab, sizeof wintab);

    // Calibrated points are turned upright for the display: a display turned
    // one way takes the point turned the other; an orientation out of range
    // counts as a quarter turn.
    if (config.calibrationValid) {
        static const int turnsForOrientation[4] = {0, 3, 2, 1};
        turnPoint(pen, orientation >= 0 && orientation <= 3 ? turnsForOrientation[orientation] : 3, maxX,
                  maxY);
    }

    if (exclusiveMode.load())
        return;

    if (config.windowsInkEnabled) {
        PenReport report;
        std::memset(&report, 0, sizeof report);
        report.reportId = REPORT_ID_PEN;
        report.status = penStatus(pen);
        report.x = static_cast<uint16_t>(pen.x);
        report.y = static_cast<uint16_t>(pen.y);
        report.pressure = static_cast<uint16_t>(pen.pressure);
        report.tiltX = pen.tiltX;
        report.tiltY = pen.tiltY;
        injectReport(*this, &report, sizeof report);
    } else {
        sendAbsoluteMouseReport(pen, display);
    }
}

void DeviceService::sendAbsoluteMouseReport(const PenState& pen, const DisplayInfo* display) {
    const DigitizerModel* model = digitizerModel;
    if (model == nullptr)
        return;
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (vw <= 0 || vh <= 0)
        return; // no screen to point at

    int64_t left = vx, top = vy, right = int64_t{vx} + vw, bottom = int64_t{vy} + vh;
    if (display != nullptr) {
        left = display->left;
        top = display->top;
        right = display->right;
        bottom = display->bottom;
    }
    const int64_t sx = left + int64_t{pen.x} * (right - left) / model->maxX;
    const int64_t sy = top + int64_t{pen.y} * (bottom - top) / model->maxY;

    // A display that reaches beyond the virtual screen (the desktop changed
    // since it was selected) keeps the pointer at the screen's edge.
    auto scale = [](int64_t offset, int extent) {
        const double value = static_cast<double>(offset) / extent * ABSOLUTE_MOUSE_MAX;
        return static_cast<uint16_t>(truncToInt(std::min(std::max(value, 0.0), double(ABSOLUTE_MOUSE_MAX))));
    };
    AbsoluteMouseReport report;
    std::memset(&report, 0, sizeof report);
    report.reportId = REPORT_ID_MOUSE;
    report.buttons = pen.tip ? MOUSE_BUTTON_LEFT : 0;
    report.x = scale(sx - vx, vw);
    report.y = scale(sy - vy, vh);
    injectReport(*this, &report, sizeof report);
}
