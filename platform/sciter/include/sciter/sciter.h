// The engine SDK: the C++ side a program includes. It loads the engine
// library at the first call, wraps script values, the debug output, the
// interface object and the engine window, and runs work on the GUI thread.
#pragma once

#include "sciter/api.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sciter {

// The engine's function table. The first call loads "sciter.dll" and takes
// its export "SciterAPI"; when either is missing the process ends with -1.
inline const SciterApi* api() {
    static const SciterApi* table = [] {
        HMODULE library = LoadLibraryA("sciter.dll");
        if (library == nullptr)
            std::exit(-1);
        auto entry =
            reinterpret_cast<SciterApiProc>(reinterpret_cast<void*>(GetProcAddress(library, "SciterAPI")));
        if (entry == nullptr)
            std::exit(-1);
        const SciterApi* t = entry();
        if (t == nullptr)
            std::exit(-1);
        return t;
    }();
    return table;
}

// A script value.
class value {
  public:
    value() { api()->valueInit(&v_); }
    value(const value& other) : value() { api()->valueCopy(&v_, &other.v_); }
    value(const std::u16string& text) : value() { set_string(text); }
    value(int number) : value() { api()->valueIntDataSet(&v_, number); }
    explicit value(const SciterValue& raw) : value() { api()->valueCopy(&v_, &raw); }
    ~value() { api()->valueClear(&v_); }
    value& operator=(const value& other) {
        api()->valueCopy(&v_, &other.v_);
        return *this;
    }

    static value from_json(const std::string& text) {
        value v;
        api()->valueJsonSet(&v.v_, text.c_str());
        return v;
    }
    static value make_error(const std::u16string& message) {
        value v;
        api()->valueErrorSet(&v.v_, message.data(), static_cast<unsigned>(message.size()));
        return v;
    }

    void clear() { api()->valueClear(&v_); }
    uint32_t type() const { return v_.type; }
    bool is_undefined() const { return v_.type == SCITER_T_UNDEFINED; }
    bool is_string() const { return v_.type == SCITER_T_STRING; }
    bool is_int() const { return v_.type == SCITER_T_INT; }
    bool is_function() const { return v_.type == SCITER_T_FUNCTION; }
    bool is_error() const { return v_.type == SCITER_T_ERROR; }

    // The text of a string (or error) value; false for other values.
    bool get_string(std::u16string* text) const {
        const char16_t* chars = nullptr;
        unsigned length = 0;
        if (api()->valueStringData(&v_, &chars, &length) != SCITER_VALUE_OK)
            return false;
        text->assign(chars, length);
        return true;
    }
    std::u16string to_string() const {
        std::u16string text;
        get_string(&text);
        return text;
    }
    void set_string(const std::u16string& text) {
        api()->valueStringDataSet(&v_, text.data(), static_cast<unsigned>(text.size()));
    }
    int get(int otherwise) const {
        int n = 0;
        return api()->valueIntData(&v_, &n) == SCITER_VALUE_OK ? n : otherwise;
    }
    void set_int(int number) { api()->valueIntDataSet(&v_, number); }

    // The member `name` of a map or of a page's object; undefined when it
    // has none.
    value get_item(const char* name) const {
        value out;
        api()->valueMember(&v_, name, &out.v_);
        return out;
    }
    // Calls a function of the page and returns once it has returned; a
    // script error comes back as an error value.
    value call(const std::vector<value>& args = {}) const {
        std::vector<SciterValue> raw;
        for (const value& a : args)
            raw.push_back(a.v_);
        value out;
        api()->valueInvoke(&v_, static_cast<unsigned>(raw.size()), raw.data(), &out.v_);
        return out;
    }

    const SciterValue& raw() const { return v_; }
    SciterValue& raw() { return v_; }

  private:
    SciterValue v_;
};

// Engine diagnostics, for all windows: every message with its severity and
// source goes to output(); by default to the debugger output, prefixed.
class debug_output {
  public:
    debug_output() { api()->setDebugOutput(nullptr, this, &debug_output::thunk); }
    virtual ~debug_output() { api()->setDebugOutput(nullptr, nullptr, nullptr); }
    debug_output(const debug_output&) = delete;
    debug_output& operator=(const debug_output&) = delete;

    virtual void output(unsigned source, unsigned severity, const std::u16string& text) {
        static const char* const severities[] = {"info:", "warning:", "error:"};
        static const char* const sources[] = {"DOM: ", "csss!: ", "css: ", "script: "};
        std::string line =
            std::string(severities[severity <= 2 ? severity : 2]) + sources[source <= 3 ? source : 3];
        for (char16_t c : text)
            line += c < 0x80 ? static_cast<char>(c) : '?';
        line += "\n";
        OutputDebugStringA(line.c_str());
    }

