// The HID access layer: listing the present HID interfaces, opening them for
// overlapped I/O, command reports and feature reports; the device tables of
// the digitizer and the touch screen; the device refresh and the arrival
// notification.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <atomic>

// ---- records -------------------------------------------------------------

#define HID_INSTANCE_ID_LENGTH 200

// One present HID interface; the list is in enumeration order and belongs to
// the caller (hid_free_enum_list).
struct HidEnumNode {
    char* path;
    char deviceInstanceId[HID_INSTANCE_ID_LENGTH];
    char parentInstanceId[HID_INSTANCE_ID_LENGTH];
    uint16_t vendorId;
    uint16_t productId;
    uint16_t release;
    uint16_t usagePage;
    uint16_t usage;
    int interfaceNumber;
    HidEnumNode* next;
};

struct HidIoRequest; // a write or feature request (hiddevices.cpp)

// One open HID collection.
struct HidDevice {
    HANDLE handle;
    uint32_t outputReportLength;
    uint32_t inputReportLength;
    WCHAR* lastErrorText; // LocalFree'd
    uint32_t lastError;
    BOOL readPending;      // set and cleared by the reader
    uint8_t* readBuffer;   // inputReportLength bytes
    OVERLAPPED overlapped; // of the reads; its event is auto-reset and owned here
    // The record of the last write or feature request once it has ended,
    // kept for the next one; null while a request uses it (a second writer
    // at that moment gets a record of its own).
    std::atomic<HidIoRequest*> spareRequest;
};

// ---- device tables ---------------------------------------------------------

#define MATCH_VENDOR_ID 0x1
#define MATCH_PRODUCT_ID 0x2
#define MATCH_USAGE_PAGE 0x4
#define MATCH_USAGE 0x8

struct DeviceMatch {
    uint32_t flags; // 0 ends a list
    uint16_t vendorId;
    uint16_t productId;
    uint16_t usagePage;
    uint16_t usage;
};

#define DIGITIZER_TABLET_MODE 0x1

struct PenState;

struct DigitizerModel {
    const char* name; // null ends the table
    const DeviceMatch* matches;
    int maxX;
    int maxY;
    int maxPressure;
    uint32_t flags;
    // Turns one pen packet into the pipeline's pen state (parsePenReport).
    int (*parser)(PenState* pen, const uint8_t* packet, size_t length);
};

struct TouchScreenModel {
    const char* name; // null ends the table
    const DeviceMatch* matches;
};

extern const DigitizerModel digitizerTable[];
extern const TouchScreenModel touchScreenTable[];

bool deviceMatchesNode(const DeviceMatch* matches, const HidEnumNode* node);
const DigitizerModel* findDigitizerModel(const HidEnumNode* node);
const TouchScreenModel* findTouchScreenModel(const HidEnumNode* node);

// ---- touch screen feature reports --------------------------------------------

#define TOUCH_FEATURE_VERSION 0x09
#define TOUCH_FEATURE_FLAGS 0x0B
#define TOUCH_FEATURE_STATE 0x0C
#define TOUCH_FLAG_TOUCH_OFF 0x1
#define TOUCH_FLAG_SINGLE_TOUCH_OFF 0x2
#define TOUCH_FLAG_PEN_PRIORITY 0x4

// ---- the layer -------------------------------------------------------------------

#define HID_COMMAND_REPORT_LENGTH 17
#define HID_FEATURE_READ_LENGTH 3

// A write or feature request still pending after HID_IO_TIMEOUT_MS is
// cancelled; a cancelled request (or a closed device's read) still pending
// HID_CANCEL_TIMEOUT_MS later is left behind, its buffer, OVERLAPPED and
// event never freed (the device may still write into them).
#define HID_IO_TIMEOUT_MS 3000
#define HID_CANCEL_TIMEOUT_MS 1000

HidEnumNode* hid_enum_devices(void);
void hid_free_enum_list(HidEnumNode* list);
// The hexadecimal number after the first "&mi_" of a path; -1 without one.
int hid_interface_number(const char* path);

HidDevice* hid_open_device(const char* path);
// True when the whole report was written; a failure, a short write or a
// time-out stores its error.
bool hid_write_report(HidDevice* device, const uint8_t report[HID_COMMAND_REPORT_LENGTH]);
// The number of bytes answered (at least 1), or -1 with the error stored.
int hid_get_feature(HidDevice* device, uint8_t buffer[HID_FEATURE_READ_LENGTH]);
void hid_store_error(HidDevice* device);
// Cancels the outstanding read and waits until it has completed before it
// frees the buffer, the OVERLAPPED and its event (or leaves them behind when
// the cancelled read does not complete in time).
void hid_close_device(HidDevice* device);

// ---- the devices the tool uses -------------------------------------------------------

// The digitizer and the touch screen with what the refresh learnt of them, and
// the hub under the digitizer. The main window owns one. Three threads write
// to the devices (the device worker, the script's GUI thread, the FOX
// thread): every check of a device and the write to it, and every close, run
// under `lock`, so that no write reaches a device being closed.
struct HidDeviceState {
    HidDeviceState();
    ~HidDeviceState(); // unregisters the notification, closes both devices
    HidDeviceState(const HidDeviceState&) = delete;
    HidDeviceState& operator=(const HidDeviceState&) = delete;

    CRITICAL_SECTION lock;
    const DigitizerModel* digitizerModel;
    HidDevice* digitizerDevice;
    const TouchScreenModel* touchModel;
    HidDevice* touchDevice;
    uint8_t touchFirmwareMajor;
    uint8_t touchFirmwareMinor;
    uint8_t touchPresent;
    uint8_t cipherChipPresent;
    char hubPath[MAX_PATH];
    ULONG hubPort;
    HDEVNOTIFY hidNotification;
};

// The device refresh: fills the empty roles and sends the start-up commands to
// the devices it opened. 1 when this call opened a digitizer or a touch
// screen, else 0. The touch flags must be those of the digitizer
// configuration in force: the device service calls it through
// refreshHidDevices (deviceservice.h).
int refreshHidDeviceRoles(HidDeviceState& state, uint32_t touchFlags, uint32_t dynamicTouchFlags);
// 1 when registered (the handle is kept in the state), 0 on failure.
int registerHidNotification(HidDeviceState& state, HWND window);
void unregisterHidNotification(HidDeviceState& state);
// Writes EE 02 flag to the digitizer, if one is open.
void setPenReportEnabled(HidDeviceState& state, int enabled);
// 0 when the device is null, 2 when sent, -1 on failure.
int sendTouchFlags(HidDevice* device, uint32_t touchFlags, uint32_t dynamicTouchFlags);
// sendTouchFlags on the state's touch screen, under the lock.
int sendTouchScreenFlags(HidDeviceState& state, uint32_t touchFlags, uint32_t dynamicTouchFlags);
// hid_write_report on the state's digitizer, under the lock; false when none is open.
bool writeDigitizerReport(HidDeviceState& state, const uint8_t report[HID_COMMAND_REPORT_LENGTH]);
// Close one role (device and model), under the lock.
void closeDigitizer(HidDeviceState& state);
void closeTouchScreen(HidDeviceState& state);
