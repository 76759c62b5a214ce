// Shared scaffolding of the white-box Wintab tests: the library's sources are
// linked into the test, so tests reach its records through the handles.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/desktop.h"
#include "support/display.h"
#include "wintab_private.h"

namespace wintab_test {

// Waits, in real time, until `done` holds; false when it did not within `ms`.
bool eventually(const std::function<bool()>& done, int ms = 5000);

// Loads the library's state once per process, as the loader would.
void attachLibrary();

// A window of the test thread whose posted messages can be read back.
class MessageWindow {
  public:
    MessageWindow();
    ~MessageWindow();
    HWND hwnd() const { return hwnd_; }
    // Every message posted to the window so far, oldest first.
    std::vector<MSG> drain();

  private:
    HWND hwnd_ = nullptr;
};

// A LOGCONTEXTW like the default system context of a 1920x1080 desktop.
LOGCONTEXTW systemContext(const wchar_t* name = L"test");

inline wtctx* ctxOf(HCTX h) {
    return reinterpret_cast<wtctx*>(h);
}

// Queues one packet the way the producer does: the head of the free list
// goes to the tail of the pending list.
fullpkt* queuePacket(HCTX h, DWORD serial, DWORD x = 0, DWORD y = 0, DWORD pressure = 0);

// The TargetDisplay value; a null value deletes it.
void setTargetDisplay(const char* value, DWORD length = 0);

using testsupport::display;

class WintabTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<HCTX> opened_;
    HCTX open(const LOGCONTEXTW& lc, HWND owner = nullptr, BOOL enable = TRUE);
};

} // namespace wintab_test
