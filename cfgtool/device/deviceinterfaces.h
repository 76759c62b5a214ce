// Walking the present device interfaces of one interface class.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include <functional>

// Calls `visit` with the device information set, the interface's device and
// its device path, for each present interface of `interfaceClass`, until
// `visit` returns true. An interface whose details cannot be read is passed
// over.
void forEachDeviceInterface(const GUID& interfaceClass,
                            const std::function<bool(HDEVINFO set, SP_DEVINFO_DATA& device, const char* path)>& visit);

// An interface's detail, its device path ending within it, as a new block
// (free it with std::free); its device into `device` when that is not null.
// Null when the detail cannot be read, or when the size SetupAPI gives for
// it is one no detail has (logged as a failed step).
SP_DEVICE_INTERFACE_DETAIL_DATA_A* readInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* itf,
                                                       SP_DEVINFO_DATA* device);
