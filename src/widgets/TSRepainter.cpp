/*
 * Repaints part or all of a widget's wrapped component once the queue drains. When the queue folds
 * a newer request over a pending one, MergeEarlier widens the new area first, so one repaint
 * covers both.
 */
#include "widgets/TSRepainter.h"

TSRepainter::TSRepainter (ZephrinComponent* targetWidget, juce::Rectangle<int> areaToRepaint)
    : TSUpdaterBase (targetWidget), area (areaToRepaint)
{
}

bool TSRepainter::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* widget = target.get();

    if (widget == nullptr || widget->wrappedComponent == nullptr)
        return true;

    auto* component = widget->wrappedComponent;
    const auto bounds = component->getLocalBounds();
    // The whole widget is taken here, on the message thread, so no thread reads its bounds early.
    const auto clipped = area.isEmpty() ? bounds : area.getIntersection (bounds);

    if (! clipped.isEmpty())
        component->repaint (clipped);

    return true;
}

void TSRepainter::MergeEarlier (const TSUpdaterBase& earlier)
{
    const auto* repaint = dynamic_cast<const TSRepainter*> (&earlier);

    // An empty area means the whole widget, so it wins over the other one; otherwise 0,0,10,10 and
    // 20,0,10,10 merge to 0,0,30,10, gap included.
    if (repaint != nullptr && ! area.isEmpty())
        area = repaint->area.isEmpty() ? juce::Rectangle<int>() : area.getUnion (repaint->area);
}

TSUpdaterBase* TSRepainter::Copy() const
{
    return new TSRepainter (target.get(), area);
}
