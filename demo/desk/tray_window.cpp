/*
 * Draws the notification area as a bar along the bottom of the primary display, reaching from just
 * left of the leftmost icon to the display's right edge. refresh() asks machine::NotificationArea
 * for its icons and their rectangles, lays them out in bar coordinates, and moves, repaints or
 * unmaps the bar only when something changed. Motion sets a hovered slot, and tick() opens a tip
 * window above the bar once the hover has lasted kTipDelay. A left release leaves a pending click
 * that tick() sends as a single click after kDoubleClickTime, unless a second left press on the
 * same icon sends a double click first; a right release clicks at once.
 */
#include "tray_window.h"

#include "primary_display.h"

#include <standin/icon_resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace desk {

namespace {

constexpr uint32_t kBarColour = 0x202020;
constexpr uint32_t kHoverColour = 0x454545;
constexpr uint32_t kEdgeColour = 0x3A3A3A;
constexpr uint32_t kPlaceholderColour = 0x9A9A9A;
constexpr uint32_t kTipColour = 0xFFFFE1;
constexpr uint32_t kTipTextColour = 0x000000;
constexpr int kLeftPadding = 8;

// Every field that is drawn or clicked with takes part, so a changed tip, image or flag counts as
// a change and makes refresh() relayout and repaint.
bool sameIcon(const machine::NotifyIcon& a, const machine::NotifyIcon& b) {
    return a.window == b.window && a.id == b.id && a.icon == b.icon && a.iconResource == b.iconResource &&
           a.tip == b.tip && a.flags == b.flags && a.callbackMessage == b.callbackMessage;
}

} // namespace

TrayWindow::TrayWindow(XKit& x) : x_(x) {
    window_ = x_.createTopLevel({0, 0, 1, 1}, "Notification area", true,
                                ExposureMask | PointerMotionMask | LeaveWindowMask | ButtonPressMask |
                                    ButtonReleaseMask);
}

TrayWindow::~TrayWindow() {
    hideTip();
    XDestroyWindow(x_.display(), window_);
}

bool TrayWindow::owns(Window w) const {
    return w == window_ || (tip_ != 0 && w == tip_);
}

void TrayWindow::refresh() {
    machine::NotificationArea& area = machine::NotificationArea::instance();
    std::vector<Slot> slots;
    int left = 0;
    for (const machine::NotifyIcon& icon : area.icons()) {
        machine::IconRect r;
        if (!area.iconRect(icon.window, icon.id, &r))
            continue; // gone since: the next look lays the rest out
        slots.push_back({icon, {r.left, r.top, r.right - r.left, r.bottom - r.top}});
        // The first slot seeds the minimum so the starting 0 does not count: icons with left edges
        // 1700 and 1660 give 1660, and the bar then starts at 1660 - kLeftPadding = 1652.
        left = slots.size() == 1 ? r.left : std::min(left, r.left);
    }
    const Box primary = primaryDisplay();
    Box place{left - kLeftPadding, primary.y + primary.height - kTaskBarHeight, 0, kTaskBarHeight};
    place.width = primary.x + primary.width - place.x;
    // Slot boxes become relative to the bar, so painting and slotAt() work in the window's own
    // coordinates.
    for (Slot& s : slots) {
        s.box.x -= place.x;
        s.box.y -= place.y;
    }
    // With no slots the place is not compared, since an empty bar is unmapped wherever it would
    // sit.
    const bool same =
        slots.size() == slots_.size() && (slots.empty() || place == place_) &&
        std::equal(slots.begin(), slots.end(), slots_.begin(),
                   [](const Slot& a, const Slot& b) { return sameIcon(a.icon, b.icon) && a.box == b.box; });
    if (same)
        return;
    slots_ = std::move(slots);
    place_ = place;
    // Slot indices may now name other icons, so the hover and its tip are dropped.
    hover_ = -1;
    hideTip();
    if (slots_.empty()) {
        if (mapped_)
            XUnmapWindow(x_.display(), window_);
        mapped_ = false;
        return;
    }
    XMoveResizeWindow(x_.display(), window_, place_.x, place_.y, static_cast<unsigned>(place_.width),
                      static_cast<unsigned>(place_.height));
    if (!mapped_)
        XMapRaised(x_.display(), window_);
    mapped_ = true;
    paint();
}

