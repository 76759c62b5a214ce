// Monitors and system metrics of the stand-in, from the machine's displays.
// An HMONITOR is the display's id on the machine's desktop: it stays valid
// while the display stays attached.
#include "runtime.h"
#include "user_internal.h"

#include "machine/desktop.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

HMONITOR toHandle(const machine::Display& d) {
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(d.id));
}

RECT rectOf(const machine::Display& d) {
    return RECT{d.left, d.top, d.right, d.bottom};
}

const machine::Display* primaryOf(const std::vector<machine::Display>& displays) {
    for (const machine::Display& d : displays)
        if (d.primary)
            return &d;
    return displays.empty() ? nullptr : &displays.front();
}

const machine::Display* find(const std::vector<machine::Display>& displays, HMONITOR monitor) {
    for (const machine::Display& d : displays)
        if (toHandle(d) == monitor)
            return &d;
    return nullptr;
}

int64_t overlapArea(const RECT& a, const RECT& b) {
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to a rectangle (0 inside).
int64_t distance2(const RECT& r, LONG x, LONG y) {
    const int64_t dx = x < r.left ? int64_t(r.left) - x : x >= r.right ? int64_t(x) - (r.right - 1) : 0;
    const int64_t dy = y < r.top ? int64_t(r.top) - y : y >= r.bottom ? int64_t(y) - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

HMONITOR fallback(const std::vector<machine::Display>& displays, DWORD flags, LONG x, LONG y) {
    if (displays.empty() || flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTONEAREST) {
        const machine::Display* best = &displays.front();
        for (const machine::Display& d : displays)
            if (distance2(rectOf(d), x, y) < distance2(rectOf(*best), x, y))
                best = &d;
        return toHandle(*best);
    }
    return toHandle(*primaryOf(displays));
}

HMONITOR fromRect(const RECT& rect, DWORD flags) {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    const machine::Display* best = nullptr;
    int64_t bestArea = 0;
    for (const machine::Display& d : displays) {
        const int64_t area = overlapArea(rect, rectOf(d));
        if (area > bestArea) {
            best = &d;
            bestArea = area;
        }
    }
    if (best != nullptr)
        return toHandle(*best);
    return fallback(displays, flags, rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2);
}

// Tells the process's windows about a change of the displays, as the system
// does: WM_DISPLAYCHANGE with the colour depth and the primary display's new
// size, sent to every top-level window.
void onDisplaysChanged() {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    const machine::Display* primary = primaryOf(displays);
    const LONG cx = primary != nullptr ? primary->right - primary->left : 0;
    const LONG cy = primary != nullptr ? primary->bottom - primary->top : 0;
    win32user::broadcastSent(WM_DISPLAYCHANGE, 32, MAKELPARAM(cx, cy));
}

} // namespace

namespace win32user {

void listenToDisplayChanges() {
    static const int cookie = machine::Desktop::instance().addDisplayListener(onDisplaysChanged);
    (void)cookie;
}

} // namespace win32user

extern "C" {

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData) {
    (void)hdc; // the stand-in has no device contexts: the whole desktop
    if (lpfnEnum == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    // A snapshot: the callback runs without any lock held.
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    for (const machine::Display& d : displays) {
        RECT r = rectOf(d);
        if (lprcClip != nullptr) {
            if (overlapArea(r, *lprcClip) == 0)
                continue;
            r = RECT{std::max(r.left, lprcClip->left), std::max(r.top, lprcClip->top),
                     std::min(r.right, lprcClip->right), std::min(r.bottom, lprcClip->bottom)};
        }
        if (!lpfnEnum(toHandle(d), hdc, &r, dwData))
            break;
    }
    return TRUE;
}

BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    if (lpmi == nullptr || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXA)))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    const machine::Display* d = find(displays, hMonitor);
    if (d == nullptr)
        return win32rt::fail(ERROR_INVALID_MONITOR_HANDLE, FALSE);
    lpmi->rcMonitor = rectOf(*d);
    lpmi->rcWork = lpmi->rcMonitor;
    lpmi->dwFlags = d->primary ? MONITORINFOF_PRIMARY : 0;
    if (lpmi->cbSize == sizeof(MONITORINFOEXA)) {
        LPMONITORINFOEXA ex = reinterpret_cast<LPMONITORINFOEXA>(lpmi);
        std::memset(ex->szDevice, 0, sizeof(ex->szDevice));
        std::strncpy(ex->szDevice, d->deviceName.c_str(), CCHDEVICENAME - 1);
    }
    return TRUE;
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    if (lpmi == nullptr || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXW)))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    MONITORINFOEXA narrow{};
    narrow.cbSize = sizeof(narrow);
    if (!GetMonitorInfoA(hMonitor, reinterpret_cast<LPMONITORINFO>(&narrow)))
        return FALSE;
    lpmi->rcMonitor = narrow.rcMonitor;
    lpmi->rcWork = narrow.rcWork;
    lpmi->dwFlags = narrow.dwFlags;
    if (lpmi->cbSize == sizeof(MONITORINFOEXW)) {
        LPMONITORINFOEXW ex = reinterpret_cast<LPMONITORINFOEXW>(lpmi);
        std::memset(ex->szDevice, 0, sizeof(ex->szDevice));
        // Device names are ASCII.
        for (size_t i = 0; i + 1 < CCHDEVICENAME && narrow.szDevice[i] != '\0'; ++i)
            ex->szDevice[i] = static_cast<WCHAR>(static_cast<unsigned char>(narrow.szDevice[i]));
    }
    return TRUE;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags) {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    for (const machine::Display& d : displays)
        if (pt.x >= d.left && pt.x < d.right && pt.y >= d.top && pt.y < d.bottom)
            return toHandle(d);
    return fallback(displays, dwFlags, pt.x, pt.y);
}

HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
    if (lprc == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HMONITOR>(nullptr));
    return fromRect(*lprc, dwFlags);
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    RECT rect;
    if (!win32user::windowRect(hwnd, &rect)) {
        const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
        return fallback(displays, dwFlags, 0, 0);
    }
    return fromRect(rect, dwFlags);
}

int WINAPI GetSystemMetrics(int nIndex) {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    if (displays.empty())
        return 0;
    const machine::Display* primary = primaryOf(displays);
    LONG left = displays.front().left, top = displays.front().top;
    LONG right = displays.front().right, bottom = displays.front().bottom;
    for (const machine::Display& d : displays) {
        left = std::min(left, d.left);
        top = std::min(top, d.top);
        right = std::max(right, d.right);
        bottom = std::max(bottom, d.bottom);
    }
    switch (nIndex) {
    case SM_CXSCREEN:
        return primary->right - primary->left;
    case SM_CYSCREEN:
        return primary->bottom - primary->top;
    case SM_XVIRTUALSCREEN:
        return left;
    case SM_YVIRTUALSCREEN:
        return top;
    case SM_CXVIRTUALSCREEN:
        return right - left;
    case SM_CYVIRTUALSCREEN:
        return bottom - top;
    case SM_CMONITORS:
        return static_cast<int>(displays.size());
    default:
        return 0;
    }
}

} // extern "C"
