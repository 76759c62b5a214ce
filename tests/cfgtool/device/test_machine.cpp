/*
 * Simulates a PC for the tool's tests by loading the router driver and plugging simulated tablets,
 * a touch screen and a foreign tablet into a HID class. Each tablet's stack is wrapped in
 * RecordingStack, which copies every report written down it, with its real time, into the shared
 * Impl under a mutex. It then runs an optional hook outside that lock before passing the request
 * on. holdRouterWrite uses that hook to block the first matching writer on a condition variable
 * until releaseRouterWrite. The destructor releases any such writer, unplugs everything, unloads
 * the driver and fails the test if framework objects or requests remain.
 */
#include "test_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include <kmdf/runtime.h>
#include <machine/clock.h>
#include <machine/hid_usb_stack.h>

#include "router.h"

namespace cfgtest {

namespace {

// Passes everything down the router's stack and records the reports written.
class RecordingStack : public standin::DeviceStack {
  public:
    // impl_ is a reference into the machine's Impl, so this stack must be gone before the machine
    // is: the destructor unplugs every device before impl_ is destroyed.
    RecordingStack(std::unique_ptr<standin::DeviceStack> inner, TestMachine::Impl& impl)
        : inner_(std::move(inner)), impl_(impl) {}
    // Everything except write reports passes straight to the router's stack.
    NTSTATUS start() override { return inner_->start(); }
    NTSTATUS stop() override { return inner_->stop(); }
    NTSTATUS setPowerD0(bool d0) override { return inner_->setPowerD0(d0); }
    void remove() override { inner_->remove(); }
    void internalDeviceControl(uint32_t code, void* in, size_t inLength, void* out, size_t outLength,
                               standin::IoCompletion done,
                               std::shared_ptr<standin::IoCancel> cancel = nullptr) override;

    std::unique_ptr<standin::DeviceStack> inner_;
    TestMachine::Impl& impl_;
};

} // namespace

struct TestMachine::Impl {
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
    // Mutable so the const readers routerWrites and routerWriteTimesUs can lock it.
    mutable std::mutex mutex;
    // writes and writeTimesUs are filled and cleared together, so index i of one matches index i
    // of the other.
    std::vector<Bytes> writes;
    std::vector<uint64_t> writeTimesUs;
    std::function<void(const Bytes&)> writeHook; // guarded by mutex, called outside it

    // The hold of one writer (holdRouterWrite).
    std::mutex holdMutex;
    // writerHeld is set by the blocked writer. writerReleased is set by releaseRouterWrite.
    // holdRouterWrite resets both.
    std::condition_variable holdChanged;
    bool writerHeld = false;
    bool writerReleased = false;

