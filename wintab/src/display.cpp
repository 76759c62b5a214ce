/*
 * display.cpp - the target display chosen in the configuration tool, the
 * display geometry of a context, and the mapping of a tablet point to the
 * context's output coordinates and to the screen.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "wintab_private.h"

// Reads the target display's device name from a per-user registry value, finds the attached
// monitor with that name, and stores its rectangle in a context together with the virtual-screen
// bounds. The primary monitor is used when there is no setting or no match. wtctx_display_init
// must run before any mapping, because the mappings read the display and virtual fields it fills.
// A raw report is scaled first to the context's input extents, then through the context's map
// function to output coordinates and to a screen point on the target display. All arithmetic is
// done in 64 bits or doubles and clamped into 32 bits.
static const char settings_key_path[] = "Software\\Velkorin\\YarvoCfgTool\\General";
static const char target_display_value[] = "TargetDisplay";

// A rectangle with zero width or height counts as empty, so the zeroed rectangle that calloc
// leaves when no monitor matched also counts as empty.
static bool rect_is_empty(const RECT& r) {
    return r.right == r.left || r.bottom == r.top;
}

/* ------------------------------------------------------------------------ */
/* The target-display setting.                                               */

BOOL CALLBACK monitor_match_proc(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data) {
    (void)dc;
    (void)rect;
    // EnumDisplayMonitors calls this once per attached monitor, with the config as data. Returning
    // FALSE on a name match stops the enumeration, so the first monitor whose device name equals
    // target_display wins. A monitor whose info cannot be read is logged and skipped.
    wintab_config* config = reinterpret_cast<wintab_config*>(data);
    MONITORINFOEXA info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) {
        wintab_log(1, "get monitor-info failed, error(%d)\n", (int)GetLastError());
        return TRUE;
    }
    // Forcing a terminator keeps strcmp from running past the device-name buffer.
    info.szDevice[sizeof(info.szDevice) - 1] = '\0';
    if (strcmp(info.szDevice, config->target_display) == 0) {
        config->monitor_rect = info.rcMonitor;
        return FALSE;
    }
    return TRUE;
}

wintab_config* wintab_config_load(void) {
    // calloc zeroes monitor_rect, which stays empty when no monitor matches.
    wintab_config* config = static_cast<wintab_config*>(calloc(1, sizeof(wintab_config)));
    if (config == NULL) {
        wintab_log(0, "alloc wintab_config failed\n");
        return NULL;
    }
    // Each failure path frees what it took and returns NULL, so a non-NULL config always holds an
    // open key for wintab_config_release to close.
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, settings_key_path, 0, KEY_READ, &config->settings_key);
    if (rc != ERROR_SUCCESS) {
        wintab_log(0, "open setting key failed, error(%d)\n", (int)rc);
        free(config);
        return NULL;
    }
    /* Room is kept for a terminator: a stored value need not have one. */
    DWORD size = sizeof(config->target_display) - 1;
    // A stored value longer than the buffer less one byte makes this query fail, and that drops
    // the whole config.
    rc = RegQueryValueExA(config->settings_key, target_display_value, NULL, NULL,
                          reinterpret_cast<LPBYTE>(config->target_display), &size);
    if (rc != ERROR_SUCCESS) {
        wintab_log(0, "Get Display property failed, error(%d)\n", (int)rc);
        RegCloseKey(config->settings_key);
        free(config);
        return NULL;
    }
    // size is in bytes and may include a stored terminator; clamping keeps the index inside the
    // buffer.
    if (size > sizeof(config->target_display) - 1) {
        size = sizeof(config->target_display) - 1;
    }
    config->target_display[size] = '\0';
    wintab_log(2, "    targetDisplay: %s\n", config->target_display);

    EnumDisplayMonitors(NULL, NULL, monitor_match_proc, reinterpret_cast<LPARAM>(config));
    const RECT& r = config->monitor_rect;
    if (!rect_is_empty(r)) {
        wintab_log(2, "    rcDisplay: %d:%d - %d:%d\n", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    } else {
        wintab_log(1, "can't find display %s\n", config->target_display);
    }
    // A config is returned even when the display was not found, with an empty monitor_rect;
    // callers test it with rect_is_empty.
    return config;
}

// Accepts NULL, so the result of a failed wintab_config_load can be passed straight in.
void wintab_config_release(wintab_config* config) {
    if (config == NULL) {
        return;
    }
    if (config->settings_key != NULL) {
        RegCloseKey(config->settings_key);
    }
    free(config);
}

