// The notification area: Shell_NotifyIconA on the machine's shell
// (machine::NotificationArea), which posts the icons' callback messages
// through PostMessageA.
//
// An icon is known by its window and id. Failures and their last errors: no
// record, a size the record never had, or a message other than NIM_ADD,
// NIM_MODIFY and NIM_DELETE (versions and focus are not supported), or
// NIF_GUID (icons are known by window and id only): ERROR_INVALID_PARAMETER;
// an add for a window that is not a window: ERROR_INVALID_WINDOW_HANDLE; an
// add of an icon the window already has: ERROR_ALREADY_EXISTS; a change or
// delete of an icon it does not have: ERROR_NOT_FOUND. NIF_STATE, NIF_INFO,
// NIF_REALTIME and NIF_SHOWTIP are accepted and their members ignored (the
// shell shows no balloons).
#include "runtime.h"
#include "user_internal.h"

#include <shellapi.h>

#include "machine/notification_area.h"

#include <cstring>
#include <mutex>

namespace {

bool knownSize(DWORD size) {
    return size == sizeof(NOTIFYICONDATAA) || size == NOTIFYICONDATAA_V3_SIZE ||
           size == NOTIFYICONDATAA_V2_SIZE || size == NOTIFYICONDATAA_V1_SIZE;
}

void installPoster() {
    static std::once_flag once;
    std::call_once(once, [] {
        machine::NotificationArea::instance().setPoster(
            [](uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
                return PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), message,
                                    static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != FALSE;
            });
    });
}

// Copies the members the flags name into the icon. The tip is cut to what
// its field of this record size holds, less the terminator.
void apply(const NOTIFYICONDATAA& data, machine::NotifyIcon& icon) {
    constexpr UINT kKept = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.flags |= data.uFlags & kKept;
    if ((data.uFlags & NIF_MESSAGE) != 0)
        icon.callbackMessage = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) != 0) {
        icon.icon = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data.hIcon));
        icon.iconResource = win32user::iconResourceOf(data.hIcon);
    }
    if ((data.uFlags & NIF_TIP) != 0) {
        const size_t field = data.cbSize == NOTIFYICONDATAA_V1_SIZE ? 64 : sizeof(data.szTip);
        icon.tip.assign(data.szTip, ::strnlen(data.szTip, field - 1));
    }
}

} // namespace

extern "C" {

BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    if (lpData == nullptr || !knownSize(lpData->cbSize))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    // Only the members within cbSize are read.
    NOTIFYICONDATAA data{};
    std::memcpy(&data, lpData, lpData->cbSize);
    if ((data.uFlags & NIF_GUID) != 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    installPoster();
    machine::NotificationArea& area = machine::NotificationArea::instance();
    const uint64_t window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data.hWnd));
    switch (dwMessage) {
    case NIM_ADD: {
        if (!IsWindow(data.hWnd))
            return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        machine::NotifyIcon icon;
        icon.window = window;
        icon.id = data.uID;
        apply(data, icon);
        if (!area.add(icon))
            return win32rt::fail(ERROR_ALREADY_EXISTS, FALSE);
        return TRUE;
    }
    case NIM_MODIFY:
        if (!area.modify(window, data.uID, [&](machine::NotifyIcon& icon) { apply(data, icon); }))
            return win32rt::fail(ERROR_NOT_FOUND, FALSE);
        return TRUE;
    case NIM_DELETE:
        if (!area.remove(window, data.uID))
            return win32rt::fail(ERROR_NOT_FOUND, FALSE);
        return TRUE;
    default:
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    }
}

} // extern "C"
