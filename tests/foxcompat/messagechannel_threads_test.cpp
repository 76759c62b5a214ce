// The message channel on a FOX thread of the test's own: posts from other
// threads arrive on the FOX thread in order with their data copied, a post
// never waits for a lagging loop, coalesced messages keep only the latest
// value, and bad arguments are refused.
#include <fxmessagechannel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/fox_thread.h"

namespace {

struct Received {
    std::thread::id thread;
    FXushort id;
    std::vector<uint8_t> data;
    bool dataWasNull;
};

// Records every message it gets; a message with id kBlock makes the FOX
// thread wait until the test opens the gate.
class Recorder : public FXObject {
  public:
    static constexpr FXushort kBlock = 999;

    long handle(FXObject*, FXSelector sel, void* ptr) override {
        if (FXSELID(sel) == kBlock) {
            std::unique_lock<std::mutex> lock(mutex_);
            blocked_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            return 1;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        Received r{std::this_thread::get_id(), FXSELID(sel), {}, ptr == nullptr};
        if (FXSELID(sel) < 1000 && ptr != nullptr)
            r.data.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + 4);
        received_.push_back(r);
        cv_.notify_all();
        return 1;
    }
    void waitBlocked() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return blocked_; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    std::vector<Received> waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return received_.size() >= count; });
        return received_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool blocked_ = false;
    bool open_ = false;
    std::vector<Received> received_;
};

uint32_t valueOf(const Received& r) {
    uint32_t v = 0;
    std::memcpy(&v, r.data.data(), sizeof v);
    return v;
}

class MessageChannelThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        fox = std::make_unique<testsupport::FoxThread>(
            [this](FXApp* app) { channel = new FXMessageChannel(app); }, [this](FXApp*) { delete channel; });
    }
    void TearDown() override {
        recorder.open();
        fox.reset();
    }
    Recorder recorder;
    FXMessageChannel* channel = nullptr;
    std::unique_ptr<testsupport::FoxThread> fox;
};

TEST_F(MessageChannelThreads, PostsFromThreadsArriveOnTheFoxThreadInOrderWithCopiedData) {
    constexpr int kThreads = 4;
    constexpr uint32_t kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([this, t] {
            for (uint32_t i = 0; i < kEach; ++i) {
                uint32_t value = i;
                ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, 100 + t), &value, sizeof value));
                value = 0xDEADBEEF; // the channel holds its own copy
            }
        });
    }
    for (auto& p : posters)
        p.join();
    const auto got = recorder.waitFor(kThreads * kEach);
    ASSERT_EQ(got.size(), size_t(kThreads * kEach));
    uint32_t next[kThreads] = {};
    for (const auto& r : got) {
        EXPECT_EQ(r.thread, fox->id());
        const int t = r.id - 100;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(valueOf(r), next[t]++) << "poster " << t;
    }
}

TEST_F(MessageChannelThreads, MessageWithoutDataArrivesWithNullPointer) {
    EXPECT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, 62)));
    const auto got = recorder.waitFor(1);
    EXPECT_EQ(got[0].id, 62);
    EXPECT_TRUE(got[0].dataWasNull);
}

TEST_F(MessageChannelThreads, PostNeverWaitsForALaggingLoop) {
    ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, Recorder::kBlock)));
    recorder.waitBlocked();
    // The FOX thread is stuck in a handler: far more posts than a pipe holds
    // return at once.
    constexpr uint32_t kPosts = 200000;
    for (uint32_t i = 0; i < kPosts; ++i)
        ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, 1), &i, sizeof i));
    EXPECT_EQ(channel->pending(), FXint(kPosts));
    recorder.open();
    const auto got = recorder.waitFor(kPosts);
    for (uint32_t i = 0; i < kPosts; ++i)
        ASSERT_EQ(valueOf(got[i]), i);
}

TEST_F(MessageChannelThreads, CoalescedMessagesKeepOnlyTheLatestValueInPostingOrder) {
    ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, Recorder::kBlock)));
    recorder.waitBlocked();
    // Pressure values (id 65) interleaved with events (id 64), while the loop lags.
    for (uint32_t i = 1; i <= 1000; ++i) {
        if (i % 100 == 0) {
            ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, 64), &i, sizeof i));
        }
        ASSERT_TRUE(channel->coalesce(&recorder, FXSEL(SEL_COMMAND, 65), &i, sizeof i));
    }
    // Another target's pressure is kept apart.
    Recorder other;
    uint32_t seven = 7;
    ASSERT_TRUE(channel->coalesce(&other, FXSEL(SEL_COMMAND, 65), &seven, sizeof seven));
    EXPECT_EQ(channel->pending(), 12);
    recorder.open();
    const auto got = recorder.waitFor(11);
    ASSERT_EQ(got.size(), 11u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(got[k].id, 64);
        EXPECT_EQ(valueOf(got[k]), uint32_t(100 * (k + 1)));
    }
    // The last pressure was posted after the event of 1000, so it comes last.
    EXPECT_EQ(got[10].id, 65);
    EXPECT_EQ(valueOf(got[10]), 1000u);
    EXPECT_EQ(valueOf(other.waitFor(1)[0]), 7u);

    // Once delivered, the next pressure is queued afresh.
    uint32_t again = 5;
    ASSERT_TRUE(channel->coalesce(&recorder, FXSEL(SEL_COMMAND, 65), &again, sizeof again));
    EXPECT_EQ(valueOf(recorder.waitFor(12)[11]), 5u);
}

TEST_F(MessageChannelThreads, BadArgumentsAreRefused) {
    uint32_t value = 1;
    struct Case {
        FXObject* target;
        const void* data;
        FXint size;
    } cases[] = {
        {nullptr, &value, 4},
        {&recorder, &value, -1},
        {&recorder, nullptr, 4},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(channel->message(c.target, FXSEL(SEL_COMMAND, 1), c.data, c.size));
        EXPECT_FALSE(channel->coalesce(c.target, FXSEL(SEL_COMMAND, 1), c.data, c.size));
    }
    EXPECT_EQ(channel->pending(), 0);
}

TEST(MessageChannelLifetime, DeletedChannelDropsWaitingMessages) {
    Recorder recorder;
    FXMessageChannel* channel = nullptr;
    {
        testsupport::FoxThread fox([&](FXApp* app) { channel = new FXMessageChannel(app); });
        ASSERT_TRUE(channel->message(&recorder, FXSEL(SEL_COMMAND, Recorder::kBlock)));
        recorder.waitBlocked();
        uint32_t value = 3;
        channel->message(&recorder, FXSEL(SEL_COMMAND, 1), &value, sizeof value);
        recorder.open();
        fox.stop();
    }
    // The loop ended; whatever still waits goes with the channel.
    delete channel;
    SUCCEED();
}

} // namespace
