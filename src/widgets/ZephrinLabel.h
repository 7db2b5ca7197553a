#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The text label of module panels: a JUCE label that is also a widget with a Java twin. */
class ZephrinLabel : public juce::Label,
                     public ZephrinComponent
{
public:
    explicit ZephrinLabel (ZephrinObjects* objects);
    ~ZephrinLabel() override;

    /** Sets the text; silent leaves the label's listeners untold. Any thread: off the message
        thread the text is queued for the rack's next drain. */
    void SetZeText (juce::String text, bool silent);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinLabel)
};
