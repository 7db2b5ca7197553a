#pragma once

#include "widgets/CNumberEditor.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** The text label of module panels: a JUCE label that is also a widget with a Java twin. It can be
    edited in place, show a hover colour, and be an integer number editor; every text change made
    with notification is reported to the twin's SetText. */
class ZephrinLabel : public juce::Label,
                     public ZephrinComponent,
                     public juce::Label::Listener,
                     public CNumberEditor
{
public:
    explicit ZephrinLabel (ZephrinObjects* objects);
    ~ZephrinLabel() override;

    /** Sets the text; silent leaves the label's listeners untold. Any thread: off the message
        thread the text is queued for the rack's next drain, where it is applied with notification
        and, on a number editor, validated. */
    void SetZeText (juce::String text, bool silent);

    /** Message thread. "Trebuchet MS" becomes "Trebuchet"; "Arial Black" clears bold and italic. */
    void SetZeFont (juce::String typefaceName, int height, bool bold, bool italic);
    void SetZeMultiline (bool multiLine);

    /** Reports a text to the Java twin's SetText, unless a module file dialog is open. */
    void OnLabelTextChanged (const juce::String& text);

    /** Justification from the Java enum's ordinal; repaints when it changed. */
    void SetJustificationOrdinal (int ordinal);
    /** Scale above 0, else 1. */
    void SetHorizScale (double scale);
    void SetZeEditable (bool onSingleClick, bool onDoubleClick);
    void SetBorderPixels (int pixels);
    void SetHasCustomHoverColor (bool hasCustom);
    void SetTextColour (juce::uint32 argb);

    //==============================================================================
    void OnNumberEditorValueChanged (int newValue) override;
    void SetEditorFunctionEnabled (bool enabled) override;

    bool ShouldSaveToPresetTree() override;
    void LoadFromPresetTree (const juce::ValueTree& node) override;
    void SaveToPresetTree (juce::ValueTree& node) override;
    bool NeedsMouseEvents() const override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void handleAsyncUpdate();

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    //==============================================================================
    // The natives of zephrin/core/ZephrinLabel; any thread.

    static jlong CreateLabelGUIObject (JNIEnv* env, jobject object, jlong moduleID, jstring text);
    static void SetNativeText (JNIEnv* env, jobject object, jstring text);
    static void SetFont (JNIEnv* env, jobject object, jstring typefaceName, jint height, jboolean bold, jboolean italic);
    static void SetJustificationFlags (JNIEnv* env, jobject object, jobject justification);
    static void SetEditable (JNIEnv* env, jobject object, jboolean onSingleClick, jboolean onDoubleClick);
    static void SetMultiLineEdit (JNIEnv* env, jobject object, jboolean multiLine);
    static void SetTextColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetBackgroundColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetZeBorderColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetBorderSize (JNIEnv* env, jobject object, jint pixels);
    static void SetZeEditBackColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetZeEditTextColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetZeEditOutlineColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void SetHorizontalScale (JNIEnv* env, jobject object, jdouble scale);
    static void _SetIsNumberEditor (JNIEnv* env, jobject object, jboolean isNumberEditor);
    static void _SetNumberEditorRange (JNIEnv* env, jobject object, jint minimum, jint maximum);
    static void _SetTextHoverColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a);
    static void _SetHasCustomTextHoverColor (JNIEnv* env, jobject object, jboolean hasCustom);
    static void _SetNumberEditorInterval (JNIEnv* env, jobject object, jint interval);
    static void _SetNumberEditorUsesMouseWheel (JNIEnv* env, jobject object, jboolean usesWheel);

    juce::Font font;
    bool multiLineEditing = false;
    juce::String pendingPresetText;
    bool pending = false;
    juce::uint32 hoverTextColour = 0xff000000;
    juce::uint32 normalTextColour = 0xff000000;
    bool hasCustomHoverColour = false;
    bool hovering = false;
    jmethodID setTextMethod = nullptr;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;

private:
    void updateClickInterception();
    void applyLabelColour (int colourId, juce::uint32 argb);
    bool wheelSettingOn() const;

    static void setColourNative (JNIEnv* env, jobject object, int colourId, jint r, jint g, jint b, jint a);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinLabel)
};
