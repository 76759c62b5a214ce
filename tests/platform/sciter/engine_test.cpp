// The engine library as a program drives it through the SDK: loaded as
// "sciter.dll", pages from the embedded archive, the interface object,
// callbacks into the page run on the GUI thread from another thread, the
// debug output, the refusal of every request that would leave the machine,
// and a window as it shows on the screen and takes a click.
#include "sciter/sciter.h"

#include "fox_beside.h"
#include "gdk_keys.h"
#include "hand.h"
#include "listener.h"
#include "page_process.h"
#include "screen.h"
#include "watched_run.h"
#include "view_shot.h"
#include "x_errors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

extern "C" const unsigned char test_pages[];
extern "C" const size_t test_pages_size;

namespace {

using json = nlohmann::json;

std::string utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (char c : s)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Where two logs part, with a few entries around it (GoogleTest prints no
// more than the first 32 of each).
std::string firstDifference(const std::vector<std::string>& seen, const std::vector<std::string>& expected) {
    size_t at = 0;
    while (at < seen.size() && at < expected.size() && seen[at] == expected[at])
        ++at;
    const auto around = [at](const std::vector<std::string>& log) {
        std::string text;
        for (size_t i = at >= 2 ? at - 2 : 0; i < log.size() && i < at + 5; ++i)
            text += (i == at ? " >" : " ") + ("\"" + log[i] + "\"");
        return text;
    };
    return "the logs part at entry " + std::to_string(at) + "; seen:" + around(seen) +
           "; expected:" + around(expected);
}

struct Message {
    unsigned source;
    unsigned severity;
    std::string text;
};

class CapturedOutput : public sciter::debug_output {
  public:
    std::vector<Message> messages;
    // Told of each message, on the GUI thread.
    std::function<void(const Message&)> onOutput;
    void output(unsigned source, unsigned severity, const std::u16string& text) override {
        messages.push_back({source, severity, utf8(text)});
        if (onOutput)
            onOutput(messages.back());
    }
    // The messages that hold `part`, in the order given.
    std::vector<std::string> all(const std::string& part) const {
        std::vector<std::string> found;
        for (const Message& m : messages)
            if (m.text.find(part) != std::string::npos)
                found.push_back(m.text);
        return found;
    }
    const Message* find(const std::string& part) const {
        for (const Message& m : messages)
            if (m.text.find(part) != std::string::npos)
                return &m;
        return nullptr;
    }
};

// What a test window saw; it outlives the window, which deletes itself.
struct Record {
    std::vector<std::string> reports;
    sciter::value callbacks;
    std::function<void()> onReady;
    std::function<void()> onPainted;
    std::function<void(sciter::window&)> onReport;
    std::function<void(int)> onProgress;
    std::function<void(const std::string&)> onLoad; // each address the page asks for
    std::vector<std::pair<int, int>> clicks;
    int released = 0;
};

// The program's side of a test window: the interface object "testInterface".
class TestWindow : public sciter::window {
  public:
    TestWindow(unsigned flags, const RECT* frame, Record* record) : sciter::window(flags, frame), r(*record) {
        static const sciter::interface_description<TestWindow> description(
            "testInterface",
            {
                {"echo", {1, [](TestWindow&, const std::vector<sciter::value>& a) { return a[0]; }}},
                {"add",
                 {2,
                  [](TestWindow&, const std::vector<sciter::value>& a) {
                      return sciter::value(a[0].get(0) + a[1].get(0));
                  }}},
                {"fail",
                 {1,
                  [](TestWindow&, const std::vector<sciter::value>& a) -> sciter::value {
                      throw std::runtime_error(utf8(a[0].to_string()));
                  }}},
                {"report",
                 {1,
                  [](TestWindow& w, const std::vector<sciter::value>& a) {
                      w.r.reports.push_back(utf8(a[0].to_string()));
                      if (w.r.onReport)
                          w.r.onReport(w);
                      return sciter::value(1);
                  }}},
                {"progress",
                 {1,
                  [](TestWindow& w, const std::vector<sciter::value>& a) {
                      if (w.r.onProgress)
                          w.r.onProgress(a[0].get(0));
                      return sciter::value();
                  }}},
                {"onReady",
                 {1,
                  [](TestWindow& w, const std::vector<sciter::value>& a) {
                      w.r.callbacks = a[0];
                      if (w.r.onReady)
                          w.r.onReady();
                      return sciter::value(1);
                  }}},
                {"painted",
                 {0,
                  [](TestWindow& w, const std::vector<sciter::value>&) {
                      if (w.r.onPainted)
                          w.r.onPainted();
                      return sciter::value();
                  }}},
                {"clicked",
                 {2,
                  [](TestWindow& w, const std::vector<sciter::value>& a) {
                      w.r.clicks.push_back({a[0].get(-1), a[1].get(-1)});
                      w.close();
                      return sciter::value();
                  }}},
            });
        setup_callback();
        set_interface(description, this);
    }

    Record& r;

  protected:
    ~TestWindow() override { ++r.released; }
    // The program's own resources, for "res:" addresses.
    bool on_load_data(const char* url, const uint8_t** data, size_t* size) override {
        if (r.onLoad)
            r.onLoad(url);
        static const std::string greeting = "hello from the program";
        if (std::string(url) != "res:greeting.txt")
            return false;
        *data = reinterpret_cast<const uint8_t*>(greeting.data());
        *size = greeting.size();
        return true;
    }
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sciter::application::start(0, nullptr));
        sciter::gui_thread::instance().install();
        output_ = std::make_unique<CapturedOutput>();
        ASSERT_TRUE(sciter::api()->openArchive(test_pages, test_pages_size));
        gui_ = GetCurrentThreadId();
    }
    void TearDown() override {
        if (HasFailure())
            for (const Message& m : output_->messages)
                std::fprintf(stderr, "debug output: %u %u %s\n", m.source, m.severity, m.text.c_str());
        sciter::gui_thread::instance().remove();
        sciter::application::shutdown();
    }

    // Runs the engine's loop until its main windows are gone (at most 60 s).
    int run() { return runWatched(sciter::application::run, std::chrono::seconds(60)); }

    TestWindow* open(const char* url, unsigned flags = SW_MAIN | SW_TITLEBAR, const RECT* frame = nullptr) {
        auto* w = new TestWindow(flags, frame, &record_);
        EXPECT_TRUE(w->load_file(url));
        return w;
    }

    DWORD gui_ = 0;
    Record record_;
    std::unique_ptr<CapturedOutput> output_;
};

