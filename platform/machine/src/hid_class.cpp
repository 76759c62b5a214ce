/*
 * Simulates the Windows HID class driver over a minidriver stack. Plugging in loads and starts the
 * stack, reads the descriptors and attributes, and splits the device into top-level collections
 * with Windows-style IDs and paths. A fixed number of reads is kept pending. Each completed read
 * is routed by report ID and length to one collection. Collections Windows keeps go to a timeline;
 * the others go to their open handles. Handle writes and feature requests go down at once or are
 * held or delayed. Unplugging stops new I/O, drains the reads and calls, removes the stack and
 * fails what remains.
 */
#include "machine/hid_class.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>

#include "machine/clock.h"
#include "machine/io_completion.h"
#include "standin/hid_minidriver.h"

namespace machine {

// A write or feature request on its way down: the transfer packet, the
// report it carries (a write's or set's own copy; a get fills the caller's
// buffer), and where its completion goes.
struct HidClass::HeldRequest {
    // Cleared by the handle's destructor when it leaves a stuck request in the queue. The request
    // is still sent or failed later, and its completion still runs.
    HandleImpl* owner = nullptr; // null once the handle is closed
    HidRequest id = 0;
    uint32_t code = 0;
    // Shared with the stack's completion, so the packet outlives both the handle and the held
    // queue until the minidriver completes it.
    std::shared_ptr<HID_XFER_PACKET> packet;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    HidCompletion done;
    // Zero when there is no delay. sendHeld sends any entry whose due time is not after now, so a
    // request queued only by a hold goes as soon as the hold is lifted.
    uint64_t dueMs = 0; // a delayed request goes down once the machine clock reaches it
};

struct HidClass::CollectionRec {
    HidInterfaceInfo info;
    HidTopCollection parsed;
    std::string system; // timeline name of a collection Windows keeps for itself; empty for the others
    std::vector<HandleImpl*> handles; // guarded by the device's mutex
};

struct HidClass::DeviceRec {
    int number = 0;
    standin::UsbDevice* usb = nullptr;
    std::unique_ptr<standin::DeviceStack> stack;
    HidDescriptorInfo descriptor;
    std::vector<CollectionRec> collections;

    std::mutex mutex;
    std::condition_variable cv;
    // Set first at unplug. From then on, enterIo and sendPendingRead refuse, and open fails.
    bool removing = false;
    // Set once the stack is removed. From then on, startRead completes with
    // STATUS_DEVICE_NOT_CONNECTED.
    bool removed = false;
    // Calls into the stack under way, from enterIo or sendPendingRead. unplug waits for this to
    // reach zero before removing the stack.
    int ioInFlight = 0;
    // From holdReads or the plug option. While true, no new class read is sent, but reads already
    // out complete normally.
    bool hold = false;
    // The class reads from the device while it is started and in D0.
    bool started = true;
    bool d0 = true;
    // Consecutive failed class reads, counted across all slots. A success, holdReads, startDevice
    // or a power-up resets it.
    int failures = 0;
    // One entry per pending class read: whether it is out, how to cancel it, and the buffer it
    // fills.
    bool slotBusy[kPendingReads] = {};
    std::shared_ptr<standin::IoCancel> slotCancel[kPendingReads];
    std::vector<uint8_t> slotBuffer[kPendingReads];

    // Writes and feature requests of the device's handles that the class
    // holds back (holdRequests, delayRequests), in order.
    RequestHold requestHold = RequestHold::None;
    // While nonzero, every new request is queued with a due time this many milliseconds of machine
    // time ahead.
    uint64_t requestDelayMs = 0;
    std::deque<HeldRequest> held;

    // Keeps removal from tearing the stack down under a request being sent.
    bool enterIo() {
        std::lock_guard<std::mutex> guard(mutex);
        if (removing)
            return false;
        ++ioInFlight;
        return true;
    }
    void leaveIo() {
        std::lock_guard<std::mutex> guard(mutex);
        if (--ioInFlight == 0)
            cv.notify_all();
    }
};

namespace {

// Four hex digits of the low 16 bits, in upper or lower case.
std::string hex4(unsigned v, bool upper) {
    char buf[8];
    std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", v & 0xFFFF);
    return buf;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name of the timeline a collection's reports go to, or "" when user
// mode reads them.
std::string systemCollection(const HidTopCollection& c) {
    if (c.usagePage == 0x0D && c.usage == 0x02)
        return "pen";
    if (c.usagePage == 0x01 && c.usage == 0x06)
        return "keyboard";
    // A generic-desktop pointer or mouse collection goes to "pointer" when its X usage is
    // absolute. It goes to "mouse" when X is relative or absent.
    if (c.usagePage == 0x01 && (c.usage == 0x02 || c.usage == 0x01)) {
        for (const auto& item : c.items)
            for (uint32_t u : item.usages)
                if (u == 0x00010030) // Generic Desktop X
                    return item.isRelative() ? "mouse" : "pointer";
        return "mouse";
    }
    return "";
}

// Sends one internal request and blocks until its completion runs, returning the status and the
// byte count.
NTSTATUS syncRequest(standin::DeviceStack& stack, uint32_t code, void* in, size_t inLength, void* out,
                     size_t outLength, size_t* information) {
    return standin::waitForCompletion(
        [&](standin::IoCompletion done) {
            stack.internalDeviceControl(code, in, inLength, out, outLength, done);
        },
        information);
}

} // namespace

// ---- Handles ------------------------------------------------------------------------
namespace {
// Shared by reads, writes and feature requests of all handles. It starts at 1, so a start call
// that returns 0 means the request has already completed and has nothing to cancel.
std::atomic<HidRequest> nextRequest{1};
}

// One open handle on one collection. Reads are served from its buffered reports or wait in its
// pending list until route delivers. Writes and feature requests go through start. Its lists are
// guarded by the device's mutex, and the shared DeviceRec keeps that mutex alive past unplug.
class HidClass::HandleImpl : public HidHandle {
  public:
    HandleImpl(std::shared_ptr<DeviceRec> dev, size_t collection, uint32_t access, uint32_t share)
        : dev_(std::move(dev)), collection_(collection), access_(access), share_(share) {}

