/*
 * Draws an oval as large as the component, with an optional outline, and gives Java the calls that
 * create and restyle it. The native setters hand setShapeField a member pointer with the new
 * value, while paint asks the getters for colours and border size at drawing time. A colour with
 * alpha 0 switches its part off.
 */
#include "widgets/ZephrinEllipse.h"

#include "widgets/ShapeField.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinEllipse::ZephrinEllipse (ZephrinObjects* objects)
    : ZephrinComponent (objects, this)
{
    setInterceptsMouseClicks (false, false);
}

ZephrinEllipse::~ZephrinEllipse()
{
    masterReference.clear();
}

void ZephrinEllipse::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto b = (float) GetBorderSize();

    if (juce::Colour (GetBackgroundColor()).getAlpha() != 0)
    {
        g.setColour (juce::Colour (GetBackgroundColor()));
        g.fillEllipse (0.0f, 0.0f, w, h);
    }

    if (juce::Colour (GetBorderColor()).getAlpha() != 0 && GetBorderSize() > 0)
    {
        g.setColour (juce::Colour (GetBorderColor()));
        // The stroke is centred on its path, so insetting by half the border keeps it inside the
        // bounds: with w = 100 and b = 4 the path runs from 2 to 98 and the ink from 0 to 100.
        g.drawEllipse (b / 2.0f, b / 2.0f, w - b, h - b, b);
    }
}

jlong ZephrinEllipse::CreateEllipseGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects] { return std::make_unique<ZephrinEllipse> (objects); });
}

void ZephrinEllipse::SetEllipseColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setShapeField (env, object, &ZephrinEllipse::fillColour, WidgetNativeArgs::colour (r, g, b, a));
}

void ZephrinEllipse::SetBorderColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setShapeField (env, object, &ZephrinEllipse::borderColour, WidgetNativeArgs::colour (r, g, b, a));
}

void ZephrinEllipse::SetBorderSizeNative (JNIEnv* env, jobject object, jint size)
{
    setShapeField (env, object, &ZephrinEllipse::borderSize, (int) size);
}
