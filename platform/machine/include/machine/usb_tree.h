// The simulated PC's USB tree: host controllers, each with its root hub,
// external hubs on hub ports, and devices (the tablet, the touch screen) on
// ports. It gives the Win32 stand-in what the hub and host-controller
// drivers of a healthy PC show user mode: the device nodes with their
// properties, the device interfaces of controllers and hubs, driver keys,
// hub names, the controllers' PCI numbers, the hubs' descriptors, the ports
// and the open pipes of what is on them, and descriptor requests to a
// port's device, which a hub passes on as a standard GET_DESCRIPTOR control
// transfer (any other request to the port is refused). The configuration
// descriptor is the hub's own copy of what it configured. Descriptor
// requests run asynchronously on threads of the tree, which its destructor
// joins. Tests can have any of the requests a driver may not know refused,
// and any answer rewritten as a broken or hostile driver or device gives it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <ntstatus.h>

#include "standin/usb_device.h"

namespace machine {

// One device node of the tree, as the configuration manager shows it.
struct UsbDevnode {
    enum Kind { HostController, RootHub, Hub, Device } kind = Device;
    std::string instanceId;
    std::string parentInstanceId; // empty for a host controller
    std::string driverKey;
    std::string hardwareId;
    std::string description;
    std::string service;
    std::string setupClass;
    uint32_t address = 0;
    bool hasBusNumber = true;
    uint32_t busNumber = 0; // the simulated PC's controllers sit on PCI bus 0
    std::string interfacePath; // controllers and hubs: the path of their device interface
};

// One port of a hub as IOCTL_USB_GET_NODE_CONNECTION_INFORMATION tells it.
// Every port is a USB 2.0 port (low, full and high speed) that a person can
// plug into; none has a USB 3 companion.
struct UsbPortInfo {
    bool connected = false;
    bool isHub = false;
    std::array<uint8_t, 18> deviceDescriptor{};
    uint8_t speed = 2; // high speed
    uint16_t deviceAddress = 0;
    std::string driverKey;                       // of the device or hub on the port
    std::string hubName;                         // of the hub on the port
    std::vector<standin::UsbEndpointInfo> pipes; // the open pipes of its configuration
};

// A hub as its driver describes it.
struct UsbHubInfo {
    bool root = false; // the root hub of a host controller
    int ports = 0;
    bool busPowered = false; // powered from its upstream port
};

// A host controller: its PCI numbers (from its hardware ID) and root ports.
struct UsbControllerInfo {
    uint16_t pciVendorId = 0;
    uint16_t pciDeviceId = 0;
    uint8_t pciRevision = 0;
    int rootPorts = 0;
};

class UsbTree {
  public:
    static constexpr const char* kHubInterfaceGuid = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
    static constexpr const char* kHostControllerInterfaceGuid = "{3abf6f2d-71c4-462a-8a92-1e6861e6af27}";
    // Control transfers to a port's device time out after this much machine time.
    static constexpr uint64_t kTransferTimeoutMs = 5000;

    // Requests of the hub and host-controller drivers. Those up to BusNumber
    // a test can have refused, as a driver that does not know them would;
    // the answer to any but BusNumber it can rewrite.
    enum class Request {
        PowerStateMap,           // the controller's USBUSER_GET_POWER_STATE_MAP
        ControllerInfo,          // the controller's USBUSER_GET_CONTROLLER_INFO_0
        HubInformationEx,        // IOCTL_USB_GET_HUB_INFORMATION_EX
        HubCapabilitiesEx,       // IOCTL_USB_GET_HUB_CAPABILITIES_EX
        PortConnectorProperties, // IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES
        ConnectionInformationV2, // IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2
        ConfigurationDescriptor, // GET_DESCRIPTOR of the configuration through a hub
        BusNumber,               // SetupAPI's SPDRP_BUSNUMBER of the tree's nodes
        ControllerDriverKeyName, // IOCTL_GET_HCD_DRIVERKEY_NAME
        RootHubName,             // IOCTL_USB_GET_ROOT_HUB_NAME
        NodeInformation,         // IOCTL_USB_GET_NODE_INFORMATION
        ConnectionInformation,   // IOCTL_USB_GET_NODE_CONNECTION_INFORMATION
        ConnectionInformationEx, // IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX
        ConnectionDriverKeyName, // IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME
        ConnectionName,          // IOCTL_USB_GET_NODE_CONNECTION_NAME
        BosDescriptor,           // GET_DESCRIPTOR of the BOS through a hub
    };

