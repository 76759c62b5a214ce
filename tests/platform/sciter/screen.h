// The screen as the X server shows it, and a user's pointer through XTest.
// The X headers stay in screen.cpp (their macros clash with other headers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScreenView {
  public:
    ScreenView();
    ~ScreenView();
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Reads the area of the root window.
    void grab(int left, int top, int width, int height);
    // Grabs the area again and again until `shown` (which reads it with at())
    // holds, for at most 5 s; false when it never did. The server draws when
    // it draws: a test waits for it and never asserts a time.
    bool waitFor(int left, int top, int width, int height, const std::function<bool()>& shown);
    // 0xRRGGBB of (x, y) of the area grabbed last.
    uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Writes the area grabbed last as a PNG.
    void save(const std::string& path) const;
    // Moves the pointer to (x, y) of the screen and clicks the left button.
    void click(int x, int y);
    // A user's hand, each step sent to the server at once: button `n`
    // pressed or let go where the pointer is (4 and 5 are wheel notches), the
    // key of an X keysym name ("a", "Return") pressed and let go.
    void button(unsigned n, bool down);
    void tap(const char* keysym);
    // `count` taps of the key, sent at once.
    void taps(const char* keysym, int count);
    // As a window manager does when the user clicks a window's close
    // button: the top-level window at (x, y) of the screen is asked to close
    // (WM_DELETE_WINDOW).
    void closeAt(int x, int y);
    // As a window manager does for the window the user picks: the keyboard
    // to the top-level window at (x, y) of the screen.
    void focusAt(int x, int y);

  private:
    void* display_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};
