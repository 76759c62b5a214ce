// The engine: WebKitGTK pages in GTK windows on the GUI thread, behind the
// function table of sciter/api.h.
//
// Pages run in WebKit's web process; the program talks to them through
// script message handlers (page to program) and script evaluation (program
// to page). Nothing leaves the machine: the context is ephemeral, only the
// "this:" (archive) and "res:" (program) schemes are answered, every other
// navigation is refused, and every answered document carries a content
// security policy that keeps its requests to those two schemes.
#include "archive.h"
#include "engine.h"
#include "held_input.h"
#include "page_files.h"
#include "page_message.h"
#include "sciter/api.h"
#include "standin/thread_queue.h"
#include "standin/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace sciter_engine {
namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Values.

struct Node {
    uint32_t type = SCITER_T_UNDEFINED;
    json data;           // null, bool, numbers, string (UTF-8), array, map
    std::u16string text; // string and error texts as the program reads them
    uint64_t ref = 0;    // a function or object of a page
    std::string member;  // ...or the member of that object
    json members;        // members of an object reference, as marshalled
    uint64_t window = 0; // the window whose page holds the reference
};
using Payload = std::shared_ptr<const Node>;

std::u16string toUtf16(const std::string& s) {
    glong n = 0;
    gunichar2* w = g_utf8_to_utf16(s.data(), static_cast<glong>(s.size()), nullptr, &n, nullptr);
    if (w == nullptr)
        return std::u16string();
    std::u16string out(reinterpret_cast<const char16_t*>(w), static_cast<size_t>(n));
    g_free(w);
    return out;
}

std::string toUtf8(const char16_t* s, size_t length) {
    glong n = 0;
    gchar* u = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(s), static_cast<glong>(length), nullptr, &n,
                               nullptr);
    if (u == nullptr)
        return std::string();
    std::string out(u, static_cast<size_t>(n));
    g_free(u);
    return out;
}

const Node& nodeOf(const SciterValue* v) {
    static const Node undefined;
    if (v == nullptr || v->payload == nullptr)
        return undefined;
    return **static_cast<const Payload*>(v->payload);
}

void assign(SciterValue* v, Node node) {
    if (v->payload != nullptr)
        delete static_cast<Payload*>(v->payload);
    v->type = node.type;
    v->reserved = 0;
    v->payload = new Payload(std::make_shared<const Node>(std::move(node)));
}

// A value the page sent, in the form the runtime's marshal() gives.
Node fromPage(const json& j, uint64_t window) {
    Node n;
    n.window = window;
    if (j.is_null()) {
        n.type = SCITER_T_NULL;
    } else if (j.is_boolean()) {
        n.type = SCITER_T_BOOL;
        n.data = j;
    } else if (j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX) {
        n.type = SCITER_T_INT;
        n.data = j;
    } else if (j.is_number()) {
        n.type = SCITER_T_FLOAT;
        n.data = j.get<double>();
    } else if (j.is_string()) {
        n.type = SCITER_T_STRING;
        n.data = j;
        n.text = toUtf16(j.get<std::string>());
    } else if (j.is_array()) {
        n.type = SCITER_T_ARRAY;
        n.data = j;
    } else if (j.contains("$ref")) {
        n.type = SCITER_T_FUNCTION;
        n.ref = j["$ref"].is_number_unsigned() ? j["$ref"].get<uint64_t>() : 0;
        if (j.contains("$members"))
            n.members = j["$members"];
    } else if (j.contains("$error")) {
        n.type = SCITER_T_ERROR;
        n.text = toUtf16(j["$error"].is_string() ? j["$error"].get<std::string>() : std::string());
    } else {
        n.type = SCITER_T_MAP;
        n.data = j;
    }
    return n;
}

// A value for the page, in the form the runtime's unmarshal() reads.
json toPage(const Node& n) {
    switch (n.type) {
    case SCITER_T_UNDEFINED:
    case SCITER_T_NULL:
        return nullptr;
    case SCITER_T_STRING:
        return toUtf8(n.text.data(), n.text.size());
    case SCITER_T_FUNCTION: {
        json j = {{"$ref", n.ref}};
        if (!n.member.empty())
            j["$member"] = n.member;
        return j;
    }
    case SCITER_T_ERROR:
        return {{"$error", toUtf8(n.text.data(), n.text.size())}};
    default:
        return n.data;
    }
}

// ---------------------------------------------------------------------------
// Engine state.

struct EngineWindow {
    uint64_t id = 0;
    unsigned flags = 0;
    uint64_t opener = 0;  // the window whose page opened this one
    bool modal = false;   // the opener is disabled while this one lives
    bool closing = false; // the page's close event is running
    bool setUp = false;   // an opened window took its kind and placement
    GtkWidget* gtk = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    SciterHostCallback host = nullptr;
    void* hostParam = nullptr;
    SciterEventProc events = nullptr;
    void* eventTag = nullptr;
    const SciterAssetDef* asset = nullptr;
    void* assetSelf = nullptr;
    // The user's input to this window that the page has not been handed yet
    // (see "Input in order"); whether the page still has to answer for what
    // was handed to it last; whether it waits for a script dialog; whether
    // its document has committed (until then input goes straight on); the
    // wheel notches, presses and releases handed to its document, by the
    // name of their DOM event.
    HeldInput heldInput;
    bool inputAwaited = false;
    bool pageInDialog = false;
    bool committed = false;
    std::map<std::string, unsigned> handed;
    // The page's answers (see "Pages that do not answer"): how many it
    // owes the engine, since when it has answered none; whether that was
    // told; whether its process is being ended.
    unsigned owed = 0;
    gint64 owedSince = 0;
    bool toldNotResponding = false;
    bool ending = false;
    std::string url;      // what the program loaded, loaded again after a crash
    guint closeTimer = 0; // the bound on the page's close event
    // A page whose process ends again and again (see onProcessEnded): its
    // ends in a row, when it was last loaded, the pause before its next
    // load, and whether it was given up; until it loads again no call
    // reaches it.
    unsigned endsInARow = 0;
    gint64 loadedAt = 0;
    guint reloadTimer = 0;
    bool givenUp = false;
};

struct Engine {
    bool started = false;
    DWORD guiThread = 0;
    WebKitWebContext* context = nullptr;
    GMainLoop* loop = nullptr;
    int loopResult = 0;
    GSource* queueSource = nullptr;
    Archive archive;
    SciterDebugOutputProc debug = nullptr;
    void* debugParam = nullptr;
    bool debugMode = false;
    unsigned features = 0;
    uint64_t nextWindow = 1;
    std::map<uint64_t, EngineWindow*> windows;
    std::string answer; // bytes of the last host-callback answer being copied
    guint watchdog = 0; // runs while a page owes an answer
};

Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

void debugOut(unsigned source, unsigned severity, const std::string& text) {
    Engine& e = engine();
    if (e.debug == nullptr)
        return;
    const std::u16string w = toUtf16(text);
    e.debug(e.debugParam, source, severity, w.c_str(), static_cast<unsigned>(w.size()));
}

EngineWindow* windowOf(HWND hwnd) {
    Engine& e = engine();
    for (auto& [id, w] : e.windows)
        if (reinterpret_cast<HWND>(w) == hwnd)
            return w;
    return nullptr;
}