const IconImage* TrayWindow::imageOf(const machine::NotifyIcon& icon) {
    const int id = icon.iconResource;
    // Only ids in 1..0xFFFF go on, which also keeps the uint16_t cast below exact.
    if (id <= 0 || id > 0xFFFF)
        return nullptr; // no icon, or a handle the shell cannot read: an empty square
    const auto known = images_.find(id);
    if (known != images_.end())
        return &known->second;
    // A resource that failed once is remembered, so its error prints once and it is not decoded
    // again on every paint.
    if (refused_.count(id) != 0)
        return nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;
    IconImage decoded;
    std::string error = "the program has no such icon resource";
    if (standin::iconResourceFile(static_cast<uint16_t>(id), &data, &size) &&
        decodeIcon(data, size, kIconSize, &decoded, &error))
        return &(images_[id] = scaledIcon(decoded, kIconSize));
    std::fprintf(stderr, "desk: the notification area does not draw icon resource %d: %s\n", id,
                 error.c_str());
    refused_.insert(id);
    return nullptr;
}

void TrayWindow::paint() {
    if (!mapped_)
        return;
    x_.paintBuffered(window_, place_.width, place_.height, [&](Pixmap buffer) { paintInto(buffer); });
}

void TrayWindow::paintInto(Pixmap buffer) {
    x_.fill(buffer, 0, 0, place_.width, place_.height, kBarColour);
    x_.line(buffer, 0, 0, place_.width, 0, kEdgeColour);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        // The hovered slot's lighter background is also passed to image(), so the icon is drawn on
        // the same colour as its slot.
        const uint32_t background = static_cast<int>(i) == hover_ ? kHoverColour : kBarColour;
        x_.fill(buffer, s.box.x, s.box.y, s.box.width, s.box.height, background);
        // The icon is centred: (width - kIconSize) / 2 is left on each side of the slot.
        const int ix = s.box.x + (s.box.width - kIconSize) / 2;
        const int iy = s.box.y + (s.box.height - kIconSize) / 2;
        if (const IconImage* image = imageOf(s.icon))
            x_.image(buffer, ix, iy, *image, background);
        else if (s.icon.icon != 0)
            x_.outline(buffer, ix, iy, kIconSize, kIconSize, kPlaceholderColour);
    }
}

int TrayWindow::slotAt(int x, int y) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].box.contains(x, y))
            return static_cast<int>(i);
    return -1;
}

void TrayWindow::setHover(int slot) {
    if (slot == hover_)
        return;
    hover_ = slot;
    // Each new slot restarts the delay tick() waits before showing a tip.
    hoverSince_ = Clock::now();
    hideTip();
    paint();
}

void TrayWindow::showTip() {
    if (hover_ < 0 || tip_ != 0)
        return;
    const std::string& text = slots_[static_cast<size_t>(hover_)].icon.tip;
    if (text.empty())
        return;
    const Box& icon = slots_[static_cast<size_t>(hover_)].box;
    Box box{0, 0, x_.textWidth(text) + 10, x_.lineHeight() + 8};
    // The tip lines up with the icon's left edge but is pulled left so it ends at the bar's right
    // end, and never goes left of 0: with a 120-wide tip, the bar ending at 1920 and the icon at
    // 1880, x = min(1880, 1800) = 1800.
    box.x = std::max(0, std::min(place_.x + icon.x, place_.x + place_.width - box.width));
    // Four pixels above the bar, clamped to the top of the screen.
    box.y = std::max(0, place_.y - box.height - 4);
    tip_ = x_.createTopLevel(box, text.c_str(), true, ExposureMask);
    tipText_ = text;
    tipBox_ = box;
    XMapRaised(x_.display(), tip_);
}

