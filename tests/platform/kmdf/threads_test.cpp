// The kernel stand-in's DPCs and work items on real threads, with the
// concurrency Windows allows: a DPC or work item queued again while it runs
// may run again at once beside itself, work items run in parallel, a DPC
// that driver code queues runs on the queuing thread once its IRQL drops,
// and deleting a parent does not hold everything else back for a running
// work item.
#include <gtest/gtest.h>

#include <wdf.h>

#include <kmdf/runtime.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

DRIVER_INITIALIZE ThreadsDriverEntry;
NTSTATUS ThreadsDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, nullptr);
    return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

// A meeting of two runs: each arrives and waits (spinning, as a DPC may) for
// the other, giving up after a while. `met` counts the runs that saw both.
struct Meeting {
    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
    std::atomic<int> runs{0};
    std::atomic<bool> requeued{false};
    std::atomic<bool> irqlOk{true};

    void attend(KIRQL expected)
    {
        if (KeGetCurrentIrql() != expected)
            irqlOk = false;
        runs++;
        arrived++;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (arrived.load() >= 2)
            met++;
    }
};
Meeting* g_meeting;

class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmdf::setVerifierHandler([](const std::string& m) { ADD_FAILURE() << m; });
        kmdf::setDispatch(kmdf::Dispatch::Threads);
        ASSERT_EQ(host.load(), STATUS_SUCCESS);
        // The parent of what each test creates.
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
        attributes.ParentObject = host.driver();
        ASSERT_EQ(WdfCollectionCreate(&attributes, &parent), STATUS_SUCCESS);
        g_meeting = &meeting;
    }
    void TearDown() override
    {
        if (parent != nullptr)
            WdfObjectDelete(parent);
        kmdf::waitIdle();
        host.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        kmdf::setVerifierHandler(nullptr);
    }

    WDF_OBJECT_ATTRIBUTES childAttributes()
    {
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
        attributes.ParentObject = parent;
        return attributes;
    }

    // Waits until every DPC and worker thread waits for work again.
    static bool allThreadsIdle() {
        const kmdf::DispatchThreads threads;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (kmdf::idleDispatchThreads() != threads.dpcThreads + threads.workerThreads) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    kmdf::DriverHost host{ThreadsDriverEntry, "threadstest"};
    WDFCOLLECTION parent = nullptr;
    Meeting meeting;
};

// Each queued item wakes one idle thread of its kind; the end of a run wakes
// none, so six idle threads see one wake-up per item.
TEST_F(Threads, AQueuedItemWakesOneIdleThread) {
    static std::atomic<int> runs;
    struct Row {
        const char* name;
        bool dpc;
        int items;
    };
    for (const Row& row :
         {Row{"a DPC", true, 1}, Row{"a work item", false, 1}, Row{"two work items", false, 2}}) {
        SCOPED_TRACE(row.name);
        runs = 0;
        std::vector<WDFOBJECT> items;
        for (int i = 0; i < row.items; ++i) {
            WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
            if (row.dpc) {
                WDF_DPC_CONFIG config;
                WDF_DPC_CONFIG_INIT(&config, [](WDFDPC) { runs++; });
                WDFDPC dpc;
                ASSERT_EQ(WdfDpcCreate(&config, &attributes, &dpc), STATUS_SUCCESS);
                items.push_back(dpc);
            } else {
                WDF_WORKITEM_CONFIG config;
                WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) { runs++; });
                WDFWORKITEM item;
                ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &item), STATUS_SUCCESS);
                items.push_back(item);
            }
        }
        ASSERT_TRUE(allThreadsIdle());
        const uint64_t before = kmdf::dispatchThreadWakeups();
        for (WDFOBJECT item : items) {
            if (row.dpc)
                EXPECT_TRUE(WdfDpcEnqueue(static_cast<WDFDPC>(item)));
            else
                WdfWorkItemEnqueue(static_cast<WDFWORKITEM>(item));
        }
        kmdf::waitIdle();
        // Every thread woken has taken its wake-up and waits again.
        ASSERT_TRUE(allThreadsIdle());
        EXPECT_EQ(runs.load(), row.items);
        EXPECT_EQ(kmdf::dispatchThreadWakeups() - before, static_cast<uint64_t>(row.items));
        for (WDFOBJECT item : items)
            WdfObjectDelete(item);
    }
}