  private:
    static void thunk(void* self, unsigned source, unsigned severity, const char16_t* text, unsigned length) {
        static_cast<debug_output*>(self)->output(source, severity, std::u16string(text, length));
    }
};

// The description of an interface object of class T: its name and its
// methods with their argument counts. A method that throws a
// std::runtime_error gives the script an error with the exception's message.
template <class T> class interface_description {
  public:
    using method = std::function<value(T& self, const std::vector<value>& args)>;

    interface_description(const char* name,
                          std::vector<std::pair<const char*, std::pair<unsigned, method>>> methods)
        : name_(name) {
        for (auto& m : methods)
            methods_.push_back({m.second.second});
        for (size_t i = 0; i < methods.size(); ++i)
            defs_.push_back(
                {methods[i].first, methods[i].second.first, &interface_description::thunk, &methods_[i]});
        def_ = {name_, static_cast<unsigned>(defs_.size()), defs_.data()};
    }
    interface_description(const interface_description&) = delete; // the table points into it
    interface_description& operator=(const interface_description&) = delete;
    const SciterAssetDef* definition() const { return &def_; }

  private:
    struct entry {
        method call;
    };
    static int thunk(void* self, const SciterMethodDef* def, unsigned argc, const SciterValue* argv,
                     SciterValue* result) {
        std::vector<value> args;
        for (unsigned i = 0; i < argc; ++i)
            args.emplace_back(argv[i]);
        try {
            value r = static_cast<entry*>(def->tag)->call(*static_cast<T*>(self), args);
            api()->valueCopy(result, &r.raw());
            return 0;
        } catch (const std::runtime_error& e) {
            std::u16string message;
            for (const char* p = e.what(); *p != '\0'; ++p)
                message += static_cast<char16_t>(static_cast<unsigned char>(*p));
            api()->valueErrorSet(result, message.data(), static_cast<unsigned>(message.size()));
            return 1;
        }
    }
    const char* name_;
    std::vector<entry> methods_;
    std::vector<SciterMethodDef> defs_;
    SciterAssetDef def_{};
};

// An engine window. The object counts two references: one released when the
// engine detaches the window's event handler, one when it reports the window
// destroyed; at zero it deletes itself (on the GUI thread).
class window {
  public:
    window(unsigned flags, const RECT* frame = nullptr, HWND parent = nullptr)
        : hwnd_(api()->createWindow(flags, frame, parent)) {
        if (hwnd_ == nullptr)
            throw std::runtime_error("the engine could not create a window");
    }
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    HWND get_hwnd() const { return hwnd_; }
    // The host callback and the event handler: the engine reports its loads
    // and the window's end to this object.
    void setup_callback() {
        api()->setHostCallback(hwnd_, &window::host_thunk, this);
        api()->attachEventHandler(hwnd_, &window::event_thunk, this);
    }
    bool load_file(const char* url) { return api()->loadUrl(hwnd_, url) != FALSE; }
    void expand() { api()->setWindowState(hwnd_, SCITER_WINDOW_SHOWN); }
    void collapse() { api()->setWindowState(hwnd_, SCITER_WINDOW_HIDDEN); }
    void close() { api()->closeWindow(hwnd_); }
    template <class T> bool set_interface(const interface_description<T>& description, T* self) {
        return api()->setInterfaceObject(hwnd_, description.definition(), self) != FALSE;
    }

    // The object's references (on the GUI thread): a program that may lose
    // the window while it is inside one of its own calls holds one more for
    // that time. At zero the object deletes itself.
    void add_ref() { ++refs_; }
    void release() {
        if (--refs_ == 0)
            delete this;
    }

  protected:
    virtual ~window() = default;
    // A load the program answers: "res:" and any other URL it knows. The
    // default answers none; "this://app/" comes from the open archive.
    virtual bool on_load_data(const char* url, const uint8_t** data, size_t* size) {
        (void)url;
        (void)data;
        (void)size;
        return false;
    }
    virtual void on_event_handler_detached() {}
    virtual void on_window_destroyed() {}

  private:
    static int host_thunk(void* self, const char* url, const uint8_t** data, size_t* size) {
        return static_cast<window*>(self)->on_load_data(url, data, size) ? 1 : 0;
    }
    static void event_thunk(void* self, HWND, unsigned event) {
        window* w = static_cast<window*>(self);
        if (event == SCITER_EVENT_HANDLER_DETACHED) {
            w->on_event_handler_detached();
            w->release();
        } else if (event == SCITER_WINDOW_DESTROYED) {
            w->on_window_destroyed();
            w->release();
        }
    }
    HWND hwnd_;
    int refs_ = 2;
};

