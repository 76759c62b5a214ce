// FOX's top-level windows as windows of the Win32 stand-in, under Xvfb: a
// FOX main window of the test's own, on a FOX thread that runs FOX's own
// loop, subclassed and styled through user32 as the configuration tool does
// on Windows; what the system sends and posts to it arrives on the FOX
// thread from inside that loop.
#include <fx.h>
#include <fxkeys.h>
#include <fxmessagechannel.h>

#include <windows.h>
#include <dbt.h>
#include <hidclass.h>
#include <shellapi.h>

#include <machine/desktop.h>
#include <machine/hid_class.h>
#include <machine/hid_usb_stack.h>
#include <machine/notification_area.h>
#include <machine/touchscreen.h>

#include "other_client.h"
#include "screenshot.h"
#include "support/fox_display_thread.h"
#include "x_inspect.h"
#include "xtest_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define YARVO_ASAN 1
#endif

namespace {

using testsupport::eventually;
using testsupport::FoxDisplayThread;

// A main window that counts what FOX tells it about its mapping.
class CountingWindow : public FXMainWindow {
  public:
    CountingWindow(FXApp* app, const char* title, FXuint decorations, FXint width, FXint height)
        : FXMainWindow(app, title, nullptr, nullptr, decorations, 0, 0, width, height) {}
    long handle(FXObject* sender, FXSelector selector, void* data) override {
        if (FXSELTYPE(selector) == SEL_MAP && FXSELID(selector) == 0)
            ++maps;
        if (FXSELTYPE(selector) == SEL_UNMAP && FXSELID(selector) == 0)
            ++unmaps;
        return FXMainWindow::handle(sender, selector, data);
    }
    std::atomic<int> maps{0};
    std::atomic<int> unmaps{0};
};

// Counts a button's commands.
class Clicks : public FXObject {
  public:
    long handle(FXObject*, FXSelector selector, void*) override {
        if (FXSELTYPE(selector) != SEL_COMMAND)
            return 0; // the button handles its own press and release
        ++count;
        return 1;
    }
    std::atomic<int> count{0};
};

HWND hwndOf(FXWindow* window) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window->id()));
}

// The machine's name of a window.
uint64_t windowValue(HWND hwnd) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
}

// What the subclassing procedure saw.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
    std::string detail;
};

std::mutex seenLock;
std::vector<Seen> seen;
WNDPROC previousProc = nullptr;
UINT trayMessage = 0;
const void* lastRecord = nullptr;

std::vector<Seen> seenSoFar() {
    std::lock_guard<std::mutex> guard(seenLock);
    return seen;
}

LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Seen s{message, wParam, lParam, GetCurrentThreadId(), {}};
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL) {
        // The record is the sender's, valid for the time of the call.
        const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
        s.detail = record->dbcc_name;
        lastRecord = record;
    }
    if (message == WM_DEVICECHANGE || message == WM_DISPLAYCHANGE || message == trayMessage ||
        message == WM_ENTERSIZEMOVE || message == WM_EXITSIZEMOVE) {
        std::lock_guard<std::mutex> guard(seenLock);
        seen.push_back(s);
    }
    if (message == WM_ENTERSIZEMOVE)
        return 41;
    return CallWindowProcA(previousProc, hwnd, message, wParam, lParam);
}

// The configuration tool's tray icon on `hwnd`: id 1, the program's icon 101.
NOTIFYICONDATAA trayIcon(HWND hwnd) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = trayMessage;
    data.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    std::strcpy(data.szTip, "Bridge");
    return data;
}

class FoxWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fox.available())
            GTEST_SKIP() << "no X display";
        std::lock_guard<std::mutex> guard(seenLock);
        seen.clear();
    }
    void TearDown() override {
        if (!fox.available())
            return;
        fox.run([this] {
            for (FXWindow* window : windows)
                delete window;
        });
        machine::Desktop::instance().reset();
    }

    // A main window made and shown on the FOX thread.
    CountingWindow* makeWindow(const char* title, FXuint decorations = DECOR_ALL, FXint width = 320,
                               FXint height = 200) {
        CountingWindow* window = nullptr;
        fox.run([&] {
            window = new CountingWindow(fox.app(), title, decorations, width, height);
            window->create();
            window->show(PLACEMENT_SCREEN);
            fox.app()->flush(true);
        });
        windows.push_back(window);
        EXPECT_TRUE(eventually([&] { return window->maps > 0; }));
        return window;
    }

    void* display() { return fox.app()->getDisplay(); }

    // The window's procedure becomes one that counts the WM_APP messages it
    // gets; the count, from zero.
    std::atomic<int>& countAppMessages(HWND hwnd) {
        static std::atomic<int> count{0};
        count = 0;
        WNDPROC counting = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_APP)
                ++count;
            return 0;
        };
        fox.run([&] { SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting)); });
        return count;
    }

    FoxDisplayThread& fox = FoxDisplayThread::instance();
    std::vector<FXWindow*> windows;
};

// The configuration tool's pattern: subclass the main window, register it for
// device notifications and the tray; everything the system sends or posts
// then reaches the subclass on the FOX thread, from FOX's own loop (nobody
// else retrieves messages there), in order, while FOX goes on handling its
// own events (a click on one of its buttons).
TEST_F(FoxWindows, SubclassGetsWhatTheSystemSendsOnTheFoxThread) {
    machine::HidClass hid; // the bus the notifications listen on
    CountingWindow* window = makeWindow("Bridge");
    Clicks clicks;
    FXButton* button = nullptr;
    FXLabel* label = nullptr;
    HWND hwnd = hwndOf(window);
    fox.run([&] {
        button = new FXButton(window, "Press", nullptr, &clicks, 1, BUTTON_NORMAL | LAYOUT_FIX_X | LAYOUT_FIX_Y |
                                                                        LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                              20, 20, 120, 40);
        button->create();
        label = new FXLabel(window, "Nothing yet", nullptr,
                            JUSTIFY_LEFT | LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 20, 80,
                            280, 100);
        label->create();
        window->layout();
        trayMessage = RegisterWindowMessageA("foxwin-test-tray");
        previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC,
                                                                   reinterpret_cast<LONG_PTR>(subclassProc)));
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
        EXPECT_NE(RegisterDeviceNotificationA(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
        NOTIFYICONDATAA icon = trayIcon(hwnd);
        EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &icon));
    });
    ASSERT_NE(previousProc, nullptr) << "FOX's own procedure";
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), fox.thread());

    machine::TouchScreen touch{1, "TS000009"};
    int device = 0;
    ASSERT_EQ(hid.plugIn(touch, machine::HidUsbStack::loader(), &device), STATUS_SUCCESS);
    ASSERT_TRUE(eventually([] { return seenSoFar().size() == 1; }));

    // FOX's own input goes on: a click on its button.
    fox.run([&] {
        FXint x = 0, y = 0;
        button->translateCoordinatesTo(x, y, fox.app()->getRootWindow(), button->getWidth() / 2,
                                       button->getHeight() / 2);
        xtestMove(fox.app(), x, y);
        xtestButton(fox.app(), 1, true);
        xtestButton(fox.app(), 1, false);
        xtestSettle(fox.app());
    });
    EXPECT_TRUE(eventually([&] { return clicks.count == 1; }));

    machine::Desktop::instance().setDisplays({[] {
        machine::Display d;
        d.deviceName = "\\\\.\\DISPLAY1";
        d.right = 1280;
        d.bottom = 1024;
        d.primary = true;
        return d;
    }()});
    // The user right-clicks the tray icon: the shell posts the mouse's
    // messages to the window, the cursor on the icon.
    ASSERT_TRUE(machine::NotificationArea::instance().click(windowValue(hwnd), 1,
                                                            machine::IconClick::Right));
    ASSERT_TRUE(eventually([] {
        const std::vector<Seen> now = seenSoFar();
        return !now.empty() && now.back().lParam == WM_RBUTTONUP;
    }));

    const std::vector<Seen> got = seenSoFar();
    ASSERT_EQ(got.size(), 5u);
    for (const Seen& s : got)
        EXPECT_EQ(s.thread, fox.thread());
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_DEVICECHANGE));
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(got[0].detail, hid.interfacesOf(device).at(0).path);
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_DISPLAYCHANGE));
    EXPECT_EQ(LOWORD(got[1].lParam), 1280);
    EXPECT_EQ(HIWORD(got[1].lParam), 1024);
    const LPARAM mouse[] = {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[2 + i].message, trayMessage);
        EXPECT_EQ(got[2 + i].wParam, 1u);
        EXPECT_EQ(got[2 + i].lParam, mouse[i]);
    }
    POINT cursor{};
    machine::IconRect place;
    ASSERT_TRUE(GetCursorPos(&cursor));
    ASSERT_TRUE(machine::NotificationArea::instance().iconRect(windowValue(hwnd), 1, &place));
    EXPECT_TRUE(cursor.x >= place.left && cursor.x < place.right && cursor.y >= place.top && cursor.y < place.bottom);
    fox.run([&] {
        label->setText(FXStringFormat("Seen on the FOX thread:\n1 device arrival\n2 display change %dx%d\n"
                                      "3-5 tray icon: move, right down, right up\nButton clicks: %d",
                                      LOWORD(got[1].lParam), HIWORD(got[1].lParam), clicks.count.load()));
        Screenshot(fox.app(), window, "foxwin-subclass.png");
    });
