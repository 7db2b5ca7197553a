/*
 * Loads a skin into a live widget on the message thread, lets the widget react through OnLoadSkin
 * when the load succeeds, then repaints it if it is showing.
 */
#include "widgets/TSUpdateSkin.h"

TSUpdateSkin::TSUpdateSkin (ZephrinComponent* targetWidget, const juce::Uuid& skinToLoad)
    : TSUpdaterBase (targetWidget), skinId (skinToLoad)
{
}

bool TSUpdateSkin::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* widget = target.get();

    if (widget == nullptr || widget->wrappedComponent == nullptr)
        return true;

    // A load that returns false skips OnLoadSkin but not the repaint below.
    if (widget->skin.LoadSkin (skinId))
        widget->OnLoadSkin (widget->skin);

    // The widget may have dropped itself while it took the skin.
    if (auto* still = target.get(); still != nullptr && still->wrappedComponent != nullptr
                                     && still->wrappedComponent->isShowing())
        still->wrappedComponent->repaint();

    return true;
}

TSUpdaterBase* TSUpdateSkin::Copy() const
{
    return new TSUpdateSkin (target.get(), skinId);
}
