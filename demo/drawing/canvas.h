// The drawing program's window on the X display: a white canvas that keeps
// what was drawn on it, and right of it a status panel with a few lines of
// text and a Clear button. Plain Xlib on a connection of its own, used by one thread only.
// The X headers stay in canvas.cpp (their macros clash with the Win32 ones).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace drawing {

class Canvas {
  public:
    // What the person did in the window.
    enum class Action {
        Activate, // clicked it, or a window manager gave it the keyboard
        Clear,    // the C key or the Clear button
        Close,    // the window manager's close button
    };

    // Opens the display named by DISPLAY and shows the window at (x, y) of
    // the screen, its canvas `width` x `height` pixels left of the status
    // panel (`panelWidth` pixels wide). Null without a display.
    static std::unique_ptr<Canvas> open(const char* title, int x, int y, int width, int height,
                                        int panelWidth);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The connection's descriptor, readable when events may be waiting.
    int descriptor() const;
    // Handles every event the server has sent, and tells what the person did.
    void handleEvents(const std::function<void(Action)>& onAction);

    // A segment in canvas pixels with round ends, `width0` pixels wide at
    // its start and `width1` at its end, widening or narrowing evenly in
    // between; a segment of one point is a dot.
    void drawSegment(int x0, int y0, int width0, int x1, int y1, int width1);
    void clear();
    // The panel's text, its lines separated by '\n'.
    void setStatus(const std::string& text);

  private:
    struct X;
    explicit Canvas(std::unique_ptr<X> x);
    void paintStatus();
    void paintCanvas(int x, int y, int width, int height);
    void fillDot(int x, int y, int width);
    std::unique_ptr<X> x_;
    std::string status_;
};

} // namespace drawing
