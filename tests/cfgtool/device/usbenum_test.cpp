// The USB hub walk and the driver-mode request on the simulated PC: a host
// controller with its root hub, an external hub with the tablet on port 3,
// the touch screen on the root hub, and a virtual host controller
// ("root\netusb_vhci") with a device of its own.
#include "deviceservice.h"
#include "hiddevices.h"
#include "usbenum.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <usbuser.h>

#include <fxtrace_compat.h>
#include <machine/clock.h>
#include <machine/debug_output.h>
#include <machine/device_properties.h>
#include <machine/usb_tree.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "cfgtool/log/logged_test.h"
#include "test_machine.h"
#include "wait_fault.h"

namespace {

using cfgtest::Bytes;
using Request = machine::UsbTree::Request;
using testing::HasSubstr;
using testing::Not;

const Request kRefusable[] = {Request::PowerStateMap,           Request::ControllerInfo,
                              Request::HubInformationEx,        Request::HubCapabilitiesEx,
                              Request::PortConnectorProperties, Request::ConnectionInformationV2,
                              Request::ConfigurationDescriptor, Request::BusNumber};

class HubWalk : public cfgtest::LoggedTest {
  protected:
    // The machine's USB tree, the tablet (with `serial`) on port 3 of the external hub.
    // The string-descriptor requests the hubs received (the walk's own
    // configuration requests left out).
    std::vector<Bytes> stringRequests() const {
        std::vector<Bytes> out;
        for (const auto& r : tree.hubRequests())
            if (r.size() >= 12 && r[7] == 0x03)
                out.push_back(r);
        return out;
    }

    void build(const std::string& serial = "YV000001") {
        pc.plugTablet(machine::TabletModel::Digitizer15, serial);
        pc.plugTouchScreen();
        rootHub = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
        externalHub = tree.addHub(rootHub, 2, 4);
        tree.attach(externalHub, 3, pc.tablet());
        tree.attach(rootHub, 1, pc.touchScreen());
        const int virtualRoot = tree.addHostController("ROOT\\NETUSB_VHCI", 2);
        tree.attach(virtualRoot, 1, hidden);
    }

    // The machine, refreshed once (the hub located), then the tablet stops
    // answering and the log is cleared.
    void buildWithSilentTablet(DeviceService& state) {
        build();
        refreshHidDevices(state);
        ASSERT_EQ(state.hubPort, 3u);
        log();
        pc.tablet().setUnresponsive(true);
    }

    // Every request the walk does without, refused by the drivers.
    void refuseAll() {
        for (Request r : kRefusable)
            tree.refuse(r);
    }

    cfgtest::TestMachine pc;
    machine::Tablet hidden{machine::TabletModel::TiltDigitizer, "VHCI0001"};
    machine::UsbTree tree; // after the devices: it joins its requests first
    int rootHub = 0;
    int externalHub = 0;
};

TEST_F(HubWalk, TreeHoldsWhatTheWalkReliesOnAndLeavesTheVirtualControllerOut) {
    build();
    refuseAll();
    UsbNode* list = nullptr;
    enumerateUsbTree(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr) << "only the real host controller";
    EXPECT_EQ(list->kind, USB_NODE_HOST_CONTROLLER);
    EXPECT_EQ(list->pciVendorId, 0x8086u);
    EXPECT_EQ(list->pciDeviceId, 0xA36Du);
    UsbNode* root = list->children;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, USB_NODE_ROOT_HUB);
    EXPECT_THAT(root->hubName, testing::StartsWith("USB#ROOT_HUB30#"));
    ASSERT_NE(root->properties, nullptr);

    std::string hubId;
    for (const auto& n : tree.devnodes())
        if (n.kind == machine::UsbDevnode::Hub)
            hubId = n.instanceId;
    struct Case {
        std::string instanceId;
        UsbNodeKind kind;
        ULONG connectionIndex;
    };
    const Case cases[] = {
        {"usb\\vid_2feb&pid_0a15\\yv000001", USB_NODE_DEVICE, 3}, // any case
        {"USB\\VID_2FEB&PID_0C15\\TS000001", USB_NODE_DEVICE, 1},
        {hubId, USB_NODE_HUB, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instanceId);
        UsbNode* node = findUsbNode(nullptr, list, c.instanceId.c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, c.kind);
        EXPECT_EQ(node->connectionIndex, c.connectionIndex);
    }
    EXPECT_EQ(findUsbNode(nullptr, list, "USB\\VID_2FEB&PID_0A16\\VHCI0001"), nullptr);
    EXPECT_EQ(findUsbNode(nullptr, list, "ROOT\\NETUSB_VHCI\\3&11583659&0&A1"), nullptr);
    freeUsbNodeList(list);

    // The requests the hubs and controllers do not answer, each logged once
    // per place it is asked and dropped; the walk goes on.
    const std::string out = log();
    for (const char* step : {":14\n", ":15\n", ":17\n", ":33\n", ":34\n", ":40\n", ":42\n", ":47\n"})
        EXPECT_THAT(out, HasSubstr(std::string("OOPS at usbenum") + step));
    for (const char* step : {":12\n", ":18\n", ":20\n", ":30\n", ":32\n", ":43\n", ":45\n", ":46\n", ":49\n"})
        EXPECT_THAT(out, Not(HasSubstr(std::string("OOPS at usbenum") + step)));
}

// The steps of the "OOPS at usbenum:<step>" lines of a log.
std::multiset<unsigned> oopsSteps(const std::string& log) {
    static const std::string kLine = "OOPS at usbenum:";
    std::multiset<unsigned> steps;
    for (size_t at = log.find(kLine); at != std::string::npos; at = log.find(kLine, at + 1))
        steps.insert(static_cast<unsigned>(std::strtoul(log.c_str() + at + kLine.size(), nullptr, 10)));
    return steps;
}

std::multiset<unsigned> times(size_t count, unsigned step) {
    const std::vector<unsigned> steps(count, step);
    return std::multiset<unsigned>(steps.begin(), steps.end());
}

// A field of a packed record, read by value.
template <class T> T value(T field) {
    return field;
}

