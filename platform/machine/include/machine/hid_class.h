// The simulated PC's HID class driver. For each HID device it loads the
// device's stack (with the router as lower filter, for the tablet), asks the
// minidriver for its descriptors and attributes, parses the report
// descriptor, splits it into top-level collections and keeps reads pending
// down the stack. Each report it receives goes by its ID to the open handles
// of its collection (each with its own bounded buffer) or, for the pen,
// pointer, mouse and keyboard collections, to the recorded timeline of what
// Windows receives. A report whose ID or length no collection declares is
// dropped and counted. A handle's write becomes IOCTL_HID_WRITE_REPORT.
//
// Tests can hold the class's own reads back, send reads of any size and any
// request down a device's stack themselves, and hold the handles' writes and
// feature requests back (or let each wait a while) so that they pend.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine/hid_bus.h"
#include "machine/hid_descriptor.h"
#include "standin/device_stack.h"

namespace machine {

// One report as Windows' input stacks would receive it.
struct WindowsInput {
    uint64_t timeMs = 0;
    std::string collection; // "pen", "pointer", "mouse" or "keyboard"
    std::vector<uint8_t> report;
    uint64_t timeUs = 0; // real time it was handed up (Clock::realTimeUs)
};

// One report handed up to the open handles of a collection that user mode
// reads (recorded only while asked for).
struct HandleInput {
    uint64_t timeUs = 0; // real time (Clock::realTimeUs)
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::vector<uint8_t> report;
};

class HidClass : public HidBus {
  public:
    // Reads the class keeps pending down each device's stack.
    static constexpr size_t kPendingReads = 2;
    // Reports each handle buffers until it reads them (Windows' default).
    static constexpr size_t kHandleInputBuffers = 32;
    // The longest report a collection may have, its report ID byte included
    // (HIDP_CAPS gives report lengths as USHORTs): a device with a longer
    // one is refused.
    static constexpr size_t kMaxReportLength = 0xFFFF;
    // The device interface class of HID collections.
    static constexpr const char* kInterfaceClassGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

    struct PlugOptions {
        bool holdReads = false; // keep no reads pending until holdReads(device, false)
    };

    HidClass();           // becomes the machine's HID bus
    ~HidClass() override; // removes every device

    // Loads a stack over `usb`, starts it and enumerates its collections.
    // Returns the status; on success `device` is the device's number.
    NTSTATUS plugIn(standin::UsbDevice& usb, const standin::DeviceStackLoader& loader, int* device,
                    PlugOptions options);
    NTSTATUS plugIn(standin::UsbDevice& usb, const standin::DeviceStackLoader& loader, int* device) {
        return plugIn(usb, loader, device, PlugOptions());
    }
    // As Windows' HID class does, the class keeps its reads down the stack
    // while the device is started and in D0: stop, power-down and removal
    // cancel them and wait for them (a minidriver's queue completes them with
    // STATUS_CANCELLED); start and power-up send them again.
    void unplug(int device);
    NTSTATUS stopDevice(int device);
    NTSTATUS startDevice(int device);
    NTSTATUS setDevicePower(int device, bool d0);

    // Holding back stops the class from sending new reads down; reads already
    // sent stay pending. Releasing sends them again.
    void holdReads(int device, bool hold);

    // What the class does with the writes and feature requests of a device's
    // handles: None sends them down at once (and, on being set, sends those
    // held so far); Held keeps them pending, a cancel still completing them;
    // Stuck keeps them as a device that never answers would, a cancel (or
    // the handle's close) leaving them pending until released or unplugged.
    enum class RequestHold { None, Held, Stuck };
    void holdRequests(int device, RequestHold hold);
    // Each later write and feature request waits `ms` of machine time before
    // it goes down (0: none).
    void delayRequests(int device, uint64_t ms);
    // The writes and feature requests the class holds for the device now.
    size_t heldRequests(int device) const;

    // Any request down the device's stack, answered to `done`.
    void sendRequest(int device, uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                     size_t outputLength, standin::IoCompletion done);
    // The same, waiting for the answer (for requests that complete).
    NTSTATUS request(int device, uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                     size_t outputLength, size_t* information);
    // A read of any size, whose report goes to `done` instead of being routed.
    void sendRead(int device, uint8_t* buffer, size_t length, standin::IoCompletion done);

    std::vector<WindowsInput> windowsInput() const;
    void clearWindowsInput();
    // Hands over the reports recorded so far and forgets them, as Windows'
    // input stacks consume them (the simulated PC's pointer follows them).
    std::vector<WindowsInput> takeWindowsInput();
    // Records every report handed up to handles from now on (or stops, and
    // forgets them): for measuring the road of a report to user mode.
    void recordHandleInput(bool on);
    std::vector<HandleInput> handleInput() const;
    uint64_t droppedReports() const;
    std::vector<HidInterfaceInfo> interfacesOf(int device) const;

    // HidBus
    std::vector<HidInterfaceInfo> interfaces() override;
    std::vector<HidInterfaceInfo> absentInterfaces() override;
    NTSTATUS open(const std::string& path, uint32_t access, uint32_t share,
                  std::unique_ptr<HidHandle>& handle) override;
    int addListener(ArrivalListener listener) override;
    void removeListener(int cookie) override;

    struct DeviceRec;
    struct CollectionRec;
    struct HeldRequest;
    class HandleImpl;

  private:
    std::shared_ptr<DeviceRec> find(int device) const;
    void sendPendingRead(const std::shared_ptr<DeviceRec>& dev, size_t slot);
    void cancelReads(DeviceRec& dev);
    void onPendingRead(const std::shared_ptr<DeviceRec>& dev, size_t slot, NTSTATUS status, size_t length);
    void route(DeviceRec& dev, const uint8_t* report, size_t length);
    void notify(const std::vector<HidInterfaceInfo>& infos, bool arrived);

    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<DeviceRec>> devices_;
    std::vector<HidInterfaceInfo> absent_; // unplugged collections, by instance id
    int nextDevice_ = 1;
    std::map<int, ArrivalListener> listeners_;
    int nextListener_ = 1;
    std::vector<WindowsInput> timeline_;
    std::atomic<bool> recordHandles_{false};
    std::vector<HandleInput> handleInput_;
    uint64_t dropped_ = 0;
};

} // namespace machine
