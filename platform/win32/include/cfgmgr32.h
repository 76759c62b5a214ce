/*
 * The configuration manager's device tree.
 */
#ifndef STANDIN_CFGMGR32_H
#define STANDIN_CFGMGR32_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* DEVINST and DEVNODE are the same DWORD, so a node found by CM_Locate_DevNode, or taken from the
   DevInst of an SP_DEVINFO_DATA, can be passed straight to CM_Get_Parent, CM_Get_Child or
   CM_Get_Sibling; it is a plain number with nothing to release. */
typedef DWORD DEVINST, *PDEVINST;
typedef DWORD DEVNODE, *PDEVNODE;
typedef CHAR* DEVINSTID_A;
typedef WCHAR* DEVINSTID_W;
typedef DWORD CONFIGRET;

#define MAX_DEVICE_ID_LEN 200

#define CR_SUCCESS 0x00000000
#define CR_INVALID_POINTER 0x00000003
#define CR_INVALID_FLAG 0x00000004
#define CR_INVALID_DEVNODE 0x00000005
/* The alias has the same value as CR_INVALID_DEVNODE, so a result compared against either name
   matches the same failure. */
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_NO_SUCH_DEVNODE 0x0000000D
/* The alias has the same value as CR_NO_SUCH_DEVNODE, so a check against either name catches the
   same result. */
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE
#define CR_INVALID_DEVICE_ID 0x0000001E
#define CR_BUFFER_SMALL 0x0000001A
#define CR_FAILURE 0x00000013

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
/* A node's children are walked with CM_Get_Child and then repeated CM_Get_Sibling calls, each
   writing the next node through the first pointer, until the result is no longer CR_SUCCESS. */
CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags);

#ifdef UNICODE
/* Only the two calls that take strings have A and W forms; the tree-walking calls take no strings,
   so UNICODE does not affect them. */
#define CM_Locate_DevNode CM_Locate_DevNodeW
#define CM_Get_Device_ID CM_Get_Device_IDW
#else
#define CM_Locate_DevNode CM_Locate_DevNodeA
#define CM_Get_Device_ID CM_Get_Device_IDA
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_CFGMGR32_H */