// The walk on a healthy PC is answered at every step.
TEST_F(HubWalk, AHealthyPcAnswersEverythingTheWalkAsks) {
    build();
    UsbNode* list = nullptr;
    enumerateUsbTree(&list);
    EXPECT_EQ(oopsSteps(log()), std::multiset<unsigned>{});
    ASSERT_NE(list, nullptr);

    const UsbNode* controller = list;
    ASSERT_NE(controller->powerMap, nullptr);
    EXPECT_EQ(value(controller->powerMap[0].SystemState), WdmUsbPowerSystemWorking);
    EXPECT_EQ(value(controller->powerMap[0].HcDevicePowerState), WdmUsbPowerDeviceD0);
    EXPECT_EQ(value(controller->powerMap[5].SystemState), WdmUsbPowerSystemShutdown);
    EXPECT_EQ(value(controller->powerMap[5].HcDevicePowerState), WdmUsbPowerDeviceD3);
    ASSERT_NE(controller->controllerInfo, nullptr);
    EXPECT_EQ(value(controller->controllerInfo->Info0.PciDeviceId), 0xA36Du);
    EXPECT_EQ(value(controller->controllerInfo->Info0.NumberOfRootPorts), 4u);

    const UsbNode* rootHub = controller->children;
    ASSERT_NE(rootHub, nullptr);
    ASSERT_NE(rootHub->hubInformationEx, nullptr);
    EXPECT_EQ(value(rootHub->hubInformationEx->HubType), UsbRootHub);
    ASSERT_NE(rootHub->hubCapabilities, nullptr);
    EXPECT_EQ(value(rootHub->hubCapabilities->CapabilityFlags.HubIsRoot), 1u);

    UsbNode* tablet = findUsbNode(nullptr, list, "USB\\VID_2FEB&PID_0A15\\YV000001");
    std::string hubId;
    for (const auto& n : tree.devnodes())
        if (n.kind == machine::UsbDevnode::Hub)
            hubId = n.instanceId;
    UsbNode* hub = findUsbNode(nullptr, list, hubId.c_str());
    ASSERT_NE(tablet, nullptr);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->kind, USB_NODE_HUB);
    ASSERT_NE(hub->hubInformationEx, nullptr);
    EXPECT_EQ(value(hub->hubInformationEx->HubType), Usb20Hub);
    EXPECT_EQ(value(hub->hubInformationEx->HighestPortNumber), 4);
    struct Port {
        const char* name;
        const UsbNode* node;
        ULONG connectionIndex;
        UCHAR interfaceClass; // of its configuration
    };
    for (const Port& p : {Port{"external hub", hub, 2, 0x09}, Port{"tablet", tablet, 3, 0x03}}) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.node->portConnectorProperties, nullptr);
        EXPECT_EQ(value(p.node->portConnectorProperties->ConnectionIndex), p.connectionIndex);
        EXPECT_EQ(value(p.node->portConnectorProperties->UsbPortProperties.PortIsUserConnectable), 1u);
        ASSERT_NE(p.node->connectionInformationV2, nullptr);
        EXPECT_EQ(value(p.node->connectionInformationV2->SupportedUsbProtocols.Usb200), 1u);
        ASSERT_NE(p.node->connectionInformation, nullptr);
        EXPECT_EQ(value(p.node->connectionInformation->Speed), UsbHighSpeed);
        EXPECT_EQ(value(p.node->connectionInformation->NumberOfOpenPipes), 1u);
        ASSERT_NE(p.node->configDescriptor, nullptr);
        const UCHAR* config = p.node->configDescriptor->Data;
        EXPECT_EQ(config[1], USB_CONFIGURATION_DESCRIPTOR_TYPE);
        EXPECT_EQ(config[2] | (config[3] << 8), 25) << "the whole configuration";
        EXPECT_EQ(config[9 + 5], p.interfaceClass);
        EXPECT_EQ(p.node->bosDescriptor, nullptr) << "USB 2.0 devices have none";
    }
    freeUsbNodeList(list);

    // A refresh on it enters driver mode, still without a line.
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_TRUE(pc.tablet().driverMode());
    EXPECT_EQ(oopsSteps(log()), std::multiset<unsigned>{});
}

// Each request a driver may not know, refused on its own, drops its own
// step of the walk (and no other) each place it is asked; the tablet is
// still found and put into driver mode.
struct RefusalCase {
    const char* name;
    Request request;
    std::multiset<unsigned> steps;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class HubWalkRefusal : public HubWalk, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HubWalkRefusal, DropsOnlyItsStep) {
    build();
    tree.refuse(GetParam().request);
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_EQ(oopsSteps(log()), GetParam().steps);
    EXPECT_EQ(std::string(state.hubPath), "\\\\.\\" + tree.hubName(externalHub));
    EXPECT_EQ(state.hubPort, 3u);
    EXPECT_TRUE(pc.tablet().driverMode());
}

