// The notification centre: posting order, one wake-up dispatching all that
// is pending, removal, observers that post, the semaphore's limit, and the
// member-function thread the device worker runs on.
#include "memfunthread.h"
#include "notificationcenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "worker_faults.h"

namespace {

// Observers register and posts are made with this one pointer; the name test shows that names are
// matched by address, so an equal string stored elsewhere does not match.
const char* const kCommand = "Command";

class Log : public FXNotificationObserver {
  public:
    explicit Log(std::string tag = "") : tag(std::move(tag)) {}
    // Records each notification as tag, name, type, data[0] and text joined by colons, e.g.
    // "Command:1:0:<Settings/>".
    void notify(const char* name, FXNotificationBody* body) override {
        seen.push_back(tag + name + ":" + std::to_string(body->type) + ":" + std::to_string(body->data[0]) +
                       ":" + body->text.text());
    }
    std::string tag;
    std::vector<std::string> seen;
};

// Puts data0 in data[0] and zeroes the other three slots.
FXNotificationBody body(int type, int data0 = 0, const char* text = "") {
    return {type, {data0, 0, 0, 0}, text};
}

// Takes one count from the centre's semaphore without blocking; a true result means a wake-up was
// pending, and that count is consumed.
bool woken(const FXNotificationCenter& centre) {
    return WaitForSingleObject(centre.getSemaphore(), 0) == WAIT_OBJECT_0;
}

TEST(NotificationCenter, ThreePostsBeforeAWakeUpAreDispatchedInOrderOnce) {
    FXNotificationCenter centre;
    Log log;
    centre.addObserver(kCommand, &log);
    // Each post raises the semaphore once, so three counts are pending. The first dispatch
    // delivers all three bodies, and the other two counts find nothing.
    centre.post(kCommand, body(1, 0, "<Settings/>"));
    centre.post(kCommand, body(0));
    centre.post(kCommand, body(2, 1));
    ASSERT_TRUE(woken(centre));
    centre.dispatchPending();
    EXPECT_EQ(log.seen,
              (std::vector<std::string>{"Command:1:0:<Settings/>", "Command:0:0:", "Command:2:1:"}));
    // The two later wake-ups find nothing.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(woken(centre));
        centre.dispatchPending();
    }
    EXPECT_EQ(log.seen.size(), 3u);
    EXPECT_FALSE(woken(centre));
}

TEST(NotificationCenter, NamesAreComparedByAddressAndObserversRunInRegistrationOrder) {
    FXNotificationCenter centre;
    Log first("first "), second("second ");
    centre.addObserver(kCommand, &first);
    centre.addObserver(kCommand, &second);
    std::string sameText = "Command"; // equal text, another object
    // The post under the other address reaches neither observer; only body 6 arrives.
    centre.post(sameText.c_str(), body(5));
    centre.post(kCommand, body(6));
    centre.dispatchPending();
    EXPECT_EQ(first.seen, std::vector<std::string>{"first Command:6:0:"});
    EXPECT_EQ(second.seen, std::vector<std::string>{"second Command:6:0:"});
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAndOthersStay) {
    FXNotificationCenter centre;
    Log kept("kept "), removed("removed ");
    centre.addObserver(kCommand, &removed);
    centre.addObserver(kCommand, &kept);
    centre.addObserver(kCommand, &removed); // registered twice: both go
    // Both registrations of the same observer are removed by this single call.
    centre.removeObserver(kCommand, &removed);
    centre.removeObserver("Other", &kept); // an unknown name changes nothing
    centre.post(kCommand, body(0));
    centre.dispatchPending();
    EXPECT_TRUE(removed.seen.empty());
    EXPECT_EQ(kept.seen.size(), 1u);
}

// Posts once more from inside its notify.
class Reposter : public FXNotificationObserver {
  public:
    explicit Reposter(FXNotificationCenter& centre) : centre(centre) {}
    void notify(const char*, FXNotificationBody* body) override {
        types.push_back(body->type);
        // Each notify posts the next type until type 3, so types 0 to 3 take one wake-up each. The
        // ::body call reaches the helper function, which the parameter named body hides.
        if (body->type < 3)
            centre.post(kCommand, ::body(body->type + 1));
    }
    FXNotificationCenter& centre;
    std::vector<int> types;
};

TEST(NotificationCenter, ObserverMayPostAndItsPostGoesWithTheNextWakeUp) {
    FXNotificationCenter centre;
    Reposter observer(centre);
    centre.addObserver(kCommand, &observer);
    centre.post(kCommand, body(0));
    // On a thread of its own, so that an observer called under the lock
    // fails the test instead of hanging it.
    auto dispatch = [&centre] {
        return std::async(std::launch::async, [&centre] {
            EXPECT_TRUE(woken(centre));
            centre.dispatchPending();
        });
    };
    for (int round = 0; round < 4; ++round) {
        auto done = dispatch();
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "dispatch did not return: the observer's post waits for the dispatch";
            // A hung dispatch thread would block the future's destructor as well, so the process
            // exits here instead of hanging.
            std::quick_exit(1);
        }
        EXPECT_EQ(observer.types.size(), size_t(round + 1));
    }
    EXPECT_EQ(observer.types, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(woken(centre));
}

TEST(NotificationCenter, PostsPastTheSemaphoreMaximumStillGoWithTheNextWakeUp) {
    FXNotificationCenter centre;
    Log log;
    centre.addObserver(kCommand, &log);
    // With a maximum of 100, i runs from 0 to 104, so the last body carries data[0] 104.
    for (int i = 0; i < FXNotificationCenter::kSemaphoreMaximum + 5; ++i)
        centre.post(kCommand, body(0, i));
    ASSERT_TRUE(woken(centre));
    centre.dispatchPending();
    ASSERT_EQ(log.seen.size(), size_t(FXNotificationCenter::kSemaphoreMaximum + 5));
    EXPECT_EQ(log.seen.back(), "Command:0:104:");
    // The count stopped at the maximum: 99 more wake-ups, then none.
    int wakeUps = 0;
    while (woken(centre))
        ++wakeUps;
    // The first woken() above consumed one count of the capped total, which leaves
    // kSemaphoreMaximum - 1.
    EXPECT_EQ(wakeUps, FXNotificationCenter::kSemaphoreMaximum - 1);
}

TEST(NotificationCenter, SemaphoreThatCannotBeMadeThrowsResourceException) {
    // The next semaphore creation fails, so the constructor must throw; FAIL is reached only if it
    // does not.
    workerfaults::failNextSemaphore();
    try {
        FXNotificationCenter centre;
        FAIL() << "no exception";
    } catch (const FXResourceException& e) {
        EXPECT_STREQ(e.what(), "create notificationcenter semaphhore failed");
    }
}

class Target {
  public:
    // Records the thread it ran on and returns 42, which join hands back as the thread's exit
    // code.
    int routine() {
        ranOn = std::this_thread::get_id();
        return 42;
    }
    std::thread::id ranOn;
};

TEST(MemFunThread, RunsTheMemberOnItsOwnThreadAndReturnsItsResult) {
    Target target;
    FXMemFunThread<Target> thread(&target, &Target::routine);
    ASSERT_TRUE(thread.start());
    FXint code = 0;
    ASSERT_TRUE(thread.join(code));
    EXPECT_EQ(code, 42);
    // A thread id that differs from the test thread's and is not the default id shows that routine
    // ran, and on a thread of its own.
    EXPECT_NE(target.ranOn, std::this_thread::get_id());
    EXPECT_NE(target.ranOn, std::thread::id());
}

} // namespace
