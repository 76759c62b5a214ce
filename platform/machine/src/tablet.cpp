/*
 * Models a USB pen tablet of either of two models. It answers control transfers for descriptors,
 * configuration, halt clearing and feature reports, and it feeds pen and button packets to
 * interrupt-in reads that the host side queues. A queued read waits in reads_ until a play call
 * completes the oldest one; a packet played with no read waiting, or while the endpoint is halted,
 * is counted in lost_ and not kept. Control transfers are recorded, and setUnresponsive can hold
 * them until they are released, time out or the device is destroyed. playScript turns a small text
 * language into play calls. One mutex guards all state, and every completion runs outside it.
 */
#include "machine/tablet.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "machine/clock.h"
#include <yarvotablet.h>

namespace machine {
namespace {

// The packets and the mode switch are written here byte by byte as the tablet
// sends and takes them, not through the wire format's structures, so that a
// layout the product misreads shows in the tests.
constexpr uint8_t kPenId = 0x01;
constexpr uint8_t kButtonsId = 0x04;
constexpr uint8_t kStatusInRange = 0x10;

// Appends the low byte and then the high byte, so 0x1234 becomes 34 12.
void putLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// UTF-16LE string descriptor.
std::vector<uint8_t> stringDescriptor(const std::string& text)
{
    std::vector<uint8_t> d;
    // Length is 2 plus two bytes per character, the type 0x03 follows, and each char becomes one
    // UTF-16 unit with a zero high byte; "Ab" gives 06 03 41 00 62 00.
    d.push_back(static_cast<uint8_t>(2 + 2 * text.size()));
    d.push_back(0x03);
    for (char c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

} // namespace

Tablet::Tablet(TabletModel model, std::string serial) : model_(model), serial_(std::move(serial)) {}

Tablet::~Tablet()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // destroying_ is set first so that held control transfers wake and time out and new reads
        // are refused; reads already queued are then cancelled.
        destroying_ = true;
    }
    cv_.notify_all();
    abortEndpoint(kInterruptEndpoint);
}

uint16_t Tablet::vendorId() const
{
    // The models differ in ids, pen packet length and product string.
    return model_ == TabletModel::Digitizer15 ? YARVO_DIGITIZER15_VENDOR_ID : YARVO_TILT_DIGITIZER_VENDOR_ID;
}

uint16_t Tablet::productId() const
{
    return model_ == TabletModel::Digitizer15 ? YARVO_DIGITIZER15_PRODUCT_ID : YARVO_TILT_DIGITIZER_PRODUCT_ID;
}

// The tilt model adds two tilt bytes to the 8-byte packet: id, status and three 16-bit values.
size_t Tablet::penPacketLength() const { return model_ == TabletModel::Digitizer15 ? 8 : 10; }

std::array<uint8_t, 18> Tablet::deviceDescriptor() const
{
    const uint16_t vid = vendorId();
    const uint16_t pid = productId();
    return {18,   0x01, 0x00, 0x02,                 // bLength, DEVICE, bcdUSB 2.00
            0x00, 0x00, 0x00, 64,                   // class per interface, bMaxPacketSize0
            static_cast<uint8_t>(vid & 0xFF), static_cast<uint8_t>(vid >> 8),
            static_cast<uint8_t>(pid & 0xFF), static_cast<uint8_t>(pid >> 8),
            static_cast<uint8_t>(YARVO_TABLET_BCD_DEVICE & 0xFF), static_cast<uint8_t>(YARVO_TABLET_BCD_DEVICE >> 8),
            1,    2,    3,    1};                   // strings, one configuration
}

std::vector<standin::UsbInterfaceInfo> Tablet::interfaces() const
{
    standin::UsbInterfaceInfo hid;
    hid.number = 0;
    hid.interfaceClass = 0x03; // HID
    standin::UsbEndpointInfo in;
    in.address = kInterruptEndpoint;
    in.attributes = standin::kUsbInterrupt;
    in.maxPacketSize = kMaxPacketSize;
    in.interval = 2;
    hid.endpoints.push_back(in);
    return {hid};
}

bool Tablet::playRaw(const std::vector<uint8_t>& packet)
{
    // Empty or oversized packets are refused without counting as lost.
    if (packet.empty() || packet.size() > kMaxPacketSize)
        return false;
    PendingIn read;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (reads_.empty() || halted_) {
            ++lost_;
            return false;
        }
        read = std::move(reads_.front());
        reads_.pop_front();
    }
    // The packet is cut to the length the read asked for: a 10-byte pen packet into an 8-byte read
    // delivers its first 8 bytes.
    size_t n = packet.size() < read.length ? packet.size() : read.length;
    // The read was taken out under the lock and is completed after release, so a completion that
    // submits the next read can lock again without deadlock.
    read.done(STATUS_SUCCESS, packet.data(), n);
    return true;
}

