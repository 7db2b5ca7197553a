/*
 * Makes a JUCE label a widget with a Java twin that can be edited in place, dragged as a number or
 * recoloured under the mouse. The label listens to itself, so user edits and notifying setText
 * calls both arrive in labelTextChanged and go on to the twin through OnLabelTextChanged. On a
 * number editor, text and number follow each other: SetZeText passes the text to
 * SetNumberEditorValue, and OnNumberEditorValueChanged writes a value back as text. The static
 * natives convert their Java arguments on the calling thread and hand a closure to
 * WidgetNativeFrame::applyOrPost.
 */
#include "widgets/ZephrinLabel.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ModulePanel.h"
#include "widgets/TSSetLabelText.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinLabel::ZephrinLabel (ZephrinObjects* objects)
    : ZephrinComponent (objects, this),
      CNumberEditor (this)
{
    juce::Label::setFont (font);
    setMinimumHorizontalScale (0.0f);
    addListener (this);
}

ZephrinLabel::~ZephrinLabel()
{
    // The Listener base is destroyed before juce::Label, so the label must drop its pointer to it
    // here.
    removeListener (this);
    masterReference.clear();
}

//==============================================================================
void ZephrinLabel::SetZeText (juce::String text, bool silent)
{
    // Without an update queue, a text set off the message thread is dropped. With one, release()
    // hands the action over as a raw pointer.
    if (! WidgetNativeFrame::onMessageThread())
    {
        // Validation waits for the message thread, the one owner of the editor's fields.
        if (auto* queue = GetUpdateQueue())
            queue->AddThreadSafeAction (std::make_unique<TSSetLabelText> (this, text).release());

        return;
    }

    // The synchronous notification reaches the twin before the number check below. JUCE notifies
    // nobody when the text is unchanged, so a value written back as the same text is not reported
    // twice.
    setText (text, silent ? juce::dontSendNotification : juce::sendNotificationSync);

    if (isNumberEditor)
        SetNumberEditorValue (getText());
}

void ZephrinLabel::SetZeFont (juce::String typefaceName, int height, bool bold, bool italic)
{
    if (typefaceName.equalsIgnoreCase ("Trebuchet MS"))
        typefaceName = "Trebuchet";

    // The stored font is changed in place, so a scale set by SetHorizScale survives, and
    // editorShown can give the same font to the editor.
    font.setTypefaceName (typefaceName);
    font.setHeight ((float) height);
    font.setBold (bold);
    font.setItalic (italic);

    if (typefaceName.equalsIgnoreCase ("Arial Black"))
    {
        font.setBold (false);
        font.setItalic (false);
    }

    juce::Label::setFont (font);
}

void ZephrinLabel::SetZeMultiline (bool multiLine)
{
    // An editor that is already open keeps its mode; editorShown reads the flag when the next one
    // opens.
    multiLineEditing = multiLine;
    getProperties().set ("multiLine", multiLine ? "on" : "");
}

void ZephrinLabel::OnLabelTextChanged (const juce::String& text)
{
    // setTextMethod stays null until CreateLabelGUIObject fills it in, so the initial text is not
    // reported.
    if (setTextMethod == nullptr || javaTwin == nullptr)
        return;

    if (auto* host = WidgetHost::of (zephrinObjects); host != nullptr && host->fileDialogOpen())
        return;

    // A twin means the engine runs; a text change never starts one.
    auto* engine = JavaEngine::mEngine;
    auto* env = engine != nullptr ? engine->GetJNIEnv() : nullptr;

    if (env == nullptr)
        return;

    JniLocalRef<jstring> javaText (env, env->NewStringUTF (text.toRawUTF8()));
    engine->Call (javaTwin, setTextMethod, javaText.get(), (jboolean) JNI_FALSE);
}

