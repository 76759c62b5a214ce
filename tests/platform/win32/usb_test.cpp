// The USB side of the Win32 stand-in on the machine's USB tree and HID
// class: the configuration manager's tree above a HID collection, SetupAPI
// for host controllers and hubs, the controller and hub requests with what a
// healthy PC answers, their refusals and rewrites, a descriptor request
// cancelled while its device does not answer, and device notifications.
#include <windows.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <hidclass.h>
#include <setupapi.h>
#include <usb.h>
#include <usbioctl.h>
#include <usbiodef.h>
#include <usbuser.h>

#include <machine/device_properties.h>
#include <machine/hid_class.h>
#include <machine/hid_usb_stack.h>
#include <machine/io_completion.h>
#include <machine/tablet.h>
#include <machine/touchscreen.h>
#include <machine/usb_tree.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixture for every test below: a touch screen plugged into a HID class, and a USB tree with one
// host controller whose root hub has two ports, the touch screen on port 1 and the tablet on port
// 2. The tree and HID class are members, so gtest builds them anew for each test, and refusals,
// rewrites and added controllers do not reach the next test; the completion thread is a shared
// singleton.
class UsbStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        // plugIn stores the new device's index in device; a fatal failure here makes gtest skip
        // the test body.
        ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
        // The controller's id string comes back as the prefix of its device id and, lowercased, of
        // its interface path; 2 is the root hub's port count, which the hub and controller
        // requests report.
        root = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 2);
        // Ports count from 1. Tests below rely on the touch screen at port 1, the tablet at port 2
        // and no port 3.
        tree.attach(root, 1, touch);
        tree.attach(root, 2, tablet);
    }

    // Opens the fixture controller's root hub; openHubNumber opens any hub number the tree handed
    // out.
    HANDLE openHub(DWORD flags = 0) { return openHubNumber(root, flags); }

    HANDLE openHubNumber(int hub, DWORD flags = 0) {
        return CreateFileA(("\\\\.\\" + tree.hubName(hub)).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    }

    // The first host controller, opened by its interface path.
    HANDLE openController() {
        // Walks the device nodes in the order devnodes() lists them and opens the first host
        // controller by its interface path, not by a hub name.
        for (const auto& n : tree.devnodes())
            if (n.kind == machine::UsbDevnode::HostController)
                return CreateFileA(n.interfacePath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        // With no host controller in the tree, the caller's ASSERT_NE fails the test.
        return INVALID_HANDLE_VALUE;
    }

    // The second argument ends the touch screen's USB device id, as the parent-chain test checks.
    machine::TouchScreen touch{1, "TS000009"};
    machine::Tablet tablet{machine::TabletModel::Digitizer15, "YV000009"};
    // Only the touch screen is plugged into the HID class; the tablet sits on the USB tree alone.
    machine::HidClass hid;
    machine::UsbTree tree;
    // Index from the last plugIn. Each replug overwrites it, so tests read the interfaces through
    // it again rather than keep old paths.
    int device = 0;
    // Hub number of the fixture controller's root hub, as openHubNumber takes it and as a
    // rewrite's Answer reports it.
    int root = 0;
    // Finishes overlapped requests; the cancel test drains and holds it.
    machine::CompletionThread& completions = machine::CompletionThread::instance();
};

// From the touch screen's first HID collection, CM_Get_Parent is followed until it fails; the
// chain must be exactly USB device, root hub, PCI controller.
TEST_F(UsbStandIn, ParentsLeadFromTheCollectionToTheHostController) {
    DEVINST dn = 0;
    // at(0) throws when the device has no interfaces, and gtest reports the exception as a
    // failure.
    const std::string collection = hid.interfacesOf(device).at(0).instanceId;
    // The A function takes a non-const char pointer, hence the cast.
    ASSERT_EQ(CM_Locate_DevNodeA(&dn, const_cast<char*>(collection.c_str()), 0),
              static_cast<CONFIGRET>(CR_SUCCESS));
    std::vector<std::string> chain;
    DEVINST parent = 0;
    // The loop ends at the top when CM_Get_Parent returns anything but CR_SUCCESS; dn steps up
    // each time, so the next call asks for the parent's parent.
    while (CM_Get_Parent(&parent, dn, 0) == CR_SUCCESS) {
        char id[MAX_DEVICE_ID_LEN];
        ASSERT_EQ(CM_Get_Device_IDA(parent, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        chain.push_back(id);
        dn = parent;
    }
    // Three parents and no more: the configuration manager gives the controller no parent.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], "USB\\VID_2FEB&PID_0C15\\TS000009");
    // rfind(prefix, 0) == 0 tests that the id starts with the prefix; the instance part after it
    // is the tree's choice and is not fixed here.
    EXPECT_EQ(chain[1].rfind("USB\\ROOT_HUB30\\", 0), 0u);
    EXPECT_EQ(chain[2].rfind("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10\\", 0), 0u);
}

// The HID interfaces a set lists, each with whether it is active.
std::vector<std::pair<std::string, bool>> hidInterfaces(DWORD flags) {
    std::vector<std::pair<std::string, bool>> out;
    HDEVINFO set =
        SetupDiGetClassDevsA(&GUID_DEVINTERFACE_HID, nullptr, nullptr, flags | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return out;
    SP_DEVICE_INTERFACE_DATA itf{};
    itf.cbSize = sizeof itf;
    // Runs from index 0 until SetupDiEnumDeviceInterfaces fails, which ends the list.
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, i, &itf); ++i) {
        // A detail call that fails, as it would for a path longer than the buffer, drops that
        // interface from the list without a trace.
        std::vector<char> buffer(512);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // cbSize is the fixed record's size, not the buffer's, as SetupAPI requires.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, static_cast<DWORD>(buffer.size()), nullptr,
                                             nullptr))
            out.emplace_back(detail->DevicePath, (itf.Flags & SPINT_ACTIVE) != 0);
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
}

// An unplugged device keeps its device node, as on Windows: listed only when
// SetupAPI is not asked for present devices, found by the configuration
// manager only as a phantom.
TEST_F(UsbStandIn, AnUnpluggedDeviceStaysInTheTreeButIsNotPresent) {
    // Copied before the unplug, since its path and ids are still needed once the device is gone.
    const machine::HidInterfaceInfo gone = hid.interfacesOf(device).at(0);
    using Listed = std::vector<std::pair<std::string, bool>>;
    // Plugged in, the collection is listed with or without DIGCF_PRESENT, active both times.
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), (Listed{{gone.path, true}}));
    EXPECT_EQ(hidInterfaces(0), (Listed{{gone.path, true}}));
    hid.unplug(device);
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), Listed{});
    // Unplugged, it drops out of the present list but stays in the full one, now inactive.
    EXPECT_EQ(hidInterfaces(0), (Listed{{gone.path, false}}));

    struct Case {
        std::string id;
        ULONG flags;
        CONFIGRET result;
    };
    // A normal locate misses the unplugged node; a phantom locate finds it and its parent; an id
    // the machine never had is missed even as a phantom.
    const Case cases[] = {
        {gone.instanceId, CM_LOCATE_DEVNODE_NORMAL, CR_NO_SUCH_DEVNODE},
        {gone.instanceId, CM_LOCATE_DEVNODE_PHANTOM, CR_SUCCESS},
        {gone.parentInstanceId, CM_LOCATE_DEVNODE_PHANTOM, CR_SUCCESS},
        {"HID\\VID_0000&PID_0000\\1", CM_LOCATE_DEVNODE_PHANTOM, CR_NO_SUCH_DEVNODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " flags " + std::to_string(c.flags));
        DEVINST dn = 0;
        EXPECT_EQ(CM_Locate_DevNodeA(&dn, const_cast<char*>(c.id.c_str()), c.flags), c.result);
    }

    // Plugged in again: its collection is present (and active) once more.
    ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
    // Read anew through the new device index, not reused from gone.
    const std::string back = hid.interfacesOf(device).at(0).path;
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), (Listed{{back, true}}));
}

