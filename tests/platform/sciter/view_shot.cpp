/*
 * Runs window shots and input checks on the thread that drives GTK's default main context, while a
 * test thread waits. shootView and guiTookInput each post a GLib source that carries a heap-held
 * shared_ptr, then block on that object's condition variable for up to 30 s. On the GUI thread,
 * look polls the toplevel windows, records the visual and frame of the matching one and asks
 * WebKit for a snapshot; onSnapshot copies the pixels and writes the PNG. The last callback in
 * each chain sets done under the lock, notifies, and deletes its heap pointer. The shared_ptr
 * keeps the state alive if the waiter has already given up.
 */
#include "view_shot.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// State shared by the waiting thread and the GUI callbacks. done is read and written only under
// lock. The GUI side fills shot, and the waiter copies it out only after done is true.
struct Job {
    std::string title;
    std::string png;
    // With a 20 ms timer, 250 looks give the window about 5 s to appear.
    int looks = 0; // times the window was looked for
    ViewShot shot;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};
using SharedJob = std::shared_ptr<Job>;

// Ends a job from the GUI side. It flags done before notifying, so a waiter whose predicate runs
// later still sees it. It then drops this callback's reference; the Job itself lives on while the
// waiter holds its own reference.
void finish(SharedJob* job) {
    {
        std::lock_guard<std::mutex> guard((*job)->lock);
        (*job)->done = true;
    }
    (*job)->changed.notify_all();
    delete job;
}

void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<SharedJob*>(data);
    ViewShot& shot = (*job)->shot;
    GError* error = nullptr;
    // Completes the request made in look. A null surface means WebKit failed, and error may carry
    // the reason.
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        shot.error = error != nullptr ? error->message : "no snapshot";
        if (error != nullptr)
            g_error_free(error);
        finish(job);
        return;
    }
    // Flushes pending drawing so the raw data read below is current.
    cairo_surface_flush(surface);
    // Only ARGB32 is copied, since its 32-bit words match the pixel layout documented in ViewShot.
    // Other formats leave pixels empty and set error.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
        shot.width = cairo_image_surface_get_width(surface);
        shot.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // One uint32_t per pixel with no row padding, so ViewShot::at can index y * width + x.
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y) {
            // Rows are stepped by cairo's stride, which may exceed width * 4. For example, with
            // width 300 and stride 1216, row y starts at byte y * 1216, and only its first 300
            // words are copied.
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            std::copy(row, row + shot.width, shot.pixels.begin() + static_cast<size_t>(y) * shot.width);
        }
        // The PNG is written from the same surface, so the file and the pixel copy show the same
        // frame.
        cairo_surface_write_to_png(surface, (*job)->png.c_str());
    } else {
        shot.error = "the snapshot has no alpha channel";
    }
    cairo_surface_destroy(surface);
    finish(job);
}

// On the GUI thread: the window, its visual and frame, and the snapshot.
// The window is looked for again until it shows with its title (5 s).
gboolean look(gpointer data) {
    auto* job = static_cast<SharedJob*>(data);
    ViewShot& shot = (*job)->shot;
    WebKitWebView* view = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (title == nullptr || (*job)->title != title || !gtk_widget_get_mapped(window) ||
            child == nullptr || !WEBKIT_IS_WEB_VIEW(child))
            continue;
        GdkVisual* visual = gdk_window_get_visual(gtk_widget_get_window(window));
        shot.found = true;
        shot.depth = gdk_visual_get_depth(visual);
        shot.rgbaVisual = visual == gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
        shot.decorated = gtk_window_get_decorated(GTK_WINDOW(window)) != FALSE;
        view = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    // A miss keeps the timeout source alive for another look until the count reaches 250. After
    // that the job ends with an error instead.
    if (view == nullptr && ++(*job)->looks < 250)
        return G_SOURCE_CONTINUE;
    if (view == nullptr) {
        shot.error = "no shown window \"" + (*job)->title + "\" with a page";
        finish(job);
        return G_SOURCE_REMOVE;
    }
    // The request is asynchronous: onSnapshot takes over the job pointer and calls finish, so look
    // must not touch the job after this.
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 onSnapshot, job);
    return G_SOURCE_REMOVE;
}

// The GUI thread's part of guiTookInput().
struct Mark {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};
using SharedMark = std::shared_ptr<Mark>;

// Runs at low priority, so it fires only after readInput's sync and the default-priority sources
// it left ready have run. It then wakes guiTookInput.
gboolean inputTaken(gpointer data) {
    auto* mark = static_cast<SharedMark*>(data);
    {
        std::lock_guard<std::mutex> guard((*mark)->lock);
        (*mark)->done = true;
    }
    (*mark)->changed.notify_all();
    delete mark;
    return G_SOURCE_REMOVE;
}

gboolean readInput(gpointer data) {
    // The server sent GTK's connection its events before it answers this
    // round trip, so Xlib has them all when it returns; GDK's source stays
    // ready until it has handed each on, and a source of low priority runs
    // only after that.
    gdk_display_sync(gdk_display_get_default());
    g_idle_add_full(G_PRIORITY_LOW, inputTaken, data, nullptr);
    return G_SOURCE_REMOVE;
}

} // namespace

// Posts readInput on the GUI thread and waits for inputTaken to mark done. It returns false if
// that takes longer than 30 s.
bool guiTookInput() {
    auto mark = std::make_shared<Mark>();
    g_idle_add_full(G_PRIORITY_DEFAULT, readInput, new SharedMark(mark), nullptr);
    std::unique_lock<std::mutex> guard(mark->lock);
    return mark->changed.wait_for(guard, std::chrono::seconds(30), [&] { return mark->done; });
}

// Must not be called on the GUI thread itself: it blocks while the callbacks it posts need that
// thread's loop to run.
ViewShot shootView(const std::string& title, const std::string& png) {
    auto job = std::make_shared<Job>();
    job->title = title;
    job->png = png;
    // A source of GTK's default context: the GUI thread runs it.
    g_timeout_add(20, look, new SharedJob(job));
    std::unique_lock<std::mutex> guard(job->lock);
    // On timeout the caller gets an empty shot. The GUI callbacks may still finish later on the
    // shared Job, which the posted pointer keeps alive.
    if (!job->changed.wait_for(guard, std::chrono::seconds(30), [&] { return job->done; })) {
        ViewShot none;
        none.error = "the GUI thread did not take the snapshot";
        return none;
    }
    return job->shot;
}
