/*
 * Defines the service's button and pen report handlers, pen state mapping and injection, and
 * display publication, all with bodies that act on none of their arguments.
 */
#include "deviceservice.h"

void DeviceService::handleButtonInput(const uint8_t*, int) {}
void DeviceService::handlePenReport(const uint8_t*, int) {}
void DeviceService::mapPenState(PenState&) {}
void DeviceService::injectPenReports(PenState&) {}
void DeviceService::sendAbsoluteMouseReport(const PenState&) {}
void DeviceService::publishSelectedDisplay(const DisplayInfo*) {}
