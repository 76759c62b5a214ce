// The user-mode runtime behind the kernel stand-in, as hosts and tests see
// it: loading a driver and adding its devices over USB devices, the verifier,
// failure injection, how DPCs and work items run, and leak accounting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wdf.h>

#include "standin/device_stack.h"
#include "standin/usb_device.h"

namespace kmdf {

// ---- Verifier -------------------------------------------------------------
// Reports a double completion or any other use of a completed request, a
// recursive spin lock, a wait or call at the wrong IRQL, a request completed
// after its queue is gone, a callback that returns at a raised IRQL, and
// objects and requests left at unload. Without
// a handler a report is printed and the process aborts; tests install one
// that fails the running test.
using VerifierHandler = std::function<void(const std::string& message)>;
void setVerifierHandler(VerifierHandler handler);
size_t verifierReportCount();

// ---- Failure injection ----------------------------------------------------
// Every create, allocation, send and buffer retrieval a driver calls is an
// injectable call. failNthCall(n) makes the n-th such call from now fail
// (STATUS_INSUFFICIENT_RESOURCES); 0 disarms.
void failNthCall(uint64_t n);
bool injectedFailureHappened();
uint64_t injectableCallsSinceArmed();

// ---- DPCs and work items --------------------------------------------------
// Manual: queued DPCs and work items wait until pump() runs them on the
// calling thread, one by one (deterministic tests). Threads: DPC threads (two,
// by default, like two processors) and system worker threads run them as they
// come. As on Windows, a DPC or work item queued again while it runs may run
// again at once on another thread, beside the first run, and work items run
// in parallel.
enum class Dispatch { Manual, Threads };
struct DispatchThreads {
    unsigned dpcThreads = 2;
    unsigned workerThreads = 4;
};
void setDispatch(Dispatch mode, DispatchThreads threads = DispatchThreads());
Dispatch dispatchMode();
// Manual mode: runs queued DPCs, then work items, until none is left;
// returns how many ran.
size_t pump();
// Threads mode: waits until nothing is queued or running.
void waitIdle();
// For tests: how many times the DPC and worker threads have been woken from
// their wait to run something (an item queued wakes one), and how many of
// them wait idle now.
uint64_t dispatchThreadWakeups();
unsigned idleDispatchThreads();

// ---- Pause points -----------------------------------------------------------
// For tests of interleavings. In a driver built with KMDF_PAUSE_POINTS (see
// kmdf_add_pausable_driver in platform/kmdf/CMakeLists.txt), each interlocked,
// acquire, release and no-fence access of wdm.h, and each barrier, is a point
// where the runtime can stop the calling thread, just before the access or
// just after it; so is a spin lock, just before it is taken (an access of
// its handle) and just after it is given back. While a PausePoint lives, the
// first thread other than the one that made it to reach a matching access,
// once `skip` matching accesses have passed, stops there until the test lets
// it go on. A matching access is one of `address`, or of any address when
// `address` is null (a barrier is of no address). One point at a time. A
// driver built without pause points never stops and pays nothing for them.
class PausePoint {
  public:
    enum class When { Before, After };
    PausePoint(const volatile void* address, When when, unsigned skip = 0);
    // Lets a stopped thread go on.
    ~PausePoint();
    PausePoint(const PausePoint&) = delete;
    PausePoint& operator=(const PausePoint&) = delete;

    // Waits until a thread stops here: true once one has, false when the
    // point is disarmed first (or after ten seconds, so that a fault shows as
    // a failure rather than a hang).
    bool waitUntilReached();
    // Lets the stopped thread go on; no thread stops here after.
    void release();
    // No thread stops here from now; a wait for one ends.
    void disarm();
};

// ---- Accounting -------------------------------------------------------------
size_t liveObjectCount();
size_t livePoolAllocationCount();
size_t livePoolBytesWithTag(uint32_t tag);
size_t liveRequestCount();
size_t usbTargetDevicesCreated();

// ---- Hosting ------------------------------------------------------------------
class Stack;
namespace detail {
class StackImpl;
}

// One loaded driver: its DriverEntry is called by load(); each addDevice
// builds a device stack (a bus device over the USB device, with the driver's
// device on it) and runs the driver's device-add callback.
class DriverHost {
  public:
    DriverHost(PDRIVER_INITIALIZE entry, std::string name);
    ~DriverHost(); // unloads
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    NTSTATUS load();
    bool loaded() const;
    NTSTATUS addDevice(standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack);
    // The same over a lower device that is not USB (a filter in a mouse
    // stack): what the driver sends down reaches `lower`.
    NTSTATUS addDevice(standin::LowerDevice& lower, std::unique_ptr<standin::DeviceStack>& stack);
    // A loader for the machine's class drivers (the host must outlive its stacks).
    standin::DeviceStackLoader loader();
    // Deletes the driver object; the verifier reports what the driver left.
    void unload();

    WDFDRIVER driver() const;
    // The framework device of a stack this host built.
    static WDFDEVICE deviceOf(standin::DeviceStack& stack);

    struct State;

  private:
    NTSTATUS finishAddDevice(std::unique_ptr<detail::StackImpl> impl,
                             std::unique_ptr<standin::DeviceStack>& stack);
    std::unique_ptr<State> state_;
};

} // namespace kmdf
