// The kernel stand-in's runtime: object tree and contexts, the verifier's
// reports, failure injection, DPCs and work items, requests after their
// completion and under cancellation, the continuous reader's recovery.
#include <gtest/gtest.h>

#include <wdfusb.h>

#include <kmdf/runtime.h>
#include <machine/tablet.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Context type given to the device and to the test collections; tests store a number in it to tell
// objects apart in the cleanup log.
struct TEST_CONTEXT {
    int value;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(TEST_CONTEXT, GetTestContext)

// A small driver whose requests wait in `held` for the test to act on them.
WDFDEVICE g_device;
// The request most recently handed to the driver. The driver leaves it pending, so each test must
// complete it before TearDown, which expects no live objects.
WDFREQUEST g_held;
// When set, device add creates a WDFMEMORY that nothing deletes, so unload has something to
// report.
bool g_leakMemoryAtAdd;
// When set, the I/O callback returns with g_lock held, that is, at DISPATCH_LEVEL, which the
// verifier reports.
bool g_returnHoldingLock;
WDFSPINLOCK g_lock;
// Order in which the cleanup, destroy and completion callbacks ran; SetUp clears it.
std::vector<std::string> g_cleanups;

EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL TestEvtIoInternalDeviceControl;
VOID TestEvtIoInternalDeviceControl(WDFQUEUE, WDFREQUEST Request, size_t, size_t, ULONG)
{
    // Only records the request; completing, forwarding or cancelling it is left to the test.
    g_held = Request;
    if (g_returnHoldingLock)
        WdfSpinLockAcquire(g_lock);
}

EVT_WDF_DRIVER_DEVICE_ADD TestEvtDeviceAdd;
NTSTATUS TestEvtDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT DeviceInit)
{
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, TEST_CONTEXT);
    NTSTATUS status = WdfDeviceCreate(&DeviceInit, &attributes, &g_device);
    if (!NT_SUCCESS(status))
        return status;
    WDF_IO_QUEUE_CONFIG config;
    // The default queue sends internal device controls to TestEvtIoInternalDeviceControl, which is
    // how send fills g_held.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
    config.EvtIoInternalDeviceControl = TestEvtIoInternalDeviceControl;
    status = WdfIoQueueCreate(g_device, &config, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
    if (!NT_SUCCESS(status))
        return status;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    // Parented to the device, so the lock goes when the device is deleted.
    attributes.ParentObject = g_device;
    status = WdfSpinLockCreate(&attributes, &g_lock);
    if (!NT_SUCCESS(status))
        return status;
    if (g_leakMemoryAtAdd) {
        WDFMEMORY memory;
        // The handle is dropped and nothing deletes the memory; a failed creation becomes the
        // status of device add.
        status = WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0x74736554, 8, &memory, nullptr);
    }
    return status;
}

DRIVER_INITIALIZE TestDriverEntry;
NTSTATUS TestDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, TestEvtDeviceAdd);
    return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_device = nullptr;
        g_held = nullptr;
        g_leakMemoryAtAdd = false;
        g_returnHoldingLock = false;
        g_cleanups.clear();
        // The handler captures this fixture, so TearDown resets it; reports go to `reports`, where
        // reported() searches them.
        kmdf::setVerifierHandler([this](const std::string& m) { reports.push_back(m); });
        // With Manual dispatch, queued DPCs and work items wait for kmdf::pump, as the DPC and
        // work item tests count on.
        kmdf::setDispatch(kmdf::Dispatch::Manual);
    }
    void TearDown() override
    {
        // Removing the device first deletes its objects and purges its queues; only then do the
        // live counts show what a test left behind.
        stack.reset();
        host.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::livePoolAllocationCount(), 0u);
        kmdf::setVerifierHandler(nullptr);
    }

    void addDevice()
    {
        ASSERT_EQ(host.load(), STATUS_SUCCESS);
        ASSERT_EQ(host.addDevice(tablet, stack), STATUS_SUCCESS);
        ASSERT_EQ(stack->start(), STATUS_SUCCESS);
    }

    // A queue of the device's that dispatches manually.
    WDFQUEUE manualQueue()
    {
        // EXPECT rather than ASSERT, because the helper returns a value; callers check the result
        // against nullptr.
        WDF_IO_QUEUE_CONFIG config;
        WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
        WDFQUEUE queue = nullptr;
        EXPECT_EQ(WdfIoQueueCreate(g_device, &config, WDF_NO_OBJECT_ATTRIBUTES, &queue), STATUS_SUCCESS);
        return queue;
    }

    // Sends a request; the driver holds it in g_held.
    void send(NTSTATUS* status, void* buffer = nullptr, size_t length = 0,
              std::shared_ptr<standin::IoCancel> cancel = nullptr)
    {
        // Cleared first so the ASSERT below proves this send reached the driver, not an earlier
        // one.
        g_held = nullptr;
        // The completion lambda writes the final status into the caller's variable, so it stays
        // STATUS_PENDING until the request completes. 0x1234 is checked again as the IRP's IOCTL
        // code in the IRP test.
        stack->internalDeviceControl(
            0x1234, nullptr, 0, buffer, length, [status](NTSTATUS s, size_t) { *status = s; }, cancel);
        ASSERT_NE(g_held, nullptr);
    }

    bool reported(const std::string& text) const
    {
        // Substring match, so the expected texts are fragments of the verifier's messages.
        for (const auto& r : reports)
            if (r.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> reports;
    machine::Tablet tablet{machine::TabletModel::Digitizer15};
    kmdf::DriverHost host{TestDriverEntry, "runtimetest"};
    std::unique_ptr<standin::DeviceStack> stack;
};

TEST_F(Runtime, DeletingAParentDeletesItsChildrenChildFirst)
{
    addDevice();
    // Each cleanup logs the context value, so the log shows the order of teardown.
    auto cleanup = [](WDFOBJECT o) { g_cleanups.push_back(std::to_string(GetTestContext(o)->value)); };
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, TEST_CONTEXT);
    attributes.ParentObject = g_device;
    attributes.EvtCleanupCallback = cleanup;
    WDFCOLLECTION parent;
    ASSERT_EQ(WdfCollectionCreate(&attributes, &parent), STATUS_SUCCESS);
    EXPECT_EQ(GetTestContext(parent)->value, 0) << "contexts start zeroed";
    GetTestContext(parent)->value = 1;
    attributes.ParentObject = parent;
    WDFMEMORY child;
    // Same attributes, but with the collection as ParentObject, so the memory is the collection's
    // child.
    ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0x74736554, 16, &child, nullptr), STATUS_SUCCESS);
    GetTestContext(child)->value = 2;
    const size_t before = kmdf::liveObjectCount();
    WdfObjectDelete(parent);
    // Exactly the parent and its one child go: 2 objects.
    EXPECT_EQ(kmdf::liveObjectCount(), before - 2);
    EXPECT_EQ(g_cleanups, (std::vector<std::string>{"2", "1"}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Runtime, ACollectionKeepsItsItemsAlive)
{
    addDevice();
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = g_device;
    WDFCOLLECTION collection;
    ASSERT_EQ(WdfCollectionCreate(&attributes, &collection), STATUS_SUCCESS);
    WDFMEMORY memory;
    PVOID buffer;
    // The memory is the device's child, not the collection's; the collection only refers to it.
    ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0x74736554, 4, &memory, &buffer), STATUS_SUCCESS);
    ASSERT_EQ(WdfCollectionAdd(collection, memory), STATUS_SUCCESS);
    EXPECT_EQ(WdfCollectionGetCount(collection), 1u);
    EXPECT_EQ(WdfCollectionGetFirstItem(collection), memory);
    EXPECT_EQ(kmdf::livePoolBytesWithTag(0x74736554), 4u);
    // Removed from the collection before deletion; the tag's live bytes then drop from 4 to 0.
    WdfCollectionRemove(collection, memory);
    WdfObjectDelete(memory);
    EXPECT_EQ(kmdf::livePoolBytesWithTag(0x74736554), 0u);
    EXPECT_TRUE(reports.empty());
}