    // Unlinks itself first, so route no longer delivers to it. Its waiting reads and held requests
    // are then completed with STATUS_CANCELLED outside the lock.
    ~HandleImpl() override {
        std::vector<HidCompletion> cancelled;
        {
            std::lock_guard<std::mutex> guard(dev_->mutex);
            auto& list = dev_->collections[collection_].handles;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            for (auto& p : pending_)
                cancelled.push_back(std::move(p.done));
            pending_.clear();
            // A request stuck in the device outlives the handle.
            for (auto it = dev_->held.begin(); it != dev_->held.end();) {
                if (it->owner != this) {
                    ++it;
                } else if (dev_->requestHold == RequestHold::Stuck) {
                    it->owner = nullptr;
                    ++it;
                } else {
                    cancelled.push_back(std::move(it->done));
                    it = dev_->held.erase(it);
                }
            }
        }
        for (auto& done : cancelled)
            done(STATUS_CANCELLED, 0);
    }

    uint32_t access() const { return access_; }
    uint32_t share() const { return share_; }

    HidRequest startRead(uint8_t* buffer, size_t length, HidCompletion done) override {
        const CollectionRec& c = dev_->collections[collection_];
        if ((access_ & kHidAccessRead) == 0) {
            done(STATUS_ACCESS_DENIED, 0);
            return 0;
        }
        // The buffer must fit the collection's longest input report; shorter reports are
        // zero-padded to that length.
        if (buffer == nullptr || length < c.info.inputReportLength) {
            done(STATUS_INVALID_BUFFER_SIZE, 0);
            return 0;
        }
        std::vector<uint8_t> report;
        {
            std::lock_guard<std::mutex> guard(dev_->mutex);
            if (dev_->removed) {
                // falls through to the completion below
            } else if (buffered_.empty()) {
                // No report is waiting, so the read stays pending until route delivers one or it
                // is cancelled. The caller gets its id.
                const HidRequest id = nextRequest++;
                pending_.push_back(Pending{id, buffer, length, std::move(done)});
                return id;
            } else {
                report = std::move(buffered_.front());
                buffered_.pop_front();
            }
        }
        // Only the removed case leaves the report empty, since route never buffers an empty
        // report.
        if (report.empty()) {
            done(STATUS_DEVICE_NOT_CONNECTED, 0);
            return 0;
        }
        done(STATUS_SUCCESS, copyOut(report, buffer));
        return 0;
    }

    // Cancels, by id, a pending read or a held request of this handle. An unknown id is left
    // alone, as is a request already sent down or one held under RequestHold::Stuck.
    void cancel(HidRequest request) override {
        HidCompletion cancelled;
        {
            std::lock_guard<std::mutex> guard(dev_->mutex);
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->id == request) {
                    cancelled = std::move(it->done);
                    pending_.erase(it);
                    break;
                }
            }
            for (auto it = dev_->held.begin(); !cancelled && it != dev_->held.end(); ++it) {
                if (it->owner == this && it->id == request) {
                    if (dev_->requestHold == RequestHold::Stuck)
                        return; // the device does not let go of it
                    cancelled = std::move(it->done);
                    dev_->held.erase(it);
                    break;
                }
            }
        }
        if (cancelled)
            cancelled(STATUS_CANCELLED, 0);
    }

    // The ids are collected first and cancelled afterwards, because cancel takes the device's
    // mutex itself.
    void cancelIo() override {
        std::vector<HidRequest> ids;
        {
            std::lock_guard<std::mutex> guard(dev_->mutex);
            for (const auto& p : pending_)
                ids.push_back(p.id);
            for (const auto& h : dev_->held)
                if (h.owner == this)
                    ids.push_back(h.id);
        }
        for (HidRequest id : ids)
            cancel(id);
    }

    HidRequest startWrite(const uint8_t* report, size_t length, HidCompletion done) override {
        const CollectionRec& c = dev_->collections[collection_];
        if ((access_ & kHidAccessWrite) == 0) {
            done(STATUS_ACCESS_DENIED, 0);
            return 0;
        }
        // A write must be exactly the collection's output report length and must name a report ID
        // for which the collection declares an output report.
        if (report == nullptr || length != c.info.outputReportLength || length == 0) {
            done(STATUS_INVALID_BUFFER_SIZE, 0);
            return 0;
        }
        const uint8_t id = dev_->descriptor.usesReportIds ? report[0] : 0;
        if (c.parsed.reportLength(HidReportKind::Output, id) == 0) {
            done(STATUS_INVALID_PARAMETER, 0);
            return 0;
        }
        // The caller learns the whole report's length; the minidriver's count is not passed up.
        return start(IOCTL_HID_WRITE_REPORT, const_cast<uint8_t*>(report), length, true,
                     [length, done = std::move(done)](NTSTATUS status, size_t) {
                         done(status, NT_SUCCESS(status) ? length : 0);
                     });
    }

