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

// The size SetupAPI tells a caller its answer needs, which a hostile or
// broken answer may state as anything a DWORD holds: an interface's detail
// (`property` 0), a registry property, or a device's instance ID (`property`
// 0). Only the size told changes; what the call copies, and when it finds
// the caller's buffer too small, follow the real answer.
enum class SetupSize { InterfaceDetail, Property, InstanceId };
using SizeRewrite =
    std::function<void(const std::string& instanceId, SetupSize what, uint32_t property, uint32_t& required)>;

// From now on every size told passes through `rewrite` (null: no longer).
void rewriteSetupSizes(SizeRewrite rewrite);
// `required` of the device's answer, passed through the rewrite if there is one.
void rewriteSetupSize(const std::string& instanceId, SetupSize what, uint32_t property, uint32_t& required);

} // namespace machine