// For each interface class exactly one interface is listed, and its device node has the setup
// class, an address and bus number 0.
TEST_F(UsbStandIn, SetupApiListsControllersAndHubsWithTheirProperties) {
    struct Case {
        const GUID* guid;
        std::string pathStart;
        const char* setupClass;
    };
    // The hub's path is its name under \\?\; the controller's is checked only by its lowercased
    // PCI prefix.
    for (const Case& c : {Case{&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, "\\\\?\\pci#ven_8086&dev_a36d", "USB"},
                          Case{&GUID_DEVINTERFACE_USB_HUB, "\\\\?\\" + tree.hubName(root), "USB"}}) {
        HDEVINFO set = SetupDiGetClassDevsA(c.guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA itf{};
        itf.cbSize = sizeof itf;
        ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 0, &itf));
        // Index 1 fails with ERROR_NO_MORE_ITEMS: one controller and one hub are present.
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 1, &itf));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        // Enumerates index 0 again after the failed call, so itf holds the first interface before
        // its detail is asked for.
        itf.cbSize = sizeof itf;
        SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 0, &itf);
        std::vector<char> buffer(512);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        // Passing SP_DEVINFO_DATA makes the detail call also fill in the device node, which the
        // property calls need.
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, static_cast<DWORD>(buffer.size()),
                                                     nullptr, &info));
        EXPECT_EQ(std::string(detail->DevicePath).rfind(c.pathStart, 0), 0u) << detail->DevicePath;
        char text[256];
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_CLASS, nullptr,
                                                      reinterpret_cast<PBYTE>(text), sizeof text, nullptr));
        EXPECT_STREQ(text, c.setupClass);
        // Only the call's success is checked; the address itself is not.
        DWORD address = 99;
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(
            set, &info, SPDRP_ADDRESS, nullptr, reinterpret_cast<PBYTE>(&address), sizeof address, nullptr));
        // 99 so that a bus number of 0 shows it was written.
        DWORD bus = 99;
        DWORD type = 0;
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_BUSNUMBER, &type,
                                                      reinterpret_cast<PBYTE>(&bus), sizeof bus, nullptr));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(bus, 0u);
        SetupDiDestroyDeviceInfoList(set);
    }
}

