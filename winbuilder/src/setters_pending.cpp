// Placeholder bodies for the class property setters, so that the library
// links while the setters are written elsewhere. Every setter here does
// nothing. This file goes away when the real setters arrive.
#include "fxwindowbuilder.h"

void FXWindowBuilder::setWindowRect(FXWindow*, const FXString&) {}
void FXWindowBuilder::setWindowProperty(FXWindow*, const FXString&, const FXString&) {}
void FXWindowBuilder::setFrameProperty(FXFrame*, const FXString&, const FXString&) {}
void FXWindowBuilder::setMenuCaptionProperty(FXMenuCaption*, const FXString&, const FXString&) {}
void FXWindowBuilder::setScrollBarProperty(FXScrollBar*, const FXString&, const FXString&) {}
void FXWindowBuilder::setFourSplitterProperty(FX4Splitter*, const FXString&, const FXString&) {}
void FXWindowBuilder::setPackerProperty(FXPacker*, const FXString&, const FXString&) {}
void FXWindowBuilder::setSevenSegmentProperty(FX7Segment*, const FXString&, const FXString&) {}
void FXWindowBuilder::setArrowButtonProperty(FXArrowButton*, const FXString&, const FXString&) {}
void FXWindowBuilder::setBitmapFrameProperty(FXBitmapFrame*, const FXString&, const FXString&) {}
void FXWindowBuilder::setColorBarProperty(FXColorBar*, const FXString&, const FXString&) {}
void FXWindowBuilder::setColorRingProperty(FXColorRing*, const FXString&, const FXString&) {}
void FXWindowBuilder::setColorWellProperty(FXColorWell*, const FXString&, const FXString&) {}
void FXWindowBuilder::setColorWheelProperty(FXColorWheel*, const FXString&, const FXString&) {}
void FXWindowBuilder::setDialProperty(FXDial*, const FXString&, const FXString&) {}
void FXWindowBuilder::setHeaderProperty(FXHeader*, const FXString&, const FXString&) {}
void FXWindowBuilder::setKnobProperty(FXKnob*, const FXString&, const FXString&) {}
void FXWindowBuilder::setLabelProperty(FXLabel*, const FXString&, const FXString&) {}
void FXWindowBuilder::setProgressBarProperty(FXProgressBar*, const FXString&, const FXString&) {}
void FXWindowBuilder::setRealSliderProperty(FXRealSlider*, const FXString&, const FXString&) {}
void FXWindowBuilder::setRulerProperty(FXRuler*, const FXString&, const FXString&) {}
void FXWindowBuilder::setSliderProperty(FXSlider*, const FXString&, const FXString&) {}
void FXWindowBuilder::setStatusLineProperty(FXStatusLine*, const FXString&, const FXString&) {}
void FXWindowBuilder::setTextFieldProperty(FXTextField*, const FXString&, const FXString&) {}
void FXWindowBuilder::setToolBarTabProperty(FXToolBarTab*, const FXString&, const FXString&) {}
