// Windows, message queues and WinEvent events of the stand-in.
//
// A window belongs to the thread that created it, and the machine's desktop
// knows it with its process and thread (so that windows of other, simulated
// processes can be foreground too). Each thread has one queue of posted
// messages; a thread waiting on it sleeps on a wake-up of its own, which only
// what is queued for that thread, or the reply to a message it sent, wakes.
// An out-of-context WinEvent hook records the installing thread; its events
// wait in that thread's queue and the callback runs when that thread next
// retrieves messages (GetMessage, PeekMessage), as on Windows.
// Messages the system sends to a thread's windows (device notifications) are
// handled there too, before any posted message, whatever the filter; a
// message another thread sends with SendMessage waits there the same way,
// and its sender waits for the result (handling what is sent to its own
// windows meanwhile, as Windows does).
//
// A toolkit's own top-level windows (FOX's, see standin/foreign_windows.h)
// become windows of this table the first time a call names them; what a
// call does to such a window's native window runs on the window's thread.
#include "runtime.h"
#include "user_internal.h"

#include "machine/clock.h"
#include "machine/desktop.h"
#include "standin/foreign_windows.h"
#include "standin/wait_counts.h"
#include "standin/thread_queue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct WinEventItem {
    HWINEVENTHOOK hook;
    WINEVENTPROC proc;
    DWORD event;
    HWND hwnd;
    DWORD thread;
    DWORD time;
};

// The result of a sent message, for a sender that waits.
struct Reply {
    DWORD sender = 0;
    bool done = false;
    LRESULT result = 0;
};

// A message sent to a window of the thread; lParam points to `record` when
// the message carries one. A `task` runs in place of the window procedure
// (what a call from another thread does to the window).
struct SentItem {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<unsigned char> record;
    std::function<LRESULT()> task;
    std::shared_ptr<Reply> reply;
};

struct Queue {
    std::deque<MSG> messages;
    std::deque<WinEventItem> events;
    std::deque<SentItem> sent;
    // The queue's thread while it sleeps (waiting for a message, or for the
    // reply to a message it sent) and nothing has woken it yet: what is
    // queued for it, and its replies, wake it.
    win32rt::ThreadWake* sleeper = nullptr;
};

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
};

struct Window {
    WNDPROC proc = nullptr;
    DWORD thread = 0;
    RECT rect{};
    std::string text;
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    bool foreign = false; // the toolkit's window: its native window does the rest
};

struct Hook {
    DWORD eventMin;
    DWORD eventMax;
    WINEVENTPROC proc;
    DWORD thread; // the installing thread, which runs the callback
    DWORD processFilter;
    DWORD threadFilter;
    DWORD flags;
};

struct State {
    std::mutex lock;
    std::map<DWORD, Queue> queues; // by thread id
    std::map<HWND, Window> windows;
    std::map<std::string, WindowClass> classes; // by lower-case name
    ATOM nextAtom = 0xC000;
    std::map<HWINEVENTHOOK, Hook> hooks;
    uintptr_t nextHook = 0x7000;
    int foregroundCookie = 0;
    std::map<std::string, UINT> registeredMessages; // by lower-case name
    // WH_GETMESSAGE hooks by thread, the most recently set first.
    std::map<DWORD, std::vector<std::pair<HHOOK, HOOKPROC>>> messageHooks;
    std::map<DWORD, std::pair<standin::ThreadQueueWakeup, void*>> wakeups;
};

State& state() {
    static State* s = new State; // never destroyed: threads may still post at exit
    return *s;
}

std::atomic<const standin::ForeignWindows*> foreignWindows{nullptr};

// Wakes `thread` if it waits on its queue. Called with s.lock held.
void wakeQueue(State& s, DWORD thread) {
    Queue& q = s.queues[thread];
    if (q.sleeper != nullptr) {
        q.sleeper->wake();
        q.sleeper = nullptr; // woken once is enough
    }
}

// Blocks the calling thread until something is queued for it or a message
// it sent is answered. `lock` holds s.lock.
void sleepOnQueue(std::unique_lock<std::mutex>& lock) {
    Queue& q = state().queues[GetCurrentThreadId()];
    q.sleeper = &win32rt::ThreadWake::current();
    q.sleeper->sleep(lock);
    q.sleeper = nullptr;
}