EngineWindow* windowOfView(WebKitWebView* view) {
    for (auto& [id, w] : engine().windows)
        if (w->view == view)
            return w;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The thread's message queue as a source of GTK's main loop.

gboolean queuePrepare(GSource*, gint* timeout) {
    *timeout = -1;
    MSG msg;
    return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

gboolean queueCheck(GSource*) {
    MSG msg;
    return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

gboolean queueDispatch(GSource*, GSourceFunc, gpointer) {
    MSG msg;
    // A bounded batch, so that a flood of posts cannot starve the pages.
    for (int i = 0; i < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            Engine& e = engine();
            e.loopResult = static_cast<int>(msg.wParam);
            if (e.loop != nullptr)
                g_main_loop_quit(e.loop);
            break;
        }
        if (msg.hwnd != nullptr)
            DispatchMessageA(&msg);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

void wakeLoop(void*) {
    g_main_context_wakeup(nullptr);
}

// ---------------------------------------------------------------------------
// Pages that do not answer.
//
// Every wait on a page is bounded. A call into a page, its close event and
// its taking of the input handed to it each get kAnswerBoundMs, the time
// after which Windows calls a window that takes no input "not responding":
// the call then fails, the window closes, and the engine says so with the
// page's address. Meanwhile the GUI thread runs its loop: other windows,
// the thread's queue and the program's own calls go on. A page that has
// answered nothing for kHungBoundMs while it owes an answer is hung: its
// web process is ended, and every window of that process closes, or loads
// its page again when the program loaded it (see onProcessEnded). A page
// showing a script dialog waits for the user, not hung.

constexpr gint64 kAnswerBoundMs = 5000;
constexpr gint64 kHungBoundMs = 10000;
// How often the watchdog looks while a page owes an answer.
constexpr guint kWatchdogPeriodMs = 250;

gint64 nowMs() {
    return g_get_monotonic_time() / 1000;
}

// "5 s", or "0.5 s".
std::string secondsText(gint64 ms) {
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string pageAddress(EngineWindow* w) {
    // (a view whose process ended has no address)
    const gchar* uri = w->view != nullptr ? webkit_web_view_get_uri(w->view) : nullptr;
    return uri != nullptr && *uri != '\0' ? uri : (w->url.empty() ? "(no page)" : w->url);
}

gboolean watchPages(gpointer);

// The engine sent the page something it must answer.
void pageOwes(EngineWindow* w) {
    if (w->owed++ == 0)
        w->owedSince = nowMs();
    Engine& e = engine();
    if (e.watchdog == 0)
        e.watchdog = g_timeout_add(kWatchdogPeriodMs, watchPages, nullptr);
}

// The page answered (or its answer will never come): it is alive, unless
// its process is being ended, which fails what was awaited from it.
void pageAnswered(uint64_t id) {
    auto it = engine().windows.find(id);
    if (it == engine().windows.end())
        return;
    EngineWindow* w = it->second;
    if (w->owed > 0)
        --w->owed;
    w->owedSince = nowMs();
    if (w->toldNotResponding && !w->ending) {
        w->toldNotResponding = false;
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_INFO, "the page answers again: " + pageAddress(w));
    }
}

// The page has owed an answer for at least `bound`.
bool overdue(const EngineWindow* w, gint64 bound) {
    return w->owed > 0 && !w->pageInDialog && nowMs() - w->owedSince >= bound;
}

// Ends the web process of a page that does not answer: it would go on
// taking a processor (and holding its other pages) after its window has
// gone. Every window of that process hears of it at once, and the scripts
// awaited from it fail: any of them may be gone when this returns.
void endUnansweringPage(EngineWindow* w) {
    if (w->ending)
        return;
    w->ending = true;
    webkit_web_view_terminate_web_process(w->view);
}

void endHungPage(EngineWindow* w) {
    if (w->ending)
        return;
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
             "the page has not answered for " + std::to_string(kHungBoundMs / 1000) +
                 " s, its process is ended: " + pageAddress(w));
    endUnansweringPage(w);
}

gboolean watchPages(gpointer) {
    Engine& e = engine();
    std::vector<uint64_t> hung;
    bool waiting = false;
    for (auto& [id, w] : e.windows) {
        if (w->owed == 0)
            continue;
        waiting = true;
        if (w->pageInDialog)
            w->owedSince = nowMs(); // the user has the page's dialog
        if (overdue(w, kHungBoundMs)) {
            hung.push_back(id);
        } else if (overdue(w, kAnswerBoundMs) && !w->toldNotResponding) {
            w->toldNotResponding = true;
            debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_WARNING,
                     "the page is not responding (no answer for " + std::to_string(kAnswerBoundMs / 1000) +
                         " s): " + pageAddress(w));
        }
    }
    // Ending a process ends the windows of its other pages too.
    for (uint64_t id : hung) {
        auto it = e.windows.find(id);
        if (it != e.windows.end())
            endHungPage(it->second);
    }
    if (!waiting) {
        e.watchdog = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// ---------------------------------------------------------------------------
// Input in order.
//
// WebKit sends a page its keys one at a time, each once the page has taken
// the one before, but its clicks, pointer motion and wheel notches each
// through a queue of its own, and wheel notches through a thread of the
// page's process that hands them on to the page later: with a slow page, a
// click overtakes the keys typed before it and they land in the control it
// focused. So the engine holds a window's input in one queue, all kinds
// together (held_input.h), and hands GTK (and so WebKit) the next event
// only once the page has taken the one before: for a wheel notch or a press
// or release of a button, once the page's runtime has counted it (WebKit
// may hold a click in its own queue while the page answers scripts and
// takes keys); for everything else, once the page has answered a script
// sent after it (the page's process takes what the view sends it in the
// order sent). Nothing waits: the GUI thread runs its loop
// meanwhile. Before the window's document has committed there is no page to
// take anything, and input goes straight on.

bool isInput(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_FOCUS_CHANGE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return true;
    default:
        return false;
    }
}

// A wheel event that becomes a DOM wheel event: WebKit gives the page none
// for a scroll without distance (the end of a smooth scroll).
bool isNotch(const GdkEvent* event) {
    if (event->type != GDK_SCROLL)
        return false;
    if (event->scroll.direction != GDK_SCROLL_SMOOTH)
        return true;
    return event->scroll.delta_x != 0 || event->scroll.delta_y != 0;
}

// Whether `next` is the double- or triple-press event GDK adds after the
// press `press`.
bool isMultiPressOf(const GdkEvent* next, const GdkEvent* press) {
    return next != nullptr && (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS) &&
           next->button.window == press->button.window && next->button.button == press->button.button;
}

// The engine's window an event is for, if any.
EngineWindow* windowOfEvent(GdkEvent* event) {
    GtkWidget* widget = gtk_get_event_widget(event);
    if (widget == nullptr)
        return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    for (auto& [id, w] : engine().windows)
        if (w->gtk == top)
            return w;
    return nullptr;
}

void handOnInput(EngineWindow* w);

void pageTookInput(uint64_t id) {
    pageAnswered(id);
    auto it = engine().windows.find(id);
    if (it == engine().windows.end())
        return;
    EngineWindow* w = it->second;
    w->inputAwaited = false;
    w->pageInDialog = false;
    handOnInput(w);
}

void onPageAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr)
        g_object_unref(value);
    if (error != nullptr)
        g_error_free(error); // a page that has gone has taken all it will
    pageTookInput(GPOINTER_TO_SIZE(data));
}

void onCounted(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr)
        g_object_unref(value);
    if (error != nullptr)
        g_error_free(error);
    pageTookInput(GPOINTER_TO_SIZE(data));
}

// Sends the page a script that it answers once it has taken everything
// sent before.
void askPage(EngineWindow* w) {
    w->inputAwaited = true;
    pageOwes(w);
    webkit_web_view_evaluate_javascript(w->view, "0", -1, nullptr, nullptr, nullptr, onPageAnswered,
                                        GSIZE_TO_POINTER(w->id));
}

