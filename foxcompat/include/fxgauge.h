// FOX 1.7's gauge on FOX 1.6: a needle over a circular scale.
//
// The scale runs from the start angle through the sweep angle (degrees,
// counter-clockwise from three o'clock; a negative sweep runs clockwise)
// and from the low to the high bound of the range, with major ticks
// carrying numbers and minor ticks between them. The needle shows the value,
// kept within the range. The gauge shows; it takes no value from the user's
// hand: its value comes from setValue or from the FOX value messages
// (ID_SETVALUE, ID_SETINTVALUE, ID_SETREALVALUE; ID_GETINTVALUE and
// ID_GETREALVALUE answer it), which another widget (a slider, a data
// target) sends it. With notify, setValue tells the target SEL_COMMAND with a
// pointer to the new value (FXdouble*). Button presses are offered to the
// target first, as FOX widgets do.
#ifndef FXGAUGE_H
#define FXGAUGE_H

#include <fx.h>

namespace FX {

/// Gauge styles (option bits 0x78000).
enum {
    GAUGE_NORMAL = 0,                /// The scale's arc fills the widget
    GAUGE_PIVOT_CENTER = 0x00008000, /// The needle's pivot sits in the widget's centre
    GAUGE_PIVOT_INSIDE = 0x00010000, /// The pivot is kept inside the widget
    GAUGE_ELLIPTICAL = 0x00020000,   /// The scale is stretched to the widget's shape
    GAUGE_CYCLIC = 0x00040000,       /// The high bound's number is left out (it meets the low one)
    GAUGE_MASK = 0x00078000,
};

class FXGauge : public FXFrame {
    FXDECLARE(FXGauge)

  protected:
    FXString caption;
    FXFont* numberFont = nullptr;
    FXFont* captionFont = nullptr;
    FXdouble range[2] = {0.0, 100.0};
    FXdouble value = 0.0;
    FXdouble majorTickDelta = 10.0;
    FXdouble minorTickDelta = 2.0;
    FXint startAngle = 225;
    FXint sweepAngle = -270;
    FXColor tickColor = 0;
    FXColor needleColor = 0;
    FXString help;
    FXString tip;

    FXGauge() {}

  public:
    /// At most this many ticks of one kind are drawn; a finer spacing over
    /// the range draws none of that kind.
    static const FXint maxTicks = 1000;

    /// The dial's geometry inside the border: centre and radii in pixels.
    struct Geometry {
        FXdouble cx, cy, rx, ry;
    };
    Geometry geometry() const;
    /// The angle, in degrees, at which the scale shows value.
    FXdouble angleOf(FXdouble value) const;

    long onPaint(FXObject*, FXSelector, void*);
    long onButton(FXObject*, FXSelector, void*);
    long onCmdSetValue(FXObject*, FXSelector, void*);
    long onCmdSetIntValue(FXObject*, FXSelector, void*);
    long onCmdSetRealValue(FXObject*, FXSelector, void*);
    long onCmdGetIntValue(FXObject*, FXSelector, void*);
    long onCmdGetRealValue(FXObject*, FXSelector, void*);
    long onQueryHelp(FXObject*, FXSelector, void*);
    long onQueryTip(FXObject*, FXSelector, void*);

    FXGauge(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0,
            FXuint opts = FRAME_NORMAL | GAUGE_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
            FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

    void create() override;
    void detach() override;
    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;

    /// The range; a high bound below the low one, or a bound that is not
    /// finite, is refused. The value is clamped into a new range.
    void setRange(FXdouble low, FXdouble high, FXbool notify = FALSE);
    void getRange(FXdouble& low, FXdouble& high) const {
        low = range[0];
        high = range[1];
    }

    /// The value, clamped into the range (not a number is refused).
    void setValue(FXdouble v, FXbool notify = FALSE);
    FXdouble getValue() const { return value; }

    /// Start angle in degrees, -360 to 360; others are refused.
    void setStartAngle(FXint degrees);
    FXint getStartAngle() const { return startAngle; }
    /// Sweep angle in degrees, -360 to 360 but not 0; others are refused.
    void setSweepAngle(FXint degrees);
    FXint getSweepAngle() const { return sweepAngle; }

    /// Tick spacings in value units; 0 or less, or not finite, is refused.
    void setMajorTickDelta(FXdouble delta);
    FXdouble getMajorTickDelta() const { return majorTickDelta; }
    void setMinorTickDelta(FXdouble delta);
    FXdouble getMinorTickDelta() const { return minorTickDelta; }

    void setCaption(const FXString& text);
    const FXString& getCaption() const { return caption; }
    void setNumberFont(FXFont* font);
    FXFont* getNumberFont() const { return numberFont; }
    void setCaptionFont(FXFont* font);
    FXFont* getCaptionFont() const { return captionFont; }

    void setGaugeStyle(FXuint style);
    FXuint getGaugeStyle() const { return options & GAUGE_MASK; }

    void setTickColor(FXColor c);
    FXColor getTickColor() const { return tickColor; }
    void setNeedleColor(FXColor c);
    FXColor getNeedleColor() const { return needleColor; }

    void setHelpText(const FXString& text) { help = text; }
    const FXString& getHelpText() const { return help; }
    void setTipText(const FXString& text) { tip = text; }
    const FXString& getTipText() const { return tip; }
};

} // namespace FX

#endif
