/*
 * Keeps the process's current HID bus in an atomic pointer; it is null when there is none.
 */
#include "machine/hid_bus.h"

#include <atomic>

namespace machine {
namespace {
std::atomic<HidBus*> currentBus{nullptr};
}

HidBus* hidBus() { return currentBus.load(); }
void setHidBus(HidBus* bus) { currentBus.store(bus); }

} // namespace machine
