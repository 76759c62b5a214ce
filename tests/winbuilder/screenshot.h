// A window as it shows on the screen, read back from the X server for the
// gui tests and written as a PNG to the build folder for anyone to look at.
#ifndef WINBUILDER_TEST_SCREENSHOT_H
#define WINBUILDER_TEST_SCREENSHOT_H

#include <fx.h>
#include <FXPNGImage.h>

#include <algorithm>
#include <string>

class Screenshot {
  public:
    Screenshot(FXApp* app, FXWindow* window, const char* name)
        : image(app, nullptr, IMAGE_KEEP | IMAGE_OWNED, window->getWidth(), window->getHeight()) {
        // Let every widget paint itself first.
        for (int round = 0; round < 3; ++round) {
            app->flush(true);
            app->runWhileEvents();
            app->repaint();
        }
        image.create();
        {
            FXDCWindow dc(&image);
            // The widgets are child windows: copy them too.
            dc.clipChildren(FALSE);
            dc.drawArea(window, 0, 0, window->getWidth(), window->getHeight(), 0, 0);
        }
        image.restore();
        FXFileStream stream;
        std::string path = std::string(WINBUILDER_SCREENSHOTS) + "/" + name;
        if (stream.open(path.c_str(), FXStreamSave))
            image.savePixels(stream);
    }

    FXColor at(FXint x, FXint y) const { return image.getPixel(x, y); }

    // Pixels of this colour inside the widget (window coordinates of its
    // rectangle), as rows and columns of their bounding box.
    struct Extent {
        int count = 0;
        FXint left = 0, top = 0, right = -1, bottom = -1;
        FXint height() const { return bottom - top + 1; }
    };
    Extent find(FXWindow* widget, FXWindow* window, FXColor color) const {
        FXint x0 = 0, y0 = 0;
        widget->getParent()->translateCoordinatesTo(x0, y0, window, widget->getX(), widget->getY());
        Extent extent;
        for (FXint y = 0; y < widget->getHeight(); ++y) {
            for (FXint x = 0; x < widget->getWidth(); ++x) {
                if (at(x0 + x, y0 + y) != color)
                    continue;
                if (extent.count++ == 0) {
                    extent.left = extent.right = x;
                    extent.top = extent.bottom = y;
                }
                extent.left = std::min(extent.left, x);
                extent.right = std::max(extent.right, x);
                extent.bottom = y;
            }
        }
        return extent;
    }

  private:
    FXPNGImage image;
};

#endif
