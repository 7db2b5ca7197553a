/*
 * Applies a queued text to a label on the message thread; a target that is gone, has no wrapped
 * component or is no ZephrinLabel is left alone.
 */
#include "widgets/TSSetLabelText.h"

#include "widgets/ZephrinLabel.h"

TSSetLabelText::TSSetLabelText (ZephrinComponent* targetWidget, const juce::String& newText)
    : TSUpdaterBase (targetWidget), text (newText)
{
}

bool TSSetLabelText::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* widget = target.get())
        if (widget->wrappedComponent != nullptr)
            if (auto* label = dynamic_cast<ZephrinLabel*> (widget))
                label->SetZeText (text, false);

    return true;
}

TSUpdaterBase* TSSetLabelText::Copy() const
{
    return new TSSetLabelText (target.get(), text);
}