// The tree's controller has a root hub of four ports: the touch screen on 1,
// the external hub on 2; the external hub has four, the tablet on 3.
INSTANTIATE_TEST_SUITE_P(
    OneAtATime, HubWalkRefusal,
    ::testing::Values(RefusalCase{"PowerStateMap", Request::PowerStateMap, {14}},
                      RefusalCase{"ControllerInfo", Request::ControllerInfo, {17}},
                      RefusalCase{"HubInformationEx", Request::HubInformationEx, times(2, 33)},
                      RefusalCase{"HubCapabilitiesEx", Request::HubCapabilitiesEx, times(2, 34)},
                      RefusalCase{"PortConnectorProperties", Request::PortConnectorProperties, times(8, 40)},
                      RefusalCase{"ConnectionInformationV2", Request::ConnectionInformationV2, times(8, 42)},
                      RefusalCase{"ConfigurationDescriptor", Request::ConfigurationDescriptor, times(3, 47)},
                      RefusalCase{"BusNumber", Request::BusNumber, {15}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(HubWalk, RefreshPutsTheTabletIntoDriverModeThroughItsHub) {
    build();
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_EQ(std::string(state.hubPath), "\\\\.\\" + tree.hubName(externalHub))
        << "the external hub, not the root hub";
    EXPECT_EQ(state.hubPort, 3u);
    const Bytes enter = {3, 0, 0, 0, 0x80, 0x06, 0x89, 0x03, 0x09, 0x04, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stringRequests(), std::vector<Bytes>{enter});
    EXPECT_TRUE(pc.tablet().driverMode());
    const std::string out = log();
    for (const char* line : {"enumerated host controllers\n", "setting driverEnter to 1\n", "hub opened\n",
                             "sending vendor command 0x89 to connector 3\n",
                             "DeviceIoControl returned 1, transfered=", "set driverEnter 1 succeeded\n",
                             "driverEnter 1, bret=1\n"})
        EXPECT_THAT(out, HasSubstr(line));

    EXPECT_TRUE(driverEnter(state, 0));
    EXPECT_FALSE(pc.tablet().driverMode());
    ASSERT_EQ(stringRequests().size(), 2u);
    EXPECT_EQ(stringRequests().back()[6], 0x90);
    EXPECT_THAT(log(), HasSubstr("sending vendor command 0x90 to connector 3\n"));
}

TEST_F(HubWalk, ARequestThatNeverCompletesIsCancelledAfterItsTimeOut) {
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    ASSERT_NO_FATAL_FAILURE(buildWithSilentTablet(state));
    std::atomic<bool> done{false};
    BOOL result = TRUE;
    std::thread caller([&] {
        result = driverEnter(state, 1);
        done = true;
    });
    // Step the machine's clock until the caller has given up.
    auto& clock = machine::Clock::instance();
    const uint64_t start = clock.nowMs();
    while (!done && clock.nowMs() - start < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        clock.advance(50);
    }
    caller.join();
    EXPECT_GE(clock.nowMs() - start, static_cast<uint64_t>(DRIVER_ENTER_TIMEOUT_MS));
    EXPECT_FALSE(result);
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("DeviceIoControl timed out for driverEnter 1\n"));
    EXPECT_THAT(out, HasSubstr("driverEnter 1, bret=0\n"));
    EXPECT_THAT(out, Not(HasSubstr("set driverEnter 1")));
    pc.tablet().setUnresponsive(false);
}

TEST_F(HubWalk, AFailedWaitCancelsTheRequestAndAwaitsItBeforeLeaving) {
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    ASSERT_NO_FATAL_FAILURE(buildWithSilentTablet(state));
    const int failedBefore = win32fake::failedWaits();
    win32fake::failNextWait(ERROR_INVALID_HANDLE);
    EXPECT_FALSE(driverEnter(state, 1));
    EXPECT_EQ(win32fake::failedWaits(), failedBefore + 1) << "the wait for the hub's answer failed";
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("wait for driverEnter 1 failed, error(6)\n"));
    // Its result is that of a request cancelled and completed before the call
    // returned, not that of one still pending (ERROR_IO_INCOMPLETE).
    EXPECT_THAT(out, HasSubstr("set driverEnter 1 failed, error(995)\n"));
    EXPECT_THAT(out, HasSubstr("driverEnter 1, bret=0\n"));
    pc.tablet().setUnresponsive(false);
}

TEST_F(HubWalk, OverLongHubNameIsRefusedByTheWalk) {
    build();
    tree.setHubName(externalHub, "USB#VID_05E3&PID_0610#" + std::string(300, 'X') +
                                     "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_STREQ(state.hubPath, "");
    EXPECT_EQ(state.hubPort, 0xFFFFFFFFu);
    EXPECT_TRUE(stringRequests().empty());
    EXPECT_FALSE(pc.tablet().driverMode());
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("OOPS at usbenum:50\n"));
    EXPECT_THAT(out, HasSubstr("cannot find usb device node for HID\\VID_2FEB&PID_0A15&COL"));
}

// Instance IDs are read into HID_INSTANCE_ID_LENGTH (200) bytes with one kept
// for the terminator: the tablet's USB device ID (its serial makes the length)
// is used whole up to 199 characters and refused, never cut, from 200 on.
struct IdLengthCase {
    size_t length; // of the tablet's USB device instance ID
    bool fits;
};

void PrintTo(const IdLengthCase& c, std::ostream* os) {
    *os << c.length << " characters";
}

class HubWalkIdLength : public HubWalk, public ::testing::WithParamInterface<IdLengthCase> {};

TEST_P(HubWalkIdLength, TheBufferLessItsTerminatorBoundsTheId) {
    const std::string prefix = "USB\\VID_2FEB&PID_0A15\\";
    const IdLengthCase c = GetParam();
    const std::string id = prefix + std::string(c.length - prefix.size(), 'S');
    build(id.substr(prefix.size()));
    HidEnumNode* list = hid_enum_devices();
    bool sawTablet = false;
    for (HidEnumNode* n = list; n != nullptr; n = n->next) {
        if (n->productId != 0x0A15)
            continue;
        sawTablet = true;
        EXPECT_EQ(std::string(n->parentInstanceId), c.fits ? id : "") << "used whole or left empty, not cut";
    }
    hid_free_enum_list(list);
    EXPECT_TRUE(sawTablet);

    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    const std::string out = log();
    if (c.fits) {
        EXPECT_EQ(std::string(state.hubPath), "\\\\.\\" + tree.hubName(externalHub));
        EXPECT_EQ(state.hubPort, 3u);
        EXPECT_TRUE(pc.tablet().driverMode());
    } else {
        EXPECT_STREQ(state.hubPath, "");
        EXPECT_TRUE(stringRequests().empty());
        EXPECT_THAT(out, HasSubstr("failed, cret(0x0000001a)\n")); // CR_BUFFER_SMALL
        EXPECT_THAT(out, HasSubstr("cannot find usb device node for"));
    }
}

INSTANTIATE_TEST_SUITE_P(AroundTheBuffer, HubWalkIdLength,
                         ::testing::Values(IdLengthCase{HID_INSTANCE_ID_LENGTH - 2, true},
                                           IdLengthCase{HID_INSTANCE_ID_LENGTH - 1, true},
                                           IdLengthCase{HID_INSTANCE_ID_LENGTH, false},
                                           IdLengthCase{HID_INSTANCE_ID_LENGTH + 1, false}),
                         [](const ::testing::TestParamInfo<IdLengthCase>& info) {
                             return "Length" + std::to_string(info.param.length);
                         });

TEST_F(HubWalk, TabletOnNoKnownHubIsUsedWithoutDriverMode) {
    pc.plugTablet(); // not attached to any hub of the tree
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("enumerated host controllers\n"));
    EXPECT_THAT(out, HasSubstr("cannot find usb device node for"));
    EXPECT_THAT(out, Not(HasSubstr("setting driverEnter")));
}

// ---- hostile answers -----------------------------------------------------------

using Answer = machine::UsbTree::Answer;

// A record of an answer, edited in place: the bytes are grown to the record
// when the driver wrote fewer.
template <class Record> void edit(Answer& a, const std::function<void(Record&)>& change) {
    if (a.bytes.size() < sizeof(Record))
        a.bytes.resize(sizeof(Record));
    Record r;
    std::memcpy(&r, a.bytes.data(), sizeof r);
    change(r);
    std::memcpy(a.bytes.data(), &r, sizeof r);
}

// A name answer in the layout {ULONG ConnectionIndex, ULONG ActualLength,
// WCHAR Name[]}, as a driver gives it to a buffer of the request's size:
// the whole name when it fits, else only the length.
void nameAnswer(Answer& a, const std::string& name) {
    const size_t actual = 8 + (name.size() + 1) * sizeof(WCHAR);
    a.status = STATUS_SUCCESS;
    a.bytes.assign(8, 0);
    std::memcpy(a.bytes.data(), &a.port, 4);
    const ULONG length = static_cast<ULONG>(actual);
    std::memcpy(a.bytes.data() + 4, &length, 4);
    if (a.request.size() >= actual) {
        std::vector<WCHAR> wide(name.begin(), name.end());
        wide.push_back(0);
        const auto* bytes = reinterpret_cast<const uint8_t*>(wide.data());
        a.bytes.insert(a.bytes.end(), bytes, bytes + wide.size() * sizeof(WCHAR));
    }
    a.returned = a.bytes.size();
}

