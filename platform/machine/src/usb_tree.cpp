/*
 * Models a tree of USB host controllers, hubs and attached devices and answers queries about it:
 * device-node listings, path resolution, per-port connection data and descriptor requests. Each
 * controller's root hub and each external hub is a HubRec keyed by a hub number from one counter,
 * with one Port slot per port holding either a device pointer or the number of a child hub.
 * addHostController, addHub, attach and detach fill the records, and the query methods derive
 * their answers from them, all under mutex_. refuse and rewrite make chosen requests fail or alter
 * their answers. The most recently constructed tree is reachable through usbTree() until it is
 * destroyed, and descriptor requests are answered on worker threads that the destructor joins.
 */
#include "machine/usb_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace machine {
namespace {

std::mutex treeMutex;
UsbTree* currentTree = nullptr;

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F, which a plain
// negative char would not.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Masks to 16 bits and prints four uppercase hex digits, so 0x1A becomes "001A"; the 8-byte buffer
// holds the four digits and the terminator.
std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// An external hub's device descriptor: a USB 2.0 high-speed hub with a
// single transaction translator (USB 2.0, 11.23.1), without strings.
const std::array<uint8_t, 18> kHubDeviceDescriptor = {18,   0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 64, 0xE3,
                                                      0x05, 0x10, 0x06, 0x01, 0x00, 0,    0,    0,  1};

// Its one interface: the hub class with its status-change endpoint.
std::vector<standin::UsbInterfaceInfo> hubInterfaces() {
    standin::UsbInterfaceInfo hub;
    hub.interfaceClass = 0x09;
    hub.endpoints.push_back({0x81, standin::kUsbInterrupt, 1, 12});
    return {hub};
}

// The pipes a configured device has open: the endpoints of the first
// alternate setting of each interface.
std::vector<standin::UsbEndpointInfo> openPipes(const std::vector<standin::UsbInterfaceInfo>& interfaces) {
    std::vector<standin::UsbEndpointInfo> pipes;
    for (const auto& itf : interfaces)
        if (itf.alternateSetting == 0)
            pipes.insert(pipes.end(), itf.endpoints.begin(), itf.endpoints.end());
    return pipes;
}

// Configuration 1 (USB 2.0, 9.6.3): the configuration descriptor, then each
// interface descriptor followed by its endpoint descriptors. Class-specific
// descriptors (a HID interface's HID descriptor) are not modelled. Every
// device here is bus-powered, can wake the host and draws 100 mA.
std::vector<uint8_t> configurationDescriptor(const std::vector<standin::UsbInterfaceInfo>& interfaces) {
    // Bytes 2–3 (total length) and 4 (interface count) are placeholders filled in once every
    // interface and endpoint has been appended.
    std::vector<uint8_t> d = {9, 0x02, 0, 0, 0, 1, 0, 0xA0, 50};
    // A set, so several alternate settings of one interface number count as one interface.
    std::set<uint8_t> numbers;
    for (const auto& itf : interfaces) {
        numbers.insert(itf.number);
        d.insert(d.end(),
                 {9, 0x04, itf.number, itf.alternateSetting, static_cast<uint8_t>(itf.endpoints.size()),
                  itf.interfaceClass, itf.interfaceSubClass, itf.interfaceProtocol, 0});
        for (const auto& ep : itf.endpoints)
            d.insert(d.end(),
                     {7, 0x05, ep.address, ep.attributes, static_cast<uint8_t>(ep.maxPacketSize & 0xFF),
                      static_cast<uint8_t>(ep.maxPacketSize >> 8), ep.interval});
    }
    // Example: one interface with one endpoint gives 9 + 9 + 7 = 25 bytes, so d[2] = 25, d[3] = 0
    // and d[4] = 1.
    d[2] = static_cast<uint8_t>(d.size() & 0xFF);
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    d[4] = static_cast<uint8_t>(numbers.size());
    return d;
}

// "USB\ROOT_HUB30\4&1&0" -> "USB#ROOT_HUB30#4&1&0#{guid}"
std::string nameFromInstance(const std::string& instanceId) {
    std::string name = instanceId;
    std::replace(name.begin(), name.end(), '\\', '#');
    return name + "#" + UsbTree::kHubInterfaceGuid;
}

} // namespace

