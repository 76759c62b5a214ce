#include "machine/device_properties.h"

#include <memory>
#include <mutex>

namespace machine {
namespace {

std::mutex rewriteMutex;
std::shared_ptr<const PropertyRewrite> currentRewrite;

} // namespace

void rewriteDeviceProperties(PropertyRewrite rewrite) {
    auto next = rewrite ? std::make_shared<const PropertyRewrite>(std::move(rewrite)) : nullptr;
    std::lock_guard<std::mutex> guard(rewriteMutex);
    currentRewrite = std::move(next);
}

void rewriteDeviceProperty(const std::string& instanceId, uint32_t property, std::string& value) {
    std::shared_ptr<const PropertyRewrite> rewrite;
    {
        std::lock_guard<std::mutex> guard(rewriteMutex);
        rewrite = currentRewrite;
    }
    if (rewrite)
        (*rewrite)(instanceId, property, value);
}

} // namespace machine
