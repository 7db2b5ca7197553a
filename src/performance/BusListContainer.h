#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class BusListView;

/** The "Buses" page of the side tabs: frames the instance's bus list. */
class BusListContainer : public juce::Component
{
public:
    explicit BusListContainer (ZephrinObjects* objects);
    ~BusListContainer() override;

    void paint (juce::Graphics& g) override;

    /** The list keeps its place and takes the page less 10 pixels across and 32 down. */
    void resized() override;

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<BusListView> busList;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusListContainer)
};