struct UsbTree::HubRec {
    struct Port {
        standin::UsbDevice* device = nullptr;
        int hub = 0; // an external hub on this port
        std::string driverKey;
        std::string instanceId;
    };
    bool root = false;
    int parentHub = 0;
    int parentPort = 0;
    std::string instanceId;
    std::string name;
    std::string driverKey;
    // Root hubs: their controller.
    UsbControllerInfo controller;
    std::string controllerInstanceId;
    std::string controllerHardwareId;
    std::string controllerDriverKey;
    std::string controllerPath;
    std::vector<Port> ports; // index = port number - 1
};

// Returns the tree most recently constructed and not yet destroyed, or null when there is none.
UsbTree* usbTree() {
    std::lock_guard<std::mutex> guard(treeMutex);
    return currentTree;
}

UsbTree::UsbTree() {
    std::lock_guard<std::mutex> guard(treeMutex);
    currentTree = this;
}

UsbTree::~UsbTree() {
    {
        std::lock_guard<std::mutex> guard(treeMutex);
        // A tree destroyed after a newer one was built leaves the newer registration in place.
        if (currentTree == this)
            currentTree = nullptr;
    }
    // The threads are swapped out under mutex_ and joined after it is released, so waiting for a
    // worker never holds the lock the other methods take.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers)
        t.join();
}

// Every caller holds mutex_, so the counter gives each key a distinct four-digit decimal suffix; a
// counter of 7 yields "\0007".
std::string UsbTree::newDriverKey() {
    char key[64];
    std::snprintf(key, sizeof key, "{36fc9e60-c465-11cf-8056-444553540000}\\%04d", nextDriverKey_++);
    return key;
}

// Callers must hold mutex_; an unknown number yields null.
UsbTree::HubRec* UsbTree::hub(int number) const {
    auto it = hubs_.find(number);
    return it == hubs_.end() ? nullptr : it->second.get();
}

int UsbTree::addHostController(const std::string& hardwareId, int ports) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto rec = std::make_unique<HubRec>();
    // n counts controllers only, while the returned number comes from nextHub_, which addHub
    // shares, so root and external hubs draw from one numbering.
    const int n = nextController_++;
    char suffix[32];
    // Each controller gets its own two-digit hex suffix, starting at "A0" when n is 0.
    std::snprintf(suffix, sizeof suffix, "\\3&11583659&0&%02X", 0xA0 + n);
    rec->root = true;
    unsigned vendor = 0, device = 0, subsystem = 0, revision = 0;
    // The PCI IDs are taken only when all four fields parse; otherwise the controller info keeps
    // its defaults.
    if (std::sscanf(hardwareId.c_str(), "PCI\\VEN_%4x&DEV_%4x&SUBSYS_%8x&REV_%2x", &vendor, &device,
                    &subsystem, &revision) == 4) {
        rec->controller.pciVendorId = static_cast<uint16_t>(vendor);
        rec->controller.pciDeviceId = static_cast<uint16_t>(device);
        rec->controller.pciRevision = static_cast<uint8_t>(revision);
    }
    // A port count of zero or less is treated as one here and in the resize below.
    rec->controller.rootPorts = ports > 0 ? ports : 1;
    rec->controllerHardwareId = hardwareId;
    rec->controllerInstanceId = hardwareId + suffix;
    for (char& c : rec->controllerInstanceId)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The interface path is the lowercased instance ID with backslashes turned into '#', which
    // resolve() later compares case-insensitively.
    std::string path = lower(rec->controllerInstanceId);
    std::replace(path.begin(), path.end(), '\\', '#');
    rec->controllerPath = "\\\\?\\" + path + "#" + kHostControllerInterfaceGuid;
    // Each controller consumes two driver keys: one for the controller and one for its root hub.
    rec->controllerDriverKey = newDriverKey();
    char id[48];
    std::snprintf(id, sizeof id, "USB\\ROOT_HUB30\\4&%08X&0", 0x2A1B3C00u + static_cast<unsigned>(n));
    rec->instanceId = id;
    rec->name = nameFromInstance(rec->instanceId);
    rec->driverKey = newDriverKey();
    rec->ports.resize(static_cast<size_t>(ports > 0 ? ports : 1));
    const int number = nextHub_++;
    hubs_[number] = std::move(rec);
    return number;
}

