// Message boxes and the desktop window. A message box is the machine's
// (machine/message_boxes.h): recorded and answered at once, with a test's
// scripted answer or the box's first button.
#include "runtime.h"

#include "machine/desktop.h"
#include "machine/message_boxes.h"

#include <cstdint>

namespace {

// The first button of each button set, MB_OK to MB_CANCELTRYCONTINUE.
constexpr int kFirstButton[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY, IDCANCEL};

} // namespace

extern "C" {

HWND WINAPI GetDesktopWindow(void) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(machine::Desktop::instance().desktopWindow()));
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const UINT buttons = uType & MB_TYPEMASK;
    if (buttons >= sizeof kFirstButton / sizeof kFirstButton[0])
        return win32rt::fail(ERROR_INVALID_MSGBOX_STYLE, 0);
    if (hWnd != nullptr && !IsWindow(hWnd))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    machine::MessageBoxRecord record;
    record.owner = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hWnd));
    record.text = lpText != nullptr ? lpText : "";
    record.caption = lpCaption != nullptr ? lpCaption : "Error"; // Windows' caption for none
    record.type = uType;
    record.threadId = GetCurrentThreadId();
    return machine::showMessageBox(record, kFirstButton[buttons]);
}

} // extern "C"