struct VerifierCase {
    const char* name;
    const char* expected;
};

TEST_F(Runtime, VerifierReportsDriverErrors)
{
    addDevice();

    // Each step below commits one driver error. Reports are cleared after each check, so the next
    // check sees only its own.
    NTSTATUS status = STATUS_PENDING;
    send(&status);
    WdfRequestComplete(g_held, STATUS_SUCCESS);
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_TRUE(reports.empty());
    // g_held was completed just above, so completing it again is the first error.
    WdfRequestComplete(g_held, STATUS_SUCCESS);
    EXPECT_TRUE(reported("completed twice"));
    reports.clear();

    WdfSpinLockAcquire(g_lock);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    // Acquiring the held lock again is reported; a single release then brings IRQL back to
    // PASSIVE_LEVEL.
    WdfSpinLockAcquire(g_lock);
    EXPECT_TRUE(reported("recursive acquisition"));
    WdfSpinLockRelease(g_lock);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    reports.clear();

    WDFUSBDEVICE usb;
    ASSERT_EQ(WdfUsbTargetDeviceCreate(g_device, WDF_NO_OBJECT_ATTRIBUTES, &usb), STATUS_SUCCESS);
    WDF_USB_CONTROL_SETUP_PACKET setup;
    WDF_USB_CONTROL_SETUP_PACKET_INIT_CLASS(&setup, BmRequestHostToDevice, BmRequestToInterface, 9, 0x0302, 0);
    KIRQL old;
    // A synchronous control transfer needs PASSIVE_LEVEL; at DISPATCH_LEVEL it fails with
    // STATUS_INVALID_DEVICE_STATE and is reported.
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    EXPECT_EQ(WdfUsbTargetDeviceSendControlTransferSynchronously(usb, nullptr, nullptr, &setup, nullptr, nullptr),
              STATUS_INVALID_DEVICE_STATE);
    KeLowerIrql(old);
    EXPECT_TRUE(reported("must be PASSIVE_LEVEL"));
    reports.clear();

    WDFQUEUE manual = manualQueue();
    ASSERT_NE(manual, nullptr);
    g_held = nullptr;
    send(&status);
    ASSERT_EQ(WdfRequestForwardToIoQueue(g_held, manual), STATUS_SUCCESS);
    WDFREQUEST taken;
    ASSERT_EQ(WdfIoQueueRetrieveNextRequest(manual, &taken), STATUS_SUCCESS);
    // The queue is deleted while the driver holds the request taken from it, so the completion
    // below finds no queue.
    WdfObjectDelete(manual);
    WdfRequestComplete(taken, STATUS_SUCCESS);
    EXPECT_TRUE(reported("after its queue is gone"));
    reports.clear();

    g_held = nullptr;
    g_returnHoldingLock = true;
    // The callback returns holding g_lock. The test then releases the lock and completes the
    // request, so nothing is left at TearDown.
    send(&status);
    EXPECT_TRUE(reported("returned at IRQL 2"));
    WdfSpinLockRelease(g_lock);
    g_returnHoldingLock = false;
    WdfRequestComplete(g_held, STATUS_SUCCESS);
}

