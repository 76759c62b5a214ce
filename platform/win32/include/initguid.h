/*
 * Included before a header with DEFINE_GUID to define its GUIDs. In the
 * stand-in every DEFINE_GUID defines its GUID in the including unit, so this
 * header only makes sure the macro exists.
 */
#ifndef STANDIN_INITGUID_H
#define STANDIN_INITGUID_H
#include "guiddef.h"
#endif
