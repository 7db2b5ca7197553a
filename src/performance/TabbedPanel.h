#pragma once

#include "library/ZephLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The side tabs beside the rack: "Modules", "Cabinets", "MIDI", "Buses" and "Store". The
    interface shows or hides the panel, sizes it, and reads and sets the selected tab. */
class TabbedPanel : public juce::Component
{
public:
    explicit TabbedPanel (ZephrinObjects* objects);
    ~TabbedPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The library page of a type (Store, Modules, Cabinets), or null for any other type. */
    ZephLibrary* GetLibraryTab (int type);

    /** Where each library type's tab sits; -1 for any other type. */
    static int libraryTabPosition (int type);

    /** The selected tab; -1 when none. Setting an index outside the tabs selects none. */
    int getCurrentTabIndex() const;
    void setCurrentTabIndex (int index);

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<juce::TabbedComponent> tabs;

private:
    /** Drops a tab's pointed-at face once the pointer is no longer over it. The framework drops it
        only when it hears the pointer leave, which it never does when the pointer left while
        another program (a host's open menu) held it; that face is the selected tab's, so an
        unselected tab went on looking selected. */
    class PointerWatch : public juce::Button::Listener, private juce::Timer
    {
    public:
        explicit PointerWatch (juce::TabbedButtonBar& bar);
        ~PointerWatch() override;

        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button* button) override;

    private:
        void timerCallback() override;

        juce::TabbedButtonBar& bar;
    };

    std::unique_ptr<PointerWatch> pointerWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};