TEST_F(Runtime, PendingRequestsArePurgedWithTheirQueue)
{
    addDevice();
    WDFQUEUE manual = manualQueue();
    ASSERT_NE(manual, nullptr);
    NTSTATUS status = STATUS_PENDING;
    send(&status);
    ASSERT_EQ(WdfRequestForwardToIoQueue(g_held, manual), STATUS_SUCCESS);
    // Removal deletes the queue, which cancels the waiting request; no report is expected for a
    // request left waiting in a queue.
    stack->remove();
    EXPECT_EQ(status, STATUS_CANCELLED);
    EXPECT_EQ(kmdf::liveRequestCount(), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Runtime, UnloadReportsWhatTheDriverLeft)
{
    g_leakMemoryAtAdd = true;
    addDevice();
    NTSTATUS status = STATUS_PENDING;
    send(&status);
    // The device is removed with g_held still pending, so unload finds both the leaked memory and
    // the request.
    stack->remove();
    host.unload();
    EXPECT_TRUE(reported("WDFMEMORY left at unload"));
    EXPECT_TRUE(reported("request left at unload"));
    // Completed only after unload has reported it, so TearDown's counts come back to zero.
    WdfRequestComplete(g_held, STATUS_CANCELLED);
}

TEST_F(Runtime, FailureInjectionFailsTheNthCall)
{
    addDevice();
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = g_device;
    // Counting from here, the second injectable call fails.
    kmdf::failNthCall(2);
    WDFMEMORY a, b, c;
    EXPECT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 1, 4, &a, nullptr), STATUS_SUCCESS);
    EXPECT_FALSE(kmdf::injectedFailureHappened());
    EXPECT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 1, 4, &b, nullptr), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(kmdf::injectedFailureHappened());
    EXPECT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 1, 4, &c, nullptr), STATUS_SUCCESS);
    // All three creations count, the failed one included.
    EXPECT_EQ(kmdf::injectableCallsSinceArmed(), 3u);
    // Zero disarms injection, so the pool allocation below succeeds.
    kmdf::failNthCall(0);
    PVOID block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 8, 1);
    ASSERT_NE(block, nullptr);
    // The three allocations are a, c and block; b's failed creation left none.
    EXPECT_EQ(kmdf::livePoolAllocationCount(), 3u);
    // Allocated with tag 1 but freed with tag 2.
    ExFreePoolWithTag(block, 2);
    EXPECT_TRUE(reported("tag other than its own"));
}

// Globals, because the callbacks are captureless lambdas converted to function pointers; the same
// holds for the static locals in later tests.
int g_dpcRuns;
int g_workRuns;
KIRQL g_dpcIrql;
KIRQL g_workIrql;

TEST_F(Runtime, DpcsAndWorkItemsRunOncePerEnqueueAtTheirIrql)
{
    addDevice();
    g_dpcRuns = g_workRuns = 0;
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = g_device;
    WDF_DPC_CONFIG dpcConfig;
    WDF_DPC_CONFIG_INIT(&dpcConfig, [](WDFDPC) {
        ++g_dpcRuns;
        g_dpcIrql = KeGetCurrentIrql();
    });
    WDFDPC dpc;
    ASSERT_EQ(WdfDpcCreate(&dpcConfig, &attributes, &dpc), STATUS_SUCCESS);
    EXPECT_EQ(WdfDpcGetParentObject(dpc), g_device);
    WDF_WORKITEM_CONFIG workConfig;
    WDF_WORKITEM_CONFIG_INIT(&workConfig, [](WDFWORKITEM item) {
        ++g_workRuns;
        g_workIrql = KeGetCurrentIrql();
        WdfObjectDelete(item); // a work item may delete itself
    });
    WDFWORKITEM work;
    ASSERT_EQ(WdfWorkItemCreate(&workConfig, &attributes, &work), STATUS_SUCCESS);

    // A DPC that is already queued is not queued again, so the second enqueue returns FALSE and
    // the DPC runs once.
    EXPECT_TRUE(WdfDpcEnqueue(dpc));
    EXPECT_FALSE(WdfDpcEnqueue(dpc)) << "already queued";
    WdfWorkItemEnqueue(work);
    EXPECT_EQ(g_dpcRuns, 0);
    // pump returns how many callbacks ran: the DPC and the work item, so 2.
    EXPECT_EQ(kmdf::pump(), 2u);
    EXPECT_EQ(g_dpcRuns, 1);
    EXPECT_EQ(g_workRuns, 1);
    EXPECT_EQ(g_dpcIrql, DISPATCH_LEVEL);
    EXPECT_EQ(g_workIrql, PASSIVE_LEVEL);

    // A DPC still queued when its device goes never runs.
    EXPECT_TRUE(WdfDpcEnqueue(dpc));
    // Removal deletes the DPC with the device while it is still queued, so pump finds nothing to
    // run.
    stack->remove();
    EXPECT_EQ(kmdf::pump(), 0u);
    EXPECT_EQ(g_dpcRuns, 1);
    EXPECT_TRUE(reports.empty());
}

std::vector<char> g_workOrder;