// The wLength of a descriptor request's setup packet.
size_t askedLength(const Answer& a) {
    return a.request.size() >= 12 ? static_cast<size_t>(a.request[10] | (a.request[11] << 8)) : 0;
}

// One hostile answer (or a few that make one story): what the walk logs,
// what it must not keep, and whether the tablet still enters driver mode.
struct HostileCase {
    const char* name;
    std::vector<std::pair<Request, std::function<void(Answer&, const struct HostileWalk&)>>> answers;
    std::multiset<unsigned> steps;
    // True when the tree holds what it should: nothing of a hostile answer.
    std::function<bool(UsbNode* list, const struct HostileWalk&)> treeIsRight;
    bool driverMode = true;
    machine::PropertyRewrite properties = {}; // SetupAPI's values
    // The failed steps of locating the tablet's hub, after those of the walk.
    std::multiset<unsigned> locateSteps = {};
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

struct HostileWalk : HubWalk, ::testing::WithParamInterface<HostileCase> {
    // The node on `port` of the external hub (0: the hub itself) or of the root hub.
    UsbNode* onExternal(UsbNode* list, ULONG port) const {
        UsbNode* hub = list->children->children;
        while (hub != nullptr && hub->connectionIndex != 2)
            hub = hub->next;
        if (hub == nullptr || port == 0)
            return hub;
        for (UsbNode* n = hub->children; n != nullptr; n = n->next)
            if (n->connectionIndex == port)
                return n;
        return nullptr;
    }
    UsbNode* onRoot(UsbNode* list, ULONG port) const {
        for (UsbNode* n = list->children->children; n != nullptr; n = n->next)
            if (n->connectionIndex == port)
                return n;
        return nullptr;
    }
    bool isExternal(const Answer& a) const { return a.hub == externalHub; }
    bool isRoot(const Answer& a) const { return a.hub == rootHub; }
    std::string externalHubName() const { return tree.hubName(externalHub); }
    std::string rootHubName() const { return tree.hubName(rootHub); }
    std::string driverKeyOf(const std::string& instanceId) const {
        for (const auto& n : tree.devnodes())
            if (n.instanceId == instanceId)
                return n.driverKey;
        return {};
    }
};

// Every node below the host controllers, depth first.
void forEachNode(UsbNode* list, const std::function<void(UsbNode*)>& visit) {
    for (UsbNode* n = list; n != nullptr; n = n->next) {
        visit(n);
        forEachNode(n->children, visit);
    }
}

bool noNodeHolds(UsbNode* list, const std::function<bool(UsbNode*)>& holds) {
    bool none = true;
    forEachNode(list, [&](UsbNode* n) { none = none && !holds(n); });
    return none;
}

TEST_P(HostileWalk, IsLoggedDroppedAndTheRestIsWalked) {
    const HostileCase& c = GetParam();
    build();
    for (const auto& [request, rewrite] : c.answers)
        tree.rewrite(request, [this, rewrite = rewrite](Answer& a) { rewrite(a, *this); });
    machine::rewriteDeviceProperties(c.properties);
    struct Restore {
        ~Restore() { machine::rewriteDeviceProperties(nullptr); }
    } restore;
    UsbNode* list = nullptr;
    enumerateUsbTree(&list);
    EXPECT_EQ(oopsSteps(log()), c.steps);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->children, nullptr) << "the root hub";
    EXPECT_TRUE(c.treeIsRight(list, *this));
    freeUsbNodeList(list);

    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_NE(state.digitizerDevice, nullptr) << "the tablet is found whatever its hub answers";
    EXPECT_NE(state.touchDevice, nullptr);
    EXPECT_EQ(pc.tablet().driverMode(), c.driverMode);
    std::multiset<unsigned> steps = c.steps;
    steps.insert(c.locateSteps.begin(), c.locateSteps.end());
    EXPECT_EQ(oopsSteps(log()), steps) << "the refresh's walk, then its search for the tablet's hub";
    if (c.driverMode) {
        EXPECT_EQ(state.hubPort, 3u);
        EXPECT_EQ(std::string(state.hubPath), "\\\\.\\" + externalHubName());
    } else {
        EXPECT_TRUE(stringRequests().empty()) << "no request to any port";
        EXPECT_STREQ(state.hubPath, "");
    }
}

// Hub answers on the external hub's empty port 4 that make it hold a hub
// named `name`.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
hubOnPort4(std::function<std::string(const HostileWalk&)> name) {
    return {{Request::ConnectionInformationEx,
             [](Answer& a, const HostileWalk& t) {
                 if (!t.isExternal(a) || a.port != 4)
                     return;
                 a.status = STATUS_SUCCESS;
                 edit<USB_NODE_CONNECTION_INFORMATION_EX>(a, [](USB_NODE_CONNECTION_INFORMATION_EX& i) {
                     i.ConnectionStatus = DeviceConnected;
                     i.DeviceIsHub = TRUE;
                     i.DeviceDescriptor.bcdUSB = 0x0200;
                 });
                 a.returned = a.bytes.size();
             }},
            {Request::ConnectionName, [name](Answer& a, const HostileWalk& t) {
                 if (t.isExternal(a) && a.port == 4)
                     nameAnswer(a, name(t));
             }}};
}

// The port connector record's ActualLength, as every port answers it.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
connectorLength(ULONG length) {
    return {{Request::PortConnectorProperties, [length](Answer& a, const HostileWalk&) {
                 edit<USB_PORT_CONNECTOR_PROPERTIES>(
                     a, [&](USB_PORT_CONNECTOR_PROPERTIES& p) { p.ActualLength = length; });
             }}};
}

// The port connector record's ActualLength as every port answers it in the
// second request (the whole record), the first answered as it is.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
connectorSecondLength(ULONG length) {
    // Each port is asked twice in a row (the walk asks one port at a time):
    // the record alone, whose answer gives the length, then the record of
    // that length.
    auto second = std::make_shared<bool>(false);
    return {{Request::PortConnectorProperties, [length, second](Answer& a, const HostileWalk&) {
                 if (a.status != STATUS_SUCCESS)
                     return;
                 if (*second)
                     edit<USB_PORT_CONNECTOR_PROPERTIES>(
                         a, [length](USB_PORT_CONNECTOR_PROPERTIES& p) { p.ActualLength = length; });
                 *second = !*second;
             }}};
}

// A configuration answer changed by `change` on the head's read (wLength 9),
// the whole read, or both.
enum class Read { Head, Whole, Both };
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
configuration(Read which, std::function<void(Answer&)> change) {
    return {{Request::ConfigurationDescriptor, [which, change](Answer& a, const HostileWalk&) {
                 const bool head = askedLength(a) == sizeof(USB_CONFIGURATION_DESCRIPTOR);
                 if (which == Read::Both || (which == Read::Head) == head)
                     change(a);
             }}};
}

