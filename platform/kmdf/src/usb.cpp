// The runtime's USB target I/O: target devices, the single-interface
// configuration, pipes with the continuous reader, and control transfers.
#include "internal.h"

#include <cstring>

namespace kmdf {
namespace detail {

// Starts the continuous reader. It returns without starting anything when the pipe is not running
// or has no reader configured. Under the lock it clears the failure flag and adds the new reads to
// `outstanding`, then submits them after the lock is dropped.
void UsbPipe::startReaders() {
    int reads = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!running || !readerConfigured)
            return;
        failing = false;
        // A NumPendingReads of 0 means the default of two reads. A value of 3 starts three.
        reads = reader.NumPendingReads == 0 ? 2 : reader.NumPendingReads;
        // Every read is counted before any is submitted. This keeps stop() and recover(), which
        // wait for `outstanding` to reach zero, from seeing zero while reads are still being sent.
        outstanding += reads;
    }
    for (int i = 0; i < reads; ++i)
        submitRead();
}

// Sends one IN transfer of TransferLength bytes to the pipe's endpoint. The reference taken here
// keeps the pipe alive until the completion has run onRead, and the completion drops it
// afterwards.
void UsbPipe::submitRead() {
    auto& usbDevice = device->stack->usb;
    addRef(this);
    usbDevice.submitIn(info.EndpointAddress, reader.TransferLength,
                       [this](NTSTATUS status, const uint8_t* data, size_t length) {
                           onRead(status, data, length);
                           release(this);
                       });
}

// Handles one completed read. A read either ends, taking one off `outstanding`, or is submitted
// again and keeps its place in the count. The failure status and the recovery work item are only
// recorded and scheduled on the first failure while running.
void UsbPipe::onRead(NTSTATUS status, const uint8_t* data, size_t length) {
    bool firstFailure = false;
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A read that completes after stop() has cleared `running` ends quietly. A cancellation
        // caused by the stop records no failure.
        if (!running || !NT_SUCCESS(status)) {
            ended = true;
            // Cancelled by the target's stop: expected. A read that fails
            // while the target runs stops the readers; the framework's work
            // item takes over.
            if (running && !failing) {
                failing = true;
                failure = status;
                firstFailure = true;
            }
            outstanding--;
            cv.notify_all();
        }
    }
    // The recovery work item is scheduled after the lock is released, and only once per failure.
    // Later failing reads find `failing` already set.
    if (firstFailure && recovery != nullptr)
        schedule(recovery);
    if (ended)
        return;
    // The reader's buffer: a framework memory object that lives for the callback.
    auto* buffer = newMemory();
    buffer->frameworkOwned = true;
    buffer->driver = driver;
    // Room is made for the driver's header and trailer around the data. With a header of 4, a
    // transfer of 64 and a trailer of 0, the buffer is 68 bytes and the data lands at offset 4.
    size_t size = reader.HeaderLength + reader.TransferLength + reader.TrailerLength;
    // If the buffer cannot be allocated, the driver's callback is skipped for this completion, but
    // the read is still resubmitted below.
    if (buffer->allocateBuffer(size, 0x64667562 /* "bufd" */, false, true)) {
        size_t n = length < reader.TransferLength ? length : reader.TransferLength;
        std::memcpy(static_cast<uint8_t*>(buffer->buffer) + reader.HeaderLength, data, n);
        // The driver's read-complete callback runs as at DISPATCH_LEVEL.
        CallbackScope scope(driver, DISPATCH_LEVEL, "EvtUsbTargetPipeReadComplete");
        reader.EvtUsbTargetPipeReadComplete(handleAs<WDFUSBPIPE>(this), handleAs<WDFMEMORY>(buffer), n,
                                            reader.EvtUsbTargetPipeReadCompleteContext);
    }
    // The framework's reference to the buffer is dropped once the callback has returned.
    release(buffer);
    bool again;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The read is submitted again only while the pipe runs and no failure is pending.
        // Otherwise its slot is given up here, so waiters can see the count fall.
        again = running && !failing;
        if (!again) {
            outstanding--;
            cv.notify_all();
        }
    }
    if (again)
        submitRead();
}

