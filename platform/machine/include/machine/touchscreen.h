// The simulated 15-inch touch screen: a USB HID device whose vendor
// collection (usage page 0xFF02, usage 0) carries the feature reports the
// configuration tool exchanges with it: 0x09 firmware version and 0x0C state
// (get), 0x0B touch flags (set). It reports one of its two identities. It is
// plugged into the HID class with HidUsbStack::loader().
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "standin/usb_device.h"

namespace machine {

class TouchScreen : public standin::UsbDevice {
  public:
    static constexpr uint8_t kInterruptEndpoint = 0x81;
    static constexpr uint8_t kVersionReport = 0x09;
    static constexpr uint8_t kFlagsReport = 0x0B;
    static constexpr uint8_t kStateReport = 0x0C;

    // identity 1 or 2: the first or second vendor and product pair.
    explicit TouchScreen(int identity = 1, std::string serial = "TS000001");
    ~TouchScreen() override;

    uint16_t vendorId() const;
    uint16_t productId() const;

    void setFirmware(uint8_t major, uint8_t minor);
    void setState(uint8_t touchPanel, uint8_t cipherChip);
    // Feature reports with this ID are refused (stall) while set; 0 clears.
    void failFeature(uint8_t reportId);
    // Every feature request in order: "get 09", "set 0B 03", ...
    std::vector<std::string> requests() const;
    // The flags byte of the last 0x0B report, or -1.
    int flags() const;

    // standin::UsbDevice
    std::array<uint8_t, 18> deviceDescriptor() const override;
    std::vector<standin::UsbInterfaceInfo> interfaces() const override;
    std::string portName() const override { return serial_; }
    NTSTATUS controlTransfer(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length,
                             uint64_t timeoutMs, size_t* transferred) override;
    void submitIn(uint8_t endpoint, size_t length, standin::UsbInCompletion done) override;
    void abortEndpoint(uint8_t endpoint) override;

    // The report descriptor of its one interface.
    static const std::vector<uint8_t>& reportDescriptor();

  private:
    struct PendingIn {
        size_t length;
        standin::UsbInCompletion done;
    };
    const int identity_;
    const std::string serial_;
    mutable std::mutex mutex_;
    std::deque<PendingIn> reads_;
    uint8_t major_ = 1, minor_ = 0;
    uint8_t panel_ = 1, cipher_ = 1;
    uint8_t failing_ = 0;
    int flags_ = -1;
    std::vector<std::string> requests_;
    bool destroying_ = false;
};

} // namespace machine