bool Tablet::playPen(const Pen& pen)
{
    std::vector<uint8_t> p;
    p.push_back(kPenId);
    // Layout: id, status, then x, y and pressure little-endian; the tilt model appends tiltX and
    // tiltY as two's-complement bytes.
    p.push_back(pen.status);
    putLe16(p, pen.x);
    putLe16(p, pen.y);
    putLe16(p, pen.pressure);
    if (model_ == TabletModel::TiltDigitizer) {
        p.push_back(static_cast<uint8_t>(pen.tiltX));
        p.push_back(static_cast<uint8_t>(pen.tiltY));
    }
    return playRaw(p);
}

bool Tablet::playButtons(uint8_t wheelFirst, uint8_t wheelSecond, uint8_t sideButton, uint8_t tabletButtons)
{
    // Always 8 bytes: the id, the four button bytes and three zero bytes.
    return playRaw({kButtonsId, wheelFirst, wheelSecond, sideButton, tabletButtons, 0, 0, 0});
}

int Tablet::playScript(const std::string& script, std::string* error)
{
    // Runs the script line by line, where # starts a comment and blank lines are skipped. Returns
    // the count of packets played, or -1 at the first bad line, with error set to its line number
    // and reason. Packets played before a bad line stay played. Return values of the play calls
    // are ignored, so a packet lost for lack of a read still counts.
    std::istringstream lines(script);
    std::string line;
    int played = 0;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = "line " + std::to_string(number) + ": " + why;
        return -1;
    };
    while (std::getline(lines, line)) {
        ++number;
        auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string cmd;
        if (!(words >> cmd))
            continue;
        if (cmd == "pen") {
            long x, y, p;
            // Each number is range-checked as a long before the narrowing cast, so out-of-range
            // input fails and never wraps.
            if (!(words >> x >> y >> p) || x < 0 || y < 0 || p < 0 || x > 0xFFFF || y > 0xFFFF || p > 0xFFFF)
                return fail("pen needs X Y PRESSURE in 0..65535");
            Pen pen;
            pen.x = static_cast<uint16_t>(x);
            pen.y = static_cast<uint16_t>(y);
            pen.pressure = static_cast<uint16_t>(p);
            // A pen starts in range, and later words OR in status bits while out clears the
            // in-range bit. Example: pen 100 200 300 tip barrel gives status 0x13.
            pen.status = kStatusInRange;
            std::string w;
            while (words >> w) {
                if (w == "tip")
                    pen.status |= 0x01;
                else if (w == "barrel")
                    pen.status |= 0x02;
                else if (w == "eraser")
                    pen.status |= 0x04;
                else if (w == "invert")
                    pen.status |= 0x08;
                else if (w == "button3")
                    pen.status |= 0x20;
                else if (w == "out")
                    pen.status &= static_cast<uint8_t>(~kStatusInRange);
                else if (w == "tilt") {
                    int tx, ty;
                    // Tilt is parsed for either model, but playPen sends it only for the tilt
                    // model.
                    if (!(words >> tx >> ty) || tx < -90 || tx > 90 || ty < -90 || ty > 90)
                        return fail("tilt needs TX TY in -90..90");
                    pen.tiltX = static_cast<int8_t>(tx);
                    pen.tiltY = static_cast<int8_t>(ty);
                } else
                    return fail("unknown pen word '" + w + "'");
            }
            playPen(pen);
            ++played;
        } else if (cmd == "line") {
            long x0, y0, x1, y1, p, steps;
            if (!(words >> x0 >> y0 >> x1 >> y1 >> p >> steps) || steps < 1 || steps > 100000 || x0 < 0 || y0 < 0 ||
                x1 < 0 || y1 < 0 || p < 0 || x0 > 0xFFFF || y0 > 0xFFFF || x1 > 0xFFFF || y1 > 0xFFFF || p > 0xFFFF)
                return fail("line needs X0 Y0 X1 Y1 PRESSURE STEPS");
            for (long i = 0; i <= steps; ++i) {
                Pen pen;
                pen.status = kStatusInRange | 0x01;
                pen.x = static_cast<uint16_t>(x0 + (x1 - x0) * i / steps);
                pen.y = static_cast<uint16_t>(y0 + (y1 - y0) * i / steps);
                pen.pressure = static_cast<uint16_t>(p);
                playPen(pen);
                ++played;
            }
        } else if (cmd == "buttons") {
            // Each word sets a fixed value, so repeating a word changes nothing. The token after
            // tablet is read as hex, so tablet ff gives a mask of 0xFF.
            uint8_t first = 0, second = 0, side = 0, tablet = 0;
            std::string w;
            while (words >> w) {
                if (w == "up")
                    first = 0x10;
                else if (w == "down")
                    second = 0x01;
                else if (w == "side")
                    side = 0x01;
                else if (w == "tablet") {
                    unsigned mask;
                    if (!(words >> std::hex >> mask >> std::dec) || mask > 0xFF)
                        return fail("tablet needs a hexadecimal MASK");
                    tablet = static_cast<uint8_t>(mask);
                } else
                    return fail("unknown buttons word '" + w + "'");
            }
            playButtons(first, second, side, tablet);
            ++played;
        } else if (cmd == "raw") {
            std::vector<uint8_t> bytes;
            std::string w;
            while (words >> w) {
                unsigned v;
                // Tokens longer than two characters are refused, which keeps each value within one
                // byte.
                if (w.size() > 2 || std::sscanf(w.c_str(), "%x", &v) != 1)
                    return fail("raw takes hexadecimal bytes");
                bytes.push_back(static_cast<uint8_t>(v));
            }
            // A raw line with no bytes fails instead of playing nothing.
            if (bytes.empty() || bytes.size() > kMaxPacketSize)
                return fail("raw needs 1 to 64 bytes");
            playRaw(bytes);
            ++played;
        } else if (cmd == "wait") {
            long ms;
            if (!(words >> ms) || ms < 0)
                return fail("wait needs MS");
            // Sleeps through Clock::instance() and plays nothing, so it adds nothing to the count.
            Clock::instance().sleepMs(static_cast<uint64_t>(ms));
        } else {
            return fail("unknown command '" + cmd + "'");
        }
    }
    return played;
}

