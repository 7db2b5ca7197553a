/*
 * Draws one cart row and turns a click on its round cross button into a removal. The button's
 * three pictures are built from SVG text when the row is made, while name and price are painted
 * from the row's own copy of the product. A click reaches the list model through a weak reference,
 * and the model then informs the store and its listeners.
 */
#include "store/CartItem.h"

#include "store/CartListModel.h"

namespace
{
    std::unique_ptr<juce::Drawable> disc (juce::StringRef discColour, juce::StringRef markColour)
    {
        const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"15\" height=\"15\" viewBox=\"0 0 15 15\">"
                                "<circle cx=\"7.5\" cy=\"7.5\" r=\"7\" fill=\"" + juce::String (discColour) + "\"/>"
                                "<path d=\"M4.5 4.5 L10.5 10.5 M10.5 4.5 L4.5 10.5\" stroke=\"" + juce::String (markColour)
                                + "\" stroke-width=\"2\" stroke-linecap=\"round\"/></svg>");
        return juce::Drawable::createFromSVG (*juce::parseXML (svg));
    }
}

CartItem::CartItem (const TCatItem& item, CartListModel* listModel)
    : product (item), model (listModel)
{
    removeButton = std::make_unique<juce::DrawableButton> ("Go Away", juce::DrawableButton::ImageRaw);
    const auto normal = disc ("#505050", "#1e1e1e");
    const auto over = disc ("#f0d020", "#1e1e1e");
    const auto down = disc ("#000000", "#f0d020");
    // The button keeps its own copies of the drawables, so the local ones may go when the
    // constructor ends.
    removeButton->setImages (normal.get(), over.get(), down.get());
    removeButton->setTooltip ("Remove From Cart");
    removeButton->addListener (this);
    addAndMakeVisible (*removeButton);
}

CartItem::~CartItem() = default;

void CartItem::SetProduct (const TCatItem& item)
{
    product = item;
    repaint();
}

void CartItem::paint (juce::Graphics& g)
{
    auto font = g.getCurrentFont().withHeight (17.0f);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    // The price column takes the last 90 pixels, from x = 222 in a row 312 wide; a longer name
    // ends in an ellipsis.
    g.drawText (product.name, 3, 0, getWidth() - 90, getHeight(), juce::Justification::centredLeft, true);
    g.setFont (font.italicised());
    g.drawText (product.localizedDisplayPrice, getWidth() - 90, 0, 90, getHeight(), juce::Justification::centredLeft, true);
}

void CartItem::resized()
{
    // In a row of 312 by 20 the button lands at x = 290, y = 3, over the right end of the price
    // column.
    removeButton->setBounds (getWidth() - kButtonSize - 7, getHeight() / 2 - kButtonSize / 2, kButtonSize, kButtonSize);
}

void CartItem::buttonClicked (juce::Button* button)
{
    if (button != removeButton.get())
        return;

    // The row may be deleted by the removal's refresh: work from a copy.
    const juce::WeakReference<CartListModel> target (model);
    auto item = product;

    // If the model has gone the weak reference is null and the click does nothing.
    if (auto* cart = target.get())
        cart->RemoveItem (item, true);
}
