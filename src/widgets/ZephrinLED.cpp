/*
 * Draws a lamp whose brightness is a value from 0 to 1 and blinks it from one timer. The blink
 * setters light the lamp, note when the next change is due and start the timer; timerCallback then
 * compares the clock with that time and switches value between 0 and onValue, the last brightness
 * that was not 0. paint turns value into the pictures loaded by OnLoadSkin, and the static natives
 * pass Java calls on to the setters.
 */
#include "widgets/ZephrinLED.h"

#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

std::function<juce::uint32()> ZephrinLED::clock = [] { return juce::Time::getMillisecondCounter(); };

ZephrinLED::ZephrinLED (ZephrinObjects* objects)
    : ZephrinComponent (objects, this),
      onImage (this, {}),
      offImage (this, {})
{
    onImage.widget = this;
    offImage.widget = this;
    onImage.cacheRenderings = true;
    offImage.cacheRenderings = true;
}

ZephrinLED::~ZephrinLED()
{
    masterReference.clear();
    stopTimer (blinkTimer);
}

void ZephrinLED::SetMomentaryBlinkMs (int milliseconds)
{
    momentary = true;
    // A negative length wraps to a time already past: -5 gives clock() - 5, so the first tick, 1
    // ms later, ends the blink.
    nextEdgeMs = clock() + (juce::uint32) milliseconds;
    stopTimer (blinkTimer);
    onTime = period = milliseconds;
    SetComponentValue (onValue, true, false);
    startTimer (blinkTimer, juce::jmax (1, milliseconds));
}

void ZephrinLED::SetBlinkEveryMs (int periodMs, int onTimeMs)
{
    momentary = false;

    if (periodMs <= 0 || onTimeMs <= 0)
        return;

    period = periodMs;
    onTime = juce::jmin (onTimeMs, periodMs - 1);
    stopTimer (blinkTimer);

    const auto now = clock();
    // Cycles start at multiples of the period on the shared clock, which keeps lamps of one period
    // in step. With period 500, on time 100 and now 1230, the cycle began at 1000, the lamp is due
    // off at 1100 and the next cycle starts at 1500; as 1100 is past, the first tick darkens it.
    const auto cycleStart = now - now % (juce::uint32) period;
    nextEdgeMs = cycleStart + (juce::uint32) onTime;
    periodStartMs = cycleStart + (juce::uint32) period;
    SetComponentValue (onValue, true, false);
    startTimer (blinkTimer, periodicTickMs);
}

void ZephrinLED::StopBlinking()
{
    stopTimer (blinkTimer);
    SetComponentValue (0.0, true, false);
}

void ZephrinLED::SetComponentValue (double newValue, bool, bool)
{
    // A NaN would pass through the limits and differ from every stored value, so it is dropped
    // here.
    if (std::isnan (newValue))
        return;

    const auto clamped = juce::jlimit (0.0, 1.0, newValue);

    // Zero is not remembered, so a lamp that was switched off blinks again at its former
    // brightness.
    if (clamped != 0.0)
        onValue = clamped;

    if (clamped != value)
    {
        value = clamped;
        thread_safe_repaint ({}, false);
    }
}