#ifdef YARVO_ASAN
    // Gone once the call returned.
    EXPECT_TRUE(__asan_address_is_poisoned(lastRecord));
#endif
    hid.unplug(device);
    fox.run([&] {
        NOTIFYICONDATAA icon = trayIcon(hwnd);
        EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &icon));
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    });
}

// The shell restarts: the icon is gone (a change fails, as the tool's timer
// finds), and an add brings it back; a double click then reaches the window.
TEST_F(FoxWindows, TrayIconAfterAShellRestart) {
    CountingWindow* window = makeWindow("Tray");
    HWND hwnd = hwndOf(window);
    machine::NotificationArea& area = machine::NotificationArea::instance();
    fox.run([&] {
        trayMessage = RegisterWindowMessageA("foxwin-test-tray");
        previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
        NOTIFYICONDATAA icon = trayIcon(hwnd);
        EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &icon));
    });
    machine::NotifyIcon shown;
    ASSERT_TRUE(area.find(windowValue(hwnd), 1, &shown));
    EXPECT_EQ(shown.iconResource, 101);
    EXPECT_EQ(shown.tip, "Bridge");

    area.restartShell();
    EXPECT_TRUE(area.icons().empty());
    EXPECT_FALSE(area.click(windowValue(hwnd), 1, machine::IconClick::Double));
    fox.run([&] {
        NOTIFYICONDATAA icon = trayIcon(hwnd);
        EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &icon));
        EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &icon));
    });
    ASSERT_TRUE(area.click(windowValue(hwnd), 1, machine::IconClick::Double));
    ASSERT_TRUE(eventually([] {
        const std::vector<Seen> now = seenSoFar();
        return std::any_of(now.begin(), now.end(), [](const Seen& s) { return s.lParam == WM_LBUTTONDBLCLK; });
    }));
    for (const Seen& s : seenSoFar())
        EXPECT_EQ(s.thread, fox.thread());
    fox.run([&] {
        NOTIFYICONDATAA icon = trayIcon(hwnd);
        EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &icon));
    });
}

