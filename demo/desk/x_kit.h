// What the desk's windows share of Xlib: one connection (used only on the
// desk's thread), its screen and visual, colours as pixels, the server's
// "fixed" font for text, and a few drawing calls.
#pragma once

#include "box.h"
#include "icon_image.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace desk {

class XKit {
  public:
    explicit XKit(::Display* display);
    ~XKit();
    XKit(const XKit&) = delete;
    XKit& operator=(const XKit&) = delete;

    ::Display* display() const { return display_; }
    Window root() const { return root_; }
    Visual* visual() const { return visual_; }
    int depth() const { return depth_; }
    int screenWidth() const;
    int screenHeight() const;
    Atom atom(const char* name) const;

    // The pixel of a 0xRRGGBB colour.
    unsigned long pixel(uint32_t rgb);

    void fill(Drawable d, int x, int y, int width, int height, uint32_t rgb);
    // A one-pixel outline inside the rectangle.
    void outline(Drawable d, int x, int y, int width, int height, uint32_t rgb);
    void line(Drawable d, int x0, int y0, int x1, int y1, uint32_t rgb);
    // Text on a baseline; characters outside printable ASCII show as '?'.
    void text(Drawable d, int x, int baseline, const std::string& text, uint32_t rgb);
    int textWidth(const std::string& text) const;
    int lineHeight() const;
    int ascent() const;
    // The image over a background of one colour, blended by its alpha.
    void image(Drawable d, int x, int y, const IconImage& image, uint32_t background);
    // The top left `width` x `height` of one drawable onto another's.
    void copy(Drawable from, Drawable to, int width, int height);
    // Draws into a pixmap the window's size, then puts it on the window at
    // once, so that nothing flickers.
    void paintBuffered(Window window, int width, int height, const std::function<void(Pixmap)>& draw);

    // A top-level window of the desk's, with its title (WM_NAME and
    // _NET_WM_NAME) and class; override-redirect windows are placed by the
    // desk alone, the others are a window manager's to decorate.
    Window createTopLevel(const Box& where, const char* title, bool overrideRedirect, long events);
    void setTitle(Window window, const std::string& title);

    // Whether a window manager runs (it names its window on the root).
    bool windowManagerRuns() const;

    // An X error on the desk's connection never reaches the program's
    // toolkits: it is logged and the call that caused it fails. While a
    // QuietErrors lives, errors of requests about other clients' windows,
    // which may go away at any time, are not logged.
    class QuietErrors {
      public:
        QuietErrors();
        ~QuietErrors();
    };

  private:
    static std::string printable(const std::string& text);
    ::Display* display_;
    int screen_;
    Window root_;
    Visual* visual_;
    int depth_;
    Colormap colormap_;
    GC gc_;
    XFontStruct* font_ = nullptr;
    std::map<uint32_t, unsigned long> pixels_;
};

} // namespace desk
