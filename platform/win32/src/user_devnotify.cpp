// Device-change notifications on the machine's HID bus: a registration for
// the HID interface class (or all classes) sends WM_DEVICECHANGE to its
// window for every collection that arrives or goes, as the system does: the
// window procedure gets it when the window's thread next retrieves messages,
// and the broadcast record that lParam points to is valid only during that
// call. A registration made with RegisterDeviceNotificationW gets wide
// records (DEV_BROADCAST_DEVICEINTERFACE_W), one made with the A call narrow ones.
#include "runtime.h"
#include "user_internal.h"

#include <dbt.h>
#include <hidclass.h>
#include <machine/hid_bus.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Registration {
    HWND window = nullptr;
    GUID classGuid{};
    bool allClasses = false;
    bool wide = false;
    machine::HidBus* bus = nullptr;
    int cookie = 0;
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

// The broadcast record of `Header` (the A or W form) for an interface path.
template <class Header, class Char>
std::vector<unsigned char> broadcastRecord(const std::basic_string<Char>& name) {
    const size_t size = offsetof(Header, dbcc_name) + (name.size() + 1) * sizeof(Char);
    std::vector<unsigned char> bytes(size, 0);
    auto* b = reinterpret_cast<Header*>(bytes.data());
    b->dbcc_size = static_cast<DWORD>(size);
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b->dbcc_classguid = GUID_DEVINTERFACE_HID;
    std::memcpy(b->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(Char));
    return bytes;
}

void deliver(const std::shared_ptr<Registration>& reg, const machine::HidInterfaceInfo& info, bool arrived) {
    if (!reg->allClasses && !IsEqualGUID(reg->classGuid, GUID_DEVINTERFACE_HID))
        return;
    std::vector<unsigned char> record =
        reg->wide
            ? broadcastRecord<DEV_BROADCAST_DEVICEINTERFACE_W>(win32rt::wideFromNarrow(info.path.c_str()))
            : broadcastRecord<DEV_BROADCAST_DEVICEINTERFACE_A>(info.path);
    win32user::sendWithRecord(reg->window, WM_DEVICECHANGE,
                              arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, std::move(record));
}

HDEVNOTIFY registerNotification(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags, bool wide) {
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
    reg->wide = wide;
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

} // namespace

extern "C" {

HDEVNOTIFY WINAPI RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
    return registerNotification(hRecipient, NotificationFilter, Flags, false);
}

HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
    return registerNotification(hRecipient, NotificationFilter, Flags, true);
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
