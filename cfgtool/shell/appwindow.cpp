#include "appwindow.h"

#include "actions.h"
#include "log.h"
#include "shell.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

// Creation flags: title bar, resizable, window controls, main window,
// debugging enabled.
const unsigned kHostWindowFlags = SW_TITLEBAR | SW_RESIZEABLE | SW_CONTROLS | SW_MAIN | SW_ENABLE_DEBUG;

// The FOX thread's hook: ends FOX's loops from inside them when the host
// window asks, so that FOX's own thread touches its loop state.
thread_local FXApp* hookedApp = nullptr;
thread_local const std::atomic<bool>* hookedStop = nullptr;
UINT foxStopMessage() {
    static const UINT message = RegisterWindowMessageA("yarvo-fox-stop");
    return message;
}
std::atomic<HHOOK> foxHook{nullptr};

LRESULT CALLBACK foxStopHook(int code, WPARAM removal, LPARAM data) {
    const auto* msg = reinterpret_cast<const MSG*>(data);
    if (code == HC_ACTION && removal == PM_REMOVE && msg->hwnd == nullptr && msg->message == foxStopMessage() &&
        hookedApp != nullptr && hookedStop != nullptr && hookedStop->load())
        hookedApp->stop(0);
    return CallNextHookEx(foxHook, code, removal, data);
}

std::atomic<bool> stopRequested{false};

// The text of a script string in the system's ANSI code page.
std::string ansiText(const std::u16string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        wide += static_cast<wchar_t>(c);
    }
    if (wide.empty())
        return std::string();
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

AppWindow::AppWindow()
    : sciter::window(kHostWindowFlags), app("YarvoCfgTool", "Velkorin"), mainWindow(nullptr) {
    static const sciter::interface_description<AppWindow> description(
        "assetInterface",
        {
            {"execTask",
             {3,
              [](AppWindow& w, const std::vector<sciter::value>& a) { return w.execTask(a[0], a[1], a[2]); }}},
            {"onReady", {1, [](AppWindow& w, const std::vector<sciter::value>& a) { return w.onReady(a[0]); }}},
            {"doAction", {1, [](AppWindow& w, const std::vector<sciter::value>& a) { return w.doAction(a[0]); }}},
        });
    set_interface(description, this);
    appCallbacks.setMainWindow = [this](YarvoCfgMainWindow* window) { mainWindow = window; };
    appCallbacks.close = [this] {
        onGuiThread("close", [this] {
            const bool called = callPage("close");
            // Later callbacks find no member.
            callbacks = sciter::value(0);
            // A page that cannot close its window (it does not answer, or
            // has gone) does not keep the program from ending.
            if (!called) {
                logMessage(LOG_ERROR, "the host page did not close its window: closed without it\n");
                close();
            }
        });
    };
    appCallbacks.sidebutton = [this](sidebutton_struct sb) {
        onGuiThread("sidebutton", [this, sb] {
            const nlohmann::json event = {{"button", static_cast<unsigned>(sb.button)},
                                          {"wheel", static_cast<unsigned>(sb.wheel)}};
            callPage("sidebutton", {sciter::value(utf16(event.dump()))});
        });
    };
    appCallbacks.quicktool = [this] { onGuiThread("quicktool", [this] { callPage("quicktool"); }); };
}

AppWindow::~AppWindow() {
    // Whoever waits for the GUI thread is let go: the FOX thread must not
    // wait for this thread while this thread waits for it.
    sciter::gui_thread::instance().stop();
    stopRequested = true;
    const DWORD fox = foxThreadId;
    if (fox != 0)
        PostThreadMessageA(fox, foxStopMessage(), 0, 0);
    if (foxThread && foxThread->joinable())
        foxThread->join();
    appCallbacks = AppCallbacks();
    callbacks.clear();
    foxThread.reset();
}

bool AppWindow::on_load_data(const char* url, const uint8_t** data, size_t* size) {
    const std::string scheme = "res:";
    const std::string address = url;
    if (address.compare(0, scheme.size(), scheme) != 0)
        return false;
    std::string name = address.substr(scheme.size());
    name = name.substr(0, name.find_first_of("?#"));
    const HRSRC found = FindResourceA(nullptr, name.c_str(), RT_HTML);
    if (found == nullptr)
        return false;
    *data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    *size = SizeofResource(nullptr, found);
    return *data != nullptr;
}

bool AppWindow::callPage(const char* name, const std::vector<sciter::value>& args) {
    const sciter::value member = callbacks.get_item(name);
    if (!member.is_function())
        return false;
    const sciter::value result = member.call(args);
    if (result.is_error()) {
        std::string text;
        for (char16_t c : result.to_string())
            text += c < 0x80 ? static_cast<char>(c) : '?';
        logMessage(LOG_ERROR, "the page's %s failed: %s\n", name, text.c_str());
        return false;
    }
    return true;
}

void AppWindow::onGuiThread(const char* what, const std::function<void()>& work) {
    // (a caller let go while its work runs, as the window ends, is not late)
    auto started = std::make_shared<std::atomic<bool>>(false);
    const bool ran = sciter::gui_thread::instance().exec(
        [this, work, started] {
            *started = true;
            add_ref();
            work();
            release(); // the last reference when the page closed the window
        },
        kGuiThreadBoundMs);
    if (!ran && !*started)
        logMessage(LOG_ERROR, "the script host did not run %s within %u s\n", what,
                   static_cast<unsigned>(kGuiThreadBoundMs / 1000));
}

sciter::value AppWindow::onReady(const sciter::value& pageCallbacks) {
    logMessage(LOG_INFO, "--> onReady()\n");
    callbacks = pageCallbacks;
    if (foxThread)
        return sciter::value(1); // the FOX side runs once per process
    app.init(foxArgc, foxArgv, true);
    try {
        foxThread = std::make_unique<std::thread>([this] {
            hookedApp = &app;
            hookedStop = &stopRequested;
            foxHook = SetWindowsHookExA(WH_GETMESSAGE, foxStopHook, nullptr, GetCurrentThreadId());
            foxThreadId = GetCurrentThreadId();
            runMainWindowThread(&app, &appCallbacks);
            if (foxHook != nullptr)
                UnhookWindowsHookEx(foxHook.exchange(nullptr));
        });
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("the FOX thread did not start: ") + e.what());
    }
    return sciter::value(1);
}

sciter::value AppWindow::doAction(const sciter::value& text) {
    logMessage(LOG_INFO, "--> doAction()\n");
    std::u16string chars;
    if (text.is_string() && text.get_string(&chars))
        dispatchAction(mainWindow.load(), ansiText(chars));
    return sciter::value(1);
}

sciter::value AppWindow::execTask(const sciter::value& task, const sciter::value& progress,
                                  const sciter::value& done) {
    // The values belong to the GUI thread: the worker only hands them back
    // there, where they are called and finally dropped.
    struct Values {
        sciter::value task, progress, done;
    };
    auto* values = new Values{task, progress, done};
    try {
        std::thread([values] {
            sciter::gui_thread& gui = sciter::gui_thread::instance();
            try {
                for (int i = 0; i < 100; ++i) {
                    Sleep(10);
                    gui.exec([values, i] { values->progress.call({sciter::value(i)}); });
                }
                gui.exec([values] { values->done.call({values->task}); });
            } catch (...) {
            }
            // Dropped on the GUI thread; kept when there is none any more.
            gui.exec([values] { delete values; });
        }).detach();
    } catch (const std::system_error&) {
        delete values;
    }
    return sciter::value();
}
