/*
 * FOX 1.7's message channel, on FOX 1.6.
 *
 * Any thread may post a message (target, selector, a copy of its data); the
 * messages reach their targets on the thread that runs the application's
 * event loop, in the order they were posted. A post never waits for that
 * thread: it appends to a queue under a short lock and, when the queue was
 * empty, writes one byte into a pipe that the channel has registered with
 * FXApp::addInput, which wakes the loop.
 *
 * Beyond FOX 1.7: coalesce() posts a message that stands for a state rather
 * than an event (a pressure value): while an earlier message to the same
 * target with the same selector still waits, that one is dropped and the new
 * one is queued at the end. So a lagging event loop gets the latest value,
 * and the queue holds at most one such message per target and selector.
 *
 * The channel is made and deleted on the event loop's thread; messages still
 * waiting when it is deleted are dropped.
 */
#ifndef FXMESSAGECHANNEL_H
#define FXMESSAGECHANNEL_H

#include <fx.h>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class FXMessageChannel : public FXObject {
    FXDECLARE(FXMessageChannel)
  public:
    enum { ID_IO_READ = 1, ID_LAST };

    /// Registers the channel's wake-up input with the application.
    explicit FXMessageChannel(FXApp* app);
    /// Removes the input; drops the messages still waiting.
    virtual ~FXMessageChannel();

    /// Posts `sel` with a copy of `size` bytes of `data` to `tgt`: false (and
    /// nothing posted) without a target, with a negative size, or with a size
    /// but no data. The target's handler receives a pointer to the copy, or
    /// null when size is 0.
    FXbool message(FXObject* tgt, FXSelector sel, const void* data = NULL, FXint size = 0);

    /// As message(), dropping an undelivered earlier message to the same
    /// target with the same selector.
    FXbool coalesce(FXObject* tgt, FXSelector sel, const void* data = NULL, FXint size = 0);

    /// Messages waiting now (for tests and benchmarks).
    FXint pending() const;

    /// The application this channel delivers on.
    FXApp* getApp() const { return app; }

    long onIORead(FXObject*, FXSelector, void*);

  protected:
    FXMessageChannel();

  private:
    struct Message {
        FXObject* target;
        FXSelector selector;
        std::vector<uint8_t> data;
        bool coalescing;
    };
    using Key = std::pair<FXObject*, FXSelector>;

    FXbool post(FXObject* tgt, FXSelector sel, const void* data, FXint size, bool coalescing);
    void wake();

    FXApp* app;
    int fds[2];
    mutable std::mutex lock;
    std::list<Message> queue;
    // The waiting coalescing message of each target and selector.
    std::map<Key, std::list<Message>::iterator> latest;
    bool signalled; // a byte waits in the pipe

    FXMessageChannel(const FXMessageChannel&) = delete;
    FXMessageChannel& operator=(const FXMessageChannel&) = delete;
};

#endif
