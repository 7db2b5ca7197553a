#pragma once

#include "widgets/TSUpdaterBase.h"

/** Sets the text of a label widget. */
class TSSetLabelText : public TSUpdaterBase
{
public:
    TSSetLabelText (ZephrinComponent* targetWidget, const juce::String& newText);

    int Type() const override  { return 4; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    juce::String text;
};
