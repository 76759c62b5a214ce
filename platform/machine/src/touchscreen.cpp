/*
 * Models a USB HID touch screen with one of two vendor and product identities. It serves its
 * device, HID and report descriptors and answers feature-report requests from values that callers
 * set. GET_REPORT answers the version and state reports from setFirmware and setState. SET_REPORT
 * of the flags report stores one byte for flags(), and failFeature makes a chosen report id fail
 * both ways. Every feature request is logged as text in requests_. Interrupt-in reads are queued
 * and cancelled by abortEndpoint, which the destructor calls after refusing new reads.
 */
#include "machine/touchscreen.h"

#include <cstdio>
#include <cstring>

#include <yarvotablet.h>

namespace machine {
namespace {

// One vendor-defined application collection: a status input report and the
// three feature reports.
const std::vector<uint8_t> kReportDescriptor = {
    0x06, 0x02, 0xFF, // Usage Page (vendor 0xFF02)
    0x09, 0x00,       // Usage (0)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x85, 0x0A,       //   Report ID (0x0A): status
    0x95, 0x07,       //   Report Count (7)
    0x09, 0x01,       //   Usage (1)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x85, 0x09,       //   Report ID (0x09): firmware version
    0x95, 0x02,       //   Report Count (2): major, minor
    0x09, 0x02,       //   Usage (2)
    0xB1, 0x02,       //   Feature (Data, Variable, Absolute)
    0x85, 0x0C,       //   Report ID (0x0C): state
    0x95, 0x02,       //   Report Count (2): touch panel, cipher chip
    0x09, 0x03,       //   Usage (3)
    0xB1, 0x02,       //   Feature (Data, Variable, Absolute)
    0x85, 0x0B,       //   Report ID (0x0B): flags
    0x95, 0x01,       //   Report Count (1)
    0x09, 0x04,       //   Usage (4)
    0xB1, 0x02,       //   Feature (Data, Variable, Absolute)
    0xC0,             // End Collection
};

std::string hexBytes(const char* verb, const uint8_t* data, size_t n) {
    // Builds the verb followed by each byte as a space and two uppercase hex digits, so verb set
    // with bytes 0B 01 gives "set 0B 01". The buffer b holds the space, the two digits and the
    // terminator.
    std::string out = verb;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, " %02X", data[i]);
        out += b;
    }
    return out;
}

} // namespace

TouchScreen::TouchScreen(int identity, std::string serial)
    : identity_(identity == 2 ? 2 : 1), serial_(std::move(serial)) {}

TouchScreen::~TouchScreen() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set before aborting, so a read submitted during teardown is refused and not left queued.
        destroying_ = true;
    }
    abortEndpoint(kInterruptEndpoint);
}

const std::vector<uint8_t>& TouchScreen::reportDescriptor() {
    return kReportDescriptor;
}

uint16_t TouchScreen::vendorId() const {
    return identity_ == 1 ? YARVO_TOUCHSCREEN_VENDOR_ID_1 : YARVO_TOUCHSCREEN_VENDOR_ID_2;
}

uint16_t TouchScreen::productId() const {
    return identity_ == 1 ? YARVO_TOUCHSCREEN_PRODUCT_ID_1 : YARVO_TOUCHSCREEN_PRODUCT_ID_2;
}

void TouchScreen::setFirmware(uint8_t major, uint8_t minor) {
    std::lock_guard<std::mutex> guard(mutex_);
    major_ = major;
    minor_ = minor;
}

void TouchScreen::setState(uint8_t touchPanel, uint8_t cipherChip) {
    std::lock_guard<std::mutex> guard(mutex_);
    panel_ = touchPanel;
    cipher_ = cipherChip;
}

void TouchScreen::failFeature(uint8_t reportId) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only one report id fails at a time, and a later call replaces it; it is checked for GET and
    // SET alike.
    failing_ = reportId;
}

std::vector<std::string> TouchScreen::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

int TouchScreen::flags() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return flags_;
}

std::array<uint8_t, 18> TouchScreen::deviceDescriptor() const {
    const uint16_t vid = vendorId();
    const uint16_t pid = productId();
    // Same 18-byte layout as the tablet's, with bcdDevice fixed at 0x0100 and string indexes 1 to
    // 3.
    return {18,
            0x01,
            0x00,
            0x02,
            0x00,
            0x00,
            0x00,
            64,
            static_cast<uint8_t>(vid & 0xFF),
            static_cast<uint8_t>(vid >> 8),
            static_cast<uint8_t>(pid & 0xFF),
            static_cast<uint8_t>(pid >> 8),
            0x00,
            0x01,
            1,
            2,
            3,
            1};
}

