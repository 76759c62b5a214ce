// The mouse filter in a mouse stack of the simulated PC: the mouse class
// driver above it, a port driver below it.
#include "deskspan.h"

#include <gtest/gtest.h>

#include <kmdf/runtime.h>
#include <machine/mouse_stack.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test a loaded filter driver, one device added and started on a fresh
// simulated mouse port, and one mouse class driver, class_, which the tests connect through the
// stack.
class MouseFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every message from the runtime's verifier becomes a test failure instead of passing
        // unnoticed.
        kmdf::setVerifierHandler([](const std::string& message) { ADD_FAILURE() << message; });
        // Manual is also the mode the threaded test puts back when it ends, so both files leave
        // the runtime in the same dispatch mode.
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        ASSERT_EQ(host_.load(), STATUS_SUCCESS);
        addDevice();
    }

    void TearDown() override
    {
        // The device stack is destroyed before the driver unloads, and only then are the live
        // object and request counts checked, so anything the filter left behind fails the test.
        stack_.reset();
        host_.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
        kmdf::setVerifierHandler(nullptr);
    }

    // Replaces the device with a new one on a new port; tests with case tables call it at the top
    // of each case, so each case starts from a filter that is neither connected nor hooked.
    void addDevice()
    {
        // The previous stack is dropped before port_ is replaced, so a stack never outlives the
        // port object it was added with.
        stack_.reset();
        port_ = std::make_unique<machine::MousePort>();
        ASSERT_EQ(host_.addDevice(*port_, stack_), STATUS_SUCCESS);
        ASSERT_EQ(stack_->start(), STATUS_SUCCESS);
    }

    // The framework device behind the stack and the filter's context on it, where the saved upper
    // connection and hook fields are read from.
    WDFDEVICE device() { return kmdf::DriverHost::deviceOf(*stack_); }
    PDEVICE_EXTENSION extension() { return FilterGetData(device()); }

    // Sends an internal device control through machine::MouseClass::send and returns the status it
    // completes with; the output buffer is optional.
    NTSTATUS send(uint32_t code, void* input, size_t inputLength, void* output = nullptr, size_t outputLength = 0)
    {
        return machine::MouseClass::send(*stack_, code, input, inputLength, output, outputLength);
    }

    kmdf::DriverHost host_{FilterDriverEntry, "deskspan"};
    std::unique_ptr<machine::MousePort> port_;
    std::unique_ptr<standin::DeviceStack> stack_;
    // Shared by every case of a looping test, so its recorded service calls accumulate from one
    // case to the next.
    machine::MouseClass class_;
};

TEST_F(MouseFilter, DeviceIsAMouseFilter)
{
    // The filter's WDM device object has mouse type and maps back to the same framework device.
    EXPECT_EQ(WdfDeviceWdmGetDeviceObject(device())->DeviceType, static_cast<ULONG>(FILE_DEVICE_MOUSE));
    EXPECT_EQ(WdfWdmDeviceGetWdfDeviceHandle(WdfDeviceWdmGetDeviceObject(device())), device());
}

// ---- Connect ----------------------------------------------------------------------

TEST_F(MouseFilter, ConnectGoesDownWithTheFiltersOwnDeviceAndCallback)
{
    ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS);

    // The connection the port received names the filter's own device object and
    // FilterServiceCallback, so every packet goes through the filter before the class driver.
    const CONNECT_DATA below = port_->connection();
    EXPECT_EQ(below.ClassDeviceObject, WdfDeviceWdmGetDeviceObject(device()));
    EXPECT_EQ(below.ClassService, reinterpret_cast<PVOID>(&FilterServiceCallback));

    // The class driver's own connection is kept in the extension, for the filter's callback to
    // pass packets on to.
    const CONNECT_DATA& saved = extension()->UpperConnectData;
    EXPECT_EQ(saved.ClassDeviceObject, class_.classDevice());
    EXPECT_EQ(saved.ClassService, class_.service());
}

TEST_F(MouseFilter, SecondConnectIsRefusedAndTheFirstStays)
{
    ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS);
    machine::MouseClass second;
    // A second class driver is refused with STATUS_SHARING_VIOLATION and the saved connection is
    // still the first one's.
    EXPECT_EQ(second.connect(*stack_), STATUS_SHARING_VIOLATION);
    EXPECT_EQ(extension()->UpperConnectData.ClassService, class_.service());

    MOUSE_INPUT_DATA packet{};
    ULONG consumed = 0;
    // One packet from the port reaches only the first class driver.
    ASSERT_TRUE(port_->deliver(&packet, &packet + 1, &consumed));
    EXPECT_EQ(class_.serviceCalls().size(), 1u);
    EXPECT_TRUE(second.serviceCalls().empty());
}

