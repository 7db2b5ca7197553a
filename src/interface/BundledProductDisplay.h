#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BuyModuleDialog;

/** One bundle on a product page: its picture, name and price; a click opens its page. A missing
    picture is asked for and filled in when the store client announces it. */
class BundledProductDisplay : public juce::Component,
                              public juce::ActionListener
{
public:
    BundledProductDisplay (BuyModuleDialog* page, const TCatItem& bundle);
    ~BundledProductDisplay() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void actionListenerCallback (const juce::String& message) override;

    BuyModuleDialog* page = nullptr;
    TCatItem bundle;
    juce::ImageComponent image { "image" };
    juce::Label name { "name" };
    juce::Label price { "price" };
    bool hovered = false;

    static constexpr int kWidth = 190;
    static constexpr int kHeight = 300;

private:
    void stopListening();

    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundledProductDisplay)
};