    HidRequest startGetFeature(uint8_t* buffer, size_t length, HidCompletion done) override {
        return featureRequest(IOCTL_HID_GET_FEATURE, buffer, length, std::move(done));
    }

    HidRequest startSetFeature(const uint8_t* buffer, size_t length, HidCompletion done) override {
        return featureRequest(IOCTL_HID_SET_FEATURE, const_cast<uint8_t*>(buffer), length, std::move(done));
    }

    // Called with the device's mutex held; returns a completion to run after unlocking.
    std::function<void()> deliver(const uint8_t* report, size_t length) {
        // A handle opened without read access never receives input.
        if ((access_ & kHidAccessRead) == 0)
            return nullptr;
        std::vector<uint8_t> copy(report, report + length);
        // A waiting read takes the report at once. Otherwise the report is buffered, keeping at
        // most kHandleInputBuffers reports.
        if (!pending_.empty()) {
            Pending p = std::move(pending_.front());
            pending_.pop_front();
            // Runs after the lock is released, perhaps after this handle is gone.
            const size_t n = dev_->collections[collection_].info.inputReportLength;
            return [n, p = std::move(p), copy = std::move(copy)]() mutable {
                p.done(STATUS_SUCCESS, copyOut(n, copy, p.buffer));
            };
        }
        buffered_.push_back(std::move(copy));
        if (buffered_.size() > kHandleInputBuffers)
            buffered_.pop_front(); // the oldest report is lost, as on Windows
        return nullptr;
    }

    // Called with the device's mutex held at removal.
    std::deque<std::function<void()>> detach() {
        std::deque<std::function<void()>> out;
        for (auto& p : pending_)
            out.push_back([done = std::move(p.done)] { done(STATUS_DEVICE_NOT_CONNECTED, 0); });
        pending_.clear();
        // Buffered reports are dropped too, so the handle has nothing left to read.
        buffered_.clear();
        return out;
    }

    // Called with the device's mutex held at removal: the held requests fail.
    static std::deque<std::function<void()>> detachHeld(DeviceRec& dev) {
        std::deque<std::function<void()>> out;
        for (auto& h : dev.held)
            out.push_back([done = std::move(h.done)] { done(STATUS_DEVICE_NOT_CONNECTED, 0); });
        dev.held.clear();
        return out;
    }

