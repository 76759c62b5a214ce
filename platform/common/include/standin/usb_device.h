// What a USB target of the kernel stand-in talks to: one USB device in one
// configuration, as its hub presents it. platform/machine implements it (the
// tablet, the touch screen); platform/kmdf uses it (USB target devices, pipes,
// the bus device under every driver stack). Neither layer depends on the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <ntstatus.h>

namespace standin {

// Setup packet of a control transfer (USB 2.0, section 9.3).
struct UsbSetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

// Transfer types of bmAttributes bits 0..1 of an endpoint descriptor.
enum : uint8_t { kUsbControl = 0, kUsbIsochronous = 1, kUsbBulk = 2, kUsbInterrupt = 3 };

struct UsbEndpointInfo {
    uint8_t address = 0;    // bit 7 set for IN
    uint8_t attributes = 0; // transfer type in bits 0..1
    uint16_t maxPacketSize = 0;
    uint8_t interval = 0;
};

struct UsbInterfaceInfo {
    uint8_t number = 0;
    uint8_t alternateSetting = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    std::vector<UsbEndpointInfo> endpoints;
};

// Completion of an IN transfer: called exactly once, on any thread, never
// while the device holds a lock of its own.
using UsbInCompletion = std::function<void(NTSTATUS status, const uint8_t* data, size_t length)>;

class UsbDevice {
public:
    static constexpr uint64_t kNoTimeout = UINT64_MAX;

    virtual ~UsbDevice() = default;

    // The 18-byte device descriptor.
    virtual std::array<uint8_t, 18> deviceDescriptor() const = 0;
    // The interfaces of its one configuration.
    virtual std::vector<UsbInterfaceInfo> interfaces() const = 0;
    // A short name for the hub port (e.g. the serial number), unique per device.
    virtual std::string portName() const = 0;

    // A control transfer on the default pipe. `data` holds wLength bytes.
    // Fails with STATUS_IO_TIMEOUT when the device does not answer within
    // `timeoutMs` of machine time.
    virtual NTSTATUS controlTransfer(const UsbSetupPacket& setup, uint8_t* data, size_t length, uint64_t timeoutMs,
                                     size_t* transferred) = 0;

    // Queues an IN transfer of up to `length` bytes on an endpoint.
    virtual void submitIn(uint8_t endpoint, size_t length, UsbInCompletion done) = 0;
    // Completes every queued IN transfer of the endpoint with STATUS_CANCELLED
    // before it returns.
    virtual void abortEndpoint(uint8_t endpoint) = 0;
};

} // namespace standin
