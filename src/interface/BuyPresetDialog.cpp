/*
 * Shows a preset pack with the products it depends on and works out what buying everything would
 * cost. Show copies the pack, then fillRequirements derives the total, the list rows and
 * buyAllList together from the catalogue; the layout, the list box and the button states are
 * updated from those results, so they have to come after it. The buy-all button later walks
 * buyAllList, adding or removing each product it can look up.
 */
#include "interface/BuyPresetDialog.h"

#include "core/ZephrinObjects.h"
#include "interface/LibraryPlayer.h"
#include "rack/CabinetMgr.h"
#include "store/CartListModel.h"
#include "store/CatItemSortByUnowned.h"
#include "store/ZephrinWeb.h"

BuyPresetDialog::BuyPresetDialog (ZephrinObjects* context)
    : ProductPage (context)
{
    setSize (kWidth, kHeight);
    model.owner = this;

    productImage.setBounds (14, 35, 360, 360);
    title.setBounds (388, 31, 284, 24);
    StyleLabel (title, 20.0f, juce::Justification::topLeft);
    starContainer.setBounds (393, 56, 111, 24);
    MyImageComponent::PlaceInStrip (starContainer, stars);
    numReviews.setBounds (501, 56, 56, 24);
    StyleLabel (numReviews, 15.0f, juce::Justification::centredLeft);

    addReview.setBounds (552, 57, 112, 24);
    buyButton.setBounds (394, 91, 150, 32);
    buyAllButton.setBounds (400, 584, 264, 32);
    buyAllButton.addListener (this);
    addAndMakeVisible (buyAllButton);

    for (auto* button : { &addReview, &buyButton, &buyAllButton })
        RoundButton (*button);

    // A starting look only; UpdateBuyButton sets the real one on every Show.
    SetInCartLook (buyAllButton, true);

    price.setBounds (544, 90, 112, 24);
    StyleLabel (price, 21.0f, juce::Justification::centredLeft);
    addAndMakeVisible (price);

    viewOnline.setBounds (552, 115, 56, 16);
    player->setBounds (395, 139, 269, 32);

    requirementsHeading.setText (juce::translate ("Requirements For Preset Pack:"), juce::dontSendNotification);
    requirementsHeading.setBounds (392, 184, 296, 24);
    StyleLabel (requirementsHeading, 17.0f, juce::Justification::centredLeft);
    addAndMakeVisible (requirementsHeading);

    requirements.setBounds (392, 208, 272, 336);
    addAndMakeVisible (requirements);

    total.setBounds (400, 552, 264, 24);
    StyleLabel (total, 17.0f, juce::Justification::centredRight);
    addAndMakeVisible (total);

    makeTabs ({ 16, 407, 360, 208 }, juce::Colour (0xff282828));
}

BuyPresetDialog::~BuyPresetDialog()
{
    SafeDialogListener::masterReference.clear();
    // The model is declared after the list box and so is destroyed before it; detaching it here
    // keeps the list from holding a dead pointer.
    requirements.setModel (nullptr);
}

void BuyPresetDialog::Show (TCatItem& shown, juce::Component* parent)
{
    bBetterDeal = false;
    listen();
    item = shown;
    showPicture();

    title.setText (item.name, juce::dontSendNotification);
    viewOnline.setAddress (item.url);

    const bool owned = item.bOwnedByUser;
    addReview.setVisible (owned);

    // The casts give the list one element type, since the buttons and labels are different
    // classes.
    for (juce::Component* c : { (juce::Component*) &buyButton, (juce::Component*) &buyAllButton,
                                (juce::Component*) &price, (juce::Component*) &total })
        c->setVisible (! owned);

    showProductList (juce::translate ("Modules Used"), false);

    if (owned)
        viewOnline.setBounds (392, 88, 150, 24);

    // For an owned pack the total and the buy-all button are hidden, so the list grows over their
    // space: 208 + 408 = 616, the buy-all button's lower edge.
    requirements.setBounds (392, 208, 272, owned ? 408 : 336);

    showReviews();
    price.setText (item.priceInUSCents == 0 ? juce::String ("Free") : item.localizedDisplayPrice, juce::dontSendNotification);
    UpdateStars (item.ratings);
    UpdateNumReviews (item.num_reviews);
    showDescription();
    fillRequirements();

    // A different total means something besides the pack costs money. The button for the pack
    // alone then goes, the price moves into its place and the link shifts beside it. If the
    // missing products are all free, the totals agree and the button stays.
    if (totalInUSCents != (juce::int64) item.priceInUSCents)
    {
        buyButton.setVisible (false);
        price.setTopLeftPosition (buyButton.getPosition());
        viewOnline.setBounds (480, 94, 150, 24);
    }

    // The model is attached once, but its rows change with every pack, so updateContent has to
    // follow each time.
    if (requirements.getModel() != &model)
        requirements.setModel (&model);

    requirements.updateContent();
    total.setText (juce::translate ("Total: ") + totalText, juce::dontSendNotification);
    UpdateBuyButton();
    // Shown while its sound downloads too: the player says so.
    loadPreview();
    player->setVisible (! item.sounds.isEmpty());
    openInFrame (parent);
}

