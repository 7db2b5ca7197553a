/*
 * Builds a store page at fixed positions and refills it for whichever catalogue item Show
 * receives. Ownership and not_sold_individually decide whether the cart button and price appear,
 * and the catalogue decides whether a scrolling panel of bundle tiles follows. The page height is
 * settled by showBundles before openInFrame runs. Clicks on the cart button toggle the item in the
 * cart through cabinetMgr, while the remaining buttons are left to ProductPage.
 */
#include "interface/BuyModuleDialog.h"

#include "core/ZephrinObjects.h"
#include "interface/BundledProductDisplay.h"
#include "interface/LibraryPlayer.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"

namespace
{
    // Shared by the tabs and the bundle panel, so both areas keep the same background.
    const juce::Colour tabColour (0xFF181818);
}

BuyModuleDialog::BuyModuleDialog (ZephrinObjects* context)
    : ProductPage (context)
{
    setSize (kWidth, kHeight);

    title.setBounds (386, 17, 302, 32);
    StyleLabel (title, 20.0f, juce::Justification::topLeft);

    // Five 20-pixel stars a container's height apart would leave the last one half outside the
    // 104-pixel container: they step by 21, so all five show.
    starContainer.setBounds (392, 48, 104, 24);

    for (int i = 0; i < 5; ++i)
        stars[i].setBounds (21 * i, 2, 20, 20);

    numReviews.setBounds (494, 48, 56, 24);
    StyleLabel (numReviews, 15.0f, juce::Justification::centredLeft);

    addReview.setBounds (552, 49, 128, 24);
    RoundButton (addReview);
    buyButton.setBounds (392, 80, 150, 32);
    RoundButton (buyButton);

    moduleCost.setBounds (544, 81, 128, 24);
    StyleLabel (moduleCost, 21.0f, juce::Justification::centredLeft);
    addAndMakeVisible (moduleCost);

    viewOnline.setBounds (547, 101, 63, 16);
    player->setBounds (392, 125, 288, 24);
    makeTabs ({ 392, 160, 288, 232 }, tabColour);
    productImage.setBounds (16, 32, 360, 360);

    bundleIncludingText.setBounds (16, 405, 624, 24);
    StyleLabel (bundleIncludingText, 17.6f, juce::Justification::centredLeft);
    addAndMakeVisible (bundleIncludingText);

    bundleArea.setBounds (16, 432, 664, 232);
    bundleArea.setScrollBarsShown (true, false);
    bundleArea.setScrollBarThickness (13);
}

BuyModuleDialog::~BuyModuleDialog()
{
    // Weak references to this listener turn null before the tiles and the panel are taken apart.
    SafeDialogListener::masterReference.clear();
    bundleArea.setViewedComponent (nullptr, false);
    tiles.clear();
}

int BuyModuleDialog::BundlePanelHeight (int n)
{
    // Integer division gives 310 for one or two tiles and 610 for three to five. The last row
    // fits: with five tiles the second row starts at 305 and ends at 605.
    return (n / 3) * BundledProductDisplay::kHeight + 310;
}

juce::Rectangle<int> BuyModuleDialog::BundleTileBounds (int index, int panelWidth)
{
    // The space left by three tiles is split into four gaps. A 664-pixel panel gives (664 - 570) /
    // 4 = 23, so the columns start at 23, 236 and 449 and the last ends at 639, clear of the
    // 13-pixel scroll bar.
    const int gap = (panelWidth - 3 * BundledProductDisplay::kWidth) / 4;
    return { (index % 3) * (gap + BundledProductDisplay::kWidth) + gap,
             (index / 3) * BundledProductDisplay::kHeight + 5,
             BundledProductDisplay::kWidth, BundledProductDisplay::kHeight };
}