// Pumped by hand, WdfWorkItemFlush runs what was queued before its work item
// and that item, as the system's worker queue would have by then, and leaves
// what was queued after it for later.
TEST_F(Runtime, AFlushedWorkItemRunsAfterThoseBeforeItAndBeforeThoseAfterIt)
{
    addDevice();
    g_workOrder.clear();
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = g_device;
    WDF_WORKITEM_CONFIG config;
    WDFWORKITEM before, flushed, after;
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) { g_workOrder.push_back('b'); });
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &before), STATUS_SUCCESS);
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) { g_workOrder.push_back('f'); });
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &flushed), STATUS_SUCCESS);
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) { g_workOrder.push_back('a'); });
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &after), STATUS_SUCCESS);

    // Queue order is b, f, a, and the expected strings spell out which callbacks have run, in
    // order.
    WdfWorkItemEnqueue(before);
    WdfWorkItemEnqueue(flushed);
    WdfWorkItemEnqueue(after);
    WdfWorkItemFlush(flushed);
    EXPECT_EQ(std::string(g_workOrder.begin(), g_workOrder.end()), "bf");
    WdfWorkItemFlush(flushed); // nothing queued of it: returns at once
    EXPECT_EQ(std::string(g_workOrder.begin(), g_workOrder.end()), "bf");
    // Only a is left, so one callback runs.
    EXPECT_EQ(kmdf::pump(), 1u);
    EXPECT_EQ(std::string(g_workOrder.begin(), g_workOrder.end()), "bfa");
    EXPECT_TRUE(reports.empty());
}

TEST_F(Runtime, ContinuousReaderStopsAndStartsWithItsTarget)
{
    addDevice();
    WDFUSBDEVICE usb;
    ASSERT_EQ(WdfUsbTargetDeviceCreate(g_device, WDF_NO_OBJECT_ATTRIBUTES, &usb), STATUS_SUCCESS);
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS params;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE(&params);
    // Selecting the single-interface configuration shows on the tablet as configuration 1.
    ASSERT_EQ(WdfUsbTargetDeviceSelectConfig(usb, WDF_NO_OBJECT_ATTRIBUTES, &params), STATUS_SUCCESS);
    EXPECT_EQ(tablet.configuration(), 1);
    WDF_USB_PIPE_INFORMATION info;
    WDF_USB_PIPE_INFORMATION_INIT(&info);
    WDFUSBPIPE pipe = WdfUsbInterfaceGetConfiguredPipe(params.Types.SingleInterface.ConfiguredUsbInterface, 0, &info);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(info.PipeType, WdfUsbPipeTypeInterrupt);
    EXPECT_EQ(info.MaximumPacketSize, machine::Tablet::kMaxPacketSize);
    // Static so the captureless reader callback can reach them; cleared because statics outlive
    // the test.
    static std::vector<size_t> lengths;
    static KIRQL irql;
    lengths.clear();
    WDF_USB_CONTINUOUS_READER_CONFIG reader;
    WDF_USB_CONTINUOUS_READER_CONFIG_INIT(
        &reader,
        [](WDFUSBPIPE, WDFMEMORY, size_t n, WDFCONTEXT) {
            lengths.push_back(n);
            irql = KeGetCurrentIrql();
        },
        nullptr, info.MaximumPacketSize);
    ASSERT_EQ(WdfUsbTargetPipeConfigContinuousReader(pipe, &reader), STATUS_SUCCESS);
    // Before the target starts, no read is pending, so the tablet has nowhere to deliver a report.
    EXPECT_FALSE(tablet.playRaw({1, 2, 3})) << "not started";
    ASSERT_EQ(WdfIoTargetStart(WdfUsbTargetPipeGetIoTarget(pipe)), STATUS_SUCCESS);
    // Starting the target posts the reader's reads, and the tablet sees 2 of them waiting.
    EXPECT_EQ(tablet.pendingReads(), 2u);
    // A 3-byte report completes one read; the callback gets length 3 at DISPATCH_LEVEL.
    EXPECT_TRUE(tablet.playRaw({1, 2, 3}));
    EXPECT_EQ(lengths, std::vector<size_t>{3});
    EXPECT_EQ(irql, DISPATCH_LEVEL);
    // Stopping with WdfIoTargetCancelSentIo cancels the pending reads, so the tablet has none and
    // delivery fails again.
    WdfIoTargetStop(WdfUsbTargetPipeGetIoTarget(pipe), WdfIoTargetCancelSentIo);
    EXPECT_EQ(tablet.pendingReads(), 0u);
    EXPECT_FALSE(tablet.playRaw({1, 2, 3}));
    EXPECT_TRUE(reports.empty());
}