// Subclassing chains: each procedure reaches the one it replaced through
// CallWindowProcA, down to FOX's. A message sent from another thread runs on
// the FOX thread and its result comes back to the sender.
TEST_F(FoxWindows, SubclassChainAndSentMessages) {
    CountingWindow* window = makeWindow("Chain");
    HWND hwnd = hwndOf(window);
    static WNDPROC foxProc = nullptr;
    static WNDPROC firstProc = nullptr;
    static std::vector<std::string> calls;
    calls.clear();
    firstProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP)
            calls.push_back("first");
        const LRESULT below = CallWindowProcA(foxProc, h, m, w, l);
        return m == WM_APP ? below + 7 : below;
    };
    WNDPROC secondProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP)
            calls.push_back("second");
        return CallWindowProcA(firstProc, h, m, w, l);
    };
    fox.run([&] {
        foxProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
        EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(firstProc)),
                  reinterpret_cast<LONG_PTR>(foxProc));
        EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(secondProc)),
                  reinterpret_cast<LONG_PTR>(firstProc));
        EXPECT_EQ(SendMessageA(hwnd, WM_APP, 0, 0), 7) << "FOX's own procedure answers 0";
        EXPECT_EQ(CallWindowProcA(foxProc, hwnd, WM_APP, 0, 0), 0);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));

    // From the test's thread: sent to the FOX thread, which runs it in its loop.
    previousProc = foxProc;
    fox.run([&] { SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)); });
    EXPECT_EQ(SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0), 41);
    EXPECT_EQ(SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0), 0);
    const std::vector<Seen> got = seenSoFar();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_ENTERSIZEMOVE));
    EXPECT_EQ(got[0].thread, fox.thread());
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_EXITSIZEMOVE));

    fox.run([&] {
        EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(foxProc)),
                  reinterpret_cast<LONG_PTR>(subclassProc));
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(foxProc));
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtrA(hwnd, 12345, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
        EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, 0), 0) << "a window always has a procedure";
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(foxProc));
    });
}

// The calibration window's pattern: a FOX window with every decoration made a
// visible popup without caption or border, then placed and shown not topmost.
TEST_F(FoxWindows, PopupStyleMakesTheWindowUndecorated) {
    CountingWindow* window = makeWindow("Popup");
    HWND hwnd = hwndOf(window);
    fox.run([&] {
        window->setBackColor(FXRGB(0, 160, 80));
        const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
        EXPECT_NE(style & WS_THICKFRAME, 0);
        EXPECT_NE(style & WS_VISIBLE, 0);
        const LONG_PTR exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
        EXPECT_NE(exStyle & WS_EX_WINDOWEDGE, 0);

        SetWindowLongPtrA(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE,
                          exStyle & ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE), WS_POPUP | WS_VISIBLE);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_WINDOWEDGE, 0);
        EXPECT_EQ(xinspect::motifDecorations(display(), window->id()), 0) << "no frame at all";
        EXPECT_TRUE(SetWindowPos(hwnd, HWND_NOTOPMOST, 100, 120, 400, 300, SWP_SHOWWINDOW));
        fox.app()->flush(true);
    });
    EXPECT_TRUE(eventually([&] {
        bool placed = false;
        fox.run([&] { placed = window->getWidth() == 400 && window->getHeight() == 300; });
        return placed;
    })) << "FOX learns the new size from the X server";
    fox.run([&] {
        const xinspect::Geometry g = xinspect::geometry(display(), window->id());
        EXPECT_EQ(g.x, 100);
        EXPECT_EQ(g.y, 120);
        EXPECT_EQ(g.width, 400u);
        EXPECT_EQ(g.height, 300u);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        Screenshot shot(fox.app(), window, "foxwin-popup.png");
        EXPECT_EQ(shot.at(200, 150), FXRGB(0, 160, 80));

        // Given back its frame.
        SetWindowLongPtrA(hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        const long decorations = xinspect::motifDecorations(display(), window->id());
        EXPECT_NE(decorations & 8, 0) << "title";
        EXPECT_NE(decorations & 4, 0) << "resize handles";
    });
}