    // Sends down the held requests that may go now (all of them once the
    // hold is lifted, the delayed ones whose time has come).
    static void sendHeld(const std::shared_ptr<DeviceRec>& dev) {
        std::vector<HeldRequest> ready;
        {
            std::lock_guard<std::mutex> guard(dev->mutex);
            // While any hold is in force nothing is sent, even delayed requests that are due.
            // Lifting the hold with RequestHold::None sends every due entry.
            if (dev->requestHold != RequestHold::None)
                return;
            const uint64_t now = Clock::instance().nowMs();
            for (auto it = dev->held.begin(); it != dev->held.end();) {
                // Due entries are taken in queue order and sent after the lock is released, since
                // send calls into the stack.
                if (it->dueMs <= now) {
                    ready.push_back(std::move(*it));
                    it = dev->held.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& r : ready)
            send(dev, std::move(r));
    }

  private:
    // A read waiting for a report. The caller's buffer is filled when route delivers one.
    struct Pending {
        HidRequest id;
        uint8_t* buffer;
        size_t length;
        HidCompletion done;
    };

    // A read returns the collection's input report length, zero-padded.
    size_t copyOut(const std::vector<uint8_t>& report, uint8_t* buffer) const {
        return copyOut(dev_->collections[collection_].info.inputReportLength, report, buffer);
    }

    // Example: an input length of 9 and a 6-byte report copy 6 bytes, add 3 zeros and return 9. A
    // report longer than n is cut to n.
    static size_t copyOut(size_t n, const std::vector<uint8_t>& report, uint8_t* buffer) {
        std::memset(buffer, 0, n);
        std::memcpy(buffer, report.data(), std::min(n, report.size()));
        return n;
    }

    // The buffer may be longer than the declared feature report, but only the declared length goes
    // down. A get reports the minidriver's byte count; a set reports 0 even on success.
    HidRequest featureRequest(uint32_t code, uint8_t* buffer, size_t length, HidCompletion done) {
        const CollectionRec& c = dev_->collections[collection_];
        if (buffer == nullptr || length == 0) {
            done(STATUS_INVALID_PARAMETER, 0);
            return 0;
        }
        // With report IDs the first byte names the report. An ID for which the collection declares
        // no feature report is refused.
        const uint8_t id = dev_->descriptor.usesReportIds ? buffer[0] : 0;
        const size_t declared = c.parsed.reportLength(HidReportKind::Feature, id);
        if (declared == 0) {
            done(STATUS_INVALID_PARAMETER, 0);
            return 0;
        }
        if (length < declared) {
            done(STATUS_INVALID_BUFFER_SIZE, 0);
            return 0;
        }
        // A set is copied, so the caller's buffer may change after the call. A get is filled in
        // the caller's buffer, which must stay valid until the completion runs.
        const bool get = code == IOCTL_HID_GET_FEATURE;
        return start(code, buffer, declared, !get, [get, done = std::move(done)](NTSTATUS status, size_t n) {
            done(status, NT_SUCCESS(status) && get ? n : 0);
        });
    }

    // Starts a write or feature request of `length` bytes at `buffer`
    // (copied when `copy`, else filled in place): down the stack at once, or
    // held back while the device's requests are held or delayed.
    HidRequest start(uint32_t code, uint8_t* buffer, size_t length, bool copy, HidCompletion done) {
        HeldRequest r;
        r.owner = this;
        r.id = nextRequest++;
        r.code = code;
        r.packet = std::make_shared<HID_XFER_PACKET>();
        if (copy) {
            r.bytes = std::make_shared<std::vector<uint8_t>>(buffer, buffer + length);
            r.packet->reportBuffer = r.bytes->data();
        } else {
            r.packet->reportBuffer = buffer;
        }
        r.packet->reportBufferLen = static_cast<ULONG>(length);
        // The buffer is non-null here, because both callers reject a null buffer before calling
        // start.
        r.packet->reportId = dev_->descriptor.usesReportIds ? buffer[0] : 0;
        r.done = std::move(done);
        const HidRequest id = r.id;
        {
            std::lock_guard<std::mutex> guard(dev_->mutex);
            // With a delay, the request is queued with a due time, and a timer on the completion
            // thread sends what is due then. A hold alone queues it with no due time. Either way
            // the id is returned and the completion runs later.
            if (dev_->requestHold != RequestHold::None || dev_->requestDelayMs > 0) {
                if (dev_->requestDelayMs > 0) {
                    r.dueMs = Clock::instance().nowMs() + dev_->requestDelayMs;
                    // A weak pointer lets the device record go away before the timer fires.
                    std::weak_ptr<DeviceRec> weak = dev_;
                    CompletionThread::instance().postAt(r.dueMs, [weak] {
                        if (auto dev = weak.lock())
                            sendHeld(dev);
                    });
                }
                dev_->held.push_back(std::move(r));
                return id;
            }
        }
        send(dev_, std::move(r));
        return id;
    }

    static void send(const std::shared_ptr<DeviceRec>& dev, HeldRequest r) {
        // Once unplug has begun, the request fails at once instead of reaching the stack.
        if (!dev->enterIo()) {
            r.done(STATUS_DEVICE_NOT_CONNECTED, 0);
            return;
        }
        // The packet and its report live until the request completes.
        HID_XFER_PACKET* packet = r.packet.get();
        dev->stack->internalDeviceControl(r.code, packet, sizeof *packet, packet, sizeof *packet,
                                          [keep = r.packet, bytes = r.bytes, done = std::move(r.done)](
                                              NTSTATUS status, size_t n) { done(status, n); });
        // leaveIo runs when internalDeviceControl returns, which may be before the request
        // completes.
        dev->leaveIo();
    }

    std::shared_ptr<DeviceRec> dev_;
    const size_t collection_;
    const uint32_t access_;
    const uint32_t share_;
    std::deque<std::vector<uint8_t>> buffered_; // guarded by the device's mutex
    std::deque<Pending> pending_;               // guarded by the device's mutex
};

// Sets the hold and then sends whatever is due. Lifting the hold therefore releases the queue at
// once, while setting one sends nothing.
void HidClass::holdRequests(int device, RequestHold hold) {
    auto dev = find(device);
    if (!dev)
        return;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->requestHold = hold;
    }
    HandleImpl::sendHeld(dev);
}

size_t HidClass::heldRequests(int device) const {
    auto dev = find(device);
    if (!dev)
        return 0;
    std::lock_guard<std::mutex> guard(dev->mutex);
    return dev->held.size();
}

// Affects only requests started afterwards; queued requests keep their due times.
void HidClass::delayRequests(int device, uint64_t ms) {
    auto dev = find(device);
    if (!dev)
        return;
    std::lock_guard<std::mutex> guard(dev->mutex);
    dev->requestDelayMs = ms;
}

// ---- The class driver ------------------------------------------------------------------
HidClass::HidClass() {
    // The class becomes the process's HID bus. Its destructor unplugs every device and clears the
    // bus only if the bus is still this class.
    setHidBus(this);
}

HidClass::~HidClass() {
    std::vector<int> numbers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [n, d] : devices_)
            numbers.push_back(n);
    }
    for (int n : numbers)
        unplug(n);
    if (hidBus() == this)
        setHidBus(nullptr);
}

