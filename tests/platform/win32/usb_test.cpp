// The USB side of the Win32 stand-in on the machine's USB tree and HID
// class: the configuration manager's tree above a HID collection, SetupAPI
// for host controllers and hubs, the hub requests and their refusals, a
// descriptor request cancelled while its device does not answer, and device
// notifications.
#include <windows.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <hidclass.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <usbiodef.h>

#include <machine/hid_class.h>
#include <machine/hid_usb_stack.h>
#include <machine/io_completion.h>
#include <machine/tablet.h>
#include <machine/touchscreen.h>
#include <machine/usb_tree.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class UsbStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
        root = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 2);
        tree.attach(root, 1, touch);
        tree.attach(root, 2, tablet);
    }

    HANDLE openHub(DWORD flags = 0) {
        return CreateFileA(("\\\\.\\" + tree.hubName(root)).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    }

    machine::TouchScreen touch{1, "TS000009"};
    machine::Tablet tablet{machine::TabletModel::Digitizer15, "YV000009"};
    machine::HidClass hid;
    machine::UsbTree tree;
    int device = 0;
    int root = 0;
    machine::CompletionThread& completions = machine::CompletionThread::instance();
};

TEST_F(UsbStandIn, ParentsLeadFromTheCollectionToTheHostController) {
    DEVINST dn = 0;
    const std::string collection = hid.interfacesOf(device).at(0).instanceId;
    ASSERT_EQ(CM_Locate_DevNodeA(&dn, const_cast<char*>(collection.c_str()), 0),
              static_cast<CONFIGRET>(CR_SUCCESS));
    std::vector<std::string> chain;
    DEVINST parent = 0;
    while (CM_Get_Parent(&parent, dn, 0) == CR_SUCCESS) {
        char id[MAX_DEVICE_ID_LEN];
        ASSERT_EQ(CM_Get_Device_IDA(parent, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        chain.push_back(id);
        dn = parent;
    }
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], "USB\\VID_2FEB&PID_0C15\\TS000009");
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
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, i, &itf); ++i) {
        std::vector<char> buffer(512);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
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
    const machine::HidInterfaceInfo gone = hid.interfacesOf(device).at(0);
    using Listed = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), (Listed{{gone.path, true}}));
    EXPECT_EQ(hidInterfaces(0), (Listed{{gone.path, true}}));
    hid.unplug(device);
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), Listed{});
    EXPECT_EQ(hidInterfaces(0), (Listed{{gone.path, false}}));

    struct Case {
        std::string id;
        ULONG flags;
        CONFIGRET result;
    };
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
    const std::string back = hid.interfacesOf(device).at(0).path;
    EXPECT_EQ(hidInterfaces(DIGCF_PRESENT), (Listed{{back, true}}));
}

TEST_F(UsbStandIn, SetupApiListsControllersAndHubsWithTheirProperties) {
    struct Case {
        const GUID* guid;
        std::string pathStart;
        const char* setupClass;
    };
    for (const Case& c : {Case{&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, "\\\\?\\pci#ven_8086&dev_a36d", "USB"},
                          Case{&GUID_DEVINTERFACE_USB_HUB, "\\\\?\\" + tree.hubName(root), "USB"}}) {
        HDEVINFO set = SetupDiGetClassDevsA(c.guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA itf{};
        itf.cbSize = sizeof itf;
        ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 0, &itf));
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 1, &itf));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        itf.cbSize = sizeof itf;
        SetupDiEnumDeviceInterfaces(set, nullptr, c.guid, 0, &itf);
        std::vector<char> buffer(512);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, static_cast<DWORD>(buffer.size()),
                                                     nullptr, &info));
        EXPECT_EQ(std::string(detail->DevicePath).rfind(c.pathStart, 0), 0u) << detail->DevicePath;
        char text[256];
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_CLASS, nullptr,
                                                      reinterpret_cast<PBYTE>(text), sizeof text, nullptr));
        EXPECT_STREQ(text, c.setupClass);
        DWORD address = 99;
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(
            set, &info, SPDRP_ADDRESS, nullptr, reinterpret_cast<PBYTE>(&address), sizeof address, nullptr));
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_BUSNUMBER, nullptr,
                                                       reinterpret_cast<PBYTE>(&address), sizeof address,
                                                       nullptr));
        SetupDiDestroyDeviceInfoList(set);
    }
}