TEST_F(EngineTest, PageCallsTheInterfaceObjectAndTheProgramCallsThePageBack) {
    open("this://app/calls.htm");
    std::thread fox;
    std::vector<std::string> answers;
    std::vector<std::string> counts;
    sciter::value missing, failed;
    record_.onReady = [&] {
        // As the FOX side does: from another thread, each call run on the
        // GUI thread through its queue and hook, returning once it ran.
        fox = std::thread([&] {
            sciter::gui_thread& gui = sciter::gui_thread::instance();
            for (const char* text : {"{\"button\":1,\"wheel\":0}", "{\"button\":0,\"wheel\":2}"}) {
                gui.exec([&] {
                    EXPECT_EQ(GetCurrentThreadId(), gui_);
                    const sciter::value r =
                        record_.callbacks.get_item("sidebutton").call({sciter::value(utf16(text))});
                    answers.push_back(utf8(r.to_string()));
                });
                // The callback has returned: the page has counted it.
                gui.exec([&] {
                    counts.push_back(std::to_string(record_.callbacks.get_item("count").call().get(-1)));
                });
            }
            gui.exec([&] {
                missing = record_.callbacks.get_item("quicktool");
                failed = record_.callbacks.get_item("fail").call();
                EXPECT_EQ(utf8(record_.callbacks.get_item("label").to_string()), "callbacks");
                EXPECT_FALSE(record_.callbacks.get_item("close").call().is_error())
                    << "a page that closes its own window in a call has returned from it";
            });
        });
    };
    EXPECT_EQ(run(), 0);
    fox.join();

    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    EXPECT_EQ(r["hasInterface"], true);
    EXPECT_EQ(r["echo"], "h\u00e9llo \u4e16\u754c") << "text crosses both ways in UTF-16";
    EXPECT_EQ(r["sum"], 42);
    EXPECT_EQ(r["fail"], "no disk") << "the method's exception reaches the script with its message";
    EXPECT_NE(r["arity"].get<std::string>().find("1 argument(s) expected"), std::string::npos) << r["arity"];
    EXPECT_EQ(r["missing"], "undefined");
    EXPECT_EQ(r["res"], "hello from the program") << "res: is answered by the program";
    EXPECT_EQ(r["resMissing"], "refused");

    EXPECT_EQ(answers, (std::vector<std::string>{"seen {\"button\":1,\"wheel\":0}",
                                                 "seen {\"button\":0,\"wheel\":2}"}));
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(missing.is_undefined()) << "a member the page did not give";
    EXPECT_TRUE(failed.is_error());
    EXPECT_NE(utf8(failed.to_string()).find("callback failed on purpose"), std::string::npos);
    EXPECT_EQ(record_.released, 1) << "detached and destroyed: the window object deleted itself";
}

TEST_F(EngineTest, ConsoleAndUncaughtErrorsReachTheDebugOutput) {
    open("this://app/console.htm");
    EXPECT_EQ(run(), 0);
    struct Expected {
        const char* text;
        unsigned severity;
    };
    for (const Expected& e :
         {Expected{"plain line 42 {\"a\":1}", SCITER_SEVERITY_INFO},
          Expected{"careful", SCITER_SEVERITY_WARNING}, Expected{"bad thing", SCITER_SEVERITY_ERROR},
          Expected{"boom", SCITER_SEVERITY_ERROR}, Expected{"nobody waits", SCITER_SEVERITY_ERROR}}) {
        const Message* m = output_->find(e.text);
        ASSERT_NE(m, nullptr) << e.text;
        EXPECT_EQ(m->severity, e.severity) << e.text;
        EXPECT_EQ(m->source, unsigned(SCITER_SOURCE_SCRIPT)) << e.text;
    }
    EXPECT_NE(output_->find("boom")->text.find("this://app/console.htm"), std::string::npos)
        << "an uncaught error names where it was thrown: " << output_->find("boom")->text;
    EXPECT_EQ(record_.released, 1);
}

TEST_F(EngineTest, NoRequestLeavesTheProcess) {
    Listener listener(AF_INET, 0);
    const std::string url = "this://app/network.htm?port=" + std::to_string(listener.port());
    open(url.c_str());
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    // (a refused frame still fires its load event, with an error page: the
    // listener tells whether its request went out)
    for (const char* kind : {"fetch", "remote", "xhr", "websocket", "img", "script"})
        EXPECT_NE(r.value(kind, ""), "loaded") << kind;
    EXPECT_EQ(r["archive"], "loaded") << "the page's own archive stays reachable";
    EXPECT_EQ(r["missing"], "refused");
    EXPECT_EQ(listener.accepted(), 0) << "a request reached the network";
    EXPECT_NE(output_->find("refused navigation to http://127.0.0.1"), nullptr);
    EXPECT_NE(output_->find("nothing.htm"), nullptr) << "a missing entry is logged";

    // The program cannot load one either.
    TestWindow* other = new TestWindow(SW_MAIN, nullptr, &record_);
    EXPECT_FALSE(other->load_file("http://127.0.0.1/"));
    EXPECT_FALSE(other->load_file("file:///etc/passwd"));
    other->close();
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(EngineTest, APostedThreadMessageReachesTheHookOnTheGuiThread) {
    TestWindow* w = open("this://app/console.htm");
    (void)w;
    std::vector<DWORD> ranOn;
    std::thread poster([&] {
        sciter::gui_thread::instance().exec([&] { ranOn.push_back(GetCurrentThreadId()); });
        sciter::gui_thread::instance().exec([&] { ranOn.push_back(GetCurrentThreadId()); });
    });
    EXPECT_EQ(run(), 0);
    poster.join();
    EXPECT_EQ(ranOn, (std::vector<DWORD>{gui_, gui_}));
}

TEST_F(EngineTest, AWmQuitEndsTheLoopWithItsCode) {
    open("this://app/calls.htm");
    std::thread poster([&] { PostThreadMessageA(gui_, WM_QUIT, 7, 0); });
    EXPECT_EQ(run(), 7);
    poster.join();
}

TEST_F(EngineTest, APopupShowsItsPageAndTakesAClick) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok()) << "no display";
    const RECT frame = {100, 120, 400, 320};
    TestWindow* w = open("this://app/popup.htm", SW_MAIN | SW_POPUP, &frame);
    w->expand();
    std::thread user;
    bool shown = false;
    record_.onPainted = [&] {
        user = std::thread([&] {
            // Wait until the server shows the page, then look and click.
            shown = screen.waitFor(frame.left, frame.top, 300, 200, [&] {
                return screen.at(10, 10) == 0xFF0000 && screen.at(290, 190) == 0x0000FF;
            });
            screen.save(std::string(SCITER_SCREENSHOTS) + "/sciter_popup.png");
            screen.click(frame.left + 240, frame.top + 40);
        });
    };
    EXPECT_EQ(run(), 0);
    user.join();
    ASSERT_TRUE(shown) << "the page never showed; see sciter_popup.png";
    EXPECT_EQ(screen.at(10, 10), 0xFF0000u) << "red block, top left";
    EXPECT_EQ(screen.at(149, 99), 0xFF0000u);
    EXPECT_EQ(screen.at(150, 99), 0xFFFFFFu) << "white page beside it";
    EXPECT_EQ(screen.at(151, 101), 0x0000FFu) << "blue block, bottom right";
    EXPECT_EQ(screen.at(10, 190), 0xFFFFFFu);
    EXPECT_EQ(screen.at(240, 40), 0x008000u) << "the green button";
    ASSERT_EQ(record_.clicks.size(), 1u) << "the click on the button reached the page";
    EXPECT_EQ(record_.clicks[0], std::make_pair(240, 40));
}