// The kind of input the page's runtime counts (wheel notches, presses and
// releases of the buttons a page sees), as its DOM event; null for others.
const char* countedKind(const GdkEvent* event) {
    if (isNotch(event))
        return "wheel";
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        return event->button.button >= 1 && event->button.button <= 3 ? "mousedown" : nullptr;
    case GDK_BUTTON_RELEASE:
        return event->button.button >= 1 && event->button.button <= 3 ? "mouseup" : nullptr;
    default:
        return nullptr;
    }
}

// Asks the page's runtime to answer once its document has taken `count`
// events of `kind` (it answers anyway after a while: an event may find no
// document to take it).
void askPageForCount(EngineWindow* w, const char* kind, unsigned count) {
    w->inputAwaited = true;
    pageOwes(w);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "kind", "s", kind);
    g_variant_dict_insert(&arguments, "count", "u", count);
    webkit_web_view_call_async_javascript_function(
        w->view, "return window.__sciter ? __sciter.inputTaken(kind, count) : true;", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, onCounted, GSIZE_TO_POINTER(w->id));
}

// GDK follows the second press of a double click with a double-press event
// (and the third with a triple one), and WebKit gives the page one press
// for the two, taking the plain press only when it does not see the other
// waiting behind it in GDK's queue. The engine does the same wherever the
// other waits, in GDK's queue or in the held one (which keeps it from
// WebKit's view): true when the press `event` is such a plain press.
bool followedByMultiPress(EngineWindow* w, const GdkEvent* event) {
    if (event->type != GDK_BUTTON_PRESS)
        return false;
    if (isMultiPressOf(w->heldInput.front(), event))
        return true;
    GdkEvent* next = w->heldInput.empty() ? gdk_event_peek() : nullptr;
    const bool multi = isMultiPressOf(next, event);
    if (next != nullptr)
        gdk_event_free(next);
    return multi;
}

// Hands the page the next event held for it, unless it still has to answer
// for the one before.
void handOnInput(EngineWindow* w) {
    if (w->inputAwaited || w->heldInput.empty())
        return;
    GdkEvent* event = w->heldInput.pop();
    if (followedByMultiPress(w, event)) {
        gdk_event_free(event);
        handOnInput(w);
        return;
    }
    const char* kind = countedKind(event);
    w->inputAwaited = true;
    const uint64_t id = w->id;
    gtk_main_do_event(event);
    gdk_event_free(event);
    auto it = engine().windows.find(id); // the event may have closed the window
    if (it == engine().windows.end())
        return;
    w = it->second;
    if (!w->committed) { // the process ended meanwhile: the page is gone
        w->inputAwaited = false;
        handOnInput(w);
    } else if (kind != nullptr) {
        askPageForCount(w, kind, ++w->handed[kind]);
    } else {
        askPage(w);
    }
}

// GDK's handler of every event, in GTK's place: the input of the engine's
// windows goes through their queues, everything else to GTK at once.
void onEvent(GdkEvent* event, gpointer) {
    EngineWindow* w = isInput(event) ? windowOfEvent(event) : nullptr;
    if (w == nullptr || w->pageInDialog || (!w->committed && w->heldInput.empty() && !w->inputAwaited)) {
        gtk_main_do_event(event);
        return;
    }
    if (w->heldInput.push(event))
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_WARNING,
                 "input dropped: more than " + std::to_string(HeldInput::kMaxEvents) + " events or " +
                     std::to_string(HeldInput::kMaxBytes >> 20) +
                     " MiB held for a page that does not take them; the oldest pointer motion goes first: " +
                     pageAddress(w));
    handOnInput(w);
}

// A page that shows a script dialog (alert, confirm, prompt) waits for it
// and answers nothing meanwhile, while WebKit draws the dialog in the view,
// where it takes the user's input itself. So once the dialog is there, what
// was held goes on at once, and so does everything after it, until the page
// answers again.
gboolean onDialogShown(gpointer data) {
    auto it = engine().windows.find(GPOINTER_TO_SIZE(data));
    if (it == engine().windows.end())
        return G_SOURCE_REMOVE;
    EngineWindow* w = it->second;
    const uint64_t id = w->id;
    w->pageInDialog = true;
    if (!w->inputAwaited)
        askPage(w);
    while (GdkEvent* event = w->heldInput.pop()) {
        gtk_main_do_event(event);
        gdk_event_free(event);
        if (engine().windows.count(id) == 0)
            break;
    }
    return G_SOURCE_REMOVE;
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
    // WebKit's own handler runs after this one and shows the dialog; what
    // was held goes on after it, before any further input.
    g_idle_add_full(G_PRIORITY_HIGH, onDialogShown, GSIZE_TO_POINTER(static_cast<EngineWindow*>(data)->id),
                    nullptr);
    return FALSE;
}

// GTK's own handling, as before the engine started.
void toGtk(GdkEvent* event, gpointer) {
    gtk_main_do_event(event);
}

// ---------------------------------------------------------------------------
// Loads.

const char kPolicy[] = "default-src this: res: data: blob: 'unsafe-inline' 'unsafe-eval'; "
                       "form-action this: res:; base-uri this: res:";

std::string mimeOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    static const std::map<std::string, std::string> types = {
        {"htm", "text/html"},       {"html", "text/html"},    {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"css", "text/css"},      {"json", "application/json"},
        {"png", "image/png"},       {"svg", "image/svg+xml"}, {"txt", "text/plain"},
    };
    std::string lower = ext;
    for (char& c : lower)
        c = g_ascii_tolower(c);
    auto it = types.find(lower);
    return it == types.end() ? "application/octet-stream" : it->second;
}

void answer(WebKitURISchemeRequest* request, const std::string& url, const uint8_t* data, size_t size) {
    GBytes* bytes = g_bytes_new(data, size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    std::string path = url;
    const size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos)
        path.resize(cut);
    webkit_uri_scheme_response_set_content_type(response, mimeOf(path).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
    // The only origins are the engine's own schemes: a page of one may read
    // answers of the other ("this://app/" pages fetching "res:").
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, const std::string& url, const std::string& why) {
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_WARNING, "failed to load " + url + ": " + why);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    const std::string url = webkit_uri_scheme_request_get_uri(request);
    EngineWindow* w = windowOfView(webkit_uri_scheme_request_get_web_view(request));
    if (w != nullptr && w->host != nullptr) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (w->host(w->hostParam, url.c_str(), &data, &size) != 0 && (data != nullptr || size == 0)) {
            answer(request, url, data, size);
            return;
        }
    }
    const std::string prefix = "this://app/";
    if (url.compare(0, prefix.size(), prefix) == 0) {
        std::string path = url.substr(prefix.size());
        const size_t cut = path.find_first_of("?#");
        if (cut != std::string::npos)
            path.resize(cut);
        gchar* plain = g_uri_unescape_string(path.c_str(), nullptr);
        const std::vector<uint8_t>* entry = plain != nullptr ? engine().archive.find(plain) : nullptr;
        g_free(plain);
        if (entry != nullptr) {
            answer(request, url, entry->data(), entry->size());
            return;
        }
        refuse(request, url, "no such entry in the archive");
        return;
    }
    refuse(request, url, "not answered by the program");
}

