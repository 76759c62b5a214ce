/*
 * USB types shared by the user-mode USB headers: the USB driver status and
 * the host-controller flavours.
 */
#ifndef STANDIN_USB_H
#define STANDIN_USB_H

#include "windef.h"
#include "usbspec.h"

typedef LONG USBD_STATUS;

typedef enum _USB_CONTROLLER_FLAVOR {
    USB_HcGeneric = 0,
    OHCI_Generic = 100,
    OHCI_Hydra,
    OHCI_NEC,
    UHCI_Generic = 200,
    UHCI_Piix4,
    UHCI_Piix3,
    UHCI_Ich2,
    UHCI_Reserved204,
    UHCI_Ich1,
    UHCI_Ich3m,
    UHCI_Ich4,
    UHCI_Ich5,
    UHCI_Ich6,
    UHCI_Intel,
    UHCI_VIA = 250,
    EHCI_Generic = 1000,
    EHCI_NEC = 2000,
    EHCI_Lucent = 3000,
    EHCI_NVIDIA_Tekno = 4000,
    EHCI_NVIDIA_Hub = 4001,
    EHCI_Intel_Medfield = 5001
} USB_CONTROLLER_FLAVOR;

#endif /* STANDIN_USB_H */
