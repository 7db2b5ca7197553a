/*
 * Declares a panel shape whose look is held in four plain fields. Static natives write those
 * fields, while painting goes through the virtual getters, so a subclass can supply other colours
 * or sizes without touching the stored ones.
 */
#pragma once

#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** A filled rectangle on a module panel, with an optional border and rounded corners. */
class ZephrinRectangle : public JavaMouseComponent,
                         public ZephrinComponent
{
public:
    explicit ZephrinRectangle (ZephrinObjects* objects);
    ~ZephrinRectangle() override;

    void paint (juce::Graphics& g) override;

    void GetResourcesUsed (juce::Array<ZephResource*>&) override  {}
    /* The colours are packed as ARGB, and an alpha of 0 makes paint leave that part out. */
    virtual juce::uint32 GetBackgroundColor() const  { return fillColour; }
    virtual juce::uint32 GetBorderColor() const      { return borderColour; }
    virtual int GetBorderSize() const                { return borderSize; }
    virtual int GetCornerSize() const                { return cornerSize; }

    static jlong CreateRectangleGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static void SetRectangleColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetBorderColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetBorderSizeNative (JNIEnv* env, jobject object, jint size);
    static void SetCornerSizeNative (JNIEnv* env, jobject object, jint size);

    /* Opaque mid grey until Java sets a colour. */
    juce::uint32 fillColour = 0xffa5a5a5;
    juce::uint32 borderColour = 0xff232323;
    /* In pixels; at 0 no border is drawn, whatever its colour. */
    int borderSize = 0;
    /* Corner radius in pixels; 0 gives square corners. */
    int cornerSize = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinRectangle)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinRectangle)
};