void ZephrinLED::timerCallback (int timerID)
{
    if (timerID != blinkTimer)
        return;

    const auto now = clock();

    if (isLater (nextEdgeMs, now))
        return;

    // The cycle is worked out from the clock, so a tick that comes late (a stalled message thread)
    // lands in the right phase instead of replaying every missed cycle one tick at a time.
    const auto length = (juce::uint32) juce::jmax (1, period);
    const auto onLength = (juce::uint32) juce::jmax (onTime, shortestPeriodicOnMs);
    const bool inLaterCycle = ! momentary && ! isLater (periodStartMs, now);
    const auto cycleStart = inLaterCycle ? periodStartMs + (now - periodStartMs) / length * length : periodStartMs;

    if (value != 0.0)
    {
        // Every cycle gets its dark tick, unless that tick was missed altogether.
        if (inLaterCycle && now - cycleStart >= (juce::uint32) periodicTickMs && now - cycleStart < onLength)
        {
            // With a cycle start of 2000 and an on length of 100, a tick at 2060 is too late for
            // the dark tick and keeps the lamp lit until 2100; a tick at 2020 goes dark below.
            nextEdgeMs = cycleStart + onLength;
            periodStartMs = cycleStart + length;
            return;
        }

        value = 0.0;
        nextEdgeMs = periodStartMs;
    }
    else if (momentary)
    {
        value = onValue;
    }
    else
    {
        periodStartMs = cycleStart + length;

        if (now - cycleStart >= onLength)
        {
            nextEdgeMs = periodStartMs;
            return;
        }

        value = onValue;
        nextEdgeMs = cycleStart + onLength;
    }

    if (isShowing())
        repaint();

    if (momentary)
        stopTimer (blinkTimer);
}

void ZephrinLED::OnLoadSkin (SkinObj& skinToLoad)
{
    levelImages.clear();
    onImage.Load (skinToLoad, "led", false);
    offImage.Load (skinToLoad, "ledOff", false);

    const int sections = skinToLoad.sectionsTree.getNumChildren();

    // Two sections are set aside for "led" and "ledOff", so 6 sections try led_1 to led_4. A
    // picture that fails to load leaves no gap: later ones move down one place.
    for (int k = 1; k <= sections - 2; ++k)
    {
        auto image = std::make_unique<StateImage> (this, juce::String());
        image->widget = this;
        image->cacheRenderings = true;

        if (image->Load (skinToLoad, "led_" + juce::String (k), false))
            levelImages.push_back (std::move (image));
    }
}

void ZephrinLED::paint (juce::Graphics& g)
{
    const auto k = (int) levelImages.size();

    if (k == 0)
    {
        if (value == 0.0)
        {
            offImage.Paint (g, StateImage::normal);
        }
        else if (value == 1.0)
        {
            onImage.Paint (g, StateImage::normal);
        }
        else
        {
            g.beginTransparencyLayer ((float) (1.0 - value));
            offImage.Paint (g, StateImage::normal);
            g.endTransparencyLayer();
            g.beginTransparencyLayer ((float) value);
            onImage.Paint (g, StateImage::normal);
            g.endTransparencyLayer();
        }

        return;
    }

    // The range is split into k + 2 bands. With 3 levels, 0.1 gives 0 and the dark picture, 0.5
    // gives 2 and the second level, 0.9 gives 4 and the lit picture; 1.0 gives 5, which is lit
    // too.
    const auto t = (int) ((k + 2) * value);

    if (t <= 0)
        offImage.Paint (g, StateImage::normal);
    else if (t <= k)
        levelImages[(size_t) t - 1]->Paint (g, StateImage::normal);
    else
        onImage.Paint (g, StateImage::normal);
}

//==============================================================================
jlong ZephrinLED::CreateLEDGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects]
    {
        auto led = std::make_unique<ZephrinLED> (objects);
        led->SetComponentValue (0.0, true, false);
        return led;
    });
}

void ZephrinLED::SetMomentaryBlink (JNIEnv* env, jobject object, jint milliseconds)
{
    WidgetNativeFrame::applyOrPost<ZephrinLED> (env, object, [milliseconds] (ZephrinLED& led) { led.SetMomentaryBlinkMs (milliseconds); });
}

void ZephrinLED::SetBlinkEvery (JNIEnv* env, jobject object, jint periodMs, jint onTimeMs)
{
    WidgetNativeFrame::applyOrPost<ZephrinLED> (env, object, [periodMs, onTimeMs] (ZephrinLED& led) { led.SetBlinkEveryMs (periodMs, onTimeMs); });
}

void ZephrinLED::SetStopBlinking (JNIEnv* env, jobject object)
{
    WidgetNativeFrame::applyOrPost<ZephrinLED> (env, object, [] (ZephrinLED& led) { led.StopBlinking(); });
}
