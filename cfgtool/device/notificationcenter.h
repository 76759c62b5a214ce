// A small publish-and-subscribe queue between threads: posters append
// notifications and release a counting semaphore; the thread that waits on
// the semaphore dispatches everything pending to the observers registered
// under each notification's name.
#pragma once

#include <fx.h>

#include <windows.h>

#include <map>
#include <mutex>
#include <vector>

// What an observer receives.
struct FXNotificationBody {
    int type;
    int data[4];
    FXString text;
};

// One queued notification. `name` is compared by address: poster and
// observer use the same literal text object.
struct FXNotification {
    const char* name;
    FXNotificationBody body;
};

class FXNotificationObserver {
  public:
    virtual ~FXNotificationObserver() {}
    virtual void notify(const char* name, FXNotificationBody* body) = 0;
};

// Calls a member function of its target.
template <class T> class FXNotificationMemberFunctionObserver : public FXNotificationObserver {
  public:
    typedef void (T::*Member)(const char* name, FXNotificationBody* body);
    FXNotificationMemberFunctionObserver(T* target, Member member) : target(target), member(member) {}
    void notify(const char* name, FXNotificationBody* body) override { (target->*member)(name, body); }

  private:
    T* target;
    Member member;
};

class FXNotificationCenter {
  public:
    // Throws FXResourceException when the semaphore cannot be made.
    FXNotificationCenter();
    ~FXNotificationCenter();
    FXNotificationCenter(const FXNotificationCenter&) = delete;
    FXNotificationCenter& operator=(const FXNotificationCenter&) = delete;

    // The centre does not own its observers.
    void addObserver(const char* name, FXNotificationObserver* observer);
    // Unlinks every registration of this observer under the name. An observer
    // removed while a dispatch runs on another thread may still be called by
    // that dispatch once.
    void removeObserver(const char* name, FXNotificationObserver* observer);
    // Queues a copy and releases the semaphore by one. A release past the
    // semaphore's maximum fails without effect: the notification still waits
    // and goes with the next wake-up.
    void post(const char* name, const FXNotificationBody& body);
    // Calls the observers of every pending notification in posting order.
    // The lock is held only to take the pending list and the observer lists,
    // so an observer may post (the notification goes with the next wake-up)
    // and posters never wait for an observer.
    void dispatchPending();
    // The counting semaphore the dispatching thread waits on.
    HANDLE getSemaphore() const { return semaphore; }

    static constexpr LONG kSemaphoreMaximum = 100;

  private:
    std::mutex lock;
    std::map<const char*, std::vector<FXNotificationObserver*>> observers;
    std::vector<FXNotification> pending;
    HANDLE semaphore;
};