// What the user gives a window reaches its page in the order given, whatever
// the page's speed, and nothing is lost; the GUI thread goes on meanwhile.
// Given after a click on the first field: with the page's process held still,
// keys typed there, a wheel notch, the pointer moved to the other field, a
// click there and a key after it: each key lands in the field that had the
// focus when it was typed. Wheel notches between keys: each notch before the
// key given after it. And a key that stops the
// page for an alert, the key that closes the alert and one more: the alert
// takes what was typed while it was up, and the page the key after it.
TEST_F(EngineTest, InputReachesThePageInTheOrderGivenWhateverThePagesSpeed) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    const RECT frame = {100, 120, 400, 320};
    const int left = frame.left, top = frame.top;
    // In the window: the first field's middle, and the second's.
    const int x = 150, firstY = 40, secondY = 140;
    // Pointer motion inside the second field, `count` moves.
    const auto wander = [&](Hand& h, int count) {
        for (int i = 0; i < count; ++i)
            h.move(x - 50 + (i % 2 == 0 ? i : 100 - i), secondY - 10 + i % 20);
    };
    // Rounds of pointer motion in the second field, a click in it, more
    // motion, then a key (a letter, the next each round) or, with `key` -1,
    // a wheel notch. Each click 15 pixels from the one before, after the
    // text: not a double click, and the key goes to the end of the text.
    struct Round {
        int before;
        int after;
        int key;
    };
    const auto rounds = [&](Hand& h, int count, Round r) {
        for (int i = 0; i < count; ++i) {
            wander(h, r.before);
            h.click(200 + 15 * (i % 5), secondY);
            wander(h, r.after);
            if (r.key < 0) {
                h.notch(true);
            } else {
                const char key[2] = {static_cast<char>('a' + i), 0};
                h.tap(key);
            }
        }
    };
    // What the page tells of such rounds.
    const auto clickedKeys = [](int count, bool notches) {
        std::vector<std::string> log = {"over second"};
        std::string text;
        for (int i = 0; i < count; ++i) {
            log.push_back("press on second");
            if (i == 0)
                log.push_back("focus second");
            log.push_back("release on second");
            if (notches) {
                log.push_back("wheel on second");
                continue;
            }
            const std::string key(1, static_cast<char>('a' + i));
            text += key;
            for (const std::string& entry :
                 {"down " + key + " in second", "text |" + text, "up " + key + " in second"})
                log.push_back(entry);
        }
        return log;
    };
    // What is held still while the input is given: nothing, the page's
    // process, or its thread that takes wheel events before the page does
    // (WebKit's "EventDispatcher"), held for a while after the input too.
    enum class Still { nothing, page, wheelThread };
    struct Case {
        const char* name;
        const char* page;
        Still still;
        std::function<void(Hand&)> give;
        std::vector<std::string> expected; // the page's log after the click on the first field
    };
    const Case cases[] = {
        {"keys, wheel, motion and a click to a slow page",
         "order.htm",
         Still::page,
         [&](Hand& h) {
             h.tap("p");
             h.tap("a");
             h.notch(true);
             h.tap("n");
             h.click(x, secondY);
             h.tap("o");
         },
         {"down p in first", "text p|", "up p in first", "down a in first", "text pa|", "up a in first",
          "wheel on first", "down n in first", "text pan|", "up n in first", "over second", "press on second",
          "focus second", "release on second", "down o in second", "text pan|o", "up o in second"}},
        {"wheel notches between keys to a slow page",
         "order.htm",
         Still::page,
         [&](Hand& h) {
             h.tap("a");
             h.notch(true);
             h.tap("b");
             h.notch(false);
             h.notch(true);
             h.tap("c");
         },
         {"down a in first", "text a|", "up a in first", "wheel on first", "down b in first", "text ab|",
          "up b in first", "wheel on first", "wheel on first", "down c in first", "text abc|",
          "up c in first"}},
        {"wheel notches between keys to a page that scrolls, slow",
         "order.htm?scrolls",
         Still::page,
         [&](Hand& h) {
             for (const char* key : {"a", "b", "c", "d", "e"}) {
                 h.tap(key);
                 h.notch(true);
             }
             h.tap("f");
         },
         {"down a in first", "text a|",         "up a in first",   "wheel",           "down b in first",
          "text ab|",        "up b in first",   "wheel",           "down c in first", "text abc|",
          "up c in first",   "wheel",           "down d in first", "text abcd|",      "up d in first",
          "wheel",           "down e in first", "text abcde|",     "up e in first",   "wheel",
          "down f in first", "text abcdef|",    "up f in first"}},
        {"keys around an alert",
         "order.htm",
         Still::nothing,
         [&](Hand& h) {
             h.tap("x");
             h.tap("Return");
             h.tap("b");
         },
         {"down x in first", "alert closed", "text x|", "up x in first", "down b in first", "text xb|",
          "up b in first"}},
        {"motion held before a click then a key", "order.htm", Still::page,
         [&](Hand& h) {
             rounds(h, 10, {40, 0, 0});
         },
         clickedKeys(10, false)},
        {"motion held between a release and a wheel notch", "order.htm", Still::page,
         [&](Hand& h) {
             rounds(h, 10, {0, 19, -1});
         },
         clickedKeys(10, true)},
        {"a click then a key with motion held between them", "order.htm", Still::page,
         [&](Hand& h) {
             rounds(h, 10, {0, 20, 0});
         },
         clickedKeys(10, false)},
        {"clicks after wheel notches, the page's wheel thread held", "order.htm", Still::wheelThread,
         [&](Hand& h) {
             rounds(h, 10, {0, 19, -1});
         },
         clickedKeys(10, true)},
        {"keys after wheel notches, the page's wheel thread held",
         "order.htm",
         Still::wheelThread,
         [&](Hand& h) {
             for (const char* key : {"a", "b", "c"}) {
                 h.notch(true);
                 h.tap(key);
             }
         },
         {"wheel on first", "down a in first", "text a|", "up a in first", "wheel on first", "down b in first",
          "text ab|", "up b in first", "wheel on first", "down c in first", "text abc|", "up c in first"}},
        {"rounds of motion, a click and a key to a page slow at each event", "order.htm?slow=5", Still::nothing,
         [&](Hand& h) {
             rounds(h, 10, {40, 0, 0});
         },
         clickedKeys(10, false)},
        {"a double click at a person's pace to a page held still",
         "order.htm",
         Still::page,
         [&](Hand& h) {
             h.move(x, secondY);
             h.doubleClick(80);
         },
         {"over second", "press on second", "focus second", "release on second", "press on second",
          "release on second", "double click on second"}},
        {"a double click at once to a page held still",
         "order.htm",
         Still::page,
         [&](Hand& h) {
             h.move(x, secondY);
             h.doubleClick(0);
         },
         {"over second", "press on second", "focus second", "release on second", "press on second",
          "release on second", "double click on second"}},
    };
    for (const bool throughX : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (throughX ? ", through the X server" : ", put in GDK's queue"));
            record_.reports.clear();
            TestWindow* window =
                open((std::string("this://app/") + c.page).c_str(), SW_MAIN | SW_POPUP, &frame);
            window->expand();
            // The page's log as the GUI thread receives it.
            std::mutex lock;
            std::condition_variable changed;
            std::vector<std::string> log;
            record_.onReport = [&](sciter::window&) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    log = record_.reports;
                }
                changed.notify_all();
            };
            const auto logged = [&](const std::function<bool()>& done) {
                std::unique_lock<std::mutex> guard(lock);
                return changed.wait_for(guard, std::chrono::seconds(20), done);
            };
            const auto has = [&](const std::string& entry) {
                return std::find(log.begin(), log.end(), entry) != log.end();
            };
            size_t mark = 0, paused = 0;
            bool taken = false, all = false;
            std::thread user;
            record_.onPainted = [&] {
                user = std::thread([&] {
                    // The first field clicked, as a person gives the window the keyboard.
                    screen.focusAt(left + x, top + firstY);
                    screen.click(left + x, top + firstY);
                    if (logged([&] { return has("focus first") && has("release on first"); })) {
                        {
                            std::lock_guard<std::mutex> guard(lock);
                            mark = log.size();
                        }
                        {
                            std::unique_ptr<Hand> hand =
                                throughX ? xHand(left, top) : gdkHand("order", x, firstY);
                            std::unique_ptr<HeldThreads> wheelThread;
                            if (c.still == Still::wheelThread) {
                                wheelThread = std::make_unique<HeldThreads>("EventDispatcher");
                                paused = wheelThread->count();
                            }
                            std::unique_ptr<PausedPages> page;
                            if (c.still == Still::page) {
                                page = std::make_unique<PausedPages>();
                                paused = page->count();
                            }
                            c.give(*hand);
                            taken = hand->taken();
                            page.reset();
                            if (wheelThread != nullptr) {
                                // (long enough for whatever is handed on meanwhile to
                                // reach the page before the notch held in that thread)
                                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                wheelThread.reset();
                            }
                        }
                        all = logged([&] { return log.size() >= mark + c.expected.size(); });
                    }
                    sciter::gui_thread::instance().exec([window] { window->close(); });
                });
            };
            EXPECT_EQ(run(), 0);
            if (user.joinable())
                user.join();
            EXPECT_TRUE(c.still == Still::nothing || paused > 0)
                << "no web process (or thread of one) of this process was found to hold still";
            EXPECT_TRUE(taken) << "the GUI thread did not take the input";
            ASSERT_GT(mark, 0u) << "the first field never took the focus";
            EXPECT_TRUE(all) << "the page did not take everything that was given";
            std::vector<std::string> seen(log.begin() + static_cast<std::ptrdiff_t>(mark), log.end());
            EXPECT_EQ(seen, c.expected) << firstDifference(seen, c.expected);
        }
    }
}