NTSTATUS HidClass::plugIn(standin::UsbDevice& usb, const standin::DeviceStackLoader& loader, int* device,
                          PlugOptions options) {
    // On any failure, *device stays 0.
    if (device != nullptr)
        *device = 0;
    auto dev = std::make_shared<DeviceRec>();
    dev->usb = &usb;
    // The loader builds the stack for the USB device. A success that leaves no stack still refuses
    // the device.
    NTSTATUS status = loader(usb, dev->stack);
    if (!NT_SUCCESS(status))
        return status;
    if (!dev->stack)
        return STATUS_UNSUCCESSFUL;
    // Every failure after this point removes and drops the stack before returning.
    auto fail = [&](NTSTATUS s) {
        dev->stack->remove();
        dev->stack.reset();
        return s;
    };
    status = dev->stack->start();
    if (!NT_SUCCESS(status))
        return fail(status);

    HID_DESCRIPTOR hid{};
    size_t info = 0;
    status = syncRequest(*dev->stack, IOCTL_HID_GET_DEVICE_DESCRIPTOR, nullptr, 0, &hid, sizeof hid, &info);
    if (!NT_SUCCESS(status))
        return fail(status);
    // The HID descriptor must be complete and of type 0x21, and its first entry must be a report
    // descriptor (0x22) of nonzero length. That length sizes the next request.
    if (info < sizeof hid || hid.bDescriptorType != 0x21 || hid.bNumDescriptors < 1 ||
        hid.DescriptorList[0].bReportType != 0x22 || hid.DescriptorList[0].wReportLength == 0)
        return fail(STATUS_UNSUCCESSFUL);
    std::vector<uint8_t> reportDescriptor(hid.DescriptorList[0].wReportLength);
    status = syncRequest(*dev->stack, IOCTL_HID_GET_REPORT_DESCRIPTOR, nullptr, 0, reportDescriptor.data(),
                         reportDescriptor.size(), &info);
    if (!NT_SUCCESS(status))
        return fail(status);
    // The report descriptor must arrive whole; a short answer refuses the device.
    if (info != reportDescriptor.size())
        return fail(STATUS_UNSUCCESSFUL);
    HID_DEVICE_ATTRIBUTES attributes{};
    status = syncRequest(*dev->stack, IOCTL_HID_GET_DEVICE_ATTRIBUTES, nullptr, 0, &attributes,
                         sizeof attributes, &info);
    if (!NT_SUCCESS(status))
        return fail(status);
    HidParseResult parsed = parseHidReportDescriptor(reportDescriptor.data(), reportDescriptor.size());
    if (!parsed.ok || parsed.info.collections.empty())
        return fail(STATUS_UNSUCCESSFUL);
    // Programs learn a collection's report lengths from HidP_GetCaps, where
    // each is a USHORT that counts the report ID byte. A report longer than
    // that (65,535 bytes with its ID) could not be described to them, so the
    // device is refused, as a descriptor that does not parse is.
    for (const HidTopCollection& top : parsed.info.collections)
        for (HidReportKind kind : {HidReportKind::Input, HidReportKind::Output, HidReportKind::Feature})
            if (top.maxReportLength(kind) > kMaxReportLength)
                return fail(STATUS_UNSUCCESSFUL);
    dev->descriptor = parsed.info;

    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Numbers come from a counter and are never reused. The instance hash below therefore
        // differs on each plug-in, even on the same port.
        dev->number = nextDevice_++;
    }
    // Instance ids and interface paths in Windows' form.
    const std::string vidPid =
        "VID_" + hex4(attributes.VendorID, true) + "&PID_" + hex4(attributes.ProductID, true);
    // FNV-1a over the port name followed by the device number, printed as eight hex digits in
    // "7&XXXXXXXX&0".
    uint32_t hash = 2166136261u;
    for (char ch : usb.portName() + std::to_string(dev->number))
        hash = (hash ^ static_cast<uint8_t>(ch)) * 16777619u;
    char instanceBase[16];
    std::snprintf(instanceBase, sizeof instanceBase, "7&%08X&0", static_cast<unsigned>(hash));
    // With several collections, each hardware part gets &COLnn (1-based), and every instance ends
    // in &nnnn (0-based). Example: the second collection of VID 2FEB PID 0C15 is
    // HID\VID_2FEB&PID_0C15&COL02\7&hash&0&0001.
    const bool several = parsed.info.collections.size() > 1;
    size_t longestInput = 1;
    for (size_t i = 0; i < parsed.info.collections.size(); ++i) {
        const HidTopCollection& top = parsed.info.collections[i];
        CollectionRec c;
        c.parsed = top;
        c.system = systemCollection(top);
        char col[16];
        std::snprintf(col, sizeof col, "&COL%02u", static_cast<unsigned>(i + 1));
        char index[8];
        std::snprintf(index, sizeof index, "&%04u", static_cast<unsigned>(i));
        const std::string hwBase = "HID\\" + vidPid + (several ? std::string(col) : std::string());
        c.info.instanceId = hwBase + "\\" + instanceBase + index;
        std::string path = lower(c.info.instanceId);
        std::replace(path.begin(), path.end(), '\\', '#');
        c.info.path = "\\\\?\\" + path + "#" + kInterfaceClassGuid;
        // The parent node is named by the USB device's port name.
        c.info.parentInstanceId = "USB\\" + vidPid + "\\" + usb.portName();
        c.info.hardwareIds = {"HID\\" + vidPid + "&REV_" + hex4(attributes.VersionNumber, true) +
                                  (several ? std::string(col) : std::string()),
                              hwBase,
                              "HID_DEVICE_UP:" + hex4(top.usagePage, true) + "_U:" + hex4(top.usage, true),
                              "HID_DEVICE"};
        c.info.vendorId = attributes.VendorID;
        c.info.productId = attributes.ProductID;
        c.info.versionNumber = attributes.VersionNumber;
        c.info.usagePage = top.usagePage;
        c.info.usage = top.usage;
        c.info.inputReportLength = static_cast<uint16_t>(top.maxReportLength(HidReportKind::Input));
        c.info.outputReportLength = static_cast<uint16_t>(top.maxReportLength(HidReportKind::Output));
        c.info.featureReportLength = static_cast<uint16_t>(top.maxReportLength(HidReportKind::Feature));
        c.info.reportDescriptor.assign(reportDescriptor.begin() + static_cast<long>(top.descriptorOffset),
                                       reportDescriptor.begin() +
                                           static_cast<long>(top.descriptorOffset + top.descriptorLength));
        // Every slot's buffer fits the longest input report of any collection, and is at least 1
        // byte.
        longestInput = std::max<size_t>(longestInput, c.info.inputReportLength);
        dev->collections.push_back(std::move(c));
    }
    for (auto& buffer : dev->slotBuffer)
        buffer.resize(longestInput);
    dev->hold = options.holdReads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        devices_[dev->number] = dev;
        // A collection that comes back is present again.
        for (const auto& c : dev->collections)
            absent_.erase(std::remove_if(absent_.begin(), absent_.end(),
                                         [&](const HidInterfaceInfo& a) {
                                             return lower(a.instanceId) == lower(c.info.instanceId);
                                         }),
                          absent_.end());
    }
    // Reads start only once the device is in the map, and arrival listeners hear of the
    // collections last.
    for (size_t slot = 0; slot < kPendingReads; ++slot)
        sendPendingRead(dev, slot);
    std::vector<HidInterfaceInfo> infos;
    for (const auto& c : dev->collections)
        infos.push_back(c.info);
    notify(infos, true);
    if (device != nullptr)
        *device = dev->number;
    return STATUS_SUCCESS;
}

