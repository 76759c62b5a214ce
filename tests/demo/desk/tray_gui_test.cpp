// The notification area on the screen, with the icons a program puts there
// through Shell_NotifyIconA: each drawn from its own icon resource where the
// area says it sits, its tip on hover, following changes and removals; and
// clicks on it through the X server that post the icon's callback messages
// to the program's window as a shell does.
#include <windows.h>
#include <shellapi.h>

#include "desk_fixture.h"

#include "platform/win32/recorder_window.h"

#include <cstring>

namespace {

using desktest::DeskTest;
using desktest::near;

constexpr uint32_t kRed = 0xE03030;
constexpr uint32_t kGreen = 0x30C030;
constexpr uint32_t kBlue = 0x3050E0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kSquare = 24; // an icon's place in the area
constexpr int kInset = 4;   // a 16-pixel icon in the middle of it

class DeskTrayTest : public DeskTest {
  protected:
    void SetUp() override {
        DeskTest::SetUp();
        if (IsSkipped())
            return;
        callback = RegisterWindowMessageA("yarvo-desk-test-tray");
        startDesk();
    }

    // The record as a program fills it: message, icon resource and tip.
    bool notify(DWORD message, UINT id, WORD iconResource, const char* tip) {
        NOTIFYICONDATAA d{};
        d.cbSize = sizeof d;
        d.hWnd = program.hwnd();
        d.uID = id;
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        d.uCallbackMessage = callback;
        d.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconResource));
        std::strncpy(d.szTip, tip, sizeof d.szTip - 1);
        return Shell_NotifyIconA(message, &d) != FALSE;
    }
    machine::IconRect rectOf(UINT id) {
        machine::IconRect r;
        EXPECT_TRUE(machine::NotificationArea::instance().iconRect(
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(program.hwnd())), id, &r));
        return r;
    }
    // Waits until the icon's square shows these colours at these points.
    bool squareShows(const machine::IconRect& r, const std::vector<std::pair<int, int>>& points,
                     const std::vector<uint32_t>& colours) {
        return screen.waitFor(r.left, r.top, kSquare, kSquare, [&] {
            for (size_t i = 0; i < points.size(); ++i)
                if (!near(screen.at(kInset + points[i].first, kInset + points[i].second), colours[i]))
                    return false;
            return true;
        });
    }
    bool showsHalves(const machine::IconRect& r) { return squareShows(r, {{1, 8}, {14, 8}}, {kRed, kGreen}); }
    bool showsQuadrants(const machine::IconRect& r) {
        return squareShows(r, {{3, 3}, {12, 3}, {3, 12}, {12, 12}}, {kRed, kGreen, kBlue, kWhite});
    }
    bool showsNoIcon(const machine::IconRect& r) {
        return screen.waitFor(r.left, r.top, kSquare, kSquare, [&] {
            for (uint32_t colour : {kRed, kGreen, kBlue})
                for (int y = 0; y < kSquare; ++y)
                    for (int x = 0; x < kSquare; ++x)
                        if (near(screen.at(x, y), colour))
                            return false;
            return true;
        });
    }

    RecorderWindow program;
    UINT callback = 0;
};

TEST_F(DeskTrayTest, IconsShowTheirOwnImagesAndTipsAndFollowChangesAndRemovals) {
    ASSERT_TRUE(notify(NIM_ADD, 1, 101, "Halves"));
    ASSERT_TRUE(notify(NIM_ADD, 2, 102, "Yarvo tablet driver"));
    const machine::IconRect first = rectOf(1), second = rectOf(2);
    EXPECT_TRUE(showsHalves(first)) << "the first icon is not drawn from its resource";
    EXPECT_TRUE(showsQuadrants(second)) << "the second icon (32 pixels) is not drawn at 16";

    // The pointer rests on the second icon: its tip, above the area.
    hand.move(second.left + kSquare / 2, second.top + kSquare / 2);
    XHand::Frame tip;
    ASSERT_TRUE(eventually([&] { return hand.findWindow("Yarvo tablet driver", &tip); })) << "no tip";
    EXPECT_LE(tip.y + tip.height, second.top);
    EXPECT_LE(tip.x, second.left + kSquare);
    const int left = std::min(tip.x, second.left) - 8;
    screen.grab(left, tip.y - 8, size.width - left, size.height - (tip.y - 8));
    screen.save(std::string(DESK_SCREENSHOTS) + "/demo-tray.png");

    // A change of image, then the removal of the other icon: the first
    // stays in its place, the second's place is empty.
    ASSERT_TRUE(notify(NIM_MODIFY, 1, 102, "Quadrants now"));
    EXPECT_TRUE(showsQuadrants(first)) << "the changed icon keeps its old image";
    NOTIFYICONDATAA gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = program.hwnd();
    gone.uID = 2;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    EXPECT_TRUE(showsNoIcon(second)) << "the removed icon is still drawn";
    EXPECT_TRUE(showsQuadrants(first));

    gone.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    EXPECT_TRUE(showsNoIcon(first));
    XHand::Frame area;
    EXPECT_TRUE(eventually([&] { return !hand.findWindow("Notification area", &area); }))
        << "an empty notification area is still shown";
}

TEST_F(DeskTrayTest, ClicksPostTheCallbackMessagesOfTheirKind) {
    ASSERT_TRUE(notify(NIM_ADD, 7, 101, "Click me"));
    const machine::IconRect r = rectOf(7);
    ASSERT_TRUE(showsHalves(r));
    auto message = [&](UINT mouse) { return RecordedMessage{callback, 7, static_cast<LPARAM>(mouse)}; };
    struct Row {
        const char* what;
        unsigned button;
        int clicks;
        std::vector<RecordedMessage> posted;
    };
    const Row rows[] = {
        {"a right click", 3, 1, {message(WM_MOUSEMOVE), message(WM_RBUTTONDOWN), message(WM_RBUTTONUP)}},
        {"a left click, once the double-click time has passed",
         1,
         1,
         {message(WM_MOUSEMOVE), message(WM_LBUTTONDOWN), message(WM_LBUTTONUP)}},
        {"a double click",
         1,
         2,
         {message(WM_MOUSEMOVE), message(WM_LBUTTONDOWN), message(WM_LBUTTONUP), message(WM_LBUTTONDBLCLK),
          message(WM_LBUTTONUP)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        program.pump();
        hand.move(r.left + kSquare / 2, r.top + kSquare / 2);
        for (int i = 0; i < row.clicks; ++i)
            hand.click(row.button);
        std::vector<RecordedMessage> posted;
        eventually([&] {
            for (const RecordedMessage& m : program.pump())
                posted.push_back(m);
            return posted.size() >= row.posted.size();
        });
        EXPECT_EQ(posted, row.posted);
        // The cursor went onto the icon, where a menu of the program opens.
        const machine::ScreenPoint at = machine::Desktop::instance().cursorPos();
        EXPECT_EQ(at.x, r.left + kSquare / 2);
        EXPECT_EQ(at.y, r.top + kSquare / 2);
    }
}

} // namespace
