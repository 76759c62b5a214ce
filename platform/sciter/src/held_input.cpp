#include "held_input.h"

#include <cstring>

namespace sciter_engine {
namespace {

// Pointer positions: a newer one supersedes an older one.
bool isMotion(const GdkEvent* event) {
    return event->type == GDK_MOTION_NOTIFY || event->type == GDK_TOUCH_UPDATE;
}

// Consecutive motion of one device in one window merges into the newest.
bool mergesWith(const GdkEvent* older, const GdkEvent* newer) {
    return older->type == GDK_MOTION_NOTIFY && newer->type == GDK_MOTION_NOTIFY &&
           older->motion.window == newer->motion.window &&
           gdk_event_get_device(older) == gdk_event_get_device(newer);
}

// GDK's own record beside the public one (with a pointer event's axes), the
// allocator's share, and a node of the list and of the motion index: what
// the process's resident memory grows by per event held, as measured with
// input given through the X server (about 450 bytes an event with the
// public record), so that the byte bound is what the program holds.
constexpr size_t kOverhead = 352;

} // namespace

size_t HeldInput::cost(const GdkEvent* event) {
    size_t bytes = sizeof(GdkEvent) + kOverhead;
    if ((event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) && event->key.string != nullptr)
        bytes += std::strlen(event->key.string) + 1;
    return bytes;
}

bool HeldInput::push(const GdkEvent* event) {
    if (!items_.empty() && mergesWith(items_.back().event, event)) {
        Item& last = items_.back();
        gdk_event_free(last.event);
        last.event = gdk_event_copy(event);
        return false; // same size: a motion replaces a motion
    }
    Item item{gdk_event_copy(event), cost(event), isMotion(event)};
    items_.push_back(item);
    bytes_ += item.bytes;
    if (item.droppable)
        motion_.push_back(std::prev(items_.end()));
    const size_t before = dropped_;
    while ((items_.size() > kMaxEvents || bytes_ > kMaxBytes) && !motion_.empty())
        dropOldestMotion();
    return before == 0 && dropped_ > 0;
}

void HeldInput::dropOldestMotion() {
    auto it = motion_.front();
    motion_.pop_front();
    bytes_ -= it->bytes;
    gdk_event_free(it->event);
    items_.erase(it);
    ++dropped_;
}

GdkEvent* HeldInput::pop() {
    if (items_.empty())
        return nullptr;
    Item item = items_.front();
    // The oldest item, when droppable, is the oldest droppable one.
    if (item.droppable)
        motion_.pop_front();
    items_.pop_front();
    bytes_ -= item.bytes;
    if (items_.empty())
        emptied();
    return item.event;
}

void HeldInput::clear() {
    for (Item& item : items_)
        gdk_event_free(item.event);
    items_.clear();
    motion_.clear();
    bytes_ = 0;
    emptied();
}

void HeldInput::emptied() {
    dropped_ = 0;
}

} // namespace sciter_engine