// Windows with an alpha channel, and pages on them as their styles say:
// transparent where the page's background is, the ordinary white page where
// it sets none, a body's background over the whole canvas, and a page that
// asks for a transparent frame without frame or default background. Read
// from each view's own rendering with its alpha channel (the screen of Xvfb
// has no compositing manager to show transparency); the snapshots are
// written to the build folder.
TEST_F(EngineTest, PagesAreTransparentWhereTheirBackgroundIs) {
    struct Point {
        int x;
        int y;
        uint32_t argb;
    };
    struct Case {
        const char* page; // also its title
        unsigned flags;
        bool decorated;
        std::vector<Point> points;
    };
    const uint32_t clear = 0, white = 0xFFFFFFFF, green = 0xFF008000, blue = 0xFF0000FF, red = 0xFFFF0000;
    const Case cases[] = {
        // A green circle of radius 80 in the middle of 200 x 200.
        {"transparent",
         SW_MAIN | SW_POPUP,
         false,
         {{1, 1, clear},
          {198, 1, clear},
          {1, 198, clear},
          {198, 198, clear},
          {100, 100, green},
          {100 + 75, 100, green},
          {100, 100 - 75, green},
          {100 + 90, 100, clear},
          {100 + 60, 100 + 60, clear}}},
        {"plain", SW_MAIN | SW_TITLEBAR, true, {{1, 1, white}, {198, 198, white}, {100, 100, white}}},
        // The body's box lies 8 px inside: its background is the canvas's.
        {"body", SW_MAIN | SW_TITLEBAR, true, {{1, 1, blue}, {198, 198, blue}, {100, 100, blue}}},
        // A red square of 40 x 40 in the middle, nothing around it.
        {"frame",
         SW_MAIN | SW_TITLEBAR,
         false,
         {{1, 1, clear},
          {198, 198, clear},
          {100, 100, red},
          {80, 80, red},
          {79, 100, clear},
          {120, 100, clear}}},
    };
    const RECT frame = {100, 100, 300, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string png = std::string(SCITER_SCREENSHOTS) + "/sciter_view_" + c.page + ".png";
        ViewShot shot;
        std::thread user;
        record_.onReport = [&](sciter::window& w) {
            sciter::window* window = &w;
            user = std::thread([&, window] {
                shot = shootView(c.page, png);
                sciter::gui_thread::instance().exec([window] { window->close(); });
            });
        };
        open(("this://app/" + std::string(c.page) + ".htm").c_str(), c.flags, &frame)->expand();
        EXPECT_EQ(run(), 0);
        if (user.joinable())
            user.join();
        ASSERT_TRUE(shot.found) << shot.error;
        EXPECT_EQ(shot.depth, 32);
        EXPECT_TRUE(shot.rgbaVisual) << "the window has the screen's visual with alpha";
        EXPECT_EQ(shot.decorated, c.decorated);
        ASSERT_EQ(shot.width, 200) << shot.error;
        ASSERT_EQ(shot.height, 200);
        for (const Point& p : c.points) {
            char text[64];
            std::snprintf(text, sizeof text, "at %d, %d: %08X, not %08X", p.x, p.y, shot.at(p.x, p.y),
                          p.argb);
            EXPECT_EQ(shot.at(p.x, p.y), p.argb) << text << "; see " << png;
        }
    }
}

// A fresh current directory for the pages' files, inside a folder of its
// own, so that what a test puts beside it is this run's alone.
class WorkingFolder {
  public:
    WorkingFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sciter-work-XXXXXX").string();
        box_ = ::mkdtemp(pattern.data());
        path_ = box_ / "work";
        std::filesystem::create_directory(path_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkingFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(box_);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path box_;
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

TEST_F(EngineTest, PagesOpenWindowsAndUseFilesEnvironmentAndTranslation) {
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 15);
    ::setenv("SCITER_TEST_VALUE", "v\xc3\xa4lue", 1);
    ::unsetenv("SCITER_TEST_UNSET");
    WorkingFolder folder;
    std::ofstream(std::filesystem::path(folder.path()).parent_path() / "outside.txt") << "outside";
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    // The popup is 200 x 100, centred on the 1280 x 1024 screen.
    const int left = (1280 - 200) / 2, top = (1024 - 100) / 2;
    std::thread user;
    bool shown = false;
    bool hostHidden = false;
    record_.onPainted = [&] {
        user = std::thread([&] {
            shown = screen.waitFor(left, top, 200, 100, [&] {
                return screen.at(2, 2) == 0xFF0000 && screen.at(197, 97) == 0x0000FF;
            });
            // The host page keeps its window hidden: nothing else on the screen.
            screen.grab(0, 0, 20, 20);
            hostHidden = screen.at(10, 10) == 0x000000;
            if (!shown) {
                screen.grab(0, 0, 1280, 1024);
                screen.save(std::string(SCITER_SCREENSHOTS) + "/sciter_centred_popup_screen.png");
            }
            screen.grab(left, top, 200, 100);
            screen.save(std::string(SCITER_SCREENSHOTS) + "/sciter_centred_popup.png");
            screen.click(left + 150, top + 50); // the option "right"
        });
    };
    open("this://app/windows.htm")->expand(); // shown, as a program shows it: the page hides itself
    EXPECT_EQ(run(), 0);
    if (user.joinable())
        user.join();
    std::ifstream outside(std::filesystem::path(folder.path()).parent_path() / "outside.txt");
    const std::string outsideText((std::istreambuf_iterator<char>(outside)),
                                  std::istreambuf_iterator<char>());
    std::filesystem::remove(std::filesystem::path(folder.path()).parent_path() / "outside.txt");
    EXPECT_TRUE(shown) << "the popup was not centred on the screen; see sciter_centred_popup.png";
    EXPECT_TRUE(hostHidden) << "the host page's window showed";
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);

    // Translation through the table, for the listed tags only.
    EXPECT_EQ(r["h1"], "Hallo");
    EXPECT_EQ(r["label"], "Hallo");
    EXPECT_EQ(r["p"], "Count 2") << "a function entry gets the element's children";
    EXPECT_EQ(r["span"], "Other") << "text without an entry stays";
    EXPECT_EQ(r["div"], "Hello") << "other tags are not translated";
    EXPECT_EQ(r["later"], "Hallo") << "elements added later are translated too";