// Something was queued for `thread`: wakes its waits. Called with s.lock held.
void queued(State& s, DWORD thread) {
    wakeQueue(s, thread);
    auto it = s.wakeups.find(thread);
    if (it != s.wakeups.end())
        it->second.first(it->second.second);
}

DWORD nowMs() {
    return static_cast<DWORD>(machine::Clock::instance().nowMs());
}

HWND toHwnd(uint64_t window) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

uint64_t fromHwnd(HWND hwnd) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
}

// Called by the desktop on every foreground change.
void onForegroundChanged(uint64_t window) {
    machine::WindowOwner owner;
    const bool known = window != 0 && machine::Desktop::instance().windowOwner(window, &owner);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const DWORD ownProcess = GetCurrentProcessId();
    for (const auto& [handle, hook] : s.hooks) {
        if (EVENT_SYSTEM_FOREGROUND < hook.eventMin || EVENT_SYSTEM_FOREGROUND > hook.eventMax)
            continue;
        if (hook.processFilter != 0 && (!known || owner.processId != hook.processFilter))
            continue;
        if (hook.threadFilter != 0 && (!known || owner.threadId != hook.threadFilter))
            continue;
        if ((hook.flags & WINEVENT_SKIPOWNPROCESS) != 0 && known && owner.processId == ownProcess)
            continue;
        if ((hook.flags & WINEVENT_SKIPOWNTHREAD) != 0 && known && owner.threadId == hook.thread)
            continue;
        s.queues[hook.thread].events.push_back({handle, hook.proc, EVENT_SYSTEM_FOREGROUND, toHwnd(window),
                                                known ? owner.threadId : 0, nowMs()});
        queued(s, hook.thread);
    }
}

bool matches(const MSG& msg, HWND hwnd, UINT first, UINT last) {
    if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (msg.hwnd != nullptr)
            return false;
    } else if (hwnd != nullptr && msg.hwnd != hwnd) {
        return false;
    }
    if (first == 0 && last == 0)
        return true;
    return msg.message == WM_QUIT || (msg.message >= first && msg.message <= last);
}

// Runs the calling thread's pending WinEvent callbacks and the window
// procedures of the messages sent to its windows (without the lock), then
// looks for a matching message. `lock` holds s.lock on entry and exit.
bool windowAlive(HWND hwnd);

// Runs the window procedures (or tasks) of what was sent to the calling
// thread's windows, without the lock; answers waiting senders. `lock` holds
// s.lock on entry and exit.
void runSent(std::unique_lock<std::mutex>& lock) {
    State& s = state();
    const DWORD thread = GetCurrentThreadId();
    for (;;) {
        Queue& q = s.queues[thread];
        if (q.sent.empty())
            break;
        SentItem item = std::move(q.sent.front());
        q.sent.pop_front();
        LRESULT result = 0;
        auto it = s.windows.find(item.hwnd);
        if (it != s.windows.end()) { // else destroyed since
            WNDPROC proc = it->second.proc;
            const bool foreign = it->second.foreign;
            lock.unlock();
            if (foreign && !windowAlive(item.hwnd)) {
                // The toolkit destroyed it: nothing to deliver.
            } else if (item.task) {
                result = item.task();
            } else {
                const LPARAM lParam =
                    item.record.empty() ? item.lParam : reinterpret_cast<LPARAM>(item.record.data());
                result = proc(item.hwnd, item.message, item.wParam, lParam);
            }
            // The record is the sender's: it is gone once the call returns.
            std::fill(item.record.begin(), item.record.end(), static_cast<unsigned char>(0xDD));
            item.record = std::vector<unsigned char>();
            lock.lock();
        }
        if (item.reply) {
            item.reply->result = result;
            item.reply->done = true;
            wakeQueue(s, item.reply->sender);
        }
    }
}