// Topmost and back: the extended style, the window manager's state and the
// X stacking order follow; not topmost leaves it above the other windows.
TEST_F(FoxWindows, TopmostAndNotTopmost) {
    CountingWindow* lower = makeWindow("Lower");
    CountingWindow* upper = makeWindow("Upper");
    HWND hwnd = hwndOf(lower);
    auto above = [&](FXWindow* a, FXWindow* b) {
        const std::vector<unsigned long> order = xinspect::stacking(display());
        const auto ia = std::find(order.begin(), order.end(), a->id());
        const auto ib = std::find(order.begin(), order.end(), b->id());
        return ia != order.end() && ib != order.end() && ia > ib;
    };
    auto hasAboveState = [&] {
        const std::vector<std::string> state = xinspect::netWmState(display(), lower->id());
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
    };
    fox.run([&] {
        EXPECT_TRUE(above(upper, lower));
        EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
        EXPECT_NE(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_TRUE(hasAboveState());
        EXPECT_TRUE(above(lower, upper));

        EXPECT_TRUE(SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_FALSE(hasAboveState());
        EXPECT_TRUE(above(lower, upper)) << "above every window that is not topmost";

        EXPECT_TRUE(SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
        EXPECT_TRUE(above(upper, lower));
        const xinspect::Geometry before = xinspect::geometry(display(), lower->id());
        EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOP, 5, 5, 10, 10, SWP_NOMOVE | SWP_NOSIZE));
        EXPECT_TRUE(above(lower, upper));
        const xinspect::Geometry after = xinspect::geometry(display(), lower->id());
        EXPECT_EQ(after.x, before.x) << "SWP_NOMOVE";
        EXPECT_EQ(after.width, before.width) << "SWP_NOSIZE";
    });
}

// A topmost window stays above a window raised after it, as Windows keeps
// its topmost band on top, with no window manager to keep it there: raised
// the way the configuration tool raises its main window (topmost and back),
// to the top, and shown again.
TEST_F(FoxWindows, TopmostStaysAboveAWindowRaisedAfterIt) {
    CountingWindow* topmost = makeWindow("Kept on top");
    CountingWindow* other = makeWindow("Raised after it");
    const HWND top = hwndOf(topmost), raised = hwndOf(other);
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE;
    auto above = [&](FXWindow* a, FXWindow* b) {
        const std::vector<unsigned long> order = xinspect::stacking(display());
        const auto ia = std::find(order.begin(), order.end(), a->id());
        const auto ib = std::find(order.begin(), order.end(), b->id());
        return ia != order.end() && ib != order.end() && ia > ib;
    };
    fox.run([&] {
        ASSERT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, flags));
        ASSERT_TRUE(above(topmost, other));
        EXPECT_TRUE(SetWindowPos(raised, HWND_TOPMOST, 0, 0, 0, 0, flags));
        EXPECT_TRUE(SetWindowPos(raised, HWND_NOTOPMOST, 0, 0, 0, 0, flags));
        EXPECT_TRUE(above(topmost, other)) << "raised through topmost and back";
        EXPECT_TRUE(SetWindowPos(raised, HWND_TOP, 0, 0, 0, 0, flags));
        EXPECT_TRUE(above(topmost, other)) << "raised to the top";
        ShowWindow(raised, SW_HIDE);
        ShowWindow(raised, SW_SHOW);
        EXPECT_TRUE(above(topmost, other)) << "shown again";
        // No longer topmost: the next raise goes above it.
        EXPECT_TRUE(SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, flags));
        EXPECT_TRUE(SetWindowPos(raised, HWND_TOP, 0, 0, 0, 0, flags));
        EXPECT_TRUE(above(other, topmost)) << "a window no longer topmost stays above";
    });
}

