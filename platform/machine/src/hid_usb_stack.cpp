/*
 * Presents a USB HID interface to the HID class through internal device controls. The constructor
 * picks the first interface of class 0x03 and its interrupt IN endpoint. start then reads the HID
 * descriptor and the report descriptor with control transfers and keeps both under mutex_.
 * Descriptor requests copy those bytes out, reads queue interrupt transfers on the IN endpoint,
 * and output and feature requests go through classRequest as GET_REPORT or SET_REPORT. After
 * remove, every request completes with STATUS_DEVICE_REMOVED.
 */
#include "machine/hid_usb_stack.h"

#include <cstring>

#include "standin/hid_minidriver.h"

namespace machine {
namespace {

constexpr uint8_t kGetDescriptorInterface = 0x81; // device to host, standard, interface
constexpr uint8_t kClassIn = 0xA1;                // device to host, class, interface
constexpr uint8_t kClassOut = 0x21;               // host to device, class, interface
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kSetReport = 0x09;
constexpr uint16_t kHidDescriptorType = 0x21;
constexpr uint16_t kReportDescriptorType = 0x22;
constexpr uint16_t kOutputReport = 0x02;
constexpr uint16_t kFeatureReport = 0x03;

} // namespace

// If several interrupt IN endpoints are listed, the last one wins; later interfaces are never
// looked at.
HidUsbStack::HidUsbStack(standin::UsbDevice& usb) : usb_(usb) {
    for (const auto& itf : usb_.interfaces()) {
        if (itf.interfaceClass != 0x03)
            continue;
        interface_ = itf.number;
        for (const auto& ep : itf.endpoints)
            if ((ep.address & 0x80) != 0 && (ep.attributes & 3) == standin::kUsbInterrupt)
                inEndpoint_ = ep.address;
        break;
    }
}

HidUsbStack::~HidUsbStack() {
    remove();
}

// Always succeeds for any device it is given; a missing endpoint only shows up later in start.
standin::DeviceStackLoader HidUsbStack::loader() {
    return [](standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack) {
        stack = std::make_unique<HidUsbStack>(usb);
        return STATUS_SUCCESS;
    };
}

// wIndex carries the interface number; lengths above 0xFFFF are clamped, and only that many bytes
// are requested.
NTSTATUS HidUsbStack::classRequest(uint8_t requestType, uint8_t request, uint16_t value, uint8_t* data,
                                   size_t length, size_t* transferred) {
    standin::UsbSetupPacket setup;
    setup.bmRequestType = requestType;
    setup.bRequest = request;
    setup.wValue = value;
    setup.wIndex = interface_;
    setup.wLength = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
    return usb_.controlTransfer(setup, data, setup.wLength, kControlTimeoutMs, transferred);
}

// Fails with STATUS_INVALID_DEVICE_STATE when no interrupt IN endpoint was found. The descriptors
// are stored only after both reads succeed, so a failed start leaves earlier values in place.
NTSTATUS HidUsbStack::start() {
    if (inEndpoint_ == 0)
        return STATUS_INVALID_DEVICE_STATE;
    std::vector<uint8_t> hid(9, 0);
    size_t n = 0;
    NTSTATUS status = classRequest(kGetDescriptorInterface, kGetDescriptor, kHidDescriptorType << 8,
                                   hid.data(), hid.size(), &n);
    if (!NT_SUCCESS(status))
        return status;
    // Bytes 1 and 6 must hold the HID and report descriptor types, and bytes 7 and 8 hold the
    // report descriptor length little-endian, so 0x34 0x00 asks for 52 bytes.
    if (n < 9 || hid[1] != kHidDescriptorType || hid[6] != kReportDescriptorType)
        return STATUS_UNSUCCESSFUL;
    const size_t reportLength = hid[7] | (hid[8] << 8);
    std::vector<uint8_t> report(reportLength, 0);
    status = classRequest(kGetDescriptorInterface, kGetDescriptor, kReportDescriptorType << 8, report.data(),
                          report.size(), &n);
    if (!NT_SUCCESS(status))
        return status;
    // A short read fails start rather than storing a partial descriptor.
    if (n != reportLength)
        return STATUS_UNSUCCESSFUL;
    std::lock_guard<std::mutex> guard(mutex_);
    hidDescriptor_ = std::move(hid);
    reportDescriptor_ = std::move(report);
    started_ = true;
    return STATUS_SUCCESS;
}

// Clears started_ under the lock, then aborts pending reads on the IN endpoint outside it.
NTSTATUS HidUsbStack::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        started_ = false;
    }
    usb_.abortEndpoint(inEndpoint_);
    return STATUS_SUCCESS;
}

NTSTATUS HidUsbStack::setPowerD0(bool) {
    return STATUS_SUCCESS;
}

// Does its work once, from the destructor if nothing called it earlier; later calls return at
// once.
void HidUsbStack::remove() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (removed_)
            return;
        removed_ = true;
        started_ = false;
    }
    if (inEndpoint_ != 0)
        usb_.abortEndpoint(inEndpoint_);
}