TEST_F(MouseFilter, ConnectWithAShortBufferFailsAndSavesNothing)
{
    // A connect whose input length is only 8 bytes fails with STATUS_BUFFER_TOO_SMALL before
    // anything is saved or passed to the port.
    EXPECT_EQ(class_.connect(*stack_, 8), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(extension()->UpperConnectData.ClassService, nullptr);
    EXPECT_EQ(extension()->UpperConnectData.ClassDeviceObject, nullptr);
    EXPECT_FALSE(port_->connected());
    // Nothing was claimed: a proper connect still succeeds.
    EXPECT_EQ(class_.connect(*stack_), STATUS_SUCCESS);
}

// The port below refuses the connect, at once or after holding it: the filter
// gives the connection and its claim back, the class driver hears the port's
// status, and a later connect goes through.
TEST_F(MouseFilter, ConnectRefusedBelowLeavesALaterConnectPossible)
{
    // refusal is the status the port completes the connect with; held makes the port keep the
    // request pending until releaseConnect.
    struct Case {
        const char* name;
        NTSTATUS refusal;
        bool held;
    };
    const Case cases[] = {
        {"refused at once", STATUS_DEVICE_NOT_READY, false},
        {"refused after a while", STATUS_INSUFFICIENT_RESOURCES, true},
        {"refused as already connected below", STATUS_SHARING_VIOLATION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device per case, so a claim left by an earlier case cannot hide a fault in this
        // one.
        addDevice();
        port_->setConnectStatus(c.refusal);
        port_->holdConnects(c.held);
        NTSTATUS status = STATUS_PENDING;
        CONNECT_DATA request{class_.classDevice(), class_.service()};
        // Sent straight to the stack rather than through class_.connect, so the completion status
        // can be watched while the request is still pending.
        stack_->internalDeviceControl(IOCTL_INTERNAL_MOUSE_CONNECT, &request, sizeof request, nullptr, 0,
                                      [&](NTSTATUS s, size_t) { status = s; });
        if (c.held) {
            // A held connect has not completed yet; releasing it completes it with the port's
            // refusal.
            EXPECT_EQ(status, STATUS_PENDING);
            ASSERT_TRUE(port_->releaseConnect());
        }
        EXPECT_EQ(status, c.refusal);
        // The refusal undid the filter's save: both saved fields are null again.
        EXPECT_EQ(extension()->UpperConnectData.ClassService, nullptr);
        EXPECT_EQ(extension()->UpperConnectData.ClassDeviceObject, nullptr);

        // With the port accepting again, a connect from the same class driver must succeed and a
        // packet must reach it.
        port_->setConnectStatus(STATUS_SUCCESS);
        port_->holdConnects(false);
        ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS) << "the refused connect left no claim behind";
        EXPECT_EQ(extension()->UpperConnectData.ClassService, class_.service());
        MOUSE_INPUT_DATA packet{};
        ULONG consumed = 0;
        // class_ keeps the calls of earlier cases, so the count is compared with the number before
        // this delivery.
        const size_t before = class_.serviceCalls().size();
        ASSERT_TRUE(port_->deliver(&packet, &packet + 1, &consumed));
        EXPECT_EQ(class_.serviceCalls().size(), before + 1);
    }
}

// The port takes the connection and can deliver packets before the connect
// has come back up: the filter saved the class driver's connection before it
// sent the request, so those packets reach the class driver.
TEST_F(MouseFilter, PacketDuringTheConnectReachesTheClassDriver)
{
    // The port takes the connection at once but keeps the request pending.
    port_->holdConnects(true);
    NTSTATUS status = STATUS_PENDING;
    CONNECT_DATA request{class_.classDevice(), class_.service()};
    stack_->internalDeviceControl(IOCTL_INTERNAL_MOUSE_CONNECT, &request, sizeof request, nullptr, 0,
                                  [&](NTSTATUS s, size_t) { status = s; });
    ASSERT_EQ(status, STATUS_PENDING);
    // The port already holds the filter's connection while the request has not yet come back up.
    ASSERT_TRUE(port_->connected());

    MOUSE_INPUT_DATA packet{};
    packet.Flags = MOUSE_MOVE_ABSOLUTE;
    ULONG consumed = 0;
    ASSERT_TRUE(port_->deliver(&packet, &packet + 1, &consumed));
    const auto calls = class_.serviceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].classDevice, class_.classDevice());
    ASSERT_EQ(calls[0].packets.size(), 1u);
    // The filter adds MOUSE_VIRTUAL_DESKTOP to the packet's MOUSE_MOVE_ABSOLUTE flag on the way
    // up.
    EXPECT_EQ(calls[0].packets[0].Flags, MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP);
    EXPECT_EQ(consumed, 1u);

    // A second class driver is refused while the first connect is on its way.
    machine::MouseClass second;
    EXPECT_EQ(second.connect(*stack_), STATUS_SHARING_VIOLATION);

    // Releasing completes the pending request with success, and the first class driver's
    // connection stays saved.
    ASSERT_TRUE(port_->releaseConnect());
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(extension()->UpperConnectData.ClassService, class_.service());
}