// The framework's handling of a failed read, at PASSIVE_LEVEL: the other
// readers are cancelled and waited for; then, unless the driver's
// readers-failed callback says otherwise (without one, the framework's
// default), the pipe is reset and the readers start again.
void UsbPipe::recover() {
    // The failure status is copied under the lock. Recovery does nothing if the pipe has stopped
    // or the failure has already been dealt with.
    NTSTATUS failed;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!running || !failing)
            return;
        failed = failure;
    }
    // The endpoint is aborted without holding the lock, because the completions it causes take the
    // same mutex in onRead.
    device->stack->usb.abortEndpoint(info.EndpointAddress);
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return outstanding == 0; });
        // A stop() that ran while this waited takes precedence, and the readers are not restarted.
        if (!running)
            return;
    }
    // Without a readers-failed callback, the default is to reset the pipe and restart the readers.
    BOOLEAN restart = TRUE;
    if (reader.EvtUsbTargetPipeReadersFailed != nullptr) {
        CallbackScope scope(driver, PASSIVE_LEVEL, "EvtUsbTargetPipeReadersFailed");
        restart = reader.EvtUsbTargetPipeReadersFailed(handleAs<WDFUSBPIPE>(this), failed, 0);
    }
    // Not restarted (or the reset failed): the readers stay stopped until the
    // target is stopped and started again.
    if (restart && NT_SUCCESS(reset()))
        startReaders();
}

// Sends a standard CLEAR_FEATURE(ENDPOINT_STALL) request to the pipe's endpoint, with no data
// stage, to clear a halt.
NTSTATUS UsbPipe::reset() {
    standin::UsbSetupPacket clearHalt;
    clearHalt.bmRequestType = 0x02; // host to device, standard, endpoint
    clearHalt.bRequest = USB_REQUEST_CLEAR_FEATURE;
    clearHalt.wValue = USB_FEATURE_ENDPOINT_STALL;
    clearHalt.wIndex = info.EndpointAddress;
    size_t transferred = 0;
    // The USB stack's own time-out for a control transfer.
    return device->stack->usb.controlTransfer(clearHalt, nullptr, 0, 5000, &transferred);
}

// Stops the readers and waits for every outstanding read. Clearing `running` first makes
// completions end rather than resubmit.
void UsbPipe::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Repeated stops are cheap. Nothing is done once the pipe is stopped and no read is
        // pending.
        if (!running && outstanding == 0)
            return;
        running = false;
    }
    // A recovery under way ends before the readers are waited for (unless it
    // is the readers-failed callback that stops the target).
    if (recovery != nullptr && !runsOnThisThread(recovery))
        unschedule(recovery, true);
    // Pending reads are cancelled. Their completions decrement `outstanding`, which the wait below
    // depends on.
    device->stack->usb.abortEndpoint(info.EndpointAddress);
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return outstanding == 0; });
    // The failure flag is cleared so that the next startReaders() begins without a failure
    // pending.
    failing = false;
}

// Disposing the pipe stops its readers, so no read completes on a disposed pipe.
void UsbPipe::dispose() {
    stop();
}

} // namespace detail
} // namespace kmdf

using namespace kmdf::detail;

extern "C" {

// The output handle is set to null first, so every failure path leaves it null.
NTSTATUS WdfUsbTargetDeviceCreate(WDFDEVICE Device, PWDF_OBJECT_ATTRIBUTES Attributes,
                                  WDFUSBDEVICE* UsbDevice) {
    *UsbDevice = nullptr;
    auto* device = as<kmdf::detail::Device>(Device, Kind::Device, "WdfUsbTargetDeviceCreate");
    if (device == nullptr)
        return STATUS_INVALID_PARAMETER;
    // Calling above PASSIVE_LEVEL is reported but does not stop the creation.
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfUsbTargetDeviceCreate above PASSIVE_LEVEL");
    // A simulated allocation failure that the runtime can inject.
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* usb = new UsbTargetDevice();
    usb->device = device;
    const auto raw = device->stack->usb.deviceDescriptor();
    static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18, "descriptor size");
    // The device's raw descriptor bytes are copied as the 18-byte USB_DEVICE_DESCRIPTOR checked
    // above.
    std::memcpy(&usb->descriptor, raw.data(), sizeof(USB_DEVICE_DESCRIPTOR));
    NTSTATUS status = initObject(usb, Attributes, device, device->driver);
    // If the object cannot be initialised, the new target is released and no handle is returned.
    if (!NT_SUCCESS(status)) {
        release(usb);
        return status;
    }
    kmdf::detail::counters().usbTargetsCreated++;
    *UsbDevice = handleAs<WDFUSBDEVICE>(usb);
    return STATUS_SUCCESS;
}

