#pragma once

#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** A straight line on a module panel between two points in panel coordinates, optionally ending
    in an arrow head. It sizes itself around its ends and reports its bounds to the Java twin's
    _SetRectangle. Values from Java are made safe first: non-finite sizes count as 0, sizes and
    spans are clamped so that no pixel arithmetic overflows. */
class ZephrinLine : public JavaMouseComponent,
                    public ZephrinComponent
{
public:
    explicit ZephrinLine (ZephrinObjects* objects);
    ~ZephrinLine() override;

    void paint (juce::Graphics& g) override;

    void GetResourcesUsed (juce::Array<ZephResource*>&) override  {}
    virtual juce::uint32 GetLineColor() const   { return lineColour; }
    virtual float GetLineThickness() const      { return thickness; }
    virtual int GetStartXPosition() const       { return startX; }
    virtual int GetStartYPosition() const       { return startY; }
    virtual int GetEndXPosition() const         { return endX; }
    virtual int GetEndYPosition() const         { return endY; }
    virtual bool HasArrow() const               { return hasArrow; }
    virtual float GetArrowWidth() const         { return arrowWidth; }
    virtual float GetArrowLength() const        { return arrowLength; }
    virtual float MarginExtra() const           { return 1.0f; }
    virtual void UpdateMargin();
    virtual void UpdateWidthAndHeight();
    virtual void UpdateComponentPosition();
    virtual void UpdateSizeAndPosition();

    /** A float size from Java: non-finite gives 0, the rest is clamped to ±maxSize. */
    static float safeSize (float size) noexcept;

    static jlong CreateLineGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static void SetLineColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetLineWidthNative (JNIEnv* env, jobject object, jfloat width);
    static void SetStartPositionNative (JNIEnv* env, jobject object, jint x, jint y);
    static void SetEndPositionNative (JNIEnv* env, jobject object, jint x, jint y);
    static void SetPositionNative (JNIEnv* env, jobject object, jint startX, jint startY, jint endX, jint endY);
    static void SetHasArrowNative (JNIEnv* env, jobject object, jboolean hasArrow);
    static void SetArrowWidthNative (JNIEnv* env, jobject object, jfloat width);
    static void SetArrowLengthNative (JNIEnv* env, jobject object, jfloat length);

    static constexpr float maxSize = 100000.0f;
    /** The line's bounds keep within ±maxEdge, so that their edges and an area grown around
        them stay within int; the line beyond is far outside any panel. */
    static constexpr int maxEdge = 1 << 29;

    juce::uint32 lineColour = 0xffa5a5a5;
    float thickness = 0.0f;
    int startX = 0, startY = 0, endX = 0, endY = 0;
    bool hasArrow = false;
    float arrowWidth = 0.0f;
    float arrowLength = 0.0f;
    float margin = 0.0f;
    jmethodID setRectangleMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinLine)

private:
    void repaintModule (juce::Rectangle<int> area);

    /** The bounds along one axis with the ends a and b: the low edge, and the extent from it. */
    int LeftEdge (int a, int b) const;
    int Extent (int a, int b) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinLine)
};