    // Files of the current directory only.
    // A file written beside another and renamed over it replaces it whole.
    EXPECT_EQ(r["read"], "renamed over");
    std::ifstream written(std::filesystem::path(folder.path()) / "notes.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>()),
              "renamed over");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "notes.tmp"));
    for (const char* name : {"renameOut", "renameIn"})
        EXPECT_NE(r[name].get<std::string>().find("not a file of the current directory"), std::string::npos)
            << name;
    EXPECT_NE(r["outside"].get<std::string>().find("not a file of the current directory"), std::string::npos);
    EXPECT_NE(r["absolute"].get<std::string>().find("not a file of the current directory"),
              std::string::npos);
    EXPECT_NE(r["missing"], "read");
    EXPECT_EQ(outsideText, "outside") << "no rename reached a file outside the current directory";
    EXPECT_EQ(r["env"], "v\u00e4lue");
    EXPECT_EQ(r["unset"], true);
    EXPECT_EQ(r["cwd"], folder.path());

    // The windows: parameters in, results out, close events, captions.
    EXPECT_EQ(r["popup"]["n"], 2);
    EXPECT_EQ(r["popup"]["picked"], "right") << "the click chose the option under the pointer";
    EXPECT_EQ(r["popup"]["selected"], 1);
    EXPECT_EQ(r["popup"]["caption"], "Fenstertitel") << "the caption goes through the translation";
    EXPECT_EQ(r["popupCloseEvent"], 2);
    EXPECT_EQ(r["dialog"]["n"], 11);
    EXPECT_EQ(r["dialogCloseEvent"], 11);
    EXPECT_EQ(r["modal"]["n"], 101);
    EXPECT_EQ(r["modalCloseEvent"], 101);
    EXPECT_EQ(record_.released, 1);
}

TEST_F(EngineTest, WithoutTheRuntimeFeaturesPagesGetNoFilesAndNoEnvironment) {
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 0);
    ::setenv("SCITER_TEST_VALUE", "secret", 1);
    WorkingFolder folder;
    open("this://app/features.htm");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    EXPECT_EQ(r["env"], true);
    EXPECT_EQ(r["cwd"], "");
    EXPECT_EQ(r["read"], "file access is not allowed");
    EXPECT_EQ(r["write"], "file access is not allowed");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "notes.txt"));
}

// Symbolic links in the working folder lead a page nowhere outside it: not
// to a file, not into a folder, for reading, writing or renaming. A link
// that stays inside works.
TEST_F(EngineTest, LinksInTheWorkingFolderLeadPagesNowhereOutsideIt) {
    namespace fs = std::filesystem;
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 15);
    WorkingFolder folder;
    const fs::path work = folder.path();
    const fs::path outside = work.string() + "-outside";
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "secret.txt") << "secret";
    std::ofstream(outside / "folder" / "file.txt") << "outside file";
    std::ofstream(work / "mine.txt") << "mine";
    fs::create_symlink(outside / "secret.txt", work / "fileLink");
    fs::create_directory_symlink(outside / "folder", work / "folderLink");
    fs::create_symlink("mine.txt", work / "innerLink");
    open("this://app/links.htm");
    EXPECT_EQ(run(), 0);
    const auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string secret = read(outside / "secret.txt"), file = read(outside / "folder" / "file.txt");
    const bool created = fs::exists(outside / "folder" / "new.txt");
    fs::remove_all(outside);
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    const std::pair<const char*, const char*> refused[] = {
        {"readFileLink", "fileLink"},
        {"readFolderLink", "folderLink/file.txt"},
        {"overwriteFileLink", "fileLink"},
        {"createInFolderLink", "folderLink/new.txt"},
        {"renameFromFolderLink", "folderLink/file.txt"},
        {"renameIntoFolderLink", "folderLink/file.txt"},
    };
    for (const auto& [name, path] : refused)
        EXPECT_EQ(r[name], std::string("not a file of the current directory: ") + path) << name;
    EXPECT_EQ(secret, "secret");
    EXPECT_EQ(file, "outside file");
    EXPECT_FALSE(created);
    EXPECT_EQ(read(work / "mine.txt"), "mine");
    EXPECT_EQ(r["readInnerLink"], "mine");
}

TEST_F(EngineTest, MalformedMessagesFromAPageAreRefusedNotFatal) {
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 15);
    open("this://app/bad.htm");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    for (const char* name : {"wrongArgs", "badMethod", "otherAsset", "noWindow", "sysName", "notJson"})
        EXPECT_TRUE(r[name].contains("error")) << name << ": " << r[name];
    EXPECT_NE(output_->find("bad window message"), nullptr);
    EXPECT_NE(output_->find("bad console message"), nullptr);
    EXPECT_EQ(record_.released, 1) << "the window outlived the bad close and closed normally";
}

// A page posts, past the runtime, to each handler a message nested 200000
// levels deep and one of 9 MiB: each is refused and logged before anything
// parses it, a call's promise gets the reason, and the page and the program
// go on; so is a result the page gives the program. The runtime refuses a
// value nested deeper than its own 32 levels.
TEST_F(EngineTest, MessagesPastTheLimitsAreRefusedAndThePageGoesOn) {
    sciter::value deep;
    record_.onReady = [&] { deep = record_.callbacks.get_item("deep").call(); };
    open("this://app/limits.htm");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(deep.is_error());
    EXPECT_NE(utf8(deep.to_string()).find("nested deeper than 64 levels"), std::string::npos)
        << "a result is checked as a message is: " << utf8(deep.to_string());
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    const std::pair<const char*, const char*> calls[] = {
        {"callDeep", "nested deeper than 64 levels"},
        {"callBig", " bytes, more than 8388608"},
        {"callMany", "65 arguments, more than 64"},
    };
    for (const auto& [call, reason] : calls)
        EXPECT_NE(r[call].value("error", "").find(reason), std::string::npos)
            << call << ": " << r[call].dump().substr(0, 200);
    for (const char* handler : {"sciterCall", "sciterConsole", "sciterWindow"}) {
        for (const char* reason : {"nested deeper than 64 levels", " bytes, more than 8388608"}) {
            const std::string refused = std::string("refused a message to ") + handler + ": ";
            bool logged = false;
            for (const Message& m : output_->messages)
                logged = logged ||
                         (m.text.compare(0, refused.size(), refused) == 0 &&
                          m.text.find(reason) != std::string::npos && m.severity == SCITER_SEVERITY_WARNING);
            EXPECT_TRUE(logged) << handler << ": " << reason;
        }
    }
    EXPECT_EQ(r["deepest"], true) << "32 levels pass whole";
    for (const char* name : {"tooDeep", "cycle"})
        EXPECT_NE(r[name].get<std::string>().find("nested more than 32 levels deep"), std::string::npos)
            << name << ": " << r[name];
    EXPECT_EQ(r["after"], 42) << "a call after the refused ones";
    EXPECT_EQ(record_.released, 1) << "the window closed normally";
}

// The engine's GTK and a FOX application on another thread of the same
// process, each with its own X connection, both showing and taking input.
TEST_F(EngineTest, RunsBesideAFoxApplicationOnAnotherThread) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    const RECT frame = {100, 120, 400, 320};
    const int foxLeft = 600, foxTop = 120;
    open("this://app/popup.htm", SW_MAIN | SW_POPUP, &frame)->expand();
    std::atomic<int> fox{0};
    std::thread foxThread, user;
    bool both = false;
    record_.onPainted = [&] {
        foxThread = std::thread([&] { runFoxBeside(fox, foxLeft, foxTop); });
        user = std::thread([&] {
            both = screen.waitFor(0, 0, 900, 400, [&] {
                return fox == 1 && screen.at(frame.left + 10, frame.top + 10) == 0xFF0000 &&
                       screen.at(foxLeft + 100, foxTop + 50) == 0x00FFFF;
            });
            screen.save(std::string(SCITER_SCREENSHOTS) + "/sciter_beside_fox.png");
            screen.click(frame.left + 240, frame.top + 40);
        });
    };
    EXPECT_EQ(run(), 0);
    if (user.joinable())
        user.join();
    if (fox == 1)
        fox = 2;
    if (foxThread.joinable())
        foxThread.join();
    EXPECT_TRUE(both) << "see sciter_beside_fox.png";
    EXPECT_EQ(record_.clicks.size(), 1u) << "the engine's page took the click while FOX ran";
}