void BuyPresetDialog::fillRequirements()
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    juce::Array<TCatItem> needed;
    const bool hasRequirements = catalog.GetProductsRequiredFor (item.productID, needed, false);
    // Emptied first, so a deal from the previous pack cannot survive when there are no
    // requirements and FindBetterDeal is not called.
    deal = TPackageDeal();
    bBetterDeal = hasRequirements && catalog.FindBetterDeal (needed, deal);

    // For a 500-cent pack needing one owned product and one missing product of 300, the total is
    // 800; with a better deal at 250 it is 750, and the individual prices are not added.
    totalInUSCents = item.priceInUSCents;

    if (bBetterDeal)
    {
        totalInUSCents += deal.priceInUSCents;
    }
    else
    {
        for (auto& product : needed)
            if (! product.bOwnedByUser)
                totalInUSCents += product.priceInUSCents;
    }

    totalText = "$" + CartListModel::FormatUSCents (totalInUSCents);

    buyAllList.clear();
    CatItemSortByUnowned unownedFirst;
    // The second argument keeps products that compare equal in the order the catalogue returned
    // them.
    needed.sort (unownedFirst, true);
    model.deal = TPackageDeal();
    model.rows = needed;

    if (bBetterDeal)
    {
        model.deal = deal;
        // With a deal, its bundles and then its single items replace the requirements as rows, and
        // every row goes into buyAllList.
        model.rows.clearQuick();
        model.rows.addArray (deal.bundles);
        model.rows.addArray (deal.items);

        for (auto& product : model.rows)
            buyAllList.add (product.productID);
    }
    else
    {
        // Owned products remain visible as rows but are left out of the purchase.
        for (auto& product : needed)
            if (! product.bOwnedByUser)
                buyAllList.add (product.productID);
    }

    buyAllList.add (item.productID);
}

bool BuyPresetDialog::AllRequiredItemsInCart()
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    for (auto& id : buyAllList)
    {
        TCatItem product;

        // An id the catalogue cannot find gives a negative result and is passed over, so it does
        // not keep the answer from being true.
        if (catalog.GetItemByID (id, product) >= 0 && ! IsInCart (objects, product))
            return false;
    }

    return true;
}

void BuyPresetDialog::UpdateBuyButton()
{
    const bool inCart = IsInCart (objects, item);
    buyButton.setButtonText (inCart ? "In Cart" : "Add To Cart");
    SetInCartLook (buyButton, inCart);

    const bool allInCart = AllRequiredItemsInCart();
    buyAllButton.setButtonText (allInCart ? "All Requirements In Cart" : "Add Requirements To Cart");
    SetInCartLook (buyAllButton, allInCart);
}

void BuyPresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void BuyPresetDialog::resized()
{
}

void BuyPresetDialog::buttonClicked (juce::Button* button)
{
    // Without a rack neither cart branch is taken, and the click goes to ProductPage.
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (button == &buyAllButton && rack != nullptr)
    {
        // Decided once before the loop, because each cart change below can alter the answer. The
        // copied ids likewise keep the loop independent of changes to buyAllList.
        const bool allInCart = AllRequiredItemsInCart();
        const auto ids = buyAllList;
        auto& catalog = *ZephrinWeb::getInstance()->catalog;

        for (auto& id : ids)
        {
            TCatItem product;

            if (catalog.GetItemByID (id, product) < 0)
                continue;

            // If only some products are in the cart, the click adds and does not remove; AddToCart
            // is then also called for those already there.
            if (allInCart)
                rack->RemoveFromCart (product, true);
            else
                rack->AddToCart (product, true);
        }

        // The page closes after adding but stays open after removing, as with the pack's own
        // button.
        if (! allInCart && hostDialog != nullptr)
            hostDialog->CloseDialog();
    }
    else if (button == &buyButton && rack != nullptr)
    {
        if (IsInCart (objects, item))
        {
            rack->RemoveFromCart (item, true);
            return;
        }

        rack->AddToCart (item, true);

        if (hostDialog != nullptr)
            hostDialog->CloseDialog();
    }
    else
    {
        ProductPage::buttonClicked (button);
    }
}