// Work from other threads run on the GUI thread: the thread's message hook
// runs each callable when its message is retrieved, then sets the caller's
// event. The message carries the caller's event and callable, and the hook
// runs only a request of this process's table that has not run yet, so a
// message posted by anybody else calls nothing.
class gui_thread {
  public:
    static gui_thread& instance() {
        static gui_thread g;
        return g;
    }
    void install() {
        message_ = RegisterWindowMessageA("GUI-THREAD-EXEC_RQ");
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopped_ = false;
        }
        thread_ = GetCurrentThreadId();
        hook_ = SetWindowsHookExA(WH_GETMESSAGE, &gui_thread::hook, nullptr, thread_);
    }
    void remove() {
        thread_ = 0;
        if (hook_ != nullptr)
            UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        stop();
    }
    // Lets every waiting caller go (whether its work ran or not) and turns
    // later requests away until the next install: for a GUI thread that is
    // about to wait for the threads that ask it.
    void stop() {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
        for (auto& entry : pending_)
            entry.second->signal();
    }
    // Runs `work` on the GUI thread and returns once it has run; false,
    // without running it, when there is no GUI thread to run it, and when
    // the GUI thread stopped serving before it ran. With a `timeout` (in
    // ms), false also when it has not run by then: it then never runs, or,
    // when it has started, runs to its end on the GUI thread.
    bool exec(const std::function<void()>& work, DWORD timeout = INFINITE) {
        if (GetCurrentThreadId() == thread_) {
            work();
            return true;
        }
        auto entry = std::make_shared<request>();
        entry->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (entry->done == nullptr)
            return false;
        entry->work = work;
        const key k{reinterpret_cast<WPARAM>(&entry->done), reinterpret_cast<LPARAM>(&entry->work)};
        bool posted = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Without a GUI thread to post to, nobody would set the event.
            if (!stopped_ && thread_ != 0) {
                pending_[k] = entry;
                posted = PostThreadMessageA(thread_, message_, k.first, k.second) != FALSE;
                if (!posted)
                    pending_.erase(k);
            }
        }
        if (posted)
            WaitForSingleObject(entry->done, timeout);
        bool ran = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            pending_.erase(k);
            ran = entry->ran;
            entry->finished = true; // the hook no longer touches the event
        }
        CloseHandle(entry->done);
        return posted && ran;
    }
    UINT message() const { return message_; }

  private:
    struct request {
        HANDLE done = nullptr;
        std::function<void()> work;
        bool started = false;
        bool ran = false;
        bool signalled = false;
        bool finished = false;
        void signal() {
            if (!signalled && !finished)
                SetEvent(done);
            signalled = true;
        }
    };
    using key = std::pair<WPARAM, LPARAM>;

    static LRESULT CALLBACK hook(int code, WPARAM removal, LPARAM data) {
        gui_thread& g = instance();
        auto* msg = reinterpret_cast<MSG*>(data);
        if (code == HC_ACTION && removal == PM_REMOVE && msg->message == g.message_ && msg->hwnd == nullptr)
            g.run({msg->wParam, msg->lParam});
        return CallNextHookEx(g.hook_, code, removal, data);
    }
    void run(const key& k) {
        std::shared_ptr<request> entry;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = pending_.find(k);
            if (it == pending_.end() || it->second->started || it->second->signalled)
                return;
            entry = it->second;
            entry->started = true;
        }
        // The request owns its callable: a caller let go by stop() while it
        // runs does not take it away.
        entry->work();
        std::lock_guard<std::mutex> guard(lock_);
        entry->ran = true;
        entry->signal();
    }
    UINT message_ = 0;
    std::atomic<DWORD> thread_{0};
    HHOOK hook_ = nullptr;
    std::mutex lock_;
    bool stopped_ = false;
    std::map<key, std::shared_ptr<request>> pending_;
};

// The engine's application: start before the first window, the message
// loop, and shutdown.
namespace application {
// The program's module, stored by the start-up code before uimain.
extern HINSTANCE instance;
inline bool start(int argc, char** argv) {
    return api()->appInit(argc, argv) != FALSE;
}
inline int run() {
    return api()->runLoop();
}
inline void shutdown() {
    api()->appShutdown();
}
} // namespace application

} // namespace sciter
