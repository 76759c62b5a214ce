/*
 * Holds the hooks that tests use to rewrite device property values and the buffer sizes SetupAPI
 * reports. Each setter swaps in a shared, immutable copy under one mutex. Each caller takes its
 * own reference under that mutex and runs the hook outside it. A hook replaced while it runs
 * therefore stays alive until it returns.
 */
#include "machine/device_properties.h"

#include <memory>
#include <mutex>

namespace machine {
namespace {

std::mutex rewriteMutex;
std::shared_ptr<const PropertyRewrite> currentRewrite;
std::shared_ptr<const SizeRewrite> currentSizeRewrite;

} // namespace

void rewriteDeviceProperties(PropertyRewrite rewrite) {
    // An empty function clears the hook.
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

void rewriteSetupSizes(SizeRewrite rewrite) {
    auto next = rewrite ? std::make_shared<const SizeRewrite>(std::move(rewrite)) : nullptr;
    std::lock_guard<std::mutex> guard(rewriteMutex);
    currentSizeRewrite = std::move(next);
}

void rewriteSetupSize(const std::string& instanceId, SetupSize what, uint32_t property, uint32_t& required) {
    std::shared_ptr<const SizeRewrite> rewrite;
    {
        std::lock_guard<std::mutex> guard(rewriteMutex);
        rewrite = currentSizeRewrite;
    }
    if (rewrite)
        (*rewrite)(instanceId, what, property, required);
}

} // namespace machine
