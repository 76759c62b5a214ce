// The drawing program: a Win32 window that owns a Wintab context, and the X
// canvas a person sees. One thread runs both: it waits on the X connection
// and on its message queue (the stand-in wakes it through an event
// descriptor when a message, a sent message or a WinEvent arrives), and
// handles whichever is ready.
#include "drawing_program.h"

#include "canvas.h"

#include <windows.h>
#include <wintab.h>

#include <standin/thread_queue.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using drawing::Canvas;

// What the context's packets carry, in the order the standard lays the
// fields out.
const WTPKT kPacketData = PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE;
struct Packet {
    DWORD buttons;
    DWORD x;
    DWORD y;
    DWORD pressure;
};

const char kWindowClass[] = "YarvoWintabDrawing";
// Stroke widths: the thinnest at no pressure, the widest at full pressure.
const int kThinnest = 1;
const int kWidest = 16;

template <class Fn> bool bind(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (*fn == nullptr)
        std::fprintf(stderr, "%s: wintab32.dll has no %s\n", kDrawingWindowTitle, name);
    return *fn != nullptr;
}

// The library's entry points, found by name as drawing programs find them.
struct Wintab {
    HMODULE module = nullptr;
    decltype(&WTInfoA) info = nullptr;
    decltype(&WTOpenA) open = nullptr;
    decltype(&WTClose) close = nullptr;
    decltype(&WTPacket) packet = nullptr;
    decltype(&WTOverlap) overlap = nullptr;

    bool load() {
        module = LoadLibraryA("wintab32.dll");
        if (module == nullptr) {
            std::fprintf(stderr, "%s: wintab32.dll cannot be loaded, error %lu\n", kDrawingWindowTitle,
                         static_cast<unsigned long>(GetLastError()));
            return false;
        }
        if (!bind(module, "WTInfoA", &info) || !bind(module, "WTOpenA", &open) ||
            !bind(module, "WTClose", &close) || !bind(module, "WTPacket", &packet) ||
            !bind(module, "WTOverlap", &overlap))
            return false;
        // No answer at all: no tablet service behind the library.
        if (info(0, 0, nullptr) == 0) {
            std::fprintf(stderr, "%s: Wintab is not available\n", kDrawingWindowTitle);
            return false;
        }
        return true;
    }
    ~Wintab() {
        if (module != nullptr)
            FreeLibrary(module);
    }
};

// What the API's threads see of the program. Never destroyed: a process
// may end with the program running, as a Windows process ends with its
// threads.
struct Shared {
    std::mutex lock;
    DrawingStatus status;
    HWND window = nullptr; // while the window lives
};
Shared& shared = *new Shared;

class DrawingProgram;
// The running program, for its window procedure and WinEvent callback
// (both run on the program's thread).
DrawingProgram* running = nullptr;

class DrawingProgram {
  public:
    ~DrawingProgram();
    // Everything before the first message; false when the program cannot run.
    bool start(const DrawingPlace& place);
    // Until the window is destroyed.
    void run();
    HWND window() const { return window_; }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK foregroundChanged(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object,
                                           LONG child, DWORD thread, DWORD time);

  private:
    bool openContext();
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void takePacket(UINT serial);
    void act(Canvas::Action action);
    void setActive(bool active);
    void showStatus();
    int strokeWidth(DWORD pressure) const;

    std::unique_ptr<Canvas> canvas_;
    Wintab wintab_;
    HWND window_ = nullptr;
    HCTX context_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
    int wake_ = -1; // the event descriptor the message queue wakes
    bool classRegistered_ = false;
    DWORD maxPressure_ = 1;
    int width_ = kDrawingCanvasWidth; // the canvas's
    int height_ = kDrawingCanvasHeight;

    DrawingStatus status_;
    bool penDown_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    int lastWidth_ = 0;
};

void wakeProgram(void* descriptor) {
    const uint64_t one = 1;
    ssize_t written = write(*static_cast<int*>(descriptor), &one, sizeof one);
    (void)written; // a full counter wakes the program as well
}

bool DrawingProgram::start(const DrawingPlace& place) {
    width_ = place.canvasWidth;
    height_ = place.canvasHeight;
    canvas_ = Canvas::open(kDrawingWindowTitle, place.x, place.y, width_, height_, kDrawingPanelWidth);
    if (canvas_ == nullptr)
        return false;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        std::perror("Wintab drawing: eventfd");
        return false;
    }
    standin::setThreadQueueWakeup(GetCurrentThreadId(), wakeProgram, &wake_);
    if (!wintab_.load())
        return false;

    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    classRegistered_ = RegisterClassA(&wc) != 0;
    window_ = CreateWindowExA(0, kWindowClass, kDrawingWindowTitle, WS_OVERLAPPEDWINDOW, place.x, place.y,
                              width_ + kDrawingPanelWidth, height_, nullptr, nullptr, wc.hInstance, nullptr);
    if (window_ == nullptr) {
        std::fprintf(stderr, "%s: no window, error %lu\n", kDrawingWindowTitle,
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    if (!openContext())
        return false;
    // Told of every change of the foreground window, as a Windows program is
    // told of its activation.
    hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, foregroundChanged, 0,
                            0, WINEVENT_OUTOFCONTEXT);
    // Shown, the window is activated: the foreground window.
    SetWindowPos(window_, HWND_TOP, place.x, place.y, width_ + kDrawingPanelWidth, height_, SWP_SHOWWINDOW);
    showStatus();
    return true;
}