void ZephrinLabel::SetJustificationOrdinal (int ordinal)
{
    // JUCE keeps justification in one bit mask: 0x38 covers top (8), bottom (16) and vertically
    // centred (32), 0x47 covers left (1), right (2), horizontally centred (4) and justified (64).
    // Ordinals 0 to 2 and 6 replace the horizontal part and keep the vertical one; 3 to 5 do the
    // reverse. From 33, left and vertically centred, ordinal 1 gives 32 | 2 = 34, and ordinal 3
    // then gives 2 | 8 = 10, right and top.
    const auto current = getJustificationType().getFlags();
    int flags = 1;

    switch (ordinal)
    {
        case 0:  flags = (current & 0x38) | 1;  break;
        case 1:  flags = (current & 0x38) | 2;  break;
        case 2:  flags = (current & 0x38) | 4;  break;
        case 3:  flags = (current & 0x47) | 8;  break;
        case 4:  flags = (current & 0x47) | 16; break;
        case 5:  flags = (current & 0x47) | 32; break;
        case 6:  flags = (current & 0x38) | 64; break;
        default: flags = WidgetNativeArgs::justificationFlags (ordinal); break;
    }

    if (flags != current)
    {
        setJustificationType (juce::Justification (flags));
        repaint();
    }
}

void ZephrinLabel::SetHorizScale (double scale)
{
    font.setHorizontalScale (scale > 0.0 ? (float) scale : 1.0f);
    juce::Label::setFont (font);
    repaint();
}

void ZephrinLabel::SetZeEditable (bool onSingleClick, bool onDoubleClick)
{
    // The last argument keeps what was typed when the editor loses focus.
    setEditable (onSingleClick, onDoubleClick, false);
    setInterceptsMouseClicks (onSingleClick || onDoubleClick || GetWantsMouseNotifications(),
                              onSingleClick || onDoubleClick || GetWantsMouseNotifications());
}

void ZephrinLabel::SetBorderPixels (int pixels)
{
    const juce::BorderSize<int> border (pixels);

    if (border != getBorderSize())
    {
        setBorderSize (border);
        repaint();
    }
}

void ZephrinLabel::SetHasCustomHoverColor (bool hasCustom)
{
    // The flag is set first because NeedsMouseEvents reads it; without mouse events a plain label
    // would not notice the pointer entering.
    hasCustomHoverColour = hasCustom;
    updateClickInterception();
}

void ZephrinLabel::SetTextColour (juce::uint32 argb)
{
    // Kept so that mouseExit can put this colour back after the hover colour.
    normalTextColour = argb;
    setColour (juce::Label::textColourId, juce::Colour (argb));
}

// A label that needs no mouse events lets clicks through to whatever lies beneath it; the second
// argument covers child components such as the text editor.
void ZephrinLabel::updateClickInterception()
{
    const bool needs = NeedsMouseEvents();
    setInterceptsMouseClicks (needs, needs);
}

//==============================================================================
void ZephrinLabel::OnNumberEditorValueChanged (int newValue)
{
    if (isNumberEditor)
        SetZeText (juce::String (newValue), false);
}

void ZephrinLabel::SetEditorFunctionEnabled (bool enabled)
{
    CNumberEditor::SetEditorFunctionEnabled (enabled);

    if (wrappedComponent != nullptr)
        updateClickInterception();
}

bool ZephrinLabel::NeedsMouseEvents() const
{
    return GetWantsMouseNotifications() || isEditableOnSingleClick() || isEditableOnDoubleClick()
           || isNumberEditor || hasCustomHoverColour;
}

bool ZephrinLabel::ShouldSaveToPresetTree()
{
    return isEditableOnSingleClick() || isEditableOnDoubleClick() || isNumberEditor;
}

void ZephrinLabel::SaveToPresetTree (juce::ValueTree& node)
{
    // The widget name is the property key, so labels sharing a name in one node overwrite each
    // other, and an unnamed label is not saved.
    if (ShouldSaveToPresetTree() && name.isNotEmpty())
        node.setProperty (juce::Identifier (name), getText(), nullptr);
}

