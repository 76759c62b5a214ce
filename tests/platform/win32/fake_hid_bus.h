// A small HID bus for the stand-in's own tests: collections with pending
// reads, reports delivered by the test, recorded writes and feature
// requests (which the test can hold pending, and have answered short), and
// Windows' sharing rules on open.
#pragma once

#include <machine/hid_bus.h>
#include <ntstatus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

// Declared ahead because each handle keeps a reference to its bus, and the handle's inline
// definitions below need the bus's members.
class FakeHidBus;

// One open of a collection: FakeHidBus::open adds it to the bus's handles, and its destructor
// removes it after cancelling whatever it still has pending.
class FakeHidHandle : public machine::HidHandle {
public:
    FakeHidHandle(FakeHidBus& bus, size_t collection, uint32_t access, uint32_t share)
        : bus_(bus), collection_(collection), access_(access), share_(share) {}
    // Cancels pending reads and held requests with STATUS_CANCELLED, then unregisters from the
    // bus.
    ~FakeHidHandle() override;

    machine::HidRequest startRead(uint8_t* buffer, size_t length, machine::HidCompletion done) override;
    machine::HidRequest startWrite(const uint8_t* report, size_t length,
                                   machine::HidCompletion done) override;
    machine::HidRequest startGetFeature(uint8_t* buffer, size_t length, machine::HidCompletion done) override;
    machine::HidRequest startSetFeature(const uint8_t* buffer, size_t length,
                                        machine::HidCompletion done) override;
    // Completes one request with STATUS_CANCELLED if it is a queued read or a held request of this
    // handle; an unknown or finished id does nothing.
    void cancel(machine::HidRequest request) override;
    void cancelIo() override;

    size_t collection() const { return collection_; }
    uint32_t access() const { return access_; }
    uint32_t share() const { return share_; }

    // A read waiting for deliver: the caller's buffer must stay valid until done runs.
    struct PendingRead {
        machine::HidRequest id;
        uint8_t* buffer;
        size_t length;
        machine::HidCompletion done;
    };

private:
    friend class FakeHidBus;
    // Runs `answer` now, or keeps it (under the bus's mutex) while the bus holds requests.
    machine::HidRequest request(std::function<void()> answer, machine::HidCompletion done);
    // The bus must outlive the handle: the destructor locks its mutex and edits its handle list.
    FakeHidBus& bus_;
    size_t collection_;
    uint32_t access_;
    uint32_t share_;
    std::vector<PendingRead> reads_; // under bus_.mutex
};

// A write or feature request the bus holds: `answer` completes it.
struct FakeHeldRequest {
    // Lets cancel and cancelIo pick out the held requests of one handle.
    FakeHidHandle* owner;
    machine::HidRequest id;
    std::function<void()> answer;
    // Kept beside answer, so cancel can complete the request without running answer.
    machine::HidCompletion done;
};

class FakeHidBus : public machine::HidBus {
public:
    // Fill before handing the bus out: open and startRead index this vector by collection number,
    // and startRead reads it without the lock.
    std::vector<machine::HidInterfaceInfo> collections;
    std::vector<std::vector<uint8_t>> writes;         // every written report
    std::vector<std::vector<uint8_t>> featuresSet;    // every HidD_SetFeature
    std::vector<uint8_t> featureAnswer{0x09, 1, 2};   // what a feature read returns
    // SIZE_MAX means a write reports its full length; 5 makes a 17-byte write report 5.
    size_t writeAnswer = SIZE_MAX;                    // bytes a write reports, at most its length
    bool holdRequests = false;                        // writes and feature requests pend until released
    // Runs inside startRead once the read is queued, before its caller learns its name.
    std::function<void()> whileStartingRead;

    std::vector<machine::HidInterfaceInfo> interfaces() override {
        std::lock_guard<std::mutex> guard(mutex);
        return collections;
    }