void WdfUsbTargetDeviceGetDeviceDescriptor(WDFUSBDEVICE UsbDevice,
                                           PUSB_DEVICE_DESCRIPTOR UsbDeviceDescriptor) {
    auto* usb = as<UsbTargetDevice>(UsbDevice, Kind::UsbDevice, "WdfUsbTargetDeviceGetDeviceDescriptor");
    if (usb != nullptr && UsbDeviceDescriptor != nullptr)
        *UsbDeviceDescriptor = usb->descriptor;
}

// Only the single-interface selection is supported, and the device must have exactly one
// interface. A failing SET_CONFIGURATION returns before anything is touched, so the previous
// selection remains.
NTSTATUS WdfUsbTargetDeviceSelectConfig(WDFUSBDEVICE UsbDevice, PWDF_OBJECT_ATTRIBUTES PipeAttributes,
                                        PWDF_USB_DEVICE_SELECT_CONFIG_PARAMS Params) {
    auto* usb = as<UsbTargetDevice>(UsbDevice, Kind::UsbDevice, "WdfUsbTargetDeviceSelectConfig");
    if (usb == nullptr || Params == nullptr || Params->Size != sizeof(WDF_USB_DEVICE_SELECT_CONFIG_PARAMS))
        return STATUS_INVALID_PARAMETER;
    (void)PipeAttributes;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfUsbTargetDeviceSelectConfig above PASSIVE_LEVEL");
    if (Params->Type != WdfUsbTargetDeviceSelectConfigTypeSingleInterface)
        return STATUS_NOT_SUPPORTED;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    standin::UsbDevice& device = usb->device->stack->usb;
    const auto interfaces = device.interfaces();
    if (interfaces.size() != 1)
        return STATUS_INVALID_PARAMETER; // the single-interface selection needs exactly one
    standin::UsbSetupPacket setConfiguration;
    // A value of 0x00 means host to device, standard request, device recipient. It selects
    // configuration value 1.
    setConfiguration.bmRequestType = 0x00;
    setConfiguration.bRequest = USB_REQUEST_SET_CONFIGURATION;
    setConfiguration.wValue = 1;
    size_t transferred = 0;
    NTSTATUS status = device.controlTransfer(setConfiguration, nullptr, 0, 5000, &transferred);
    if (!NT_SUCCESS(status))
        return status;
    // A new selection replaces the interface and pipes of the previous one.
    if (usb->configuredInterface != nullptr) {
        Object* old = usb->configuredInterface;
        usb->configuredInterface = nullptr;
        deleteObject(old);
    }
    auto* iface = new kmdf::detail::UsbInterface();
    iface->frameworkOwned = true;
    iface->usb = usb;
    initObject(iface, nullptr, usb, usb->driver);
    for (const auto& ep : interfaces[0].endpoints) {
        auto* pipe = new UsbPipe();
        pipe->frameworkOwned = true;
        pipe->usb = usb;
        pipe->device = usb->device;
        WDF_USB_PIPE_INFORMATION_INIT(&pipe->info);
        pipe->info.MaximumPacketSize = ep.maxPacketSize;
        pipe->info.EndpointAddress = ep.address;
        pipe->info.Interval = ep.interval;
        pipe->info.SettingIndex = interfaces[0].alternateSetting;
        // The low two bits of bmAttributes give the transfer type (0 control, 1 isochronous, 2
        // bulk, 3 interrupt). Adding 1 maps it to WDF_USB_PIPE_TYPE. For example, an interrupt
        // endpoint with attributes 0x03 becomes 4, which is WdfUsbPipeTypeInterrupt.
        pipe->info.PipeType = static_cast<WDF_USB_PIPE_TYPE>((ep.attributes & 3) + 1);
        // Every pipe reports a fixed maximum transfer size of 64 KiB.
        pipe->info.MaximumTransferSize = 0x10000;
        initObject(pipe, nullptr, iface, usb->driver);
        iface->pipes.push_back(pipe);
    }
    usb->configuredInterface = iface;
    Params->Types.SingleInterface.ConfiguredUsbInterface = handleAs<WDFUSBINTERFACE>(iface);
    // The pipe count is narrowed to UCHAR.
    Params->Types.SingleInterface.NumberConfiguredPipes = static_cast<UCHAR>(iface->pipes.size());
    return STATUS_SUCCESS;
}

