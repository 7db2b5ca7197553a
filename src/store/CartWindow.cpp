#include "store/CartWindow.h"

#include "core/ZephrinConstants.h"

CartWindow::CartWindow (ZephrinObjects* context)
    : objects (context)
{
    setSize (kWidth, kHeight);
}

CartWindow::~CartWindow()
{
    if (frame != nullptr)
    {
        frame->CloseDialog();
        frame.reset();
    }
}

void CartWindow::AddItem (TCatItem& item, bool show)
{
    items.add (item);
    changed();

    if (GetDialog() == nullptr && show)
        ShowCart();
}

void CartWindow::RemoveItem (TCatItem& item)
{
    for (int i = items.size(); --i >= 0;)
        if (items.getReference (i).productID == item.productID)
            items.remove (i);

    changed();
}

void CartWindow::ShowCart()
{
    if (parentHint == nullptr)
        return;

    SafeDialog::ShowRemembered (frame, parentHint, this, SHOPPING_CART_TITLE, dialogBounds);
}

SafeDialog* CartWindow::GetDialog() const noexcept
{
    return frame != nullptr && frame->isShown() ? frame.get() : nullptr;
}

juce::int64 CartWindow::GetTotalInCents() const
{
    juce::int64 total = 0;

    for (const auto& item : items)
        total += item.priceInUSCents;

    return total;
}

void CartWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);

    int y = 8;

    for (const auto& item : items)
    {
        g.drawText (item.name, 10, y, getWidth() - 100, 20, juce::Justification::centredLeft);
        g.drawText (juce::String (item.priceInUSCents / 100.0, 2), getWidth() - 90, y, 80, 20, juce::Justification::centredRight);
        y += 22;
    }

    g.drawText (juce::translate ("Total") + ": " + juce::String ((double) GetTotalInCents() / 100.0, 2),
                10, getHeight() - 30, getWidth() - 20, 20, juce::Justification::centredRight);
}

void CartWindow::changed()
{
    repaint();
    sendActionMessage (SHOPPING_CART_CHANGED);
}
