// The user's input to one window that its page has not been handed yet, in
// the order given.
//
// Bounded as the system bounds a thread's input: at most kMaxEvents events
// and kMaxBytes bytes (each event counted as its copy: GDK's record, its
// key text and the queue's own node). Over either bound the oldest pointer
// motion goes first (a newer position supersedes it); keys, button presses
// and releases, wheel notches, crossings and focus changes are never
// dropped. A page that takes nothing is ended after the engine's hung
// bound, and what was held for it with it, so those can build up only for
// that long. Pointer motion not yet handed on also gives way to newer
// motion of the same device in the same window, as in the system's input
// queue.
//
// Every operation costs the same whatever the backlog.
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <deque>
#include <list>

namespace sciter_engine {

class HeldInput {
  public:
    static constexpr size_t kMaxEvents = 131072;
    static constexpr size_t kMaxBytes = 32u << 20;

    HeldInput() = default;
    ~HeldInput() { clear(); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    // Holds a copy of `event`. True when holding it dropped older motion for
    // the first time since the queue was last empty (once per burst, for
    // the caller to tell).
    bool push(const GdkEvent* event);
    // The oldest event held, now the caller's (gdk_event_free); null when
    // none is held.
    GdkEvent* pop();
    const GdkEvent* front() const { return items_.empty() ? nullptr : items_.front().event; }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    size_t bytes() const { return bytes_; }
    // Motion dropped since the queue was last empty.
    size_t dropped() const { return dropped_; }
    void clear();

    // What an event counts against kMaxBytes.
    static size_t cost(const GdkEvent* event);

  private:
    struct Item {
        GdkEvent* event;
        size_t bytes;
        bool droppable;
    };
    void dropOldestMotion();
    void emptied();

    std::list<Item> items_;
    // The droppable items, oldest first.
    std::deque<std::list<Item>::iterator> motion_;
    size_t bytes_ = 0;
    size_t dropped_ = 0;
};

} // namespace sciter_engine