// Once completed, a request belongs to its sender again: every later use of
// it through the framework is a report, not a silent read of stale state.
TEST_F(Runtime, ACompletedRequestIsPoisoned)
{
    addDevice();
    WDFQUEUE manual = manualQueue();
    ASSERT_NE(manual, nullptr);
    // Static so the captureless forward row can reach the queue.
    static WDFQUEUE s_manual;
    s_manual = manual;
    struct Row {
        const char* name;
        void (*use)(WDFREQUEST request, WDFMEMORY memory);
        const char* expected;
    };
    const Row rows[] = {
        {"second completion", [](WDFREQUEST r, WDFMEMORY) { WdfRequestComplete(r, STATUS_SUCCESS); },
         "completed twice"},
        {"output buffer",
         [](WDFREQUEST r, WDFMEMORY) {
             PVOID b;
             WdfRequestRetrieveOutputBuffer(r, 1, &b, nullptr);
         },
         "use of a request that has been completed"},
        {"parameters",
         [](WDFREQUEST r, WDFMEMORY) {
             WDF_REQUEST_PARAMETERS p;
             WDF_REQUEST_PARAMETERS_INIT(&p);
             WdfRequestGetParameters(r, &p);
         },
         "use of a request that has been completed"},
        {"status", [](WDFREQUEST r, WDFMEMORY) { (void)WdfRequestGetStatus(r); },
         "use of a request that has been completed"},
        {"information", [](WDFREQUEST r, WDFMEMORY) { WdfRequestSetInformation(r, 1); },
         "use of a request that has been completed"},
        {"IRP", [](WDFREQUEST r, WDFMEMORY) { (void)WdfRequestWdmGetIrp(r); },
         "use of a request that has been completed"},
        {"forward", [](WDFREQUEST r, WDFMEMORY) { (void)WdfRequestForwardToIoQueue(r, s_manual); },
         "use of a request that has been completed"},
        {"its output memory", [](WDFREQUEST, WDFMEMORY m) { (void)WdfMemoryGetBuffer(m, nullptr); },
         "memory of a request that has been completed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh request with an 8-byte output buffer, completed with information 3
        // before the row uses it.
        uint8_t buffer[8] = {};
        NTSTATUS status = STATUS_PENDING;
        send(&status, buffer, sizeof buffer);
        WDFMEMORY memory;
        ASSERT_EQ(WdfRequestRetrieveOutputMemory(g_held, &memory), STATUS_SUCCESS);
        // The output memory wraps the sender's own buffer, not a copy of it.
        EXPECT_EQ(WdfMemoryGetBuffer(memory, nullptr), buffer);
        WdfRequestCompleteWithInformation(g_held, STATUS_SUCCESS, 3);
        EXPECT_EQ(status, STATUS_SUCCESS);
        ASSERT_TRUE(reports.empty());
        // The row uses the completed request or its memory, and the expected report is matched as
        // a substring.
        row.use(g_held, memory);
        EXPECT_TRUE(reported(row.expected)) << (reports.empty() ? "no report" : reports.front());
        reports.clear();
    }
    // Uses after completion don't keep a request alive: none is left.
    EXPECT_EQ(kmdf::liveRequestCount(), 0u);
}

// A driver that kept the IRP of a request and reads it after completing the
// request finds nothing of the request there: every word of the IRP is
// overwritten, and under AddressSanitizer every byte is poisoned, so that
// the read itself is reported.
TEST_F(Runtime, AnIrpKeptPastItsCompletionHoldsNothingOfTheRequest) {
    // The IRP is compared as whole 64-bit words, so its size must divide evenly by 8.
    static_assert(sizeof(IRP) % sizeof(uint64_t) == 0, "the IRP is compared word by word");
    addDevice();
    uint8_t buffer[8] = {};
    NTSTATUS status = STATUS_PENDING;
    send(&status, buffer, sizeof buffer);
    const PIRP irp = WdfRequestWdmGetIrp(g_held);
    ASSERT_EQ(irp->UserBuffer, buffer);
    ASSERT_EQ(IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode, 0x1234u);
    uint64_t before[sizeof(IRP) / sizeof(uint64_t)];
    // Snapshot of the live IRP, which holds the sender's buffer and the IOCTL code just checked.
    std::memcpy(before, irp, sizeof before);

    WdfRequestCompleteWithInformation(g_held, STATUS_SUCCESS, 3);
    EXPECT_EQ(status, STATUS_SUCCESS);
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer a read of the IRP would itself be reported, so each byte's poisoning
    // is only queried.
    for (size_t i = 0; i < sizeof(IRP); ++i)
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<const char*>(irp) + i)) << "byte " << i;
#else
    uint64_t after[sizeof(IRP) / sizeof(uint64_t)];
    std::memcpy(after, irp, sizeof after);
    // Every word must differ from the snapshot, since one equal word could still carry request
    // state; word 1, for example, covers bytes 8 to 16.
    for (size_t i = 0; i < sizeof(IRP) / sizeof(uint64_t); ++i)
        EXPECT_NE(after[i], before[i])
            << "bytes " << i * sizeof(uint64_t) << " to " << (i + 1) * sizeof(uint64_t);
#endif
    EXPECT_TRUE(reports.empty());
}

// A sender may cancel its request: waiting in a queue, the queue completes
// it with STATUS_CANCELLED; presented to the driver, it completes as the
// driver says; cancelled before the driver queues it, the queue completes it
// as it takes it.
TEST_F(Runtime, SendersCancelRequestsWaitingInAQueue)
{
    addDevice();
    WDFQUEUE manual = manualQueue();
    ASSERT_NE(manual, nullptr);
    enum class When { WhileQueued, AfterRetrieval, BeforeForwarding };
    struct Row {
        const char* name;
        When when;
        NTSTATUS expected;
    };
    for (const Row& row : {Row{"waiting in the queue", When::WhileQueued, STATUS_CANCELLED},
                           Row{"presented to the driver", When::AfterRetrieval, STATUS_SUCCESS},
                           Row{"before the driver queues it", When::BeforeForwarding, STATUS_CANCELLED}}) {
        SCOPED_TRACE(row.name);
        auto cancel = std::make_shared<standin::IoCancel>();
        NTSTATUS status = STATUS_PENDING;
        // Each row sends a request with its own cancel handle and forwards it to the manual queue;
        // only the moment of the cancel differs.
        send(&status, nullptr, 0, cancel);
        if (row.when == When::BeforeForwarding)
            cancel->cancel();
        EXPECT_EQ(status, STATUS_PENDING) << "the driver holds it: not cancelable";
        EXPECT_EQ(WdfRequestForwardToIoQueue(g_held, manual), STATUS_SUCCESS);
        WDFREQUEST taken = nullptr;
        if (row.when == When::AfterRetrieval) {
            ASSERT_EQ(WdfIoQueueRetrieveNextRequest(manual, &taken), STATUS_SUCCESS);
        }
        if (row.when != When::BeforeForwarding)
            cancel->cancel();
        // Retrieved before the cancel, so the driver owns it: the cancel doesn't complete it, and
        // the driver's STATUS_SUCCESS stands.
        if (taken != nullptr) {
            EXPECT_EQ(status, STATUS_PENDING);
            WdfRequestComplete(taken, STATUS_SUCCESS);
        }
        EXPECT_EQ(status, row.expected);
        // In every row, the queue is empty afterwards and the request is gone.
        EXPECT_EQ(WdfIoQueueRetrieveNextRequest(manual, &taken), STATUS_NO_MORE_ENTRIES);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
    }
    EXPECT_TRUE(reports.empty());
}