bool DrawingProgram::openContext() {
    LOGCONTEXTA lc{};
    if (wintab_.info(WTI_DEFCONTEXT, 0, &lc) == 0) {
        std::fprintf(stderr, "%s: no default context\n", kDrawingWindowTitle);
        return false;
    }
    AXIS pressure{};
    if (wintab_.info(WTI_DEVICES, DVC_NPRESSURE, &pressure) != 0 && pressure.axMax > 0)
        maxPressure_ = static_cast<DWORD>(pressure.axMax);

    // A digitizing context of our own: the whole tablet onto the canvas,
    // packets as messages to the window, the pointer left alone.
    std::snprintf(lc.lcName, sizeof lc.lcName, "%s", kDrawingWindowTitle);
    lc.lcOptions = (lc.lcOptions | CXO_MESSAGES) & ~static_cast<UINT>(CXO_SYSTEM);
    lc.lcPktData = kPacketData;
    lc.lcPktMode = 0; // every field absolute
    lc.lcMoveMask = kPacketData;
    lc.lcBtnUpMask = lc.lcBtnDnMask;
    lc.lcOutOrgX = 0;
    lc.lcOutOrgY = 0;
    lc.lcOutExtX = width_;
    // A negative extent: y counts downward from the top, as the canvas does.
    lc.lcOutExtY = -height_;
    context_ = wintab_.open(window_, &lc, TRUE);
    if (context_ == nullptr) {
        std::fprintf(stderr, "%s: the library refused the context\n", kDrawingWindowTitle);
        return false;
    }
    status_.onTop = true; // a new context is on top
    return true;
}

DrawingProgram::~DrawingProgram() {
    // What the window's end did not close yet (a start that failed half-way).
    if (context_ != nullptr)
        wintab_.close(context_);
    if (window_ != nullptr)
        DestroyWindow(window_);
    if (hook_ != nullptr)
        UnhookWinEvent(hook_);
    if (classRegistered_)
        UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
    standin::setThreadQueueWakeup(GetCurrentThreadId(), nullptr, nullptr);
    if (wake_ >= 0)
        close(wake_);
    // The library goes with wintab_, the X connection with canvas_.
}

void DrawingProgram::run() {
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        canvas_->handleEvents([this](Canvas::Action action) { act(action); });
        pollfd ready[2] = {{canvas_->descriptor(), POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0)
            continue; // interrupted
        uint64_t count = 0;
        if ((ready[1].revents & POLLIN) != 0 && read(wake_, &count, sizeof count) < 0)
            continue; // taken already
    }
}

LRESULT CALLBACK DrawingProgram::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (running == nullptr || hwnd != running->window_)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return running->handle(message, wParam, lParam);
}

LRESULT DrawingProgram::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WT_PACKET:
        if (reinterpret_cast<HCTX>(lParam) == context_)
            takePacket(static_cast<UINT>(wParam));
        return 0;
    case WT_PROXIMITY:
        // The low word: the pen entered the context (non-zero) or left it.
        status_.inProximity = LOWORD(lParam) != 0;
        if (!status_.inProximity)
            penDown_ = false;
        showStatus();
        return 0;
    case WT_CTXOVERLAP:
        // Obscured, the context gets no packets: a stroke in progress ends.
        status_.onTop = (static_cast<UINT>(lParam) & CXS_OBSCURED) == 0;
        if (!status_.onTop)
            penDown_ = false;
        showStatus();
        return 0;
    case WM_DESTROY:
        if (context_ != nullptr)
            wintab_.close(context_);
        context_ = nullptr;
        window_ = nullptr;
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.window = nullptr;
        }
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window_, message, wParam, lParam);
    }
}

int DrawingProgram::strokeWidth(DWORD pressure) const {
    return kThinnest +
           static_cast<int>((static_cast<uint64_t>(pressure) * (kWidest - kThinnest) + maxPressure_ / 2) /
                            maxPressure_);
}