// A USB user request's answer changed by `change`.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
user(Request request, std::function<void(Answer&)> change) {
    return {{request, [change](Answer& a, const HostileWalk&) { change(a); }}};
}

void statusNotSuccess(Answer& a) {
    edit<USBUSER_REQUEST_HEADER>(
        a, [](USBUSER_REQUEST_HEADER& h) { h.UsbUserStatusCode = UsbUserInvalidParameter; });
}

// A status no USB_USER_ERROR_CODE names, as a driver may write it.
void statusOutsideItsType(Answer& a) {
    if (a.bytes.size() < sizeof(USBUSER_REQUEST_HEADER))
        a.bytes.resize(sizeof(USBUSER_REQUEST_HEADER));
    const ULONG status = 1536;
    std::memcpy(a.bytes.data() + offsetof(USBUSER_REQUEST_HEADER, UsbUserStatusCode), &status, sizeof status);
}

void headerOnly(Answer& a) {
    a.bytes.resize(sizeof(USBUSER_REQUEST_HEADER));
    a.returned = a.bytes.size();
}

// A BOS descriptor: its head and a USB 2.0 extension (USB 3.2, 9.6.2).
const uint8_t kBos[] = {5, USB_BOS_DESCRIPTOR_TYPE, 12, 0, 1, 7, 0x10, 0x02, 0x02, 0, 0, 0};

// The tablet as a USB 2.1 device giving kBos, its answers changed by `change`.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>>
bos(std::function<void(Answer&)> change) {
    return {{Request::ConnectionInformationEx,
             [](Answer& a, const HostileWalk& t) {
                 if (t.isExternal(a) && a.port == 3)
                     edit<USB_NODE_CONNECTION_INFORMATION_EX>(a, [](USB_NODE_CONNECTION_INFORMATION_EX& i) {
                         i.DeviceDescriptor.bcdUSB = 0x0210;
                     });
             }},
            {Request::BosDescriptor, [change](Answer& a, const HostileWalk& t) {
                 if (!t.isExternal(a) || a.port != 3)
                     return;
                 const size_t n = std::min(askedLength(a), sizeof kBos);
                 a.status = STATUS_SUCCESS;
                 a.bytes.assign(a.request.begin(), a.request.begin() + 12);
                 a.bytes.insert(a.bytes.end(), kBos, kBos + n);
                 a.returned = a.bytes.size();
                 change(a);
             }}};
}

// The largest port connector record the walk takes: a companion hub name
// as long as the longest hub name it takes (255 characters) and its end.
const ULONG kLongestConnector =
    offsetof(USB_PORT_CONNECTOR_PROPERTIES, CompanionHubSymbolicLinkName) + 256 * sizeof(WCHAR);

// The three devices on ports: the touch screen, the external hub, the tablet.
const size_t kConnected = 3;
// Ports: four on the root hub, four on the external hub.
const size_t kPorts = 8;

// True when the node on `port` (of the external or the root hub) is there
// and does not hold what `holds` looks for.
auto nodeWithout(UsbNode* (HostileWalk::*where)(UsbNode*, ULONG) const, ULONG port,
           std::function<bool(UsbNode*)> holds) {
    return [where, port, holds](UsbNode* list, const HostileWalk& t) {
        UsbNode* node = (t.*where)(list, port);
        return node != nullptr && !holds(node);
    };
}

// The root hub's port 1 (the touch screen's) answering its driver key name
// with the tablet's.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>> touchPortNamesTheTablet() {
    return {{Request::ConnectionDriverKeyName, [](Answer& a, const HostileWalk& t) {
                 if (t.isRoot(a) && a.port == 1)
                     nameAnswer(a, t.driverKeyOf("USB\\VID_2FEB&PID_0A15\\YV000001"));
             }}};
}

// The root hub's port 1 claiming to hold a hub named like the external hub.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>> touchPortClaimsTheHub() {
    return {{Request::ConnectionInformationEx,
             [](Answer& a, const HostileWalk& t) {
                 if (t.isRoot(a) && a.port == 1)
                     edit<USB_NODE_CONNECTION_INFORMATION_EX>(
                         a, [](USB_NODE_CONNECTION_INFORMATION_EX& i) { i.DeviceIsHub = TRUE; });
             }},
            {Request::ConnectionName, [](Answer& a, const HostileWalk& t) {
                 if (t.isRoot(a) && a.port == 1)
                     nameAnswer(a, t.externalHubName());
             }}};
}

// The external hub answering `ports` ports, each from 5 on holding a device.
std::vector<std::pair<Request, std::function<void(Answer&, const HostileWalk&)>>> crowdedHub(int ports) {
    return {{Request::NodeInformation,
             [ports](Answer& a, const HostileWalk& t) {
                 if (t.isExternal(a))
                     edit<USB_NODE_INFORMATION>(a, [ports](USB_NODE_INFORMATION& i) {
                         i.u.HubInformation.HubDescriptor.bNumberOfPorts = static_cast<UCHAR>(ports);
                     });
             }},
            {Request::ConnectionInformationEx, [](Answer& a, const HostileWalk& t) {
                 if (!t.isExternal(a) || a.port < 5)
                     return;
                 a.status = STATUS_SUCCESS;
                 edit<USB_NODE_CONNECTION_INFORMATION_EX>(a, [&a](USB_NODE_CONNECTION_INFORMATION_EX& i) {
                     i.ConnectionIndex = a.port;
                     i.ConnectionStatus = DeviceConnected;
                     i.DeviceDescriptor.bLength = 18;
                     i.DeviceDescriptor.bcdUSB = 0x0200;
                 });
                 a.returned = sizeof(USB_NODE_CONNECTION_INFORMATION_EX);
             }}};
}

// The nodes on the external hub's ports, and the devices among them.
size_t externalPorts(UsbNode* list, const HostileWalk& t) {
    size_t n = 0;
    for (UsbNode* p = t.onExternal(list, 0)->children; p != nullptr; p = p->next)
        ++n;
    return n;
}

// The steps of a crowded hub's ports from 5 to `last`, with `devices` of them
// holding a device the walk takes: their connector records, version-2
// information, driver keys and configurations are not there.
std::multiset<unsigned> crowdedSteps(size_t last, size_t devices) {
    std::multiset<unsigned> steps;
    for (unsigned step : {40u, 42u})
        for (size_t i = 0; i < last - 4; ++i)
            steps.insert(step);
    for (unsigned step : {45u, 47u})
        for (size_t i = 0; i < devices; ++i)
            steps.insert(step);
    return steps;
}

std::multiset<unsigned> plus(std::multiset<unsigned> steps, unsigned step) {
    steps.insert(step);
    return steps;
}