TEST_F(UsbStandIn, HubAnswersItsRequestsAndRefusesOthers) {
    HANDLE hub = openHub();
    ASSERT_NE(hub, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    USB_NODE_INFORMATION node{};
    // The same record is passed in and out.
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof node, &node, sizeof node,
                                &n, nullptr));
    const UCHAR ports = node.u.HubInformation.HubDescriptor.bNumberOfPorts;
    // The 2 ports given to addHostController in SetUp.
    EXPECT_EQ(ports, 2);

    // 64 bytes past the fixed record leave room for the pipe list that follows it.
    std::vector<uint8_t> buffer(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + 64);
    auto* info = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data());
    // Port 1 holds the touch screen, so the product read below is the touch screen's.
    info->ConnectionIndex = 1;
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info,
                                static_cast<DWORD>(buffer.size()), info, static_cast<DWORD>(buffer.size()),
                                &n, nullptr));
    // Packed fields are read by value.
    const USB_CONNECTION_STATUS status = info->ConnectionStatus;
    const USHORT product = info->DeviceDescriptor.idProduct;
    const BOOLEAN isHub = info->DeviceIsHub;
    EXPECT_EQ(status, DeviceConnected);
    // 0x0C15 is the PID_0C15 of the touch screen's device id in the parent-chain test.
    EXPECT_EQ(product, 0x0C15);
    EXPECT_FALSE(isHub);

    // A name request answers its size first.
    USB_NODE_CONNECTION_DRIVERKEY_NAME small{};
    // With only the fixed record as buffer the call succeeds, and ActualLength tells the larger
    // size a caller must allocate for the whole name.
    small.ConnectionIndex = 1;
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, &small, sizeof small,
                                &small, sizeof small, &n, nullptr));
    const ULONG actual = small.ActualLength;
    EXPECT_GT(actual, sizeof small);

    // From here these two requests fail as unknown to their driver, as the first two cases check.
    tree.refuse(machine::UsbTree::Request::HubCapabilitiesEx);
    tree.refuse(machine::UsbTree::Request::PortConnectorProperties);
    struct Case {
        DWORD code;
        std::vector<uint8_t> request;
        DWORD error;
    };
    // The descriptor cases are USB_DESCRIPTOR_REQUEST blocks written byte by byte: a 4-byte port
    // number, then the 8-byte setup packet, then room for data. The connector case asks for port 1
    // in its first byte.
    const Case refused[] = {
        {IOCTL_USB_GET_HUB_CAPABILITIES_EX, std::vector<uint8_t>(8), ERROR_INVALID_FUNCTION},
        {IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ERROR_INVALID_FUNCTION},
        // SET_CONFIGURATION through the hub is not passed on.
        {IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION,
         {2, 0, 0, 0, 0x00, 0x09, 1, 0, 0, 0, 0, 0, 0, 0},
         ERROR_INVALID_PARAMETER},
        // Port 3 does not exist.
        {IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION,
         {3, 0, 0, 0, 0x80, 0x06, 0, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ERROR_INVALID_PARAMETER},
    };
    // A copy per case, since the buffer is also the output.
    for (const Case& c : refused) {
        std::vector<uint8_t> io = c.request;
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(hub, c.code, io.data(), static_cast<DWORD>(io.size()), io.data(),
                                     static_cast<DWORD>(io.size()), &n, nullptr))
            << std::hex << c.code;
        EXPECT_EQ(GetLastError(), c.error) << std::hex << c.code;
    }

    // GET_DESCRIPTOR of the device descriptor on port 2 is passed to the tablet.
    std::vector<uint8_t> io = {2, 0, 0, 0, 0x80, 0x06, 0x00, 0x01, 0, 0, 18, 0};
    // The 12-byte block is followed by 18 bytes of room, the length asked for in the setup packet,
    // so the whole device descriptor fits.
    io.resize(12 + 18);
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(),
                                static_cast<DWORD>(io.size()), io.data(), static_cast<DWORD>(io.size()), &n,
                                nullptr));
    // The count covers the request block and the descriptor together.
    EXPECT_EQ(n, 12u + 18u);
    // Bytes 10 and 11 of a device descriptor are idProduct, low byte first, so these read the
    // tablet's product id 0x0A15.
    EXPECT_EQ(io[12 + 10], 0x15);
    EXPECT_EQ(io[12 + 11], 0x0A);
    CloseHandle(hub);
    // A hub name the tree does not have fails to open.
    EXPECT_EQ(CreateFileA("\\\\.\\USB#NO_SUCH_HUB", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(UsbStandIn, CancelOrCloseEndsAPendingDescriptorRequest) {
    // One round ends the request with CancelIo, the other with CloseHandle.
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "CloseHandle" : "CancelIo");
        // The tablet stops answering, so the request stays pending at the device until it is
        // cancelled.
        tablet.setUnresponsive(true);
        HANDLE hub = openHub(FILE_FLAG_OVERLAPPED);
        ASSERT_NE(hub, INVALID_HANDLE_VALUE);
        // Manual reset, so a wait with timeout 0 does not consume the signal.
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED ov{};
        ov.hEvent = event;
        // Never used for I/O; it only serves as an OVERLAPPED that matches no request.
        OVERLAPPED other{};
        // Port 2, a GET_DESCRIPTOR whose wValue high byte asks for a string descriptor (type 3);
        // 20 bytes are the 12-byte block and 8 bytes of room.
        std::vector<uint8_t> io = {2, 0, 0, 0, 0x80, 0x06, 0x89, 0x03, 0x09, 0x04, 8, 0};
        io.resize(20);
        DWORD n = 0;
        // On an overlapped handle with a silent device the call returns FALSE with
        // ERROR_IO_PENDING.
        ASSERT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(), 20,
                                     io.data(), 20, &n, &ov));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        // Without this wait the cancels below could catch the request before the hub hands it on,
        // a different path from the one tested.
        while (tablet.waitingTransfers() == 0) // the hub has passed it on
            Sleep(1);
        // Still pending, so the event is not set.
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        // Neither another OVERLAPPED's cancel nor another thread's reaches it.
        EXPECT_FALSE(CancelIoEx(hub, &other));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        // CancelIo cancels only I/O the calling thread started; from another thread it succeeds
        // and leaves this request pending.
        std::thread([&] { EXPECT_TRUE(CancelIo(hub)); }).join();
        // Draining runs any completion already queued, so a cancel that did reach the request
        // would show in the next check.
        completions.drain();
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
        // The cancelled request completes later, on the machine's completion thread.
        completions.hold(true);
        // With the completion thread held, either call only queues the completion, so the request
        // must still read as incomplete until hold(false).
        if (byClose)
            CloseHandle(hub);
        else
            EXPECT_TRUE(CancelIo(hub));
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        completions.hold(false);
        // Releasing the thread lets the queued completion set the event.
        EXPECT_EQ(WaitForSingleObject(event, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
        // Internal is pointer-sized; its low 32 bits hold the request's NTSTATUS.
        EXPECT_EQ(static_cast<NTSTATUS>(static_cast<uint32_t>(ov.Internal)), STATUS_CANCELLED);
        // GetOverlappedResult needs an open handle, so it is checked only in the CancelIo round,
        // which closes the hub afterwards.
        if (!byClose) {
            EXPECT_FALSE(GetOverlappedResult(hub, &ov, &n, FALSE));
            // STATUS_CANCELLED reaches the caller as ERROR_OPERATION_ABORTED.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            CloseHandle(hub);
        }
        CloseHandle(event);
        // The device answers after all: nothing is written to the caller's buffer any more.
        const std::vector<uint8_t> before = io;
        // The tablet now answers the transfer it was holding.
        tablet.setUnresponsive(false);
        // Waits until the tablet has answered; the extra Sleep(5) gives a late copy into io time
        // to show.
        while (tablet.waitingTransfers() != 0)
            Sleep(1);
        Sleep(5);
        EXPECT_EQ(io, before);
        EXPECT_TRUE(tablet.driverMode()) << "the request did reach the tablet";
    }
}

// A field of a packed record, read by value.
template <class T> T value(T field) {
    return field;
}

// A request and its answer in one buffer, as the USB IOCTLs take them.
template <class Record> bool ask(HANDLE h, DWORD code, Record& record, DWORD* n) {
    // Both buffers are the whole record, so n is at most sizeof record; on FALSE the caller reads
    // the error from GetLastError.
    return DeviceIoControl(h, code, &record, sizeof record, &record, sizeof record, n, nullptr) != FALSE;
}

