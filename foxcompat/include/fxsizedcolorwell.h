/*
 * A colour well whose well size can be set, as FOX 1.7's can; FOX 1.6 draws
 * every well 19 pixels square.
 *
 * It has no FOX metaclass of its own: to FOX (class name, message map,
 * isMemberOf) it is an FXColorWell, which is what it shows and does.
 */
#ifndef FXSIZEDCOLORWELL_H
#define FXSIZEDCOLORWELL_H

#include <fx.h>

class FXSizedColorWell : public FXColorWell {
  public:
    FXSizedColorWell(FXComposite* parent, FXColor color = 0, FXObject* target = nullptr,
                     FXSelector selector = 0, FXuint options = COLORWELL_NORMAL, FXint x = 0, FXint y = 0,
                     FXint width = 0, FXint height = 0, FXint padLeft = DEFAULT_PAD,
                     FXint padRight = DEFAULT_PAD, FXint padTop = DEFAULT_PAD, FXint padBottom = DEFAULT_PAD);

    /// FOX 1.6's own well size, in pixels.
    static const FXint defaultWellSize = 19;

    /// Sets the well's size in pixels (at least 3) and re-lays it out.
    void setWellSize(FXint size);
    FXint getWellSize() const { return wellSize; }

    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;

  private:
    FXint wellSize;
};

#endif
