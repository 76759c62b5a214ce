// Another program on the X display, as the shell is beside the configuration
// tool: a shown window of its own, and the pointer grab the server gives it
// for a click there. The X headers stay in other_client.cpp.
#pragma once

class OtherClient {
  public:
    // Opens the display named by DISPLAY and shows a window at the place.
    OtherClient(int x, int y, int width, int height);
    ~OtherClient();
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The pointer to the middle of the window, through XTest.
    void pointAtWindow();
    // The window takes the pointer and lets go of it, as for a click on it,
    // at a time later than every event the server had made before the call;
    // false when the server refused the grab.
    bool grabAndLetGo();

  private:
    unsigned long serverTime();

    void* display_ = nullptr;
    unsigned long window_ = 0;
    int x_, y_, width_, height_;
};