UCHAR WdfUsbInterfaceGetNumConfiguredPipes(WDFUSBINTERFACE UsbInterface) {
    auto* iface = as<kmdf::detail::UsbInterface>(UsbInterface, Kind::UsbInterface,
                                                 "WdfUsbInterfaceGetNumConfiguredPipes");
    // An invalid interface handle yields a count of 0.
    return iface == nullptr ? 0 : static_cast<UCHAR>(iface->pipes.size());
}

WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe(WDFUSBINTERFACE UsbInterface, UCHAR PipeIndex,
                                            PWDF_USB_PIPE_INFORMATION PipeInfo) {
    auto* iface =
        as<kmdf::detail::UsbInterface>(UsbInterface, Kind::UsbInterface, "WdfUsbInterfaceGetConfiguredPipe");
    // An index past the last pipe returns null and leaves PipeInfo untouched.
    if (iface == nullptr || PipeIndex >= iface->pipes.size())
        return nullptr;
    UsbPipe* pipe = iface->pipes[PipeIndex];
    if (PipeInfo != nullptr) {
        // A PipeInfo whose Size was not initialised is reported, but is still filled in.
        if (PipeInfo->Size != sizeof(WDF_USB_PIPE_INFORMATION))
            report("WdfUsbInterfaceGetConfiguredPipe: pipe information not initialised");
        *PipeInfo = pipe->info;
    }
    return handleAs<WDFUSBPIPE>(pipe);
}

void WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(WDFUSBPIPE Pipe) {
    auto* pipe = as<UsbPipe>(Pipe, Kind::UsbPipe, "WdfUsbTargetPipeSetNoMaximumPacketSizeCheck");
    if (pipe != nullptr)
        pipe->noMaxPacketCheck = true;
}

WDFIOTARGET WdfUsbTargetPipeGetIoTarget(WDFUSBPIPE Pipe) {
    auto* pipe = as<UsbPipe>(Pipe, Kind::UsbPipe, "WdfUsbTargetPipeGetIoTarget");
    // The pipe object itself serves as its I/O target handle.
    return handleAs<WDFIOTARGET>(pipe);
}

NTSTATUS WdfUsbTargetPipeConfigContinuousReader(WDFUSBPIPE Pipe, PWDF_USB_CONTINUOUS_READER_CONFIG Config) {
    auto* pipe = as<UsbPipe>(Pipe, Kind::UsbPipe, "WdfUsbTargetPipeConfigContinuousReader");
    if (pipe == nullptr || Config == nullptr || Config->Size != sizeof(WDF_USB_CONTINUOUS_READER_CONFIG) ||
        Config->EvtUsbTargetPipeReadComplete == nullptr || Config->TransferLength == 0)
        return STATUS_INVALID_PARAMETER;
    // TransferLength must be a whole number of packets unless the check was turned off or the
    // packet size is 0. With 64-byte packets, 128 is accepted and 100 fails with
    // STATUS_INVALID_BUFFER_SIZE.
    if (!pipe->noMaxPacketCheck && pipe->info.MaximumPacketSize != 0 &&
        Config->TransferLength % pipe->info.MaximumPacketSize != 0)
        return STATUS_INVALID_BUFFER_SIZE;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    {
        std::lock_guard<std::mutex> guard(pipe->mutex);
        // The reader can be configured only once per pipe. The configuration is copied, so the
        // caller's structure need not outlive this call.
        if (pipe->readerConfigured)
            return STATUS_INVALID_DEVICE_STATE;
        pipe->reader = *Config;
        pipe->readerConfigured = true;
    }
    // The work item the framework uses when a read fails; it goes with the pipe.
    auto* recovery = new Deferred(Kind::WorkItem);
    recovery->frameworkOwned = true;
    recovery->internal = [pipe] { pipe->recover(); };
    initObject(recovery, nullptr, pipe, pipe->driver);
    pipe->recovery = recovery;
    return STATUS_SUCCESS;
}