// Each system power state maps to fixed controller and root hub states; the four wake fields and
// the last sleep state are the same for all six, while CanWakeup and IsPowered follow the case.
TEST_F(UsbStandIn, ControllerGivesItsPowerMapAndInformation) {
    HANDLE controller = openController();
    ASSERT_NE(controller, INVALID_HANDLE_VALUE);
    struct PowerCase {
        WDMUSB_POWER_STATE system;
        WDMUSB_POWER_STATE hostController;
        WDMUSB_POWER_STATE rootHub;
        BOOLEAN canWakeUp;
        BOOLEAN powered;
    };
    // Sleeping 1 to 3 put the controller in D3 and the root hub in D2 with wake-up; hibernate and
    // shutdown put both in D3, unpowered.
    const PowerCase map[] = {
        {WdmUsbPowerSystemWorking, WdmUsbPowerDeviceD0, WdmUsbPowerDeviceD0, FALSE, TRUE},
        {WdmUsbPowerSystemSleeping1, WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},
        {WdmUsbPowerSystemSleeping2, WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},
        {WdmUsbPowerSystemSleeping3, WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD2, TRUE, TRUE},
        {WdmUsbPowerSystemHibernate, WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD3, FALSE, FALSE},
        {WdmUsbPowerSystemShutdown, WdmUsbPowerDeviceD3, WdmUsbPowerDeviceD3, FALSE, FALSE},
    };
    for (const PowerCase& c : map) {
        SCOPED_TRACE(c.system);
        USBUSER_POWER_INFO_REQUEST request{};
        // The header names the request and the record's size; the answer is written into the same
        // record.
        request.Header.UsbUserRequest = USBUSER_GET_POWER_STATE_MAP;
        request.Header.RequestBufferLength = sizeof request;
        request.PowerInformation.SystemState = c.system;
        DWORD n = 0;
        ASSERT_TRUE(ask(controller, IOCTL_USB_USER_REQUEST, request, &n));
        // Success returns the whole record, and ActualBufferLength repeats its size.
        EXPECT_EQ(n, sizeof request);
        EXPECT_EQ(value(request.Header.UsbUserStatusCode), UsbUserSuccess);
        EXPECT_EQ(value(request.Header.ActualBufferLength), sizeof request);
        const USB_POWER_INFO& p = request.PowerInformation;
        EXPECT_EQ(value(p.SystemState), c.system);
        EXPECT_EQ(value(p.HcDevicePowerState), c.hostController);
        EXPECT_EQ(value(p.RhDevicePowerState), c.rootHub);
        EXPECT_EQ(value(p.HcDeviceWake), WdmUsbPowerDeviceD3);
        EXPECT_EQ(value(p.HcSystemWake), WdmUsbPowerSystemSleeping3);
        EXPECT_EQ(value(p.RhDeviceWake), WdmUsbPowerDeviceD2);
        EXPECT_EQ(value(p.RhSystemWake), WdmUsbPowerSystemSleeping3);
        EXPECT_EQ(value(p.LastSystemSleepState), WdmUsbPowerSystemUnspecified);
        EXPECT_EQ(value(p.CanWakeup), c.canWakeUp);
        EXPECT_EQ(value(p.IsPowered), c.powered);
    }

    // Vendor, device and revision match the id string passed to addHostController, and the root
    // ports its port count of 2.
    USBUSER_CONTROLLER_INFO_0 info{};
    info.Header.UsbUserRequest = USBUSER_GET_CONTROLLER_INFO_0;
    info.Header.RequestBufferLength = sizeof info;
    DWORD n = 0;
    ASSERT_TRUE(ask(controller, IOCTL_USB_USER_REQUEST, info, &n));
    EXPECT_EQ(n, sizeof info);
    EXPECT_EQ(value(info.Header.UsbUserStatusCode), UsbUserSuccess);
    EXPECT_EQ(value(info.Info0.PciVendorId), 0x8086u);
    EXPECT_EQ(value(info.Info0.PciDeviceId), 0xA36Du);
    EXPECT_EQ(value(info.Info0.PciRevision), 0x10u);
    EXPECT_EQ(value(info.Info0.NumberOfRootPorts), 2u);
    EXPECT_EQ(value(info.Info0.ControllerFlavor), USB_HcGeneric);
    EXPECT_EQ(value(info.Info0.HcFeatureFlags), 0x2u); // selective suspend

    // What is wrong with a request is told in the header; the I/O succeeds.
    struct HeaderCase {
        const char* name;
        ULONG request;
        ULONG bufferLength; // the header's RequestBufferLength
        WDMUSB_POWER_STATE state;
        USB_USER_ERROR_CODE status;
    };
    // A whole power request's size, from which the length cases step one byte either way.
    const ULONG full = sizeof(USBUSER_POWER_INFO_REQUEST);
    // Header-only and one-byte-short lengths are too small; a length one past the buffer
    // DeviceIoControl gets is a bad header; device states and values outside working to shutdown
    // are bad parameters.
    const HeaderCase errors[] = {
        {"unknown request", 0x99, full, WdmUsbPowerSystemWorking, UsbUserInvalidRequestCode},
        {"room for the header only", USBUSER_GET_POWER_STATE_MAP, sizeof(USBUSER_REQUEST_HEADER),
         WdmUsbPowerSystemWorking, UsbUserBufferTooSmall},
        {"one byte short", USBUSER_GET_POWER_STATE_MAP, full - 1, WdmUsbPowerSystemWorking,
         UsbUserBufferTooSmall},
        {"more than the buffer", USBUSER_GET_POWER_STATE_MAP, full + 1, WdmUsbPowerSystemWorking,
         UsbUserInvalidHeaderParameter},
        {"a device state", USBUSER_GET_POWER_STATE_MAP, full, WdmUsbPowerDeviceD0, UsbUserInvalidParameter},
        {"below the working state", USBUSER_GET_POWER_STATE_MAP, full, WdmUsbPowerSystemUnspecified,
         UsbUserInvalidParameter},
        {"past shutdown", USBUSER_GET_POWER_STATE_MAP, full,
         static_cast<WDMUSB_POWER_STATE>(WdmUsbPowerSystemShutdown + 1), UsbUserInvalidParameter},
    };
    for (const HeaderCase& c : errors) {
        SCOPED_TRACE(c.name);
        USBUSER_POWER_INFO_REQUEST request{};
        request.Header.UsbUserRequest = c.request;
        request.Header.RequestBufferLength = c.bufferLength;
        request.PowerInformation.SystemState = c.state;
        // ask passes the whole record, so the I/O itself succeeds and only the header tells the
        // fault.
        ASSERT_TRUE(ask(controller, IOCTL_USB_USER_REQUEST, request, &n));
        // On every header fault only the header comes back.
        EXPECT_EQ(n, sizeof(USBUSER_REQUEST_HEADER));
        EXPECT_EQ(value(request.Header.UsbUserStatusCode), c.status);
        // request{} zeroed the record and WdmUsbPowerNotMapped is the enum's zero, so this shows
        // the body was not written.
        EXPECT_EQ(value(request.PowerInformation.HcDevicePowerState), WdmUsbPowerNotMapped)
            << "left as it was";
    }
    // Smaller than a header, the request cannot even be read, and DeviceIoControl itself fails,
    // unlike the header faults above.
    USBUSER_REQUEST_HEADER header{};
    EXPECT_FALSE(DeviceIoControl(controller, IOCTL_USB_USER_REQUEST, &header, sizeof header - 1, &header,
                                 sizeof header - 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    CloseHandle(controller);
}

// A root hub of eight ports (two bytes per port mask), and an external
// USB 2.0 hub of four on one of its ports.
TEST_F(UsbStandIn, HubsDescribeThemselves) {
    // A second controller whose root hub has eight ports; the four-port external hub goes on its
    // port 5.
    const int second = tree.addHostController("PCI\\VEN_1022&DEV_149C&SUBSYS_7C561462&REV_00", 8);
    const int external = tree.addHub(second, 5, 4);
    struct Case {
        int hub;
        USB_HUB_TYPE type;
        UCHAR ports;
        UCHAR descriptorLength;
        bool busPowered;
        ULONG capabilities;
    };
    // A hub descriptor is 7 bytes plus a DeviceRemovable mask and a PortPwrCtrlMask of equal size;
    // bit 0 of each is reserved, so two ports need one byte per mask (length 9) and eight ports
    // need nine bits, two bytes per mask (length 11).
    const Case cases[] = {
        // High speed, multiple TTs, root.
        {root, UsbRootHub, 2, 9, false, 0x1F},
        {second, UsbRootHub, 8, 11, false, 0x1F},
        // High speed, bus-powered.
        {external, Usb20Hub, 4, 9, true, 0x43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hub);
        HANDLE hub = openHubNumber(c.hub);
        ASSERT_NE(hub, INVALID_HANDLE_VALUE);
        // Worked: length 9 gives (9 - 7) / 2 = 1 byte per mask, length 11 gives 2.
        const size_t maskBytes = (c.descriptorLength - 7) / 2;
        auto checkDescriptor = [&](const USB_HUB_DESCRIPTOR& d) {
            EXPECT_EQ(d.bDescriptorLength, c.descriptorLength);
            EXPECT_EQ(d.bDescriptorType, 0x29);
            EXPECT_EQ(d.bNumberOfPorts, c.ports);
            EXPECT_EQ(value(d.wHubCharacteristics), 0x0009);
            // For length 9: byte 0 is 0x00, byte 1 is 0xFF, byte 2 is 0x00; for 11: bytes 0-1 are
            // 0x00, 2-3 are 0xFF, byte 4 is 0x00. The last byte lies past the descriptor and must
            // stay zero.
            for (size_t i = 0; i < 2 * maskBytes + 1; ++i)
                EXPECT_EQ(d.bRemoveAndPowerMask[i], i < maskBytes       ? 0x00
                                                    : i < 2 * maskBytes ? 0xFF
                                                                        : 0x00)
                    << "byte " << i << ": every device removable, every port power-controlled";
        };
        DWORD n = 0;
        USB_NODE_INFORMATION node{};
        ASSERT_TRUE(ask(hub, IOCTL_USB_GET_NODE_INFORMATION, node, &n));
        EXPECT_EQ(n, sizeof node);
        EXPECT_EQ(value(node.NodeType), UsbHub);
        // The same descriptor must come back through node information and through the EX hub
        // information.
        checkDescriptor(node.u.HubInformation.HubDescriptor);
        EXPECT_EQ(node.u.HubInformation.HubIsBusPowered != FALSE, c.busPowered);

        USB_HUB_INFORMATION_EX info{};
        ASSERT_TRUE(ask(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, info, &n));
        EXPECT_EQ(n, sizeof info);
        // Root hubs report UsbRootHub and the external hub Usb20Hub.
        EXPECT_EQ(value(info.HubType), c.type);
        EXPECT_EQ(value(info.HighestPortNumber), c.ports);
        checkDescriptor(info.u.UsbHubDescriptor);

        USB_HUB_CAPABILITIES_EX caps{};
        ASSERT_TRUE(ask(hub, IOCTL_USB_GET_HUB_CAPABILITIES_EX, caps, &n));
        EXPECT_EQ(n, sizeof caps);
        EXPECT_EQ(value(caps.CapabilityFlags.ul), c.capabilities);

        // One byte short of the EX record fails with ERROR_INSUFFICIENT_BUFFER instead of a
        // partial answer.
        EXPECT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, &info, sizeof info - 1, &info,
                                     sizeof info - 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        CloseHandle(hub);
    }
}

// Both ports of the root hub give the same connector and protocol answers; the refusals below
// check port range, buffer size and the V2 Length.
TEST_F(UsbStandIn, PortsTellTheirConnectorAndProtocols) {
    HANDLE hub = openHub();
    ASSERT_NE(hub, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    for (ULONG port : {1u, 2u}) {
        SCOPED_TRACE(port);
        USB_PORT_CONNECTOR_PROPERTIES connector{};
        // The port asked for, which the answer echoes back.
        connector.ConnectionIndex = port;
        ASSERT_TRUE(ask(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, connector, &n));
        EXPECT_EQ(n, sizeof connector);
        EXPECT_EQ(value(connector.ConnectionIndex), port);
        EXPECT_EQ(value(connector.ActualLength), sizeof connector) << "no companion hub name";
        EXPECT_EQ(value(connector.UsbPortProperties.ul), 1u) << "user-connectable only";
        EXPECT_EQ(value(connector.CompanionIndex), 0);
        EXPECT_EQ(value(connector.CompanionPortNumber), 0);
        EXPECT_EQ(value(connector.CompanionHubSymbolicLinkName[0]), static_cast<WCHAR>(0));

        USB_NODE_CONNECTION_INFORMATION_EX_V2 v2{};
        v2.ConnectionIndex = port;
        // V2 needs Length set to the record size; the caller's Usb300 bit says what it supports,
        // and the answer replaces the field with the port's own protocols.
        v2.Length = sizeof v2;
        v2.SupportedUsbProtocols.Usb300 = 1;
        ASSERT_TRUE(ask(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, v2, &n));
        EXPECT_EQ(n, sizeof v2);
        EXPECT_EQ(value(v2.ConnectionIndex), port);
        EXPECT_EQ(value(v2.Length), sizeof v2);
        EXPECT_EQ(value(v2.SupportedUsbProtocols.ul), 0x3u) << "USB 1.1 and 2.0";
        EXPECT_EQ(value(v2.Flags.ul), 0u) << "nothing at SuperSpeed";
    }

    struct Case {
        const char* name;
        DWORD code;
        ULONG port;
        ULONG length; // the V2 record's Length
        DWORD size;   // of both buffers
        DWORD error;
    };
    // Both record sizes are named so the cases can go one byte below them.
    const DWORD connectorSize = sizeof(USB_PORT_CONNECTOR_PROPERTIES);
    const DWORD v2Size = sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2);
    // Ports count from 1, so 0 and 3 are out of range on a two-port hub; a buffer one byte short
    // fails as insufficient, while a V2 Length one short fails as a bad parameter although the
    // buffer is full size.
    const Case refused[] = {
        {"connector of port 0", IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, 0, 0, connectorSize,
         ERROR_INVALID_PARAMETER},
        {"connector of port 3", IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, 3, 0, connectorSize,
         ERROR_INVALID_PARAMETER},
        {"connector, short buffer", IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, 1, 0, connectorSize - 1,
         ERROR_INSUFFICIENT_BUFFER},
        {"V2 of port 3", IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, 3, v2Size, v2Size,
         ERROR_INVALID_PARAMETER},
        {"V2, Length short", IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, 1, v2Size - 1, v2Size,
         ERROR_INVALID_PARAMETER},
        {"V2, short buffer", IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, 1, v2Size, v2Size - 1,
         ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // 64 zeroed bytes exceed both records; only the first c.size bytes are passed. The port
        // goes at offset 0 and c.length at offset 4, where V2 keeps its Length.
        std::vector<uint8_t> io(64);
        std::memcpy(io.data(), &c.port, sizeof c.port);
        std::memcpy(io.data() + 4, &c.length, sizeof c.length);
        EXPECT_FALSE(DeviceIoControl(hub, c.code, io.data(), c.size, io.data(), c.size, &n, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
    CloseHandle(hub);
}

// The open-pipe count comes from the device on the port, while the listed pipes are cut to the
// room the caller's buffer has.
TEST_F(UsbStandIn, ConnectionInformationListsTheOpenPipes) {
    // An external four-port hub on port 1 of a second controller, so that port shows a hub and the
    // hub's port 1 shows nothing.
    const int second = tree.addHostController("PCI\\VEN_1022&DEV_149C&SUBSYS_7C561462&REV_00", 2);
    const int external = tree.addHub(second, 1, 4);
    struct Case {
        int hub;
        ULONG port;
        ULONG pipes;
        UCHAR maxPacket;
        UCHAR interval;
    };
    const Case cases[] = {
        {root, 2, 1, machine::Tablet::kMaxPacketSize, 2}, // the tablet's interrupt-in pipe
        {root, 1, 1, 8, 4},                               // the touch screen's
        {second, 1, 1, 1, 12},                            // the external hub's status-change pipe
        {external, 1, 0, 0, 0},                           // nothing connected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hub) + " port " + std::to_string(c.port));
        HANDLE hub = openHubNumber(c.hub);
        ASSERT_NE(hub, INVALID_HANDLE_VALUE);
        // Room 0 checks the count with no list, 1 holds one pipe, 30 far more than any device here
        // has.
        for (DWORD room : {0u, 1u, 30u}) { // pipes the buffer has room for
            SCOPED_TRACE(room);
            const DWORD size =
                static_cast<DWORD>(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + room * sizeof(USB_PIPE_INFO));
            std::vector<uint8_t> buffer(size);
            auto* info = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data());
            info->ConnectionIndex = c.port;
            DWORD n = 0;
            ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info, size, info,
                                        size, &n, nullptr));
            // Worked: with one pipe, room 0 lists 0 and n is sizeof *info; room 1 or 30 lists 1
            // and n grows by one USB_PIPE_INFO.
            const ULONG listed = room < c.pipes ? room : c.pipes;
            EXPECT_EQ(n, sizeof *info + listed * sizeof(USB_PIPE_INFO));
            EXPECT_EQ(value(info->NumberOfOpenPipes), c.pipes);
            // In these cases a device is connected exactly when it has an open pipe.
            EXPECT_EQ(value(info->ConnectionStatus), c.pipes > 0 ? DeviceConnected : NoDeviceConnected);
            if (listed == 0)
                continue;
            // Copied out because the pipe array follows a packed record and may be misaligned for
            // USB_PIPE_INFO.
            USB_PIPE_INFO pipe;
            std::memcpy(&pipe, buffer.data() + sizeof *info, sizeof pipe);
            EXPECT_EQ(pipe.EndpointDescriptor.bLength, 7);
            EXPECT_EQ(pipe.EndpointDescriptor.bDescriptorType, USB_ENDPOINT_DESCRIPTOR_TYPE);
            EXPECT_EQ(pipe.EndpointDescriptor.bEndpointAddress, 0x81);
            EXPECT_EQ(pipe.EndpointDescriptor.bmAttributes, 0x03); // interrupt
            EXPECT_EQ(value(pipe.EndpointDescriptor.wMaxPacketSize), c.maxPacket);
            EXPECT_EQ(pipe.EndpointDescriptor.bInterval, c.interval);
        }
        CloseHandle(hub);
    }
}

// A GET_DESCRIPTOR to the device on a port, through its hub: the request
// block and the data after it.
struct DescriptorAnswer {
    // Whether DeviceIoControl succeeded.
    bool ok;
    // GetLastError on failure, 0 on success.
    DWORD error;
    // Only the answer after the 12-byte request block, as many bytes as the returned count allows.
    std::vector<uint8_t> data;
};

// Builds a USB_DESCRIPTOR_REQUEST: the 4-byte port, then a standard GET_DESCRIPTOR setup packet
// (0x80 device-to-host, request 6) whose wValue has the index in its low byte and the type in its
// high byte, wIndex 0 and wLength low byte first.
DescriptorAnswer getDescriptor(HANDLE hub, ULONG port, UCHAR type, UCHAR index, USHORT length) {
    std::vector<uint8_t> io = {0,
                               0,
                               0,
                               0,
                               0x80,
                               0x06,
                               index,
                               type,
                               0,
                               0,
                               static_cast<uint8_t>(length & 0xFF),
                               static_cast<uint8_t>(length >> 8)};
    // Overwrites the four zero placeholders with the port number as a ULONG.
    std::memcpy(io.data(), &port, sizeof port);
    // Room after the block for exactly length bytes, so the device is offered no more than was
    // asked.
    io.resize(12 + length);
    DWORD n = 0;
    DescriptorAnswer a;
    a.ok = DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(),
                           static_cast<DWORD>(io.size()), io.data(), static_cast<DWORD>(io.size()), &n,
                           nullptr) != FALSE;
    a.error = a.ok ? 0 : GetLastError();
    // n counts the block too, so data is n - 12 bytes; a device that returns less than asked, as a
    // 25-byte configuration for a 255-byte request, gives the shorter answer.
    if (a.ok)
        a.data.assign(io.begin() + 12, io.begin() + n);
    return a;
}

TEST_F(UsbStandIn, HubsGiveTheConfigurationTheySetUp) {
    const int second = tree.addHostController("PCI\\VEN_1022&DEV_149C&SUBSYS_7C561462&REV_00", 2);
    tree.addHub(second, 1, 4);
    using Bytes = std::vector<uint8_t>;
    struct Case {
        int hub;
        ULONG port;
        Bytes configuration;
    };
    // wTotalLength 25 is 9 configuration + 9 interface + 7 endpoint bytes; the endpoints' packet
    // sizes and intervals match the pipe cases of the open-pipes test.
    const Case cases[] = {
        // Configuration 1 of one interface, bus-powered with remote wake-up,
        // 100 mA; the interface (HID, one endpoint) and its interrupt-in endpoint.
        {root, 2, {9, 2, 25, 0, 1, 1, 0, 0xA0, 50, 9, 4, 0, 0, 1, 3, 0, 0, 0, 7, 5, 0x81, 3, 64, 0, 2}},
        {root, 1, {9, 2, 25, 0, 1, 1, 0, 0xA0, 50, 9, 4, 0, 0, 1, 3, 0, 0, 0, 7, 5, 0x81, 3, 8, 0, 4}},
        // A hub: the hub class and its status-change endpoint.
        {second, 1, {9, 2, 25, 0, 1, 1, 0, 0xA0, 50, 9, 4, 0, 0, 1, 9, 0, 0, 0, 7, 5, 0x81, 3, 1, 0, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hub) + " port " + std::to_string(c.port));
        HANDLE hub = openHubNumber(c.hub);
        ASSERT_NE(hub, INVALID_HANDLE_VALUE);
        // The configuration descriptor alone first, then all of it.
        DescriptorAnswer head = getDescriptor(hub, c.port, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 9);
        // Prints the Win32 error when the request fails.
        ASSERT_TRUE(head.ok) << head.error;
        EXPECT_EQ(head.data, Bytes(c.configuration.begin(), c.configuration.begin() + 9));
        // Asking for 255 returns only wTotalLength bytes, so the whole 25-byte configuration comes
        // back.
        DescriptorAnswer all = getDescriptor(hub, c.port, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 255);
        ASSERT_TRUE(all.ok) << all.error;
        EXPECT_EQ(all.data, c.configuration);
        // There is no second configuration.
        DescriptorAnswer other = getDescriptor(hub, c.port, USB_CONFIGURATION_DESCRIPTOR_TYPE, 1, 9);
        EXPECT_FALSE(other.ok);
        // A missing configuration fails as a stall, ERROR_GEN_FAILURE.
        EXPECT_EQ(other.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
        CloseHandle(hub);
    }

    // A hub on a port gives its device descriptor; it has no strings.
    HANDLE hub = openHubNumber(second);
    // Byte 4 of the answer is device class 9, a hub.
    DescriptorAnswer device = getDescriptor(hub, 1, USB_DEVICE_DESCRIPTOR_TYPE, 0, 18);
    ASSERT_TRUE(device.ok);
    EXPECT_EQ(device.data, (Bytes{18, 1, 0, 2, 9, 0, 1, 64, 0xE3, 0x05, 0x10, 0x06, 1, 0, 0, 0, 0, 1}));
    // String descriptor 0 fails as a stall.
    EXPECT_EQ(getDescriptor(hub, 1, USB_STRING_DESCRIPTOR_TYPE, 0, 4).error,
              static_cast<DWORD>(ERROR_GEN_FAILURE));
    CloseHandle(hub);

    // On an overlapped handle it completes through the OVERLAPPED, as any
    // other (pending, unless the hub was done before the call returned).
    hub = openHub(FILE_FLAG_OVERLAPPED);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = event;
    std::vector<uint8_t> io = {2, 0, 0, 0, 0x80, 0x06, 0, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, 9, 0};
    io.resize(12 + 9);
    DWORD n = 0;
    // 21 bytes: the 12-byte block and 9 bytes of room.
    const BOOL done = DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(), 21,
                                      io.data(), 21, &n, &ov);
    // Either outcome counts: the hub may finish before DeviceIoControl returns.
    EXPECT_TRUE(done || GetLastError() == ERROR_IO_PENDING) << GetLastError();
    // Waiting TRUE blocks until the request is done, using the event in ov.
    ASSERT_TRUE(GetOverlappedResult(hub, &ov, &n, TRUE));
    EXPECT_EQ(n, 21u);
    // io[14] is the low byte of wTotalLength, 25.
    EXPECT_EQ(io[12 + 2], 25);
    CloseHandle(event);
    CloseHandle(hub);

    // Refused, the request fails as a stall.
    tree.refuse(machine::UsbTree::Request::ConfigurationDescriptor);
    hub = openHub();
    DescriptorAnswer stalled = getDescriptor(hub, 2, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 9);
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(stalled.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_TRUE(getDescriptor(hub, 2, USB_DEVICE_DESCRIPTOR_TYPE, 0, 18).ok) << "only the configuration";
    CloseHandle(hub);
}

// Each request a test has the tree refuse fails as unknown to its driver,
// and is answered until then.
TEST_F(UsbStandIn, ARefusedRequestFailsAsAnUnknownOne) {
    using Request = machine::UsbTree::Request;
    struct Case {
        Request request;
        bool toController;
        DWORD code;
        std::vector<uint8_t> io;
    };
    // Builds a USBUSER request: the request code at offset 0, RequestBufferLength at offset 8
    // after the status code, and for the power map the working state as the first field after the
    // header.
    auto user = [](ULONG request, ULONG size) {
        std::vector<uint8_t> io(size);
        std::memcpy(io.data(), &request, sizeof request);
        std::memcpy(io.data() + 8, &size, sizeof size);
        if (request == USBUSER_GET_POWER_STATE_MAP) {
            const ULONG working = WdmUsbPowerSystemWorking;
            std::memcpy(io.data() + sizeof(USBUSER_REQUEST_HEADER), &working, sizeof working);
        }
        return io;
    };
    // A record for port 1, with length at offset 4 where V2 keeps its Length; the connector case
    // leaves it 0.
    auto port1 = [](size_t size, ULONG length = 0) {
        std::vector<uint8_t> io(size);
        io[0] = 1;
        std::memcpy(io.data() + 4, &length, sizeof length);
        return io;
    };
    // Each case names the tree request that covers it and whether it goes to the controller or to
    // the root hub.
    const Case cases[] = {
        {Request::PowerStateMap, true, IOCTL_USB_USER_REQUEST,
         user(USBUSER_GET_POWER_STATE_MAP, sizeof(USBUSER_POWER_INFO_REQUEST))},
        {Request::ControllerInfo, true, IOCTL_USB_USER_REQUEST,
         user(USBUSER_GET_CONTROLLER_INFO_0, sizeof(USBUSER_CONTROLLER_INFO_0))},
        {Request::HubInformationEx, false, IOCTL_USB_GET_HUB_INFORMATION_EX,
         std::vector<uint8_t>(sizeof(USB_HUB_INFORMATION_EX))},
        {Request::HubCapabilitiesEx, false, IOCTL_USB_GET_HUB_CAPABILITIES_EX,
         std::vector<uint8_t>(sizeof(USB_HUB_CAPABILITIES_EX))},
        {Request::PortConnectorProperties, false, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES,
         port1(sizeof(USB_PORT_CONNECTOR_PROPERTIES))},
        {Request::ConnectionInformationV2, false, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2,
         port1(sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2), sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        HANDLE h = c.toController ? openController() : openHub();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::vector<uint8_t> io = c.io;
        DWORD n = 0;
        // Before the refusal the request is answered in full, n being the record's size.
        EXPECT_TRUE(DeviceIoControl(h, c.code, io.data(), static_cast<DWORD>(io.size()), io.data(),
                                    static_cast<DWORD>(io.size()), &n, nullptr));
        EXPECT_EQ(n, io.size());
        // From here the same bytes fail with ERROR_INVALID_FUNCTION.
        tree.refuse(c.request);
        io = c.io;
        EXPECT_FALSE(DeviceIoControl(h, c.code, io.data(), static_cast<DWORD>(io.size()), io.data(),
                                     static_cast<DWORD>(io.size()), &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
        EXPECT_EQ(io, c.io) << "nothing written";
        CloseHandle(h);
    }
}

// A test's rewrite of an answer reaches the caller as a driver would give it:
// the status, the bytes written and the count reported, all within the
// caller's buffer, for requests answered at once and later alike. The
// rewrite is told which hub and port were asked.
TEST_F(UsbStandIn, ARewrittenAnswerReachesTheCallerWithinItsBuffer) {
    using Request = machine::UsbTree::Request;
    using Answer = machine::UsbTree::Answer;
    // returned is the count n must hold; start is what the buffer must begin with.
    struct Case {
        const char* name;
        std::function<void(Answer&)> rewrite;
        bool ok;
        DWORD error;
        DWORD returned;
        std::vector<uint8_t> start; // of the buffer
    };
    // The caller's buffer size for every case.
    const DWORD size = sizeof(USB_HUB_INFORMATION_EX);
    // A count below the bytes written reports 2 while all 4 bytes land; 4096 bytes counted as
    // 100000 are cut to the buffer and the count to size; a status turned to failure reports 0
    // bytes and the mapped Win32 error.
    const Case cases[] = {
        {"fewer counted than written",
         [](Answer& a) {
             a.bytes = {1, 2, 3, 4};
             a.returned = 2;
         },
         true,
         0,
         2,
         {1, 2, 3, 4}},
        {"more than the buffer holds",
         [](Answer& a) {
             a.bytes.assign(4096, 0xAB);
             a.returned = 100000;
         },
         true,
         0,
         size,
         {0xAB, 0xAB}},
        {"success turned into a failure",
         [](Answer& a) { a.status = STATUS_INVALID_PARAMETER; },
         false,
         ERROR_INVALID_PARAMETER,
         0,
         {}},
    };
    HANDLE hub = openHub();
    ASSERT_NE(hub, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.rewrite(Request::HubInformationEx, c.rewrite);
        std::vector<uint8_t> io(size + 16, 0xEE); // 16 bytes past the buffer given
        // 12345 so the check shows n was set even on failure, to 0.
        DWORD n = 12345;
        EXPECT_EQ(DeviceIoControl(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, io.data(), size, io.data(), size, &n,
                                  nullptr) != FALSE,
                  c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(n, c.returned);
        // Only the case's leading bytes are compared; an empty start always matches.
        EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), io.begin()));
        EXPECT_EQ(std::vector<uint8_t>(io.begin() + size, io.end()), std::vector<uint8_t>(16, 0xEE))
            << "nothing past the buffer";
    }
    // nullptr removes the rewrite.
    tree.rewrite(Request::HubInformationEx, nullptr);
    std::vector<uint8_t> io(size);
    DWORD n = 0;
    EXPECT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, io.data(), size, io.data(), size, &n,
                                nullptr));
    EXPECT_EQ(n, size) << "the driver's own answer once the rewrite is removed";

    // A descriptor request, answered on a thread of the tree.
    int askedHub = 0;
    uint32_t askedPort = 0;
    // returned counts the 12-byte block too, so 12 + 3 leaves the caller 3 bytes of data; the hub
    // and port are read after getDescriptor returns.
    tree.rewrite(Request::ConfigurationDescriptor, [&](Answer& a) {
        askedHub = a.hub;
        askedPort = a.port;
        a.returned = 12 + 3;
    });
    const DescriptorAnswer answer = getDescriptor(hub, 2, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 9);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.data.size(), 3u);
    // The rewrite is told the fixture's root hub number and port 2.
    EXPECT_EQ(askedHub, root);
    EXPECT_EQ(askedPort, 2u);
    CloseHandle(hub);
}

// A property value rewritten as stored reaches SetupAPI's caller as it is:
// a string without its end is returned without it.
TEST_F(UsbStandIn, SetupApiReturnsAPropertyAsStored) {
    // The callback sees each stored property and may replace it; here only SPDRP_CLASS becomes
    // eight characters with no terminator.
    machine::rewriteDeviceProperties([](const std::string&, uint32_t property, std::string& value) {
        if (property == SPDRP_CLASS)
            value = "HIDClass"; // no terminator
    });
    HDEVINFO set =
        SetupDiGetClassDevsA(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // The first device of the present HID set, the touch screen's collection.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &info));
    char text[16];
    // Filled with 'Z' so the bytes written can be told from untouched ones.
    std::memset(text, 'Z', sizeof text);
    DWORD required = 0;
    EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_CLASS, nullptr,
                                                  reinterpret_cast<PBYTE>(text), sizeof text, &required));
    // The stored size, 8, with no terminator added.
    EXPECT_EQ(required, 8u);
    // Exactly 8 bytes written; the other 8 stay 'Z'.
    EXPECT_EQ(std::string(text, sizeof text), "HIDClassZZZZZZZZ");
    SetupDiDestroyDeviceInfoList(set);
    // Cleared because the rewrite is global, not part of the fixture.
    machine::rewriteDeviceProperties(nullptr);
}

