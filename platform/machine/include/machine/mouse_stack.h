// The simulated PC's mouse stack around a mouse filter driver: the mouse
// class driver above it, which connects through the stack and receives
// batches of packets through the service callback it is given, and the port
// driver below it (an i8042 port or a HID mouse), which keeps the connection
// and the interrupt hook that reach it and delivers packets through them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "standin/device_stack.h"
#include "standin/mouse_class.h"

namespace machine {

// The port driver under the filter.
class MousePort : public standin::LowerDevice {
public:
    // A request the port received that was not connect or hook.
    struct OtherRequest {
        uint32_t code = 0;
        void* type3Input = nullptr;
        size_t inputLength = 0;
        void* userBuffer = nullptr;
        size_t outputLength = 0;
    };

    void internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                               size_t outputLength, standin::IoCompletion done) override;

    // The status the port completes requests other than connect and hook with.
    void setOtherStatus(NTSTATUS status);

    // The status the port answers a well-formed connect with; a port that
    // refuses a connect keeps no connection.
    void setConnectStatus(NTSTATUS status);
    // While held, the next connect that reaches the port stays on its way: a
    // port that takes it keeps the connection (and can deliver packets
    // through it) at once, but the request completes only at
    // releaseConnect(). One connect is held at a time.
    void holdConnects(bool hold);
    // Completes the held connect; false when none is held.
    bool releaseConnect();

    // What reached the port.
    bool connected() const;
    CONNECT_DATA connection() const;
    bool hooked() const;
    INTERNAL_I8042_HOOK_MOUSE hook() const;
    std::vector<OtherRequest> otherRequests() const;

    // Hands a batch of packets to the connected service callback, as the
    // port's DPC does; the callback writes the consumed count. Returns false
    // when nothing is connected.
    bool deliver(MOUSE_INPUT_DATA* first, MOUSE_INPUT_DATA* end, ULONG* consumed);

    // One interrupt through the installed hook: its result and the continue
    // flag as the hook left it (the flag starts FALSE).
    struct IsrResult {
        BOOLEAN result = FALSE;
        BOOLEAN continueProcessing = FALSE;
    };
    IsrResult interrupt(UCHAR statusByte, UCHAR dataByte);

private:
    mutable std::mutex mutex_;
    bool connected_ = false;
    CONNECT_DATA connection_{};
    bool hooked_ = false;
    INTERNAL_I8042_HOOK_MOUSE hook_{};
    NTSTATUS otherStatus_ = STATUS_SUCCESS;
    NTSTATUS connectStatus_ = STATUS_SUCCESS;
    bool holdConnects_ = false;
    standin::IoCompletion heldConnect_;
    NTSTATUS heldStatus_ = STATUS_SUCCESS;
    std::vector<OtherRequest> others_;
};

// The mouse class driver above the filter.
class MouseClass {
public:
    // One call of the class service callback.
    struct ServiceCall {
        struct _DEVICE_OBJECT* classDevice = nullptr;
        MOUSE_INPUT_DATA* first = nullptr;
        MOUSE_INPUT_DATA* end = nullptr;
        ULONG* consumed = nullptr;
        std::vector<MOUSE_INPUT_DATA> packets;
    };

    MouseClass();
    ~MouseClass();

    // The class device object the class passes in its connect request.
    struct _DEVICE_OBJECT* classDevice() const;
    // The class's service callback.
    PVOID service() const;

    // Sends IOCTL_INTERNAL_MOUSE_CONNECT with `inputLength` bytes of the
    // class's CONNECT_DATA down `stack` and waits for its status.
    NTSTATUS connect(standin::DeviceStack& stack, size_t inputLength = sizeof(CONNECT_DATA));
    // Any request down the stack, waited for.
    static NTSTATUS send(standin::DeviceStack& stack, uint32_t code, void* type3Input, size_t inputLength,
                         void* userBuffer, size_t outputLength);

    std::vector<ServiceCall> serviceCalls() const;

private:
    static VOID serviceCallback(PVOID classDevice, PVOID first, PVOID end, PVOID consumed);

    CONNECT_DATA connectData_{};
    mutable std::mutex mutex_;
    std::vector<ServiceCall> calls_;
    unsigned char deviceToken_ = 0; // stands for the class device object
};

} // namespace machine