// A title beyond Latin-1 reads back from WM_NAME, by its type, as any X
// client reads it: FOX's own title (an Arabic one, as the warning box's) and
// one set through user32 (Japanese).
TEST_F(FoxWindows, TitlesAreReadableInWmName) {
    const char arabic[] = "\xD8\xAA\xD8\xAD\xD8\xB0\xD9\x8A\xD8\xB1"; // a warning
    const char japanese[] = "\xE8\xAD\xA6\xE5\x91\x8A";                 // a warning
    CountingWindow* window = makeWindow(arabic);
    fox.run([&] {
        std::string type;
        EXPECT_EQ(xinspect::wmName(display(), window->id(), &type), arabic) << "stored as " << type;
        EXPECT_NE(type, "STRING") << "STRING is Latin-1";
        EXPECT_EQ(xinspect::netWmName(display(), window->id()), arabic);
        EXPECT_TRUE(SetWindowTextA(hwndOf(window), japanese));
        EXPECT_EQ(xinspect::wmName(display(), window->id(), &type), japanese) << "stored as " << type;
        window->setTitle("Plain");
        EXPECT_EQ(xinspect::wmName(display(), window->id(), &type), "Plain");
        EXPECT_EQ(type, "STRING");
    });
}

// The window's text is the title the screen shows: FOX's own title reads
// back, and a text set through user32 (UTF-8 here, the ANSI code page) shows
// without changing FOX's title. Another thread's call is sent to the FOX thread.
TEST_F(FoxWindows, WindowTextIsTheNativeTitle) {
    CountingWindow* window = makeWindow("Plain title");
    HWND hwnd = hwndOf(window);
    fox.run([&] {
        char text[64];
        EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 11);
        EXPECT_STREQ(text, "Plain title");
        EXPECT_TRUE(SetWindowTextA(hwnd, "Ger\xC3\xA4t \xE2\x9C\x93"));
        EXPECT_EQ(xinspect::netWmName(display(), window->id()), "Ger\xC3\xA4t \xE2\x9C\x93");
        EXPECT_STREQ(window->getTitle().text(), "Plain title");
        EXPECT_EQ(GetWindowTextA(hwnd, text, 4), 3) << "cut to the buffer, terminated";
        EXPECT_STREQ(text, "Ger");
    });
    char text[64] = "x";
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 10);
    EXPECT_STREQ(text, "Ger\xC3\xA4t \xE2\x9C\x93");
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 10);
    EXPECT_TRUE(SetWindowTextA(hwnd, nullptr));
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

// ShowWindow maps and unmaps the X window; FOX hears of it as of any mapping.
TEST_F(FoxWindows, ShowWindowMapsTheNativeWindow) {
    CountingWindow* window = makeWindow("Shown");
    HWND hwnd = hwndOf(window);
    const int maps = window->maps;
    fox.run([&] {
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE)) << "was visible";
        EXPECT_FALSE(xinspect::mapped(display(), window->id()));
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_FALSE(ShowWindow(hwnd, SW_HIDE)) << "was hidden";
    });
    EXPECT_TRUE(eventually([&] { return window->unmaps > 0; }));
    fox.run([&] {
        EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
        EXPECT_TRUE(xinspect::mapped(display(), window->id()));
    });
    EXPECT_TRUE(eventually([&] { return window->maps > maps; }));
}

