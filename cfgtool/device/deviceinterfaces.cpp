#include "deviceinterfaces.h"

#include <cstdlib>
#include <cstring>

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
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &itf, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
            continue;
        // A byte more than asked for, always zero: the path ends within the record.
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::calloc(1, required + 1));
        if (detail == nullptr)
            continue;
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device;
        std::memset(&device, 0, sizeof device);
        device.cbSize = sizeof device;
        if (SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, required, nullptr, &device))
            done = visit(set, device, detail->DevicePath);
        std::free(detail);
    }
    SetupDiDestroyDeviceInfoList(set);
}
