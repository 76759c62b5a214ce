// The notification area: Shell_NotifyIconA's icons on the machine's shell,
// their failures, a restart of the shell, and clicks that post the callback
// message with the cursor on the icon.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <machine/desktop.h>
#include <machine/notification_area.h>

#include "recorder_window.h"
#include "support/display.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kIconId = 1;

HICON programIcon(WORD id) {
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::NotificationArea::instance().restartShell();
        callback_ = RegisterWindowMessageA("yarvo-test-tray-callback");
        ASSERT_NE(callback_, 0u);
    }
    void TearDown() override {
        machine::NotificationArea::instance().restartShell();
        machine::Desktop::instance().reset();
    }

    // The record as the configuration tool fills it: full size, message, icon
    // and tip.
    NOTIFYICONDATAA data(const char* tip = "Yarvo Digitizer Configuration Tool") const {
        NOTIFYICONDATAA d{};
        d.cbSize = sizeof(d);
        d.hWnd = window_.hwnd();
        d.uID = kIconId;
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        d.uCallbackMessage = callback_;
        d.hIcon = programIcon(101);
        std::strncpy(d.szTip, tip, sizeof(d.szTip) - 1);
        return d;
    }

    static std::vector<machine::NotifyIcon> icons() { return machine::NotificationArea::instance().icons(); }

    uint64_t windowKey() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window_.hwnd())); }

    RecorderWindow window_;
    UINT callback_ = 0;
};

TEST_F(TrayTest, AddModifyAndDeleteKeepTheIconsMembers) {
    NOTIFYICONDATAA d = data();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    std::vector<machine::NotifyIcon> shown = icons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, windowKey());
    EXPECT_EQ(shown[0].id, kIconId);
    EXPECT_EQ(shown[0].callbackMessage, callback_);
    EXPECT_EQ(shown[0].icon, reinterpret_cast<uintptr_t>(programIcon(101)));
    EXPECT_EQ(shown[0].iconResource, 101);
    EXPECT_EQ(shown[0].tip, "Yarvo Digitizer Configuration Tool");
    EXPECT_EQ(shown[0].flags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));

    // A change touches only the members its flags name.
    NOTIFYICONDATAA tip{};
    tip.cbSize = sizeof(tip);
    tip.hWnd = window_.hwnd();
    tip.uID = kIconId;
    tip.uFlags = NIF_TIP;
    tip.uCallbackMessage = 0x1234;
    std::strcpy(tip.szTip, "new tip");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tip));
    shown = icons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].tip, "new tip");
    EXPECT_EQ(shown[0].callbackMessage, callback_);
    EXPECT_EQ(shown[0].iconResource, 101);

    NOTIFYICONDATAA icon = tip;
    icon.uFlags = NIF_ICON;
    icon.hIcon = programIcon(102);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &icon));
    EXPECT_EQ(icons()[0].iconResource, 102);
    EXPECT_EQ(icons()[0].tip, "new tip");

    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &tip));
    EXPECT_TRUE(icons().empty());
}

// Each failure leaves the area as it was; the window's icon 1 is there.
TEST_F(TrayTest, FailuresChangeNothingAndSayWhy) {
    NOTIFYICONDATAA added = data("the first");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &added));

    struct Case {
        const char* what;
        DWORD message;
        void (*fault)(NOTIFYICONDATAA&);
        DWORD error;
    };
    const Case cases[] = {
        {"add of an icon the window has", NIM_ADD, [](NOTIFYICONDATAA&) {}, ERROR_ALREADY_EXISTS},
        {"add for no window", NIM_ADD, [](NOTIFYICONDATAA& d) { d.hWnd = reinterpret_cast<HWND>(0x7777); },
         ERROR_INVALID_WINDOW_HANDLE},
        {"change of a missing icon", NIM_MODIFY, [](NOTIFYICONDATAA& d) { d.uID = 2; }, ERROR_NOT_FOUND},
        {"change of another window's icon", NIM_MODIFY,
         [](NOTIFYICONDATAA& d) { d.hWnd = reinterpret_cast<HWND>(0x7777); }, ERROR_NOT_FOUND},
        {"delete of a missing icon", NIM_DELETE, [](NOTIFYICONDATAA& d) { d.uID = 2; }, ERROR_NOT_FOUND},
        {"a size the record never had", NIM_MODIFY, [](NOTIFYICONDATAA& d) { d.cbSize = sizeof(d) - 4; },
         ERROR_INVALID_PARAMETER},
        {"size 0", NIM_DELETE, [](NOTIFYICONDATAA& d) { d.cbSize = 0; }, ERROR_INVALID_PARAMETER},
        {"versions are not supported", NIM_SETVERSION, [](NOTIFYICONDATAA&) {}, ERROR_INVALID_PARAMETER},
        {"icons by GUID are not supported", NIM_MODIFY, [](NOTIFYICONDATAA& d) { d.uFlags |= NIF_GUID; },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTIFYICONDATAA d = data("changed");
        c.fault(d);
        SetLastError(0);
        EXPECT_FALSE(Shell_NotifyIconA(c.message, &d));
        EXPECT_EQ(GetLastError(), c.error);
        const std::vector<machine::NotifyIcon> shown = icons();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].tip, "the first");
    }
    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// A record of any size it has had is read no further than its size, and the