TEST_F(Threads, ADpcQueuedWhileItRunsRunsAgainBesideItself)
{
    WDF_DPC_CONFIG config;
    WDF_DPC_CONFIG_INIT(&config, [](WDFDPC dpc) {
        if (!g_meeting->requeued.exchange(true)) {
            EXPECT_TRUE(WdfDpcEnqueue(dpc)) << "a running DPC can be queued again";
        }
        g_meeting->attend(DISPATCH_LEVEL);
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    WDFDPC dpc;
    ASSERT_EQ(WdfDpcCreate(&config, &attributes, &dpc), STATUS_SUCCESS);
    EXPECT_TRUE(WdfDpcEnqueue(dpc));
    kmdf::waitIdle();
    EXPECT_EQ(meeting.runs.load(), 2);
    EXPECT_EQ(meeting.met.load(), 2) << "the second run waited for the first";
    EXPECT_TRUE(meeting.irqlOk.load());
}

// A DPC that driver code queues on a thread that is not a DPC thread runs on
// that thread, as a processor runs the DPCs queued on it: at once when it
// was queued below DISPATCH_LEVEL, else as soon as the thread's IRQL drops
// below it (a spin lock released, KeLowerIrql), at DISPATCH_LEVEL, and no DPC
// thread is woken for it. Queued from outside driver code, it goes to a DPC
// thread.
TEST_F(Threads, ADpcQueuedByDriverCodeRunsOnItsThreadWhenItsIrqlDrops) {
    static std::atomic<int> runs;
    static std::thread::id ranOn;
    static std::atomic<bool> ranAtDispatch;
    static WDFDPC g_dpc;
    static WDFSPINLOCK g_lock;
    // Runs seen at each step of the driver code: after queueing, after the
    // IRQL dropped.
    static std::atomic<int> runsQueued, runsDropped;
    WDF_DPC_CONFIG config;
    WDF_DPC_CONFIG_INIT(&config, [](WDFDPC) {
        ranOn = std::this_thread::get_id();
        ranAtDispatch = KeGetCurrentIrql() == DISPATCH_LEVEL;
        runs++;
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    ASSERT_EQ(WdfDpcCreate(&config, &attributes, &g_dpc), STATUS_SUCCESS);
    attributes = childAttributes();
    ASSERT_EQ(WdfSpinLockCreate(&attributes, &g_lock), STATUS_SUCCESS);

    struct Row {
        const char* name;
        PFN_WDF_OBJECT_CONTEXT_CLEANUP code; // driver code: a cleanup callback
        int runsQueued, runsDropped;
    };
    const Row rows[] = {
        {"queued at PASSIVE_LEVEL",
         [](WDFOBJECT) {
             EXPECT_TRUE(WdfDpcEnqueue(g_dpc));
             runsQueued = runs.load();
             runsDropped = runs.load();
         },
         1, 1},
        {"queued at DISPATCH_LEVEL, then KeLowerIrql",
         [](WDFOBJECT) {
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             EXPECT_TRUE(WdfDpcEnqueue(g_dpc));
             EXPECT_FALSE(WdfDpcEnqueue(g_dpc)) << "queued already";
             runsQueued = runs.load();
             KeLowerIrql(old);
             runsDropped = runs.load();
         },
         0, 1},
        {"queued holding a spin lock, then released",
         [](WDFOBJECT) {
             WdfSpinLockAcquire(g_lock);
             EXPECT_TRUE(WdfDpcEnqueue(g_dpc));
             runsQueued = runs.load();
             WdfSpinLockRelease(g_lock);
             runsDropped = runs.load();
         },
         0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runs = 0;
        ranAtDispatch = false;
        WDF_OBJECT_ATTRIBUTES triggerAttributes = childAttributes();
        triggerAttributes.EvtCleanupCallback = row.code;
        WDFCOLLECTION trigger;
        ASSERT_EQ(WdfCollectionCreate(&triggerAttributes, &trigger), STATUS_SUCCESS);
        ASSERT_TRUE(allThreadsIdle());
        const uint64_t wakeups = kmdf::dispatchThreadWakeups();
        WdfObjectDelete(trigger);
        EXPECT_EQ(runsQueued.load(), row.runsQueued);
        EXPECT_EQ(runsDropped.load(), row.runsDropped);
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(ranAtDispatch.load());
        EXPECT_EQ(kmdf::dispatchThreadWakeups(), wakeups);
    }

    runs = 0;
    EXPECT_TRUE(WdfDpcEnqueue(g_dpc));
    kmdf::waitIdle();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(ranOn, std::this_thread::get_id()) << "queued outside driver code: a DPC thread";
}

// A DPC that queues itself again while it runs on such a thread runs again
// after itself, each run from the same place on the thread's stack, not
// nested inside the end of the run before (a long chain would overflow the
// stack).
TEST_F(Threads, ADpcQueuingItselfOnItsThreadRunsAfterItselfNotInsideIt)
{
    static constexpr int kRuns = 1000;
    static std::atomic<int> runs;
    static std::thread::id firstThread;
    static uintptr_t firstFrame;
    static std::atomic<bool> sameThreadAndFrame;
    static WDFDPC g_dpc;
    runs = 0;
    sameThreadAndFrame = true;
    WDF_DPC_CONFIG config;
    WDF_DPC_CONFIG_INIT(&config, [](WDFDPC dpc) {
        volatile char mark = 0;
        const auto frame = reinterpret_cast<uintptr_t>(&mark);
        if (runs.fetch_add(1) == 0) {
            firstThread = std::this_thread::get_id();
            firstFrame = frame;
        } else if (std::this_thread::get_id() != firstThread || frame != firstFrame) {
            sameThreadAndFrame = false;
        }
        if (runs.load() < kRuns)
            WdfDpcEnqueue(dpc);
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    ASSERT_EQ(WdfDpcCreate(&config, &attributes, &g_dpc), STATUS_SUCCESS);
    WDF_OBJECT_ATTRIBUTES triggerAttributes = childAttributes();
    triggerAttributes.EvtCleanupCallback = [](WDFOBJECT) { WdfDpcEnqueue(g_dpc); };
    WDFCOLLECTION trigger;
    ASSERT_EQ(WdfCollectionCreate(&triggerAttributes, &trigger), STATUS_SUCCESS);
    WdfObjectDelete(trigger);
    EXPECT_EQ(runs.load(), kRuns) << "every run done when the driver code returned";
    EXPECT_EQ(firstThread, std::this_thread::get_id());
    EXPECT_TRUE(sameThreadAndFrame.load());
}

TEST_F(Threads, WorkItemsRunInParallel)
{
    struct Row {
        const char* name;
        bool sameItem; // one work item queued again from its callback, or two work items
    };
    for (const Row& row : {Row{"two work items", false}, Row{"one work item queued again while it runs", true}}) {
        SCOPED_TRACE(row.name);
        meeting.arrived = 0;
        meeting.met = 0;
        meeting.runs = 0;
        meeting.requeued = false;
        static bool s_requeue;
        s_requeue = row.sameItem;
        WDF_WORKITEM_CONFIG config;
        WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM item) {
            if (s_requeue && !g_meeting->requeued.exchange(true))
                WdfWorkItemEnqueue(item);
            g_meeting->attend(PASSIVE_LEVEL);
        });
        WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
        WDFWORKITEM a, b;
        ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &a), STATUS_SUCCESS);
        ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &b), STATUS_SUCCESS);
        WdfWorkItemEnqueue(a);
        if (!row.sameItem)
            WdfWorkItemEnqueue(b);
        kmdf::waitIdle();
        EXPECT_EQ(meeting.runs.load(), 2);
        EXPECT_EQ(meeting.met.load(), 2);
        EXPECT_TRUE(meeting.irqlOk.load());
        WdfObjectDelete(a);
        WdfObjectDelete(b);
    }
}

// The parent's children go newest first, each in its turn: a younger
// sibling's cleanup runs while an older work item is still running, and only
// then is the work item waited for.
TEST_F(Threads, DeletionWaitsForAWorkItemInItsTurnOnly)
{
    static std::atomic<bool> started;
    static std::atomic<bool> siblingCleaned;
    static std::atomic<bool> sawSiblingCleaned;
    started = false;
    siblingCleaned = false;
    sawSiblingCleaned = false;
    WDF_WORKITEM_CONFIG config;
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) {
        started = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!siblingCleaned.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawSiblingCleaned = siblingCleaned.load();
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    WDFWORKITEM item;
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &item), STATUS_SUCCESS);
    attributes = childAttributes();
    attributes.EvtCleanupCallback = [](WDFOBJECT) { siblingCleaned = true; };
    WDFCOLLECTION younger;
    ASSERT_EQ(WdfCollectionCreate(&attributes, &younger), STATUS_SUCCESS);
    WdfWorkItemEnqueue(item);
    while (!started.load())
        std::this_thread::yield();
    WdfObjectDelete(parent);
    parent = nullptr;
    EXPECT_TRUE(sawSiblingCleaned.load());
}

