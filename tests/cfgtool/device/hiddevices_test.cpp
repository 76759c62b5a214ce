// The HID access layer and the device refresh on the simulated PC: the
// tablet with the router in its stack, the touch screen, the HID class and
// the Win32 stand-in between them and the tool.
#include "deviceservice.h"
#include "hiddevices.h"
#include "usbenum.h"

#include <windows.h>
#include <dbt.h>

#include <fxtrace_compat.h>
#include <machine/debug_output.h>
#include <padrelay.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/win32/fake_hid_bus.h"
#include "cfgtool/log/logged_test.h"
#include "test_machine.h"

namespace {

using cfgtest::Bytes;
using testing::HasSubstr;
using testing::Not;

// LoggedTest supplies log(). pc holds the devices each test plugs in.
class HidDevices : public cfgtest::LoggedTest {
  protected:
    cfgtest::TestMachine pc;
};

// refreshHidDevices returns 1 when it opened a device and 0 when it opened none, as the cases in
// this file show.
TEST_F(HidDevices, TouchScreenAloneIsOpenedAndConfigured) {
    pc.plugTouchScreen();
    pc.touchScreen().setFirmware(2, 7);
    pc.touchScreen().setState(1, 0);
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_EQ(state.digitizerDevice, nullptr);
    EXPECT_EQ(state.digitizerModel, nullptr);
    ASSERT_NE(state.touchDevice, nullptr);
    EXPECT_STREQ(state.touchModel->name, "Yarvo 15-Inch Touch Screen");
    EXPECT_EQ(state.touchFirmwareMajor, 2);
    EXPECT_EQ(state.touchFirmwareMinor, 7);
    EXPECT_EQ(state.touchPresent, 1);
    EXPECT_EQ(state.cipherChipPresent, 0);
    // Two feature reads, then the flags write. Settings flags 7 without the pen-active bit are
    // sent as 03.
    EXPECT_EQ(pc.touchScreen().requests(), (std::vector<std::string>{"get 09", "get 0C", "set 0B 03"}));
    // No tablet is plugged in, so nothing goes to the router.
    EXPECT_TRUE(pc.routerWrites().empty());
    const std::string out = log();
    for (const char* line : {"found Yarvo 15-Inch Touch Screen\n", "get touch firmware version: 2.7\n",
                             "touch screen presented\n", "cipher chip not-presented\n",
                             "set touch screen flags(0x03) succeeded\n"})
        EXPECT_THAT(out, HasSubstr(line));
    EXPECT_THAT(out, Not(HasSubstr("pen report")));
}

// The refresh sends the touch screen the flags of the settings the service
// applied last, with the pen-active bit as the pen pipeline left it.
TEST_F(HidDevices, RefreshSendsTheTouchFlagsOfTheAppliedSettings) {
    struct Case {
        const char* touchFlags; // the settings' TouchFlags text
        bool penActive;         // the pipeline's bit before the apply
        const char* request;
    };
    const int touch = pc.plugTouchScreen();
    // The worked rule: the settings' flags are sent, and bit 0x04 survives only when the
    // pipeline's pen-active bit is set. 7 becomes 03 when inactive and 07 when active. 6 when
    // active stays 06. 3 when active stays 03, since the bit is never added. Empty text gives 00.
    for (const Case& c : {Case{"7", false, "set 0B 03"}, Case{"7", true, "set 0B 07"}, Case{"1", false, "set 0B 01"},
                          Case{"6", true, "set 0B 06"}, Case{"3", true, "set 0B 03"}, Case{"", true, "set 0B 00"}}) {
        SCOPED_TRACE(testing::Message() << c.touchFlags << (c.penActive ? ", pen active" : ""));
        DeviceService service;
        service.digitizerConfig.dynamicTouchFlags = c.penActive ? DYNAMIC_TOUCH_PEN_ACTIVE : 0;
        // The flags come from the XML text given to applyDigitizerConfig, not from a field set
        // directly.
        service.applyDigitizerConfig(
            FXString((std::string("<Settings><TouchFlags>") + c.touchFlags + "</TouchFlags></Settings>").c_str()),
            service.digitizerConfig);
        // Each case uses a new service, so the same touch screen is opened again and the refresh
        // returns 1 every time.
        ASSERT_EQ(refreshHidDevices(service), 1);
        ASSERT_NE(service.touchDevice, nullptr);
        ASSERT_FALSE(pc.touchScreen().requests().empty());
        EXPECT_EQ(pc.touchScreen().requests().back(), c.request);
    }
    // The cases share one plugged touch screen, removed only after the loop.
    pc.unplug(touch);
}

TEST_F(HidDevices, StartUpCommandsGoOnlyToNewlyOpenedDevices) {
    pc.plugTablet(machine::TabletModel::TiltDigitizer);
    pc.plugTouchScreen(2);
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    state.digitizerConfig.dynamicTouchFlags = TOUCH_FLAG_PEN_PRIORITY;
    EXPECT_EQ(refreshHidDevices(state), 1);
    // The router checks below follow settle().
    pc.settle();
    ASSERT_NE(state.digitizerDevice, nullptr);
    EXPECT_STREQ(state.digitizerModel->name, "Yarvo Tilt-Capable Digitizer device");
    // The two start-up frames, in this order.
    EXPECT_EQ(pc.routerWrites(),
              (std::vector<Bytes>{cfgtest::commandFrame({0xEE, 0x02, 0x00}), cfgtest::commandFrame({0xEE, 0x0A, 0x01, 0x01})}));
    EXPECT_EQ(pc.tablet().mode(), 0x41) << "the router switched the tablet's mode";
    EXPECT_EQ(pc.touchScreen().requests(), (std::vector<std::string>{"get 09", "get 0C", "set 0B 07"}));
    EXPECT_THAT(log(), HasSubstr("pen report disabled\n"));

    // Both roles filled: a second refresh sends nothing.
    pc.clearRouterWrites();
    // Both roles are already filled, so the refresh opens nothing, returns 0 and resends nothing.
    // The touch screen's request count stays at 3.
    EXPECT_EQ(refreshHidDevices(state), 0);
    pc.settle();
    EXPECT_TRUE(pc.routerWrites().empty());
    EXPECT_EQ(pc.touchScreen().requests().size(), 3u);

    // The digitizer closed (as after a failed read): the next refresh opens it
    // again and repeats its start-up commands, and only its.
    closeDigitizer(state);
    EXPECT_EQ(state.digitizerModel, nullptr);
    EXPECT_EQ(refreshHidDevices(state), 1);
    pc.settle();
    EXPECT_NE(state.digitizerDevice, nullptr);
    EXPECT_EQ(pc.routerWrites(),
              (std::vector<Bytes>{cfgtest::commandFrame({0xEE, 0x02, 0x00}), cfgtest::commandFrame({0xEE, 0x0A, 0x01, 0x01})}));
    EXPECT_EQ(pc.touchScreen().requests().size(), 3u);
}

TEST_F(HidDevices, BothTabletModelsAreFoundAndForeignOnesAreNot) {
    struct Case {
        machine::TabletModel model;
        const char* name;
    };
    for (const Case& c : {Case{machine::TabletModel::Digitizer15, "Yarvo 15-Inch Digitizer device"},
                          Case{machine::TabletModel::TiltDigitizer, "Yarvo Tilt-Capable Digitizer device"}}) {
        SCOPED_TRACE(c.name);
        const int device = pc.plugTablet(c.model);
        DeviceService state;
        state.digitizerConfig.touchFlags = 7;
        EXPECT_EQ(refreshHidDevices(state), 1);
        ASSERT_NE(state.digitizerModel, nullptr);
        EXPECT_STREQ(state.digitizerModel->name, c.name);
        // Closing and unplugging here lets the next case start with no digitizer open.
        closeDigitizer(state);
        pc.unplug(device);
    }
    pc.plugForeignTablet();
    // Clears the earlier cases' writes, so the empty check below concerns only the foreign device.
    pc.clearRouterWrites();
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 0);
    EXPECT_EQ(state.digitizerDevice, nullptr);
    EXPECT_TRUE(pc.routerWrites().empty());
    // The foreign device does carry the router's control channel.
    HidEnumNode* list = hid_enum_devices();
    bool controlChannel = false;
    // Walks the singly linked list through next until null, then frees it as a whole.
    for (HidEnumNode* n = list; n != nullptr; n = n->next)
        controlChannel |= n->usagePage == 0xFF02 && n->usage == 0x0002 && n->vendorId == 0x1234;
    hid_free_enum_list(list);
    EXPECT_TRUE(controlChannel);
}

