// A connect that the port refuses gives the connection back while other
// threads use it: a second connect that claims it, and the service callback
// that a driver below calls with packets. One thread is stopped at one of
// the filter's interlocked accesses or spin locks (a pause point of the
// kernel stand-in) while the other acts.
#include "deskspan.h"

#include <gtest/gtest.h>

#include <kmdf/runtime.h>
#include <machine/mouse_stack.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using When = kmdf::PausePoint::When;

class MouseFilterInterleavings : public ::testing::Test {
  protected:
    void SetUp() override {
        kmdf::setVerifierHandler([](const std::string& message) { ADD_FAILURE() << message; });
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        ASSERT_EQ(host_.load(), STATUS_SUCCESS);
    }

    void TearDown() override {
        stack_.reset();
        host_.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
        kmdf::setVerifierHandler(nullptr);
    }

    // A fresh filter over a port that holds the next connect on its way and
    // then refuses it.
    void addDeviceThatRefuses(NTSTATUS refusal) {
        stack_.reset();
        port_ = std::make_unique<machine::MousePort>();
        ASSERT_EQ(host_.addDevice(*port_, stack_), STATUS_SUCCESS);
        ASSERT_EQ(stack_->start(), STATUS_SUCCESS);
        port_->setConnectStatus(refusal);
        port_->holdConnects(true);
    }

    // Sends a connect of `connection` down the stack; its status lands in `status`.
    void startConnect(const CONNECT_DATA& connection, NTSTATUS* status) {
        request_ = connection;
        *status = STATUS_PENDING;
        stack_->internalDeviceControl(IOCTL_INTERNAL_MOUSE_CONNECT, &request_, sizeof request_, nullptr, 0,
                                      [status](NTSTATUS s, size_t) { *status = s; });
    }

    PDEVICE_EXTENSION extension() { return FilterGetData(kmdf::DriverHost::deviceOf(*stack_)); }
    PDEVICE_OBJECT filterDevice() { return WdfDeviceWdmGetDeviceObject(kmdf::DriverHost::deviceOf(*stack_)); }

    kmdf::DriverHost host_{FilterDriverEntry, "deskspan"};
    std::unique_ptr<machine::MousePort> port_;
    std::unique_ptr<standin::DeviceStack> stack_;
    CONNECT_DATA request_{};
};

// The refused connect gives the connection back (on the port's thread) and
// stops once it has given the claim back too; meanwhile a second class
// driver connects. The second connection is the one that stays: its
// packets reach it.
TEST_F(MouseFilterInterleavings, AConnectDuringARefusalKeepsItsConnection) {
    addDeviceThatRefuses(STATUS_DEVICE_NOT_READY);
    machine::MouseClass refused, second;
    NTSTATUS refusedStatus;
    startConnect(CONNECT_DATA{refused.classDevice(), refused.service()}, &refusedStatus);
    ASSERT_EQ(refusedStatus, STATUS_PENDING);
    // The port takes the next connect at once.
    port_->holdConnects(false);
    port_->setConnectStatus(STATUS_SUCCESS);

    NTSTATUS secondStatus = STATUS_PENDING;
    {
        kmdf::PausePoint pause(&extension()->ConnectClaimed, When::After);
        std::thread portThread([&] { EXPECT_TRUE(port_->releaseConnect()); });
        const bool stopped = pause.waitUntilReached();
        if (stopped)
            secondStatus = second.connect(*stack_);
        pause.release();
        portThread.join();
        ASSERT_TRUE(stopped) << "the refusal gives the claim back";
    }
    EXPECT_EQ(refusedStatus, STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(secondStatus, STATUS_SUCCESS);
    EXPECT_EQ(extension()->UpperConnectData.ClassDeviceObject, second.classDevice());
    EXPECT_EQ(extension()->UpperConnectData.ClassService, second.service());

    MOUSE_INPUT_DATA packet{};
    ULONG consumed = 0;
    ASSERT_TRUE(port_->deliver(&packet, &packet + 1, &consumed));
    const auto calls = second.serviceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].classDevice, second.classDevice());
    EXPECT_TRUE(refused.serviceCalls().empty());
}

// The class driver's service, recording the device object of each call.
std::mutex g_callsMutex;
std::vector<PVOID> g_classDevices;
VOID RecordingClassService(PVOID ClassDevice, PVOID, PVOID, PVOID Consumed) {
    std::lock_guard<std::mutex> guard(g_callsMutex);
    g_classDevices.push_back(ClassDevice);
    *static_cast<ULONG*>(Consumed) = 1;
}

// A driver below may call the filter's service callback from the moment the
// connect goes down with it, until the connect is refused. The callback is
// stopped at each of its pause points in turn (before, then after, its 1st,
// 2nd, ... access) while the refusal gives the connection back: the class
// service is called with the class driver's own device object, or not at all.
TEST_F(MouseFilterInterleavings, AServiceCallbackDuringARefusalCallsTheClassWithItsDeviceOrNotAtAll) {
    unsigned char classDeviceToken = 0;
    const auto classDevice = reinterpret_cast<PDEVICE_OBJECT>(&classDeviceToken);
    int stops = 0;
    for (When when : {When::Before, When::After}) {
        for (unsigned skip = 0;; ++skip) {
            SCOPED_TRACE(::testing::Message()
                         << (when == When::Before ? "before" : "after") << " access " << skip + 1);
            addDeviceThatRefuses(STATUS_DEVICE_NOT_READY);
            NTSTATUS status;
            startConnect(CONNECT_DATA{classDevice, reinterpret_cast<PVOID>(&RecordingClassService)}, &status);
            ASSERT_EQ(status, STATUS_PENDING);
            {
                std::lock_guard<std::mutex> guard(g_callsMutex);
                g_classDevices.clear();
            }
            MOUSE_INPUT_DATA packet{};
            ULONG consumed = 0;
            bool stopped;
            {
                kmdf::PausePoint pause(nullptr, when, skip);
                std::thread below([&] {
                    FilterServiceCallback(filterDevice(), &packet, &packet + 1, &consumed);
                    pause.disarm();
                });
                stopped = pause.waitUntilReached();
                EXPECT_TRUE(port_->releaseConnect());
                pause.release();
                below.join();
            }
            EXPECT_EQ(status, STATUS_DEVICE_NOT_READY);
            EXPECT_EQ(packet.Flags, MOUSE_VIRTUAL_DESKTOP);
            std::lock_guard<std::mutex> guard(g_callsMutex);
            for (PVOID device : g_classDevices)
                EXPECT_EQ(device, classDevice);
            EXPECT_EQ(consumed, ULONG(g_classDevices.size()));
            if (!stopped)
                break;
            ++stops;
        }
    }
    EXPECT_GT(stops, 0) << "the callback has points to stop at";
}

} // namespace
