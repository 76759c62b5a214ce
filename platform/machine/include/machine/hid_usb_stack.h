// A plain HID-over-USB minidriver stack for HID devices that load no filter
// of ours (the touch screen): it answers the HID class's internal requests
// with the requests of the USB HID class specification (HID 1.11, section 7)
// sent to the device's default pipe, and keeps input reads on the device's
// interrupt-in endpoint. No framework: it implements standin::DeviceStack
// directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "standin/device_stack.h"

namespace machine {

class HidUsbStack : public standin::DeviceStack {
  public:
    // Control transfers time out after this much machine time.
    static constexpr uint64_t kControlTimeoutMs = 5000;

    explicit HidUsbStack(standin::UsbDevice& usb);
    ~HidUsbStack() override;

    // The loader that the HID class takes for such devices.
    static standin::DeviceStackLoader loader();

    NTSTATUS start() override;
    NTSTATUS stop() override;
    NTSTATUS setPowerD0(bool d0) override;
    void remove() override;
    void internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                               size_t outputLength, standin::IoCompletion done,
                               std::shared_ptr<standin::IoCancel> cancel = nullptr) override;

  private:
    NTSTATUS classRequest(uint8_t requestType, uint8_t request, uint16_t value, uint8_t* data, size_t length,
                          size_t* transferred);

    standin::UsbDevice& usb_;
    uint8_t interface_ = 0;
    uint8_t inEndpoint_ = 0;
    std::vector<uint8_t> hidDescriptor_;
    std::vector<uint8_t> reportDescriptor_;
    std::mutex mutex_;
    bool started_ = false;
    bool removed_ = false;
};

} // namespace machine
