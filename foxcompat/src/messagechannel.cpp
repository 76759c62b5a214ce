#include "fxmessagechannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

FXDEFMAP(FXMessageChannel)
FXMessageChannelMap[] = {
    FXMAPFUNC(SEL_IO_READ, FXMessageChannel::ID_IO_READ, FXMessageChannel::onIORead),
};

FXIMPLEMENT(FXMessageChannel, FXObject, FXMessageChannelMap, ARRAYNUMBER(FXMessageChannelMap))

FXMessageChannel::FXMessageChannel() : app(NULL), fds{-1, -1}, signalled(false) {}

FXMessageChannel::FXMessageChannel(FXApp* a) : app(a), fds{-1, -1}, signalled(false) {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw FXResourceException("unable to create message channel");
    app->addInput(fds[0], INPUT_READ, this, ID_IO_READ);
}

FXMessageChannel::~FXMessageChannel() {
    if (app != NULL && fds[0] >= 0)
        app->removeInput(fds[0], INPUT_READ);
    if (fds[0] >= 0)
        close(fds[0]);
    if (fds[1] >= 0)
        close(fds[1]);
}

FXbool FXMessageChannel::message(FXObject* tgt, FXSelector sel, const void* data, FXint size) {
    return post(tgt, sel, data, size, false);
}

FXbool FXMessageChannel::coalesce(FXObject* tgt, FXSelector sel, const void* data, FXint size) {
    return post(tgt, sel, data, size, true);
}

FXint FXMessageChannel::pending() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<FXint>(queue.size());
}

FXbool FXMessageChannel::post(FXObject* tgt, FXSelector sel, const void* data, FXint size, bool coalescing) {
    if (tgt == NULL || size < 0 || (size > 0 && data == NULL) || fds[1] < 0)
        return false;
    // The copy is made before the lock is taken.
    Message m{tgt, sel, std::vector<uint8_t>(), coalescing};
    if (size > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m.data.assign(bytes, bytes + size);
    }
    std::lock_guard<std::mutex> guard(lock);
    if (coalescing) {
        const Key key(tgt, sel);
        auto found = latest.find(key);
        if (found != latest.end()) {
            queue.erase(found->second);
            latest.erase(found);
        }
        latest.emplace(key, queue.insert(queue.end(), std::move(m)));
    } else {
        queue.push_back(std::move(m));
    }
    wake();
    return true;
}

// Called with the lock held.
void FXMessageChannel::wake() {
    if (signalled)
        return;
    // The pipe holds at most this one byte, so the write never blocks or fails
    // for want of room.
    const char byte = 1;
    ssize_t written;
    do {
        written = write(fds[1], &byte, 1);
    } while (written < 0 && errno == EINTR);
    signalled = written == 1;
}

long FXMessageChannel::onIORead(FXObject*, FXSelector, void*) {
    // Delivers what waits now, one message at a time: a handler may run a
    // nested event loop, which then goes on with the next message, so the
    // order holds. Messages posted meanwhile wait for the next wake-up, so a
    // busy poster cannot keep the loop here.
    size_t budget;
    {
        std::lock_guard<std::mutex> guard(lock);
        budget = queue.size();
    }
    for (;;) {
        Message m;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.empty()) {
                char bytes[16];
                while (read(fds[0], bytes, sizeof bytes) > 0) {
                }
                signalled = false;
                return 1;
            }
            if (budget == 0)
                return 1; // the byte stays in the pipe: the loop comes back
            --budget;
            m = std::move(queue.front());
            if (m.coalescing)
                latest.erase(Key(m.target, m.selector));
            queue.pop_front();
        }
        m.target->handle(this, m.selector, m.data.empty() ? NULL : m.data.data());
    }
}
