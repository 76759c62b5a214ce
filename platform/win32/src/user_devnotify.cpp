// Device-change notifications on the machine's HID bus: a registration for
// the HID interface class (or all classes) posts WM_DEVICECHANGE to its window
// for every collection that arrives or goes. The broadcast record that lParam
// points to belongs to the registration and stays valid until it is
// unregistered (the registration keeps the last kKeptBroadcasts of them).
#include "runtime.h"

#include <dbt.h>
#include <hidclass.h>
#include <machine/hid_bus.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr size_t kKeptBroadcasts = 64;

struct Registration {
    HWND window = nullptr;
    GUID classGuid{};
    bool allClasses = false;
    machine::HidBus* bus = nullptr;
    int cookie = 0;
    std::mutex mutex;
    std::deque<std::vector<unsigned char>> broadcasts;
};

struct Registry {
    std::mutex mutex;
    std::map<HDEVNOTIFY, std::shared_ptr<Registration>> entries;
    uintptr_t next = 0x5000;
};

Registry& registry() {
    static auto* r = new Registry; // never destroyed: the bus may still call at exit
    return *r;
}

void deliver(const std::shared_ptr<Registration>& reg, const machine::HidInterfaceInfo& info, bool arrived) {
    if (!reg->allClasses && !IsEqualGUID(reg->classGuid, GUID_DEVINTERFACE_HID))
        return;
    const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + info.path.size() + 1;
    std::vector<unsigned char> bytes(size, 0);
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(bytes.data());
    b->dbcc_size = static_cast<DWORD>(size);
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b->dbcc_classguid = GUID_DEVINTERFACE_HID;
    std::memcpy(b->dbcc_name, info.path.c_str(), info.path.size() + 1);
    LPARAM lParam;
    {
        std::lock_guard<std::mutex> guard(reg->mutex);
        reg->broadcasts.push_back(std::move(bytes));
        if (reg->broadcasts.size() > kKeptBroadcasts)
            reg->broadcasts.pop_front();
        lParam = reinterpret_cast<LPARAM>(reg->broadcasts.back().data());
    }
    PostMessageA(reg->window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                 lParam);
}

} // namespace

extern "C" {

HDEVNOTIFY WINAPI RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
    if ((Flags & ~static_cast<DWORD>(DEVICE_NOTIFY_ALL_INTERFACE_CLASSES)) != DEVICE_NOTIFY_WINDOW_HANDLE)
        return win32rt::fail(ERROR_INVALID_PARAMETER,
                             static_cast<HDEVNOTIFY>(nullptr)); // window handles only
    HWND window = static_cast<HWND>(hRecipient);
    if (window == nullptr || !IsWindow(window))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<HDEVNOTIFY>(nullptr));
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(NotificationFilter);
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name))
        return win32rt::fail(ERROR_INVALID_DATA, static_cast<HDEVNOTIFY>(nullptr));
    machine::HidBus* bus = machine::hidBus();
    if (bus == nullptr)
        return win32rt::fail(ERROR_SERVICE_NOT_ACTIVE, static_cast<HDEVNOTIFY>(nullptr));
    auto reg = std::make_shared<Registration>();
    reg->window = window;
    reg->classGuid = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(NotificationFilter)->dbcc_classguid;
    reg->allClasses = (Flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    reg->bus = bus;
    std::weak_ptr<Registration> weak = reg;
    reg->cookie = bus->addListener([weak](const machine::HidInterfaceInfo& info, bool arrived) {
        if (auto r = weak.lock())
            deliver(r, info, arrived);
    });
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    HDEVNOTIFY handle = reinterpret_cast<HDEVNOTIFY>(r.next++);
    r.entries[handle] = reg;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
    return RegisterDeviceNotificationA(hRecipient, NotificationFilter, Flags);
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle) {
    std::shared_ptr<Registration> reg;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        auto it = r.entries.find(Handle);
        if (it == r.entries.end())
            return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
        reg = it->second;
        r.entries.erase(it);
    }
    if (machine::hidBus() == reg->bus)
        reg->bus->removeListener(reg->cookie);
    return TRUE;
}

} // extern "C"