// Returns 0, adding nothing, when the parent is unknown or the port is outside 1..port count; a
// 4-port parent accepts ports 1 to 4.
int UsbTree::addHub(int parent, int port, int ports) {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* up = hub(parent);
    if (up == nullptr || port < 1 || static_cast<size_t>(port) > up->ports.size())
        return 0;
    auto rec = std::make_unique<HubRec>();
    const int number = nextHub_++;
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_05E3&PID_0610\\5&%08X&0&%d",
                  0x1F2E3D00u + static_cast<unsigned>(number), port);
    rec->instanceId = id;
    rec->name = nameFromInstance(rec->instanceId);
    rec->driverKey = newDriverKey();
    rec->parentHub = parent;
    rec->parentPort = port;
    rec->ports.resize(static_cast<size_t>(ports > 0 ? ports : 1));
    // The parent's port record copies the child hub's driver key and instance ID, and replaces any
    // device that was attached there.
    up->ports[static_cast<size_t>(port - 1)] = HubRec::Port{nullptr, number, rec->driverKey, rec->instanceId};
    hubs_[number] = std::move(rec);
    return number;
}

// Only a pointer to the device is stored, so it must outlive its attachment until detach; ports
// out of range are ignored.
void UsbTree::attach(int hubNumber, int port, standin::UsbDevice& device) {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(hubNumber);
    if (h == nullptr || port < 1 || static_cast<size_t>(port) > h->ports.size())
        return;
    const auto d = device.deviceDescriptor();
    // The same instance ID the HID class gives the device as a HID parent.
    const std::string id = "USB\\VID_" + hex4(d[8] | (d[9] << 8)) + "&PID_" + hex4(d[10] | (d[11] << 8)) +
                           "\\" + device.portName();
    // Each attach draws a fresh driver key and clears any child hub link on that port.
    h->ports[static_cast<size_t>(port - 1)] = HubRec::Port{&device, 0, newDriverKey(), id};
}

void UsbTree::detach(int hubNumber, int port) {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(hubNumber);
    if (h != nullptr && port >= 1 && static_cast<size_t>(port) <= h->ports.size())
        h->ports[static_cast<size_t>(port - 1)] = HubRec::Port{};
}

void UsbTree::setHubName(int hubNumber, const std::string& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (HubRec* h = hub(hubNumber))
        h->name = name;
}

// There is no call here that lifts a refusal, and refusing the same request twice changes nothing.
void UsbTree::refuse(Request request) {
    std::lock_guard<std::mutex> guard(mutex_);
    refused_.insert(request);
}

bool UsbTree::refuses(Request request) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return refused_.count(request) != 0;
}

void UsbTree::rewrite(Request request, Rewrite rewrite) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An empty callable removes the rewrite instead of storing one.
    if (rewrite)
        rewrites_[request] = std::make_shared<const Rewrite>(std::move(rewrite));
    else
        rewrites_.erase(request);
}

bool UsbTree::rewrites(Request request) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return rewrites_.count(request) != 0;
}

void UsbTree::rewriteAnswer(Request request, Answer& answer) const {
    std::shared_ptr<const Rewrite> rewrite;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = rewrites_.find(request);
        if (it == rewrites_.end())
            return;
        rewrite = it->second;
    }
    (*rewrite)(answer);
}

