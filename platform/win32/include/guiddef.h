/*
 * GUID definition and comparison.
 */
#ifndef STANDIN_GUIDDEF_H
#define STANDIN_GUIDDEF_H

#include "windef.h"

#include <string.h>

/* Each GUID is static with internal linkage, so every including unit gets its own copy without
   link clashes; the unused attribute silences warnings in units that never read it. */
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static const GUID name __attribute__((unused)) = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

#ifdef __cplusplus
/* Comparison is bytewise over the whole GUID. The C macro below takes pointers, while these C++
   forms take references. */
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }
#else
#define IsEqualGUID(a, b) (memcmp((a), (b), sizeof(GUID)) == 0)
#endif

#endif /* STANDIN_GUIDDEF_H */