    // A path matching no collection gives STATUS_OBJECT_NAME_NOT_FOUND. Otherwise each open handle
    // of that collection must share what the new access asks for, and the new share mode must
    // allow its access: a handle with read access sharing only write makes a second read open fail
    // with STATUS_SHARING_VIOLATION.
    NTSTATUS open(const std::string& path, uint32_t access, uint32_t share,
                  std::unique_ptr<machine::HidHandle>& handle) override {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = 0; i < collections.size(); ++i) {
            if (collections[i].path != path)
                continue;
            for (FakeHidHandle* other : handles) {
                if (other->collection() != i)
                    continue;
                if (!compatible(access, other->share()) || !compatible(other->access(), share))
                    return STATUS_SHARING_VIOLATION;
            }
            auto made = std::make_unique<FakeHidHandle>(*this, i, access, share);
            // A raw pointer, since the handle takes itself out of this list when destroyed.
            handles.push_back(made.get());
            handle = std::move(made);
            return STATUS_SUCCESS;
        }
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }

    // Device arrival is not simulated: every listener gets id 1 and removal does nothing.
    int addListener(ArrivalListener) override { return 1; }
    void removeListener(int) override {}

    // Completes one pending read of every handle of the collection with the
    // report; returns how many reads took it.
    int deliver(size_t collection, const std::vector<uint8_t>& report) {
        // Completions are gathered under the lock and called after it is released, so a completion
        // can start another read without blocking on the bus's mutex.
        std::vector<std::pair<FakeHidHandle::PendingRead, size_t>> done;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (FakeHidHandle* handle : handles) {
                if (handle->collection() != collection || handle->reads_.empty())
                    continue;
                FakeHidHandle::PendingRead read = std::move(handle->reads_.front());
                handle->reads_.erase(handle->reads_.begin());
                // Takes each handle's oldest read; a longer report is cut to the buffer, so 20
                // bytes into a 17-byte read copy and report 17.
                const size_t n = std::min(read.length, report.size());
                std::memcpy(read.buffer, report.data(), n);
                done.emplace_back(std::move(read), n);
            }
        }
        for (auto& [read, n] : done)
            read.done(STATUS_SUCCESS, n);
        return static_cast<int>(done.size());
    }

    // Answers the held writes and feature requests, in order.
    void releaseRequests() {
        // Turning holding off and taking the list happen under one lock, so a request made
        // meanwhile either joins this batch or runs at once; answers run unlocked because they
        // lock the mutex themselves.
        std::vector<FakeHeldRequest> released;
        {
            std::lock_guard<std::mutex> guard(mutex);
            holdRequests = false;
            released.swap(held);
        }
        for (auto& r : released)
            r.answer();
    }

    size_t heldRequests() {
        std::lock_guard<std::mutex> guard(mutex);
        return held.size();
    }

    size_t pendingReads() {
        std::lock_guard<std::mutex> guard(mutex);
        size_t n = 0;
        for (FakeHidHandle* handle : handles)
            n += handle->reads_.size();
        return n;
    }

    // Guards handles, held, nextRequest, the recorded vectors and every handle's reads_; answers
    // and completions take or run outside it, so it must not be held when calling them.
    std::mutex mutex;
    std::vector<FakeHidHandle*> handles;
    std::vector<FakeHeldRequest> held;
    // Starts at 1, leaving 0 for requests that completed at once or were rejected, which return 0.
    machine::HidRequest nextRequest = 1;

  private:
    // Read access needs read sharing and write access needs write sharing; any other access bits
    // are not checked.
    static bool compatible(uint32_t access, uint32_t share) {
        if ((access & machine::kHidAccessRead) != 0 && (share & machine::kHidShareRead) == 0)
            return false;
        if ((access & machine::kHidAccessWrite) != 0 && (share & machine::kHidShareWrite) == 0)
            return false;
        return true;
    }
};

inline FakeHidHandle::~FakeHidHandle() {
    // Cancels before locking, because cancel takes the same non-recursive mutex.
    cancelIo();
    std::lock_guard<std::mutex> guard(bus_.mutex);
    for (auto it = bus_.handles.begin(); it != bus_.handles.end(); ++it) {
        if (*it == this) {
            bus_.handles.erase(it);
            break;
        }
    }
}

inline machine::HidRequest FakeHidHandle::startRead(uint8_t* buffer, size_t length,
                                                    machine::HidCompletion done) {
    // A buffer shorter than the input report fails at once, for example 16 bytes against the
    // 17-byte collection; done runs synchronously and 0 is returned since nothing is queued.
    if (length < bus_.collections[collection_].inputReportLength) {
        done(STATUS_INVALID_BUFFER_SIZE, 0);
        return 0;
    }
    machine::HidRequest id;
    {
        std::lock_guard<std::mutex> guard(bus_.mutex);
        id = bus_.nextRequest++;
        reads_.push_back({id, buffer, length, std::move(done)});
    }
    // Runs after the lock is released and before the id is returned, so a test can deliver or
    // cancel while the caller does not yet know the id.
    if (bus_.whileStartingRead)
        bus_.whileStartingRead();
    return id;
}

inline void FakeHidHandle::cancel(machine::HidRequest request) {
    machine::HidCompletion cancelled;
    {
        std::lock_guard<std::mutex> guard(bus_.mutex);
        for (auto it = reads_.begin(); it != reads_.end(); ++it) {
            if (it->id == request) {
                cancelled = std::move(it->done);
                reads_.erase(it);
                break;
            }
        }
        // Held requests are searched only when no read matched.
        for (auto it = bus_.held.begin(); !cancelled && it != bus_.held.end(); ++it) {
            if (it->owner == this && it->id == request) {
                cancelled = std::move(it->done);
                bus_.held.erase(it);
                break;
            }
        }
    }
    // The completion runs outside the lock, so it may call back into the handle or the bus.
    if (cancelled)
        cancelled(STATUS_CANCELLED, 0);
}