uint64_t Tablet::lostPackets() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lost_;
}

size_t Tablet::pendingReads() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return reads_.size();
}

std::vector<std::vector<uint8_t>> Tablet::featureReports() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return features_;
}

uint8_t Tablet::mode() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return mode_;
}

bool Tablet::driverMode() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return driverMode_;
}

uint8_t Tablet::configuration() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return configuration_;
}

void Tablet::setUnresponsive(bool unresponsive)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Clearing it wakes transfers held in controlTransfer; setting it affects only transfers
        // that start afterwards, since the flag is checked once on entry.
        unresponsive_ = unresponsive;
    }
    cv_.notify_all();
}

size_t Tablet::waitingTransfers() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waiting_;
}

// Completes the oldest queued read with the given status and no data, or returns false when none
// is queued. Unlike a stall, it leaves the endpoint usable.
bool Tablet::failRead(NTSTATUS status)
{
    PendingIn read;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (reads_.empty())
            return false;
        read = std::move(reads_.front());
        reads_.pop_front();
    }
    read.done(status, nullptr, 0);
    return true;
}

void Tablet::stallInterruptEndpoint()
{
    std::deque<PendingIn> failed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Until a CLEAR_FEATURE arrives, new reads fail at once and played packets count as lost;
        // every read already queued fails here.
        halted_ = true;
        failed.swap(reads_);
    }
    for (auto& read : failed)
        read.done(STATUS_UNSUCCESSFUL, nullptr, 0);
}