    // A driver's answer to one request as its caller gets it: the status,
    // the bytes written to the output buffer, and the count the request
    // reports (a driver may report fewer bytes than it wrote). The caller's
    // buffer bounds both.
    struct Answer {
        int hub = 0;                  // the hub asked (a controller: its root hub)
        uint32_t port = 0;            // the connection index asked, 0 when none
        std::vector<uint8_t> request; // the caller's input buffer
        NTSTATUS status = 0;
        std::vector<uint8_t> bytes;
        size_t returned = 0;
    };
    using Rewrite = std::function<void(Answer&)>;

    UsbTree();  // becomes the machine's USB tree
    ~UsbTree(); // waits for the descriptor requests under way

    // A host controller with its root hub of `ports` ports; returns the root hub's number.
    int addHostController(const std::string& hardwareId, int ports);
    // An external hub of `ports` ports on a port of `hub`; returns its number.
    int addHub(int hub, int port, int ports);
    // A device on a port of `hub` (it must outlive the tree or be detached).
    void attach(int hub, int port, standin::UsbDevice& device);
    void detach(int hub, int port);
    // Replaces a hub's name (tests: names longer than a program's buffers).
    void setHubName(int hub, const std::string& name);
    // From now on `request` is refused.
    void refuse(Request request);
    bool refuses(Request request) const;
    // From now on every answer to `request` passes through `rewrite` before
    // its caller gets it (null: no longer). It runs on the thread that
    // answers, without the tree's lock.
    void rewrite(Request request, Rewrite rewrite);
    // Whether answers to `request` are rewritten; `answer` passed through the rewrite.
    bool rewrites(Request request) const;
    void rewriteAnswer(Request request, Answer& answer) const;

    std::vector<UsbDevnode> devnodes() const;

    // What a handle opened on a controller's interface path or on "\\.\" and a
    // hub's name reaches: a controller (`*hub` = its root hub, `*controller`
    // true) or a hub. False for any other path.
    bool resolve(const std::string& path, int* hub, bool* controller) const;
    std::string controllerDriverKey(int rootHub) const;
    std::string hubName(int hub) const;
    bool hubInfo(int hub, UsbHubInfo* info) const;
    bool controllerInfo(int rootHub, UsbControllerInfo* info) const;
    bool port(int hub, int port, UsbPortInfo* info) const;

    // IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: `request` is the whole
    // USB_DESCRIPTOR_REQUEST (connection index, setup packet, data space).
    // `done` gets the status and the answer (request block and data) on a
    // thread of the tree, or at once when the request is refused.
    using DescriptorDone = std::function<void(NTSTATUS status, const std::vector<uint8_t>& answer)>;
    void descriptorRequest(int hub, const std::vector<uint8_t>& request, DescriptorDone done);
    // Every request block a hub received, in order.
    std::vector<std::vector<uint8_t>> hubRequests() const;

  private:
    struct HubRec;
    std::string newDriverKey();
    HubRec* hub(int number) const;

    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<HubRec>> hubs_;
    int nextHub_ = 1;
    int nextDriverKey_ = 0;
    int nextController_ = 0;
    std::vector<std::vector<uint8_t>> requests_;
    std::set<Request> refused_;
    std::map<Request, std::shared_ptr<const Rewrite>> rewrites_;
    std::vector<std::thread> workers_;
};

// The tree of this process's machine; null until the machine has one.
UsbTree* usbTree();

} // namespace machine