bool allowedUrl(const std::string& url) {
    return url.compare(0, 5, "this:") == 0 || url.compare(0, 4, "res:") == 0 || url == "about:blank";
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (allowedUrl(url))
        return FALSE;
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_WARNING, "refused navigation to " + url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Messages from the page.

// Files for the pages: only inside the current directory (page_files.h),
// and only when the program's script runtime features allow file I/O.
json callSystem(const std::string& method, const json& args) {
    if ((engine().features & SCITER_FEATURE_FILE_IO) == 0)
        return {{"error", "file access is not allowed"}};
    if (!args.is_array() || args.empty() || !args[0].is_string())
        return {{"error", "a file name is expected"}};
    const std::string name = args[0].get<std::string>();
    PageFileResult r;
    if (method == "readFile") {
        r = readPageFile(name);
    } else if (method == "rename") {
        if (args.size() != 2 || !args[1].is_string())
            return {{"error", "a new file name is expected"}};
        r = renamePageFile(name, args[1].get<std::string>());
    } else if (method == "writeFile") {
        if (args.size() != 2 || !args[1].is_string())
            return {{"error", "a text to write is expected"}};
        r = writePageFile(name, args[1].get<std::string>());
    } else {
        return {{"error", "no such system call " + method}};
    }
    if (!r.ok)
        return {{"error", r.error}};
    return {{"value", method == "readFile" ? json(r.text) : json(nullptr)}};
}

json callAsset(EngineWindow* w, const json& message) {
    if (message.is_object() && message.value("asset", "") == "@sys")
        return callSystem(message.value("method", ""), message.contains("args") ? message["args"] : json());
    if (w->asset == nullptr || !message.is_object() || message.value("asset", "") != w->asset->name)
        return {{"error", "no such interface object"}};
    const std::string method = message.value("method", "");
    const SciterMethodDef* def = nullptr;
    for (unsigned i = 0; i < w->asset->methodCount; ++i)
        if (method == w->asset->methods[i].name)
            def = &w->asset->methods[i];
    if (def == nullptr)
        return {{"error", std::string(w->asset->name) + " has no method " + method}};
    // The runtime checks the count too, but a method is called with exactly
    // the arguments it declares, whatever reaches the engine.
    if (!message.contains("args") || !message["args"].is_array() || message["args"].size() != def->argc)
        return {{"error", std::string(w->asset->name) + "." + method + ": " + std::to_string(def->argc) +
                              " argument(s) expected"}};
    const json& args = message["args"];
    std::vector<SciterValue> argv(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = SciterValue{};
        assign(&argv[i], fromPage(args[i], w->id));
    }
    SciterValue result{};
    const int failed =
        def->thunk(w->assetSelf, def, static_cast<unsigned>(argv.size()), argv.data(), &result);
    json reply;
    const Node& r = nodeOf(&result);
    if (failed != 0 || r.type == SCITER_T_ERROR) {
        const std::string text = toUtf8(r.text.data(), r.text.size());
        reply = {{"error", text.empty() ? method + " failed" : text}};
    } else {
        reply = {{"value", toPage(r)}};
    }
    for (SciterValue& v : argv)
        delete static_cast<Payload*>(v.payload);
    delete static_cast<Payload*>(result.payload);
    return reply;
}

std::string messageText(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value))
        return std::string();
    gchar* s = jsc_value_to_string(value);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// The window a message came from: windows opened by a page share its
// content manager, so each page names its window (see identifyPage).
EngineWindow* sender(const json& message) {
    if (!message.is_object() || !message.contains("window") || !message["window"].is_number_unsigned())
        return nullptr;
    auto it = engine().windows.find(message["window"].get<uint64_t>());
    return it == engine().windows.end() ? nullptr : it->second;
}

// A page can post to the handlers directly, past the runtime: a message over
// the limits of page_message.h is logged and refused, and the page goes on.
bool refused(const char* handler, const std::string& fault) {
    if (fault.empty())
        return false;
    debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_WARNING,
             std::string("refused a message to ") + handler + ": " + fault);
    return true;
}

gboolean onCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // The text is checked before it is parsed, the arguments are counted
    // before they are copied.
    const std::string text = messageText(value);
    std::string fault = pageMessageFault(text);
    const json message = fault.empty() ? json::parse(text, nullptr, false) : json();
    if (fault.empty())
        fault = pageCallFault(message);
    json out;
    if (refused("sciterCall", fault)) {
        out = {{"error", "message refused: " + fault}};
    } else {
        EngineWindow* w = sender(message);
        // A window opened by a page reaches the interface object of the
        // window that has one, up its line of openers.
        while (w != nullptr && w->asset == nullptr && w->opener != 0) {
            auto it = engine().windows.find(w->opener);
            w = it == engine().windows.end() ? nullptr : it->second;
        }
        try {
            out = w == nullptr ? json{{"error", "the window is gone"}} : callAsset(w, message);
        } catch (const json::exception& e) {
            out = {{"error", std::string("bad call: ") + e.what()}};
        }
    }
    JSCValue* r = jsc_value_new_string(jsc_value_get_context(value), out.dump().c_str());
    webkit_script_message_reply_return_value(reply, r);
    g_object_unref(r);
    return TRUE;
}

void onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    const std::string text = messageText(webkit_javascript_result_get_js_value(result));
    if (refused("sciterConsole", pageMessageFault(text)))
        return;
    const json m = json::parse(text, nullptr, false);
    if (!m.is_object())
        return;
    try {
        const unsigned source = m.value("source", 3u);
        const unsigned severity = m.value("severity", 0u);
        debugOut(source <= 3 ? source : 3, severity <= 2 ? severity : 2, m.value("text", std::string()));
    } catch (const json::exception& e) {
        debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_WARNING,
                 std::string("bad console message: ") + e.what());
    }
}

// A page that asks to stay on top (isTopmost) is kept above the other
// windows as Windows keeps a topmost window: GTK asks the window manager
// (_NET_WM_STATE_ABOVE). Without a window manager the state is the window's
// own property, which the program's other windows' stand-in honours when it
// raises a window; and the window is raised.
void keepAbove(EngineWindow* w, bool on) {
    gtk_window_set_keep_above(GTK_WINDOW(w->gtk), on);
    GdkWindow* native = gtk_widget_get_window(w->gtk);
    if (native == nullptr || !GDK_IS_X11_WINDOW(native))
        return; // not made yet: GTK sets the state as it maps the window
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(native));
    const Window xw = GDK_WINDOW_XID(native);
    if (standin::xWindowManagerRuns(d))
        return;
    const Atom state = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(native), "_NET_WM_STATE");
    const Atom above =
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(native), "_NET_WM_STATE_ABOVE");
    if (on)
        XChangeProperty(d, xw, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&above),
                        1);
    else
        XDeleteProperty(d, xw, state);
    if (on && gdk_window_is_visible(native))
        gdk_window_raise(native);
}

void setState(EngineWindow* w, unsigned state) {
    switch (state) {
    case SCITER_WINDOW_SHOWN:
        gtk_widget_show_all(w->gtk);
        gtk_window_present(GTK_WINDOW(w->gtk));
        break;
    case SCITER_WINDOW_MINIMIZED:
        gtk_window_iconify(GTK_WINDOW(w->gtk));
        break;
    case SCITER_WINDOW_MAXIMIZED:
        gtk_widget_show_all(w->gtk);
        gtk_window_maximize(GTK_WINDOW(w->gtk));
        break;
    case SCITER_WINDOW_HIDDEN:
        gtk_widget_hide(w->gtk);
        break;
    }
}

void setupOpened(EngineWindow* w, const json& m);

void windowMessage(EngineWindow* w, const json& m) {
    const std::string op = m.value("op", "");
    if (op == "close") {
        gtk_widget_destroy(w->gtk);
    } else if (op == "setup") {
        setupOpened(w, m);
    } else if (op == "frame") {
        if (m.value("frame", "") == "transparent")
            gtk_window_set_decorated(GTK_WINDOW(w->gtk), FALSE);
    } else if (op == "topmost") {
        keepAbove(w, m.value("on", false));
    } else if (op == "state") {
        const unsigned state = m.value("state", 0u);
        if (state >= SCITER_WINDOW_SHOWN && state <= SCITER_WINDOW_HIDDEN)
            setState(w, state);
    }
}

void onWindowMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    const std::string text = messageText(webkit_javascript_result_get_js_value(result));
    if (refused("sciterWindow", pageMessageFault(text)))
        return;
    const json m = json::parse(text, nullptr, false);
    EngineWindow* w = sender(m);
    if (w == nullptr)
        return;
    // A malformed message is the page's fault: logged, never a crash.
    try {
        windowMessage(w, m);
    } catch (const json::exception& e) {
        debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_WARNING,
                 std::string("bad window message: ") + e.what());
    }
}

// ---------------------------------------------------------------------------
// Windows.

void onDestroyed(GtkWidget*, gpointer data) {
    Engine& e = engine();
    auto* w = static_cast<EngineWindow*>(data);
    e.windows.erase(w->id);
    auto opener = e.windows.find(w->opener);
    if (w->modal && opener != e.windows.end())
        gtk_widget_set_sensitive(opener->second->gtk, TRUE);
    w->heldInput.clear();
    if (w->closeTimer != 0)
        g_source_remove(w->closeTimer);
    if (w->reloadTimer != 0)
        g_source_remove(w->reloadTimer);
    // A window the program made has its page's process to itself (and the
    // windows its page opened, which go with it): the process ends with
    // it, also when its page is busy and would not hear of the window's end.
    // (nothing of the view's reaches this record once it is gone: the
    // view may outlive it while a call holds it)
    g_signal_handlers_disconnect_by_data(w->view, w);
    if (w->opener == 0 && w->committed && !w->ending)
        webkit_web_view_terminate_web_process(w->view);
    HWND hwnd = reinterpret_cast<HWND>(w);
    if (w->events != nullptr) {
        w->events(w->eventTag, hwnd, SCITER_EVENT_HANDLER_DETACHED);
        w->events(w->eventTag, hwnd, SCITER_WINDOW_DESTROYED);
    }
    g_object_unref(w->content);
    delete w;
    bool mainLeft = false;
    for (auto& [id, other] : e.windows)
        mainLeft = mainLeft || (other->flags & SW_MAIN) != 0;
    if (!mainLeft && e.loop != nullptr)
        g_main_loop_quit(e.loop);
}

WebKitSettings* newSettings() {
    Engine& e = engine();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, e.debugMode);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    const std::string missing = keepOffTheNetwork(settings);
    if (!missing.empty())
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
                 "this WebKit lacks the switches " + missing + ": pages may reach the network");
    return settings;
}

// ---------------------------------------------------------------------------
// The function table.

int WINAPI appInit(int argc, char** argv) {
    Engine& e = engine();
    if (e.started)
        return TRUE;
    // No session bus, no accessibility bus: nothing outside the process.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // Mesa (the web process's GL, even drawing in software) keeps a shader
    // cache in the user's cache folder: nothing may be written there.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    // A FOX application may use Xlib on another thread of this process.
    XInitThreads();
    if (!gtk_init_check(&argc, &argv))
        return FALSE;
    gdk_event_handler_set(onEvent, nullptr, nullptr);
    e.guiThread = GetCurrentThreadId();
    e.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(e.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(e.context, FALSE);
    webkit_web_context_register_uri_scheme(e.context, "this", onSchemeRequest, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(e.context, "res", onSchemeRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(e.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "this");
    webkit_security_manager_register_uri_scheme_as_secure(security, "res");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "this");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "res");
    e.queueSource = g_source_new(&queueFuncs, sizeof(GSource));
    // A call into a page runs the loop until the page answers: the queue
    // goes on inside it (another thread's work, the program's own posts).
    g_source_set_can_recurse(e.queueSource, TRUE);
    g_source_attach(e.queueSource, nullptr);
    // The GUI thread's message queue exists from here on, so that other
    // threads can post to it before the loop first looks.
    MSG first;
    PeekMessageA(&first, nullptr, 0, 0, PM_NOREMOVE);
    standin::setThreadQueueWakeup(e.guiThread, wakeLoop, nullptr);
    e.started = true;
    return TRUE;
}

void WINAPI appShutdown() {
    Engine& e = engine();
    if (!e.started)
        return;
    while (!e.windows.empty())
        gtk_widget_destroy(e.windows.begin()->second->gtk);
    if (e.watchdog != 0)
        g_source_remove(e.watchdog);
    e.watchdog = 0;
    gdk_event_handler_set(toGtk, nullptr, nullptr);
    standin::setThreadQueueWakeup(e.guiThread, nullptr, nullptr);
    g_source_destroy(e.queueSource);
    g_source_unref(e.queueSource);
    e.queueSource = nullptr;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(e.context);
    e.context = nullptr;
    e.archive.close();
    e.started = false;
}

BOOL WINAPI setOption(HWND window, unsigned option, uintptr_t value) {
    (void)window;
    Engine& e = engine();
    switch (option) {
    case SCITER_OPT_DEBUG_MODE:
        e.debugMode = value != 0;
        return TRUE;
    case SCITER_OPT_SCRIPT_RUNTIME_FEATURES:
        e.features = static_cast<unsigned>(value);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL WINAPI openArchive(const uint8_t* data, size_t size) {
    std::string reason;
    if (engine().archive.open(data, size, &reason))
        return TRUE;
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR, "archive refused: " + reason);
    return FALSE;
}

void WINAPI closeArchive() {
    engine().archive.close();
}

// What the pages may know of the system, given to each page at its start.
std::string systemScript() {
    Engine& e = engine();
    json system = {{"features", e.features}, {"env", json::object()}, {"cwd", ""}};
    if ((e.features & SCITER_FEATURE_SYSINFO) != 0) {
        gchar* cwd = g_get_current_dir();
        system["cwd"] = cwd;
        g_free(cwd);
        gchar** names = g_listenv();
        for (gchar** n = names; n != nullptr && *n != nullptr; ++n) {
            const gchar* v = g_getenv(*n);
            if (v != nullptr && g_utf8_validate(v, -1, nullptr) && g_utf8_validate(*n, -1, nullptr))
                system["env"][*n] = v;
        }
        g_strfreev(names);
    }
    return "window.__sciterSystem = " + system.dump() + ";";
}

void addScript(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// The views are transparent (see makeWindow): a page that sets no background
// gets the ordinary white one from this style sheet of the user's level,
// which any background of the page's own overrides. The runtime marks a page
// whose body has a background (it is the canvas's, as CSS propagates it from
// the body when the root has none); a page on a transparent frame
// (<html window-frame="transparent">) has no default background either.
const char kPageStyle[] =
    "html:not([window-frame=\"transparent\"]):not([sciter-body-background]) { background-color: white; }";

void addStyleSheet(WebKitUserContentManager* content, const char* source) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
}

GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer);
void onReadyToShow(WebKitWebView* view, gpointer);
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data);
void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);

// Each new document learns the id of its window before it can talk to the
// program (the runtime holds its messages until then).
void identifyPage(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* w = static_cast<EngineWindow*>(data);
    w->committed = true;
    w->handed.clear(); // a new document counts its own
    const std::string id = std::to_string(w->id);
    const std::string script =
        "window.__sciterWindowId = " + id + "; window.__sciter && __sciter.identify(" + id + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
    const gchar* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(static_cast<EngineWindow*>(data)->gtk), title != nullptr ? title : "");
}