std::vector<standin::UsbInterfaceInfo> TouchScreen::interfaces() const {
    standin::UsbInterfaceInfo hid;
    hid.number = 0;
    hid.interfaceClass = 0x03;
    standin::UsbEndpointInfo in;
    in.address = kInterruptEndpoint;
    in.attributes = standin::kUsbInterrupt;
    // Eight bytes is enough for the status input report: one id byte plus seven data bytes.
    in.maxPacketSize = 8;
    in.interval = 4;
    hid.endpoints.push_back(in);
    return {hid};
}

NTSTATUS TouchScreen::controlTransfer(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length,
                                      uint64_t, size_t* transferred) {
    // The timeout parameter is unused, because every transfer is answered at once under the lock.
    if (transferred != nullptr)
        *transferred = 0;
    std::lock_guard<std::mutex> guard(mutex_);
    // Copies the smallest of the reply size, the buffer length and wLength.
    auto reply = [&](const uint8_t* bytes, size_t n) {
        if (n > length)
            n = length;
        if (n > setup.wLength)
            n = setup.wLength;
        if (n > 0)
            std::memcpy(data, bytes, n);
        if (transferred != nullptr)
            *transferred = n;
        return STATUS_SUCCESS;
    };
    // Taken from wValue for every request: descriptor type and index for GET_DESCRIPTOR, report
    // type and id for the report requests.
    const uint8_t type = static_cast<uint8_t>(setup.wValue >> 8);
    const uint8_t index = static_cast<uint8_t>(setup.wValue & 0xFF);
    if (setup.bmRequestType == 0x80 && setup.bRequest == 0x06 && type == 0x01) {
        auto d = deviceDescriptor();
        return reply(d.data(), d.size());
    }
    if (setup.bmRequestType == 0x81 && setup.bRequest == 0x06 && setup.wIndex == 0) {
        if (type == 0x21) {
            // One class descriptor of type 0x22 follows, whose length is the report descriptor's
            // size, low byte first.
            const uint8_t hid[9] = {9,
                                    0x21,
                                    0x11,
                                    0x01,
                                    0,
                                    1,
                                    0x22,
                                    static_cast<uint8_t>(kReportDescriptor.size()),
                                    static_cast<uint8_t>(kReportDescriptor.size() >> 8)};
            return reply(hid, sizeof hid);
        }
        if (type == 0x22)
            return reply(kReportDescriptor.data(), kReportDescriptor.size());
        return STATUS_UNSUCCESSFUL;
    }
    // GET_REPORT / SET_REPORT of a feature report on interface 0.
    if (setup.wIndex == 0 && type == 0x03 && data != nullptr && length > 0) {
        if (setup.bmRequestType == 0xA1 && setup.bRequest == 0x01) {
            // Logged before the failure checks, so failed requests also show in requests(); only
            // the id is logged, as in "get 09".
            requests_.push_back(hexBytes("get", &index, 1));
            if (index == failing_)
                return STATUS_UNSUCCESSFUL;
            if (index == kVersionReport) {
                // Each reply is the report id followed by two bytes; a buffer or wLength under 3
                // cuts it short.
                const uint8_t r[3] = {kVersionReport, major_, minor_};
                return reply(r, sizeof r);
            }
            if (index == kStateReport) {
                const uint8_t r[3] = {kStateReport, panel_, cipher_};
                return reply(r, sizeof r);
            }
            return STATUS_UNSUCCESSFUL;
        }
        if (setup.bmRequestType == 0x21 && setup.bRequest == 0x09) {
            requests_.push_back(hexBytes("set", data, length));
            // SET succeeds only for the flags report, with data[0] repeating the id and at least
            // one more byte. Only data[1] is kept, and the whole length counts as transferred.
            if (index == failing_ || index != kFlagsReport || length < 2 || data[0] != kFlagsReport)
                return STATUS_UNSUCCESSFUL;
            flags_ = data[1];
            if (transferred != nullptr)
                *transferred = length;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_UNSUCCESSFUL; // stall
}

void TouchScreen::submitIn(uint8_t endpoint, size_t length, standin::UsbInCompletion done) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // There is no halt state here: interrupt reads queue unless the device is being destroyed.
        // During destruction they get STATUS_DEVICE_NOT_CONNECTED, and other endpoints get
        // STATUS_INVALID_PARAMETER.
        if (endpoint == kInterruptEndpoint && !destroying_) {
            reads_.push_back(PendingIn{length, std::move(done)});
            return;
        }
    }
    done(endpoint == kInterruptEndpoint ? STATUS_DEVICE_NOT_CONNECTED : STATUS_INVALID_PARAMETER, nullptr, 0);
}

void TouchScreen::abortEndpoint(uint8_t endpoint) {
    if (endpoint != kInterruptEndpoint)
        return;
    std::deque<PendingIn> aborted;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The queue is swapped out under the lock and each read is cancelled outside it, so a
        // completion can call back into the device.
        aborted.swap(reads_);
    }
    for (auto& read : aborted)
        read.done(STATUS_CANCELLED, nullptr, 0);
}

} // namespace machine
