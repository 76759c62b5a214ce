/*
 * MousePort answers connect and i8042 hook requests and records every other internal request.
 * MouseClass supplies connect data whose service callback records each batch of packets.
 * MouseClass::connect sends that data down a stack, the port stores it, and deliver later calls
 * the stored service. The service finds its MouseClass again through a map keyed by the device
 * token's address, while interrupt runs the stored hook's ISR for one byte.
 */
#include "machine/mouse_stack.h"

#include <condition_variable>
#include <map>

namespace machine {

// ---- Port -----------------------------------------------------------------------

void MousePort::internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                                      size_t outputLength, standin::IoCompletion done)
{
    NTSTATUS status = STATUS_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Checks run in order: bad input, an existing connection, then a failure set by
        // setConnectStatus. Only success stores the data.
        if (code == IOCTL_INTERNAL_MOUSE_CONNECT) {
            if (type3Input == nullptr || inputLength < sizeof(CONNECT_DATA)) {
                status = STATUS_INVALID_PARAMETER;
            } else if (connected_) {
                status = STATUS_SHARING_VIOLATION;
            } else if (!NT_SUCCESS(connectStatus_)) {
                status = connectStatus_;
            } else {
                connection_ = *static_cast<const CONNECT_DATA*>(type3Input);
                connected_ = true;
            }
            // Only one connect completion is held, so a second connect while one waits completes
            // at once. The connection is already stored before the held caller is told.
            if (holdConnects_ && !heldConnect_) {
                heldConnect_ = std::move(done);
                heldStatus_ = status;
                return;
            }
        } else if (code == IOCTL_INTERNAL_I8042_HOOK_MOUSE) {
            if (type3Input == nullptr || inputLength < sizeof(INTERNAL_I8042_HOOK_MOUSE)) {
                status = STATUS_INVALID_PARAMETER;
            } else {
                hook_ = *static_cast<const INTERNAL_I8042_HOOK_MOUSE*>(type3Input);
                hooked_ = true;
            }
        } else {
            // Keeps the pointers as given, not the buffers they point to, and completes the
            // request with whatever setOtherStatus last set.
            others_.push_back(OtherRequest{code, type3Input, inputLength, userBuffer, outputLength});
            status = otherStatus_;
        }
    }
    // done runs after the lock is released.
    done(status, 0);
}

void MousePort::setOtherStatus(NTSTATUS status)
{
    std::lock_guard<std::mutex> guard(mutex_);
    otherStatus_ = status;
}

void MousePort::setConnectStatus(NTSTATUS status)
{
    std::lock_guard<std::mutex> guard(mutex_);
    connectStatus_ = status;
}

void MousePort::holdConnects(bool hold)
{
    std::lock_guard<std::mutex> guard(mutex_);
    holdConnects_ = hold;
}

// Completes the held connect with the status decided when it arrived, or returns false when none
// is held.
bool MousePort::releaseConnect()
{
    standin::IoCompletion done;
    NTSTATUS status;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!heldConnect_)
            return false;
        done = std::move(heldConnect_);
        heldConnect_ = nullptr;
        status = heldStatus_;
    }
    done(status, 0);
    return true;
}

bool MousePort::connected() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return connected_;
}

CONNECT_DATA MousePort::connection() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return connection_;
}

bool MousePort::hooked() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return hooked_;
}

INTERNAL_I8042_HOOK_MOUSE MousePort::hook() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return hook_;
}

std::vector<MousePort::OtherRequest> MousePort::otherRequests() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return others_;
}

// Returns false until a connect has stored a service; the service is given the packets from first
// up to end.
bool MousePort::deliver(MOUSE_INPUT_DATA* first, MOUSE_INPUT_DATA* end, ULONG* consumed)
{
    CONNECT_DATA connection = this->connection();
    if (connection.ClassService == nullptr)
        return false;
    auto service = reinterpret_cast<PSERVICE_CALLBACK_ROUTINE>(connection.ClassService);
    service(connection.ClassDeviceObject, first, end, consumed);
    return true;
}