void BuyModuleDialog::Show (TCatItem& shown, juce::Component* parent)
{
    // The page can be shown again for another item, so the old panel is detached and its tiles
    // deleted before anything new is filled in.
    bundleArea.setViewedComponent (nullptr, false);
    tiles.clear();
    listen();
    item = shown;
    showPicture();

    title.setText (item.name, juce::dontSendNotification);
    viewOnline.setAddress (item.url);

    const bool owned = item.bOwnedByUser;
    addReview.setVisible (owned);
    buyButton.setVisible (! owned && ! item.not_sold_individually);
    moduleCost.setVisible (! owned && ! item.not_sold_individually);

    showProductList (juce::translate ("Includes"), true);

    // The link takes over the place that the hidden buy button leaves free.
    if (owned)
        viewOnline.setBounds (392, 88, 150, 24);

    showReviews();
    moduleCost.setText (item.priceInUSCents == 0 ? juce::String ("Free") : item.localizedDisplayPrice, juce::dontSendNotification);

    UpdateBuyButton();
    UpdateStars (item.ratings);
    UpdateNumReviews (item.num_reviews);
    showDescription();
    showBundles();
    // A missing sound is fetched; its arrival loads and shows the player.
    player->setVisible (loadPreview());
    openInFrame (parent);
}

void BuyModuleDialog::showBundles()
{
    juce::Array<TCatItem> bundles;

    // An owned product skips the catalogue query altogether and gets the short page, just like one
    // that no bundle contains.
    if (item.bOwnedByUser || ! ZephrinWeb::getInstance()->catalog->GetBundlesContainingProduct (item.productID, bundles, false))
    {
        removeChildComponent (&bundleArea);
        bundleIncludingText.setVisible (false);
        setSize (kWidth, kOwnedHeight);
        return;
    }

    addAndMakeVisible (bundleArea);
    // Assigning deletes the previous panel, which Show has already detached from the viewport and
    // emptied of tiles.
    bundlePanel = std::make_unique<ColorComponent> (tabColour);
    bundlePanel->setSize (bundleArea.getWidth(), BundlePanelHeight (bundles.size()));

    for (int i = 0; i < bundles.size(); ++i)
    {
        // The tiles array owns each tile; the panel only displays it as a child.
        auto* tile = tiles.add (std::make_unique<BundledProductDisplay> (this, bundles.getReference (i)));
        tile->setBounds (BundleTileBounds (i, bundlePanel->getWidth()));
        bundlePanel->addAndMakeVisible (tile);
    }

    // With false the viewport does not delete the panel, which bundlePanel owns.
    bundleArea.setViewedComponent (bundlePanel.get(), false);
    bundleIncludingText.setText (juce::translate ("Bundles including ") + item.name, juce::dontSendNotification);
    bundleIncludingText.setVisible (true);
    setSize (kWidth, kHeight);
}

void BuyModuleDialog::UpdateBuyButton()
{
    // Being in the cart takes precedence over the price; a free product outside the cart offers
    // the library instead.
    const bool inCart = IsInCart (objects, item);
    buyButton.setButtonText (inCart ? juce::String ("In Cart")
                                    : item.priceInUSCents != 0 ? juce::String ("Add To Cart") : juce::String ("Add To Library"));
    SetInCartLook (buyButton, inCart);
}

void BuyModuleDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
    g.setColour (juce::Colours::yellow);
    // The frame lies one pixel outside the 360-pixel picture at (16, 32), so the picture does not
    // cover it.
    g.drawRect (15, 31, 362, 362, 1);
}

void BuyModuleDialog::resized()
{
}

void BuyModuleDialog::buttonClicked (juce::Button* button)
{
    if (button != &buyButton)
    {
        ProductPage::buttonClicked (button);
        return;
    }

    if (objects == nullptr || objects->cabinetMgr == nullptr)
        return;

    // Taking the item out leaves the page open, whereas adding it closes the dialog. Closing comes
    // last, so no member is used after it.
    if (IsInCart (objects, item))
    {
        objects->cabinetMgr->RemoveFromCart (item, true);
        return;
    }

    objects->cabinetMgr->AddToCart (item, true);

    if (hostDialog != nullptr)
        hostDialog->CloseDialog();
}