bool Tablet::halted() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return halted_;
}

size_t Tablet::clearedHalts() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return clearedHalts_;
}

NTSTATUS Tablet::controlTransfer(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length,
                                 uint64_t timeoutMs, size_t* transferred)
{
    if (transferred != nullptr)
        *transferred = 0;
    // Counted before the lock: transfers that overlap in time are seen even
    // when one of them waits for the lock.
    const size_t inFlight = ++inFlight_;
    size_t peak = peakTransfers_.load();
    // Raises peakTransfers_ to inFlight. A failed exchange reloads peak, and the loop ends once
    // the stored peak is at least inFlight.
    while (inFlight > peak && !peakTransfers_.compare_exchange_weak(peak, inFlight)) {
    }
    NTSTATUS status;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ControlRequest request;
        request.setup = setup;
        // Only host-to-device requests, with direction bit 0x80 clear, have their data recorded,
        // since for the other direction the buffer is output.
        if ((setup.bmRequestType & 0x80) == 0 && data != nullptr)
            request.data.assign(data, data + length);
        controlRequests_.push_back(std::move(request));
        status = STATUS_SUCCESS;
        // While unresponsive, the transfer waits on cv_ with the lock released for up to
        // timeoutMs, counted in waiting_. A timeout or destruction gives STATUS_IO_TIMEOUT and the
        // request is not answered.
        if (unresponsive_) {
            ++waiting_;
            bool answered =
                Clock::instance().waitFor(cv_, lock, timeoutMs, [&] { return !unresponsive_ || destroying_; });
            --waiting_;
            if (!answered || destroying_)
                status = STATUS_IO_TIMEOUT;
        }
        if (NT_SUCCESS(status))
            status = answerControl(setup, data, length, transferred);
    }
    // Decremented after the lock is released, so the peak covers each transfer from entry to exit.
    --inFlight_;
    return status;
}

std::vector<Tablet::ControlRequest> Tablet::controlRequests() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return controlRequests_;
}