TEST_F(HidDevices, EnumerationKeepsIdentifiersAndInstanceIds) {
    // The serial passed here reappears at the end of parentInstanceId.
    pc.plugTouchScreen(1, "TS0042");
    HidEnumNode* list = hid_enum_devices();
    ASSERT_NE(list, nullptr);
    // Exactly one node, for the one plugged collection.
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->vendorId, YARVO_TOUCHSCREEN_VENDOR_ID_1);
    EXPECT_EQ(list->productId, YARVO_TOUCHSCREEN_PRODUCT_ID_1);
    EXPECT_EQ(list->release, 0x0100);
    EXPECT_EQ(list->usagePage, 0xFF02);
    EXPECT_EQ(list->usage, 0x0000);
    // -1 because this device's path has no "mi_" part, as the next test defines.
    EXPECT_EQ(list->interfaceNumber, -1);
    EXPECT_THAT(list->deviceInstanceId, testing::StartsWith("HID\\VID_2FEB&PID_0C15\\"));
    EXPECT_STREQ(list->parentInstanceId, "USB\\VID_2FEB&PID_0C15\\TS0042");
    hid_free_enum_list(list);
}

// Reads hex digits after the first "mi_". "mi_0a" gives 10. "mi_02&mi_03" gives 2, because the
// first one wins. A path with no "mi_", with none after "mi_", or with "zz" after it gives -1.
TEST(HidInterfaceNumber, IsTheHexNumberAfterTheFirstMi) {
    struct Case {
        const char* path;
        int number;
    };
    for (const Case& c :
         {Case{"\\\\?\\hid#vid_2feb&pid_0a15&mi_01#7&1&0&0000#{4d1e}", 1},
          Case{"\\\\?\\hid#vid_2feb&pid_0a15&mi_0a&col02#x", 10},
          Case{"\\\\?\\hid#vid_2feb&pid_0a15&mi_02&mi_03#x", 2}, Case{"\\\\?\\hid#vid_2feb&pid_0a15#x", -1},
          Case{"\\\\?\\hid#vid_1&mi_#x", -1}, Case{"\\\\?\\hid#vid_1&mi_zz#x", -1}}) {
        EXPECT_EQ(hid_interface_number(c.path), c.number) << c.path;
    }
}