// The order matters. Removing is marked so that no new read or request enters, and the class's
// reads are cancelled and awaited. unplug then waits for calls into the stack to return and
// removes the stack. Finally it marks the device removed and fails every pending read and held
// request with STATUS_DEVICE_NOT_CONNECTED outside the lock. The collections join the absent list,
// and listeners hear of their departure last.
void HidClass::unplug(int device) {
    std::shared_ptr<DeviceRec> dev;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = devices_.find(device);
        if (it == devices_.end())
            return;
        dev = it->second;
        // Taken out of the map first, so find no longer returns it and a second unplug does
        // nothing.
        devices_.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->removing = true;
    }
    cancelReads(*dev);
    {
        std::unique_lock<std::mutex> lock(dev->mutex);
        dev->cv.wait(lock, [&] { return dev->ioInFlight == 0; });
    }
    dev->stack->remove();
    std::deque<std::function<void()>> completions;
    std::vector<HidInterfaceInfo> infos;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->removed = true;
        for (auto& c : dev->collections) {
            infos.push_back(c.info);
            for (HandleImpl* h : c.handles) {
                auto more = h->detach();
                completions.insert(completions.end(), more.begin(), more.end());
            }
        }
        auto held = HandleImpl::detachHeld(*dev);
        completions.insert(completions.end(), held.begin(), held.end());
    }
    for (auto& f : completions)
        f();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        absent_.insert(absent_.end(), infos.begin(), infos.end());
    }
    notify(infos, false);
}

std::shared_ptr<HidClass::DeviceRec> HidClass::find(int device) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = devices_.find(device);
    return it == devices_.end() ? nullptr : it->second;
}

// Cancels the class's own reads and waits until each has completed, with
// STATUS_CANCELLED or, when the minidriver was already working on it, as it
// completes it. The caller has made sure none is sent again.
void HidClass::cancelReads(DeviceRec& dev) {
    std::vector<std::shared_ptr<standin::IoCancel>> sent;
    {
        std::lock_guard<std::mutex> guard(dev.mutex);
        for (size_t slot = 0; slot < kPendingReads; ++slot)
            if (dev.slotBusy[slot] && dev.slotCancel[slot])
                sent.push_back(dev.slotCancel[slot]);
    }
    // Cancelled outside the lock, because the read's completion, onPendingRead, takes the same
    // mutex.
    for (auto& cancel : sent)
        cancel->cancel();
    std::unique_lock<std::mutex> lock(dev.mutex);
    // Woken by onPendingRead, which frees the slot and notifies.
    dev.cv.wait(lock, [&] {
        return std::none_of(std::begin(dev.slotBusy), std::end(dev.slotBusy), [](bool busy) { return busy; });
    });
}

// Stop and power-down end the class's reads first; start and power-up send them again.
NTSTATUS HidClass::stopDevice(int device) {
    auto dev = find(device);
    if (!dev)
        return STATUS_NO_SUCH_DEVICE;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        // Cleared before cancelling, so onPendingRead does not send the reads again.
        dev->started = false;
    }
    cancelReads(*dev);
    return dev->stack->stop();
}

NTSTATUS HidClass::startDevice(int device) {
    auto dev = find(device);
    if (!dev)
        return STATUS_NO_SUCH_DEVICE;
    // The stack starts before the flags are set. If it fails, the device stays stopped with no
    // reads.
    NTSTATUS status = dev->stack->start();
    if (!NT_SUCCESS(status))
        return status;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->started = true;
        dev->d0 = true;
        dev->failures = 0;
    }
    for (size_t slot = 0; slot < kPendingReads; ++slot)
        sendPendingRead(dev, slot);
    return status;
}