TEST_F(MouseFilter, ConnectWhoseSendFailsLeavesTheFilterUnconnected)
{
    // Fail each injectable call of a connect in turn, on a fresh device each
    // time, until a connect runs untouched.
    bool untouched = false;
    uint64_t failures = 0;
    // The failed call moves one call later each round; the bound of 20 stops the loop if a connect
    // never runs untouched.
    for (uint64_t n = 1; n < 20 && !untouched; ++n) {
        SCOPED_TRACE(::testing::Message() << "failing injectable call " << n);
        addDevice();
        // Makes the nth injectable runtime call fail; injectedFailureHappened then tells whether
        // the connect made that many calls.
        kmdf::failNthCall(n);
        const NTSTATUS status = class_.connect(*stack_);
        untouched = !kmdf::injectedFailureHappened();
        // Injection is switched off before the checks, so the retry connect below runs normally.
        kmdf::failNthCall(0);
        if (untouched) {
            EXPECT_EQ(status, STATUS_SUCCESS);
            break;
        }
        ++failures;
        // Each injected failure surfaces as STATUS_INSUFFICIENT_RESOURCES and leaves neither a
        // saved connection nor a connected port.
        EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
        EXPECT_EQ(extension()->UpperConnectData.ClassService, nullptr);
        EXPECT_EQ(extension()->UpperConnectData.ClassDeviceObject, nullptr);
        EXPECT_FALSE(port_->connected());
        // The failed attempt left no claim behind, so a second connect on the same device goes
        // through.
        EXPECT_EQ(class_.connect(*stack_), STATUS_SUCCESS) << "a later connect is not refused";
    }
    EXPECT_TRUE(untouched);
    // At least two distinct calls must have been failed, or the loop proved too little.
    EXPECT_GE(failures, 2u) << "the buffer retrieval and the send down both failed in turn";
}

TEST_F(MouseFilter, DisconnectIsNotImplemented)
{
    ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS);
    // A disconnect is completed with STATUS_NOT_IMPLEMENTED and the saved connection is kept.
    EXPECT_EQ(send(IOCTL_INTERNAL_MOUSE_DISCONNECT, nullptr, 0), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(extension()->UpperConnectData.ClassService, class_.service());
}

// ---- Service callback ----------------------------------------------------------

TEST_F(MouseFilter, EveryPacketIsMarkedVirtualDesktopAndNothingElseChanges)
{
    ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS);
    // Three packets with distinct values in every field, so a change to any field other than Flags
    // shows in the byte comparison below.
    MOUSE_INPUT_DATA batch[3] = {};
    const USHORT flags[3] = {MOUSE_MOVE_RELATIVE, MOUSE_MOVE_ABSOLUTE, MOUSE_ATTRIBUTES_CHANGED};
    for (int i = 0; i < 3; ++i) {
        batch[i].UnitId = static_cast<USHORT>(i + 1);
        batch[i].Flags = flags[i];
        // 0x00010002 times 1, 2 or 3 gives each packet a different value in both 16-bit halves of
        // u.Buttons.
        batch[i].u.Buttons = 0x00010002u * static_cast<ULONG>(i + 1);
        batch[i].RawButtons = 7u + static_cast<ULONG>(i);
        batch[i].LastX = -100 * (i + 1);
        batch[i].LastY = 4096 + i;
        batch[i].ExtraInformation = 0xDEAD0000u + static_cast<ULONG>(i);
    }
    MOUSE_INPUT_DATA before[3];
    std::memcpy(before, batch, sizeof batch);

    // Starts at 99, so a count the class driver never wrote would show.
    ULONG consumed = 99;
    ASSERT_TRUE(port_->deliver(batch, batch + 3, &consumed));

    const auto calls = class_.serviceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].classDevice, class_.classDevice());
    // The class driver gets the port's own buffer pointers and count pointer: the filter marks the
    // packets in place and passes no copy.
    EXPECT_EQ(calls[0].first, batch);
    EXPECT_EQ(calls[0].end, batch + 3);
    EXPECT_EQ(calls[0].consumed, &consumed);
    EXPECT_EQ(consumed, 3u) << "the count is the class driver's own";
    // Each flag with MOUSE_VIRTUAL_DESKTOP (0x02) added: MOUSE_MOVE_RELATIVE 0 becomes 0x02,
    // MOUSE_MOVE_ABSOLUTE 0x01 becomes 0x03, MOUSE_ATTRIBUTES_CHANGED 0x04 becomes 0x06.
    const USHORT expected[3] = {0x0002, 0x0003, 0x0006};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[0].packets[i].Flags, expected[i]);
        // The packet with its original flags put back must equal the saved copy byte for byte.
        MOUSE_INPUT_DATA rest = batch[i];
        rest.Flags = before[i].Flags;
        EXPECT_EQ(std::memcmp(&rest, &before[i], sizeof rest), 0) << "only the flags change";
    }
}

