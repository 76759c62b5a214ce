// Tests: the registry values of the machine's device properties, as SetupAPI
// reads them. A rewrite sees each value as stored (a REG_SZ with its
// terminating zero) and may make it anything a registry value can hold, a
// string without its terminator among them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace machine {

// `property` is an SPDRP_ code.
using PropertyRewrite =
    std::function<void(const std::string& instanceId, uint32_t property, std::string& value)>;

// From now on every property value read passes through `rewrite` (null: no longer).
void rewriteDeviceProperties(PropertyRewrite rewrite);
// `value` of the device's property, passed through the rewrite if there is one.
void rewriteDeviceProperty(const std::string& instanceId, uint32_t property, std::string& value);

} // namespace machine