// Message after message from another thread, each waited for: none is left
// behind (a wake-up of FOX's loop lost between two of them would leave the
// next message waiting for good).
TEST_F(FoxWindows, EveryMessageInARowArrives) {
    CountingWindow* window = makeWindow("Busy");
    HWND hwnd = hwndOf(window);
    std::atomic<int>& count = countAppMessages(hwnd);
    // The next message goes out as soon as the last has arrived, while FOX's
    // loop is still finishing its turn.
    for (int i = 1; i <= 20000; ++i) {
        ASSERT_TRUE(PostMessageA(hwnd, WM_APP, 0, 0));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (count != i && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_EQ(count, i) << "message " << i << " never arrived";
    }
}

// A window whose property changes FOX does not hear of never gets the time
// stamp its message waits for: the message still arrives, after a bounded
// wait and a logged line, and FOX goes on.
TEST_F(FoxWindows, MessageToAWindowWithoutItsTimeStampStillArrives) {
    CountingWindow* window = makeWindow("Deaf");
    HWND hwnd = hwndOf(window);
    std::atomic<int>& count = countAppMessages(hwnd);
    fox.run([&] {
        ASSERT_TRUE(xinspect::hearsPropertyChanges(display(), window->id()));
        xinspect::hearPropertyChanges(display(), window->id(), false);
    });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(PostMessageA(hwnd, WM_APP, 0, 0));
    const bool arrived = eventually([&] { return count == 1; });
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(arrived);
    EXPECT_NE(logged.find("fox windows: no time stamp for window"), std::string::npos) << logged;
    fox.run([&] { xinspect::hearPropertyChanges(display(), window->id(), true); });
    ASSERT_TRUE(PostMessageA(hwnd, WM_APP, 0, 0));
    EXPECT_TRUE(eventually([&] { return count == 2; }));
}

// A window procedure that runs a modal loop of FOX's (a menu, a message box)
// gets what was queued behind its message from inside that loop, as a
// Windows modal loop retrieves it; nothing waits for the loop to end.
TEST_F(FoxWindows, MessageQueuedBehindAModalLoopArrivesInsideIt) {
    CountingWindow* window = makeWindow("Modal");
    HWND hwnd = hwndOf(window);
    // Ends the loop after a long while if the second message never comes.
    struct Fallback : FXObject {
        long handle(FXObject*, FXSelector, void*) override {
            FXApp::instance()->stopModal(0);
            return 1;
        }
    };
    static Fallback fallback;
    static std::atomic<int> modalResult{-1};
    modalResult = -1;
    WNDPROC modal = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        FXApp* app = FXApp::instance();
        if (message == WM_APP) {
            app->addTimeout(&fallback, 1, 20000);
            modalResult = app->runModal();
            app->removeTimeout(&fallback, 1);
        } else if (message == WM_APP + 1) {
            app->stopModal(1);
        }
        return 0;
    };
    fox.run([&] {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(modal));
        // Both wait in the queue before the loop next looks at it.
        PostMessageA(hwnd, WM_APP, 0, 0);
        PostMessageA(hwnd, WM_APP + 1, 0, 0);
    });
    ASSERT_TRUE(eventually([] { return modalResult != -1; }));
    EXPECT_EQ(modalResult, 1) << "the second message ended the loop its first one runs";
}