void TrayWindow::paintTip() {
    x_.fill(tip_, 0, 0, tipBox_.width, tipBox_.height, kTipColour);
    x_.outline(tip_, 0, 0, tipBox_.width, tipBox_.height, kTipTextColour);
    x_.text(tip_, 5, 4 + x_.ascent(), tipText_, kTipTextColour);
}

void TrayWindow::hideTip() {
    if (tip_ == 0)
        return;
    XDestroyWindow(x_.display(), tip_);
    tip_ = 0;
}

void TrayWindow::click(const machine::NotifyIcon& icon, machine::IconClick kind) {
    hideTip();
    // A false return means the icon's window no longer exists; refreshing drops its slot.
    if (!machine::NotificationArea::instance().click(icon.window, icon.id, kind))
        refresh(); // the icon's window is gone, and so is the icon
}

void TrayWindow::handle(const XEvent& event) {
    // The tip is its own window, so its events are taken first and only its exposures matter.
    if (tip_ != 0 && event.xany.window == tip_) {
        if (event.type == Expose && event.xexpose.count == 0)
            paintTip();
        return;
    }
    switch (event.type) {
    case Expose:
        // Only the last Expose of a series repaints, so one exposure burst paints once.
        if (event.xexpose.count == 0)
            paint();
        break;
    case MotionNotify:
        setHover(slotAt(event.xmotion.x, event.xmotion.y));
        break;
    case LeaveNotify:
        setHover(-1);
        break;
    case ButtonPress: {
        const int slot = slotAt(event.xbutton.x, event.xbutton.y);
        // Only the left and right buttons over a slot start a click.
        if (slot < 0 || (event.xbutton.button != Button1 && event.xbutton.button != Button3))
            break;
        hideTip();
        const machine::NotifyIcon& icon = slots_[static_cast<size_t>(slot)].icon;
        const Clock::time_point now = Clock::now();
        // Same icon means same window and id; the time is counted from the first press, since
        // pendingSince_ is that press's time.
        if (event.xbutton.button == Button1 && pending_ && pendingIcon_.window == icon.window &&
            pendingIcon_.id == icon.id && now - pendingSince_ < kDoubleClickTime) {
            // The second press of a double click: the whole click goes now,
            // and its release is part of it.
            pending_ = false;
            swallowRelease_ = true;
            click(icon, machine::IconClick::Double);
            break;
        }
        pressed_ = true;
        pressedIcon_ = icon;
        pressedButton_ = event.xbutton.button;
        pressedSince_ = now;
        break;
    }
    case ButtonRelease: {
        if (event.xbutton.button == Button1 && swallowRelease_) {
            swallowRelease_ = false;
            break;
        }
        if (!pressed_ || event.xbutton.button != pressedButton_)
            break;
        pressed_ = false;
        const int slot = slotAt(event.xbutton.x, event.xbutton.y);
        if (slot < 0 || slots_[static_cast<size_t>(slot)].icon.window != pressedIcon_.window ||
            slots_[static_cast<size_t>(slot)].icon.id != pressedIcon_.id)
            break; // let go elsewhere: no click
        // A right click has no double form, so it is sent on release.
        if (pressedButton_ == Button3) {
            click(pressedIcon_, machine::IconClick::Right);
        } else {
            // The left click waits: tick() sends it as a single click, unless a second press
            // within kDoubleClickTime turns it into a double click.
            pending_ = true;
            pendingIcon_ = pressedIcon_;
            pendingSince_ = pressedSince_;
        }
        break;
    }
    default:
        break;
    }
}

void TrayWindow::tick(Clock::time_point now) {
    // Single clicks and tips happen only here, so tick() must be called regularly for either to
    // appear.
    if (pending_ && now - pendingSince_ >= kDoubleClickTime) {
        pending_ = false;
        click(pendingIcon_, machine::IconClick::Left);
    }
    if (hover_ >= 0 && tip_ == 0 && now - hoverSince_ >= kTipDelay)
        showTip();
}

} // namespace desk
