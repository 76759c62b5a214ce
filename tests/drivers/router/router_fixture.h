// The router on the simulated PC: a tablet, the framework host with the
// router loaded, and the HID class on top. DPCs and work items run when the
// test pumps them; verifier reports fail the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <kmdf/runtime.h>
#include <machine/clock.h>
#include <machine/hid_class.h>
#include <machine/tablet.h>

#include "router.h"

namespace routertest {

using Bytes = std::vector<uint8_t>;

// Builds a zero-filled VENDOR_REPORT_LENGTH report with id, command and parameter at bytes 0 to 2
// and data from byte 3, cut off at COMMAND_DATA_LENGTH; for example, command(0xEE, 10, 1, {1})
// starts EE 0A 01 01 and the rest is zero.
inline Bytes command(uint8_t reportId, uint8_t cmd, uint8_t param, const Bytes& data = {})
{
    Bytes report(VENDOR_REPORT_LENGTH, 0);
    report[0] = reportId;
    report[1] = cmd;
    report[2] = param;
    for (size_t i = 0; i < data.size() && i < COMMAND_DATA_LENGTH; ++i)
        report[3 + i] = data[i];
    return report;
}

// A raw tablet packet: 0x01, status, then x, y and pressure low byte first, 8 bytes in all; only a
// length of 10 or more appends tiltX and tiltY, so x = 100 gives bytes 64 00.
inline Bytes penPacket(uint8_t status, uint16_t x, uint16_t y, uint16_t pressure, size_t length = 8,
                       int8_t tiltX = 0, int8_t tiltY = 0)
{
    Bytes p = {0x01, status, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(pressure),
               uint8_t(pressure >> 8)};
    if (length >= 10) {
        p.push_back(uint8_t(tiltX));
        p.push_back(uint8_t(tiltY));
    }
    return p;
}

// Reads a little-endian 16-bit value; b must hold at least at + 2 bytes.
inline uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Every report a channel has buffered, oldest first.
inline std::vector<Bytes> drainHandle(machine::HidHandle& handle)
{
    std::vector<Bytes> out;
    for (;;) {
        Bytes buffer(VENDOR_REPORT_LENGTH, 0);
        bool completed = false;
        NTSTATUS result = STATUS_PENDING;
        size_t length = 0;
        handle.startRead(buffer.data(), buffer.size(), [&](NTSTATUS status, size_t n) {
            completed = true;
            result = status;
            length = n;
        });
        // A read that does not complete at once means nothing is buffered; it is cancelled so no
        // read stays pending on the handle after the drain.
        if (!completed) {
            handle.cancelIo();
            return out;
        }
        // A failed read also ends the drain, keeping what was read so far.
        if (result != STATUS_SUCCESS)
            return out;
        // Each buffer is trimmed to the length the read returned.
        buffer.resize(length);
        out.push_back(buffer);
    }
}

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Verifier reports become test failures; with manual dispatch, DPCs and work items run
        // only when the test calls kmdf::pump().
        kmdf::setVerifierHandler([](const std::string& message) { ADD_FAILURE() << message; });
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        machine::Clock::instance().useManualTime(true);
        ASSERT_EQ(host_.load(), STATUS_SUCCESS);
    }

    void TearDown() override
    {
        // The handles are closed before the HID class removes the device, and the device goes
        // before unload, so the live counts checked below can reach zero.
        control_.reset();
        wintab_.reset();
        hid_.reset();
        host_.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::livePoolAllocationCount(), 0u);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
        kmdf::setVerifierHandler(nullptr);
    }

    // Plugs a tablet in and opens both vendor channels.
    void plug(machine::TabletModel model = machine::TabletModel::TiltDigitizer, bool holdReads = false)
    {
        // plug leaves extension_ null until the loader's addDevice succeeds; the loader takes the
        // extension from the new stack's device.
        tablet_ = std::make_unique<machine::Tablet>(model);
        hid_ = std::make_unique<machine::HidClass>();
        machine::HidClass::PlugOptions options;
        options.holdReads = holdReads;
        auto loader = [this](standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack) {
            NTSTATUS status = host_.addDevice(usb, stack);
            if (NT_SUCCESS(status))
                extension_ = GetDeviceExtension(kmdf::DriverHost::deviceOf(*stack));
            return status;
        };
        // An ASSERT in a void function returns early, so on failure both channels stay null.
        ASSERT_EQ(hid_->plugIn(*tablet_, loader, &device_, options), STATUS_SUCCESS);
        control_ = openChannel(CONTROL_CHANNEL_USAGE_PAGE);
        wintab_ = openChannel(WINTAB_CHANNEL_USAGE_PAGE);
        ASSERT_TRUE(control_ && wintab_);
    }

    std::unique_ptr<machine::HidHandle> openChannel(uint16_t usagePage)
    {
        for (const auto& info : hid_->interfacesOf(device_)) {
            // Needs both the usage page and VENDOR_CHANNEL_USAGE; null when no interface matches,
            // and whatever open set when it fails.
            if (info.usagePage == usagePage && info.usage == VENDOR_CHANNEL_USAGE) {
                std::unique_ptr<machine::HidHandle> h;
                EXPECT_EQ(hid_->open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite,
                                     machine::kHidShareRead | machine::kHidShareWrite, h),
                          STATUS_SUCCESS);
                return h;
            }
        }
        return nullptr;
    }

    PDEVICE_EXTENSION extension() { return extension_; }

    // Writes one report on a channel and runs what it scheduled.
    NTSTATUS write(machine::HidHandle& handle, const Bytes& report)
    {
        // Stays STATUS_PENDING if the write has not completed by the end of the pump.
        NTSTATUS result = STATUS_PENDING;
        handle.startWrite(report.data(), report.size(), [&](NTSTATUS status, size_t) { result = status; });
        kmdf::pump();
        return result;
    }
    NTSTATUS control(const Bytes& report) { return write(*control_, report); }

    static std::vector<Bytes> drain(machine::HidHandle& handle) { return drainHandle(handle); }
    std::vector<Bytes> controlFrames() { return drain(*control_); }

    // Plays a raw packet and runs the delivery.
    bool play(const Bytes& packet)
    {
        bool ok = tablet_->playRaw(packet);
        kmdf::pump();
        return ok;
    }

    std::vector<machine::WindowsInput> windows() { return hid_->windowsInput(); }

    // A read of `length` bytes sent by the test: status, report.
    struct ReadResult {
        bool completed = false;
        NTSTATUS status = STATUS_PENDING;
        Bytes report;
    };
    // The result and the buffer are shared with the completion, so a read that completes after
    // this returns (reads held back) still has its storage; completed stays false until then.
    std::shared_ptr<ReadResult> sendRead(size_t length)
    {
        auto r = std::make_shared<ReadResult>();
        auto buffer = std::make_shared<Bytes>(length, 0);
        hid_->sendRead(device_, buffer->data(), buffer->size(), [r, buffer](NTSTATUS status, size_t n) {
            r->completed = true;
            r->status = status;
            // Only the n bytes the read returned are copied.
            r->report.assign(buffer->begin(), buffer->begin() + static_cast<long>(n));
        });
        kmdf::pump();
        return r;
    }

    std::unique_ptr<machine::Tablet> tablet_;
    // Bound to the router's driver entry here; SetUp loads it and TearDown unloads it.
    kmdf::DriverHost host_{RouterDriverEntry, "padrelay"};
    std::unique_ptr<machine::HidClass> hid_;
    int device_ = 0;
    std::unique_ptr<machine::HidHandle> control_;
    std::unique_ptr<machine::HidHandle> wintab_;
    PDEVICE_EXTENSION extension_ = nullptr;
};

} // namespace routertest
