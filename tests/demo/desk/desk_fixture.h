// The desk on the test's X display, on a simulated PC whose one display is
// the X screen (as the demo makes it), used through the X server as a person
// uses it: the pointer and keys through XTest, the screen read back.
#pragma once

#include <machine/desktop.h>
#include <machine/notification_area.h>
#include <machine/tablet.h>

#include "desk.h"
#include "tablet_layout.h"

#include "cfgtool/device/test_machine.h"
#include "cfgtool/shell/x_hand.h"
#include "platform/sciter/screen.h"
#include "platform/win32/eventually.h"
#include "support/display.h"

#include <gtest/gtest.h>
#include <padrelay.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktest {

using Bytes = std::vector<uint8_t>;

// The host's end of the tablet's interrupt pipe: it keeps reads pending and
// records every packet the tablet plays.
class TabletHost {
  public:
    explicit TabletHost(machine::Tablet& tablet) : tablet_(tablet) {
        for (int i = 0; i < 4; ++i)
            submit();
    }
    ~TabletHost() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        tablet_.abortEndpoint(machine::Tablet::kInterruptEndpoint);
    }
    std::vector<Bytes> packets() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return packets_;
    }

  private:
    // A read that ends with a packet is sent again at once, as a host's
    // continuous reader does.
    void submit() {
        tablet_.submitIn(machine::Tablet::kInterruptEndpoint, machine::Tablet::kMaxPacketSize,
                         [this](NTSTATUS status, const uint8_t* data, size_t length) {
                             {
                                 std::lock_guard<std::mutex> guard(mutex_);
                                 if (status != STATUS_SUCCESS || stopping_)
                                     return;
                                 packets_.emplace_back(data, data + length);
                             }
                             submit();
                         });
    }
    machine::Tablet& tablet_;
    mutable std::mutex mutex_;
    std::vector<Bytes> packets_;
    bool stopping_ = false;
};

// A pen packet as the tablet plays it.
struct Pen {
    int status = 0;
    int x = 0;
    int y = 0;
    int pressure = 0;
    bool operator==(const Pen& o) const {
        return status == o.status && x == o.x && y == o.y && pressure == o.pressure;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Pen& p) {
    return os << "{status 0x" << std::hex << p.status << std::dec << ", " << p.x << ", " << p.y
              << ", pressure " << p.pressure << "}";
}

inline bool isPen(const Bytes& packet) {
    return packet.size() >= TABLET_PEN_PACKET_LENGTH && packet[0] == REPORT_ID_PEN;
}

inline Pen penOf(const Bytes& p) {
    return {p[1], p[2] | p[3] << 8, p[4] | p[5] << 8, p[6] | p[7] << 8};
}

// Colours as the screen shows them, within a little.
inline bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}

inline int brightness(uint32_t rgb) {
    return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
}

struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize screenSize();

// A window of one colour on the screen, as another program's: a plain
// window, a dialog (transient for another window) or a menu
// (override-redirect).
class ColourWindow {
  public:
    enum class Kind { Plain, Dialog, Menu };
    ColourWindow(int x, int y, int width, int height, uint32_t rgb, Kind kind = Kind::Plain);
    ~ColourWindow();
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;

  private:
    void* display_;
    unsigned long window_ = 0;
};

class DeskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!hand.available() || !screen.ok())
            GTEST_SKIP() << "no X display with XTest";
        size = screenSize();
        // The demo's desktop: one primary display, the X screen.
        machine::Desktop::instance().setDisplays(
            {testsupport::display("\\\\.\\DISPLAY1", 0, 0, size.width, size.height, true)});
        machine::NotificationArea::instance().restartShell();
    }
    void TearDown() override {
        desk.reset();
        machine::NotificationArea::instance().restartShell();
        machine::Desktop::instance().reset();
    }

    // The desk on a tablet whose packets the test reads.
    void startDesk() {
        host = std::make_unique<TabletHost>(tablet);
        startDeskOn(tablet, nullptr);
    }
    void startDeskOn(machine::Tablet& t, machine::HidClass* windowsInput) {
        desk = desk::Desk::start({&t, windowsInput, {}});
        ASSERT_NE(desk, nullptr);
        // Where the desk puts the tablet with no program's window to keep clear of.
        layout = desk::tabletBelow({0, 0, size.width, size.height}, {});
        ASSERT_TRUE(eventually([&] { return hand.findWindow("Yarvo tablet", &frame); }))
            << "the tablet window is not shown";
    }

    // A pixel of the surface, on the screen.
    int surfaceX(int x) const { return frame.x + layout.surface.x + x; }
    int surfaceY(int y) const { return frame.y + layout.surface.y + y; }
    void moveOnSurface(int x, int y) { hand.move(surfaceX(x), surfaceY(y)); }
    // One notch of the mouse wheel: button 4 up, 5 down.
    void wheelNotch(unsigned button) {
        screen.button(button, true);
        screen.button(button, false);
    }
    // The middle of a control of the tablet window, on the screen.
    struct Point {
        int x;
        int y;
    };
    Point control(const std::string& caption) const {
        for (const desk::Control& c : layout.controls)
            if (c.caption == caption)
                return {frame.x + c.box.x + c.box.width / 2, frame.y + c.box.y + c.box.height / 2};
        ADD_FAILURE() << "no control " << caption;
        return {0, 0};
    }

    // Waits until the pressure bar shows the tip down: its fill lights up.
    bool tipShownOnTheBar() {
        const desk::Box& bar = layout.slider;
        return screen.waitFor(frame.x + bar.x + bar.width / 2, frame.y + bar.y + bar.height - 4, 1, 1,
                              [&] { return brightness(screen.at(0, 0)) > 480; });
    }

    std::vector<Bytes> packets() const { return host->packets(); }
    std::vector<Bytes> packetsSince(size_t mark, uint8_t reportId) const {
        std::vector<Bytes> out;
        const std::vector<Bytes> all = packets();
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i][0] == reportId)
                out.push_back(all[i]);
        return out;
    }
    // Waits until the last pen packet is this one.
    ::testing::AssertionResult lastPenBecomes(const Pen& expected) {
        Pen last;
        const bool seen = eventually([&] {
            const std::vector<Bytes> all = packets();
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                if (isPen(*it)) {
                    last = penOf(*it);
                    return last == expected;
                }
            }
            return false;
        });
        if (seen)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the last pen packet is " << last << ", not " << expected;
    }

    XHand hand;
    ScreenView screen;
    ScreenSize size;
    machine::Tablet tablet{machine::TabletModel::TiltDigitizer};
    std::unique_ptr<TabletHost> host;
    std::unique_ptr<cfgtest::TestMachine> pc;
    std::unique_ptr<desk::Desk> desk; // last: it goes before what it plays on
    XHand::Frame frame;               // the tablet window
    desk::TabletLayout layout;        // its parts
};

} // namespace desktest