// No port's connector record, or no device's configuration, in the tree.
bool noConnector(UsbNode* list, const HostileWalk&) {
    return noNodeHolds(list, [](UsbNode* n) { return n->portConnectorProperties != nullptr; });
}
bool noConfiguration(UsbNode* list, const HostileWalk&) {
    return noNodeHolds(list, [](UsbNode* n) { return n->configDescriptor != nullptr; });
}

const HostileCase kHostileCases[] = {
    // The walk.
    {"AHubOnAPortNamingItsOwnHub",
     hubOnPort4([](const HostileWalk& t) { return t.externalHubName(); }),
     {45, 47, 36},
     [](UsbNode* list, const HostileWalk& t) { return t.onExternal(list, 4) == nullptr; }},
    {"AHubOnAPortNamingItsOwnHubInLowerCase",
     hubOnPort4([](const HostileWalk& t) {
         std::string name = t.externalHubName();
         for (char& ch : name)
             ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
         return name;
     }),
     {45, 47, 36},
     [](UsbNode* list, const HostileWalk& t) { return t.onExternal(list, 4) == nullptr; }},
    {"AHubOnAPortNamingTheRootHub",
     hubOnPort4([](const HostileWalk& t) { return t.rootHubName(); }),
     {45, 47, 36},
     [](UsbNode* list, const HostileWalk& t) { return t.onExternal(list, 4) == nullptr; }},
    {"PortConnectorLength0xFFFFFFF0", connectorLength(0xFFFFFFF0u), times(kPorts, 40), noConnector},
    // The second answer (the whole record) giving another length than the
    // first: one its record cannot hold is refused, as in the first.
    {"PortConnectorSecondLength0xFFFFFFFF", connectorSecondLength(0xFFFFFFFFu), times(kPorts, 41), noConnector},
    {"PortConnectorSecondLength65536", connectorSecondLength(65536), times(kPorts, 41), noConnector},
    {"PortConnectorSecondLengthBelowTheRecord",
     connectorSecondLength(sizeof(USB_PORT_CONNECTOR_PROPERTIES) - 1), times(kPorts, 41), noConnector},
    {"PortConnectorSecondLengthAsTheFirst",
     connectorSecondLength(sizeof(USB_PORT_CONNECTOR_PROPERTIES)),
     {},
     [](UsbNode* list, const HostileWalk& t) {
         return t.onExternal(list, 3)->portConnectorProperties != nullptr;
     }},
    {"PortConnectorLengthOneOverTheBound", connectorLength(kLongestConnector + 1), times(kPorts, 40),
     noConnector},
    {"PortConnectorLengthAtTheBound",
     connectorLength(kLongestConnector),
     {},
     [](UsbNode* list, const HostileWalk& t) {
         return t.onExternal(list, 3)->portConnectorProperties != nullptr;
     }},
    {"PortConnectorLengthBelowTheRecord", connectorLength(sizeof(USB_PORT_CONNECTOR_PROPERTIES) - 1),
     times(kPorts, 40), noConnector},
    {"PortConnectorRecordShorterThanItsLength",
     {{Request::PortConnectorProperties,
       [](Answer& a, const HostileWalk&) {
           if (a.request.size() == sizeof(USB_PORT_CONNECTOR_PROPERTIES))
               edit<USB_PORT_CONNECTOR_PROPERTIES>(a, [](USB_PORT_CONNECTOR_PROPERTIES& p) {
                   p.ActualLength = sizeof(USB_PORT_CONNECTOR_PROPERTIES) + sizeof(WCHAR);
               });
           else
               a.returned = sizeof(USB_PORT_CONNECTOR_PROPERTIES) - 1;
       }}},
     times(kPorts, 41),
     noConnector},
    {"ShortExternalHubInformation",
     {{Request::HubInformationEx,
       [](Answer& a, const HostileWalk& t) {
           if (t.isExternal(a))
               a.returned = sizeof(USB_HUB_INFORMATION_EX) - 1;
       }}},
     {33},
     [](UsbNode* list, const HostileWalk& t) {
         return t.onExternal(list, 0)->hubInformationEx == nullptr &&
                list->children->hubInformationEx != nullptr;
     }},
    {"ShortExternalHubNodeInformation",
     {{Request::NodeInformation,
       [](Answer& a, const HostileWalk& t) {
           if (t.isExternal(a))
               a.returned = sizeof(USB_NODE_INFORMATION) - 1;
       }}},
     {32},
     [](UsbNode* list, const HostileWalk& t) { return t.onExternal(list, 0) == nullptr; },
     false},
    {"ConnectionInformationCountingMorePipesThanItHolds",
     {{Request::ConnectionInformationEx,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1)
               edit<USB_NODE_CONNECTION_INFORMATION_EX>(
                   a, [](USB_NODE_CONNECTION_INFORMATION_EX& i) { i.NumberOfOpenPipes = 2; });
       }}},
     {43},
     nodeWithout(&HostileWalk::onRoot, 1,
           [](UsbNode* n) { return n->connectionInformation->Speed != UsbFullSpeed; })},
    {"ShortConnectionInformation",
     {{Request::ConnectionInformationEx,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1)
               a.returned = sizeof(USB_NODE_CONNECTION_INFORMATION_EX) - 1;
       }}},
     {43},
     nodeWithout(&HostileWalk::onRoot, 1,
           [](UsbNode* n) { return n->connectionInformation->Speed != UsbFullSpeed; })},
    {"DriverKeyNameOfNoCharacter",
     {{Request::ConnectionDriverKeyName,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1 && a.returned > 8)
               a.returned = 8; // the name's characters written, none counted
       }}},
     {45},
     nodeWithout(&HostileWalk::onRoot, 1,
           [](UsbNode* n) { return n->driverKey != nullptr || n->properties != nullptr; })},
    {"DriverKeyNameCountedShortOfItsEnd",
     {{Request::ConnectionDriverKeyName,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1 && a.returned > 8)
               a.returned = 8 + 4 * sizeof(WCHAR); // four characters counted, the rest written
       }}},
     {46},
     nodeWithout(&HostileWalk::onRoot, 1,
           [](UsbNode* n) {
               return n->driverKey == nullptr || std::strlen(n->driverKey) != 4 || n->properties != nullptr;
           })},
    {"DriverKeyNameLength0xFFFFFFF0",
     {{Request::ConnectionDriverKeyName,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1) {
               const ULONG length = 0xFFFFFFF0u;
               std::memcpy(a.bytes.data() + 4, &length, 4);
           }
       }}},
     {45},
     nodeWithout(&HostileWalk::onRoot, 1, [](UsbNode* n) { return n->driverKey != nullptr; })},
    // The tablet's node and the hub it hangs from, taken as one pair: an
    // answer that names another device's port sends nothing.
    {"TouchScreenPortAnsweringTheTabletsDriverKey",
     touchPortNamesTheTablet(),
     {},
     [](UsbNode* list, const HostileWalk& t) { return t.onExternal(list, 3)->properties != nullptr; },
     false,
     {},
     {70}},
    {"TouchScreenPortClaimingAHubNamedLikeTheExternalHub",
     touchPortClaimsTheHub(),
     {36},
     [](UsbNode* list, const HostileWalk& t) {
         UsbNode* claimed = t.onRoot(list, 1);
         return claimed != nullptr && claimed->kind == USB_NODE_HUB && t.onRoot(list, 2) == nullptr;
     },
     false,
     {},
     {71}},
    // One hub crowded with devices: at most 127 below a host controller (the
    // touch screen, the external hub and the tablet among them), the rest
    // of the controller's walk left out and what was walked kept.
    {"HubWith128Ports",
     crowdedHub(128),
     crowdedSteps(128, 124),
     [](UsbNode* list, const HostileWalk& t) { return externalPorts(list, t) == 128; }},
    {"HubWith129Ports",
     crowdedHub(129),
     plus(crowdedSteps(129, 124), 63),
     [](UsbNode* list, const HostileWalk& t) { return externalPorts(list, t) == 128; }},
    {"HubWith255Ports",
     crowdedHub(255),
     plus(crowdedSteps(129, 124), 63),
     [](UsbNode* list, const HostileWalk& t) { return externalPorts(list, t) == 128; }},
    // The host controller's USB user requests.
    {"PowerMapRefusedInItsHeader",
     user(Request::PowerStateMap, statusNotSuccess),
     {14},
     [](UsbNode* list, const HostileWalk&) { return list->powerMap == nullptr; }},
    {"PowerMapOfTheHeaderOnly",
     user(Request::PowerStateMap, headerOnly),
     {14},
     [](UsbNode* list, const HostileWalk&) { return list->powerMap == nullptr; }},
    {"PowerMapStatusNotOfItsType",
     user(Request::PowerStateMap, statusOutsideItsType),
     {14},
     [](UsbNode* list, const HostileWalk&) { return list->powerMap == nullptr; }},
    {"ControllerInfoStatusNotOfItsType",
     user(Request::ControllerInfo, statusOutsideItsType),
     {17},
     [](UsbNode* list, const HostileWalk&) { return list->controllerInfo == nullptr; }},
    {"ConnectionStatusNotOfItsType",
     {{Request::ConnectionInformationEx,
       [](Answer& a, const HostileWalk& t) {
           if (t.isRoot(a) && a.port == 1) {
               const ULONG status = 1536;
               std::memcpy(a.bytes.data() + offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionStatus), &status,
                           sizeof status);
           }
       }}},
     {},
     nodeWithout(&HostileWalk::onRoot, 1,
                 [](UsbNode* n) { return n->configDescriptor != nullptr || n->properties == nullptr; })},
    {"ControllerInfoRefusedInItsHeader",
     user(Request::ControllerInfo, statusNotSuccess),
     {17},
     [](UsbNode* list, const HostileWalk&) { return list->controllerInfo == nullptr; }},
    {"ControllerInfoOfTheHeaderOnly",
     user(Request::ControllerInfo, headerOnly),
     {17},
     [](UsbNode* list, const HostileWalk&) { return list->controllerInfo == nullptr; }},
    // Configuration descriptors, as every device's hub answers them.
    {"ConfigurationShorterThanItsTotalLength",
     configuration(Read::Whole, [](Answer& a) { a.returned = 12 + 20; }), times(kConnected, 47),
     noConfiguration},
    {"ConfigurationWithAnotherTotalLength",
     configuration(Read::Whole,
                   [](Answer& a) {
                       a.bytes[12 + 2] = 0xFF;
                       a.bytes[12 + 3] = 0xFF;
                   }),
     times(kConnected, 47), noConfiguration},
    {"ConfigurationOfAnotherType",
     configuration(Read::Whole, [](Answer& a) { a.bytes[12 + 1] = USB_DEVICE_DESCRIPTOR_TYPE; }),
     times(kConnected, 47), noConfiguration},
    {"ConfigurationHeadOfAnotherType",
     configuration(Read::Head, [](Answer& a) { a.bytes[12 + 1] = USB_DEVICE_DESCRIPTOR_TYPE; }),
     times(kConnected, 47), noConfiguration},
    {"ConfigurationTotalLengthBelowItsHead",
     configuration(Read::Both,
                   [](Answer& a) {
                       a.bytes[12 + 2] = 4;
                       a.bytes[12 + 3] = 0;
                   }),
     times(kConnected, 47), noConfiguration},
    {"ConfigurationHeadOfNoByte", configuration(Read::Head, [](Answer& a) { a.returned = 12; }),
     times(kConnected, 47), noConfiguration},
    // The tablet as a USB 2.1 device with a BOS descriptor.
    {"BosOfTheTablet",
     bos([](Answer&) {}),
     {},
     nodeWithout(
         &HostileWalk::onExternal, 3,
         [](UsbNode* n) { return n->bosDescriptor == nullptr || n->bosDescriptor->Data[2] != sizeof kBos; })},
    {"BosShorterThanItsTotalLength",
     bos([](Answer& a) {
         if (askedLength(a) == sizeof kBos)
             a.returned = 12 + sizeof kBos - 1;
     }),
     {48},
     nodeWithout(&HostileWalk::onExternal, 3, [](UsbNode* n) { return n->bosDescriptor != nullptr; })},
    // SetupAPI: the setup class of every device stored without its end.
    {"SetupClassWithoutItsTerminator",
     {},
     {},
     [](UsbNode*, const HostileWalk&) { return true; },
     true,
     [](const std::string&, uint32_t property, std::string& value) {
         if (property == SPDRP_CLASS && !value.empty() && value.back() == '\0')
             value.pop_back();
     }},
};

