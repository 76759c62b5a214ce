// An event handle as an input source of a FOX application, as a main window
// registers its wake-up event: a set event reaches the target as SEL_IO_READ
// on the FOX thread, once when the handler resets it, again at the next set,
// and never after removeInput. The event is set by another thread, or by
// another process of the machine as a second instance of a program does.
#include "peer.h"

#include <windows.h>

#include <fxmessagechannel.h>
#include <standin/event_input.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "support/fox_thread.h"

namespace {

enum : FXushort { ID_WAKE = 77, ID_PROBE, ID_REMOVE };

// The application's side: each wake-up is counted and resets the event;
// a probe tells the test that the loop went round; ID_REMOVE removes the input.
class WakeTarget : public FXObject {
  public:
    WakeTarget(HANDLE event, int fd) : event_(event), fd_(fd) {}

    long handle(FXObject*, FXSelector sel, void*) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (FXSELTYPE(sel) == SEL_IO_READ && FXSELID(sel) == ID_WAKE) {
            ++wakeups_;
            onFoxThread_ =
                onFoxThread_ && std::this_thread::get_id() == testsupport::FoxProcessThread::instance().id();
            ResetEvent(event_);
        } else if (FXSELID(sel) == ID_PROBE) {
            ++probes_;
        } else if (FXSELID(sel) == ID_REMOVE) {
            FXApp::instance()->removeInput(fd_, INPUT_READ);
        }
        cv_.notify_all();
        return 1;
    }

    bool waitWakeups(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return wakeups_ >= count; });
    }
    int wakeups() {
        std::lock_guard<std::mutex> guard(mutex_);
        return wakeups_;
    }
    bool onFoxThread() {
        std::lock_guard<std::mutex> guard(mutex_);
        return onFoxThread_;
    }

    // Lets the loop go round twice: a descriptor still readable would have
    // been served meanwhile.
    void goRound(FXMessageChannel* channel) {
        for (int i = 0; i < 2; ++i) {
            std::unique_lock<std::mutex> lock(mutex_);
            const int seen = probes_;
            lock.unlock();
            ASSERT_TRUE(channel->message(this, FXSEL(SEL_COMMAND, ID_PROBE)));
            lock.lock();
            ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return probes_ > seen; }));
        }
    }

  private:
    HANDLE event_;
    int fd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int wakeups_ = 0;
    int probes_ = 0;
    bool onFoxThread_ = true;
};

struct Setter {
    const char* label;
    const char* name; // of the event, null for an unnamed one
    void (*set)(HANDLE event, const char* name);
};

const Setter kSetters[] = {
    {"AnotherThread", nullptr,
     [](HANDLE event, const char*) { std::thread([event] { SetEvent(event); }).join(); }},
    {"AnotherProcess", "yarvo-fox-wakeup",
     [](HANDLE, const char* name) { ASSERT_EQ(runPeer(std::string("set-event ") + name).exitCode, 0); }},
};

void PrintTo(const Setter& setter, std::ostream* out) {
    *out << setter.label;
}

class FoxEventInput : public ::testing::TestWithParam<Setter> {};

TEST_P(FoxEventInput, EachSetWakesTheTargetOnceUntilTheInputIsRemoved) {
    const Setter& setter = GetParam();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, setter.name);
    ASSERT_NE(event, nullptr);
    const int fd = standin::eventInputDescriptor(event);
    ASSERT_GE(fd, 0);
    WakeTarget target(event, fd);
    FXMessageChannel* channel = nullptr;
    testsupport::FoxThread fox(
        [&](FXApp* app) {
            channel = new FXMessageChannel(app);
            app->addInput(fd, INPUT_READ, &target, ID_WAKE);
        },
        [&](FXApp* app) {
            app->removeInput(fd, INPUT_READ);
            delete channel;
        });

    target.goRound(channel);
    EXPECT_EQ(target.wakeups(), 0) << "nothing before the event is set";
    for (int set = 1; set <= 2; ++set) {
        setter.set(event, setter.name);
        ASSERT_TRUE(target.waitWakeups(set)) << "set " << set;
        target.goRound(channel);
        EXPECT_EQ(target.wakeups(), set) << "no second wake-up after the handler's reset";
    }
    EXPECT_TRUE(target.onFoxThread());

    ASSERT_TRUE(channel->message(&target, FXSEL(SEL_COMMAND, ID_REMOVE)));
    target.goRound(channel);
    setter.set(event, setter.name);
    pollfd input{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&input, 1, 10000), 1) << "the set event's descriptor stays readable: nothing served it";
    target.goRound(channel);
    EXPECT_EQ(target.wakeups(), 2) << "removed inputs are not served";

    fox.stop();
    CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Setters, FoxEventInput, ::testing::ValuesIn(kSetters),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
