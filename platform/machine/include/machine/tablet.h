// The simulated tablet: a USB device with one configuration, one interface
// and an interrupt-in pipe 0, in both models (8-byte pen packets; 10-byte
// ones with tilt). It plays pen and button packets from code or from a stroke
// script, answers class requests (the mode-switch feature report) and string
// descriptor requests (the driver-mode strings), and records what the host
// sent it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "standin/usb_device.h"

namespace machine {

enum class TabletModel { Digitizer15, TiltDigitizer };

class Tablet : public standin::UsbDevice {
public:
    static constexpr uint8_t kInterruptEndpoint = 0x81;
    static constexpr uint16_t kMaxPacketSize = 64;

    explicit Tablet(TabletModel model, std::string serial = "YV000001");
    ~Tablet() override;

    TabletModel model() const { return model_; }
    uint16_t vendorId() const;
    uint16_t productId() const;
    // 8 or 10.
    size_t penPacketLength() const;

    struct Pen {
        uint8_t status = 0; // PenStatus bits
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t pressure = 0;
        int8_t tiltX = 0; // sent by the tilt-capable model only
        int8_t tiltY = 0;
    };
    // Each returns false when the host has no read pending (the packet is
    // lost, as on the wire) or the packet does not fit a transfer.
    bool playPen(const Pen& pen);
    bool playButtons(uint8_t wheelFirst, uint8_t wheelSecond, uint8_t sideButton, uint8_t tabletButtons);
    bool playRaw(const std::vector<uint8_t>& packet);

    // A stroke script, one command a line ('#' starts a comment):
    //   pen X Y PRESSURE [tip] [barrel] [eraser] [invert] [button3] [out] [tilt TX TY]
    //   line X0 Y0 X1 Y1 PRESSURE STEPS      (tip down, in range)
    //   buttons [up] [down] [side] [tablet MASK]
    //   raw HEX...
    //   wait MS                               (machine time)
    // Returns the number of packets played; on a syntax error, -1 and a message.
    int playScript(const std::string& script, std::string* error = nullptr);

    uint64_t lostPackets() const;
    size_t pendingReads() const;
    // Data stages of the SET_REPORT feature requests received, in order.
    std::vector<std::vector<uint8_t>> featureReports() const;
    // TABLET_MODE_ON / TABLET_MODE_OFF of the last mode switch, or 0.
    uint8_t mode() const;
    bool driverMode() const;
    uint8_t configuration() const;
    // An unresponsive tablet answers no control transfer until it recovers
    // or the transfer times out.
    void setUnresponsive(bool unresponsive);
    // Control transfers waiting for an answer now.
    size_t waitingTransfers() const;
    // Every control transfer that reached the tablet, in order: its setup
    // packet, and the data stage of a host-to-device transfer.
    struct ControlRequest {
        standin::UsbSetupPacket setup;
        std::vector<uint8_t> data;
    };
    std::vector<ControlRequest> controlRequests() const;
    // The most control transfers the tablet was handling at one time.
    size_t peakTransfers() const { return peakTransfers_.load(); }

    // Errors on the interrupt-in endpoint, as the host's USB stack reports
    // them. A transaction error ends the oldest pending read with `status`;
    // false when none is pending.
    bool failRead(NTSTATUS status = STATUS_UNSUCCESSFUL);
    // A stall: the endpoint halts. Every pending read, and every read sent
    // until the host clears the halt (CLEAR_FEATURE ENDPOINT_HALT, which a
    // pipe reset sends), ends with STATUS_UNSUCCESSFUL; packets are lost.
    void stallInterruptEndpoint();
    bool halted() const;
    // CLEAR_FEATURE(ENDPOINT_HALT) requests received for the endpoint.
    size_t clearedHalts() const;

    // standin::UsbDevice
    std::array<uint8_t, 18> deviceDescriptor() const override;
    std::vector<standin::UsbInterfaceInfo> interfaces() const override;
    std::string portName() const override { return serial_; }
    NTSTATUS controlTransfer(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length, uint64_t timeoutMs,
                             size_t* transferred) override;
    void submitIn(uint8_t endpoint, size_t length, standin::UsbInCompletion done) override;
    void abortEndpoint(uint8_t endpoint) override;

private:
    struct PendingIn {
        size_t length;
        standin::UsbInCompletion done;
    };
    NTSTATUS answerControl(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length, size_t* transferred);

    const TabletModel model_;
    const std::string serial_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PendingIn> reads_;
    uint64_t lost_ = 0;
    std::vector<std::vector<uint8_t>> features_;
    uint8_t mode_ = 0;
    bool driverMode_ = false;
    uint8_t configuration_ = 0;
    bool unresponsive_ = false;
    bool halted_ = false;
    size_t clearedHalts_ = 0;
    size_t waiting_ = 0;
    std::vector<ControlRequest> controlRequests_;
    std::atomic<size_t> inFlight_{0};
    std::atomic<size_t> peakTransfers_{0};
    bool destroying_ = false;
};

} // namespace machine
