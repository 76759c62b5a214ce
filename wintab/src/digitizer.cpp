/*
 * digitizer.cpp - holding the tablet's Wintab channel.
 *
 * The channel is opened and read through the library's own HID layer, which
 * is not part of the library yet: until it is, a context never holds the
 * tablet and produces no packets.
 */
#include <windows.h>

#include "wintab_private.h"

void wtctx_digitizer_update(wtctx* ctx) {
    (void)ctx;
}

void wtctx_digitizer_close(wtctx* ctx) {
    ctx->device = NULL;
    ctx->device_row = NULL;
}

HANDLE wtctx_read_event(const wtctx* ctx) {
    (void)ctx;
    return NULL;
}

void wtctx_read_complete(wtctx* ctx) {
    (void)ctx;
}