// Spins (as a DPC may) until `flag` is set or ten seconds have passed;
// returns the flag.
bool awaitFlag(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return flag.load();
}

// WdfDpcCancel returns TRUE only when it took a queued run off the queue,
// and with Wait FALSE returns without waiting for a run under way; with Wait
// TRUE it returns once that run has ended.
TEST_F(Threads, CancellingADpcSaysWhetherItWasQueuedAndWaitsOnlyWhenAsked) {
    static std::atomic<bool> started, release, ended;
    started = release = ended = false;
    WDF_DPC_CONFIG config;
    WDF_DPC_CONFIG_INIT(&config, [](WDFDPC) {
        started = true;
        awaitFlag(release);
        ended = true;
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    WDFDPC dpc;
    ASSERT_EQ(WdfDpcCreate(&config, &attributes, &dpc), STATUS_SUCCESS);
    EXPECT_FALSE(WdfDpcCancel(dpc, TRUE)) << "never queued";

    // Running on a DPC thread, held there: neither cancel takes it off a queue.
    EXPECT_TRUE(WdfDpcEnqueue(dpc));
    ASSERT_TRUE(awaitFlag(started));
    EXPECT_FALSE(WdfDpcCancel(dpc, FALSE));
    EXPECT_FALSE(ended.load()) << "Wait FALSE waited for the run under way";
    static std::atomic<bool> cancelling, cancelled;
    cancelling = cancelled = false;
    std::thread releaser([] {
        // Lets the run go once the cancel below has begun and has had time
        // to return, had it not waited.
        awaitFlag(cancelling);
        for (int i = 0; i < 10000 && !cancelled.load(); ++i)
            std::this_thread::yield();
        release = true;
    });
    cancelling = true;
    EXPECT_FALSE(WdfDpcCancel(dpc, TRUE));
    cancelled = true;
    EXPECT_TRUE(ended.load()) << "Wait TRUE returned before the run ended";
    releaser.join();
}

// A DPC queued where it cannot run yet (driver code at DISPATCH_LEVEL) and
// cancelled there is taken off the queue: TRUE, and it never runs.
TEST_F(Threads, ADpcCancelledBeforeItRanNeverRuns) {
    static std::atomic<int> runs;
    static WDFDPC g_dpc;
    static std::atomic<bool> cancelled;
    runs = 0;
    cancelled = false;
    WDF_DPC_CONFIG config;
    WDF_DPC_CONFIG_INIT(&config, [](WDFDPC) { runs++; });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    ASSERT_EQ(WdfDpcCreate(&config, &attributes, &g_dpc), STATUS_SUCCESS);
    WDF_OBJECT_ATTRIBUTES triggerAttributes = childAttributes();
    triggerAttributes.EvtCleanupCallback = [](WDFOBJECT) {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        EXPECT_TRUE(WdfDpcEnqueue(g_dpc));
        cancelled = WdfDpcCancel(g_dpc, FALSE) != FALSE;
        KeLowerIrql(old);
    };
    WDFCOLLECTION trigger;
    ASSERT_EQ(WdfCollectionCreate(&triggerAttributes, &trigger), STATUS_SUCCESS);
    WdfObjectDelete(trigger);
    kmdf::waitIdle();
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(runs.load(), 0);
}

// WdfWorkItemFlush waits for its own work item only: not for another one
// still running, not for a DPC that driver code on the flushing thread
// queued, and from another work item's callback even when every worker
// thread is taken.
TEST_F(Threads, FlushingAWorkItemWaitsForThatItemOnly) {
    static std::atomic<bool> blockerStarted, releaseBlocker, blockerEnded;
    static std::atomic<int> flushedRuns;
    blockerStarted = releaseBlocker = blockerEnded = false;
    flushedRuns = 0;
    WDF_WORKITEM_CONFIG config;
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) {
        blockerStarted = true;
        awaitFlag(releaseBlocker);
        blockerEnded = true;
    });
    WDF_OBJECT_ATTRIBUTES attributes = childAttributes();
    WDFWORKITEM blocker;
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &blocker), STATUS_SUCCESS);
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) { flushedRuns++; });
    attributes = childAttributes();
    static WDFWORKITEM g_flushed;
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &g_flushed), STATUS_SUCCESS);

    // Another work item running: the flush waits for its own item's run.
    WdfWorkItemEnqueue(blocker);
    ASSERT_TRUE(awaitFlag(blockerStarted));
    WdfWorkItemEnqueue(g_flushed);
    WdfWorkItemFlush(g_flushed);
    EXPECT_EQ(flushedRuns.load(), 1);
    EXPECT_FALSE(blockerEnded.load()) << "the flush waited for another work item";
    releaseBlocker = true;
    kmdf::waitIdle();

    // Driver code at PASSIVE_LEVEL that queued a DPC, then flushes an idle
    // work item.
    static WDFDPC g_dpc;
    static std::atomic<bool> dpcRan;
    dpcRan = false;
    WDF_DPC_CONFIG dpcConfig;
    WDF_DPC_CONFIG_INIT(&dpcConfig, [](WDFDPC) { dpcRan = true; });
    attributes = childAttributes();
    ASSERT_EQ(WdfDpcCreate(&dpcConfig, &attributes, &g_dpc), STATUS_SUCCESS);
    WDF_OBJECT_ATTRIBUTES triggerAttributes = childAttributes();
    triggerAttributes.EvtCleanupCallback = [](WDFOBJECT) {
        WdfDpcEnqueue(g_dpc);
        WdfWorkItemFlush(g_flushed);
    };
    WDFCOLLECTION trigger;
    ASSERT_EQ(WdfCollectionCreate(&triggerAttributes, &trigger), STATUS_SUCCESS);
    WdfObjectDelete(trigger);
    EXPECT_TRUE(dpcRan.load());

    // One worker thread, taken by the work item that flushes another.
    kmdf::setDispatch(kmdf::Dispatch::Threads, kmdf::DispatchThreads{1, 1});
    static std::atomic<bool> flushReturned;
    flushReturned = false;
    flushedRuns = 0;
    WDF_WORKITEM_CONFIG_INIT(&config, [](WDFWORKITEM) {
        WdfWorkItemEnqueue(g_flushed);
        WdfWorkItemFlush(g_flushed);
        flushReturned = flushedRuns.load() == 1;
    });
    attributes = childAttributes();
    WDFWORKITEM flusher;
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &flusher), STATUS_SUCCESS);
    WdfWorkItemEnqueue(flusher);
    WdfWorkItemFlush(flusher);
    EXPECT_TRUE(flushReturned.load());
    kmdf::setDispatch(kmdf::Dispatch::Threads);
}

} // namespace