TEST_F(UsbStandIn, HubAnswersItsRequestsAndRefusesOthers) {
    HANDLE hub = openHub();
    ASSERT_NE(hub, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    USB_NODE_INFORMATION node{};
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof node, &node, sizeof node,
                                &n, nullptr));
    const UCHAR ports = node.u.HubInformation.HubDescriptor.bNumberOfPorts;
    EXPECT_EQ(ports, 2);

    std::vector<uint8_t> buffer(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + 64);
    auto* info = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data());
    info->ConnectionIndex = 1;
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info,
                                static_cast<DWORD>(buffer.size()), info, static_cast<DWORD>(buffer.size()),
                                &n, nullptr));
    // Packed fields are read by value.
    const USB_CONNECTION_STATUS status = info->ConnectionStatus;
    const USHORT product = info->DeviceDescriptor.idProduct;
    const BOOLEAN isHub = info->DeviceIsHub;
    EXPECT_EQ(status, DeviceConnected);
    EXPECT_EQ(product, 0x0C15);
    EXPECT_FALSE(isHub);

    // A name request answers its size first.
    USB_NODE_CONNECTION_DRIVERKEY_NAME small{};
    small.ConnectionIndex = 1;
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, &small, sizeof small,
                                &small, sizeof small, &n, nullptr));
    const ULONG actual = small.ActualLength;
    EXPECT_GT(actual, sizeof small);

    struct Case {
        DWORD code;
        std::vector<uint8_t> request;
        DWORD error;
    };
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
    io.resize(12 + 18);
    ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(),
                                static_cast<DWORD>(io.size()), io.data(), static_cast<DWORD>(io.size()), &n,
                                nullptr));
    EXPECT_EQ(n, 12u + 18u);
    EXPECT_EQ(io[12 + 10], 0x15);
    EXPECT_EQ(io[12 + 11], 0x0A);
    CloseHandle(hub);
    EXPECT_EQ(CreateFileA("\\\\.\\USB#NO_SUCH_HUB", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(UsbStandIn, CancelOrCloseEndsAPendingDescriptorRequest) {
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "CloseHandle" : "CancelIo");
        tablet.setUnresponsive(true);
        HANDLE hub = openHub(FILE_FLAG_OVERLAPPED);
        ASSERT_NE(hub, INVALID_HANDLE_VALUE);
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED ov{};
        ov.hEvent = event;
        OVERLAPPED other{};
        std::vector<uint8_t> io = {2, 0, 0, 0, 0x80, 0x06, 0x89, 0x03, 0x09, 0x04, 8, 0};
        io.resize(20);
        DWORD n = 0;
        ASSERT_FALSE(DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, io.data(), 20,
                                     io.data(), 20, &n, &ov));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        while (tablet.waitingTransfers() == 0) // the hub has passed it on
            Sleep(1);
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        // Neither another OVERLAPPED's cancel nor another thread's reaches it.
        EXPECT_FALSE(CancelIoEx(hub, &other));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        std::thread([&] { EXPECT_TRUE(CancelIo(hub)); }).join();
        completions.drain();
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
        // The cancelled request completes later, on the machine's completion thread.
        completions.hold(true);
        if (byClose)
            CloseHandle(hub);
        else
            EXPECT_TRUE(CancelIo(hub));
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        completions.hold(false);
        EXPECT_EQ(WaitForSingleObject(event, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(static_cast<NTSTATUS>(static_cast<uint32_t>(ov.Internal)), STATUS_CANCELLED);
        if (!byClose) {
            EXPECT_FALSE(GetOverlappedResult(hub, &ov, &n, FALSE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            CloseHandle(hub);
        }
        CloseHandle(event);
        // The device answers after all: nothing is written to the caller's buffer any more.
        const std::vector<uint8_t> before = io;
        tablet.setUnresponsive(false);
        while (tablet.waitingTransfers() != 0)
            Sleep(1);
        Sleep(5);
        EXPECT_EQ(io, before);
        EXPECT_TRUE(tablet.driverMode()) << "the request did reach the tablet";
    }
}

// What a window procedure saw of WM_DEVICECHANGE, copied during the call.
struct Notification {
    DWORD thread;
    WPARAM event;
    DWORD size;
    std::string name; // dbcc_name, narrowed
};
std::vector<Notification> notifications;
bool wideRecords = false;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DEVICECHANGE) {
        Notification n{GetCurrentThreadId(), wParam, 0, {}};
        if (wideRecords) {
            const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
            n.size = b->dbcc_size;
            for (const WCHAR* c = b->dbcc_name; *c != 0; ++c)
                n.name.push_back(static_cast<char>(*c));
        } else {
            const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
            n.size = b->dbcc_size;
            n.name = b->dbcc_name;
        }
        notifications.push_back(n);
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
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "UsbStandInNotify", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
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
        std::thread([&] { hid.unplug(device); }).join();
        EXPECT_TRUE(notifications.empty()) << "not before the window's thread retrieves messages";
        MSG msg;
        EXPECT_FALSE(PeekMessageA(&msg, window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE))
            << "none is posted";
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].thread, GetCurrentThreadId());
        EXPECT_EQ(notifications[0].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
        EXPECT_EQ(notifications[0].name, path);
        const size_t unit = wide ? sizeof(WCHAR) : 1;
        const size_t nameAt = wide ? offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)
                                   : offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
        EXPECT_EQ(notifications[0].size, nameAt + (path.size() + 1) * unit);
        ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(notifications.size(), 2u);
        EXPECT_EQ(notifications[1].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
        EXPECT_EQ(notifications[1].name, hid.interfacesOf(device).at(0).path);
        EXPECT_TRUE(UnregisterDeviceNotification(handle));
        EXPECT_FALSE(UnregisterDeviceNotification(handle));
    }
    notifications.clear();
    hid.unplug(device);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(notifications.empty()) << "unregistered";
    ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);

    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_HANDLE;
    EXPECT_EQ(RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    DestroyWindow(window);
}

} // namespace