void HidUsbStack::internalDeviceControl(uint32_t code, void*, size_t, void* userBuffer, size_t outputLength,
                                        standin::IoCompletion done, std::shared_ptr<standin::IoCancel> cancel) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (removed_)
            return done(STATUS_DEVICE_REMOVED, 0);
    }
    // Completes with STATUS_BUFFER_TOO_SMALL unless the buffer holds the whole descriptor. Before
    // start the descriptors are empty, so zero bytes are returned.
    auto copyOut = [&](const std::vector<uint8_t>& bytes) {
        if (userBuffer == nullptr || outputLength < bytes.size())
            return done(STATUS_BUFFER_TOO_SMALL, 0);
        std::memcpy(userBuffer, bytes.data(), bytes.size());
        done(STATUS_SUCCESS, bytes.size());
    };
    switch (code) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
        // Copying under the lock and completing after it keeps done from running while mutex_ is
        // held.
        std::vector<uint8_t> d;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            d = hidDescriptor_;
        }
        return copyOut(d);
    }
    case IOCTL_HID_GET_REPORT_DESCRIPTOR: {
        std::vector<uint8_t> d;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            d = reportDescriptor_;
        }
        return copyOut(d);
    }
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
        if (userBuffer == nullptr || outputLength < sizeof(HID_DEVICE_ATTRIBUTES))
            return done(STATUS_BUFFER_TOO_SMALL, 0);
        const auto d = usb_.deviceDescriptor();
        HID_DEVICE_ATTRIBUTES a{};
        a.Size = sizeof a;
        // Reads standard device descriptor fields little-endian: idVendor at offset 8, idProduct
        // at 10 and bcdDevice at 12.
        a.VendorID = static_cast<USHORT>(d[8] | (d[9] << 8));
        a.ProductID = static_cast<USHORT>(d[10] | (d[11] << 8));
        a.VersionNumber = static_cast<USHORT>(d[12] | (d[13] << 8));
        std::memcpy(userBuffer, &a, sizeof a);
        return done(STATUS_SUCCESS, sizeof a);
    }
    case IOCTL_HID_READ_REPORT: {
        auto* out = static_cast<uint8_t*>(userBuffer);
        if (out == nullptr || outputLength == 0)
            return done(STATUS_INVALID_BUFFER_SIZE, 0);
        // A cancelled read ends its transfer: the class's reads are the only
        // transfers on the endpoint, and it cancels them all together.
        if (cancel && !cancel->setRoutine([this] { usb_.abortEndpoint(inEndpoint_); }))
            return done(STATUS_CANCELLED, 0);
        // The callback clears the cancel routine first, then copies the smaller of the two
        // lengths; a 64-byte transfer into a 16-byte buffer completes with 16. A failed transfer
        // completes with its status and zero bytes.
        usb_.submitIn(inEndpoint_, outputLength,
                      [out, outputLength, done, cancel](NTSTATUS status, const uint8_t* data, size_t length) {
                          if (cancel)
                              cancel->clearRoutine();
                          if (!NT_SUCCESS(status))
                              return done(status, 0);
                          const size_t n = length < outputLength ? length : outputLength;
                          if (n > 0)
                              std::memcpy(out, data, n);
                          done(STATUS_SUCCESS, n);
                      });
        // Cancelled while the transfer was being queued: the routine found nothing to end.
        if (cancel && cancel->cancelled())
            usb_.abortEndpoint(inEndpoint_);
        return;
    }
    case IOCTL_HID_WRITE_REPORT:
    case IOCTL_HID_GET_FEATURE:
    case IOCTL_HID_SET_FEATURE: {
        // All three requests take a HID_XFER_PACKET in userBuffer, and the report bytes are at its
        // reportBuffer.
        auto* packet = static_cast<HID_XFER_PACKET*>(userBuffer);
        if (packet == nullptr || outputLength < sizeof(HID_XFER_PACKET) || packet->reportBuffer == nullptr ||
            packet->reportBufferLen == 0)
            return done(STATUS_INVALID_PARAMETER, 0);
        size_t n = 0;
        NTSTATUS status;
        // wValue puts the report type in the high byte and the ID in the low one, so a feature
        // report with ID 5 gives 0x0305.
        if (code == IOCTL_HID_GET_FEATURE)
            status = classRequest(kClassIn, kGetReport,
                                  static_cast<uint16_t>((kFeatureReport << 8) | packet->reportId),
                                  packet->reportBuffer, packet->reportBufferLen, &n);
        else
            status =
                classRequest(kClassOut, kSetReport,
                             static_cast<uint16_t>(
                                 ((code == IOCTL_HID_WRITE_REPORT ? kOutputReport : kFeatureReport) << 8) |
                                 packet->reportId),
                             packet->reportBuffer, packet->reportBufferLen, &n);
        // The transferred count is passed on only when the control transfer succeeded.
        return done(status, NT_SUCCESS(status) ? n : 0);
    }
    default:
        return done(STATUS_NOT_SUPPORTED, 0);
    }
}

} // namespace machine
