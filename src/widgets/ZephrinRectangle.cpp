/*
 * Draws a box from four values, fill colour, border colour, border size and corner size, which the
 * natives at the end write into the object's fields. Painting reads them back through the virtual
 * getters, fill first and border over it.
 */
#include "widgets/ZephrinRectangle.h"

#include "widgets/ShapeField.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinRectangle::ZephrinRectangle (ZephrinObjects* objects)
    : ZephrinComponent (objects, this)
{
    // Neither the rectangle nor its children take clicks, so these reach whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

ZephrinRectangle::~ZephrinRectangle()
{
    // Turns outstanding weak references null while the object is still whole, before its members
    // and bases go.
    masterReference.clear();
}

void ZephrinRectangle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto b = (float) GetBorderSize();
    const auto c = (float) GetCornerSize();

    if (juce::Colour (GetBackgroundColor()).getAlpha() != 0)
    {
        g.setColour (juce::Colour (GetBackgroundColor()));

        if (c <= 0.0f)
        {
            g.fillRect (getLocalBounds());
        }
        else
        {
            juce::Path outline;
            outline.addRoundedRectangle (0.0f, 0.0f, w, h, c);
            g.reduceClipRegion (outline);
            // Fill and stroke share a path inset by half the border. With width 100 and border 4
            // it runs from 2 to 98, so the 4 pixel stroke covers 0 to 4 and stays within the
            // bounds.
            g.fillRoundedRectangle (b / 2.0f, b / 2.0f, w - b, h - b, c);
        }
    }

    if (juce::Colour (GetBorderColor()).getAlpha() != 0 && GetBorderSize() > 0)
    {
        g.setColour (juce::Colour (GetBorderColor()));

        if (c > 0.0f)
            g.drawRoundedRectangle (b / 2.0f, b / 2.0f, w - b, h - b, c, b);
        else
            g.drawRect (getLocalBounds(), GetBorderSize());
    }
}

jlong ZephrinRectangle::CreateRectangleGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects] { return std::make_unique<ZephrinRectangle> (objects); });
}

void ZephrinRectangle::SetRectangleColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setShapeField (env, object, &ZephrinRectangle::fillColour, WidgetNativeArgs::colour (r, g, b, a));
}

void ZephrinRectangle::SetBorderColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setShapeField (env, object, &ZephrinRectangle::borderColour, WidgetNativeArgs::colour (r, g, b, a));
}

void ZephrinRectangle::SetBorderSizeNative (JNIEnv* env, jobject object, jint size)
{
    setShapeField (env, object, &ZephrinRectangle::borderSize, (int) size);
}

void ZephrinRectangle::SetCornerSizeNative (JNIEnv* env, jobject object, jint size)
{
    setShapeField (env, object, &ZephrinRectangle::cornerSize, (int) size);
}