// Runs the calling thread's pending WinEvent callbacks and the window
// procedures of the messages sent to its windows (without the lock), then
// looks for a matching message. `lock` holds s.lock on entry and exit.
bool retrieve(std::unique_lock<std::mutex>& lock, LPMSG msg, HWND hwnd, UINT first, UINT last, bool remove) {
    State& s = state();
    const DWORD thread = GetCurrentThreadId();
    runSent(lock);
    for (;;) {
        Queue& q = s.queues[thread];
        if (q.events.empty())
            break;
        WinEventItem item = q.events.front();
        q.events.pop_front();
        if (s.hooks.count(item.hook) == 0)
            continue; // unhooked since
        lock.unlock();
        item.proc(item.hook, item.event, item.hwnd, OBJID_WINDOW, CHILDID_SELF, item.thread, item.time);
        lock.lock();
    }
    Queue& q = s.queues[thread];
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (matches(*it, hwnd, first, last)) {
            *msg = *it;
            if (remove)
                q.messages.erase(it);
            // The thread's message hook sees the message first (and may
            // change it); the chain goes on through CallNextHookEx.
            auto hooks = s.messageHooks.find(thread);
            if (hooks != s.messageHooks.end() && !hooks->second.empty()) {
                HOOKPROC proc = hooks->second.front().second;
                lock.unlock();
                proc(HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
                lock.lock();
            }
            return true;
        }
    }
    return false;
}

BOOL post(DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = state();
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = nowMs();
    s.queues[thread].messages.push_back(msg);
    queued(s, thread);
    return TRUE;
}

// Queues `item` for `thread` and waits for its result, running what is sent
// to the calling thread meanwhile. `lock` holds s.lock on entry and exit.
LRESULT sendAndWait(std::unique_lock<std::mutex>& lock, DWORD thread, SentItem item) {
    State& s = state();
    auto reply = std::make_shared<Reply>();
    reply->sender = GetCurrentThreadId();
    item.reply = reply;
    s.queues[thread].sent.push_back(std::move(item));
    queued(s, thread);
    s.queues[GetCurrentThreadId()];
    for (;;) {
        runSent(lock);
        if (reply->done)
            return reply->result;
        sleepOnQueue(lock);
    }
}

// Forgets a toolkit window that the toolkit destroyed.
void forget(HWND hwnd) {
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end())
            return;
        Queue& q = s.queues[it->second.thread];
        for (auto m = q.messages.begin(); m != q.messages.end();)
            m = m->hwnd == hwnd ? q.messages.erase(m) : m + 1;
        s.windows.erase(it);
    }
    machine::Desktop::instance().destroyWindow(fromHwnd(hwnd));
}

// On the window's thread: false (and the window forgotten) once the toolkit
// has destroyed a window of its own.
bool windowAlive(HWND hwnd) {
    const standin::ForeignWindows* fw = foreignWindows.load();
    if (fw == nullptr || fw->alive(hwnd))
        return true;
    forget(hwnd);
    return false;
}

// Makes sure the table knows `hwnd`: a toolkit window not seen before is
// entered, as a window of the calling thread. Called without s.lock.
bool enter(HWND hwnd) {
    if (hwnd == nullptr)
        return false;
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.windows.count(hwnd) != 0)
            return true;
    }
    const standin::ForeignWindows* fw = foreignWindows.load();
    standin::ForeignWindowState found;
    if (fw == nullptr || !fw->find(hwnd, &found))
        return false;
    win32user::listenToDisplayChanges();
    const DWORD thread = GetCurrentThreadId();
    machine::Desktop::instance().adoptWindow(fromHwnd(hwnd), GetCurrentProcessId(), thread);
    std::lock_guard<std::mutex> guard(s.lock);
    s.queues[thread];
    auto [it, added] = s.windows.try_emplace(hwnd);
    if (added) {
        Window& w = it->second;
        w.proc = found.proc;
        w.thread = thread;
        w.rect = found.rect;
        w.style = found.style;
        w.exStyle = found.exStyle;
        w.foreign = true;
    }
    return true;
}

