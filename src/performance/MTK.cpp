#include "performance/MTK.h"

#include "core/ZephrinConstants.h"
#include "widgets/ZephrinKeyboard.h"

MTK::MTK (ZephrinObjects* context)
    : objects (context)
{
    keyboard = std::make_unique<ZephrinKeyboard> (objects, juce::KeyboardComponentBase::horizontalKeyboard);
    keyboard->AddDefaultKeyMapping();
    addAndMakeVisible (*keyboard);
    setSize (kWidth, kHeight);
    setVisible (false);
}

MTK::~MTK()
{
    Hide();
    frame.reset();
    keyboard.reset();
}

void MTK::Show()
{
    if (parentHint == nullptr)
        return;

    setVisible (true);
    SafeDialog::ShowRemembered (frame, parentHint, this, MTK_TITLE, dialogBounds);
    keyboard->keyboard->setWantsKeyboardFocus (true);
}

void MTK::Hide()
{
    if (frame == nullptr || ! frame->isShown())
        return;

    dialogBounds = frame->getBounds();
    keyboard->keyboard->setWantsKeyboardFocus (false);
    keyboard->ClearAllKeyPresses();
    frame->CloseDialog();
}

bool MTK::IsShowing() const noexcept
{
    return frame != nullptr && frame->isShown();
}

void MTK::SetSustain (bool on)
{
    sustain = on;
    keyboard->SetSustain (on);
}

void MTK::SetMidiMessageListener (ZM_MidiMessageListener* listener)
{
    keyboard->midiMessageListener = listener;
}

void MTK::SaveAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    if (IsShowing())
        dialogBounds = frame->getBounds();

    file->setValue (MTK_RECT_KEY, dialogBounds.toString());
    file->setValue (MTK_SUSTAIN_KEY, sustain);
}

void MTK::LoadAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    if (const auto rect = file->getValue (MTK_RECT_KEY); rect.isNotEmpty())
        dialogBounds = juce::Rectangle<int>::fromString (rect);

    SetSustain (file->getBoolValue (MTK_SUSTAIN_KEY, false));
}

void MTK::resized()
{
    keyboard->setBounds (getLocalBounds());
}