void DrawingProgram::takePacket(UINT serial) {
    Packet packet{};
    if (!wintab_.packet(context_, serial, &packet))
        return; // no longer queued (the queue is flushed as the pen comes near)
    const int x = std::clamp(static_cast<int>(static_cast<LONG>(packet.x)), 0, width_ - 1);
    const int y = std::clamp(static_cast<int>(static_cast<LONG>(packet.y)), 0, height_ - 1);
    const DWORD pressure = std::min(packet.pressure, maxPressure_);
    const bool tip = (packet.buttons & 1) != 0;
    const int width = strokeWidth(pressure);
    if (tip) {
        // The first point of a stroke is a dot; each next one a segment
        // from the point before, its width going from that point's to this.
        if (penDown_)
            canvas_->drawSegment(lastX_, lastY_, lastWidth_, x, y, width);
        else
            canvas_->drawSegment(x, y, width, x, y, width);
    }
    penDown_ = tip;
    lastX_ = x;
    lastY_ = y;
    lastWidth_ = width;
    status_.packets++;
    status_.pressure = pressure;
    showStatus();
}

void DrawingProgram::act(Canvas::Action action) {
    switch (action) {
    case Canvas::Action::Activate:
        // The WinEvent of the change brings the context on top.
        SetForegroundWindow(window_);
        break;
    case Canvas::Action::Clear:
        canvas_->clear();
        break;
    case Canvas::Action::Close:
        DestroyWindow(window_);
        break;
    }
}

void CALLBACK DrawingProgram::foregroundChanged(HWINEVENTHOOK, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (running != nullptr)
        running->setActive(hwnd == running->window_);
}

void DrawingProgram::setActive(bool active) {
    // The library posts WT_CTXOVERLAP when this changes the context's state.
    if (context_ != nullptr)
        wintab_.overlap(context_, active ? TRUE : FALSE);
}

void DrawingProgram::showStatus() {
    char text[160];
    std::snprintf(text, sizeof text, "Packets %u\nPressure %u\n  of %lu\nPen %s\nContext %s", status_.packets,
                  status_.pressure, static_cast<unsigned long>(maxPressure_),
                  status_.inProximity ? "near" : "away", status_.onTop ? "on top" : "obscured");
    canvas_->setStatus(text);
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.status = status_;
    shared.status.running = true;
}

// The program's thread.
void programMain(DrawingPlace place, std::promise<bool>* started) {
    {
        DrawingProgram program;
        running = &program;
        const bool ok = program.start(place);
        if (ok) {
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.window = program.window();
        }
        started->set_value(ok);
        if (ok)
            program.run();
        running = nullptr;
    }
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.status = DrawingStatus{};
    shared.window = nullptr;
}

// The program's thread, started and stopped under its lock (never
// destroyed, as `shared`).
struct Api {
    std::mutex lock;
    std::thread thread;
};
Api& api = *new Api;

} // namespace

DrawingPlace drawingPlaceWithin(int x, int y, int width, int height) {
    DrawingPlace place;
    place.canvasHeight = std::min(height, kDrawingCanvasHeight);
    place.canvasWidth = place.canvasHeight * kDrawingCanvasWidth / kDrawingCanvasHeight;
    if (place.canvasWidth > width - kDrawingPanelWidth) {
        place.canvasWidth = width - kDrawingPanelWidth;
        place.canvasHeight = place.canvasWidth * kDrawingCanvasHeight / kDrawingCanvasWidth;
    }
    if (place.canvasHeight < kSmallestDrawingCanvasHeight) {
        place.canvasHeight = kSmallestDrawingCanvasHeight;
        place.canvasWidth = place.canvasHeight * kDrawingCanvasWidth / kDrawingCanvasHeight;
    }
    place.x = x + std::max(0, (width - place.canvasWidth - kDrawingPanelWidth) / 2);
    place.y = y;
    return place;
}

bool startDrawingProgram(const DrawingPlace& place) {
    std::lock_guard<std::mutex> guard(api.lock);
    if (api.thread.joinable()) {
        std::lock_guard<std::mutex> state(shared.lock);
        if (shared.status.running)
            return true;
    }
    if (api.thread.joinable())
        api.thread.join(); // its window was closed
    std::promise<bool> started;
    std::future<bool> ok = started.get_future();
    api.thread = std::thread(programMain, place, &started);
    if (ok.get())
        return true;
    api.thread.join();
    return false;
}

void stopDrawingProgram() {
    std::lock_guard<std::mutex> guard(api.lock);
    if (!api.thread.joinable())
        return;
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> state(shared.lock);
        window = shared.window;
    }
    // As the window's close box: the program closes its context and ends.
    // A window already gone has ended it.
    if (window != nullptr)
        PostMessageA(window, WM_CLOSE, 0, 0);
    api.thread.join();
}

DrawingStatus drawingProgramStatus() {
    std::lock_guard<std::mutex> guard(shared.lock);
    return shared.status;
}