void wtctx_display_init(wtctx* ctx) {
    RECT display = {0, 0, 0, 0};
    // The config is needed only for its rectangle and is released at once.
    wintab_config* config = wintab_config_load();
    if (config != NULL) {
        display = config->monitor_rect;
        wintab_config_release(config);
    }
    /* No setting, or a display that is not attached: the primary monitor. */
    if (rect_is_empty(display)) {
        RECT nowhere = {0, 0, 0, 0};
        // An empty rectangle at the origin, together with MONITOR_DEFAULTTOPRIMARY, yields the
        // primary monitor.
        HMONITOR primary = MonitorFromRect(&nowhere, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info;
        memset(&info, 0, sizeof(info));
        info.cbSize = sizeof(info);
        if (primary != NULL && GetMonitorInfoA(primary, &info)) {
            display = info.rcMonitor;
        } else {
            // On failure the display stays all zero, so widths are 0 and every screen point lands
            // on the origin, because wt_scale_axis returns 0 for a zero length.
            wintab_log(0, "get primary monitor failed, error(%d)\n", (int)GetLastError());
        }
    }
    ctx->display_rect = display;
    ctx->display_left = display.left;
    ctx->display_top = display.top;
    // Width and height are computed in 64 bits and clamped, since right minus left can exceed 32
    // bits for extreme rectangles.
    ctx->display_width = wt_saturate((LONGLONG)display.right - display.left);
    ctx->display_height = wt_saturate((LONGLONG)display.bottom - display.top);
    // The virtual-screen bounds feed the digitizing mapping's share of the screen.
    ctx->virtual_x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    ctx->virtual_y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    ctx->virtual_width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    ctx->virtual_height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

/* ------------------------------------------------------------------------ */
/* Arithmetic.                                                               */

LONG wt_saturate(LONGLONG v) {
    // Clamps to the LONG range; for example, 0x80000000 becomes 0x7FFFFFFF and -0x80000001 becomes
    // -0x80000000.
    if (v > 0x7FFFFFFFLL) {
        return 0x7FFFFFFF;
    }
    if (v < -0x80000000LL) {
        return (LONG)(-0x7FFFFFFFLL - 1);
    }
    return (LONG)v;
}

/* d * F / E, truncated toward zero, in 64 bits. |d| < 2^33 and F <= 2^31,
 * so the product is split to stay in range; results beyond 32 bits
 * saturate later anyway. */
LONGLONG wt_scale_axis(LONG v, LONG origin, LONG extent, LONG length) {
    // Example: v 16384, origin 0, extent 32768 and length 1920 give d 16384, q 0 and r 16384, so
    // the result is 16384*1920/32768 = 960.
    const LONGLONG E = extent < 0 ? -(LONGLONG)extent : (LONGLONG)extent;
    const LONGLONG F = length < 0 ? -(LONGLONG)length : (LONGLONG)length;
    if (E == 0 || F == 0) {
        return 0;
    }
    // When extent and length differ in sign the axis is mirrored and d is measured from the far
    // end. For example, extent 32768, length -1080 and v 8192 give d 24576 and a result of 810.
    const bool same_sign = (extent < 0) == (length < 0);
    const LONGLONG d = same_sign ? (LONGLONG)v - origin : E - v + origin;
    // Splitting into quotient and remainder keeps r*F below 2^62, because |r| < E <= 2^31.
    const LONGLONG q = d / E;
    const LONGLONG r = d % E;
    const LONGLONG limit = 0x100000000LL;
    // Capping |q| below 2^32 keeps q*F under 2^63; a capped q is returned unscaled, and
    // wt_saturate clamps it later.
    if (q >= limit || q <= -limit) {
        return q > 0 ? limit : -limit;
    }
    return q * F + (r * F) / E;
}

/* Rounds to the nearest integer, halves away from zero, within 32 bits. */
static LONG wt_round(double v) {
    // Clamping before llround keeps the conversion inside 32 bits; for example, 2.5 rounds to 3
    // and -2.5 to -3.
    if (v >= 2147483647.0) {
        return 0x7FFFFFFF;
    }
    if (v <= -2147483648.0) {
        return (LONG)(-0x7FFFFFFFLL - 1);
    }
    return (LONG)llround(v);
}

/* ------------------------------------------------------------------------ */
/* Mappings.                                                                 */

static void map_screen(const wtctx* ctx, LONG x, LONG y, POINT* screen) {
    // Y is not flipped here, because screen Y grows downward like the tablet's.
    const LOGCONTEXTW& lc = ctx->logctx;
    screen->x = wt_saturate(ctx->display_left + wt_scale_axis(x, lc.lcInOrgX, lc.lcInExtX, ctx->display_width));
    screen->y = wt_saturate(ctx->display_top + wt_scale_axis(y, lc.lcInOrgY, lc.lcInExtY, ctx->display_height));
}

void map_system_context(const wtctx* ctx, LONG x, LONG y, POINT* out, POINT* screen) {
    const LOGCONTEXTW& lc = ctx->logctx;
    /* Output Y counts upward, the tablet's downward. */
    const LONG flipped = wt_saturate((LONGLONG)lc.lcInExtY - y);
    out->x = wt_saturate(lc.lcOutOrgX + wt_scale_axis(x, lc.lcInOrgX, lc.lcInExtX, lc.lcOutExtX));
    out->y = wt_saturate(lc.lcOutOrgY + wt_scale_axis(flipped, lc.lcInOrgY, lc.lcInExtY, lc.lcOutExtY));
    // The screen point is computed from the unflipped y.
    map_screen(ctx, x, y, screen);
}

void map_digitizing_context(const wtctx* ctx, LONG x, LONG y, POINT* out, POINT* screen) {
    const LOGCONTEXTW& lc = ctx->logctx;
    /* The target display's share of the virtual screen, in output units.
     * An empty virtual screen leaves only the output origin. */
    LONG base_x = lc.lcOutOrgX, span_x = 0, base_y = lc.lcOutOrgY, span_y = 0;
    if (ctx->virtual_width != 0) {
        const double vw = ctx->virtual_width;
        // Example: a virtual screen at x 0 with width 3840, a display at left 1920 with width
        // 1920, lcOutExtX 32768 and lcOutOrgX 0 give base_x 16384 and span_x 16384.
        base_x = wt_round((double)(ctx->display_left - (LONGLONG)ctx->virtual_x) / vw * lc.lcOutExtX + lc.lcOutOrgX);
        span_x = wt_round((double)ctx->display_width / vw * lc.lcOutExtX);
    }
    if (ctx->virtual_height != 0) {
        const double vh = ctx->virtual_height;
        // below counts the virtual-screen rows under the display, because output Y grows upward.
        // For example, virtual height 1440 at y 0 with display top 0 and height 1080 give below
        // 360, so lcOutExtY 32768 yields base_y 8192 and span_y 24576.
        const double below = (double)ctx->virtual_height - ctx->display_height -
                             ((double)ctx->display_top - ctx->virtual_y);
        base_y = wt_round(below / vh * lc.lcOutExtY + lc.lcOutOrgY);
        span_y = wt_round((double)ctx->display_height / vh * lc.lcOutExtY);
    }
    const LONG flipped = wt_saturate((LONGLONG)lc.lcInExtY - y);
    // The tablet's full input range is spread over the display's share of the output only.
    out->x = wt_saturate(base_x + wt_scale_axis(x, lc.lcInOrgX, lc.lcInExtX, span_x));
    out->y = wt_saturate(base_y + wt_scale_axis(flipped, lc.lcInOrgY, lc.lcInExtY, span_y));
    map_screen(ctx, x, y, screen);
}

static LONG wt_to_input(DWORD raw, DWORD max, LONG extent) {
    // A zero maximum would divide by zero, so it yields 0.
    if (max == 0) {
        return 0;
    }
    // Readings beyond the reported maximum are held at it.
    if (raw > max) {
        raw = max;
    }
    // Truncates toward zero; for example, raw 500, max 1000 and extent 32768 give 16384.
    return (LONG)((double)raw / (double)max * (double)extent);
}

void wtctx_map_report(const wtctx* ctx, DWORD raw_x, DWORD raw_y, DWORD max_x, DWORD max_y, POINT* out,
                      POINT* screen) {
    // Scaling to the input extents first means both mappings work in input units, whatever the
    // device's range.
    const LONG x = wt_to_input(raw_x, max_x, ctx->logctx.lcInExtX);
    const LONG y = wt_to_input(raw_y, max_y, ctx->logctx.lcInExtY);
    // Dispatches through the context's map function, passing input-unit coordinates.
    ctx->map(ctx, x, y, out, screen);
}