TEST_F(HidDevices, FeatureFailuresAreLoggedAndStored) {
    pc.plugTouchScreen();
    struct Case {
        uint8_t failing;
        const char* line;
    };
    for (const Case& c : {Case{TOUCH_FEATURE_VERSION, "get touch firmware version failed\n"},
                          Case{TOUCH_FEATURE_STATE, "get touch device state failed\n"},
                          Case{TOUCH_FEATURE_FLAGS, "send touch feature report failed\n"}}) {
        SCOPED_TRACE(c.line);
        // Makes only the named feature request fail. The device is still opened, and the failure
        // is logged and stored on it.
        pc.touchScreen().failFeature(c.failing);
        DeviceService state;
        state.digitizerConfig.touchFlags = 7;
        refreshHidDevices(state);
        ASSERT_NE(state.touchDevice, nullptr);
        EXPECT_THAT(log(), HasSubstr(c.line));
        EXPECT_NE(state.touchDevice->lastError, 0u);
        EXPECT_NE(state.touchDevice->lastErrorText, nullptr);
        if (c.failing == TOUCH_FEATURE_FLAGS) {
            // Once the flags write fails, a later send reports -1.
            EXPECT_EQ(sendTouchScreenFlags(state, 7, 4), -1);
        }
    }
    // failFeature(0) here so the sends below succeed.
    pc.touchScreen().failFeature(0);
    // A null device sends nothing and returns 0.
    EXPECT_EQ(sendTouchFlags(nullptr, 7, 4), 0);
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    refreshHidDevices(state);
    // Only the low byte of each argument counts.
    EXPECT_EQ(sendTouchScreenFlags(state, 0x107, 0x104), 2);
    EXPECT_EQ(pc.touchScreen().flags(), 0x07);
    EXPECT_EQ(sendTouchScreenFlags(state, 0x02, 0x04), 2);
    EXPECT_EQ(pc.touchScreen().flags(), 0x02);
}

