// Monitors, display settings, system metrics and the cursor of the stand-in,
// from the machine's displays. An HMONITOR is the display's id on the
// machine's desktop: it stays valid while the display stays attached.
//
// Display settings: every display supports one size, its own, upright or
// turned (a turn by a quarter swaps width and height), at 32 bits per pixel
// and 60 Hz; its mode list is the mode in force. The stand-in does not move
// displays: a mode with another position is not supported.
#include "runtime.h"
#include "user_internal.h"

#include "machine/desktop.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

HMONITOR toHandle(const machine::Display& d) {
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(d.id));
}

RECT rectOf(const machine::Display& d) {
    return RECT{d.left, d.top, d.right, d.bottom};
}

// The display flagged primary wins; if none is flagged the first display stands in, and only an
// empty list gives null.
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

// Each difference is widened to 64 bits before the multiply so large rectangles cannot overflow.
// Example: {0,0,100,100} and {50,50,200,200} give 50 by 50, area 2500; rectangles that only touch
// at an edge give 0, counted as no overlap.
int64_t overlapArea(const RECT& a, const RECT& b) {
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to a rectangle (0 inside).
int64_t distance2(const RECT& r, LONG x, LONG y) {
    // The handle is the display's id widened to a pointer, so find() maps a handle back by
    // comparing it with each display's toHandle value; no table of handles is kept.
    const int64_t dx = x < r.left ? int64_t(r.left) - x : x >= r.right ? int64_t(x) - (r.right - 1) : 0;
    const int64_t dy = y < r.top ? int64_t(r.top) - y : y >= r.bottom ? int64_t(y) - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

// Used when no display contains or overlaps the request. An empty list or MONITOR_DEFAULTTONULL
// gives null, MONITOR_DEFAULTTONEAREST the closest display to (x, y), and any other flag value the
// primary. On a tie in distance the earlier display stays, because the comparison is strict.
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

// The display sharing the largest area with the rectangle wins, and the first one found wins a
// tie. An empty rectangle, or one off every display, overlaps nothing and falls back from its
// centre, e.g. (5,5) for {0,0,10,10}.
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

constexpr DWORD kBitsPerPel = 32;
constexpr DWORD kFrequency = 60;

// The sizes a DEVMODEA has had: up to dmDisplayFrequency, up to dmReserved2,
// and the whole record.
bool knownDevModeSize(WORD size) {
    // Callers turn any other dmSize into an error, and fillDevMode relies on this to bound its
    // copy into the caller's record.
    return size == offsetof(DEVMODEA, dmICMMethod) || size == offsetof(DEVMODEA, dmPanningWidth) ||
           size == sizeof(DEVMODEA);
}

// The display a caller names (case ignored); none: the primary display.
const machine::Display* displayNamed(const std::vector<machine::Display>& displays, LPCSTR name) {
    if (name == nullptr)
        return primaryOf(displays);
    // Matching uses strcasecmp, so case is ignored; an unknown name gives null, which both callers
    // report as an error.
    for (const machine::Display& d : displays)
        if (::strcasecmp(d.deviceName.c_str(), name) == 0)
            return &d;
    return nullptr;
}

machine::DisplayMode currentMode(const machine::Display& d) {
    // Width and height come from the display's rectangle, so they are the size as shown now,
    // already swapped when the display is turned.
    return machine::DisplayMode{d.right - d.left, d.bottom - d.top, d.orientation};
}

bool sameMode(const machine::DisplayMode& a, const machine::DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.orientation == b.orientation;
}

// Writes the mode into the caller's record, no further than its dmSize.
void fillDevMode(const machine::Display& d, const machine::DisplayMode& mode, DEVMODEA* dm) {
    // The whole record is built locally and then only dmSize bytes are copied out, so a shorter
    // caller record gets just its leading members and nothing past its end is written. dmSize
    // keeps the caller's value, and dmDriverExtra is 0 because no driver bytes follow.
    DEVMODEA full{};
    // The last byte stays zero from the value-initialised record, so the name is always
    // terminated; a longer name is cut.
    std::strncpy(reinterpret_cast<char*>(full.dmDeviceName), d.deviceName.c_str(), CCHDEVICENAME - 1);
    full.dmSpecVersion = DM_SPECVERSION;
    full.dmDriverVersion = DM_SPECVERSION;
    full.dmSize = dm->dmSize;
    full.dmDriverExtra = 0;
    full.dmFields = DM_POSITION | DM_DISPLAYFIXEDOUTPUT | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT |
                    DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    // The orientation member is named in dmFields only for a display that reports orientation;
    // otherwise DMDO_DEFAULT is written.
    if (d.reportsOrientation)
        full.dmFields |= DM_DISPLAYORIENTATION;
    full.dmPosition = POINTL{d.left, d.top};
    full.dmDisplayOrientation = d.reportsOrientation ? static_cast<DWORD>(mode.orientation) : DMDO_DEFAULT;
    full.dmDisplayFixedOutput = DMDFO_DEFAULT;
    full.dmBitsPerPel = kBitsPerPel;
    full.dmPelsWidth = static_cast<DWORD>(mode.width);
    full.dmPelsHeight = static_cast<DWORD>(mode.height);
    full.dmDisplayFlags = 0;
    full.dmDisplayFrequency = kFrequency;
    std::memcpy(dm, &full, dm->dmSize);
}

// The mode a DEVMODEA asks of the display: the members its dmFields names,
// the current mode for the rest. DISP_CHANGE_SUCCESSFUL when the display
// supports it, DISP_CHANGE_BADMODE otherwise.
LONG requestedMode(const machine::Display& d, const DEVMODEA& dm, machine::DisplayMode* mode) {
    *mode = currentMode(d);
    // DMDO_270 is the highest orientation value. A display that does not report orientation
    // accepts only DMDO_DEFAULT.
    if ((dm.dmFields & DM_DISPLAYORIENTATION) != 0) {
        if (dm.dmDisplayOrientation > DMDO_270 ||
            (!d.reportsOrientation && dm.dmDisplayOrientation != DMDO_DEFAULT))
            return DISP_CHANGE_BADMODE;
        mode->orientation = static_cast<int>(dm.dmDisplayOrientation);
    }
    // Clamping to 0x7FFFFFFF keeps the value positive after the cast to int32_t; such a size then
    // fails the size check at the end.
    if ((dm.dmFields & DM_PELSWIDTH) != 0)
        mode->width = static_cast<int32_t>(std::min<DWORD>(dm.dmPelsWidth, 0x7FFFFFFF));
    if ((dm.dmFields & DM_PELSHEIGHT) != 0)
        mode->height = static_cast<int32_t>(std::min<DWORD>(dm.dmPelsHeight, 0x7FFFFFFF));
    if ((dm.dmFields & DM_BITSPERPEL) != 0 && dm.dmBitsPerPel != kBitsPerPel)
        return DISP_CHANGE_BADMODE;
    // 0 and 1 ask for the hardware's default rate.
    if ((dm.dmFields & DM_DISPLAYFREQUENCY) != 0 && dm.dmDisplayFrequency > 1 &&
        dm.dmDisplayFrequency != kFrequency)
        return DISP_CHANGE_BADMODE;
    if ((dm.dmFields & DM_DISPLAYFLAGS) != 0 && dm.dmDisplayFlags != 0)
        return DISP_CHANGE_BADMODE;
    // Only the display's current top-left passes.
    if ((dm.dmFields & DM_POSITION) != 0 && (dm.dmPosition.x != d.left || dm.dmPosition.y != d.top))
        return DISP_CHANGE_BADMODE;
    // The display's one size, upright or turned.
    const bool turned = (d.orientation % 2) != 0;
    // Odd orientation values are quarter turns, so the current rectangle is swapped back to
    // upright. Example: a 1080 by 1920 display at orientation 1 is 1920 by 1080 upright; asking
    // for orientation 0 needs 1920 by 1080, and orientation 3 needs 1080 by 1920.
    const int32_t uprightWidth = turned ? d.bottom - d.top : d.right - d.left;
    const int32_t uprightHeight = turned ? d.right - d.left : d.bottom - d.top;
    const bool wantTurned = (mode->orientation % 2) != 0;
    const int32_t width = wantTurned ? uprightHeight : uprightWidth;
    const int32_t height = wantTurned ? uprightWidth : uprightHeight;
    // Members the record does not name keep the current values. So a quarter turn must also name
    // the swapped size. Example: at 1920 by 1080, orientation 0, a request naming only orientation
    // 1 keeps 1920 by 1080 but needs 1080 by 1920, giving DISP_CHANGE_BADMODE.
    return mode->width == width && mode->height == height ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

// Tells the process's windows about a change of the displays, as the system
// does: WM_DISPLAYCHANGE with the colour depth and the primary display's new
// size, sent to every top-level window.
void onDisplaysChanged() {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    const machine::Display* primary = primaryOf(displays);
    // With no displays the size sent is 0 by 0.
    const LONG cx = primary != nullptr ? primary->right - primary->left : 0;
    const LONG cy = primary != nullptr ? primary->bottom - primary->top : 0;
    // wParam 32 matches kBitsPerPel. MAKELPARAM puts the width in the low word and the height in
    // the high word, each keeping only its low 16 bits.
    win32user::broadcastSent(WM_DISPLAYCHANGE, 32, MAKELPARAM(cx, cy));
}

} // namespace

namespace win32user {

void listenToDisplayChanges() {
    // A function-local static is initialised once even when threads race, so the listener is added
    // only once however many windows are made. The cookie is never used to remove it.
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
            // A display that does not touch the clip rectangle is skipped, and the callback gets
            // the intersection rather than the whole display.
            if (overlapArea(r, *lprcClip) == 0)
                continue;
            r = RECT{std::max(r.left, lprcClip->left), std::max(r.top, lprcClip->top),
                     std::min(r.right, lprcClip->right), std::min(r.bottom, lprcClip->bottom)};
        }
        // A callback returning FALSE ends the enumeration, yet the function still returns TRUE.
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
    // The work area is the whole monitor rectangle: nothing is reserved on any display.
    lpmi->rcWork = lpmi->rcMonitor;
    lpmi->dwFlags = d->primary ? MONITORINFOF_PRIMARY : 0;
    if (lpmi->cbSize == sizeof(MONITORINFOEXA)) {
        LPMONITORINFOEXA ex = reinterpret_cast<LPMONITORINFOEXA>(lpmi);
        // The device name is zeroed first and at most CCHDEVICENAME - 1 characters are copied, so
        // it is always terminated.
        std::memset(ex->szDevice, 0, sizeof(ex->szDevice));
        std::strncpy(ex->szDevice, d->deviceName.c_str(), CCHDEVICENAME - 1);
    }
    return TRUE;
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    if (lpmi == nullptr || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXW)))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    // The wide form is filled through the narrow one, using an extended record so the device name
    // comes along. cbSize is checked beforehand, so a bad size never reaches GetMonitorInfoA.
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
    // Bounds are right/bottom exclusive; where displays overlap, the first in the list wins.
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
        // A window the table does not know falls back from the point (0,0).
        return fallback(displays, dwFlags, 0, 0);
    }
    return fromRect(rect, dwFlags);
}

BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    if (lpDevMode == nullptr || !knownDevModeSize(lpDevMode->dmSize))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    const machine::Display* d = displayNamed(displays, lpszDeviceName);
    if (d == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    machine::DisplayMode mode;
    // The mode list has one entry: index 0 and ENUM_CURRENT_SETTINGS both give the current mode,
    // and ENUM_REGISTRY_SETTINGS the stored mode. Index 1 fails, which ends a caller's enumeration
    // loop after one mode.
    if (iModeNum == ENUM_CURRENT_SETTINGS || iModeNum == 0)
        mode = currentMode(*d);
    else if (iModeNum == ENUM_REGISTRY_SETTINGS)
        mode = d->registryMode;
    else
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE); // past the list
    fillDevMode(*d, mode, lpDevMode);
    return TRUE;
}

LONG WINAPI ChangeDisplaySettingsExA(LPCSTR lpszDeviceName, DEVMODEA* lpDevMode, HWND hwnd, DWORD dwflags,
                                     LPVOID lParam) {
    // Both are reserved: without CDS_VIDEOPARAMETERS (not supported) they
    // must be null.
    if (hwnd != nullptr || lParam != nullptr)
        return DISP_CHANGE_BADPARAM;
    constexpr DWORD kKnownFlags =
        CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN | CDS_GLOBAL | CDS_NORESET | CDS_RESET | CDS_RESET_EX;
    // Unknown flags are rejected before any display is looked up.
    if ((dwflags & ~kKnownFlags) != 0)
        return DISP_CHANGE_BADFLAGS;
    // Global and no-reset settings only go to the registry.
    if ((dwflags & (CDS_GLOBAL | CDS_NORESET)) != 0 && (dwflags & CDS_UPDATEREGISTRY) == 0)
        return DISP_CHANGE_BADFLAGS;
    machine::Desktop& desktop = machine::Desktop::instance();
    const std::vector<machine::Display> displays = desktop.displays();
    const machine::Display* d = displayNamed(displays, lpszDeviceName);
    if (d == nullptr)
        return DISP_CHANGE_BADPARAM;
    // A null record asks for the stored registry mode and skips the mode checks.
    machine::DisplayMode mode = d->registryMode; // no record: back to the registry settings
    if (lpDevMode != nullptr) {
        if (!knownDevModeSize(lpDevMode->dmSize))
            return DISP_CHANGE_BADMODE;
        const LONG checked = requestedMode(*d, *lpDevMode, &mode);
        if (checked != DISP_CHANGE_SUCCESSFUL)
            return checked;
    }
    // CDS_TEST returns after validation, before anything is stored or applied.
    if ((dwflags & CDS_TEST) != 0)
        return DISP_CHANGE_SUCCESSFUL;
    // The registry is written before the mode is applied. If storing fails, DISP_CHANGE_NOTUPDATED
    // is returned and the display is left as it is.
    if ((dwflags & CDS_UPDATEREGISTRY) != 0 && !desktop.storeDisplayMode(d->id, mode))
        return DISP_CHANGE_NOTUPDATED;
    // With CDS_NORESET the mode is only stored, not applied.
    if ((dwflags & CDS_NORESET) != 0)
        return DISP_CHANGE_SUCCESSFUL;
    // The same mode again changes nothing, unless a reset is asked for.
    if (sameMode(mode, currentMode(*d)) && (dwflags & (CDS_RESET | CDS_RESET_EX)) == 0)
        return DISP_CHANGE_SUCCESSFUL;
    // A refused change is reported as DISP_CHANGE_FAILED; any stored registry mode stays.
    return desktop.setDisplayMode(d->id, mode) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (lpPoint == nullptr)
        return win32rt::fail(ERROR_NOACCESS, FALSE);
    const machine::ScreenPoint p = machine::Desktop::instance().cursorPos();
    *lpPoint = POINT{p.x, p.y};
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
    // The coordinates go to the desktop unchanged, and the call always reports success.
    machine::Desktop::instance().setCursorPos({X, Y});
    return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    if (displays.empty())
        return 0;
    const machine::Display* primary = primaryOf(displays);
    // The virtual screen is the union of every display's rectangle, starting from the first.
    // Example: primary {0,0,1920,1080} and a second {-1280,0,0,1024} give an x of -1280, a width
    // of 3200 and a height of 1080.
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
        // primary is non-null here because the list is not empty.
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
        // Unknown indices give 0, as does an empty display list above.
        return 0;
    }
}

} // extern "C"