std::vector<UsbDevnode> UsbTree::devnodes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<UsbDevnode> out;
    // Refusing BusNumber clears hasBusNumber on every node of the listing.
    const bool busNumbers = refused_.count(Request::BusNumber) == 0;
    for (const auto& [number, h] : hubs_) {
        // A root hub emits its controller node just before its own node.
        if (h->root) {
            UsbDevnode c;
            c.kind = UsbDevnode::HostController;
            c.instanceId = h->controllerInstanceId;
            c.driverKey = h->controllerDriverKey;
            c.hardwareId = h->controllerHardwareId;
            c.description = "USB xHCI Compliant Host Controller";
            c.service = "USBXHCI";
            c.setupClass = "USB";
            c.address = 0x140000;
            c.hasBusNumber = busNumbers;
            c.interfacePath = h->controllerPath;
            out.push_back(c);
        }
        UsbDevnode n;
        n.kind = h->root ? UsbDevnode::RootHub : UsbDevnode::Hub;
        n.instanceId = h->instanceId;
        // A root hub's parent is its controller; an external hub's parent is the hub it was added
        // to.
        n.parentInstanceId = h->root ? h->controllerInstanceId : hub(h->parentHub)->instanceId;
        n.driverKey = h->driverKey;
        n.hardwareId = h->root ? "USB\\ROOT_HUB30" : "USB\\VID_05E3&PID_0610";
        n.description = h->root ? "USB Root Hub (USB 3.0)" : "Generic USB Hub";
        n.service = "USBHUB3";
        n.setupClass = "USB";
        // Addresses are port numbers: 0 for a root hub, the parent port for a hub and i + 1 for a
        // device.
        n.address = h->root ? 0 : static_cast<uint32_t>(h->parentPort);
        n.hasBusNumber = busNumbers;
        n.interfacePath = "\\\\?\\" + h->name;
        out.push_back(n);
        for (size_t i = 0; i < h->ports.size(); ++i) {
            const HubRec::Port& p = h->ports[i];
            // Ports holding a child hub are skipped here, because that hub emits its own node when
            // the loop reaches its record.
            if (p.device == nullptr)
                continue;
            const auto d = p.device->deviceDescriptor();
            UsbDevnode dev;
            dev.kind = UsbDevnode::Device;
            dev.instanceId = p.instanceId;
            dev.parentInstanceId = h->instanceId;
            dev.driverKey = p.driverKey;
            // The revision comes from bytes 12–13, bcdDevice.
            dev.hardwareId = "USB\\VID_" + hex4(d[8] | (d[9] << 8)) + "&PID_" + hex4(d[10] | (d[11] << 8)) +
                             "&REV_" + hex4(d[12] | (d[13] << 8));
            dev.description = "USB Input Device";
            dev.service = "HidUsb";
            dev.setupClass = "HIDClass";
            dev.address = static_cast<uint32_t>(i + 1);
            dev.hasBusNumber = busNumbers;
            out.push_back(dev);
        }
    }
    return out;
}

// Controller paths are tried before hub names, and hub names match with either the "\\.\" or
// "\\?\" prefix; the outputs are written only on a match.
bool UsbTree::resolve(const std::string& path, int* hubNumber, bool* controller) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string wanted = lower(path);
    for (const auto& [number, h] : hubs_) {
        if (h->root && lower(h->controllerPath) == wanted) {
            *hubNumber = number;
            *controller = true;
            return true;
        }
        // h->name can be replaced by setHubName, so lookups follow the current name.
        if (lower("\\\\.\\" + h->name) == wanted || lower("\\\\?\\" + h->name) == wanted) {
            *hubNumber = number;
            *controller = false;
            return true;
        }
    }
    return false;
}

std::string UsbTree::controllerDriverKey(int rootHub) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(rootHub);
    return h != nullptr && h->root ? h->controllerDriverKey : std::string();
}

std::string UsbTree::hubName(int number) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(number);
    return h != nullptr ? h->name : std::string();
}

bool UsbTree::hubInfo(int number, UsbHubInfo* info) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(number);
    if (h == nullptr)
        return false;
    info->root = h->root;
    info->ports = static_cast<int>(h->ports.size());
    info->busPowered = !h->root;
    return true;
}

bool UsbTree::controllerInfo(int rootHub, UsbControllerInfo* info) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(rootHub);
    if (h == nullptr || !h->root)
        return false;
    *info = h->controller;
    return true;
}

bool UsbTree::port(int number, int portNumber, UsbPortInfo* info) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HubRec* h = hub(number);
    if (h == nullptr || portNumber < 1 || static_cast<size_t>(portNumber) > h->ports.size())
        return false;
    const HubRec::Port& p = h->ports[static_cast<size_t>(portNumber - 1)];
    *info = UsbPortInfo{};
    // An empty port still succeeds, leaving the info at its defaults with connected false.
    if (p.device == nullptr && p.hub == 0)
        return true;
    info->connected = true;
    // Port 1 reports device address 2, port 2 address 3, and so on.
    info->deviceAddress = static_cast<uint16_t>(portNumber + 1);
    info->driverKey = p.driverKey;
    if (p.hub != 0) {
        info->isHub = true;
        info->deviceDescriptor = kHubDeviceDescriptor;
        info->hubName = hub(p.hub)->name;
        info->pipes = openPipes(hubInterfaces());
    } else {
        info->deviceDescriptor = p.device->deviceDescriptor();
        info->pipes = openPipes(p.device->interfaces());
    }
    return true;
}

