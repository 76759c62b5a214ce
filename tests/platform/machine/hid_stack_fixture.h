// The HID class over a stand-in stack of the tests' own (no framework): the
// minidriver answers the class's descriptor and attribute requests and keeps
// its reads until the test answers them or their sender cancels them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "machine/hid_class.h"
#include "machine/tablet.h"
#include "standin/hid_minidriver.h"

namespace machinetest {

using Bytes = std::vector<uint8_t>;

// One vendor collection (input and output report 5, 4 bytes) and one
// keyboard collection (report 3, 2 bytes).
inline const Bytes kDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x03, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0, 0x05, 0x01, 0x09, 0x06, 0xA1,
    0x01, 0x85, 0x03, 0x05, 0x07, 0x19, 0x00, 0x29, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0,
};

// Reads a minidriver was already finishing when their sender cancelled
// them: each completes, cancelled, a little later on a thread of its own.
struct LateCancels {
    std::atomic<bool> on{false};
    std::atomic<int> unfinished{0};
    std::vector<std::thread> threads;

    void finishLater(standin::IoCompletion done) {
        ++unfinished;
        threads.emplace_back([this, done = std::move(done)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // long enough to be seen
            --unfinished; // before the completion, which the sender may be waiting for
            done(STATUS_CANCELLED, 0);
        });
    }
    void join() {
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
    ~LateCancels() { join(); }
};

struct FakeStack : standin::DeviceStack {
    struct Read {
        uint8_t* buffer;
        size_t length;
        standin::IoCompletion done;
        std::shared_ptr<standin::IoCancel> cancel;
    };
    const Bytes* descriptor = &kDescriptor;
    std::deque<Read>* reads = nullptr;
    std::vector<Bytes>* writes = nullptr;
    size_t* readsAtRemove = nullptr;
    LateCancels* late = nullptr;
    // The late reads still unfinished when the device last went off
    // (stop, D3 or removal).
    int* unfinishedAtOff = nullptr;

    NTSTATUS start() override { return STATUS_SUCCESS; }
    NTSTATUS stop() override {
        wentOff();
        return STATUS_SUCCESS;
    }
    NTSTATUS setPowerD0(bool d0) override {
        if (!d0)
            wentOff();
        return STATUS_SUCCESS;
    }
    void remove() override {
        wentOff();
        *readsAtRemove = reads->size();
        auto pending = std::move(*reads);
        reads->clear();
        for (auto& r : pending)
            r.done(STATUS_CANCELLED, 0);
    }
    void wentOff() {
        if (late != nullptr && unfinishedAtOff != nullptr)
            *unfinishedAtOff = late->unfinished;
    }
    void internalDeviceControl(uint32_t code, void*, size_t, void* userBuffer, size_t outputLength,
                               standin::IoCompletion done,
                               std::shared_ptr<standin::IoCancel> cancel) override {
        switch (code) {
        case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
            HID_DESCRIPTOR d{9, 0x21, 0x0111, 0, 1, {{0x22, uint16_t(descriptor->size())}}};
            std::memcpy(userBuffer, &d, sizeof d);
            return done(STATUS_SUCCESS, sizeof d);
        }
        case IOCTL_HID_GET_REPORT_DESCRIPTOR:
            std::memcpy(userBuffer, descriptor->data(), descriptor->size());
            return done(STATUS_SUCCESS, descriptor->size());
        case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
            HID_DEVICE_ATTRIBUTES a{sizeof a, 0x1234, 0xABCD, 0x0100, {}};
            std::memcpy(userBuffer, &a, sizeof a);
            return done(STATUS_SUCCESS, sizeof a);
        }
        case IOCTL_HID_READ_REPORT:
            if (cancel && !cancel->setRoutine([this, token = cancel.get()] { cancelRead(token); }))
                return done(STATUS_CANCELLED, 0);
            reads->push_back(Read{static_cast<uint8_t*>(userBuffer), outputLength, std::move(done), cancel});
            return;
        case IOCTL_HID_WRITE_REPORT: {
            auto* p = static_cast<HID_XFER_PACKET*>(userBuffer);
            writes->push_back(Bytes(p->reportBuffer, p->reportBuffer + p->reportBufferLen));
            return done(STATUS_SUCCESS, p->reportBufferLen);
        }
        default:
            return done(STATUS_NOT_SUPPORTED, 0);
        }
    }
    void cancelRead(const standin::IoCancel* token) {
        for (auto it = reads->begin(); it != reads->end(); ++it) {
            if (it->cancel.get() == token) {
                auto done = std::move(it->done);
                reads->erase(it);
                if (late != nullptr && late->on)
                    late->finishLater(std::move(done));
                else
                    done(STATUS_CANCELLED, 0);
                return;
            }
        }
    }
};

// The HID class with one device over a FakeStack.
class HidClassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cookie = hid.addListener([this](const machine::HidInterfaceInfo& info, bool arrived) {
            events.push_back((arrived ? "+" : "-") + info.path);
        });
        ASSERT_EQ(hid.plugIn(usb, loader(&kDescriptor), &device), STATUS_SUCCESS);
        ASSERT_EQ(hid.interfacesOf(device).size(), 2u);
        vendor = hid.interfacesOf(device)[0];
    }
    // Late completions reach the class: it is still there.
    void TearDown() override { late.join(); }

    // Loads a FakeStack whose minidriver declares `descriptor`.
    standin::DeviceStackLoader loader(const Bytes* descriptor) {
        return [this, descriptor](standin::UsbDevice&, std::unique_ptr<standin::DeviceStack>& stack) {
            auto s = std::make_unique<FakeStack>();
            s->descriptor = descriptor;
            s->reads = &reads;
            s->writes = &writes;
            s->readsAtRemove = &readsAtRemove;
            s->late = &late;
            s->unfinishedAtOff = &unfinishedAtOff;
            stack = std::move(s);
            return STATUS_SUCCESS;
        };
    }

    // Answers the oldest read the HID class keeps down the stack.
    void deliver(const Bytes& report) {
        ASSERT_FALSE(reads.empty());
        auto r = std::move(reads.front());
        reads.pop_front();
        if (r.cancel)
            r.cancel->clearRoutine();
        std::memcpy(r.buffer, report.data(), report.size());
        r.done(STATUS_SUCCESS, report.size());
    }

    // Declared first: the stack still reports to it while the class goes.
    LateCancels late;
    int unfinishedAtOff = -1;
    std::deque<FakeStack::Read> reads;
    std::vector<Bytes> writes;
    size_t readsAtRemove = 0;
    std::vector<std::string> events;
    machine::Tablet usb{machine::TabletModel::Digitizer15, "SER42"};
    machine::HidClass hid;
    int device = 0;
    int cookie = 0;
    machine::HidInterfaceInfo vendor;
};

} // namespace machinetest