// Called with the lock held.
NTSTATUS Tablet::answerControl(const standin::UsbSetupPacket& setup, uint8_t* data, size_t length,
                               size_t* transferred)
{
    // Copies the smallest of the reply size, the buffer length and wLength. Example: asking for 8
    // bytes of the 18-byte device descriptor gets 8.
    auto reply = [&](const std::vector<uint8_t>& bytes) {
        size_t n = bytes.size();
        if (n > length)
            n = length;
        if (n > setup.wLength)
            n = setup.wLength;
        if (n > 0)
            std::memcpy(data, bytes.data(), n);
        if (transferred != nullptr)
            *transferred = n;
        return STATUS_SUCCESS;
    };
    // Standard CLEAR_FEATURE(ENDPOINT_HALT) of the interrupt-in endpoint.
    if (setup.bmRequestType == 0x02 && setup.bRequest == 0x01) {
        // Only wValue 0 aimed at the interrupt endpoint is accepted; success clears halted_ so
        // reads are queued again, and clearedHalts_ counts each clear.
        if (setup.wValue != 0 || setup.wIndex != kInterruptEndpoint)
            return STATUS_UNSUCCESSFUL; // stall
        halted_ = false;
        ++clearedHalts_;
        return STATUS_SUCCESS;
    }
    // Standard SET_CONFIGURATION.
    if (setup.bmRequestType == 0x00 && setup.bRequest == 0x09) {
        // Configurations 0 and 1 are accepted and stored as given.
        if (setup.wValue > 1)
            return STATUS_UNSUCCESSFUL; // stall
        configuration_ = static_cast<uint8_t>(setup.wValue);
        return STATUS_SUCCESS;
    }
    // Standard GET_DESCRIPTOR.
    if (setup.bmRequestType == 0x80 && setup.bRequest == 0x06) {
        // wValue carries the descriptor type in its high byte and the index in its low byte; only
        // device and string types are served.
        const uint8_t type = static_cast<uint8_t>(setup.wValue >> 8);
        const uint8_t index = static_cast<uint8_t>(setup.wValue & 0xFF);
        if (type == 0x01) {
            auto d = deviceDescriptor();
            return reply(std::vector<uint8_t>(d.begin(), d.end()));
        }
        if (type == 0x03) {
            switch (index) {
            // Index 0 gets a fixed 4-byte descriptor, and indexes 1 to 3 match those named in
            // deviceDescriptor.
            case 0x00: return reply({4, 0x03, 0x09, 0x04});
            case 0x01: return reply(stringDescriptor("Yarvo"));
            case 0x02:
                return reply(stringDescriptor(model_ == TabletModel::Digitizer15 ? "Yarvo 15-Inch Digitizer"
                                                                                : "Yarvo Tilt-Capable Digitizer"));
            case 0x03: return reply(stringDescriptor(serial_));
            // Reading these two string indexes also flips driverMode_, so a plain descriptor read
            // changes what driverMode() reports.
            case 0x89: // enter driver mode
                driverMode_ = true;
                return reply(stringDescriptor("DRV"));
            case 0x90: // leave driver mode
                driverMode_ = false;
                return reply(stringDescriptor("STD"));
            default: return STATUS_UNSUCCESSFUL; // stall
            }
        }
        return STATUS_UNSUCCESSFUL;
    }
    // HID class SET_REPORT to interface 0: feature reports.
    if (setup.bmRequestType == 0x21 && setup.bRequest == 0x09 && setup.wIndex == 0) {
        // Only feature-type reports with data are taken. Every one is kept in features_, and only
        // a 4-byte report with those three leading bytes and a last byte of 0x40 or 0x41 also sets
        // mode_.
        if ((setup.wValue >> 8) != 0x03 || data == nullptr || length == 0)
            return STATUS_UNSUCCESSFUL;
        std::vector<uint8_t> report(data, data + length);
        features_.push_back(report);
        if (report.size() == 4 && report[0] == 0x02 && report[1] == 0x04 && report[2] == 0x03 &&
            (report[3] == 0x40 || report[3] == 0x41))
            mode_ = report[3];
        // The whole buffer counts as transferred, without the wLength cap used by reply.
        if (transferred != nullptr)
            *transferred = length;
        return STATUS_SUCCESS;
    }
    return STATUS_UNSUCCESSFUL; // stall
}

void Tablet::submitIn(uint8_t endpoint, size_t length, standin::UsbInCompletion done)
{
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Reads queue only on the interrupt endpoint while the device is neither being destroyed
        // nor halted. Otherwise the read completes at once: STATUS_DEVICE_NOT_CONNECTED when
        // destroying, STATUS_UNSUCCESSFUL when halted, and STATUS_INVALID_PARAMETER for any other
        // endpoint.
        if (endpoint == kInterruptEndpoint && !destroying_ && !halted_) {
            reads_.push_back(PendingIn{length, std::move(done)});
            return;
        }
        if (endpoint == kInterruptEndpoint)
            status = destroying_ ? STATUS_DEVICE_NOT_CONNECTED : STATUS_UNSUCCESSFUL;
    }
    done(status, nullptr, 0);
}

void Tablet::abortEndpoint(uint8_t endpoint)
{
    if (endpoint != kInterruptEndpoint)
        return;
    // The queue is swapped out under the lock and each read is cancelled outside it. Other
    // endpoints are ignored, and the halted state is left as it is.
    std::deque<PendingIn> aborted;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        aborted.swap(reads_);
    }
    for (auto& read : aborted)
        read.done(STATUS_CANCELLED, nullptr, 0);
}

} // namespace machine
