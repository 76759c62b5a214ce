// Key events for a window of the engine, put in GDK's queue as the X
// server's would be (on the GUI thread). A hundred thousand through the
// server take a busy machine longer than a page may stay still before the
// engine takes it for hung.
#pragma once

#include <gtk/gtk.h>

#include <string>

// The top-level window titled `title`, if any (on the GUI thread).
inline GtkWindow* windowTitled(const char* title) {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t != nullptr; t = t->next) {
        const gchar* name = gtk_window_get_title(GTK_WINDOW(t->data));
        if (name != nullptr && std::string(name) == title)
            found = GTK_WINDOW(t->data);
    }
    g_list_free(tops);
    return found;
}

// `pairs` presses and releases of the key "a" for the top-level window
// titled `title` (on the GUI thread), put in GDK's queue as the X server's
// events would be: a hundred thousand through the server take a busy
// machine longer than a page may stay still before the engine takes it for
// hung.
inline void putKeys(const char* title, int pairs) {
    GtkWindow* top = windowTitled(title);
    if (top == nullptr)
        return;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(top));
    GdkDisplay* display = gdk_window_get_display(target);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_a, &keys, &count);
    const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 38;
    g_free(keys);
    for (int i = 0; i < pairs; ++i) {
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(target));
            event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
            event->key.keyval = GDK_KEY_a;
            event->key.hardware_keycode = code;
            event->key.string = g_strdup("a");
            event->key.length = 1;
            gdk_event_set_device(event, keyboard);
            gdk_event_put(event);
            gdk_event_free(event);
        }
    }
}