// Runs `work` on the thread of window `hwnd` and returns its result: at once
// on that thread, else sent there (the caller waits). The window must be
// known; `failed` is returned when it is not (or is gone by then).
LRESULT onWindowThread(HWND hwnd, LRESULT failed, std::function<LRESULT()> work) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, failed);
    const DWORD thread = it->second.thread;
    if (thread == GetCurrentThreadId()) {
        lock.unlock();
        return work();
    }
    bool ran = false;
    const LRESULT result = sendAndWait(lock, thread,
                                       {hwnd,
                                        WM_NULL,
                                        0,
                                        0,
                                        {},
                                        [&] {
                                            ran = true;
                                            return work();
                                        },
                                        nullptr});
    return ran ? result : win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, failed);
}

// A window of this process that the table knows, entered if need be; the
// error Windows gives otherwise (another process's window, or none).
bool ownWindow(HWND hwnd) {
    if (enter(hwnd))
        return true;
    if (hwnd != nullptr && machine::Desktop::instance().windowOwner(fromHwnd(hwnd), nullptr))
        return win32rt::fail(ERROR_ACCESS_DENIED, false);
    return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, false);
}

// Reads or changes the table's record of `hwnd` under the lock; false (with
// the error) when the window is not there.
template <class Change> bool changeWindow(HWND hwnd, Change change) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, false);
    change(it->second);
    return true;
}

// Runs one of the toolkit's operations on a toolkit window, on its thread.
bool onNativeWindow(HWND hwnd, const std::function<bool(const standin::ForeignWindows&)>& operation) {
    return onWindowThread(hwnd, 0, [&] { return LRESULT(operation(*foreignWindows.load()) ? 1 : 0); }) != 0;
}

} // namespace

namespace standin {

void setForeignWindows(const ForeignWindows* windows) {
    foreignWindows.store(windows);
}

} // namespace standin

namespace win32user {

bool windowRect(HWND hwnd, RECT* rect) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return false;
    *rect = it->second.rect;
    return true;
}

bool sendWithRecord(HWND hwnd, UINT message, WPARAM wParam, std::vector<unsigned char> record) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return false;
    s.queues[it->second.thread].sent.push_back(
        {hwnd, message, wParam, 0, std::move(record), nullptr, nullptr});
    queued(s, it->second.thread);
    return true;
}

void broadcastSent(UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [hwnd, window] : s.windows) {
        s.queues[window.thread].sent.push_back({hwnd, message, wParam, lParam, {}, nullptr, nullptr});
        queued(s, window.thread);
    }
}

} // namespace win32user

namespace standin {

bool waitsOnMessageQueue(DWORD threadId) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.queues.find(threadId);
    return it != s.queues.end() && it->second.sleeper != nullptr;
}

void setThreadQueueWakeup(DWORD thread, ThreadQueueWakeup wake, void* context) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (wake == nullptr)
        s.wakeups.erase(thread);
    else
        s.wakeups[thread] = {wake, context};
}

} // namespace standin

