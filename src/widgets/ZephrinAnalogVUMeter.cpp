/*
 * Turns a level into a needle position and repaints only the part of the meter that the needle
 * leaves or enters. SetComponentValue merely starts a ramp; the timer advances it through
 * recalculateNeedle, which stores the tip that paint later draws. Loading a skin or resizing
 * forces the same calculation, because the angles or the size have changed.
 */
#include "widgets/ZephrinAnalogVUMeter.h"

#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

namespace
{
// The skin's degree factor: 3.14 / 180, as the skins were made for.
constexpr float skinDegreeFactor = 0.017444445f;

// An upright line gives a box of zero width, which counts as empty; recalculateNeedle tests for
// that.
juce::Rectangle<int> lineBox (juce::Point<float> a, juce::Point<float> b)
{
    return juce::Rectangle<float> (a, b).getSmallestIntegerContainer();
}
}

ZephrinAnalogVUMeter::ZephrinAnalogVUMeter (ZephrinObjects* objects)
    : ZephrinComponent (objects, this),
      backgroundImage (this, {})
{
    backgroundImage.widget = this;
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

ZephrinAnalogVUMeter::~ZephrinAnalogVUMeter()
{
    // Weak references must read null before the rest of the meter is taken apart.
    masterReference.clear();
    stopTimer();
}

void ZephrinAnalogVUMeter::SetAnglesFromDegrees (int startDegrees, int endDegrees)
{
    // Sine and cosine count from the right, so 90 is subtracted to make 0 point up. At 0 degrees a
    // 100 by 100 meter has its pivot at (50, 120) and its tip at (50, 20).
    startAngle = (float) (startDegrees - 90) * skinDegreeFactor;
    endAngle = (float) (endDegrees - 90) * skinDegreeFactor;
}

void ZephrinAnalogVUMeter::OnLoadSkin (SkinObj& skinToLoad)
{
    backgroundImage.Load (skinToLoad, "base", false);
    backgroundImage.cacheRenderings = true;
    SetAnglesFromDegrees ((int) skinToLoad.GetItemProp ("needle", "needle", "startDegrees"),
                          (int) skinToLoad.GetItemProp ("needle", "needle", "endDegrees"));
    needleColour = juce::Colour::fromString (skinToLoad.GetItemProp ("needle", "needle", "color").toString()).getARGB();
    needleThickness = (int) skinToLoad.GetItemProp ("needle", "needle", "borderSize");
    recalculateNeedle (true);
}

void ZephrinAnalogVUMeter::SetComponentValue (double value, bool update, bool)
{
    float newLevel = 0.0f;

    // A repeated target must not restart a ramp that is already running.
    if (! update || ! MeterLevel::makeSafe (value, newLevel) || newLevel == smoothing.target)
        return;

    smoothing.startRamp (newLevel);
}

juce::Point<float> ZephrinAnalogVUMeter::pivot() const
{
    // The pivot lies below the bottom edge by a fifth of the height, so the needle's foot stays
    // out of sight.
    return { (float) (getWidth() / 2), 1.2f * (float) getHeight() };
}

void ZephrinAnalogVUMeter::recalculateNeedle (bool force)
{
    level = smoothing.tick();
    lastRepaintArea = {};

    if (force || (isShowing() && level != lastDrawnLevel))
    {
        const auto angle = startAngle + (endAngle - startAngle) * level;
        const auto h = (float) getHeight();
        const juce::Point<float> tip ((float) (int) ((float) (getWidth() / 2) + std::cos (angle) * h),
                                      (float) (int) (1.2f * h + std::sin (angle) * h));
        const auto newBox = lineBox (pivot(), tip);
        const auto oldBox = lineBox (pivot(), needleTip);

        // Tips are cut to whole pixels, so a tiny level change gives the same box and costs no
        // repaint.
        if (newBox != oldBox)
        {
            needleTip = tip;
            auto area = newBox.isEmpty() ? oldBox : (oldBox.isEmpty() ? newBox : newBox.getUnion (oldBox));
            lastRepaintArea = area.expanded (2).getIntersection (getLocalBounds());

            if (! lastRepaintArea.isEmpty())
                repaint (lastRepaintArea);
        }
    }

    lastDrawnLevel = level;
}

void ZephrinAnalogVUMeter::paint (juce::Graphics& g)
{
    backgroundImage.Paint (g, StateImage::normal);

    juce::Graphics::ScopedSaveState state (g);
    // The margin is capped at half the size, so a thick needle on a small meter cannot turn the
    // clip inside out.
    g.reduceClipRegion (getLocalBounds().reduced (juce::jmin (needleThickness, getWidth() / 2, getHeight() / 2)));
    g.setColour (juce::Colour (needleColour));
    g.drawLine (juce::Line<float> (pivot(), needleTip), (float) needleThickness);
}

jlong ZephrinAnalogVUMeter::CreateAnalogVUMeterGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects] { return std::make_unique<ZephrinAnalogVUMeter> (objects); });
}