// Each call starts the ISR from MouseIdle and ExpectingReset with fresh input and output
// structures, so no state carries over between bytes.
MousePort::IsrResult MousePort::interrupt(UCHAR statusByte, UCHAR dataByte)
{
    INTERNAL_I8042_HOOK_MOUSE hook = this->hook();
    IsrResult result;
    if (hook.IsrRoutine == nullptr)
        return result;
    MOUSE_INPUT_DATA input{};
    OUTPUT_PACKET output{};
    MOUSE_STATE state = MouseIdle;
    MOUSE_RESET_SUBSTATE substate = ExpectingReset;
    UCHAR byte = dataByte;
    result.result = hook.IsrRoutine(hook.Context, &input, &output, statusByte, &byte, &result.continueProcessing,
                                    &state, &substate);
    return result;
}

// ---- Class ----------------------------------------------------------------------

namespace {
// Guards the map from device token address to MouseClass that serviceCallback uses to find which
// object a call is for.
std::mutex classesMutex;
std::map<const void*, MouseClass*>& classes()
{
    static std::map<const void*, MouseClass*> map;
    return map;
}
} // namespace

MouseClass::MouseClass()
{
    // The device object is the address of deviceToken_, not a real device, and stays unique while
    // this object lives.
    connectData_.ClassDeviceObject = classDevice();
    connectData_.ClassService = service();
    std::lock_guard<std::mutex> guard(classesMutex);
    classes()[&deviceToken_] = this;
}

MouseClass::~MouseClass()
{
    std::lock_guard<std::mutex> guard(classesMutex);
    classes().erase(&deviceToken_);
}

struct _DEVICE_OBJECT* MouseClass::classDevice() const
{
    return reinterpret_cast<struct _DEVICE_OBJECT*>(const_cast<unsigned char*>(&deviceToken_));
}

PVOID MouseClass::service() const { return reinterpret_cast<PVOID>(&MouseClass::serviceCallback); }

NTSTATUS MouseClass::send(standin::DeviceStack& stack, uint32_t code, void* type3Input, size_t inputLength,
                          void* userBuffer, size_t outputLength)
{
    return standin::waitForCompletion([&](standin::IoCompletion done) {
        stack.internalDeviceControl(code, type3Input, inputLength, userBuffer, outputLength, done);
    });
}

// The caller chooses inputLength, so a length below sizeof(CONNECT_DATA) makes MousePort reject
// the request.
NTSTATUS MouseClass::connect(standin::DeviceStack& stack, size_t inputLength)
{
    // The request carries a copy: the drivers below may rewrite it.
    CONNECT_DATA request = connectData_;
    return send(stack, IOCTL_INTERNAL_MOUSE_CONNECT, &request, inputLength, nullptr, 0);
}

std::vector<MouseClass::ServiceCall> MouseClass::serviceCalls() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

// Drops calls for an unregistered device. consumed is set to the number of packets copied, so 3
// packets report 3, while reversed or null bounds copy none and report 0.
VOID MouseClass::serviceCallback(PVOID classDevice, PVOID first, PVOID end, PVOID consumed)
{
    MouseClass* self = nullptr;
    {
        std::lock_guard<std::mutex> guard(classesMutex);
        auto it = classes().find(classDevice);
        if (it != classes().end())
            self = it->second;
    }
    if (self == nullptr)
        return;
    ServiceCall call;
    call.classDevice = static_cast<struct _DEVICE_OBJECT*>(classDevice);
    call.first = static_cast<MOUSE_INPUT_DATA*>(first);
    call.end = static_cast<MOUSE_INPUT_DATA*>(end);
    call.consumed = static_cast<ULONG*>(consumed);
    if (call.first != nullptr && call.end != nullptr && call.end >= call.first)
        call.packets.assign(call.first, call.end);
    if (call.consumed != nullptr)
        *call.consumed = static_cast<ULONG>(call.packets.size());
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->calls_.push_back(std::move(call));
}

} // namespace machine