// A window with its page view; `related` is the view of the page that opens
// it (same web process, so that the two pages reach each other).
EngineWindow* makeWindow(unsigned flags, WebKitWebView* related) {
    Engine& e = engine();
    auto* w = new EngineWindow;
    w->id = e.nextWindow++;
    w->flags = flags;
    w->gtk = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // A window with an alpha channel, which GTK leaves to the view to paint:
    // where the page is transparent, what lies under the window shows (as a
    // compositing manager blends it).
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->gtk))) {
        gtk_widget_set_visual(w->gtk, rgba);
        gtk_widget_set_app_paintable(w->gtk, TRUE);
    }
    gtk_window_set_decorated(GTK_WINDOW(w->gtk), (flags & SW_TITLEBAR) != 0 && (flags & SW_POPUP) == 0);
    gtk_window_set_resizable(GTK_WINDOW(w->gtk), (flags & SW_RESIZEABLE) != 0);
    w->content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "sciterCall", nullptr);
    webkit_user_content_manager_register_script_message_handler(w->content, "sciterConsole");
    webkit_user_content_manager_register_script_message_handler(w->content, "sciterWindow");
    g_signal_connect(w->content, "script-message-with-reply-received::sciterCall", G_CALLBACK(onCall),
                     nullptr);
    g_signal_connect(w->content, "script-message-received::sciterConsole", G_CALLBACK(onConsole), nullptr);
    g_signal_connect(w->content, "script-message-received::sciterWindow", G_CALLBACK(onWindowMessage),
                     nullptr);
    addScript(w->content, systemScript());
    addScript(w->content, runtimeScript());
    addStyleSheet(w->content, kPageStyle);
    WebKitSettings* settings = newSettings();
    if (related != nullptr)
        w->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", w->content, "settings", settings, nullptr));
    else
        w->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", e.context,
                                         "user-content-manager", w->content, "settings", settings, nullptr));
    g_object_unref(settings);
    // The view paints no background of its own: the page's style does.
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(w->view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(w->view, "notify::title", G_CALLBACK(onTitle), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(identifyPage), w);
    g_signal_connect(w->view, "script-dialog", G_CALLBACK(onScriptDialog), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(onProcessEnded), w);
    gtk_container_add(GTK_CONTAINER(w->gtk), GTK_WIDGET(w->view));
    g_signal_connect(w->gtk, "delete-event", G_CALLBACK(onDeleteEvent), w);
    g_signal_connect(w->gtk, "destroy", G_CALLBACK(onDestroyed), w);
    e.windows[w->id] = w;
    return w;
}

// A page opens a window (the runtime's openWindow): it is made here, sized
// from the features when WebKit has it ready, and shown once its own page
// has told its kind and placement ("setup", from the window's name).
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer) {
    EngineWindow* opener = windowOfView(view);
    if (opener == nullptr)
        return nullptr;
    EngineWindow* w = makeWindow(SW_TITLEBAR | SW_CONTROLS, view);
    w->opener = opener->id;
    w->host = opener->host;
    w->hostParam = opener->hostParam;
    gtk_window_set_transient_for(GTK_WINDOW(w->gtk), GTK_WINDOW(opener->gtk));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(w->gtk), TRUE);
    g_signal_connect(w->view, "ready-to-show", G_CALLBACK(onReadyToShow), w);
    return GTK_WIDGET(w->view);
}

void onReadyToShow(WebKitWebView* view, gpointer data) {
    auto* w = static_cast<EngineWindow*>(data);
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    const int width = geometry.width > 0 ? geometry.width : 800;
    const int height = geometry.height > 0 ? geometry.height : 600;
    gtk_window_set_default_size(GTK_WINDOW(w->gtk), width, height);
    gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
}

void setupOpened(EngineWindow* w, const json& m) {
    if (w->opener == 0 || w->setUp)
        return;
    w->setUp = true;
    const std::string kind = m.value("kind", "dialog");
    auto opener = engine().windows.find(w->opener);
    if (kind == "popup") {
        w->flags = SW_POPUP;
        gtk_window_set_decorated(GTK_WINDOW(w->gtk), FALSE);
    }
    if (kind == "modal" && opener != engine().windows.end()) {
        w->modal = true;
        gtk_window_set_modal(GTK_WINDOW(w->gtk), TRUE);
        gtk_widget_set_sensitive(opener->second->gtk, FALSE);
    }
    if (m.value("placement", 0) == -5)
        gtk_window_set_position(GTK_WINDOW(w->gtk), GTK_WIN_POS_CENTER_ALWAYS);
    keepAbove(w, m.value("topmost", false));
    if (!m.value("hidden", false))
        setState(w, SCITER_WINDOW_SHOWN);
}

gboolean destroyLater(gpointer data) {
    auto it = engine().windows.find(GPOINTER_TO_SIZE(data));
    if (it != engine().windows.end())
        gtk_widget_destroy(it->second->gtk);
    return G_SOURCE_REMOVE;
}

void onClosingDone(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr)
        g_object_unref(value);
    if (error != nullptr)
        g_error_free(error);
    const uint64_t id = GPOINTER_TO_SIZE(data);
    pageAnswered(id);
    auto it = engine().windows.find(id);
    if (it != engine().windows.end())
        gtk_widget_destroy(it->second->gtk);
}

gboolean onCloseOverdue(gpointer data) {
    auto it = engine().windows.find(GPOINTER_TO_SIZE(data));
    if (it == engine().windows.end())
        return G_SOURCE_REMOVE;
    EngineWindow* w = it->second;
    w->closeTimer = 0;
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
             "the page did not answer its close event within " + std::to_string(kAnswerBoundMs / 1000) +
                 " s, its window is closed and its process ended: " + pageAddress(w));
    const uint64_t id = w->id;
    endUnansweringPage(w);
    // (the end of the process fails the close event's script, which may
    // have closed the window already)
    auto again = engine().windows.find(id);
    if (again != engine().windows.end())
        gtk_widget_destroy(again->second->gtk);
    return G_SOURCE_REMOVE;
}

// Closing from outside the page (the user, the program): the page's close
// event runs first, then the window goes; after kAnswerBoundMs it goes
// anyway, and at once when the page is already not responding.
void closeFromOutside(EngineWindow* w) {
    if (w->closing)
        return;
    w->closing = true;
    if (overdue(w, kAnswerBoundMs) || !w->committed) {
        g_idle_add(destroyLater, GSIZE_TO_POINTER(w->id));
        if (w->committed) {
            debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
                     "the page is not responding, its window is closed without its close event and its "
                     "process ended: " +
                         pageAddress(w));
            endUnansweringPage(w);
        }
        return;
    }
    pageOwes(w);
    w->closeTimer = g_timeout_add(kAnswerBoundMs, onCloseOverdue, GSIZE_TO_POINTER(w->id));
    webkit_web_view_evaluate_javascript(w->view, "window.__sciter && __sciter.closing(); 0", -1, nullptr,
                                        nullptr, nullptr, onClosingDone, GSIZE_TO_POINTER(w->id));
}

// Loads the page the program loaded into its window again.
void loadAgain(EngineWindow* w) {
    w->loadedAt = nowMs();
    webkit_web_view_load_uri(w->view, w->url.c_str());
}

gboolean onReloadDue(gpointer data) {
    auto it = engine().windows.find(GPOINTER_TO_SIZE(data));
    if (it == engine().windows.end())
        return G_SOURCE_REMOVE;
    it->second->reloadTimer = 0;
    loadAgain(it->second);
    return G_SOURCE_REMOVE;
}

// A page whose process ends again and again (it crashes as it loads) is
// loaded again after a pause that doubles with each end in a row, none after
// the first, kFirstReloadPauseMs after the second; at the kEndsGivenUp-th end
// in a row it is given up, until the program next calls into it. A page
// that lived kSteadyMs since its last load starts a new row.
constexpr unsigned kEndsGivenUp = 6;
constexpr gint64 kFirstReloadPauseMs = 500;
constexpr gint64 kSteadyMs = 30000;

