/*
 * Keeps one process-wide, mutex-guarded list of notification icons, each keyed by its owning
 * window and icon id, and acts out clicks on them. An icon's index in the list decides its square.
 * Squares are counted leftward from the primary display's right edge. A click moves the desktop
 * cursor onto that square and then sends the icon's callback message once per mouse message,
 * through the poster installed by setPoster. Without a poster, click fails. A failed post drops
 * the icon, and restartShell drops every icon.
 */
#include "machine/notification_area.h"

#include <algorithm>

namespace machine {

namespace {

constexpr int32_t kIconSlot = 24;

// Gives the mouse messages posted for a click, in order; a double click sends button-up again
// after the double-click message, five in all. An unlisted kind gives an empty list, so nothing is
// posted.
std::vector<uint32_t> messagesOf(IconClick kind) {
    switch (kind) {
    case IconClick::Left:
        return {MouseMove, LeftButtonDown, LeftButtonUp};
    case IconClick::Double:
        return {MouseMove, LeftButtonDown, LeftButtonUp, LeftButtonDoubleClick, LeftButtonUp};
    case IconClick::Right:
        return {MouseMove, RightButtonDown, RightButtonUp};
    }
    return {};
}

} // namespace

NotificationArea& NotificationArea::instance() {
    // Never destroyed: threads may still ask at process exit.
    static NotificationArea* area = new NotificationArea;
    return *area;
}

void NotificationArea::setPoster(Poster poster) {
    std::lock_guard<std::mutex> guard(mutex_);
    poster_ = std::move(poster);
}

std::vector<NotifyIcon> NotificationArea::icons() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return icons_;
}

// Linear search that callers must run with mutex_ held; writes slot only on a match and leaves it
// untouched otherwise.
bool NotificationArea::slotOf(uint64_t window, uint32_t id, size_t* slot) const {
    for (size_t i = 0; i < icons_.size(); ++i) {
        if (icons_[i].window == window && icons_[i].id == id) {
            *slot = i;
            return true;
        }
    }
    return false;
}

bool NotificationArea::find(uint64_t window, uint32_t id, NotifyIcon* icon) const {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t slot;
    if (!slotOf(window, id, &slot))
        return false;
    if (icon != nullptr)
        *icon = icons_[slot];
    return true;
}

bool NotificationArea::add(const NotifyIcon& icon) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t slot;
    // A duplicate key is refused, so each window and id pair appears at most once; a new icon goes
    // to the end, which is the leftmost square.
    if (slotOf(icon.window, icon.id, &slot))
        return false;
    icons_.push_back(icon);
    return true;
}

bool NotificationArea::modify(uint64_t window, uint32_t id, const std::function<void(NotifyIcon&)>& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t slot;
    if (!slotOf(window, id, &slot))
        return false;
    change(icons_[slot]);
    // Restoring the key after the callback stops the change from moving the entry under another
    // key, which could collide with an existing one.
    icons_[slot].window = window; // the key stays
    icons_[slot].id = id;
    return true;
}

bool NotificationArea::remove(uint64_t window, uint32_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t slot;
    if (!slotOf(window, id, &slot))
        return false;
    // Erasing shifts each later icon down one index, so each of them moves one square to the
    // right.
    icons_.erase(icons_.begin() + static_cast<std::ptrdiff_t>(slot));
    return true;
}

bool NotificationArea::iconRect(uint64_t window, uint32_t id, IconRect* rect) const {
    size_t slot;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The lock covers only the lookup; the display query below runs without it.
        if (!slotOf(window, id, &slot))
            return false;
    }
    Display primary;
    for (const Display& d : Desktop::instance().displays())
        if (d.primary)
            primary = d;
    // A 40-pixel task bar along the bottom; the icon square in its middle.
    const int32_t r = primary.right - static_cast<int32_t>(slot) * kIconSlot;
    const int32_t b = primary.bottom - (40 - kIconSlot) / 2;
    *rect = IconRect{r - kIconSlot, b - kIconSlot, r, b};
    return true;
}

bool NotificationArea::click(uint64_t window, uint32_t id, IconClick kind) {
    IconRect rect;
    if (!iconRect(window, id, &rect))
        return false;
    NotifyIcon icon;
    Poster poster;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t slot;
        // Looked up again under the lock because the icon may have been removed since iconRect
        // released it; a missing poster fails here, before the cursor moves.
        if (!slotOf(window, id, &slot) || !poster_)
            return false;
        icon = icons_[slot];
        poster = poster_;
    }
    Desktop::instance().setCursorPos({rect.left + kIconSlot / 2, rect.top + kIconSlot / 2});
    // With no callback message the click ends after the cursor move and still succeeds.
    if (icon.callbackMessage == 0)
        return true;
    for (uint32_t message : messagesOf(kind)) {
        // The first failed post removes the icon and stops the rest of the sequence.
        if (!poster(window, icon.callbackMessage, id, message)) {
            remove(window, id);
            return false;
        }
    }
    return true;
}

void NotificationArea::restartShell() {
    std::lock_guard<std::mutex> guard(mutex_);
    icons_.clear();
}

} // namespace machine