// tip is cut to its field less the terminator (127 characters, 63 in the
// first size), terminated or not.
TEST_F(TrayTest, OlderSizesAreReadWithinTheirSizeAndTipsAreCut) {
    struct Case {
        size_t size;
        size_t tip;
    };
    const Case cases[] = {
        {sizeof(NOTIFYICONDATAA), 127},
        {NOTIFYICONDATAA_V3_SIZE, 127},
        {NOTIFYICONDATAA_V2_SIZE, 127},
        {NOTIFYICONDATAA_V1_SIZE, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        NOTIFYICONDATAA full = data();
        full.cbSize = static_cast<DWORD>(c.size);
        std::memset(full.szTip, 'x', sizeof(full.szTip)); // no terminator
        // Exactly the record's size on the heap: a read past it is caught.
        std::vector<unsigned char> record(reinterpret_cast<unsigned char*>(&full),
                                          reinterpret_cast<unsigned char*>(&full) + c.size);
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, reinterpret_cast<PNOTIFYICONDATAA>(record.data())));
        const std::vector<machine::NotifyIcon> shown = icons();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].tip, std::string(c.tip, 'x'));
        EXPECT_EQ(shown[0].iconResource, 101);
        ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, reinterpret_cast<PNOTIFYICONDATAA>(record.data())));
    }
}

// A restart of the shell loses every icon; the configuration tool's way back
// (a change, and when that fails an add) brings it back.
TEST_F(TrayTest, ShellRestartRemovesTheIconAndAddBringsItBack) {
    NOTIFYICONDATAA d = data();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    machine::NotificationArea::instance().restartShell();
    EXPECT_TRUE(icons().empty());

    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &d));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    const std::vector<machine::NotifyIcon> shown = icons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].iconResource, 101);
    EXPECT_EQ(shown[0].callbackMessage, callback_);
}

// A click moves the cursor onto the icon and posts the callback message for
// each mouse message of the click (wParam the icon's id); the window gets
// them when its thread retrieves messages.
TEST_F(TrayTest, ClicksPostTheCallbackWithTheCursorOnTheIcon) {
    struct Case {
        const char* what;
        machine::IconClick click;
        std::vector<UINT> mouse;
    };
    const Case cases[] = {
        {"double click",
         machine::IconClick::Double,
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"right click", machine::IconClick::Right, {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {"left click", machine::IconClick::Left, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    NOTIFYICONDATAA d = data();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    machine::IconRect rect;
    ASSERT_TRUE(machine::NotificationArea::instance().iconRect(windowKey(), kIconId, &rect));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetCursorPos(10, 10));
        ASSERT_TRUE(machine::NotificationArea::instance().click(windowKey(), kIconId, c.click));

        POINT p{};
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_GE(p.x, rect.left);
        EXPECT_LT(p.x, rect.right);
        EXPECT_GE(p.y, rect.top);
        EXPECT_LT(p.y, rect.bottom);

        std::vector<RecordedMessage> want;
        for (UINT mouse : c.mouse)
            want.push_back({callback_, kIconId, static_cast<LPARAM>(mouse)});
        EXPECT_EQ(window_.pump(), want);
    }
}

// Icons sit in a row from the bottom right corner of the primary display
// leftwards, wherever the primary display is.
TEST_F(TrayTest, IconsSitAtTheBottomRightOfThePrimaryDisplay) {
    machine::Desktop::instance().setDisplays(
        {testsupport::display("\\\\.\\DISPLAY2", -1280, 0, 0, 1024),
         testsupport::display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)});

    NOTIFYICONDATAA first = data();
    NOTIFYICONDATAA second = data();
    second.uID = 2;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &first));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
    machine::IconRect a, b;
    ASSERT_TRUE(machine::NotificationArea::instance().iconRect(windowKey(), 1, &a));
    ASSERT_TRUE(machine::NotificationArea::instance().iconRect(windowKey(), 2, &b));
    EXPECT_EQ(a.right, 1920);
    EXPECT_GT(a.top, 1080 - 40);
    EXPECT_LE(a.bottom, 1080);
    EXPECT_EQ(b.right, a.left);
    EXPECT_EQ(b.top, a.top);
    EXPECT_GT(b.left, 0);
}

// The window went without deleting its icon: the icon stays until the mouse
// reaches it, and then goes without a message.
TEST_F(TrayTest, IconOfAGoneWindowGoesWhenClicked) {
    NOTIFYICONDATAA d = data();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    const uint64_t key = windowKey();
    ASSERT_TRUE(DestroyWindow(window_.hwnd()));
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_FALSE(machine::NotificationArea::instance().click(key, kIconId, machine::IconClick::Double));
    EXPECT_TRUE(icons().empty());
    EXPECT_TRUE(window_.pump().empty());
}

TEST_F(TrayTest, LoadIconFindsTheProgramsIconResources) {
    const HMODULE program = GetModuleHandleA(nullptr);
    const HICON icon101 = LoadIconA(program, MAKEINTRESOURCEA(101));
    ASSERT_NE(icon101, nullptr);
    const HICON icon102 = LoadIconA(program, MAKEINTRESOURCEA(102));
    ASSERT_NE(icon102, nullptr);
    EXPECT_NE(icon101, icon102);
    // Shared: the same handle every time, also by the "#id" name, and
    // DestroyIcon leaves it valid.
    EXPECT_EQ(LoadIconA(program, "#101"), icon101);
    EXPECT_TRUE(DestroyIcon(icon101));
    EXPECT_EQ(LoadIconA(program, MAKEINTRESOURCEA(101)), icon101);

    struct Case {
        const char* what;
        HINSTANCE instance;
        LPCSTR name;
        DWORD error;
    };
    const Case cases[] = {
        {"an id the program lacks", program, MAKEINTRESOURCEA(103), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"id 0", program, MAKEINTRESOURCEA(0), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a name that is no number", program, "trayicon", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a number name with more", program, "#101x", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no predefined icons", nullptr, MAKEINTRESOURCEA(101), ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(LoadIconA(c.instance, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(0x4444)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
}

} // namespace
