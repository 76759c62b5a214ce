// The device worker: one thread that keeps a read pending on the digitizer's
// control channel and on the touch screen, runs the commands of the FOX
// thread, unpacks the control channel's frames and releases the touch
// screen's pen priority when the pen has been idle.
#include "deviceservice.h"

#include <fxmessagechannel.h>
#include <padrelay.h>

#include "log.h"
#include "memfunthread.h"
#include "notificationcenter.h"

const char* const COMMAND_NOTIFICATION = "Command";

// Without a channel or a target the message is dropped. Pressure values are coalesced so that a
// FOX thread that falls behind sees only the newest value instead of working through every report;
// every other message is queued in full.
void DeviceService::postMessage(FXushort id, const void* data, FXint size) {
    if (messageChannel == nullptr || messageTarget == nullptr)
        return;
    if (id == ID_PRESSURE_VALUE)
        messageChannel->coalesce(messageTarget, FXSEL(SEL_COMMAND, id), data, size);
    else
        messageChannel->message(messageTarget, FXSEL(SEL_COMMAND, id), data, size);
}

// The pointer is copied under the lock, so the caller keeps its copy alive even if the worker
// publishes a newer one just after. It is null until the worker's first apply.
std::shared_ptr<const DigitizerConfig> DeviceService::appliedConfig() const {
    std::lock_guard<std::mutex> guard(publishedLock_);
    return publishedConfig_;
}

void DeviceService::startWorker(const FXString& settingsText) {
    // A second call while the worker runs changes nothing, and its settings text is not posted.
    if (workerThread != nullptr)
        return;
    // Everything the loop touches is created before the thread starts. The idle events are never
    // set here, so a wait slot given one of them stays quiet while its device is closed.
    notificationCenter = new FXNotificationCenter();
    digitizerIdleEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    touchIdleEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    quitWorker = 0;
    workerThread = new FXMemFunThread<DeviceService>(this, &DeviceService::workingThreadRoutine);
    workerThread->start();
    // Queued behind the start; the worker applies it at its first dispatch.
    postCommand(COMMAND_APPLY_CONFIG, settingsText);
}

void DeviceService::stopWorker() {
    if (workerThread == nullptr)
        return;
    // The flag is raised before the semaphore is released, so the woken loop sees it at its next
    // check and leaves. Without the release, the wait would run out its full kWorkerWaitMs first.
    quitWorker = 1;
    ReleaseSemaphore(notificationCenter->getSemaphore(), 1, nullptr);
    // The handles and the notification centre are freed only after the join, because the worker
    // uses them until it returns, including its removeObserver.
    workerThread->join();
    delete workerThread;
    workerThread = nullptr;
    CloseHandle(digitizerIdleEvent);
    CloseHandle(touchIdleEvent);
    digitizerIdleEvent = nullptr;
    touchIdleEvent = nullptr;
    delete notificationCenter;
    notificationCenter = nullptr;
}

void DeviceService::postCommand(int type, const FXString& text, int data0) {
    if (notificationCenter == nullptr) {
        logMessage(LOG_ERROR, "command(%d) posted without a device worker\n", type);
        return;
    }
    FXNotificationBody body{type, {data0, 0, 0, 0}, text};
    if (type == COMMAND_APPLY_CONFIG)
        configsPosted_.fetch_add(1);
    notificationCenter->post(COMMAND_NOTIFICATION, body);
}