TEST_F(MouseFilter, AnEmptyBatchStillReachesTheClassDriver)
{
    ASSERT_EQ(class_.connect(*stack_), STATUS_SUCCESS);
    MOUSE_INPUT_DATA packet{};
    ULONG consumed = 5;
    // first equal to end is a batch of zero packets; the filter still calls the class driver but
    // writes nothing at that address.
    ASSERT_TRUE(port_->deliver(&packet, &packet, &consumed));
    const auto calls = class_.serviceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &packet);
    EXPECT_EQ(calls[0].end, &packet);
    EXPECT_TRUE(calls[0].packets.empty());
    EXPECT_EQ(packet.Flags, 0) << "no packet is touched";
}

// ---- i8042 hook ---------------------------------------------------------------------

struct UpperHook {
    // result is what upperIsr returns; when setContinue is true it writes continueValue into the
    // continue flag, otherwise it leaves the flag as it found it.
    BOOLEAN result;
    bool setContinue; // what it does to the continue flag
    BOOLEAN continueValue;
    // Filled in by upperIsr so a test can check it was called once, with its own context and the
    // port's bytes.
    int calls = 0;
    PVOID context = nullptr;
    UCHAR statusByte = 0;
    UCHAR dataByte = 0;
};

// The hook the filter must chain to: it records its arguments in the UpperHook that its context
// points at.
BOOLEAN upperIsr(PVOID context, PMOUSE_INPUT_DATA, POUTPUT_PACKET, UCHAR statusByte, PUCHAR byte,
                 PBOOLEAN continueProcessing, PMOUSE_STATE, PMOUSE_RESET_SUBSTATE)
{
    auto* hook = static_cast<UpperHook*>(context);
    ++hook->calls;
    hook->context = context;
    hook->statusByte = statusByte;
    hook->dataByte = *byte;
    if (hook->setContinue)
        *continueProcessing = hook->continueValue;
    return hook->result;
}

// Do-nothing port routines whose addresses the filter must copy from the hook request into its
// extension.
NTSTATUS portWrite(PVOID, UCHAR) { return STATUS_SUCCESS; }
VOID portQueue(PVOID) {}

