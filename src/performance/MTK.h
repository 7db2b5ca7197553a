#pragma once

#include "ui/foundation/SafeDialog.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ZephrinKeyboard;
class ZM_MidiMessageListener;

/** The QWERTY keyboard window: an on-screen keyboard that computer keys play, shown in an
    in-window frame; every note it plays goes to its MIDI receiver. Its application properties
    all begin "MTK_". Message thread only. */
class MTK : public juce::Component
{
public:
    explicit MTK (ZephrinObjects* objects);
    ~MTK() override;

    /** Shows the frame at its stored bounds (else centred over the parent hint) and lets computer
        keys play; nothing without a parent hint. */
    void Show();

    /** Closes the frame and stops taking computer keys. */
    void Hide();

    /** Whether the frame is shown. */
    bool IsShowing() const noexcept;

    void SetSustain (bool on);
    bool GetSustain() const noexcept   { return sustain; }

    /** Where notes go; null for nowhere. */
    void SetMidiMessageListener (ZM_MidiMessageListener* listener);

    void SaveAppProps (juce::PropertiesFile* file);
    void LoadAppProps (juce::PropertiesFile* file);

    void resized() override;

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<ZephrinKeyboard> keyboard;
    /** Where the frame was last, in its parent's coordinates; empty until shown or restored. */
    juce::Rectangle<int> dialogBounds;
    /** The component whose window the keyboard is shown in; the rack sets it. */
    juce::Component::SafePointer<juce::Component> parentHint;

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 120;

private:
    std::unique_ptr<SafeDialog> frame;
    bool sustain = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTK)
};