inline void FakeHidHandle::cancelIo() {
    // Ids are gathered first and cancelled one by one, since cancel takes the lock itself; a
    // request completed in between is simply not found.
    std::vector<machine::HidRequest> ids;
    {
        std::lock_guard<std::mutex> guard(bus_.mutex);
        for (const auto& read : reads_)
            ids.push_back(read.id);
        for (const auto& r : bus_.held)
            if (r.owner == this)
                ids.push_back(r.id);
    }
    for (machine::HidRequest id : ids)
        cancel(id);
}

inline machine::HidRequest FakeHidHandle::request(std::function<void()> answer, machine::HidCompletion done) {
    {
        std::lock_guard<std::mutex> guard(bus_.mutex);
        if (bus_.holdRequests) {
            const machine::HidRequest id = bus_.nextRequest++;
            bus_.held.push_back({this, id, std::move(answer), std::move(done)});
            return id;
        }
    }
    // With holding off, the answer runs synchronously, so done has already run by the time the
    // caller gets 0.
    answer();
    return 0;
}

inline machine::HidRequest FakeHidHandle::startWrite(const uint8_t* report, size_t length,
                                                     machine::HidCompletion done) {
    // The report is copied now, so the caller may reuse its buffer while the write is held.
    std::vector<uint8_t> copy(report, report + length);
    return request(
        [this, copy, done] {
            size_t n;
            {
                std::lock_guard<std::mutex> guard(bus_.mutex);
                bus_.writes.push_back(copy);
                // The recorded write keeps the whole report even when writeAnswer cuts the
                // reported count.
                n = std::min(copy.size(), bus_.writeAnswer);
            }
            done(STATUS_SUCCESS, n);
        },
        done);
}

inline machine::HidRequest FakeHidHandle::startGetFeature(uint8_t* buffer, size_t length,
                                                          machine::HidCompletion done) {
    return request(
        [this, buffer, length, done] {
            NTSTATUS status = STATUS_SUCCESS;
            size_t n = 0;
            {
                std::lock_guard<std::mutex> guard(bus_.mutex);
                const std::vector<uint8_t>& answer = bus_.featureAnswer;
                // The caller's first byte (the report id in a HID feature request) must equal the
                // answer's first byte, and the buffer must hold the whole answer; otherwise
                // STATUS_INVALID_PARAMETER with 0 bytes. With the default answer, a 3-byte buffer
                // starting 0x09 receives all three bytes.
                if (length < answer.size() || (!answer.empty() && buffer[0] != answer[0])) {
                    status = STATUS_INVALID_PARAMETER;
                } else {
                    if (!answer.empty())
                        std::memcpy(buffer, answer.data(), answer.size());
                    n = answer.size();
                }
            }
            done(status, n);
        },
        done);
}

inline machine::HidRequest FakeHidHandle::startSetFeature(const uint8_t* buffer, size_t length,
                                                          machine::HidCompletion done) {
    std::vector<uint8_t> copy(buffer, buffer + length);
    return request(
        [this, copy, done] {
            {
                std::lock_guard<std::mutex> guard(bus_.mutex);
                bus_.featuresSet.push_back(copy);
            }
            // Reports 0 bytes whatever the length, while featuresSet keeps the full copy.
            done(STATUS_SUCCESS, 0);
        },
        done);
}

// One vendor collection (17-byte reports) under a USB device, and a second
// collection of another device.
inline void addTestCollections(FakeHidBus& bus) {
    machine::HidInterfaceInfo control;
    control.path = "\\\\?\\hid#vid_1234&pid_5678&mi_01&col05#7&1a2b&0&0004#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    control.instanceId = "HID\\VID_1234&PID_5678&MI_01&COL05\\7&1A2B&0&0004";
    control.parentInstanceId = "USB\\VID_1234&PID_5678&MI_01\\6&3C4D&0&0001";
    control.hardwareIds = {"HID\\VID_1234&PID_5678&REV_0100&MI_01&Col05", "HID\\VID_1234&PID_5678&MI_01&Col05"};
    control.vendorId = 0x1234;
    control.productId = 0x5678;
    control.versionNumber = 0x0100;
    control.usagePage = 0xFF02;
    control.usage = 0x0002;
    control.inputReportLength = 17;
    control.outputReportLength = 17;
    control.featureReportLength = 3;
    bus.collections.push_back(control);

    // Copies control, so the second collection keeps its report lengths and usage page and differs
    // only in the fields set below.
    machine::HidInterfaceInfo touch = control;
    touch.path = "\\\\?\\hid#vid_4321&pid_0001#8&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    touch.instanceId = "HID\\VID_4321&PID_0001\\8&0&0000";
    touch.parentInstanceId = "USB\\VID_4321&PID_0001\\5&99&0&2";
    touch.vendorId = 0x4321;
    touch.productId = 0x0001;
    touch.usage = 0x0000;
    bus.collections.push_back(touch);
}