extern "C" {

// ---------------------------------------------------------------------------
// Classes and windows.

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->cbSize != sizeof(WNDCLASSEXA) ||
        lpWndClass->lpszClassName == nullptr || lpWndClass->lpfnWndProc == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<ATOM>(0));
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string key = win32rt::lowerAscii(lpWndClass->lpszClassName);
    if (s.classes.count(key) != 0)
        return win32rt::fail(ERROR_CLASS_ALREADY_EXISTS, static_cast<ATOM>(0));
    WindowClass& c = s.classes[key];
    c.name = lpWndClass->lpszClassName;
    c.proc = lpWndClass->lpfnWndProc;
    c.instance = lpWndClass->hInstance;
    c.atom = s.nextAtom++;
    SetLastError(ERROR_SUCCESS);
    return c.atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (lpWndClass == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<ATOM>(0));
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof(ex);
    ex.style = lpWndClass->style;
    ex.lpfnWndProc = lpWndClass->lpfnWndProc;
    ex.hInstance = lpWndClass->hInstance;
    ex.lpszClassName = lpWndClass->lpszClassName;
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    (void)hInstance;
    if (lpClassName == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (reinterpret_cast<uintptr_t>(lpClassName) < 0x10000) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(lpClassName));
        for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
            if (it->second.atom == atom) {
                s.classes.erase(it);
                return TRUE;
            }
        }
        return win32rt::fail(ERROR_CANNOT_FIND_WND_CLASS, FALSE);
    }
    if (s.classes.erase(win32rt::lowerAscii(lpClassName)) == 0)
        return win32rt::fail(ERROR_CANNOT_FIND_WND_CLASS, FALSE);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
    if (lpClassName == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HWND>(nullptr));
    State& s = state();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.queues[GetCurrentThreadId()]; // the window's thread retrieves its messages
        if (reinterpret_cast<uintptr_t>(lpClassName) < 0x10000) {
            const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(lpClassName));
            for (const auto& [name, c] : s.classes)
                if (c.atom == atom)
                    proc = c.proc;
        } else {
            auto it = s.classes.find(win32rt::lowerAscii(lpClassName));
            if (it != s.classes.end())
                proc = it->second.proc;
        }
    }
    if (proc == nullptr)
        return win32rt::fail(ERROR_CANNOT_FIND_WND_CLASS, static_cast<HWND>(nullptr));

    win32user::listenToDisplayChanges();
    const DWORD thread = GetCurrentThreadId();
    const HWND hwnd = toHwnd(machine::Desktop::instance().createWindow(GetCurrentProcessId(), thread));
    const int x = X == CW_USEDEFAULT ? 0 : X;
    const int y = Y == CW_USEDEFAULT ? 0 : Y;
    const int cx = nWidth == CW_USEDEFAULT ? 0 : nWidth;
    const int cy = nHeight == CW_USEDEFAULT ? 0 : nHeight;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window& w = s.windows[hwnd];
        w.proc = proc;
        w.thread = thread;
        w.rect = {x, y, x + cx, y + cy};
        w.text = lpWindowName != nullptr ? lpWindowName : "";
        w.style = static_cast<LONG_PTR>(dwStyle);
        w.exStyle = static_cast<LONG_PTR>(dwExStyle);
    }
    CREATESTRUCTA create{};
    create.lpCreateParams = lpParam;
    create.hInstance = hInstance;
    create.hMenu = hMenu;
    create.hwndParent = hWndParent;
    create.cy = cy;
    create.cx = cx;
    create.y = y;
    create.x = x;
    create.style = static_cast<LONG>(dwStyle);
    create.lpszName = lpWindowName;
    create.lpszClass = lpClassName;
    create.dwExStyle = dwExStyle;
    if (proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HWND>(nullptr));
    }
    SetLastError(ERROR_SUCCESS);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    State& s = state();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(hWnd);
        if (it == s.windows.end())
            return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        // The toolkit destroys its own windows: destroying one under it would
        // leave it holding a dead native window.
        if (it->second.foreign)
            return win32rt::fail(ERROR_ACCESS_DENIED, FALSE);
        proc = it->second.proc;
    }
    proc(hWnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(hWnd);
        if (it != s.windows.end()) {
            // Messages still queued for the window go with it.
            Queue& q = s.queues[it->second.thread];
            for (auto m = q.messages.begin(); m != q.messages.end();)
                m = m->hwnd == hWnd ? q.messages.erase(m) : m + 1;
            s.windows.erase(it);
        }
    }
    machine::Desktop::instance().destroyWindow(fromHwnd(hWnd));
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    enter(hWnd);
    return machine::Desktop::instance().windowOwner(fromHwnd(hWnd), nullptr) ? TRUE : FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    enter(hWnd);
    machine::WindowOwner owner;
    if (hWnd == nullptr || !machine::Desktop::instance().windowOwner(fromHwnd(hWnd), &owner))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<DWORD>(0));
    if (lpdwProcessId != nullptr)
        *lpdwProcessId = owner.processId;
    return owner.threadId;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (Msg == WM_CLOSE)
        DestroyWindow(hWnd);
    return 0;
}

// ---------------------------------------------------------------------------
// Messages.

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    enter(hWnd);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (hWnd == nullptr)
        return post(GetCurrentThreadId(), nullptr, Msg, wParam, lParam);
    auto it = s.windows.find(hWnd);
    if (it == s.windows.end())
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    return post(it->second.thread, hWnd, Msg, wParam, lParam);
}