NTSTATUS HidClass::setDevicePower(int device, bool d0) {
    auto dev = find(device);
    if (!dev)
        return STATUS_NO_SUCH_DEVICE;
    if (!d0) {
        {
            std::lock_guard<std::mutex> guard(dev->mutex);
            dev->d0 = false;
        }
        cancelReads(*dev);
        return dev->stack->setPowerD0(false);
    }
    // The stack is powered up before reads resume. If that fails, d0 stays false and no read is
    // sent.
    NTSTATUS status = dev->stack->setPowerD0(true);
    if (!NT_SUCCESS(status))
        return status;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->d0 = true;
        dev->failures = 0;
    }
    for (size_t slot = 0; slot < kPendingReads; ++slot)
        sendPendingRead(dev, slot);
    return status;
}

void HidClass::holdReads(int device, bool hold) {
    auto dev = find(device);
    if (!dev)
        return;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->hold = hold;
        dev->failures = 0;
    }
    // Releasing the hold resends every idle slot. Setting it only stops the resending, and reads
    // already out complete.
    if (!hold)
        for (size_t slot = 0; slot < kPendingReads; ++slot)
            sendPendingRead(dev, slot);
}

// Each slot has at most one read out. Nothing is sent if the slot is busy or the device is
// removing, held, stopped or powered down.
void HidClass::sendPendingRead(const std::shared_ptr<DeviceRec>& dev, size_t slot) {
    auto cancel = std::make_shared<standin::IoCancel>();
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        if (dev->removing || dev->hold || !dev->started || !dev->d0 || dev->slotBusy[slot])
            return;
        dev->slotBusy[slot] = true;
        dev->slotCancel[slot] = cancel;
        // Counted as in flight during the call, so unplug cannot remove the stack under it. The
        // slot itself stays busy until its completion runs.
        ++dev->ioInFlight;
    }
    auto& buffer = dev->slotBuffer[slot];
    dev->stack->internalDeviceControl(
        IOCTL_HID_READ_REPORT, nullptr, 0, buffer.data(), buffer.size(),
        [this, dev, slot](NTSTATUS status, size_t length) { onPendingRead(dev, slot, status, length); },
        cancel);
    dev->leaveIo();
}

void HidClass::onPendingRead(const std::shared_ptr<DeviceRec>& dev, size_t slot, NTSTATUS status,
                             size_t length) {
    const bool ok = NT_SUCCESS(status);
    // The report is routed before the slot is freed, with its byte count cut to the slot's buffer.
    if (ok)
        route(*dev, dev->slotBuffer[slot].data(), std::min(length, dev->slotBuffer[slot].size()));
    bool again;
    {
        std::lock_guard<std::mutex> guard(dev->mutex);
        dev->slotBusy[slot] = false;
        dev->slotCancel[slot].reset();
        dev->cv.notify_all();
        // One count for all slots. Cancelled, absent and removed statuses never resend; other
        // failures resend until the one that brings the count to 9.
        dev->failures = ok ? 0 : dev->failures + 1;
        // A failing minidriver gets a few more reads, then none until reads are released again.
        again = !dev->removing && !dev->hold && dev->started && dev->d0 &&
                (ok || (status != STATUS_CANCELLED && status != STATUS_NO_SUCH_DEVICE &&
                        status != STATUS_DEVICE_REMOVED && dev->failures <= 8));
    }
    if (again)
        sendPendingRead(dev, slot);
}

// The first collection that declares an input report with this ID and exactly this length gets the
// report. Empty and unmatched reports are only counted as dropped.
void HidClass::route(DeviceRec& dev, const uint8_t* report, size_t length) {
    if (length == 0) {
        std::lock_guard<std::mutex> guard(mutex_);
        ++dropped_;
        return;
    }
    const uint8_t id = dev.descriptor.usesReportIds ? report[0] : 0;
    CollectionRec* target = nullptr;
    for (auto& c : dev.collections) {
        if (c.parsed.reportLength(HidReportKind::Input, id) == length) {
            target = &c;
            break;
        }
    }
    if (target == nullptr) {
        std::lock_guard<std::mutex> guard(mutex_);
        ++dropped_;
        return;
    }
    // The timeline and the handle record both get real-time microseconds; the timeline also gets
    // machine milliseconds.
    const uint64_t nowUs = Clock::realTimeUs();
    // A collection Windows keeps goes only to the timeline. Its handles were opened without read
    // access, so they get nothing.
    if (!target->system.empty()) {
        std::lock_guard<std::mutex> guard(mutex_);
        timeline_.push_back(WindowsInput{Clock::instance().nowMs(), target->system,
                                         std::vector<uint8_t>(report, report + length), nowUs});
        return;
    }
    // A relaxed check skips the lock while recording is off; the flag is checked again under the
    // lock.
    if (recordHandles_.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (recordHandles_)
            handleInput_.push_back(HandleInput{nowUs, target->info.usagePage, target->info.usage,
                                               std::vector<uint8_t>(report, report + length)});
    }
    std::vector<std::function<void()>> completions;
    {
        // Reports are handed to handles under the device's mutex; completions of waiting reads run
        // after it is released.
        std::lock_guard<std::mutex> guard(dev.mutex);
        for (HandleImpl* h : target->handles) {
            auto f = h->deliver(report, length);
            if (f)
                completions.push_back(std::move(f));
        }
    }
    for (auto& f : completions)
        f();
}

// Passes a caller's request straight to the stack. An unknown device, or one being unplugged,
// fails with STATUS_NO_SUCH_DEVICE.
void HidClass::sendRequest(int device, uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                           size_t outputLength, standin::IoCompletion done) {
    auto dev = find(device);
    if (!dev || !dev->enterIo()) {
        done(STATUS_NO_SUCH_DEVICE, 0);
        return;
    }
    dev->stack->internalDeviceControl(code, type3Input, inputLength, userBuffer, outputLength,
                                      std::move(done));
    dev->leaveIo();
}