TEST_F(HidDevices, FailedForwardingOffIsLoggedAsAnError) {
    const int device = pc.plugTablet();
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    refreshHidDevices(state);
    ASSERT_NE(state.digitizerDevice, nullptr);
    // Reads the log now so out holds only what follows.
    log();
    // Unplugging while the device is still open makes the next write fail.
    pc.unplug(device);
    setPenReportEnabled(state, 0);
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("pen report disabled failed, error("));
    EXPECT_THAT(out, Not(HasSubstr("pen report disabled\n")));
    EXPECT_NE(state.digitizerDevice->lastError, 0u);
    closeDigitizer(state);
    // After closeDigitizer the call must find no digitizer and write nothing.
    setPenReportEnabled(state, 1); // no digitizer: nothing written, nothing crashes
    // Writing with no digitizer returns false.
    EXPECT_FALSE(writeDigitizerReport(state, cfgtest::commandFrame({0xEE, 0x02, 0x01}).data()));
}

TEST_F(HidDevices, WriteCompletesWhileAReadIsPendingOnTheSameHandle) {
    pc.plugTablet();
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    refreshHidDevices(state);
    pc.settle();
    HidDevice* d = state.digitizerDevice;
    ASSERT_NE(d, nullptr);
    // Drain what the start-up left on the control channel.
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(d->handle, d->readBuffer, d->inputReportLength, &n, &d->overlapped)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            break;
        }
    }
    // Marks the outstanding read the way the layer's own bookkeeping would.
    d->readPending = TRUE;
    // A relayed notification arrives on the control channel while this write is under way.
    EXPECT_TRUE(writeDigitizerReport(state, cfgtest::commandFrame({0xEE, 0x09, 0x02, 0x01, 0x01}).data()));
    pc.settle();
    DWORD n = 0;
    // Waits (bWait TRUE) for the pending read. It completes with the notification the write
    // triggered.
    ASSERT_TRUE(GetOverlappedResult(d->handle, &d->overlapped, &n, TRUE));
    // The read has completed, so the flag is cleared before the device is closed.
    d->readPending = FALSE;
    EXPECT_EQ(n, d->inputReportLength);
    EXPECT_EQ(d->readBuffer[0], 0xEE);
    EXPECT_EQ(d->readBuffer[1], 0x02) << "a notification";
    EXPECT_EQ(d->readBuffer[3], 0x01);
}

TEST_F(HidDevices, CloseCancelsThePendingReadBeforeFreeing) {
    pc.plugTouchScreen();
    HidEnumNode* list = hid_enum_devices();
    ASSERT_NE(list, nullptr);
    for (int round = 0; round < 3; ++round) {
        HidDevice* d = hid_open_device(list->path);
        ASSERT_NE(d, nullptr);
        DWORD n = 0;
        ASSERT_FALSE(ReadFile(d->handle, d->readBuffer, d->inputReportLength, &n, &d->overlapped));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        // Rounds 0 and 1 flag the read as pending and round 2 does not. The close must cancel the
        // read in all three.
        d->readPending = round != 2; // the close also sees an outstanding read the flag missed
        hid_close_device(d);
    }
    // The handle is gone: the collection opens again with its sharing rules.
    HidDevice* again = hid_open_device(list->path);
    EXPECT_NE(again, nullptr);
    hid_close_device(again);
    // Closing null must do nothing, and opening a path with no collection returns null.
    hid_close_device(nullptr);
    EXPECT_EQ(hid_open_device("\\\\?\\hid#nothing"), nullptr);
    hid_free_enum_list(list);
}

// The arrivals the window procedure was sent, copied during each call (the
// record is the system's only for that long).
std::vector<std::pair<WPARAM, std::string>> arrivals;

