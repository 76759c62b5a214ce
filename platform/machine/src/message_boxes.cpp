/*
 * Records message boxes instead of showing them, and answers each box from a queue of scripted
 * answers or, when the queue is empty, with the caller's default. One mutex guards both lists, and
 * messageBoxes returns a copy of the records.
 */
#include "machine/message_boxes.h"

#include <deque>
#include <mutex>
#include <utility>

namespace machine {
namespace {

struct Boxes {
    std::mutex mutex;
    std::vector<MessageBoxRecord> shown;
    std::deque<int> answers;
};

Boxes& boxes() {
    static Boxes* b = new Boxes;
    return *b;
}

} // namespace

void scriptMessageBoxAnswer(int answer) {
    Boxes& b = boxes();
    std::lock_guard<std::mutex> guard(b.mutex);
    b.answers.push_back(answer);
}

// Scripted answers are used first in, first out, one per box.
int showMessageBox(MessageBoxRecord record, int defaultAnswer) {
    Boxes& b = boxes();
    std::lock_guard<std::mutex> guard(b.mutex);
    record.answer = defaultAnswer;
    if (!b.answers.empty()) {
        record.answer = b.answers.front();
        b.answers.pop_front();
    }
    b.shown.push_back(std::move(record));
    return b.shown.back().answer;
}

std::vector<MessageBoxRecord> messageBoxes() {
    Boxes& b = boxes();
    std::lock_guard<std::mutex> guard(b.mutex);
    return b.shown;
}

void clearMessageBoxes() {
    Boxes& b = boxes();
    std::lock_guard<std::mutex> guard(b.mutex);
    b.shown.clear();
    b.answers.clear();
}

} // namespace machine
