// The message boxes of the simulated PC: every box a program shows is
// recorded (owner window, text, caption, type, the answer it got) in the
// order of showing, and answered at once: with the next answer a test
// scripted, else with the box's first button (IDOK for MB_OK).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct MessageBoxRecord {
    uint64_t owner = 0; // the owner window's handle, 0 for none
    std::string text;
    std::string caption;
    uint32_t type = 0;
    int answer = 0;
    uint32_t threadId = 0; // the thread that showed it
};

// Queues the answer to the next message box not yet answered (IDYES,
// IDCANCEL, ...), after those already queued.
void scriptMessageBoxAnswer(int answer);
// Records a box and gives its answer: the next scripted one, else
// `defaultAnswer`.
int showMessageBox(MessageBoxRecord record, int defaultAnswer);
std::vector<MessageBoxRecord> messageBoxes();
// Forgets the boxes shown and the answers not yet taken.
void clearMessageBoxes();

} // namespace machine