// What a window procedure saw of WM_DEVICECHANGE, copied during the call.
struct Notification {
    // The thread that ran the window procedure.
    DWORD thread;
    WPARAM event;
    // dbcc_size as the record gave it.
    DWORD size;
    std::string name; // dbcc_name, narrowed
};
// Global because recordingProc is a plain function with no context; the test clears it before each
// round.
std::vector<Notification> notifications;
// Tells recordingProc whether lParam is an A or a W record.
bool wideRecords = false;

// Copies the record while the call lasts; every other message goes to DefWindowProcA.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DEVICECHANGE) {
        Notification n{GetCurrentThreadId(), wParam, 0, {}};
        if (wideRecords) {
            const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
            n.size = b->dbcc_size;
            // Each WCHAR is narrowed by a plain cast so the name compares with the narrow path.
            for (const WCHAR* c = b->dbcc_name; *c != 0; ++c)
                n.name.push_back(static_cast<char>(*c));
        } else {
            const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
            n.size = b->dbcc_size;
            n.name = b->dbcc_name;
        }
        notifications.push_back(n);
        // TRUE answers the device change.
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// WM_DEVICECHANGE is sent, not posted: the window procedure gets it when the
// window's thread next retrieves messages (whatever the filter), and no
// posted message carries it. A W registration gets wide records.
TEST_F(UsbStandIn, NotificationsAreSentToTheWindowsThread) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "UsbStandInNotify";
    // The window is created on the test's thread, so its notifications must come to this thread.
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "UsbStandInNotify", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // One round registers with the A function, one with the W; the same narrow filter record goes
    // to both.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "W" : "A");
        const std::string path = hid.interfacesOf(device).at(0).path;
        notifications.clear();
        wideRecords = wide;
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
        HDEVNOTIFY handle = wide ? RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)
                                 : RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        ASSERT_NE(handle, nullptr);
        // The unplug runs on another thread and is joined, so the notification can reach
        // recordingProc only through this thread's message retrieval.
        std::thread([&] { hid.unplug(device); }).join();
        EXPECT_TRUE(notifications.empty()) << "not before the window's thread retrieves messages";
        MSG msg;
        // PeekMessageA delivers pending sent messages before it looks at posted ones, whatever its
        // filter; it returns FALSE because nothing is posted, yet the removal is recorded by then.
        EXPECT_FALSE(PeekMessageA(&msg, window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE))
            << "none is posted";
        ASSERT_EQ(notifications.size(), 1u);
        // The procedure ran on the test's thread, not on the unplugging one.
        EXPECT_EQ(notifications[0].thread, GetCurrentThreadId());
        EXPECT_EQ(notifications[0].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
        EXPECT_EQ(notifications[0].name, path);
        const size_t unit = wide ? sizeof(WCHAR) : 1;
        const size_t nameAt = wide ? offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)
                                   : offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
        // Worked: for a path of n characters the A record is the name's offset plus n + 1 bytes,
        // the W record its name's offset plus 2 × (n + 1).
        EXPECT_EQ(notifications[0].size, nameAt + (path.size() + 1) * unit);
        ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
        // A peek with no filter delivers the arrival that plugIn sent.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(notifications.size(), 2u);
        EXPECT_EQ(notifications[1].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
        // The arrival names the new device's path.
        EXPECT_EQ(notifications[1].name, hid.interfacesOf(device).at(0).path);
        EXPECT_TRUE(UnregisterDeviceNotification(handle));
        // A handle already unregistered is refused.
        EXPECT_FALSE(UnregisterDeviceNotification(handle));
    }
    // With both registrations gone, an unplug reaches recordingProc with nothing.
    notifications.clear();
    hid.unplug(device);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(notifications.empty()) << "unregistered";
    // Plugs the touch screen back in after the check.
    ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);

    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    // A filter of type DBT_DEVTYP_HANDLE makes registration return nullptr.
    filter.dbcc_devicetype = DBT_DEVTYP_HANDLE;
    EXPECT_EQ(RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    DestroyWindow(window);
}

} // namespace