// As on Windows, a thread has a message queue once it has called a user
// function (the caller of this one too); a thread without one cannot be
// posted to: it would never retrieve the message.
BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (idThread == 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queues[GetCurrentThreadId()];
    if (s.queues.count(idThread) == 0)
        return win32rt::fail(ERROR_INVALID_THREAD_ID, FALSE);
    return post(idThread, nullptr, Msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    post(GetCurrentThreadId(), nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<BOOL>(-1));
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        if (retrieve(lock, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        sleepOnQueue(lock); // every post, send and event for this thread wakes it
    }
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    return retrieve(lock, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE
                                                                                                    : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    (void)lpMsg;
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr)
        return 0;
    WNDPROC proc = nullptr;
    bool foreign = false;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(lpMsg->hwnd);
        if (it == s.windows.end())
            return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<LRESULT>(0));
        proc = it->second.proc;
        foreign = it->second.foreign;
    }
    if (foreign && !windowAlive(lpMsg->hwnd))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<LRESULT>(0));
    return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!ownWindow(hWnd))
        return 0;
    State& s = state();
    std::unique_lock<std::mutex> lock(s.lock);
    auto it = s.windows.find(hWnd);
    if (it == s.windows.end())
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<LRESULT>(0));
    if (it->second.thread != GetCurrentThreadId())
        return sendAndWait(lock, it->second.thread, {hWnd, Msg, wParam, lParam, {}, nullptr, nullptr});
    // A window of the calling thread: a plain call, as on Windows.
    WNDPROC proc = it->second.proc;
    const bool foreign = it->second.foreign;
    lock.unlock();
    if (foreign && !windowAlive(hWnd))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, static_cast<LRESULT>(0));
    return proc(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (lpPrevWndFunc == nullptr)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Window procedure, styles, text, position and visibility.

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    if (!ownWindow(hWnd))
        return 0;
    Window w;
    if (!changeWindow(hWnd, [&](Window& record) { w = record; }))
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w.proc);
    case GWL_STYLE:
        if (!w.foreign)
            return w.style;
        // Visibility is the native window's own.
        return (w.style & ~static_cast<LONG_PTR>(WS_VISIBLE)) |
               (onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) { return fw.isVisible(hWnd); })
                    ? WS_VISIBLE
                    : 0);
    case GWL_EXSTYLE:
        return w.exStyle;
    default:
        return win32rt::fail(ERROR_INVALID_INDEX, static_cast<LONG_PTR>(0));
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (!ownWindow(hWnd))
        return 0;
    if (nIndex != GWLP_WNDPROC && nIndex != GWL_STYLE && nIndex != GWL_EXSTYLE)
        return win32rt::fail(ERROR_INVALID_INDEX, static_cast<LONG_PTR>(0));
    if (nIndex == GWLP_WNDPROC && dwNewLong == 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<LONG_PTR>(0));
    const LONG_PTR previous = GetWindowLongPtrA(hWnd, nIndex);
    Window w;
    const bool changed = changeWindow(hWnd, [&](Window& record) {
        if (nIndex == GWLP_WNDPROC)
            record.proc = reinterpret_cast<WNDPROC>(dwNewLong);
        else if (nIndex == GWL_STYLE)
            record.style = dwNewLong;
        else
            record.exStyle = dwNewLong;
        w = record;
    });
    if (!changed)
        return 0;
    if (w.foreign && nIndex != GWLP_WNDPROC)
        onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) {
            fw.applyStyle(hWnd, w.style, w.exStyle);
            return true;
        });
    // The previous value may be 0: a caller tells by the last error.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    // Window procedures are pointers: GWLP_WNDPROC has no 32-bit form.
    if (nIndex != GWL_STYLE && nIndex != GWL_EXSTYLE)
        return win32rt::fail(ERROR_INVALID_INDEX, static_cast<LONG>(0));
    return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex));
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex != GWL_STYLE && nIndex != GWL_EXSTYLE)
        return win32rt::fail(ERROR_INVALID_INDEX, static_cast<LONG>(0));
    return static_cast<LONG>(
        SetWindowLongPtrA(hWnd, nIndex, static_cast<LONG_PTR>(static_cast<DWORD>(dwNewLong))));
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    lpString[0] = '\0';
    if (!ownWindow(hWnd))
        return 0;
    Window w;
    if (!changeWindow(hWnd, [&](Window& record) { w = record; }))
        return 0;
    if (w.foreign)
        onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) {
            fw.getText(hWnd, &w.text);
            return true;
        });
    const size_t n = std::min(w.text.size(), static_cast<size_t>(nMaxCount - 1));
    std::memcpy(lpString, w.text.data(), n);
    lpString[n] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    std::string text(4096, '\0');
    for (;;) {
        const int n = GetWindowTextA(hWnd, text.data(), static_cast<int>(text.size()));
        if (static_cast<size_t>(n) + 1 < text.size())
            return n;
        text.resize(text.size() * 2);
    }
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!ownWindow(hWnd))
        return FALSE;
    const std::string text = lpString != nullptr ? lpString : "";
    bool foreign = false;
    if (!changeWindow(hWnd, [&](Window& record) {
            record.text = text;
            foreign = record.foreign;
        }))
        return FALSE;
    if (foreign)
        onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) {
            fw.setText(hWnd, text.c_str());
            return true;
        });
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    if (!ownWindow(hWnd))
        return FALSE;
    if ((uFlags & SWP_SHOWWINDOW) != 0 && (uFlags & SWP_HIDEWINDOW) != 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    bool foreign = false;
    const bool changed = changeWindow(hWnd, [&](Window& w) {
        foreign = w.foreign;
        if ((uFlags & SWP_NOMOVE) == 0) {
            w.rect.right += X - w.rect.left;
            w.rect.bottom += Y - w.rect.top;
            w.rect.left = X;
            w.rect.top = Y;
        }
        if ((uFlags & SWP_NOSIZE) == 0) {
            w.rect.right = w.rect.left + std::max(cx, 0);
            w.rect.bottom = w.rect.top + std::max(cy, 0);
        }
        if ((uFlags & SWP_NOZORDER) == 0) {
            if (hWndInsertAfter == HWND_TOPMOST)
                w.exStyle |= WS_EX_TOPMOST;
            else if (hWndInsertAfter == HWND_NOTOPMOST)
                w.exStyle &= ~static_cast<LONG_PTR>(WS_EX_TOPMOST);
        }
        if ((uFlags & SWP_SHOWWINDOW) != 0)
            w.style |= WS_VISIBLE;
        if ((uFlags & SWP_HIDEWINDOW) != 0)
            w.style &= ~static_cast<LONG_PTR>(WS_VISIBLE);
    });
    if (!changed)
        return FALSE;
    // Shown without SWP_NOACTIVATE, the window is activated: it becomes the
    // foreground window and gets the keyboard.
    const bool activate = (uFlags & SWP_SHOWWINDOW) != 0 && (uFlags & SWP_NOACTIVATE) == 0;
    if (foreign)
        onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) {
            fw.place(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
            if (activate)
                fw.activate(hWnd);
            return true;
        });
    if (activate)
        machine::Desktop::instance().setForeground(fromHwnd(hWnd));
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    if (!ownWindow(hWnd))
        return FALSE;
    const bool visible = nCmdShow != SW_HIDE;
    const bool minimized = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED ||
                           nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_FORCEMINIMIZE;
    const bool wasVisible = (GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
    bool foreign = false;
    const bool changed = changeWindow(hWnd, [&](Window& w) {
        foreign = w.foreign;
        if (visible)
            w.style |= WS_VISIBLE;
        else
            w.style &= ~static_cast<LONG_PTR>(WS_VISIBLE);
        if (minimized)
            w.style |= WS_MINIMIZE;
        else if (visible)
            w.style &= ~static_cast<LONG_PTR>(WS_MINIMIZE);
    });
    if (!changed)
        return FALSE;
    if (foreign)
        onNativeWindow(hWnd, [&](const standin::ForeignWindows& fw) {
            fw.show(hWnd, visible, minimized);
            return true;
        });
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    if (!enter(hWnd))
        return FALSE;
    return (GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Foreground window and WinEvent hooks.

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
    if (lpString == nullptr || *lpString == '\0')
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<UINT>(0));
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Registered messages and class atoms share the range from 0xC000 up; the
    // same name (case ignored) gives the same message in every caller.
    const std::string key = win32rt::lowerAscii(lpString);
    auto it = s.registeredMessages.find(key);
    if (it != s.registeredMessages.end())
        return it->second;
    if (s.nextAtom == 0xFFFF)
        return win32rt::fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<UINT>(0));
    const UINT message = s.nextAtom++;
    s.registeredMessages[key] = message;
    return message;
}

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
    (void)hmod;
    if (lpfn == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HHOOK>(nullptr));
    // Only thread message hooks: the stand-in runs no other process whose
    // threads a global hook could see.
    if (idHook != WH_GETMESSAGE)
        return win32rt::fail(ERROR_INVALID_HOOK_FILTER, static_cast<HHOOK>(nullptr));
    if (dwThreadId == 0)
        return win32rt::fail(ERROR_HOOK_NEEDS_HMOD, static_cast<HHOOK>(nullptr));
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queues[GetCurrentThreadId()];
    HHOOK handle = reinterpret_cast<HHOOK>(s.nextHook);
    s.nextHook += 0x10;
    auto& chain = s.messageHooks[dwThreadId];
    chain.insert(chain.begin(), {handle, lpfn});
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& [thread, chain] : s.messageHooks) {
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (it->first == hhk) {
                chain.erase(it);
                return TRUE;
            }
        }
    }
    return win32rt::fail(ERROR_INVALID_HOOK_HANDLE, FALSE);
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    HOOKPROC next = nullptr;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        auto& chain = s.messageHooks[GetCurrentThreadId()];
        for (size_t i = 0; i < chain.size(); ++i) {
            if (chain[i].first == hhk) {
                if (i + 1 < chain.size())
                    next = chain[i + 1].second;
                break;
            }
        }
    }
    return next != nullptr ? next(nCode, wParam, lParam) : 0;
}