// A web process that ended (a crash, the system's memory killer, or the
// engine ending a hung page) is told with its reason; the page's window
// loads its page again when the program loaded it (see above), and closes
// when a page opened it (its opener's page went with the process) or it
// was closing. Input flows again to the new page.
void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* w = static_cast<EngineWindow*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API     ? "was ended by the engine"
                                                                           : "ended";
    const bool reload = !w->closing && w->opener == 0 && !w->url.empty();
    w->heldInput.clear();
    w->inputAwaited = false;
    w->pageInDialog = false;
    w->committed = false;
    w->owed = 0;
    w->toldNotResponding = false;
    w->ending = false;
    if (!reload) {
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
                 std::string("the page's process ") + why + ": " + pageAddress(w));
        g_idle_add(destroyLater, GSIZE_TO_POINTER(w->id));
        return;
    }
    if (nowMs() - w->loadedAt >= kSteadyMs)
        w->endsInARow = 0;
    ++w->endsInARow;
    if (w->endsInARow >= kEndsGivenUp) {
        w->givenUp = true;
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
                 std::string("the page's process ") + why + ", " + std::to_string(w->endsInARow) +
                     " times in a row: the page is given up until the program calls it: " + pageAddress(w));
        return;
    }
    const gint64 pause = w->endsInARow == 1 ? 0 : kFirstReloadPauseMs << (w->endsInARow - 2);
    debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_ERROR,
             std::string("the page's process ") + why + ", the page is loaded again" +
                 (pause == 0 ? std::string() : " in " + secondsText(pause)) + ": " + pageAddress(w));
    if (pause == 0)
        loadAgain(w);
    else
        w->reloadTimer = g_timeout_add(static_cast<guint>(pause), onReloadDue, GSIZE_TO_POINTER(w->id));
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    closeFromOutside(static_cast<EngineWindow*>(data));
    return TRUE;
}

HWND WINAPI createWindow(unsigned flags, const RECT* frame, HWND parent) {
    Engine& e = engine();
    if (!e.started)
        return nullptr;
    EngineWindow* w = makeWindow(flags, nullptr);
    if (frame != nullptr && frame->right > frame->left && frame->bottom > frame->top) {
        gtk_window_move(GTK_WINDOW(w->gtk), frame->left, frame->top);
        gtk_window_set_default_size(GTK_WINDOW(w->gtk), frame->right - frame->left,
                                    frame->bottom - frame->top);
    } else {
        gtk_window_set_default_size(GTK_WINDOW(w->gtk), 800, 600);
    }
    if (EngineWindow* p = windowOf(parent))
        gtk_window_set_transient_for(GTK_WINDOW(w->gtk), GTK_WINDOW(p->gtk));
    return reinterpret_cast<HWND>(w);
}

void WINAPI setDebugOutput(HWND window, void* param, SciterDebugOutputProc proc) {
    (void)window; // one output for all windows
    engine().debug = proc;
    engine().debugParam = param;
}

BOOL WINAPI setHostCallback(HWND window, SciterHostCallback callback, void* param) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr)
        return FALSE;
    w->host = callback;
    w->hostParam = param;
    return TRUE;
}

BOOL WINAPI attachEventHandler(HWND window, SciterEventProc proc, void* tag) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr)
        return FALSE;
    w->events = proc;
    w->eventTag = tag;
    return TRUE;
}

BOOL WINAPI loadUrl(HWND window, const char* url) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr || url == nullptr)
        return FALSE;
    if (!allowedUrl(url)) {
        debugOut(SCITER_SOURCE_DOM, SCITER_SEVERITY_WARNING, std::string("refused navigation to ") + url);
        return FALSE;
    }
    w->url = url;
    w->endsInARow = 0;
    w->givenUp = false;
    loadAgain(w);
    return TRUE;
}

BOOL WINAPI setWindowState(HWND window, unsigned state) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr || state < SCITER_WINDOW_SHOWN || state > SCITER_WINDOW_HIDDEN)
        return FALSE;
    setState(w, state);
    return TRUE;
}

BOOL WINAPI setInterfaceObject(HWND window, const SciterAssetDef* def, void* self) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr || def == nullptr || def->name == nullptr)
        return FALSE;
    w->asset = def;
    w->assetSelf = self;
    json methods = json::array();
    for (unsigned i = 0; i < def->methodCount; ++i)
        methods.push_back({def->methods[i].name, def->methods[i].argc});
    const std::string script =
        "__sciter.defineInterface(" + json(def->name).dump() + ", " + methods.dump() + ");";
    WebKitUserScript* user =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, user);
    webkit_user_script_unref(user);
    return TRUE;
}

BOOL WINAPI closeWindow(HWND window) {
    EngineWindow* w = windowOf(window);
    if (w == nullptr)
        return FALSE;
    closeFromOutside(w);
    return TRUE;
}

void WINAPI valueInit(SciterValue* v) {
    if (v != nullptr)
        *v = SciterValue{};
}

void WINAPI valueClear(SciterValue* v) {
    if (v == nullptr)
        return;
    delete static_cast<Payload*>(v->payload);
    *v = SciterValue{};
}

