#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The kinds of library the side tabs browse. */
enum TZephLibType
{
    ZEPH_LIB_STORE = 0,
    ZEPH_LIB_MODULES = 1,
    ZEPH_LIB_CABINETS = 2
};

/** A library browser page of the side tabs: the store, the user's modules or the cabinets.
    So far the page it stands on, empty, with its type for the tabs to find it by. */
class ZephLibrary : public juce::Component
{
public:
    ZephLibrary (ZephrinObjects* objects, TZephLibType type);
    ~ZephLibrary() override;

    void paint (juce::Graphics& g) override;

    TZephLibType GetType() const noexcept  { return type; }

private:
    ZephrinObjects* objects = nullptr;
    TZephLibType type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephLibrary)
};