TEST_F(MouseFilter, InterruptHookChainsToTheUpperHook)
{
    struct Case {
        const char* name;
        bool hasUpper;
        UpperHook upper;
        BOOLEAN result;
        BOOLEAN continueProcessing;
    };
    // Each UpperHook is {result, setContinue, continueValue}; the last two columns are what the
    // port's interrupt call must see. Where the upper hook leaves the flag alone FALSE is
    // expected, where there is no upper hook TRUE.
    const Case cases[] = {
        {"upper hook returns FALSE", true, {FALSE, true, TRUE}, FALSE, TRUE},
        {"upper hook clears the continue flag", true, {TRUE, true, FALSE}, TRUE, FALSE},
        {"upper hook continues", true, {TRUE, true, TRUE}, TRUE, TRUE},
        {"upper hook leaves the flag alone", true, {TRUE, false, FALSE}, TRUE, FALSE},
        {"no upper hook", false, {TRUE, false, FALSE}, TRUE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addDevice();
        // A copy per case, since upperIsr writes its counters into it.
        UpperHook upper = c.upper;
        int callContext = 0;
        INTERNAL_I8042_HOOK_MOUSE hook{};
        hook.Context = &upper;
        // A null IsrRoutine stands for a hook request that has no upper routine.
        hook.IsrRoutine = c.hasUpper ? upperIsr : nullptr;
        hook.IsrWritePort = portWrite;
        hook.QueueMousePacket = portQueue;
        hook.CallContext = &callContext;
        ASSERT_EQ(send(IOCTL_INTERNAL_I8042_HOOK_MOUSE, &hook, sizeof hook), STATUS_SUCCESS);

        // The port now calls the filter's hook with the filter's context.
        const INTERNAL_I8042_HOOK_MOUSE below = port_->hook();
        // The filter hooks the port with its own FilterIsrHook and extension, and keeps the upper
        // context, port routines and call context in the extension.
        EXPECT_EQ(below.IsrRoutine, reinterpret_cast<PI8042_MOUSE_ISR>(&FilterIsrHook));
        EXPECT_EQ(below.Context, extension());
        EXPECT_EQ(extension()->UpperContext, &upper);
        EXPECT_EQ(extension()->IsrWritePort, &portWrite);
        EXPECT_EQ(extension()->QueueMousePacket, &portQueue);
        EXPECT_EQ(extension()->CallContext, &callContext);

        // One simulated interrupt with status byte 0x28 and data byte 0x5A; the upper hook must
        // see these same two values.
        const auto isr = port_->interrupt(0x28, 0x5A);
        EXPECT_EQ(isr.result, c.result);
        EXPECT_EQ(isr.continueProcessing, c.continueProcessing);
        if (c.hasUpper) {
            EXPECT_EQ(upper.calls, 1);
            EXPECT_EQ(upper.context, &upper);
            EXPECT_EQ(upper.statusByte, 0x28);
            EXPECT_EQ(upper.dataByte, 0x5A);
        }
    }
}

TEST_F(MouseFilter, HookWithAShortBufferFailsAndSavesNothing)
{
    INTERNAL_I8042_HOOK_MOUSE hook{};
    UpperHook upper{TRUE, false, FALSE};
    hook.Context = &upper;
    hook.IsrRoutine = upperIsr;
    // A hook request of only 16 bytes fails, and the port stays unhooked with nothing saved.
    EXPECT_FALSE(NT_SUCCESS(send(IOCTL_INTERNAL_I8042_HOOK_MOUSE, &hook, 16)));
    EXPECT_FALSE(port_->hooked());
    EXPECT_EQ(extension()->UpperIsrHook, nullptr);
    EXPECT_EQ(extension()->UpperContext, nullptr);
}

// ---- Everything else ---------------------------------------------------------------

TEST_F(MouseFilter, OtherRequestsPassDownUnchanged)
{
    struct Case {
        uint32_t code;
        NTSTATUS portStatus;
    };
    // Each code is completed with whatever status the port is set to give, success or not.
    const Case cases[] = {
        {IOCTL_INTERNAL_MOUSE_ENABLE, STATUS_SUCCESS},
        {IOCTL_INTERNAL_MOUSE_DISABLE, STATUS_DEVICE_NOT_READY},
        {0x000F0FFFu, STATUS_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        addDevice();
        port_->setOtherStatus(c.portStatus);
        uint8_t input[12] = {1, 2, 3};
        uint8_t output[20] = {};
        // The port must see the caller's own buffers, the input as its Type3 input buffer and the
        // output as its user buffer, with their lengths unchanged.
        EXPECT_EQ(send(c.code, input, sizeof input, output, sizeof output), c.portStatus);
        const auto seen = port_->otherRequests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, c.code);
        EXPECT_EQ(seen[0].type3Input, input);
        EXPECT_EQ(seen[0].inputLength, sizeof input);
        EXPECT_EQ(seen[0].userBuffer, output);
        EXPECT_EQ(seen[0].outputLength, sizeof output);
    }
}

TEST_F(MouseFilter, RequestWhoseSendFailsIsCompletedWithItsOwnStatus)
{
    bool failedOnce = false;
    // Fails each injectable call of forwarding an enable in turn, on a fresh device, until one
    // send runs untouched.
    for (uint64_t n = 1; n < 10; ++n) {
        addDevice();
        kmdf::failNthCall(n);
        const NTSTATUS status = send(IOCTL_INTERNAL_MOUSE_ENABLE, nullptr, 0);
        const bool injected = kmdf::injectedFailureHappened();
        kmdf::failNthCall(0);
        if (!injected) {
            EXPECT_EQ(status, STATUS_SUCCESS);
            break;
        }
        failedOnce = true;
        // A forward that fails is completed with STATUS_INSUFFICIENT_RESOURCES and never reaches
        // the port.
        EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
        EXPECT_TRUE(port_->otherRequests().empty());
    }
    // At least one call must have been failed, or the loop tested nothing.
    EXPECT_TRUE(failedOnce);
}

} // namespace
