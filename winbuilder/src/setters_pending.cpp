// Placeholder bodies for the class property setters, so that the library
// links while the setters are written elsewhere. Every setter here does
// nothing. This file goes away when the real setters arrive.
#include "fxwindowbuilder.h"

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