// Deleting an object tears down its subtree object by object, children
// before parents: each object's own teardown (a queue purging its
// requests) and then its cleanup callback; destroy callbacks come after.
TEST_F(Runtime, DeletionTearsDownEachObjectInItsTurnChildFirst)
{
    addDevice();
    // Static pointer so the captureless callbacks, including the completion callback below, can
    // reach the log.
    static std::vector<std::string>* log;
    log = &g_cleanups;
    auto cleanup = [](WDFOBJECT o) { log->push_back("cleanup " + std::to_string(GetTestContext(o)->value)); };
    auto destroy = [](WDFOBJECT o) { log->push_back("destroy " + std::to_string(GetTestContext(o)->value)); };
    // Makes a collection under parent holding value, with both logging callbacks attached.
    auto make = [&](WDFOBJECT parent, int value) {
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, TEST_CONTEXT);
        attributes.ParentObject = parent;
        attributes.EvtCleanupCallback = cleanup;
        attributes.EvtDestroyCallback = destroy;
        WDFCOLLECTION c = nullptr;
        EXPECT_EQ(WdfCollectionCreate(&attributes, &c), STATUS_SUCCESS);
        GetTestContext(c)->value = value;
        return c;
    };
    // The device's children, oldest first: 1, a queue holding a request, 2
    // (with its child 3).
    make(g_device, 1);
    WDFQUEUE manual = manualQueue();
    ASSERT_NE(manual, nullptr);
    make(make(g_device, 2), 3);
    // This completion writes to no status variable; it logs whether the queue's purge cancelled
    // the request.
    stack->internalDeviceControl(0x1234, nullptr, 0, nullptr, 0, [](NTSTATUS s, size_t) {
        log->push_back(s == STATUS_CANCELLED ? "request cancelled" : "request completed");
    });
    ASSERT_EQ(WdfRequestForwardToIoQueue(g_held, manual), STATUS_SUCCESS);
    stack.reset(); // removal deletes the device
    // Children go newest first, and in each subtree the child goes first: 3, then 2, then the
    // queue's purge, then 1. Destroys follow in the same order once every cleanup has run.
    EXPECT_EQ(g_cleanups, (std::vector<std::string>{"cleanup 3", "cleanup 2", "request cancelled", "cleanup 1",
                                                    "destroy 3", "destroy 2", "destroy 1"}));
    EXPECT_TRUE(reports.empty());
}

