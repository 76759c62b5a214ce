/*
 * Defines the service's worker hooks; appliedConfig hands its caller a shared pointer to the
 * published configuration.
 */
#include "deviceservice.h"

const char* const COMMAND_NOTIFICATION = "Command";

void DeviceService::postMessage(FXushort, const void*, FXint) {}
std::shared_ptr<const DigitizerConfig> DeviceService::appliedConfig() const { return publishedConfig_; }
void DeviceService::stopWorker() {}
