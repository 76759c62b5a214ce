/*
 * XHand sends XTest motion, button and key events to the X server, while GdkHand builds GdkEvents
 * itself and puts them in GDK's queue. GdkHand keeps its own pointer position, held-button mask,
 * millisecond clock and press tally, so each event carries a state and time as GDK's X backend
 * would give them. Each GdkHand event is built on the GUI thread through onGui, which blocks the
 * caller until that work has run. Both hands answer taken() with guiTookInput().
 */
#include "hand.h"

#include "view_shot.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

class XHand : public Hand {
  public:
    XHand(int left, int top) : display_(XOpenDisplay(nullptr)), left_(left), top_(top) {}
    ~XHand() override {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    const char* name() const override { return "through the X server"; }
    void move(int x, int y) override {
        // Screen -1 is the current screen, and XTest motion takes root coordinates, hence the
        // window's corner is added.
        XTestFakeMotionEvent(display_, -1, left_ + x, top_ + y, 0);
        XFlush(display_);
    }
    void button(unsigned n, bool down, unsigned afterMs) override {
        // `afterMs` is XTest's delay, so the server, not this thread, spaces the press from the
        // event before.
        XTestFakeButtonEvent(display_, n, down ? True : False, afterMs);
        XFlush(display_);
    }
    void tap(const char* keysym) override {
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }
    bool taken() override {
        // (the server has processed every step, delays included)
        XSync(display_, False);
        return guiTookInput();
    }

  private:
    Display* display_;
    int left_;
    int top_;
};

// Runs `work` on the GUI thread (the thread that runs GTK's default
// context) and returns once it has.
void onGui(const std::function<void()>& work) {
    // The job lives on the caller's stack; the wait below keeps it alive until the idle callback
    // has set `done`.
    struct Job {
        std::function<void()> work;
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    } job{work, {}, {}, false};
    // High priority runs the work ahead of default-priority sources and redraws; G_SOURCE_REMOVE
    // makes it run once.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* j = static_cast<Job*>(data);
            j->work();
            {
                std::lock_guard<std::mutex> guard(j->lock);
                j->done = true;
            }
            j->changed.notify_all();
            return G_SOURCE_REMOVE;
        },
        &job, nullptr);
    std::unique_lock<std::mutex> guard(job.lock);
    job.changed.wait(guard, [&] { return job.done; });
}

// The top-level window titled `title` (on the GUI thread).
GtkWidget* windowOf(const std::string& title) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t != nullptr; t = t->next) {
        const gchar* name = gtk_window_get_title(GTK_WINDOW(t->data));
        // With several windows of the same title, the last one in GTK's list is returned.
        if (name != nullptr && title == name)
            found = GTK_WIDGET(t->data);
    }
    g_list_free(tops);
    return found;
}

class GdkHand : public Hand {
  public:
    GdkHand(std::string title, int x, int y) : title_(std::move(title)), x_(x), y_(y) {}
    const char* name() const override { return "put in GDK's queue"; }
    void move(int x, int y) override {
        x_ = x;
        y_ = y;
        put(GDK_MOTION_NOTIFY, 0);
    }
    void button(unsigned n, bool down, unsigned afterMs) override {
        // The clock advances by `afterMs` here and by one for each event put, so no two events
        // share a time.
        time_ += afterMs;
        // A wheel notch is one GDK_SCROLL on press; its release puts nothing and changes no button
        // mask.
        if (n == 4 || n == 5) {
            if (down)
                put(GDK_SCROLL, n);
            return;
        }
        if (down) {
            // GDK's X backend adds the double-press event after the second
            // press of a double click, and the triple after the third.
            // (GTK's double-click time and distance)
            const bool again = n == lastPress_ && time_ - lastPressTime_ <= 400 &&
                               std::abs(x_ - lastPressX_) <= 5 && std::abs(y_ - lastPressY_) <= 5;
            // Example with doubleClick(100) from clock T: the first press is stamped T, its
            // release T+101, the second press T+202, within 400 of T, so presses_ becomes 2 and a
            // GDK_2BUTTON_PRESS follows it. With a gap of 200 the second press comes at T+402 and
            // counts as a first press again.
            presses_ = again ? presses_ + 1 : 1;
            lastPress_ = n;
            lastPressTime_ = time_;
            lastPressX_ = x_;
            lastPressY_ = y_;
            put(GDK_BUTTON_PRESS, n);
            if (presses_ == 2)
                put(GDK_2BUTTON_PRESS, n);
            else if (presses_ == 3)
                put(GDK_3BUTTON_PRESS, n);
            // After a triple the tally restarts, since no button is numbered 0, so a fourth quick
            // press counts as a single one.
            if (presses_ >= 3)
                lastPress_ = 0;
            // Button 3 sets GDK_BUTTON1_MASK << 2, GDK_BUTTON3_MASK; the press itself was put with
            // the mask from before.
            buttons_ |= GDK_BUTTON1_MASK << (n - 1);
        } else {
            put(GDK_BUTTON_RELEASE, n);
            buttons_ &= ~(GDK_BUTTON1_MASK << (n - 1));
        }
    }
    void tap(const char* keysym) override {
        const guint keyval = gdk_keyval_from_name(keysym);
        put(GDK_KEY_PRESS, 0, keyval);
        put(GDK_KEY_RELEASE, 0, keyval);
    }
    bool taken() override { return guiTookInput(); }