// WebKit's caches and data would go to the user's folders: with the
// ephemeral context nothing may appear there. (In a process whose GLib has
// already read the home folder this checks nothing; ctest runs each test in a
// process of its own.)
class EngineHomeTest : public EngineTest {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() / ("sciter-home-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        for (const char* name :
             {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            ::setenv(name, (home_ / name).c_str(), 1);
        EngineTest::SetUp();
    }
    std::filesystem::path home_;
};

TEST_F(EngineHomeTest, NothingIsWrittenToTheUsersFolders) {
    WorkingFolder folder;
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 15);
    open("this://app/windows.htm"); // files, windows, translation: a busy page
    std::thread user;
    record_.onPainted = [&] {
        user = std::thread([] {
            ScreenView screen;
            const int left = (1280 - 200) / 2, top = (1024 - 100) / 2;
            screen.waitFor(left, top, 200, 100, [&] { return screen.at(197, 97) == 0x0000FF; });
            screen.click(left + 150, top + 50); // closes the popup
        });
    };
    EXPECT_EQ(run(), 0);
    if (user.joinable())
        user.join();
    ASSERT_EQ(record_.reports.size(), 1u);
    std::vector<std::string> written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(home_))
        if (!item.is_directory())
            written.push_back(item.path().string());
    EXPECT_TRUE(written.empty()) << written.size() << " files, the first " << written[0];
    std::filesystem::remove_all(home_);
}

TEST_F(EngineTest, AWindowTheProgramClosesRunsThePagesCloseEventFirst) {
    open("this://app/close.htm");
    record_.onReport = [](sciter::window& w) { w.close(); };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(record_.reports, (std::vector<std::string>{"ready", "closing"}));
    EXPECT_EQ(record_.released, 1);
}

// Another toolkit (FOX) opening its display after the engine installs its
// own X error handler, Xlib's one for the process: GDK's error traps must
// keep working (GDK sets its handler for the time of a trap), and the other
// toolkit must keep getting the errors of its own connection.
TEST_F(EngineTest, GtkAndAnotherToolkitEachGetTheirOwnXErrors) {
    installOtherToolkitHandler();
    int trapped = -1, other = -1;
    record_.onReady = [&] {
        // The loop has turned since the other handler came.
        trapped = gdkTrappedErrorCode();
        other = otherToolkitErrorsAfterAFailure();
        record_.callbacks.get_item("close").call();
    };
    open("this://app/calls.htm");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(trapped, 3 /* BadWindow */) << "GDK's trap saw the error of GTK's connection";
    EXPECT_EQ(other, 1) << "the other toolkit saw the error of its connection";
}

// A page that stops answering costs a bounded wait. A call into it that
// keeps its thread busy for ever, made from another thread's work as the FOX
// thread makes it, fails within the bound, while the GUI thread's queue goes on
// (another thread's work runs during the call); then the engine ends the
// hung page's process and loads the page again, and it answers.
TEST_F(EngineTest, ABusyPagesCallFailsWithinTheBoundAndTheHungPageIsLoadedAgain) {
    TestWindow* window = open("this://app/busy.htm");
    std::mutex lock;
    std::condition_variable changed;
    bool inCall = false, ranDuringTheCall = false;
    int readies = 0;
    sciter::value failed, again;
    std::thread caller, other;
    record_.onReady = [&] {
        if (++readies == 2) {
            again = record_.callbacks.get_item("count").call();
            window->close();
            return;
        }
        sciter::value hang = record_.callbacks.get_item("hang");
        caller = std::thread([&, hang] {
            sciter::gui_thread::instance().exec([&, hang] {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    inCall = true;
                }
                changed.notify_all();
                failed = hang.call();
                inCall = false;
            });
        });
        other = std::thread([&] {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return inCall; });
            }
            sciter::gui_thread::instance().exec([&] { ranDuringTheCall = inCall; });
        });
    };
    EXPECT_EQ(run(), 0);
    caller.join();
    other.join();
    EXPECT_TRUE(ranDuringTheCall) << "another thread's work waited for the page's answer";
    EXPECT_TRUE(failed.is_error());
    EXPECT_EQ(utf8(failed.to_string()), "the page did not answer a call within 5 s: this://app/busy.htm");
    // What happened, in the order it happened.
    std::vector<std::string> told;
    for (const Message& m : output_->messages)
        if (m.text.rfind("the page", 0) == 0)
            told.push_back(m.text);
    // (the call's bound and the watchdog's first look end at the same time)
    if (told.size() == 4 && told[0].find("not responding") != std::string::npos)
        std::swap(told[0], told[1]);
    const std::vector<std::string> expected = {
        "the page did not answer a call within 5 s: this://app/busy.htm",
        "the page is not responding (no answer for 5 s): this://app/busy.htm",
        "the page has not answered for 10 s, its process is ended: this://app/busy.htm",
        "the page's process was ended by the engine, the page is loaded again: this://app/busy.htm"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(readies, 2) << "the page was loaded again";
    EXPECT_EQ(again.get(-1), 7) << "and answers";
    EXPECT_EQ(record_.released, 1);
}

// The window of a page that does not answer its close event closes after
// the bound, whether the program closes it or the user its close button,
// and at once when the page is already not responding; its process, busy
// for ever, is ended.
TEST_F(EngineTest, ABusyPagesWindowClosesAfterTheBound) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    const RECT frame = {100, 120, 400, 320};
    struct Case {
        const char* name;
        bool button;
        bool notResponding; // a call has gone unanswered first
        const char* told;
    };
    const Case cases[] = {
        {"the program", false, false,
         "the page did not answer its close event within 5 s, its window is closed and its process ended: "
         "this://app/busy.htm"},
        {"the close button", true, false,
         "the page did not answer its close event within 5 s, its window is closed and its process ended: "
         "this://app/busy.htm"},
        {"the program, the page not responding", false, true,
         "the page is not responding, its window is closed without its close event and its process ended: "
         "this://app/busy.htm"},
    };
    for (const Case& c : cases) {
        const bool button = c.button;
        SCOPED_TRACE(c.name);
        record_.released = 0;
        output_->messages.clear();
        TestWindow* window = open("this://app/busy.htm", SW_MAIN | SW_TITLEBAR, &frame);
        window->expand();
        std::thread user;
        bool shown = false;
        std::vector<pid_t> processes;
        record_.onReady = [&] {
            processes = PausedPages::webProcesses();
            if (c.notResponding)
                record_.callbacks.get_item("hang").call();
            else
                record_.callbacks.get_item("hangOnClose").call();
            if (!button) {
                window->close();
                return;
            }
            user = std::thread([&] {
                shown = screen.waitFor(frame.left, frame.top, 300, 200,
                                       [&] { return screen.at(150, 100) == 0xDDDDEE; });
                screen.closeAt(frame.left + 150, frame.top + 100);
            });
        };
        EXPECT_EQ(run(), 0);
        if (user.joinable())
            user.join();
        EXPECT_TRUE(!button || shown) << "the page never showed";
        EXPECT_EQ(record_.released, 1) << "the window closed";
        EXPECT_NE(output_->find(c.told), nullptr);
        ASSERT_FALSE(processes.empty());
        for (pid_t pid : processes)
            EXPECT_TRUE(PausedPages::ended(pid, 10)) << "the busy page's process " << pid << " lives on";
    }
}