void ZephrinLabel::LoadFromPresetTree (const juce::ValueTree& node)
{
    if (! ShouldSaveToPresetTree())
        return;

    // The text is stored now and shown later on the message thread. If two loads come before the
    // first callback, that callback shows the newer text and clears pending, and the second finds
    // nothing to do.
    pending = true;
    // A node without the property gives an empty text, which then clears the label.
    pendingPresetText = name.isNotEmpty() ? node.getProperty (juce::Identifier (name)).toString() : juce::String();
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ZephrinLabel> (this)]
    {
        if (auto* label = weak.get())
            label->handleAsyncUpdate();
    });

    // The twin is told at once, without waiting for the label; the later SetZeText is silent so
    // that it does not report the same text again.
    if (pendingPresetText != getText())
        OnLabelTextChanged (pendingPresetText);
}

void ZephrinLabel::handleAsyncUpdate()
{
    if (pending)
    {
        pending = false;
        SetZeText (pendingPresetText, true);
    }
}

//==============================================================================
void ZephrinLabel::mouseMove (const juce::MouseEvent& e)
{
    if (hasCustomHoverColour && ! hovering)
    {
        hovering = true;
        setColour (juce::Label::textColourId, juce::Colour (hoverTextColour));
        repaint();
    }

    if (isNumberEditor && isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    ProcessMouseMoveForNotifications (e);
}

void ZephrinLabel::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (hasCustomHoverColour && hovering)
    {
        hovering = false;
        setColour (juce::Label::textColourId, juce::Colour (normalTextColour));
        repaint();
    }

    ProcessMouseExitForNotifications (e);
}

void ZephrinLabel::mouseDown (const juce::MouseEvent& e)
{
    if (isNumberEditor && e.mods.isLeftButtonDown())
        BeginNumberDrag (e.position, e.mods.isCommandDown());

    ProcessMouseDownForNotifications (e);
}

void ZephrinLabel::mouseDrag (const juce::MouseEvent& e)
{
    DragNumberTo (e.position);
    ProcessMouseMoveForNotifications (e);
}

void ZephrinLabel::mouseUp (const juce::MouseEvent& e)
{
    EndNumberDrag();

    // This replaces JUCE's own mouseUp. A click that turned into a drag must not open the editor,
    // or a number drag on an editable label would end in typing.
    if (isEditableOnSingleClick() && isEnabled() && getLocalBounds().contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown()
        && ! KeyPredicates::isContextMenuClick (e.mods) && ! e.mods.isCtrlDown())
        showEditor();

    ProcessMouseUpForNotifications (e);
}

void ZephrinLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEditableOnDoubleClick() && isEnabled() && ! KeyPredicates::isContextMenuClick (e.mods) && ! e.mods.isCtrlDown())
        showEditor();

    ProcessMouseDoubleClickForNotifications (e);
}

bool ZephrinLabel::wheelSettingOn() const
{
    if (zephrinObjects == nullptr || zephrinObjects->mainInterface == nullptr)
        return false;

    // Stays false when the preferences are gone. The lambda writes to this local, so it must run
    // before callIfAlive returns.
    bool on = false;
    ZephrinPrefs::callIfAlive ([&on] (ZephrinPrefs& prefs) { on = prefs.settings.bMouseWheelingOverControlsAdjustsValue; });
    return on;
}

void ZephrinLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Unlike JUCE's default, an ignored wheel event is not handed to the parent component.
    if (! wheelSettingOn() || ! isNumberEditor || ! usesMouseWheel || dragging || ! isEnabled())
        return;

    StepNumberByWheel (wheel.deltaY, wheel.isReversed);
}

//==============================================================================
void ZephrinLabel::labelTextChanged (juce::Label*)
{
    OnLabelTextChanged (getText());
}