NTSTATUS WdfUsbTargetDeviceSendControlTransferSynchronously(WDFUSBDEVICE UsbDevice, WDFREQUEST Request,
                                                            PWDF_REQUEST_SEND_OPTIONS RequestOptions,
                                                            PWDF_USB_CONTROL_SETUP_PACKET SetupPacket,
                                                            PWDF_MEMORY_DESCRIPTOR MemoryDescriptor,
                                                            PULONG BytesTransferred) {
    // The transferred byte count is set to 0 first, so every early return reports zero bytes.
    if (BytesTransferred != nullptr)
        *BytesTransferred = 0;
    auto* usb =
        as<UsbTargetDevice>(UsbDevice, Kind::UsbDevice, "WdfUsbTargetDeviceSendControlTransferSynchronously");
    if (usb == nullptr || SetupPacket == nullptr)
        return STATUS_INVALID_PARAMETER;
    (void)Request;
    // This call waits for the transfer, so above PASSIVE_LEVEL it is refused rather than only
    // reported.
    if (currentIrql() != PASSIVE_LEVEL) {
        report("WdfUsbTargetDeviceSendControlTransferSynchronously waits at IRQL " +
               std::to_string(currentIrql()) + " (must be PASSIVE_LEVEL)");
        return STATUS_INVALID_DEVICE_STATE;
    }
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    uint8_t* buffer = nullptr;
    size_t length = 0;
    // Without a memory descriptor the transfer has no data stage, and its length is 0.
    if (MemoryDescriptor != nullptr) {
        if (MemoryDescriptor->Type == WdfMemoryDescriptorTypeBuffer) {
            buffer = static_cast<uint8_t*>(MemoryDescriptor->u.BufferType.Buffer);
            length = MemoryDescriptor->u.BufferType.Length;
        } else if (MemoryDescriptor->Type == WdfMemoryDescriptorTypeHandle) {
            auto* memory = usableMemory(MemoryDescriptor->u.HandleType.Memory,
                                        "WdfUsbTargetDeviceSendControlTransferSynchronously");
            if (memory == nullptr)
                return STATUS_INVALID_PARAMETER;
            buffer = static_cast<uint8_t*>(memory->buffer);
            length = memory->size;
        } else {
            return STATUS_NOT_SUPPORTED;
        }
    }
    // With no time-out option set, the transfer waits without a time limit.
    uint64_t timeoutMs = standin::UsbDevice::kNoTimeout;
    if (RequestOptions != nullptr && (RequestOptions->Flags & WDF_REQUEST_SEND_OPTION_TIMEOUT) != 0) {
        LONGLONG t = RequestOptions->Timeout;
        // Relative time-outs are negative; an absolute one counts from the machine's start.
        timeoutMs = static_cast<uint64_t>((t < 0 ? -t : t) / 10000);
    }
    standin::UsbSetupPacket setup;
    setup.bmRequestType = SetupPacket->Packet.bm.Byte;
    setup.bRequest = SetupPacket->Packet.bRequest;
    setup.wValue = SetupPacket->Packet.wValue.Value;
    setup.wIndex = SetupPacket->Packet.wIndex.Value;
    // wLength is the buffer length narrowed to 16 bits. A 70000-byte buffer would give 4464.
    setup.wLength = static_cast<uint16_t>(length);
    size_t transferred = 0;
    NTSTATUS status = usb->device->stack->usb.controlTransfer(setup, buffer, length, timeoutMs, &transferred);
    // The transferred count is reported even when the transfer failed.
    if (BytesTransferred != nullptr)
        *BytesTransferred = static_cast<ULONG>(transferred);
    return status;
}

} // extern "C"
