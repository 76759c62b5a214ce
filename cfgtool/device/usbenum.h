// The USB hub walk: the tree of host controllers, hubs and devices, the hub
// and port under the digitizer, and the driver-mode request that only the
// tablet's hub can carry (a GET_DESCRIPTOR of string 0x89 to enter, 0x90 to
// leave, sent to the tablet's port).
#pragma once

#include <windows.h>

#include <stdint.h>

struct HidEnumNode;
struct HidDeviceState;

enum UsbNodeKind {
    USB_NODE_HOST_CONTROLLER = 0,
    USB_NODE_ROOT_HUB = 1,
    USB_NODE_HUB = 2,
    USB_NODE_DEVICE = 3,
};

struct UsbDeviceProperties {
    char* instanceId;
    char* description;
    char* hardwareId;
    char* service;
    char* setupClass;
    char* friendlyName;
    ULONG address;
};

struct _USB_NODE_INFORMATION;
struct _USB_HUB_INFORMATION_EX;
struct _USB_HUB_CAPABILITIES_EX;
struct _USB_NODE_CONNECTION_INFORMATION_EX;
struct _USB_NODE_CONNECTION_INFORMATION_EX_V2;
struct _USB_PORT_CONNECTOR_PROPERTIES;
struct _USB_DESCRIPTOR_REQUEST;
struct _USBUSER_CONTROLLER_INFO_0;
struct _USB_POWER_INFO;

#define USB_SYSTEM_POWER_STATES 6

// One node of the tree. What locateHub reads: `kind`, `children`, the
// properties' instance ID, `hubName` and `connectionIndex`; the rest is kept
// for the tree's short life.
struct UsbNode {
    UsbNodeKind kind;
    UsbNode* children;               // hubs and host controllers only
    UsbNode* next;                   // the next node of the same list
    char* driverKey;                 // host controllers, and devices and hubs on a port
    char* hubName;                   // hubs
    ULONG connectionIndex;           // hubs on a hub, devices
    UsbDeviceProperties* properties; // null when they could not all be read

    // Host controllers.
    ULONG pciVendorId, pciDeviceId, pciSubSysId, pciRevision;
    ULONG busNumber, busDevice, busFunction;
    _USB_POWER_INFO* powerMap; // USB_SYSTEM_POWER_STATES entries
    _USBUSER_CONTROLLER_INFO_0* controllerInfo;
    // Hubs.
    _USB_NODE_INFORMATION* nodeInformation;
    _USB_HUB_INFORMATION_EX* hubInformationEx;
    _USB_HUB_CAPABILITIES_EX* hubCapabilities;
    // Hubs on a port and devices.
    _USB_NODE_CONNECTION_INFORMATION_EX* connectionInformation;
    _USB_NODE_CONNECTION_INFORMATION_EX_V2* connectionInformationV2;
    _USB_PORT_CONNECTOR_PROPERTIES* portConnectorProperties;
    _USB_DESCRIPTOR_REQUEST* configDescriptor; // the request block with the descriptor after it
    _USB_DESCRIPTOR_REQUEST* bosDescriptor;
};

// Fills `list` (empty) with the host controllers and everything below them.
void enumerateUsbTree(UsbNode** list);
// The first node, depth first from `start` (or from `list` when `start` is
// null), whose instance ID equals `instanceId` ignoring case.
UsbNode* findUsbNode(UsbNode* start, UsbNode* list, const char* instanceId);
void freeUsbTree(UsbNode* node);
void freeUsbNodeList(UsbNode* list);
// "\\.\" and the hub's name into `buffer` of `size` bytes; 0 when it does not fit.
int hubDevicePath(const char* hubName, int length, char* buffer, size_t size);

// Sets the state's hubPath and hubPort from the digitizer's node.
bool locateHub(HidDeviceState& state, const HidEnumNode* digitizer);
// Sends the driver-mode request (1 enter, 0 leave) to the state's hub port.
BOOL driverEnter(HidDeviceState& state, int enter);

// How long the hub may take to answer the driver-mode request.
#define DRIVER_ENTER_TIMEOUT_MS 2000