void ZephrinLabel::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // In single-line mode Return ends the edit; in multi-line mode it starts a new line, and long
    // lines wrap.
    editor.setMultiLine (multiLineEditing, multiLineEditing);
    editor.setReturnKeyStartsNewLine (multiLineEditing);

    if (editor.getJustificationType().getFlags() != getJustificationType().getFlags())
    {
        editor.setJustification (getJustificationType());
        editor.resized();
        editor.repaint();
    }

    editor.applyFontToAllText (font);

    if (auto* host = WidgetHost::of (zephrinObjects))
        host->hideCablesOver (getScreenBounds(), true);
}

void ZephrinLabel::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    if (auto* host = WidgetHost::of (zephrinObjects))
        host->hideCablesOver (editor.getScreenBounds(), false);
}

juce::TextEditor* ZephrinLabel::createEditorComponent()
{
    // JUCE takes ownership of the returned editor. The restrictions filter characters and length
    // during typing; the number itself is checked later, in textWasEdited.
    auto* editor = juce::Label::createEditorComponent();

    if (isNumberEditor)
        editor->setInputRestrictions (maxTypedCharacters, AllowedCharacters());

    return editor;
}

void ZephrinLabel::textWasEdited()
{
    // JUCE calls this after an edit has changed the text and before it informs the listeners, so
    // the twin receives the text as the number check left it.
    if (isNumberEditor)
        SetNumberEditorValue (getText());
}

//==============================================================================
jlong ZephrinLabel::CreateLabelGUIObject (JNIEnv* env, jobject object, jlong moduleID, jstring text)
{
    const auto initialText = WidgetNativeArgs::text (env, text);
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    ZephrinLabel* made = nullptr;

    // The lambda captures by reference and sets made, so it has to run before create returns. made
    // is a plain pointer; the unique_ptr passed back owns the label.
    const auto id = WidgetNativeFrame::create (env, object, objects, moduleID, [&]
    {
        auto label = std::make_unique<ZephrinLabel> (objects);
        label->setText (initialText, juce::dontSendNotification);
        made = label.get();
        return label;
    });

    // With an id of 0, made is not touched, as the label may no longer exist.
    if (id != 0 && made != nullptr && env != nullptr)
        made->setTextMethod = JavaCallIds::idsOfObject<JavaCalls::LabelCallbacks> (env, object).setText;

    return id;
}

void ZephrinLabel::SetNativeText (JNIEnv* env, jobject object, jstring text)
{
    // The Java string is read while the closure is built, since a local reference and its JNIEnv
    // belong to the calling thread. The text is set with notification, so a change from Java is
    // also reported back to the twin.
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [t = WidgetNativeArgs::text (env, text)] (ZephrinLabel& l)
    {
        l.SetZeText (t, false);
    });
}

void ZephrinLabel::SetFont (JNIEnv* env, jobject object, jstring typefaceName, jint height, jboolean bold, jboolean italic)
{
    if (typefaceName == nullptr)
        return;

    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [t = WidgetNativeArgs::byteText (env, typefaceName), height, bold, italic] (ZephrinLabel& l)
    {
        l.SetZeFont (t, height, bold != JNI_FALSE, italic != JNI_FALSE);
    });
}

void ZephrinLabel::SetJustificationFlags (JNIEnv* env, jobject object, jobject justification)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [o = WidgetNativeArgs::ordinal (env, justification)] (ZephrinLabel& l)
    {
        l.SetJustificationOrdinal (o);
    });
}

void ZephrinLabel::SetEditable (JNIEnv* env, jobject object, jboolean onSingleClick, jboolean onDoubleClick)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [onSingleClick, onDoubleClick] (ZephrinLabel& l)
    {
        l.SetZeEditable (onSingleClick != JNI_FALSE, onDoubleClick != JNI_FALSE);
    });
}