bool DeviceService::startRead(HidDevice* device) {
    // A read still pending is left alone; only one read is outstanding per device.
    if (device->readPending)
        return true;
    DWORD read = 0;
    // An overlapped read that completes at once also signals the device's event, so both success
    // and ERROR_IO_PENDING are marked pending. Either way the completion is handled through the
    // wait.
    if (!ReadFile(device->handle, device->readBuffer, device->inputReportLength, &read,
                  &device->overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        // Nothing was started, so nothing will signal the read's event.
        hid_store_error(device);
        return false;
    }
    device->readPending = TRUE;
    return true;
}

int DeviceService::workingThreadRoutine() {
    // The observer lives on this stack frame, so it is removed before the routine returns.
    FXNotificationMemberFunctionObserver<DeviceService> observer(this, &DeviceService::onCommand);
    notificationCenter->addObserver(COMMAND_NOTIFICATION, &observer);
    logMessage(LOG_TRACE, "-> workingThreadRoutine()\n");

    bool waitFailureLogged = false;
    DWORD lastWaitFailureLog = 0;
    while (!quitWorker.load()) {
        HANDLE handles[3];
        handles[0] = notificationCenter->getSemaphore();
        // A read that cannot start closes the device. The continue rebuilds the handles, so the
        // next pass waits on the idle event in that slot and checks quitWorker again.
        if (digitizerDevice != nullptr && !startRead(digitizerDevice)) {
            digitizerReadFailed();
            continue;
        }
        handles[1] = digitizerDevice != nullptr ? digitizerDevice->overlapped.hEvent : digitizerIdleEvent;
        if (touchDevice != nullptr && !startRead(touchDevice)) {
            touchReadFailed();
            continue;
        }
        handles[2] = touchDevice != nullptr ? touchDevice->overlapped.hEvent : touchIdleEvent;

        // When several handles are signalled, the lowest index wins. Commands therefore go ahead
        // of device reads, and WAIT_OBJECT_0 + n always refers to handles[n].
        const DWORD result = WaitForMultipleObjects(3, handles, FALSE, kWorkerWaitMs);
        switch (result) {
        case WAIT_OBJECT_0:
            notificationCenter->dispatchPending();
            break;
        case WAIT_OBJECT_0 + 1:
            onDigitizerReadComplete();
            break;
        case WAIT_OBJECT_0 + 2:
            onTouchReadComplete();
            break;
        case WAIT_TIMEOUT: {
            DigitizerConfig& config = digitizerConfig;
            // The unsigned subtraction stays right across the tick counter's wrap. For example,
            // with lastInputTick 1000 and a current tick of 1250, the difference 250 is at least
            // 200, so the pen-active flag is cleared and sent to the touch screen. This is
            // examined only when a wait times out.
            if (GetTickCount() - lastInputTick >= kPenIdleMs &&
                (config.dynamicTouchFlags & DYNAMIC_TOUCH_PEN_ACTIVE) != 0) {
                config.dynamicTouchFlags &= static_cast<uint8_t>(~DYNAMIC_TOUCH_PEN_ACTIVE);
                sendTouchScreenFlags(*this, config.touchFlags, config.dynamicTouchFlags);
            }
            break;
        }
        default: {
            // A wait that fails once fails again at once: log it now and then,
            // and pause so that the loop does not spin.
            const DWORD now = GetTickCount();
            // The first failure is logged at once. After that, at most one log per
            // kWaitFailureLogMs: a failure at tick 5000 is logged, and one at 5400 is not.
            if (!waitFailureLogged || now - lastWaitFailureLog >= kWaitFailureLogMs) {
                logMessage(LOG_ERROR, "invalid workingthread wait result(0x%08x)\n",
                           static_cast<unsigned>(result));
                waitFailureLogged = true;
                lastWaitFailureLog = now;
            }
            Sleep(kWorkerWaitMs);
            break;
        }
        }
    }

    notificationCenter->removeObserver(COMMAND_NOTIFICATION, &observer);
    // Forwarding is re-enabled before the close, while the digitizer handle can still carry the
    // request.
    if (digitizerDevice != nullptr) {
        // The router forwards the tablet's packets to Windows itself again.
        setPenReportEnabled(*this, 1);
        closeDigitizer(*this);
    }
    if (touchDevice != nullptr)
        closeTouchScreen(*this);
    logMessage(LOG_TRACE, "<- workingThreadRoutine()\n");
    return 0;
}

void DeviceService::onCommand(const char*, FXNotificationBody* body) {
    switch (body->type) {
    case COMMAND_REFRESH_DEVICES: {
        // Exclusive mode is reset only when this refresh opened the digitizer; an open digitizer
        // that a refresh keeps keeps its mode.
        const bool hadDigitizer = digitizerDevice != nullptr;
        refreshHidDevices(*this);
        // A digitizer opened afresh starts outside exclusive mode: a Wintab
        // context that holds the channel announces it again.
        if (!hadDigitizer && digitizerDevice != nullptr)
            exclusiveMode = 0;
        postMessage(ID_DEVICE_STATE_CHANGED);
        break;
    }
    case COMMAND_APPLY_CONFIG: {
        applyDigitizerConfig(body->text, digitizerConfig);
        // The copy is made outside the lock, so the lock is held only for the pointer swap.
        auto copy = std::make_shared<const DigitizerConfig>(digitizerConfig);
        {
            std::lock_guard<std::mutex> guard(publishedLock_);
            publishedConfig_ = std::move(copy);
        }
        // The count is raised after the publication, so when configApplyPending turns false,
        // appliedConfig already returns the new copy. The message goes last, so its handler sees
        // both.
        configsApplied_.fetch_add(1);
        postMessage(ID_DIGITIZER_CONFIG_CHANGED);
        break;
    }
    case COMMAND_SET_MAPPED:
        // Stored as the command carried it, without a check.
        windowMapped = body->data[0];
        break;
    default:
        logMessage(LOG_ERROR, "unknown command type(%d)\n", body->type);
        break;
    }
}

void DeviceService::digitizerReadFailed() {
    logMessage(LOG_INFO, "read digitizer device failed\n");
    // If the device is still there (the read was cancelled or failed on its
    // own), the router goes on forwarding the tablet's packets to Windows.
    setPenReportEnabled(*this, 1);
    closeDigitizer(*this);
    postMessage(ID_DEVICE_STATE_CHANGED);
}

void DeviceService::touchReadFailed() {
    logMessage(LOG_INFO, "read touchscreen device failed\n");
    closeTouchScreen(*this);
    postMessage(ID_DEVICE_STATE_CHANGED);
}

namespace {

// The byte count of the device's completed read; false (error stored) when
// the read failed.
bool readResult(HidDevice* device, DWORD* read) {
    // Passing FALSE does not block: the event was signalled, so the read is already complete.
    if (GetOverlappedResult(device->handle, &device->overlapped, read, FALSE))
        return true;
    hid_store_error(device);
    return false;
}

// The read is handled: the loop starts the next one.
void readHandled(HidDevice* device) {
    // The event is reset before the next ReadFile, so a signal left over from this read cannot
    // wake the wait for a read not yet completed. Clearing readPending makes the next pass start a
    // new read.
    ResetEvent(device->overlapped.hEvent);
    device->readPending = FALSE;
}

} // namespace

void DeviceService::onDigitizerReadComplete() {
    HidDevice* device = digitizerDevice;
    DWORD read = 0;
    if (!readResult(device, &read)) {
        digitizerReadFailed();
        return;
    }
    // The frame is handled before the read is marked done. The buffer is refilled only by the next
    // read, which starts after readHandled.
    handleControlFrame(device->readBuffer, read);
    readHandled(device);
}

void DeviceService::handleControlFrame(const uint8_t* frame, DWORD length) {
    // Only full vendor-length frames with the control report ID are unpacked. The length check
    // comes before frame[0] is read in the log, so an empty read is never indexed.
    if (length != VENDOR_REPORT_LENGTH || frame[0] != REPORT_ID_CONTROL) {
        logMessage(LOG_WARNING, "invalid report ID(0x%02x) length(%d)\n", length > 0 ? frame[0] : 0,
                   static_cast<int>(length));
        return;
    }
    const ControlInputReport* report = reinterpret_cast<const ControlInputReport*>(frame);
    const int inputLength = report->inputLength;
    switch (report->inputType) {
    case INPUT_TYPE_DEVICE_REPORT:
        handleButtonInput(report->payload, inputLength);
        break;
    case INPUT_TYPE_NOTIFICATION: {
        const uint8_t notifyCode = report->payload[0];
        // The only notification known is set-exclusive. Its length must match exactly, and a
        // non-zero second payload byte turns exclusive mode on.
        if (notifyCode != NOTIFY_SET_EXCLUSIVE) {
            logMessage(LOG_WARNING, "unknown notifyCode(0x%02x), length(%d)\n", notifyCode, inputLength);
        } else if (inputLength != NOTIFY_SET_EXCLUSIVE_LENGTH) {
            logMessage(LOG_ERROR, "invalid set-exclusive length(%d), expected(%d)\n", inputLength,
                       NOTIFY_SET_EXCLUSIVE_LENGTH);
        } else {
            exclusiveMode = report->payload[1] != 0 ? 1 : 0;
            logMessage(LOG_INFO, "set-exclutive %s\n", exclusiveMode.load() ? "true" : "false");
        }
        break;
    }
    default:
        logMessage(LOG_WARNING, "invalid inputType(0x%02x) inputLength(%d)\n", report->inputType,
                   inputLength);
        break;
    }
}

void DeviceService::onTouchReadComplete() {
    HidDevice* device = touchDevice;
    DWORD read = 0;
    if (!readResult(device, &read)) {
        touchReadFailed();
        return;
    }
    // The touch screen's data is only logged; the read is then restarted.
    logMessage(LOG_INFO, "got %d bytes from touchscreen device\n", static_cast<int>(read));
    readHandled(device);
}