// Calls into pages that do not answer, made from several threads a moment
// apart, as the FOX thread and others make them: the GUI thread runs
// another thread's call while it waits for the first, inside that wait.
// Each returns within its own bound however many wait at once, and says
// that its page did not answer.
TEST_F(EngineTest, CallsIntoHungPagesFromSeveralThreadsEachReturnWithinTheirBound) {
    constexpr int kPages = 4;
    constexpr auto kApart = std::chrono::milliseconds(1500);
    Record records[kPages];
    TestWindow* windows[kPages] = {};
    std::mutex lock;
    int ready = 0;
    bool started = false;
    std::thread callers[kPages];
    std::thread closer;
    double took[kPages] = {};
    sciter::value results[kPages];
    const auto call = [&](int i) {
        std::this_thread::sleep_for(kApart * i); // the callers' pace
        const sciter::value hang = records[i].callbacks.get_item("hang");
        sciter::gui_thread::instance().exec([&, i, hang] {
            const auto start = std::chrono::steady_clock::now();
            results[i] = hang.call();
            took[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    };
    for (int i = 0; i < kPages; ++i) {
        const RECT frame = {100 + 40 * i, 100 + 40 * i, 400 + 40 * i, 300 + 40 * i};
        windows[i] = new TestWindow(SW_MAIN | SW_TITLEBAR, &frame, &records[i]);
        records[i].onReady = [&] {
            std::lock_guard<std::mutex> guard(lock);
            if (++ready < kPages || started)
                return; // (a hung page loaded again says it is ready again)
            started = true;
            for (int c = 0; c < kPages; ++c)
                callers[c] = std::thread(call, c);
            closer = std::thread([&] {
                for (std::thread& caller : callers)
                    caller.join();
                sciter::gui_thread::instance().exec([&] {
                    for (TestWindow* w : windows)
                        w->close();
                });
            });
        };
        EXPECT_TRUE(windows[i]->load_file("this://app/busy.htm"));
    }
    EXPECT_EQ(run(), 0);
    if (closer.joinable())
        closer.join();
    ASSERT_TRUE(started) << "the pages did not all get ready";
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE("the call made " + std::to_string(i) + " moments after the first");
        EXPECT_TRUE(results[i].is_error());
        EXPECT_EQ(utf8(results[i].to_string()).rfind("the page did not answer a call within ", 0), 0u)
            << utf8(results[i].to_string());
        // Its bound, and a second for a busy machine's scheduling.
        EXPECT_LE(took[i], 6.0) << "the call waited past its own bound";
    }
}

// A page whose process ends each time it loads (killed as it asks for the
// page, a while after, or once its page has loaded), as a crashing page or
// a hostile hand outside would: the program lives; the page is loaded
// again after a pause that grows with each end in a row, and given up after
// six, with a line each naming the page; a later call into it fails and
// loads it again, and the page comes back.
TEST_F(EngineTest, APageWhoseProcessEndsAgainAndAgainIsGivenUpAfterGrowingPausesAndTriedAgainLater) {
    struct Case {
        const char* name;
        int killAfterAskMs; // after its process asks for the page; -1: once the page is ready
    };
    // (WebKit's launcher ends the whole program when a web process it has
    // started ends before telling it its id, which it does once it has set
    // itself up, before it asks for anything: up to seconds on a busy
    // machine. No program can keep a hand outside from killing a process
    // that early; the engine itself never ends a process before its page
    // has loaded. So the processes here end once they have asked for their
    // page.)
    const Case cases[] = {{"killed as it asks for its page", 0},
                          {"killed 100 ms after it asks for its page", 100},
                          {"killed once its page has loaded", -1}};
    const std::string page = "this://app/busy.htm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_->messages.clear();
        record_ = Record{};
        std::mutex lock;
        std::condition_variable changed;
        int readies = 0;
        bool killing = false, givenUp = false;
        // When the page was last asked for, while the processes are killed.
        std::optional<std::chrono::steady_clock::time_point> asked;
        record_.onLoad = [&](const std::string& url) {
            std::lock_guard<std::mutex> guard(lock);
            if (killing && url == page)
                asked = std::chrono::steady_clock::now();
        };
        output_->onOutput = [&](const Message& m) {
            if (m.text.find("given up") == std::string::npos)
                return;
            {
                std::lock_guard<std::mutex> guard(lock);
                givenUp = true;
            }
            changed.notify_all();
        };
        std::atomic<bool> stop{false};
        std::thread killer;
        std::thread user;
        sciter::value failed, again;
        TestWindow* window = open(page.c_str());
        record_.onReady = [&] {
            bool first = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                first = ++readies == 1;
                if (killing && c.killAfterAskMs < 0)
                    for (pid_t pid : PausedPages::webProcesses())
                        ::kill(pid, SIGKILL);
            }
            changed.notify_all();
            if (!first)
                return;
            killer = std::thread([&] {
                // Every web process of this program ended: the one there
                // now, and each new one as the case says.
                {
                    std::lock_guard<std::mutex> guard(lock);
                    killing = true;
                }
                for (pid_t pid : PausedPages::webProcesses())
                    ::kill(pid, SIGKILL);
                while (!stop) {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        if (c.killAfterAskMs >= 0 && asked &&
                            std::chrono::steady_clock::now() - *asked >= std::chrono::milliseconds(c.killAfterAskMs)) {
                            asked.reset();
                            for (pid_t pid : PausedPages::webProcesses())
                                ::kill(pid, SIGKILL);
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
            user = std::thread([&] {
                std::unique_lock<std::mutex> guard(lock);
                const bool ended = changed.wait_for(guard, std::chrono::seconds(60), [&] { return givenUp; });
                killing = false;
                guard.unlock();
                stop = true;
                killer.join();
                if (ended) {
                    // The page given up: a call fails and loads it again.
                    const sciter::value count = record_.callbacks.get_item("count");
                    sciter::gui_thread::instance().exec([&] { failed = count.call(); });
                    guard.lock();
                    const int before = readies;
                    if (changed.wait_for(guard, std::chrono::seconds(30), [&] { return readies > before; })) {
                        guard.unlock();
                        sciter::gui_thread::instance().exec(
                            [&] { again = record_.callbacks.get_item("count").call(); });
                    }
                }
                sciter::gui_thread::instance().exec([window] { window->close(); });
            });
        };
        EXPECT_EQ(run(), 0);
        if (user.joinable())
            user.join();
        output_->onOutput = nullptr;
        ASSERT_TRUE(givenUp) << "the page was never given up";
        const std::vector<std::string> ends = output_->all("the page's process");
        ASSERT_EQ(ends.size(), 6u);
        const char* reloads[] = {"loaded again: ", "loaded again in 0.5 s: ", "loaded again in 1 s: ",
                                 "loaded again in 2 s: ", "loaded again in 4 s: "};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NE(ends[i].find(std::string(reloads[i]) + page), std::string::npos) << ends[i];
        EXPECT_NE(ends[5].find("6 times in a row: the page is given up until the program calls it: " + page),
                  std::string::npos)
            << ends[5];
        EXPECT_TRUE(failed.is_error());
        EXPECT_EQ(utf8(failed.to_string()),
                  "the page is not loaded, its process ended: " + page + " (it is loaded again)");
        EXPECT_EQ(again.get(-1), 7) << "the page came back and answers";
        EXPECT_EQ(record_.released, 1);
    }
}

// A page's process ends with its window, also when the page keeps its
// thread busy after answering its close event, and at the engine's
// shutdown with its window still there and its page busy for ever.
TEST_F(EngineTest, APagesProcessEndsWithItsWindowAndAtShutdownEvenWhenThePageIsBusy) {
    Record other;
    std::vector<pid_t> pids;
    TestWindow* window = open("this://app/busy.htm");
    const RECT frame = {500, 100, 800, 300};
    auto* left = new TestWindow(SW_TITLEBAR, &frame, &other); // not a main window: it stays
    EXPECT_TRUE(left->load_file("this://app/busy.htm"));
    int ready = 0;
    const auto bothReady = [&] {
        if (++ready != 2)
            return;
        other.callbacks.get_item("spinSoon").call();
        record_.callbacks.get_item("spinAfterClose").call();
        pids = PausedPages::webProcesses();
        window->close();
    };
    record_.onReady = bothReady;
    other.onReady = bothReady;
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(pids.size(), 2u) << "each window's page has a process of its own";
    // The closed window's process ends; the other's lives on with its window.
    pid_t closedOnes = 0, leftOnes = 0;
    for (int i = 0; i < 500 && closedOnes == 0; ++i) {
        for (size_t p = 0; p < 2; ++p)
            if (PausedPages::hasEnded(pids[p])) {
                closedOnes = pids[p];
                leftOnes = pids[1 - p];
            }
        if (closedOnes == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(closedOnes, 0) << "the process of the closed window's busy page lives on";
    EXPECT_FALSE(PausedPages::hasEnded(leftOnes)) << "the process of the window still there ended";
    sciter::application::shutdown();
    EXPECT_TRUE(PausedPages::ended(leftOnes, 5)) << "the busy page's process lives on after the shutdown";
}

// A page's process that ends while input is held for it (a crash, the
// system's memory killer): told with its reason, the page loaded again, and
// the next keys reach the new page; what was held for the old one goes
// with it.
TEST_F(EngineTest, APageWhoseProcessEndsWhileInputIsHeldComesBackAndTakesTheNextKeys) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    const RECT frame = {100, 120, 400, 320};
    const int left = frame.left, top = frame.top;
    TestWindow* window = open("this://app/order.htm", SW_MAIN | SW_POPUP, &frame);
    window->expand();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> log;
    int painted = 0;
    record_.onReport = [&](sciter::window&) {
        {
            std::lock_guard<std::mutex> guard(lock);
            log = record_.reports;
        }
        changed.notify_all();
    };
    const auto until = [&](const std::function<bool()>& done) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), done);
    };
    const auto has = [&](const std::string& entry, size_t from) {
        return std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), entry) != log.end();
    };
    size_t killedAt = 0;
    bool focused = false, held = false, typed = false;
    size_t paused = 0;
    std::thread user;
    record_.onPainted = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++painted;
        }
        changed.notify_all();
        if (painted > 1)
            return;
        user = std::thread([&] {
            screen.focusAt(left + 150, top + 40);
            screen.click(left + 150, top + 40);
            focused = until([&] { return has("focus first", 0) && has("release on first", 0); });
            {
                PausedPages still;
                paused = still.count();
                screen.tap("q");
                screen.tap("r");
                held = guiTookInput();
                {
                    std::lock_guard<std::mutex> guard(lock);
                    killedAt = log.size();
                }
                still.kill();
            }
            // The page comes back: the first field clicked again and a key.
            if (until([&] { return painted == 2; })) {
                screen.focusAt(left + 150, top + 40);
                screen.click(left + 150, top + 40);
                if (until([&] { return has("focus first", killedAt); })) {
                    screen.tap("k");
                    typed = until([&] { return has("text k|", killedAt); });
                }
            }
            sciter::gui_thread::instance().exec([window] { window->close(); });
        });
    };
    EXPECT_EQ(run(), 0);
    if (user.joinable())
        user.join();
    ASSERT_TRUE(focused) << "the first field never took the focus";
    EXPECT_GT(paused, 0u);
    EXPECT_TRUE(held) << "the GUI thread did not take the input";
    EXPECT_EQ(painted, 2) << "the page was not loaded again";
    EXPECT_TRUE(typed) << "the new page did not take the next key";
    EXPECT_NE(output_->find("the page's process crashed, the page is loaded again: this://app/order.htm"),
              nullptr);
    for (size_t i = killedAt; i < log.size(); ++i)
        for (const char* old : {"down q", "up q", "down r", "up r", "text q", "text r"})
            EXPECT_NE(log[i].rfind(old, 0), 0u)
                << "what was held for the old page reached the new one: " << log[i];
    EXPECT_EQ(record_.released, 1);
}