void ZephrinLabel::SetMultiLineEdit (JNIEnv* env, jobject object, jboolean multiLine)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [multiLine] (ZephrinLabel& l)
    {
        l.SetZeMultiline (multiLine != JNI_FALSE);
    });
}

void ZephrinLabel::setColourNative (JNIEnv* env, jobject object, int colourId, jint r, jint g, jint b, jint a)
{
    // Shared by the background, border and editing colours. The normal text colour goes through
    // SetTextColour instead, because mouseExit has to know it.
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [colourId, argb = WidgetNativeArgs::colour (r, g, b, a)] (ZephrinLabel& l)
    {
        l.setColour (colourId, juce::Colour (argb));
    });
}

void ZephrinLabel::SetTextColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [argb = WidgetNativeArgs::colour (r, g, b, a)] (ZephrinLabel& l)
    {
        l.SetTextColour (argb);
    });
}

void ZephrinLabel::SetBackgroundColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setColourNative (env, object, juce::Label::backgroundColourId, r, g, b, a);
}

void ZephrinLabel::SetZeBorderColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setColourNative (env, object, juce::Label::outlineColourId, r, g, b, a);
}

void ZephrinLabel::SetBorderSize (JNIEnv* env, jobject object, jint pixels)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [pixels] (ZephrinLabel& l) { l.SetBorderPixels (pixels); });
}

void ZephrinLabel::SetZeEditBackColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setColourNative (env, object, juce::Label::backgroundWhenEditingColourId, r, g, b, a);
}

void ZephrinLabel::SetZeEditTextColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setColourNative (env, object, juce::Label::textWhenEditingColourId, r, g, b, a);
}

void ZephrinLabel::SetZeEditOutlineColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    setColourNative (env, object, juce::Label::outlineWhenEditingColourId, r, g, b, a);
}

void ZephrinLabel::SetHorizontalScale (JNIEnv* env, jobject object, jdouble scale)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [scale] (ZephrinLabel& l) { l.SetHorizScale (scale); });
}

void ZephrinLabel::_SetIsNumberEditor (JNIEnv* env, jobject object, jboolean isNumberEditor)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [on = isNumberEditor != JNI_FALSE] (ZephrinLabel& l)
    {
        // The mode is switched on before the current text is read as the number, so the editor
        // starts from what the label shows.
        l.SetEditorFunctionEnabled (on);

        if (on)
            l.SetNumberEditorValue (l.getText());
    });
}

void ZephrinLabel::_SetNumberEditorRange (JNIEnv* env, jobject object, jint minimum, jint maximum)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [minimum, maximum] (ZephrinLabel& l)
    {
        l.SetNumberEditorRange (minimum, maximum);
    });
}

void ZephrinLabel::_SetTextHoverColor (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [argb = WidgetNativeArgs::colour (r, g, b, a)] (ZephrinLabel& l)
    {
        // Takes effect when the pointer next enters; a label already showing its hover colour
        // keeps the old one until then.
        l.hoverTextColour = argb;
    });
}

void ZephrinLabel::_SetHasCustomTextHoverColor (JNIEnv* env, jobject object, jboolean hasCustom)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [hasCustom] (ZephrinLabel& l)
    {
        l.SetHasCustomHoverColor (hasCustom != JNI_FALSE);
    });
}

void ZephrinLabel::_SetNumberEditorInterval (JNIEnv* env, jobject object, jint interval)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [interval] (ZephrinLabel& l)
    {
        l.SetNumberEditorInterval (interval);
    });
}

void ZephrinLabel::_SetNumberEditorUsesMouseWheel (JNIEnv* env, jobject object, jboolean usesWheel)
{
    WidgetNativeFrame::applyOrPost<ZephrinLabel> (env, object, [usesWheel] (ZephrinLabel& l)
    {
        // The wheel also needs the user's preference, which wheelSettingOn checks at each event.
        l.usesMouseWheel = usesWheel != JNI_FALSE;
    });
}