int WINAPI valueCopy(SciterValue* to, const SciterValue* from) {
    if (to == nullptr || from == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    if (to == from)
        return SCITER_VALUE_OK;
    Payload* copy =
        from->payload != nullptr ? new Payload(*static_cast<const Payload*>(from->payload)) : nullptr;
    delete static_cast<Payload*>(to->payload);
    to->type = from->type;
    to->reserved = 0;
    to->payload = copy;
    return SCITER_VALUE_OK;
}

int WINAPI valueStringData(const SciterValue* v, const char16_t** chars, unsigned* length) {
    if (v == nullptr || chars == nullptr || length == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    const Node& n = nodeOf(v);
    if (n.type != SCITER_T_STRING && n.type != SCITER_T_ERROR)
        return SCITER_VALUE_BAD_TYPE;
    *chars = n.text.c_str();
    *length = static_cast<unsigned>(n.text.size());
    return SCITER_VALUE_OK;
}

int WINAPI valueStringDataSet(SciterValue* v, const char16_t* chars, unsigned length) {
    if (v == nullptr || (chars == nullptr && length != 0))
        return SCITER_VALUE_BAD_PARAMETER;
    Node n;
    n.type = SCITER_T_STRING;
    n.text.assign(chars != nullptr ? chars : u"", length);
    assign(v, std::move(n));
    return SCITER_VALUE_OK;
}

int WINAPI valueErrorSet(SciterValue* v, const char16_t* chars, unsigned length) {
    const int r = valueStringDataSet(v, chars, length);
    if (r == SCITER_VALUE_OK) {
        Node n = nodeOf(v);
        n.type = SCITER_T_ERROR;
        assign(v, std::move(n));
    }
    return r;
}

int WINAPI valueIntData(const SciterValue* v, int* number) {
    if (v == nullptr || number == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    const Node& n = nodeOf(v);
    if (n.type != SCITER_T_INT && n.type != SCITER_T_BOOL)
        return SCITER_VALUE_BAD_TYPE;
    *number = n.type == SCITER_T_BOOL ? (n.data.get<bool>() ? 1 : 0) : n.data.get<int>();
    return SCITER_VALUE_OK;
}

int WINAPI valueIntDataSet(SciterValue* v, int number) {
    if (v == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    Node n;
    n.type = SCITER_T_INT;
    n.data = number;
    assign(v, std::move(n));
    return SCITER_VALUE_OK;
}

int WINAPI valueJsonSet(SciterValue* v, const char* text) {
    if (v == nullptr || text == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded())
        return SCITER_VALUE_BAD_PARAMETER;
    Node n = fromPage(j, 0);
    n.ref = 0; // data only: no references from text
    if (n.type == SCITER_T_FUNCTION)
        return SCITER_VALUE_BAD_PARAMETER;
    assign(v, std::move(n));
    return SCITER_VALUE_OK;
}

int WINAPI valueMember(const SciterValue* object, const char* name, SciterValue* member) {
    if (object == nullptr || name == nullptr || member == nullptr)
        return SCITER_VALUE_BAD_PARAMETER;
    const Node& n = nodeOf(object);
    if (n.type == SCITER_T_MAP) {
        if (!n.data.contains(name))
            return SCITER_VALUE_NOT_FOUND;
        assign(member, fromPage(n.data[name], n.window));
        return SCITER_VALUE_OK;
    }
    if (n.type == SCITER_T_FUNCTION && n.member.empty() && n.members.is_object()) {
        if (!n.members.contains(name))
            return SCITER_VALUE_NOT_FOUND;
        const json& m = n.members[name];
        Node out = fromPage(m, n.window);
        if (m.is_object() && m.contains("$ref") && m["$ref"] == 0) {
            out.ref = n.ref; // a method: called on its object
            out.member = name;
        }
        assign(member, std::move(out));
        return SCITER_VALUE_OK;
    }
    return SCITER_VALUE_BAD_TYPE;
}

// A call into a page: its answer, once it came. A call given up on leaves
// this to the answer that may still come, which frees it.
struct PendingCall {
    uint64_t window = 0;
    bool answered = false;
    bool abandoned = false;
    json result;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    pageAnswered(pending->window);
    if (pending->abandoned) {
        if (value != nullptr)
            g_object_unref(value);
        if (error != nullptr)
            g_error_free(error);
        delete pending;
        return;
    }
    if (value == nullptr) {
        pending->result = {{"error", error != nullptr ? error->message : "script failed"}};
        if (error != nullptr)
            g_error_free(error);
    } else {
        // What the page gives back is checked as its messages are: its
        // script may have replaced what the runtime hands over.
        const std::string text = messageText(value);
        const std::string fault = pageMessageFault(text);
        if (fault.empty()) {
            const json r = json::parse(text, nullptr, false);
            pending->result = {{"value", r.is_discarded() ? json(nullptr) : r}};
        } else {
            pending->result = {{"error", "result refused: " + fault}};
        }
        g_object_unref(value);
    }
    pending->answered = true;
}

gboolean wakeCaller(gpointer) {
    return G_SOURCE_REMOVE; // the caller's loop looks at its clock
}

// The deadlines of the calls into pages that the GUI thread waits for, the
// innermost last. A call made while another waits (another thread's work
// run by the waiting loop) runs inside that wait, which cannot return
// before it: it gets no later deadline than the wait around it, so that
// every call returns within its own bound however many wait at once.
std::vector<gint64>& callDeadlines() {
    static std::vector<gint64> deadlines;
    return deadlines;
}

int WINAPI valueInvoke(const SciterValue* function, unsigned argc, const SciterValue* argv,
                       SciterValue* result) {
    if (function == nullptr || (argc != 0 && argv == nullptr))
        return SCITER_VALUE_BAD_PARAMETER;
    const Node& f = nodeOf(function);
    if (f.type != SCITER_T_FUNCTION)
        return SCITER_VALUE_BAD_TYPE;
    auto it = engine().windows.find(f.window);
    if (it == engine().windows.end())
        return SCITER_VALUE_NOT_FOUND;
    if (EngineWindow* w = it->second; w->reloadTimer != 0 || w->givenUp) {
        // Its process ended and its page is not back yet. A page given up
        // is tried again: the program wants it.
        std::string text = "the page is not loaded, its process ended: " + pageAddress(w);
        if (w->givenUp) {
            w->givenUp = false;
            w->endsInARow = 0;
            text += " (it is loaded again)";
            loadAgain(w);
        }
        debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_ERROR, text);
        if (result != nullptr) {
            const std::u16string wide = toUtf16(text);
            valueErrorSet(result, wide.data(), static_cast<unsigned>(wide.size()));
        }
        return SCITER_VALUE_SCRIPT_ERROR;
    }
    json args = json::array();
    for (unsigned i = 0; i < argc; ++i)
        args.push_back(toPage(nodeOf(&argv[i])));
    const std::string script =
        "__sciter.invoke(" + std::to_string(f.ref) + ", " + json(f.member).dump() + ", " + args.dump() + ")";
    auto* pending = new PendingCall;
    pending->window = f.window;
    WebKitWebView* view = it->second->view;
    const std::string address = pageAddress(it->second);
    g_object_ref(view);
    pageOwes(it->second);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, onEvaluated,
                                        pending);
    // The GUI thread's loop runs until the page has answered, or for at most
    // kAnswerBoundMs (the thread's queue among it: its source may recurse),
    // and never past the deadline of a call it runs inside.
    const gint64 start = nowMs();
    std::vector<gint64>& deadlines = callDeadlines();
    const gint64 deadline =
        deadlines.empty() ? start + kAnswerBoundMs : std::min(start + kAnswerBoundMs, deadlines.back());
    deadlines.push_back(deadline);
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<gint64>(deadline - start, 0)));
    g_source_set_callback(timer, wakeCaller, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    while (!pending->answered && nowMs() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    deadlines.pop_back();
    g_object_unref(view);
    if (!pending->answered) {
        pending->abandoned = true; // freed by its answer, if one comes
        const std::string text =
            "the page did not answer a call within " + secondsText(deadline - start) + ": " + address;
        debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_ERROR, text);
        if (result != nullptr) {
            const std::u16string wide = toUtf16(text);
            valueErrorSet(result, wide.data(), static_cast<unsigned>(wide.size()));
        }
        return SCITER_VALUE_SCRIPT_ERROR;
    }
    const json r = std::move(pending->result);
    delete pending;
    // A page that closed its own window during the call has no result to
    // give back: WebKit reports the evaluation as failed. The call itself ran.
    if (r.contains("error") && engine().windows.count(f.window) == 0) {
        if (result != nullptr)
            valueClear(result);
        return SCITER_VALUE_OK;
    }
    if (r.contains("error")) {
        if (result != nullptr) {
            const std::u16string text = toUtf16(r["error"].get<std::string>());
            valueErrorSet(result, text.data(), static_cast<unsigned>(text.size()));
        }
        debugOut(SCITER_SOURCE_SCRIPT, SCITER_SEVERITY_ERROR, r["error"].get<std::string>() + ": " + address);
        return SCITER_VALUE_SCRIPT_ERROR;
    }
    if (result != nullptr)
        assign(result, fromPage(r["value"], f.window));
    return SCITER_VALUE_OK;
}

int WINAPI runLoop() {
    Engine& e = engine();
    if (!e.started)
        return -1;
    bool mainLeft = false;
    for (auto& [id, w] : e.windows)
        mainLeft = mainLeft || (w->flags & SW_MAIN) != 0;
    if (!mainLeft)
        return 0;
    e.loopResult = 0;
    e.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(e.loop);
    g_main_loop_unref(e.loop);
    e.loop = nullptr;
    return e.loopResult;
}

const SciterApi kApi = {
    SCITER_API_VERSION, appInit,        appShutdown,     setOption,          openArchive,  closeArchive,
    createWindow,       setDebugOutput, setHostCallback, attachEventHandler, loadUrl,      setWindowState,
    setInterfaceObject, closeWindow,    valueInit,       valueClear,         valueCopy,    valueStringData,
    valueStringDataSet, valueIntData,   valueIntDataSet, valueErrorSet,      valueJsonSet, valueMember,
    valueInvoke,        runLoop,
};

} // namespace
} // namespace sciter_engine

extern "C" __attribute__((visibility("default"))) const SciterApi* SciterAPI() {
    return &sciter_engine::kApi;
}