  private:
    void put(GdkEventType type, unsigned button, guint keyval = 0) {
        // The time is taken and the clock advanced on the calling thread; the GUI-thread work only
        // reads these copies.
        const int x = x_, y = y_;
        const guint32 time = static_cast<guint32>(time_++);
        const unsigned state = buttons_;
        onGui([&] {
            GtkWidget* top = windowOf(title_);
            // The view is the window's child; without the window or a child nothing is put.
            GtkWidget* view = top != nullptr ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
            if (view == nullptr)
                return;
            // Keys go to the top-level window, the pointer's events to the
            // window under it.
            const bool key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
            GdkWindow* target = gtk_widget_get_window(key ? top : view);
            GdkDisplay* display = gdk_window_get_display(target);
            GdkSeat* seat = gdk_display_get_default_seat(display);
            int originX = 0, originY = 0;
            // The target's screen origin turns window coordinates into root ones.
            gdk_window_get_origin(target, &originX, &originY);
            GdkEvent* event = gdk_event_new(type);
            // The fields the pointer's events share.
            const auto place = [&](auto& e) {
                e.window = GDK_WINDOW(g_object_ref(target));
                e.time = time;
                e.x = x;
                e.y = y;
                e.x_root = originX + x;
                e.y_root = originY + y;
                e.state = static_cast<GdkModifierType>(state);
                gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            };
            switch (type) {
            case GDK_MOTION_NOTIFY:
                place(event->motion);
                break;
            case GDK_BUTTON_PRESS:
            case GDK_2BUTTON_PRESS:
            case GDK_3BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
                place(event->button);
                event->button.button = button;
                break;
            case GDK_SCROLL:
                place(event->scroll);
                event->scroll.direction = button == 4 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
                break;
            default: { // a key
                GdkKeymapKey* keys = nullptr;
                gint count = 0;
                gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
                event->key.window = GDK_WINDOW(g_object_ref(target));
                event->key.time = time;
                event->key.keyval = keyval;
                // Keycode 0 when the keymap has no key for the keyval.
                event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
                g_free(keys);
                // The text is the keyval's character in UTF-8, or empty when it has none; eight
                // bytes hold any such character and its terminator.
                gchar text[8] = {0};
                const gunichar c = gdk_keyval_to_unicode(keyval);
                if (c != 0)
                    g_unichar_to_utf8(c, text);
                event->key.string = g_strdup(text);
                event->key.length = static_cast<gint>(strlen(text));
                gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
                break;
            }
            }
            gdk_event_set_source_device(event, gdk_event_get_device(event));
            // gdk_event_put queues a copy, so this event and its reference on the window are
            // released at once.
            gdk_event_put(event);
            gdk_event_free(event);
        });
    }

    std::string title_;
    int x_ = 0;
    int y_ = 0;
    unsigned buttons_ = 0;
    // 0 means no earlier press to pair with.
    unsigned lastPress_ = 0;
    uint64_t lastPressTime_ = 0;
    int lastPressX_ = 0;
    int lastPressY_ = 0;
    int presses_ = 0;
    // Milliseconds of the monotonic clock, the scale of the event times it stamps.
    uint64_t time_ = static_cast<uint64_t>(g_get_monotonic_time() / 1000);
};

} // namespace

std::unique_ptr<Hand> xHand(int left, int top) {
    return std::make_unique<XHand>(left, top);
}

// GdkHand keeps only the title and looks its window up again for each event.
std::unique_ptr<Hand> gdkHand(const std::string& title, int x, int y) {
    return std::make_unique<GdkHand>(title, x, y);
}