HWND WINAPI GetForegroundWindow(void) {
    return toHwnd(machine::Desktop::instance().foreground());
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!machine::Desktop::instance().windowOwner(fromHwnd(hWnd), nullptr))
        return win32rt::fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    machine::Desktop::instance().setForeground(fromHwnd(hWnd));
    return TRUE;
}

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc,
                                     WINEVENTPROC pfnWinEventProc, DWORD idProcess, DWORD idThread,
                                     DWORD dwFlags) {
    (void)hmodWinEventProc;
    if (pfnWinEventProc == nullptr || eventMin > eventMax)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HWINEVENTHOOK>(nullptr));
    // In-context hooks run inside the process that raises the event; the
    // stand-in raises no events in other processes, so it has none.
    if ((dwFlags & WINEVENT_INCONTEXT) != 0)
        return win32rt::fail(ERROR_INVALID_FLAGS, static_cast<HWINEVENTHOOK>(nullptr));
    State& s = state();
    bool listen = false;
    HWINEVENTHOOK handle;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        handle = reinterpret_cast<HWINEVENTHOOK>(s.nextHook);
        s.nextHook += 0x10;
        s.hooks[handle] = {eventMin,  eventMax, pfnWinEventProc, GetCurrentThreadId(),
                           idProcess, idThread, dwFlags};
        if (s.foregroundCookie == 0) {
            s.foregroundCookie = -1; // being registered
            listen = true;
        }
    }
    if (listen) {
        const int cookie = machine::Desktop::instance().addForegroundListener(onForegroundChanged);
        std::lock_guard<std::mutex> guard(s.lock);
        s.foregroundCookie = cookie;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hWinEventHook) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.hooks.erase(hWinEventHook) == 0)
        return win32rt::fail(ERROR_INVALID_HOOK_HANDLE, FALSE);
    return TRUE;
}

} // extern "C"