// Deleting one child of many takes it alone out of its parent's children:
// the others stay, and go with the parent, newest first, as does a child
// created after the deletion.
TEST_F(Runtime, DeletingOneOfManyChildrenLeavesItsSiblingsInOrder) {
    addDevice();
    struct Row {
        const char* name;
        int deleted; // which of the children 1 (oldest) to 5 (newest)
        std::vector<std::string> left;
    };
    const Row rows[] = {
        {"the oldest", 1, {"6", "5", "4", "3", "2", "0"}},
        {"one in the middle", 3, {"6", "5", "4", "2", "1", "0"}},
        {"the newest", 5, {"6", "4", "3", "2", "1", "0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_cleanups.clear();
        auto make = [](WDFOBJECT parent, int value) {
            WDF_OBJECT_ATTRIBUTES attributes;
            WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, TEST_CONTEXT);
            attributes.ParentObject = parent;
            attributes.EvtCleanupCallback = [](WDFOBJECT o) {
                g_cleanups.push_back(std::to_string(GetTestContext(o)->value));
            };
            WDFCOLLECTION c = nullptr;
            EXPECT_EQ(WdfCollectionCreate(&attributes, &c), STATUS_SUCCESS);
            GetTestContext(c)->value = value;
            return c;
        };
        WDFCOLLECTION parent = make(g_device, 0);
        std::vector<WDFCOLLECTION> children;
        for (int value = 1; value <= 5; ++value)
            children.push_back(make(parent, value));
        const size_t before = kmdf::liveObjectCount();
        // Only the deleted child's cleanup runs; its siblings stay.
        WdfObjectDelete(children[row.deleted - 1]);
        EXPECT_EQ(g_cleanups, std::vector<std::string>{std::to_string(row.deleted)});
        EXPECT_EQ(kmdf::liveObjectCount(), before - 1);
        g_cleanups.clear();
        // Child 6, made after the deletion, goes first when the parent is deleted.
        make(parent, 6);
        WdfObjectDelete(parent);
        EXPECT_EQ(g_cleanups, row.left);
        // Before counts the parent and its 5 children. Deleting one gives -1, adding 6 gives +1,
        // and deleting the parent with its 5 remaining children gives -6, so the result is before
        // - 6.
        EXPECT_EQ(kmdf::liveObjectCount(), before - 1 - 5);
    }
    EXPECT_TRUE(reports.empty());
}

// A completed request's record is reused by a later request under a new
// generation: the old handle, and the handle of its memory, are still refused
// rather than taken for the new request's.
TEST_F(Runtime, AHandleOfACompletedRequestIsRefusedOnceItsRecordIsReused) {
    addDevice();
    struct Row {
        const char* name;
        void (*use)(WDFREQUEST stale, WDFMEMORY staleMemory);
    };
    const Row rows[] = {
        {"completing it", [](WDFREQUEST r, WDFMEMORY) { WdfRequestComplete(r, STATUS_CANCELLED); }},
        {"its information", [](WDFREQUEST r, WDFMEMORY) { WdfRequestSetInformation(r, 1); }},
        {"its output memory", [](WDFREQUEST, WDFMEMORY m) { (void)WdfMemoryGetBuffer(m, nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t buffer[8] = {};
        NTSTATUS status = STATUS_PENDING;
        send(&status, buffer, sizeof buffer);
        const WDFREQUEST stale = g_held;
        // The IRP address identifies the request's record: a new request with the same IRP has
        // taken over the stale request's record.
        const PIRP irp = WdfRequestWdmGetIrp(stale);
        WDFMEMORY staleMemory;
        ASSERT_EQ(WdfRequestRetrieveOutputMemory(stale, &staleMemory), STATUS_SUCCESS);
        WdfRequestComplete(stale, STATUS_SUCCESS);
        // Requests come and go until one takes the completed request's record.
        WDFREQUEST reused = nullptr;
        NTSTATUS reusedStatus = STATUS_PENDING;
        // Each request that misses the record is completed at once, which frees it, and
        // reusedStatus is reset before the next try.
        for (int i = 0; i < 100000 && reused == nullptr; ++i) {
            reusedStatus = STATUS_PENDING;
            send(&reusedStatus, buffer, sizeof buffer);
            if (WdfRequestWdmGetIrp(g_held) == irp)
                reused = g_held;
            else
                WdfRequestComplete(g_held, STATUS_SUCCESS);
        }
        ASSERT_NE(reused, nullptr) << "no request reused the record";
        ASSERT_TRUE(reports.empty());
        row.use(stale, staleMemory);
        EXPECT_TRUE(reported("invalid handle")) << (reports.empty() ? "no report" : reports.front());
        reports.clear();
        // The stale use must not reach the new request, whose completion hasn't run.
        EXPECT_EQ(reusedStatus, STATUS_PENDING) << "the new request is untouched";
        WDFMEMORY memory;
        ASSERT_EQ(WdfRequestRetrieveOutputMemory(reused, &memory), STATUS_SUCCESS);
        // The new life's memory handle differs from the stale one, though the record is the same.
        EXPECT_NE(memory, staleMemory);
        WdfRequestCompleteWithInformation(reused, STATUS_SUCCESS, 2);
        EXPECT_EQ(reusedStatus, STATUS_SUCCESS);
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_EQ(kmdf::liveRequestCount(), 0u);
}

// A memory object's record is reused at once for the next memory object,
// one generation on. However many lives it has, no later object answers to
// the handle of an earlier one, and that handle stays refused: in every
// later life the record has, the old handle is not taken for the object
// living there (a generation 32,768 lives on differs only in its top bit).
TEST_F(Runtime, AMemoryHandleIsNeverTakenByALaterObjectHoweverOftenItsRecordIsReused) {
    addDevice();
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = g_device;
    WDFMEMORY first;
    ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0x74736554, 4, &first, nullptr), STATUS_SUCCESS);
    // first's handle is now stale, and each new memory object reuses its record one generation on.
    WdfObjectDelete(first);
    // More lives than a handle's generation can tell apart.
    int taken = -1, accepted = -1;
    // 70,000 lives pass 65,536, twice the 32,768 of the comment above. The loop stops at the first
    // life that either answers to first's handle or accepts it.
    for (int i = 0; i < 70000 && taken < 0 && accepted < 0; ++i) {
        WDFMEMORY memory;
        ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0x74736554, 4, &memory, nullptr),
                  STATUS_SUCCESS);
        if (memory == first)
            taken = i;
        // Counted as accepted if the stale handle yields a buffer or draws no invalid-handle
        // report.
        if (WdfMemoryGetBuffer(first, nullptr) != nullptr || !reported("invalid handle"))
            accepted = i;
        reports.clear();
        WdfObjectDelete(memory);
    }
    EXPECT_EQ(taken, -1) << "memory object " << taken << " answered to the first one's handle";
    EXPECT_EQ(accepted, -1) << "the first one's handle was taken for memory object " << accepted;
    ASSERT_TRUE(reports.empty());
    (void)WdfMemoryGetBuffer(first, nullptr);
    EXPECT_TRUE(reported("invalid handle")) << (reports.empty() ? "no report" : reports.front());
}

// What the framework created and hands over is not the driver's to free.
TEST_F(Runtime, TheFrameworksOwnObjectsAreNotTheDriversToFree) {
    addDevice();
    struct Row {
        const char* name;
        void (*use)(WDFREQUEST request);
        const char* expected;
    };
    const Row rows[] = {
        {"deleting a request's memory",
         [](WDFREQUEST r) {
             WDFMEMORY memory;
             // The request's output memory belongs to the framework, so the driver's deletion of
             // it is reported.
             ASSERT_EQ(WdfRequestRetrieveOutputMemory(r, &memory), STATUS_SUCCESS);
             WdfObjectDelete(memory);
         },
         "WDFMEMORY that the framework owns"},
        {"dereferencing a request never referenced", [](WDFREQUEST r) { WdfObjectDereference(r); },
         "dereferenced more often than it was referenced"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t buffer[8] = {};
        NTSTATUS status = STATUS_PENDING;
        send(&status, buffer, sizeof buffer);
        row.use(g_held);
        EXPECT_TRUE(reported(row.expected)) << (reports.empty() ? "no report" : reports.front());
        reports.clear();
        // After either misuse the request still completes normally, with no further report.
        WdfRequestComplete(g_held, STATUS_SUCCESS);
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_TRUE(reports.empty());
    }
}

// A read that fails while the target runs stops the readers; at
// PASSIVE_LEVEL the framework asks the driver's readers-failed callback and,
// when it answers TRUE or there is none, resets the pipe (clearing a stall)
// and starts the readers again.
TEST_F(Runtime, AFailedReadResetsThePipeAndRestartsTheReaders)
{
    addDevice();
    // Static for the captureless callbacks; cleared for each row.
    static std::vector<size_t> lengths;
    static std::vector<NTSTATUS> failures;
    static KIRQL failedIrql;
    enum class Fault { ErrorOnEveryRead, Stall };
    struct Row {
        const char* name;
        PFN_WDF_USB_READERS_FAILED readersFailed;
        Fault fault;
        bool restarted;
    };
    const Row rows[] = {
        {"no callback, read errors", nullptr, Fault::ErrorOnEveryRead, true},
        {"no callback, stall", nullptr, Fault::Stall, true},
        {"callback answers TRUE",
         [](WDFUSBPIPE, NTSTATUS status, USBD_STATUS) -> BOOLEAN {
             failures.push_back(status);
             failedIrql = KeGetCurrentIrql();
             return TRUE;
         },
         Fault::ErrorOnEveryRead, true},
        {"callback answers FALSE",
         [](WDFUSBPIPE, NTSTATUS status, USBD_STATUS) -> BOOLEAN {
             failures.push_back(status);
             failedIrql = KeGetCurrentIrql();
             return FALSE;
         },
         Fault::Stall, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lengths.clear();
        failures.clear();
        WDFUSBDEVICE usb;
        // Each row builds its own USB target, configuration, pipe and reader, and deletes the
        // target at the end.
        ASSERT_EQ(WdfUsbTargetDeviceCreate(g_device, WDF_NO_OBJECT_ATTRIBUTES, &usb), STATUS_SUCCESS);
        WDF_USB_DEVICE_SELECT_CONFIG_PARAMS params;
        WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE(&params);
        ASSERT_EQ(WdfUsbTargetDeviceSelectConfig(usb, WDF_NO_OBJECT_ATTRIBUTES, &params), STATUS_SUCCESS);
        WDFUSBPIPE pipe = WdfUsbInterfaceGetConfiguredPipe(params.Types.SingleInterface.ConfiguredUsbInterface, 0,
                                                           nullptr);
        WDF_USB_CONTINUOUS_READER_CONFIG reader;
        WDF_USB_CONTINUOUS_READER_CONFIG_INIT(
            &reader, [](WDFUSBPIPE, WDFMEMORY, size_t n, WDFCONTEXT) { lengths.push_back(n); }, nullptr, 64);
        reader.EvtUsbTargetPipeReadersFailed = row.readersFailed;
        ASSERT_EQ(WdfUsbTargetPipeConfigContinuousReader(pipe, &reader), STATUS_SUCCESS);
        ASSERT_EQ(WdfIoTargetStart(WdfUsbTargetPipeGetIoTarget(pipe)), STATUS_SUCCESS);
        // Cleared halts accumulate on the shared tablet across rows, so only the difference is
        // checked.
        const size_t halts = tablet.clearedHalts();

        if (row.fault == Fault::Stall) {
            tablet.stallInterruptEndpoint();
        } else {
            // Each failRead fails one pending read; the failed read isn't posted again, so after
            // the first one, 1 read is left.
            EXPECT_TRUE(tablet.failRead());
            EXPECT_EQ(tablet.pendingReads(), 1u) << "the other reader waits for the framework's work item";
            EXPECT_TRUE(tablet.failRead());
        }
        EXPECT_EQ(tablet.pendingReads(), 0u);
        EXPECT_FALSE(tablet.playRaw({1, 2, 3}));
        // Recovery runs from a work item at PASSIVE_LEVEL, so nothing restarts until pump.
        kmdf::pump(); // the framework's work item
        if (row.readersFailed != nullptr) {
            EXPECT_EQ(failures, std::vector<NTSTATUS>{STATUS_UNSUCCESSFUL});
            EXPECT_EQ(failedIrql, PASSIVE_LEVEL);
        }
        // A restart resets the pipe once, which clears a stall; when the callback answers FALSE,
        // no reset happens and a stall stays.
        EXPECT_EQ(tablet.clearedHalts() - halts, row.restarted ? 1u : 0u);
        EXPECT_EQ(tablet.halted(), !row.restarted && row.fault == Fault::Stall);
        EXPECT_EQ(tablet.pendingReads(), row.restarted ? 2u : 0u);
        // The restarted readers deliver a 4-byte report, the only length recorded.
        EXPECT_EQ(tablet.playRaw({1, 2, 3, 4}), row.restarted);
        EXPECT_EQ(lengths, row.restarted ? std::vector<size_t>{4} : std::vector<size_t>{});
        WdfIoTargetStop(WdfUsbTargetPipeGetIoTarget(pipe), WdfIoTargetCancelSentIo);
        EXPECT_EQ(tablet.pendingReads(), 0u);
        WdfObjectDelete(usb);
        // Clears any halt left on the interrupt endpoint, such as the one left by the row whose
        // callback refuses the restart, so each row ends with the endpoint unstalled.
        tablet.controlTransfer({0x02, 0x01, 0, machine::Tablet::kInterruptEndpoint, 0}, nullptr, 0, 0, nullptr);
    }
    EXPECT_TRUE(reports.empty());
}

} // namespace
