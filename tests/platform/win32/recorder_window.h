// A window of the test's own thread that records every message its procedure
// gets, for the tests of what the system sends and posts to windows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const RecordedMessage& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& os, const RecordedMessage& m) {
    return os << "{0x" << std::hex << m.message << ", " << std::dec << m.wParam << ", 0x" << std::hex
              << m.lParam << std::dec << "}";
}

class RecorderWindow {
  public:
    RecorderWindow() {
        static const ATOM atom = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &RecorderWindow::proc;
            wc.lpszClassName = "YarvoTestRecorder";
            return RegisterClassExA(&wc);
        }();
        EXPECT_NE(atom, 0);
        hwnd_ = CreateWindowExA(0, "YarvoTestRecorder", "recorder", 0, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
        EXPECT_NE(hwnd_, nullptr);
        received().clear();
    }
    ~RecorderWindow() {
        if (hwnd_ != nullptr && IsWindow(hwnd_))
            DestroyWindow(hwnd_);
        received().clear();
    }
    RecorderWindow(const RecorderWindow&) = delete;
    RecorderWindow& operator=(const RecorderWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Retrieves and dispatches what waits for the thread; returns what the
    // procedure got since the last call (WM_CREATE and WM_DESTROY left out).
    std::vector<RecordedMessage> pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        std::vector<RecordedMessage> out;
        out.swap(received());
        return out;
    }

    // What the procedure got so far, without retrieving anything.
    std::vector<RecordedMessage> receivedSoFar() const { return received(); }

  private:
    static std::vector<RecordedMessage>& received() {
        static std::vector<RecordedMessage> r;
        return r;
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_CREATE && message != WM_DESTROY)
            received().push_back({message, wParam, lParam});
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
};
