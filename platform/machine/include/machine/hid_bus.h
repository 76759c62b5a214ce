// What user mode reaches of the simulated PC's HID class: the device
// interfaces of the top-level collections it has split from each HID device,
// and the handles opened on them.
//
// The HID class of the machine implements HidBus; the Win32 stand-in builds
// SetupAPI enumeration, CreateFile, overlapped ReadFile/WriteFile, CancelIo and
// the HidD_ calls on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ntstatus.h>

namespace machine {

// One device interface of the HID interface class: one top-level collection.
struct HidInterfaceInfo {
    std::string path;             // device interface path; unique while the device is present
    std::string instanceId;       // the collection's device instance id
    std::string parentInstanceId; // the instance id of the USB device (or interface) under it
    std::vector<std::string> hardwareIds;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Report lengths of the collection as HidP_GetCaps gives them: the
    // longest report of each kind, one byte for the report ID included;
    // 0 when the collection has no report of that kind.
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    // The collection's part of the report descriptor, as preparsed data is
    // built from it.
    std::vector<uint8_t> reportDescriptor;
};

// Access and share bits as CreateFile takes them.
enum : uint32_t {
    kHidAccessRead = 0x80000000u,  // GENERIC_READ
    kHidAccessWrite = 0x40000000u, // GENERIC_WRITE
    kHidShareRead = 0x1u,          // FILE_SHARE_READ
    kHidShareWrite = 0x2u,         // FILE_SHARE_WRITE
};

// Completion of an asynchronous request: its status and the number of bytes
// transferred. Called exactly once, on any thread, never while the caller of
// a start function still holds a lock of the bus.
using HidCompletion = std::function<void(NTSTATUS status, size_t bytes)>;

// Names a request while it is pending, for cancel(); every start function
// returns one (0 when the request has already completed).
using HidRequest = uint64_t;

// A handle opened on one collection.
class HidHandle {
public:
    // Closes the handle; its pending requests complete with STATUS_CANCELLED
    // first (a request stuck in the device below completes when it ends).
    virtual ~HidHandle() = default;

    // Starts a read of one input report into `buffer` (which must stay valid
    // until `done` runs). A buffer shorter than the collection's input report
    // length fails with STATUS_INVALID_BUFFER_SIZE at once.
    virtual HidRequest startRead(uint8_t* buffer, size_t length, HidCompletion done) = 0;

    // Writes one output report (report ID first).
    virtual HidRequest startWrite(const uint8_t* report, size_t length, HidCompletion done) = 0;

    // Feature report requests (IOCTL_HID_GET_FEATURE, IOCTL_HID_SET_FEATURE).
    // buffer[0] holds the report ID; a get's buffer must stay valid until
    // `done` runs, which gets the number of bytes the device answered.
    virtual HidRequest startGetFeature(uint8_t* buffer, size_t length, HidCompletion done) = 0;
    virtual HidRequest startSetFeature(const uint8_t* buffer, size_t length, HidCompletion done) = 0;

    // Completes the pending request with STATUS_CANCELLED (nothing when it
    // has completed already or cannot be cancelled).
    virtual void cancel(HidRequest request) = 0;
    // Cancels every pending request of this handle.
    virtual void cancelIo() = 0;
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // The device interfaces present now.
    virtual std::vector<HidInterfaceInfo> interfaces() = 0;

    // The interfaces of collections that were present and are not now: as on
    // Windows, an unplugged device keeps its device node (SetupAPI lists it
    // unless asked for present devices only).
    virtual std::vector<HidInterfaceInfo> absentInterfaces() { return {}; }

    // Opens a handle with CreateFile's access and share bits. Fails with
    // STATUS_OBJECT_NAME_NOT_FOUND for an unknown path and with
    // STATUS_SHARING_VIOLATION where Windows' sharing rules refuse it.
    virtual NTSTATUS open(const std::string& path, uint32_t access, uint32_t share,
                          std::unique_ptr<HidHandle>& handle) = 0;

    // Called on any thread after a device has been added or removed.
    using ArrivalListener = std::function<void(const HidInterfaceInfo& info, bool arrived)>;
    virtual int addListener(ArrivalListener listener) = 0;
    virtual void removeListener(int cookie) = 0;
};

// The bus of this process's machine; null until the machine has one.
HidBus* hidBus();
void setHidBus(HidBus* bus);

} // namespace machine
