#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ControlMappingManager;

/** The "MIDI" page of the side tabs: the learn button and the controller table of every mapping
    of the instance, whose model is the instance's mapping manager. */
class ControllerMapTab : public juce::Component,
                         public juce::ChangeListener,
                         public juce::Button::Listener
{
public:
    explicit ControllerMapTab (ZephrinObjects* objects);

    /** Stops listening to the manager, which outlives the page, and takes the table from it
        before either goes. */
    ~ControllerMapTab() override;

    void paint (juce::Graphics& g) override;

    /** The table keeps its place and takes the page less 8 pixels across and 48 down. */
    void resized() override;

    /** Learn mode may end without the button: the text follows the manager; so does the value
        watch, as mappings come and go. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The table's value bars are watched only while the page shows and has rows. */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** Starts or stops learn mode; a start opens one "MIDI Learn" undo transaction. */
    void buttonClicked (juce::Button* button) override;

    /** "Stop Learning" while learn mode is on, else "MIDI Learn". */
    void UpdateLearnButtonText();

    /** The end of a touch on a row of the table: only now is its length known, so only now is it
        told from a long touch, which opens the row's menu. */
    void mouseUp (const juce::MouseEvent& e) override;

    ZephrinObjects* objects = nullptr;
    ControlMappingManager* mappingManager = nullptr;
    std::unique_ptr<juce::TextButton> learnButton;
    std::unique_ptr<juce::TableListBox> controllerTable;

    /** How often the manager reads the mapped controls' values while the page shows. */
    static constexpr int kValueWatchMs = 20;

private:
    void updateValueWatch();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapTab)
};