NTSTATUS HidClass::request(int device, uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                           size_t outputLength, size_t* information) {
    // The blocking form of sendRequest: it waits for the completion and returns its status and
    // byte count.
    return standin::waitForCompletion(
        [&](standin::IoCompletion done) {
            sendRequest(device, code, type3Input, inputLength, userBuffer, outputLength, done);
        },
        information);
}

void HidClass::sendRead(int device, uint8_t* buffer, size_t length, standin::IoCompletion done) {
    sendRequest(device, IOCTL_HID_READ_REPORT, nullptr, 0, buffer, length, std::move(done));
}

std::vector<WindowsInput> HidClass::windowsInput() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return timeline_;
}

void HidClass::clearWindowsInput() {
    std::lock_guard<std::mutex> guard(mutex_);
    timeline_.clear();
}

std::vector<WindowsInput> HidClass::takeWindowsInput() {
    std::vector<WindowsInput> taken;
    std::lock_guard<std::mutex> guard(mutex_);
    // Hands over the timeline and leaves it empty, in one locked step.
    taken.swap(timeline_);
    return taken;
}

void HidClass::recordHandleInput(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    recordHandles_ = on;
    // Turning recording on or off discards what was recorded.
    handleInput_.clear();
}

std::vector<HandleInput> HidClass::handleInput() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return handleInput_;
}

uint64_t HidClass::droppedReports() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dropped_;
}

std::vector<HidInterfaceInfo> HidClass::interfacesOf(int device) const {
    std::vector<HidInterfaceInfo> out;
    auto dev = find(device);
    if (dev)
        for (const auto& c : dev->collections)
            out.push_back(c.info);
    return out;
}

std::vector<HidInterfaceInfo> HidClass::interfaces() {
    std::vector<std::shared_ptr<DeviceRec>> devs;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only the device pointers are copied under the class's mutex. A device's collection list
        // is complete before the device enters the map.
        for (const auto& [n, d] : devices_)
            devs.push_back(d);
    }
    std::vector<HidInterfaceInfo> out;
    for (const auto& d : devs)
        for (const auto& c : d->collections)
            out.push_back(c.info);
    return out;
}

std::vector<HidInterfaceInfo> HidClass::absentInterfaces() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Interfaces of unplugged devices, kept until a collection with the same instance ID is
    // plugged in again.
    return absent_;
}

// Paths compare case-insensitively. A collection Windows keeps opens only without read or write
// access. A new handle conflicts when it wants access an open handle does not share, or when it
// declines to share access an open handle holds.
NTSTATUS HidClass::open(const std::string& path, uint32_t access, uint32_t share,
                        std::unique_ptr<HidHandle>& handle) {
    handle.reset();
    std::vector<std::shared_ptr<DeviceRec>> devs;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [n, d] : devices_)
            devs.push_back(d);
    }
    const std::string wanted = lower(path);
    for (const auto& dev : devs) {
        for (size_t i = 0; i < dev->collections.size(); ++i) {
            CollectionRec& c = dev->collections[i];
            if (lower(c.info.path) != wanted)
                continue;
            const uint32_t rw = kHidAccessRead | kHidAccessWrite;
            // Windows keeps the pen, pointer, mouse and keyboard collections for itself.
            if (!c.system.empty() && (access & rw) != 0)
                return STATUS_ACCESS_DENIED;
            // The removing check and the handle list share the device's mutex, so unplug's detach
            // sees every handle opened before removal began.
            std::lock_guard<std::mutex> guard(dev->mutex);
            if (dev->removing)
                return STATUS_OBJECT_NAME_NOT_FOUND;
            for (HandleImpl* other : c.handles) {
                const bool conflict = ((access & kHidAccessRead) && !(other->share() & kHidShareRead)) ||
                                      ((access & kHidAccessWrite) && !(other->share() & kHidShareWrite)) ||
                                      ((other->access() & kHidAccessRead) && !(share & kHidShareRead)) ||
                                      ((other->access() & kHidAccessWrite) && !(share & kHidShareWrite));
                if (conflict)
                    return STATUS_SHARING_VIOLATION;
            }
            // The handle holds the device record, so its mutex and collection stay valid after
            // unplug.
            auto h = std::make_unique<HandleImpl>(dev, i, access, share);
            c.handles.push_back(h.get());
            handle = std::move(h);
            return STATUS_SUCCESS;
        }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

int HidClass::addListener(ArrivalListener listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    int cookie = nextListener_++;
    listeners_[cookie] = std::move(listener);
    return cookie;
}

void HidClass::removeListener(int cookie) {
    std::lock_guard<std::mutex> guard(mutex_);
    listeners_.erase(cookie);
}

// Listeners are copied under the mutex and called without it, in cookie order, once for each
// interface. A listener may therefore add or remove listeners.
void HidClass::notify(const std::vector<HidInterfaceInfo>& infos, bool arrived) {
    std::vector<ArrivalListener> listeners;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [c, l] : listeners_)
            listeners.push_back(l);
    }
    for (const auto& info : infos)
        for (const auto& l : listeners)
            l(info, arrived);
}

} // namespace machine