// A hundred thousand key events held for a page held still are handed on
// whole once it goes on: every one, in order, none dropped, and the page
// (answering all the while) is not taken for hung. The events are put in
// GDK's queue as the X server's would be: a hundred thousand through the
// server take a busy machine longer than a page may stay still before the
// engine takes it for hung. How fast they go is the benchmark's to say
// (each is a round trip to the page's process, so a busy machine takes
// minutes): the test asks only that they keep going, a thousand at least
// every minute.
TEST_F(EngineTest, AHundredThousandHeldEventsAreHandedOnWhole) {
    ScreenView screen;
    ASSERT_TRUE(screen.ok());
    const RECT frame = {100, 120, 400, 320};
    const int events = 100000;
    const auto stall = std::chrono::seconds(60);
    TestWindow* window = open("this://app/count.htm", SW_MAIN | SW_POPUP, &frame);
    window->expand();
    std::mutex lock;
    std::condition_variable changed;
    bool reported = false;
    int taken = 0; // as the page last said
    record_.onReport = [&](sciter::window&) {
        {
            std::lock_guard<std::mutex> guard(lock);
            reported = true;
        }
        changed.notify_all();
    };
    record_.onProgress = [&](int count) {
        {
            std::lock_guard<std::mutex> guard(lock);
            taken = count;
        }
        changed.notify_all();
    };
    bool held = false, all = false;
    int stalledAt = -1;
    size_t paused = 0;
    std::thread user;
    record_.onPainted = [&] {
        if (user.joinable())
            return; // (painted again: the page was loaded again)
        user = std::thread([&] {
            sciter::gui_thread& gui = sciter::gui_thread::instance();
            screen.focusAt(frame.left + 150, frame.top + 100);
            screen.click(frame.left + 150, frame.top + 100);
            gui.exec([&] { record_.callbacks.get_item("expect").call({sciter::value(events)}); });
            {
                PausedPages still;
                paused = still.count();
                gui.exec([&] { putKeys("count", events / 2); });
                held = guiTookInput();
            }
            std::unique_lock<std::mutex> guard(lock);
            while (!reported) {
                const int before = taken;
                if (!changed.wait_for(guard, stall, [&] { return reported || taken != before; })) {
                    stalledAt = taken;
                    break;
                }
            }
            all = reported;
            guard.unlock();
            gui.exec([window] { window->close(); });
        });
    };
    // The loop ends when the user thread closes the window: at the report,
    // or once the events stop. The watchdog is for a loop that never ends.
    EXPECT_EQ(runWatched(sciter::application::run, std::chrono::seconds(1800)), 0);
    if (user.joinable())
        user.join();
    EXPECT_GT(paused, 0u);
    EXPECT_TRUE(held) << "the GUI thread did not take the input";
    ASSERT_TRUE(all) << "the page took no event for " << stall.count() << " s after the first " << stalledAt;
    ASSERT_EQ(record_.reports.size(), 1u);
    const json r = json::parse(record_.reports[0]);
    EXPECT_EQ(r["taken"], events);
    EXPECT_EQ(r["wrong"], 0) << "out of order";
    EXPECT_EQ(output_->find("input dropped"), nullptr);
    EXPECT_EQ(output_->find("process"), nullptr) << "taken for hung";
}

} // namespace
