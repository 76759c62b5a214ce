#include "notificationcenter.h"

#include <algorithm>
#include <utility>

// The semaphore's count starts at zero, so a waiter blocks until the first post, and the count can
// rise to kSemaphoreMaximum.
FXNotificationCenter::FXNotificationCenter()
    : semaphore(CreateSemaphoreA(nullptr, 0, kSemaphoreMaximum, nullptr)) {
    if (semaphore == nullptr)
        throw FXResourceException("create notificationcenter semaphhore failed");
}

FXNotificationCenter::~FXNotificationCenter() {
    CloseHandle(semaphore);
}

void FXNotificationCenter::addObserver(const char* name, FXNotificationObserver* observer) {
    std::lock_guard<std::mutex> guard(lock);
    // A name seen for the first time gets an empty list. Adding the same observer twice makes it
    // called twice for each notification until removeObserver drops both entries.
    observers[name].push_back(observer);
}

void FXNotificationCenter::removeObserver(const char* name, FXNotificationObserver* observer) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = observers.find(name);
    if (found == observers.end())
        return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    // An emptied list is erased, so dispatchPending finds no entry for that name.
    if (list.empty())
        observers.erase(found);
}

void FXNotificationCenter::post(const char* name, const FXNotificationBody& body) {
    {
        std::lock_guard<std::mutex> guard(lock);
        pending.push_back(FXNotification{name, body});
    }
    // The release comes after the push and after the lock is let go, so the woken thread finds the
    // notification already queued.
    ReleaseSemaphore(semaphore, 1, nullptr);
}

void FXNotificationCenter::dispatchPending() {
    struct Delivery {
        FXNotification notification;
        std::vector<FXNotificationObserver*> observers;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard<std::mutex> guard(lock);
        deliveries.reserve(pending.size());
        // Notifications whose name has no observer are dropped when pending is cleared. Each
        // observer list is copied, so adding or removing registrations during the calls does not
        // touch the vectors being walked.
        for (FXNotification& n : pending) {
            auto found = observers.find(n.name);
            if (found != observers.end())
                deliveries.push_back(Delivery{std::move(n), found->second});
        }
        pending.clear();
    }
    for (Delivery& d : deliveries)
        for (FXNotificationObserver* observer : d.observers)
            observer->notify(d.notification.name, &d.notification.body);
}