// A menu that a posted message pops up under the pointer lights the item
// there at once, and a click on the item runs its command, although the
// click behind the message was another program's (the shell's, on its tray
// icon), whose pointer grab is later than any event FOX has handled.
TEST_F(FoxWindows, MenuPoppedUpByAMessageLightsTheItemUnderThePointer) {
    CountingWindow* window = makeWindow("Tray menu");
    // Made beforehand, so that nothing of its making reaches FOX while it
    // pops up: FOX knows no later time than the one it had.
    static FXMenuPane* pane = nullptr;
    FXMenuCommand* item = nullptr;
    Clicks chosen;
    fox.run([&] {
        pane = new FXMenuPane(window);
        item = new FXMenuCommand(pane, "Choose", nullptr, &chosen, 1);
        pane->create();
    });
    // The shell's window, with the pointer on it; the menu pops up there.
    OtherClient shell(20, 20, 160, 40);
    ASSERT_TRUE(shell.ok());
    shell.pointAtWindow();
    WNDPROC popUp = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_APP) {
            pane->popup(nullptr, 100 - 20, 40 - 6);
            FXApp::instance()->runModalWhileShown(pane);
        }
        return 0;
    };
    HWND hwnd = hwndOf(window);
    fox.run([&] { SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(popUp)); });
    ASSERT_TRUE(shell.grabAndLetGo());
    PostMessageA(hwnd, WM_APP, 0, 0);

    EXPECT_TRUE(eventually([&] {
        bool lit = false;
        fox.run([&] { lit = pane->shown() && item->isActive(); });
        return lit;
    })) << "the item under the pointer does not light up";
    fox.run([&] {
        Screenshot(fox.app(), pane, "foxwin-menu-under-the-pointer.png");
        xtestButton(fox.app(), 1, true);
        xtestButtonQueued(fox.app(), 1, false);
    });
    EXPECT_TRUE(eventually([&] { return chosen.count == 1; }))
        << "a click on the item does not run its command";
    fox.run([&] {
        if (pane->shown())
            pane->popdown(); // a menu that kept the pointer
    });
    bool gone = false;
    EXPECT_TRUE(eventually([&] {
        fox.run([&] { gone = !pane->shown(); });
        return gone;
    }));
    fox.run([&] {
        delete pane;
        pane = nullptr;
    });
}

// A menu popped up from the tray's message and made topmost, as the tray
// menu is, takes the keyboard as Windows' menu loop does: Escape closes it,
// with the keyboard on another window of the program before.
TEST_F(FoxWindows, MenuMadeTopmostTakesTheKeys) {
    CountingWindow* window = makeWindow("Owner of the menu");
    static FXMenuPane* pane = nullptr;
    fox.run([&] {
        pane = new FXMenuPane(window);
        new FXMenuCommand(pane, "Choose");
        pane->create();
        xinspect::giveFocus(display(), window->id()); // where a window manager had put it
    });
    WNDPROC popUp = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_APP) {
            pane->popup(nullptr, 200, 200);
            SetWindowPos(reinterpret_cast<HWND>(static_cast<uintptr_t>(pane->id())), HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE);
            FXApp::instance()->runModalWhileShown(pane);
        }
        return 0;
    };
    HWND hwnd = hwndOf(window);
    fox.run([&] { SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(popUp)); });
    PostMessageA(hwnd, WM_APP, 0, 0);
    bool shown = false;
    ASSERT_TRUE(eventually([&] {
        fox.run([&] { shown = pane->shown(); });
        return shown;
    }));
    fox.run([&] { xtestKey(fox.app(), KEY_Escape); });
    EXPECT_TRUE(eventually([&] {
        fox.run([&] { shown = pane->shown(); });
        return !shown;
    })) << "Escape does not close the menu";
    fox.run([&] {
        if (pane->shown())
            pane->popdown();
        delete pane;
        pane = nullptr;
    });
}

// FOX owns its windows: user32 does not destroy one, and forgets one FOX has
// destroyed (what was posted to it is dropped). A FOX window is entered only
// by the thread that runs FOX.
TEST_F(FoxWindows, FoxOwnsItsWindows) {
    CountingWindow* window = makeWindow("Owned");
    CountingWindow* unnamed = makeWindow("Unnamed");
    HWND hwnd = hwndOf(window);
    fox.run([&] {
        previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    });
    char text[16];
    EXPECT_EQ(GetWindowTextA(hwndOf(unnamed), text, sizeof text), 0) << "not from another thread";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    // Posted while FOX is busy deleting the window: dropped, and the handle dies.
    fox.run([&] {
        EXPECT_TRUE(PostMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0));
        delete window;
    });
    windows.erase(std::find(windows.begin(), windows.end(), window));
    EXPECT_TRUE(eventually([&] { return !IsWindow(hwnd); }));
    EXPECT_TRUE(seenSoFar().empty());
    EXPECT_FALSE(PostMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0));
}

} // namespace
