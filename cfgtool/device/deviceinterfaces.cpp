#include "deviceinterfaces.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "log.h"

namespace {

// Longest detail taken: a device path is a symbolic link name, which holds
// at most 32,767 UTF-16 characters (a UNICODE_STRING's 65,535 bytes); in an
// ANSI code page each is at most two bytes, and the path ends in a zero.
const size_t kMaxInterfaceDetail = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 2 * 32767 + 1;

} // namespace

SP_DEVICE_INTERFACE_DETAIL_DATA_A* readInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* itf,
                                                       SP_DEVINFO_DATA* device) {
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailA(set, itf, nullptr, 0, &required, nullptr);
    if (required > kMaxInterfaceDetail) {
        logMessage(LOG_ERROR, "OOPS at %s:%u\n", "deviceinterfaces", 1u);
        return nullptr;
    }
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return nullptr;
    // A byte more than asked for, always zero: the path ends within the record.
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::calloc(1, size_t{required} + 1));
    if (detail == nullptr)
        return nullptr;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (device != nullptr) {
        std::memset(device, 0, sizeof *device);
        device->cbSize = sizeof *device;
    }
    if (!SetupDiGetDeviceInterfaceDetailA(set, itf, detail, required, nullptr, device)) {
        std::free(detail);
        return nullptr;
    }
    return detail;
}

void forEachDeviceInterface(const GUID& interfaceClass,
                            const std::function<bool(HDEVINFO set, SP_DEVINFO_DATA& device, const char* path)>& visit) {
    HDEVINFO set = SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return;
    bool done = false;
    for (DWORD index = 0; !done; ++index) {
        SP_DEVICE_INTERFACE_DATA itf;
        std::memset(&itf, 0, sizeof itf);
        itf.cbSize = sizeof itf;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &itf))
            break;
        SP_DEVINFO_DATA device;
        SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail = readInterfaceDetail(set, &itf, &device);
        if (detail == nullptr)
            continue;
        done = visit(set, device, detail->DevicePath);
        std::free(detail);
    }
    SetupDiDestroyDeviceInfoList(set);
}