// Checks the record's type and copies dbcc_name into a std::string before returning.
// WM_DEVICECHANGE is answered TRUE, and every other message goes to DefWindowProcA.
LRESULT CALLBACK arrivalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DEVICECHANGE) {
        const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
        EXPECT_EQ(b->dbcc_devicetype, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE));
        arrivals.emplace_back(wParam, b->dbcc_name);
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(HidDevices, ArrivalIsSentToTheRegisteredWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = arrivalProc;
    wc.lpszClassName = "YarvoDeviceNotifyTest";
    RegisterClassA(&wc);
    // A window with style 0 is never shown but still receives messages.
    HWND window =
        CreateWindowExA(0, "YarvoDeviceNotifyTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // arrivals is global, so earlier contents are cleared before registering.
    arrivals.clear();
    HidDeviceState state;
    ASSERT_EQ(registerHidNotification(state, window), 1);
    EXPECT_THAT(log(), HasSubstr("register HID notification succeeded\n"));
    // The touch screen is plugged in after registration, so its arrival is reported to the window.
    pc.plugTouchScreen();
    MSG msg;
    // Expects FALSE: no message is posted. The arrival reaches arrivalProc as a sent message and
    // is recorded by the time this returns.
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].first, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_THAT(arrivals[0].second, testing::StartsWith("\\\\?\\hid#vid_2feb&pid_0c15"));
    // Unregistering clears hidNotification.
    unregisterHidNotification(state);
    EXPECT_EQ(state.hidNotification, nullptr);

    HidDeviceState other;
    // Registering with a null window fails and logs error 1400, the Win32 invalid window handle
    // error.
    EXPECT_EQ(registerHidNotification(other, nullptr), 0);
    EXPECT_THAT(log(), HasSubstr("register HID notification failed, error(1400)\n"));
    DestroyWindow(window);
}

// The layer over a small HID bus of the test's own, whose writes and feature
// answers can come back short.
class HidAnswers : public ::testing::Test {
  protected:
    // Fills the bus, installs it and opens its first collection. The tests change the bus's
    // answers through bus and read results from device.
    void SetUp() override {
        addTestCollections(bus);
        machine::setHidBus(&bus);
        device = hid_open_device(bus.collections[0].path.c_str());
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The device is closed while its bus is still installed, and only then is the bus removed.
        hid_close_device(device);
        machine::setHidBus(nullptr);
    }
    FakeHidBus bus;
    HidDevice* device = nullptr;
};

// A write that moved fewer bytes than the report fails with an error stored,
// as any failed write does.
TEST_F(HidAnswers, ShortWriteFailsWithAnError) {
    struct Case {
        size_t answered;
        bool ok;
        uint32_t error;
    };
    // The frame is 17 bytes, as the first case shows. Moving 16 or 0 bytes fails with
    // ERROR_WRITE_FAULT and error text.
    for (const Case& c :
         {Case{17, true, 0}, Case{16, false, ERROR_WRITE_FAULT}, Case{0, false, ERROR_WRITE_FAULT}}) {
        SCOPED_TRACE(c.answered);
        bus.writeAnswer = c.answered;
        // Reset per case, so an error from the case before cannot pass for this one's.
        device->lastError = 0;
        EXPECT_EQ(hid_write_report(device, cfgtest::commandFrame({0xEE, 0x02, 0x00}).data()), c.ok);
        EXPECT_EQ(device->lastError, c.error);
        EXPECT_EQ(device->lastErrorText != nullptr, !c.ok);
    }
}

// A feature answer of no byte is a failure, with an error stored.
TEST_F(HidAnswers, EmptyFeatureAnswerFails) {
    struct Case {
        std::vector<uint8_t> answer;
        int result;
        uint32_t error;
    };
    // A 3-byte answer returns 3 and fills the buffer after its first byte. An empty answer returns
    // -1 and stores ERROR_READ_FAULT.
    for (const Case& c : {Case{{0x09, 4, 5}, 3, 0}, Case{{}, -1, ERROR_READ_FAULT}}) {
        SCOPED_TRACE(c.answer.size());
        bus.featureAnswer = c.answer;
        device->lastError = 0;
        // The first byte names the feature report to read.
        uint8_t buffer[HID_FEATURE_READ_LENGTH] = {TOUCH_FEATURE_VERSION, 0, 0};
        EXPECT_EQ(hid_get_feature(device, buffer), c.result);
        EXPECT_EQ(device->lastError, c.error);
        if (c.result > 0) {
            EXPECT_EQ(buffer[1], 4);
            EXPECT_EQ(buffer[2], 5);
        }
    }
}

