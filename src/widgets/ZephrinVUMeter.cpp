/*
 * Shows a level as a bar. SetComponentValue only hands a new target to the smoothing; the timer
 * advances it, stores the result in level and asks for a repaint of the rows that changed.
 * Painting draws the base picture, then the signal picture clipped to the filled part, so drawing
 * depends on level and not on the last value received.
 */
#include "widgets/ZephrinVUMeter.h"

#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinVUMeter::ZephrinVUMeter (ZephrinObjects* objects)
    : ZephrinComponent (objects, this),
      baseImage (this, {}),
      signalImage (this, {})
{
    baseImage.widget = this;
    signalImage.widget = this;
    startTimer (tickMs);
}

ZephrinVUMeter::~ZephrinVUMeter()
{
    masterReference.clear();
    stopTimer();
}

void ZephrinVUMeter::OnLoadSkin (SkinObj& skinToLoad)
{
    signalReversed = (bool) skinToLoad.GetItemProp ("properties", "properties", "signalReversed");
    baseImage.Load (skinToLoad, "base", false);
    signalImage.Load (skinToLoad, "signal", false);
    baseImage.cacheRenderings = true;
    signalImage.cacheRenderings = true;
}

void ZephrinVUMeter::SetComponentValue (double value, bool update, bool)
{
    float newLevel = 0.0f;

    // A value equal to the current target returns early, so a fall under way is not started again.
    if (! update || ! MeterLevel::makeSafe (value, newLevel) || newLevel == smoothing.target)
        return;

    if (newLevel > lastPaintedLevel)
        smoothing.jumpTo (newLevel);
    else
        smoothing.startRamp (newLevel);
}

juce::Rectangle<int> ZephrinVUMeter::stripToRepaint (float newLevel, float oldLevel) const
{
    const auto h = getHeight();

    if ((int) (newLevel * (float) h) == (int) (oldLevel * (float) h))
        return {};

    const auto lo = (int) (juce::jmin (newLevel, oldLevel) * (float) h);
    const auto hi = (int) (juce::jmax (newLevel, oldLevel) * (float) h);
    // With height 100, going from 0.25 to 0.5 gives lo 25 and hi 50: 26 rows from row 49, or from
    // row 25 when reversed.
    const auto top = signalReversed ? lo : h - hi - 1;
    return juce::Rectangle<int> (0, top, getWidth(), hi - lo + 1).getIntersection (getLocalBounds());
}

void ZephrinVUMeter::timerCallback()
{
    level = smoothing.tick();
    lastRepaintArea = {};

    if (level != lastPaintedLevel && isShowing())
    {
        lastRepaintArea = stripToRepaint (level, lastPaintedLevel);

        if (! lastRepaintArea.isEmpty())
            repaint (lastRepaintArea);
    }

    // Stored on hidden ticks too, so the next strip is measured from the previous tick.
    lastPaintedLevel = level;
}

void ZephrinVUMeter::paint (juce::Graphics& g)
{
    baseImage.Paint (g, StateImage::normal);

    const auto h = getHeight();
    const auto filled = juce::jmin (h, (int) ((float) h * level));

    if (filled <= 0)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Clipping uncovers the signal picture without scaling it.
    g.reduceClipRegion (signalReversed ? juce::Rectangle<int> (0, 0, getWidth(), filled)
                                       : juce::Rectangle<int> (0, h - filled, getWidth(), filled));
    signalImage.Paint (g, StateImage::normal);
}

jlong ZephrinVUMeter::CreateVUMeterGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects] { return std::make_unique<ZephrinVUMeter> (objects); });
}
