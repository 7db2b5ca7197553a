#include "widgets/ZephrinLabel.h"

#include "widgets/TSSetLabelText.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"

ZephrinLabel::ZephrinLabel (ZephrinObjects* objects)
    : ZephrinComponent (objects, this)
{
}

ZephrinLabel::~ZephrinLabel() = default;

void ZephrinLabel::SetZeText (juce::String text, bool silent)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        setText (text, silent ? juce::dontSendNotification : juce::sendNotificationSync);
        return;
    }

    if (auto* queue = GetUpdateQueue())
        queue->AddThreadSafeAction (std::make_unique<TSSetLabelText> (this, text).release());
}
