#pragma once

#include "ui/foundation/ColorSquare.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ZephrinMultiJack;

/** The small in-window dialog that creates or edits a bus: its type, a free channel, a name and a
    colour. The bus manager owns one and shows it again and again. Message thread. */
class ChooseBusDialog : public juce::Component,
                        public SafeDialogListener,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener
{
public:
    explicit ChooseBusDialog (ZephrinObjects* objects);
    ~ChooseBusDialog() override;

    /** Opens the dialog for the multi-jack and the requested channel (below 1: none). */
    void Show (juce::Component* parent, ZephrinMultiJack* jack, int channel, juce::Point<int>* where);

    /** Opens the dialog for busType and channel, centred or near where (screen coordinates). */
    void Show (juce::Component* parent, juce::Point<int>* where);

    /** Applies the dialog's values through the bus manager. */
    void UpdateBus();

    void paint (juce::Graphics& g) override;
    void resized() override  {}
    bool OnDialogClose (juce::String) override  { return true; }
    void OnSafeDialogShow() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override  {}

    /** The frame area for a dialog shown near a point of the parent, kept inside the top-level
        component of width and height given. */
    static juce::Rectangle<int> PlaceNear (juce::Point<int> point, int width, int height, int topWidth, int topHeight);

    static constexpr int dialogWidth = 276;
    static constexpr int dialogHeight = 190;

    ZephrinObjects* objects = nullptr;
    juce::WeakReference<ZephrinMultiJack> jack;
    int channel = -1;
    int busType = 0;
    juce::String jackName;
    juce::WeakReference<SafeDialog> safeDialog;

    juce::Label channelLabel { "Bus Label", juce::translate ("Channel:") };
    juce::Label nameLabel { "Name Label", juce::translate ("Name:") };
    juce::Label colorLabel { "Color Label", juce::translate ("Color:") };
    juce::TextEditor nameEditor { "Channel Name" };
    juce::Label typeTitleLabel { "Type Label", juce::translate ("Type:") };
    juce::Label typeLabel { "Type", juce::translate ("MIDI") };
    juce::TextButton okButton { "Ok Button" };
    ColorSquare colorSquare { juce::Colours::red, juce::Colours::white };
    juce::ComboBox channelChooser { "Channel Chooser" };

private:
    std::unique_ptr<SafeDialog> frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooseBusDialog)
};