INSTANTIATE_TEST_SUITE_P(Answers, HostileWalk, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// USB allows five hubs below a root hub (seven tiers with the root hub and
// the device): a tablet below five is found and put into driver mode; a
// sixth hub is left out of the walk with all below it.
struct ChainCase {
    int hubs; // external hubs in a chain below the root hub, the tablet on the last
    bool walked;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.hubs << " hubs";
}

class HubChain : public HubWalk, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(HubChain, IsWalkedAsDeepAsUsbAllows) {
    const ChainCase c = GetParam();
    pc.plugTablet();
    int hub = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
    for (int i = 0; i < c.hubs; ++i)
        hub = tree.addHub(hub, 2, 4);
    tree.attach(hub, 3, pc.tablet());
    DeviceService state;
    EXPECT_EQ(refreshHidDevices(state), 1);
    const std::string out = log();
    EXPECT_EQ(oopsSteps(out), c.walked ? std::multiset<unsigned>{} : std::multiset<unsigned>{35});
    EXPECT_EQ(pc.tablet().driverMode(), c.walked);
    if (c.walked) {
        EXPECT_EQ(std::string(state.hubPath), "\\\\.\\" + tree.hubName(hub));
    } else {
        EXPECT_THAT(out, HasSubstr("cannot find usb device node for"));
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, HubChain, ::testing::Values(ChainCase{5, true}, ChainCase{6, false}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             return std::to_string(info.param.hubs) + "Hubs";
                         });

// A hub name is taken up to 255 characters, the most whose "\\.\" path fits
// MAX_PATH with its end; one more is refused where it is read.
class HubNameLength : public HubWalk, public ::testing::WithParamInterface<size_t> {};

TEST_P(HubNameLength, IsTakenUpToTheLongestPathHolds) {
    const size_t length = GetParam();
    const bool taken = length <= 255;
    const std::string head = "USB#VID_05E3&PID_0610#";
    const std::string tail = "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
    build();
    tree.setHubName(externalHub, head + std::string(length - head.size() - tail.size(), 'X') + tail);
    DeviceService state;
    EXPECT_EQ(refreshHidDevices(state), 1);
    EXPECT_EQ(oopsSteps(log()), taken ? std::multiset<unsigned>{} : std::multiset<unsigned>{50});
    EXPECT_EQ(pc.tablet().driverMode(), taken);
}

INSTANTIATE_TEST_SUITE_P(AroundTheBound, HubNameLength, ::testing::Values(size_t{255}, size_t{256}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::to_string(info.param) + "Characters";
                         });

} // namespace

namespace {

// ---- sizes SetupAPI gives ------------------------------------------------------

// A size SetupAPI gives for one device's answer, as large as a DWORD holds or
// around the bound the walk sets: one no answer of its kind can need is
// refused as a failed step before anything is allocated for it, and the
// devices it does not concern are still found.
struct SizeCase {
    const char* name;
    machine::SetupSize what;
    uint32_t property;      // SPDRP_ code of a property's size, else 0
    const char* instanceId; // the start of the device's instance ID
    uint32_t size;
    std::set<unsigned> steps;   // the walk's failed steps, each as often as it comes
    bool interfaceDetailStep;   // "OOPS at deviceinterfaces:1"
    bool tabletFound, touchFound, driverMode;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupSizes : public HubWalk, public ::testing::WithParamInterface<SizeCase> {};

// The longest interface detail taken: its DWORD, a path of 65,534 bytes and its end.
const uint32_t kLongestDetail = 4 + 2 * 32767 + 1;
const char* const kTabletUsb = "USB\\VID_2FEB&PID_0A15\\";
const char* const kTouchUsb = "USB\\VID_2FEB&PID_0C15\\";
const char* const kTouchHid = "HID\\VID_2FEB&PID_0C15";
const char* const kTabletHid = "HID\\VID_2FEB&PID_0A15";

TEST_P(SetupSizes, AreCheckedBeforeAnyArithmetic) {
    const SizeCase c = GetParam();
    build();
    machine::rewriteSetupSizes([c](const std::string& instanceId, machine::SetupSize what, uint32_t property,
                                   uint32_t& required) {
        if (what == c.what && property == c.property && instanceId.rfind(c.instanceId, 0) == 0)
            required = c.size;
    });
    struct Restore {
        ~Restore() { machine::rewriteSetupSizes(nullptr); }
    } restore;
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    EXPECT_EQ(refreshHidDevices(state), c.tabletFound || c.touchFound ? 1 : 0);
    EXPECT_EQ(state.digitizerDevice != nullptr, c.tabletFound);
    EXPECT_EQ(state.touchDevice != nullptr, c.touchFound);
    EXPECT_EQ(pc.tablet().driverMode(), c.driverMode);
    const std::string out = log();
    const std::multiset<unsigned> steps = oopsSteps(out);
    EXPECT_EQ(std::set<unsigned>(steps.begin(), steps.end()), c.steps);
    EXPECT_EQ(out.find("OOPS at deviceinterfaces:1\n") != std::string::npos, c.interfaceDetailStep);
}

using machine::SetupSize;

INSTANTIATE_TEST_SUITE_P(
    OfOneDevice, SetupSizes,
    ::testing::Values(
        // HID discovery: an interface's detail.
        SizeCase{"TouchScreenDetail0xFFFFFFFF", SetupSize::InterfaceDetail, 0, kTouchHid, 0xFFFFFFFFu, {}, true,
                 true, false, true},
        SizeCase{"TabletDetail0xFFFFFFFF", SetupSize::InterfaceDetail, 0, kTabletHid, 0xFFFFFFFFu, {}, true,
                 false, true, false},
        SizeCase{"TabletDetailOneOverTheBound", SetupSize::InterfaceDetail, 0, kTabletHid, kLongestDetail + 1, {},
                 true, false, true, false},
        SizeCase{"TabletDetailAtTheBound", SetupSize::InterfaceDetail, 0, kTabletHid, kLongestDetail, {}, false,
                 true, true, true},
        // The walk: the controller's path, a device's driver key and instance ID.
        SizeCase{"ControllerDetail0xFFFFFFFF", SetupSize::InterfaceDetail, 0, "PCI\\VEN_8086", 0xFFFFFFFFu, {2},
                 true, true, true, false},
        SizeCase{"TouchScreenDriverKey0xFFFFFFFF", SetupSize::Property, SPDRP_DRIVER, kTouchUsb, 0xFFFFFFFFu,
                 {46, 61}, false, true, true, true},
        SizeCase{"TabletDriverKey0xFFFFFFFF", SetupSize::Property, SPDRP_DRIVER, kTabletUsb, 0xFFFFFFFFu,
                 {46, 61}, false, true, true, false},
        SizeCase{"TabletDriverKeyOneOverTheBound", SetupSize::Property, SPDRP_DRIVER, kTabletUsb, 1025, {46, 61},
                 false, true, true, false},
        SizeCase{"TabletDriverKeyAtTheBound", SetupSize::Property, SPDRP_DRIVER, kTabletUsb, 1024, {}, false,
                 true, true, true},
        SizeCase{"TouchScreenInstanceId0xFFFFFFFF", SetupSize::InstanceId, 0, kTouchUsb, 0xFFFFFFFFu, {46, 62},
                 false, true, true, true},
        SizeCase{"TabletInstanceIdOneOverTheBound", SetupSize::InstanceId, 0, kTabletUsb, MAX_DEVICE_ID_LEN + 1,
                 {46, 62}, false, true, true, false},
        SizeCase{"TabletInstanceIdAtTheBound", SetupSize::InstanceId, 0, kTabletUsb, MAX_DEVICE_ID_LEN, {}, false,
                 true, true, true}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

} // namespace
