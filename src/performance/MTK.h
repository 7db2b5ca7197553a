#pragma once

#include "performance/MTKScrollbarLF.h"
#include "performance/SpecialMTKFrame.h"
#include "performance/YellowSlider.h"
#include "ui/foundation/SafeDialog.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

struct ZephrinObjects;
class ColorComponent;
class ZephrinKeyboard;
class ZM_MidiMessageListener;

/** The QWERTY keyboard window: a floating frame over the rack with a drawn keyboard that the
    computer keys and the mouse play, and velocity, bend, modulation, sustain and reset controls.
    Every message goes to the drawn keyboard's MIDI receiver, which only the rack sets. It steps
    aside while another in-window dialog or the preset drop-down is open. Its application
    properties all begin "MTK_". Message thread only. */
class MTK : public juce::Component,
            public SafeDialogListener,
            public juce::Button::Listener,
            public juce::Slider::Listener,
            public juce::ComponentListener,
            public juce::ActionListener,
            public juce::KeyListener,
            public juce::ScrollBar::Listener,
            public juce::Timer,
            public juce::AsyncUpdater
{
public:
    explicit MTK (ZephrinObjects* objects);
    ~MTK() override;

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool OnDialogClose (juce::String dialogId) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void actionListenerCallback (const juce::String& message) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void timerCallback() override;
    bool CanResizeVertically() override     { return false; }
    bool CanResizeHorizontally() override   { return true; }
    void OnDialogUserResize (juce::Rectangle<int> area) override;
    juce::Rectangle<int> GetMinSize() override;
    juce::Rectangle<int> GetMaxSize() override;
    void handleAsyncUpdate() override;

    //==============================================================================
    /** Shows the window in its frame, at its remembered place, or centred over the rack. */
    void Show();

    /** Closes the frame and stops taking keys, releasing every note it holds first. */
    void Hide();

    /** Shown, stepped aside for another dialog, or waiting to show after a restore. */
    bool IsShowing() const;

    void SaveAppProps (juce::PropertiesFile* file);
    void LoadAppProps (juce::PropertiesFile* file);

    /** Maps the two key rows onto 18 notes from the given offset within the octave. */
    void SetUpKeyMapping (int keyOffset);

    /** Moves the key map by semitones; refused where the lowest mapped note would leave 0 to 108. */
    void ChangeByStep (int step);

    void SendPitchBendMessage (float bend);
    void SendModulationMessage (float amount);
    void SetSustain (bool on);
    bool GetSustain() const;
    void Reset();

    /** Scrolls so that the keys the computer keyboard plays are in view. */
    void EnsureKeyboardKeysAreVisible();

    /** The lowest mapped note offset, or 128 when no key is mapped. */
    int GetKeyOffset() const;

    /** Where notes go; null for nowhere. */
    void SetMidiMessageListener (ZM_MidiMessageListener* listener);

    /** Releases every note held by a computer key or the mouse, to the receiver. */
    void ReleaseHeldNotes();

    /** Where the drop-down preset browser of an instance announces itself; set by the interface. */
    static std::function<juce::ActionBroadcaster* (ZephrinObjects&)> presetMessagesOf;

    //==============================================================================
    static constexpr int kWidth = 518;
    static constexpr int kHeight = 115;
    static constexpr int kMinWidth = 400;
    static constexpr int kMaxWidth = 1530;
    static constexpr int kKeyWidth = 18;
    static constexpr int kKeyboardWidth = (int) (kKeyWidth * 7 * (128.0f / 12.0f));
    static constexpr int kCapWidth = 19;
    static constexpr int kStripHeight = 18;

    ZephrinObjects* objects = nullptr;

    // Performance state.
    int octave = 5;
    int velocity = 90;
    float bendPosition = 0.0f;
    float bendTarget = 0.0f;
    float lastModulation = 0.0f;
    bool sustainLocked = false;
    juce::Array<juce::KeyPress> handledKeys;
    juce::Array<bool> handledKeyStates;

    // Window state.
    std::unique_ptr<SafeDialog> dialog;
    juce::Rectangle<int> dialogRect;
    bool hiddenForDialog = false;
    int dialogHideCount = 0;
    bool restoringFromSettings = false;
    int lastZoom = 100;

    // Children.
    juce::Font font;
    MTKScrollbarLF scrollbarLookAndFeel;
    std::unique_ptr<ColorComponent> controlsPanel, controlsDivider, collapsedStrip, keyboardFrame;
    std::unique_ptr<juce::ImageButton> tabButtonClose, tabButtonExpand;
    std::unique_ptr<juce::ImageComponent> controlsArt, leftCap, rightCap;
    std::unique_ptr<juce::ImageButton> sustainButton, resetButton;
    std::unique_ptr<YellowSlider> velocitySlider, bendSlider, modSlider;
    std::unique_ptr<juce::Label> velocityLabel, velocityAmountLabel, bendLabel, modLabel;
    std::unique_ptr<juce::ImageButton> octaveDownButton, octaveUpButton, stepDownButton, stepUpButton;
    std::unique_ptr<juce::Viewport> keyboardViewport;
    std::unique_ptr<SpecialMTKFrame> keyboardHolder;
    std::unique_ptr<ZephrinKeyboard> keyboard;
    std::unique_ptr<juce::ScrollBar> keyboardScrollBar;

private:
    /** Releases held keys when the keyboard focus leaves the instance's window. */
    struct FocusWatch : public juce::FocusChangeListener
    {
        explicit FocusWatch (MTK& w) : window (w) {}
        void globalFocusChanged (juce::Component* focused) override;
        MTK& window;
    };

    juce::Component* rack() const;
    juce::Component* mainInterface() const;
    juce::ActionBroadcaster* rackMessages() const;
    juce::ActionBroadcaster* presetMessages() const;
    void attach();
    void detach();
    void recordPlacement();
    void setOctave (int newOctave);
    void setVelocity (int newVelocity);
    void setControlsShowing (bool showing);
    void setSustainImages (bool on, float alphaThreshold);
    void showViewAt (int x);
    void forgetKeyStates();
    juce::Range<int> mappedKeySpan (int keyOctave, bool limited) const;

    FocusWatch focusWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTK)
};
