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