    // The hook of a hold: stops the writer of the first matching report.
    void holdWriter(const std::function<bool(const Bytes&)>& match, const Bytes& report) {
        // Runs on the writing thread, and runs before holdMutex is taken.
        if (!match(report))
            return;
        std::unique_lock<std::mutex> lock(holdMutex);
        // Only the first matching write blocks. Later matches, or any match after an early
        // release, pass through.
        if (writerHeld || writerReleased)
            return; // the hold is taken or over
        writerHeld = true;
        // Wakes waitRouterWriteHeld.
        holdChanged.notify_all();
        // The wait gives up holdMutex while blocked, so releaseRouterWrite can take it and set
        // writerReleased.
        holdChanged.wait(lock, [this] { return writerReleased; });
    }
};

void RecordingStack::internalDeviceControl(uint32_t code, void* in, size_t inLength, void* out,
                                           size_t outLength, standin::IoCompletion done,
                                           std::shared_ptr<standin::IoCancel> cancel) {
    // For this IOCTL the transfer packet comes in the out pointer. Other codes, or a null packet,
    // are only passed on.
    if (code == IOCTL_HID_WRITE_REPORT && out != nullptr) {
        auto* packet = static_cast<HID_XFER_PACKET*>(out);
        const uint64_t nowUs = machine::Clock::realTimeUs();
        // Copies reportBufferLen bytes, because the buffer belongs to the caller.
        Bytes report(packet->reportBuffer, packet->reportBuffer + packet->reportBufferLen);
        // The hook is copied under the lock and called after the lock is dropped. A hook that
        // blocks (holdWriter) or reads routerWrites would otherwise stall or deadlock on the
        // non-recursive mutex.
        std::function<void(const Bytes&)> hook;
        {
            std::lock_guard<std::mutex> guard(impl_.mutex);
            impl_.writes.push_back(report);
            impl_.writeTimesUs.push_back(nowUs);
            hook = impl_.writeHook;
        }
        if (hook)
            hook(report);
    }
    // Under a hold this line is reached only after release, so the router gets the report later
    // than it is recorded.
    inner_->internalDeviceControl(code, in, inLength, out, outLength, std::move(done), std::move(cancel));
}

TestMachine::TestMachine() : impl_(std::make_unique<Impl>()) {
    // Verifier reports become non-fatal gtest failures of the running test.
    kmdf::setVerifierHandler([](const std::string& message) { ADD_FAILURE() << message; });
    // Framework work runs on real threads. The destructor puts back manual dispatch.
    kmdf::setDispatch(kmdf::Dispatch::Threads);
    machine::Clock::instance().useManualTime(true);
    // EXPECT rather than ASSERT, so a failed load is reported and construction still completes.
    EXPECT_EQ(impl_->host.load(), STATUS_SUCCESS);
}

TestMachine::~TestMachine() {
    // Frees a writer still blocked in holdWriter before waiting for queued work.
    releaseRouterWrite();
    kmdf::waitIdle();
    for (int device : plugged_)
        hid_.unplug(device); // unknown (already unplugged) numbers are ignored
    // Lets the removal work queued by the unplugs finish before the driver is unloaded.
    kmdf::waitIdle();
    impl_->host.unload();
    // Checked after unload: anything still live was leaked by the router.
    EXPECT_EQ(kmdf::liveObjectCount(), 0u);
    EXPECT_EQ(kmdf::liveRequestCount(), 0u);
    kmdf::setDispatch(kmdf::Dispatch::Manual);
    kmdf::setVerifierHandler(nullptr);
}

int TestMachine::plugTablet(machine::TabletModel model, const std::string& serial) {
    // Kept in tablets_ because hid_ and the loader use the tablet by reference for as long as it
    // is plugged.
    tablets_.push_back(std::make_unique<machine::Tablet>(model, serial));
    // hid_ calls this during plugIn. Only a successful addDevice gets wrapped; a failure leaves
    // stack unset and returns its status.
    auto loader = [this](standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack) {
        std::unique_ptr<standin::DeviceStack> inner;
        NTSTATUS status = impl_->host.addDevice(usb, inner);
        if (NT_SUCCESS(status))
            stack = std::make_unique<RecordingStack>(std::move(inner), *impl_);
        return status;
    };
    int device = 0;
    EXPECT_EQ(hid_.plugIn(*tablets_.back(), loader, &device), STATUS_SUCCESS);
    plugged_.push_back(device);
    // The router's start-up work has run before the test continues.
    settle();
    return device;
}

int TestMachine::plugTouchScreen(int identity, const std::string& serial) {
    // Replaces any earlier touch screen. It loads through the plain HID USB stack, so none of its
    // writes are recorded, and there is no settle here.
    touch_ = std::make_unique<machine::TouchScreen>(identity, serial);
    int device = 0;
    EXPECT_EQ(hid_.plugIn(*touch_, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
    plugged_.push_back(device);
    return device;
}

int TestMachine::plugForeignTablet() {
    // The router's collections over a tablet whose identifiers are not ours.
    struct Foreign : machine::Tablet {
        Foreign() : machine::Tablet(machine::TabletModel::Digitizer15, "FOREIGN1") {}
        std::array<uint8_t, 18> deviceDescriptor() const override {
            auto d = machine::Tablet::deviceDescriptor();
            // Bytes 8-9 of a USB device descriptor are idVendor, little-endian, so this device's
            // vendor reads 0x1234.
            d[8] = 0x34;
            d[9] = 0x12;
            return d;
        }
    };
    foreign_ = std::make_unique<Foreign>();
    int device = 0;
    // Loaded by the driver host's own loader, without RecordingStack, so its writes stay out of
    // routerWrites.
    EXPECT_EQ(hid_.plugIn(*foreign_, impl_->host.loader(), &device), STATUS_SUCCESS);
    plugged_.push_back(device);
    settle();
    return device;
}

void TestMachine::unplug(int device) {
    // Let the router's queued work (the mode switch) finish first: a device
    // removed while its work item runs trips the verifier (reported to the
    // router's owner).
    settle();
    hid_.unplug(device);
    settle();
}

std::vector<Bytes> TestMachine::routerWrites() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    // Returns a copy, so a caller can iterate it while writers keep appending.
    return impl_->writes;
}

std::vector<uint64_t> TestMachine::routerWriteTimesUs() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->writeTimesUs;
}

void TestMachine::clearRouterWrites() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->writes.clear();
    impl_->writeTimesUs.clear();
}

void TestMachine::onRouterWrite(std::function<void(const Bytes&)> hook) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->writeHook = std::move(hook);
}

void TestMachine::holdRouterWrite(std::function<bool(const Bytes&)> match) {
    {
        // Clears the previous hold's state, so a release left over from it cannot make this hold
        // lapse at once.
        std::lock_guard<std::mutex> guard(impl_->holdMutex);
        impl_->writerHeld = false;
        impl_->writerReleased = false;
    }
    Impl* impl = impl_.get();
    // Each write runs holdWriter with its report. This replaces any hook set by onRouterWrite.
    onRouterWrite([impl, match = std::move(match)](const Bytes& report) { impl->holdWriter(match, report); });
}

bool TestMachine::waitRouterWriteHeld() {
    std::unique_lock<std::mutex> lock(impl_->holdMutex);
    // Gives false after 5 seconds of real time (std::chrono, not the machine clock) with no writer
    // held.
    return impl_->holdChanged.wait_for(lock, std::chrono::seconds(5), [this] { return impl_->writerHeld; });
}

void TestMachine::releaseRouterWrite() {
    std::lock_guard<std::mutex> guard(impl_->holdMutex);
    // Set even when no writer is held yet; that makes the pending hold lapse.
    impl_->writerReleased = true;
    impl_->holdChanged.notify_all();
}

void TestMachine::settle() {
    kmdf::waitIdle();
}

} // namespace cfgtest
