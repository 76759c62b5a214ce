/*
 * info.cpp - WTInfo and the default contexts.
 *
 * The categories are not answered yet: WTInfoA and WTInfoW answer 0, the
 * Wintab result for a category or index that is not answered.
 */
#include <windows.h>

#include "wintab_private.h"

void default_ctx_refresh(void) {
}

UINT WINAPI WTInfoA(UINT wCategory, UINT nIndex, LPVOID lpOutput) {
    (void)wCategory;
    (void)nIndex;
    (void)lpOutput;
    wintab_init_once();
    return 0;
}

UINT WINAPI WTInfoW(UINT wCategory, UINT nIndex, LPVOID lpOutput) {
    (void)wCategory;
    (void)nIndex;
    (void)lpOutput;
    wintab_init_once();
    return 0;
}