void UsbTree::descriptorRequest(int number, const std::vector<uint8_t>& request, DescriptorDone done) {
    // Request layout: bytes 0–3 are the connection index in host byte order, bytes 4–11 the setup
    // packet, and the rest is the data area the answer is written into.
    constexpr size_t kHeader = 12; // connection index and setup packet
    standin::UsbDevice* device = nullptr;
    bool hubOnPort = false;
    bool configurationRefused = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Every request is recorded, including ones rejected below, for hubRequests().
        requests_.push_back(request);
        HubRec* h = hub(number);
        if (h != nullptr && request.size() >= kHeader) {
            uint32_t index;
            std::memcpy(&index, request.data(), 4);
            if (index >= 1 && index <= h->ports.size()) {
                device = h->ports[index - 1].device;
                hubOnPort = h->ports[index - 1].hub != 0;
            }
        }
        configurationRefused = refused_.count(Request::ConfigurationDescriptor) != 0;
    }
    // A device or hub is found only when the request is at least kHeader bytes long, so reaching
    // the setup parsing means those bytes exist.
    if (device == nullptr && !hubOnPort) {
        // This path calls done synchronously on the caller's thread; accepted requests get their
        // answer on a worker.
        done(STATUS_INVALID_PARAMETER, {});
        return;
    }
    standin::UsbSetupPacket setup;
    setup.bmRequestType = request[4];
    setup.bRequest = request[5];
    setup.wValue = static_cast<uint16_t>(request[6] | (request[7] << 8));
    setup.wIndex = static_cast<uint16_t>(request[8] | (request[9] << 8));
    setup.wLength = static_cast<uint16_t>(request[10] | (request[11] << 8));
    // A hub passes only a standard GET_DESCRIPTOR to the device on a port.
    if (setup.bmRequestType != 0x80 || setup.bRequest != 0x06 || setup.wLength > request.size() - kHeader) {
        done(STATUS_INVALID_PARAMETER, {});
        return;
    }
    // The hub answers the configuration descriptor from the configuration it
    // set up, and a hub on the port only with its device and configuration
    // descriptors; an empty answer is a stall. The rest goes to the device.
    const uint8_t type = static_cast<uint8_t>(setup.wValue >> 8);
    const uint8_t descriptorIndex = static_cast<uint8_t>(setup.wValue & 0xFF);
    const bool hubAnswers = type == 0x02 || hubOnPort;
    std::vector<uint8_t> hubAnswer;
    // Only configuration index 0 exists; any other index, or a refused configuration request,
    // leaves hubAnswer empty and the hub answers with a stall.
    if (type == 0x02 && descriptorIndex == 0 && !configurationRefused)
        hubAnswer = configurationDescriptor(hubOnPort ? hubInterfaces() : device->interfaces());
    else if (type == 0x01 && hubOnPort)
        hubAnswer.assign(kHubDeviceDescriptor.begin(), kHubDeviceDescriptor.end());
    std::lock_guard<std::mutex> guard(mutex_);
    // Every accepted request starts its own thread, and the captured device pointer must stay
    // valid until it finishes.
    workers_.emplace_back([device, setup, request, hubAnswers, hubAnswer, done = std::move(done)] {
        std::vector<uint8_t> answer = request;
        size_t n = 0;
        NTSTATUS status;
        if (hubAnswers) {
            status = hubAnswer.empty() ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
            // The answer is truncated to wLength: asking for 9 bytes of a 25-byte configuration
            // returns the first 9, whose total-length field still reads 25.
            n = std::min<size_t>(hubAnswer.size(), setup.wLength);
            if (n > 0)
                std::memcpy(answer.data() + kHeader, hubAnswer.data(), n);
        } else {
            status = device->controlTransfer(setup, answer.data() + kHeader, setup.wLength,
                                             kTransferTimeoutMs, &n);
        }
        // On success the answer keeps the 12-byte header plus n data bytes; on failure it is
        // emptied.
        answer.resize(NT_SUCCESS(status) ? kHeader + n : 0);
        done(status, answer);
    });
}

std::vector<std::vector<uint8_t>> UsbTree::hubRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy, so later requests do not change what the caller holds.
    return requests_;
}

} // namespace machine
