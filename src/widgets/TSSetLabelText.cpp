#include "widgets/TSSetLabelText.h"

TSSetLabelText::TSSetLabelText (ZephrinComponent* targetWidget, const juce::String& newText)
    : TSUpdaterBase (targetWidget), text (newText)
{
}

bool TSSetLabelText::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The label widget is not part of this build yet: no target can take the text.
    return true;
}

TSUpdaterBase* TSSetLabelText::Copy() const
{
    return new TSSetLabelText (target.get(), text);
}