// A collection with no input report could never be read: the refresh does
// not open it, says which it was, and still opens the other device.
class HidCollections : public cfgtest::LoggedTest {};

TEST_F(HidCollections, OneWithoutInputReportsIsNotOpened) {
    FakeHidBus bus;
    addTestCollections(bus);
    machine::HidInterfaceInfo& digitizer = bus.collections[0];
    digitizer.vendorId = YARVO_DIGITIZER15_VENDOR_ID;
    digitizer.productId = YARVO_DIGITIZER15_PRODUCT_ID;
    // Collection 0 is made the digitizer but given no input report. Collection 1 is made the touch
    // screen.
    digitizer.inputReportLength = 0;
    machine::HidInterfaceInfo& touch = bus.collections[1];
    touch.vendorId = YARVO_TOUCHSCREEN_VENDOR_ID_1;
    touch.productId = YARVO_TOUCHSCREEN_PRODUCT_ID_1;
    machine::setHidBus(&bus);
    {
        DeviceService state;
        state.digitizerConfig.touchFlags = 7;
        // The touch screen alone is enough for the refresh to return 1.
        EXPECT_EQ(refreshHidDevices(state), 1);
        EXPECT_EQ(state.digitizerDevice, nullptr);
        EXPECT_EQ(state.digitizerModel, nullptr);
        EXPECT_NE(state.touchDevice, nullptr);
        const std::string out = log();
        EXPECT_THAT(out,
                    HasSubstr("HID collection " + digitizer.path + " has no input report, not opened\n"));
        EXPECT_THAT(out, Not(HasSubstr("found Yarvo 15-Inch Digitizer")));
        EXPECT_THAT(out, HasSubstr("found Yarvo 15-Inch Touch Screen\n"));
    }
    machine::setHidBus(nullptr);
}

TEST_F(HidDevices, DriverEnterWithoutAHubFailsAtTheOpen) {
    HidDeviceState state;
    // With no hub, driverEnter fails at opening the hub device.
    EXPECT_FALSE(driverEnter(state, 0));
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("setting driverEnter to 0\n"));
    // The path in this log line is empty, hence the two spaces. Error 3 is the Win32
    // path-not-found error.
    EXPECT_THAT(out, HasSubstr("open hub device  failed, error(3)\n"));
    EXPECT_THAT(out, HasSubstr("driverEnter 0, bret=0\n"));
}

TEST(HubDevicePath, IsBoundedByItsBuffer) {
    char path[16];
    // A length of -1 takes the whole name. The 4-character prefix plus 12 plus the terminator
    // needs 17 bytes, one more than the buffer holds, so the result is 0.
    EXPECT_EQ(hubDevicePath("USB#ROOT_HUB", -1, path, sizeof path), 0)
        << "16 bytes do not hold \\\\.\\ + 12 + 1";
    // 4 + 11 + 1 = 16 bytes fit exactly, so the result is 1.
    EXPECT_EQ(hubDevicePath("USB#ROOT_HU", -1, path, sizeof path), 1);
    EXPECT_STREQ(path, "\\\\.\\USB#ROOT_HU");
    // A length of 3 copies only the first 3 characters of the name.
    EXPECT_EQ(hubDevicePath("USB#ROOT_HUB", 3, path, sizeof path), 1);
    EXPECT_STREQ(path, "\\\\.\\USB");
    std::string longName(300, 'h');
    char hubPath[MAX_PATH];
    // A 300-character name cannot fit in MAX_PATH (260) bytes.
    EXPECT_EQ(hubDevicePath(longName.c_str(), -1, hubPath, sizeof hubPath), 0);
}

} // namespace
