/*
 * Fills the shared part of a product's page from the store client's cache and keeps it current
 * while the page is open. What is not cached yet arrives later: a text message carries an id
 * behind a prefix, and actionListenerCallback reads the cache again when that id belongs to item.
 * makeTabs has to run before showReviews and showDescription, since it creates the review list and
 * gives the description its width. listen registers the page for messages, and both closing and
 * destruction undo that.
 */
#include "interface/ProductPage.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/LibraryPlayer.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgr.h"
#include "store/CartWindow.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/UrlOpener.h"

const juce::String ProductPage::kDialogId { "actionDlg" };

namespace
{
    // Ties the question asked in buttonClicked to its answer in OnSafeMsgButtonClicked.
    const juce::String setUsernameId { "set_username" };

    /** Puts the product's cached reviews into the list; false, leaving the list as it was, when
        none are cached. written says whether the signed-in user has reviewed the product. */
    bool readReviews (const juce::String& productId, ReviewList& list, ZephrinWeb::TProductReviews& reviews, bool& written)
    {
        auto* web = ZephrinWeb::getInstance();
        const bool cached = web->GetProductReview (productId, reviews, false);

        if (cached)
            list.SetData (reviews);

        // Looked up even when no reviews are cached, so written is set on both paths; own only
        // receives the review and is then dropped.
        ZephrinWeb::TSingleProdReview own;
        written = web->GetReviewForUser (productId, web->GetUserInfo().username, own);
        return cached;
    }
}

ProductPage::ProductPage (ZephrinObjects* context)
    : objects (context)
{
    addAndMakeVisible (productImage);
    addAndMakeVisible (title);
    addAndMakeVisible (starContainer);

    for (auto& star : stars)
    {
        star.LoadStar();
        starContainer.addAndMakeVisible (star);
    }

    addAndMakeVisible (numReviews);
    addReview.setButtonText (juce::translate ("Add Review..."));
    addReview.addListener (this);
    addAndMakeVisible (addReview);
    buyButton.addListener (this);
    addAndMakeVisible (buyButton);
    addReviewDialog = std::make_unique<AddReviewDialog> (context);
    viewOnline.setButtonText (juce::translate ("View Online"));
    viewOnline.setColour (juce::HyperlinkButton::textColourId, juce::Colours::yellow);
    addAndMakeVisible (viewOnline);

    player = std::make_unique<LibraryPlayer> (objects);
    // addChildComponent leaves the player hidden; a sound that arrives and loads makes it visible.
    addChildComponent (*player);
}

ProductPage::~ProductPage()
{
    // Weak references to this listener become null first, before the members that a late dialog
    // callback would use are gone.
    SafeDialogListener::masterReference.clear();

    if (trail != nullptr)
        trail->removeActionListener (this);

    stopListening();
    // The frame has this page as its listener, so it is destroyed while the page's other members
    // still exist.
    hostDialog.reset();
    addReviewDialog.reset();
    removeProductList();

    // description is declared after tabs and so is destroyed before the viewport that tabs owns.
    // Taking it out here keeps the viewport from holding it in between.
    if (infoViewport != nullptr)
        infoViewport->setViewedComponent (nullptr, false);
}

//==============================================================================
juce::String ProductPage::MessageId (const juce::String& message, const juce::String& prefix)
{
    // A message without the prefix gives an empty id. The search is case-sensitive and the prefix
    // itself is left out.
    return message.fromFirstOccurrenceOf (prefix, false, false).trim();
}

int ProductPage::LitStars (float rating)
{
    // Not a number compares false everywhere, so it lights nothing.
    if (! (rating >= 1.0f))
        return 0;

    int lit = 0;

    // The strict comparison keeps whole ratings exact: 3.0 exceeds 0, 1 and 2 and lights three
    // stars, while 3.2 also exceeds 3 and lights four. Five passes cap the result for larger
    // ratings.
    for (int k = 0; k < 5; ++k)
        if (rating > (float) k)
            ++lit;

    return lit;
}

juce::String ProductPage::NumReviewsText (int count)
{
    return count > 0 ? "(" + juce::String (count) + ")" : juce::String ("(N/A)");
}

int ProductPage::DescriptionHeight (const juce::String& text, int width)
{
    juce::AttributedString attributed;
    attributed.append (text);
    juce::TextLayout layout;
    // The height limit is far beyond real text, so only the width shapes the layout. A layout 100
    // high gives 100 * 1.25 + 15 = 140.
    layout.createLayout (attributed, (float) width, 10000000.0f);
    return (int) (layout.getHeight() * 1.25f + 15.0f);
}

bool ProductPage::IsInCart (ZephrinObjects* context, const TCatItem& product)
{
    if (context == nullptr || context->cabinetMgr == nullptr || context->cabinetMgr->cartWindow == nullptr)
        return false;

    return context->cabinetMgr->cartWindow->cartListModel->InCart (product);
}

void ProductPage::SetInCartLook (juce::Button& button, bool inCart)
{
    button.getProperties().set ("backButtonColor", inCart ? "fffee600" : "");
    button.getProperties().set ("textColor", inCart ? juce::Colours::black.toString() : juce::String());
    // Changing a component's properties does not redraw it, so the new look needs this repaint.
    button.repaint();
}

void ProductPage::StyleLabel (juce::Label& label, float height, juce::Justification justification)
{
    label.setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (justification);
}

void ProductPage::RoundButton (juce::TextButton& button)
{
    button.getProperties().set ("style", "round");
    // Taken from the height at this moment, so the button needs its bounds first and another call
    // after a change of height: 30 high gives a curve of 15.
    button.getProperties().set ("curveSize", button.getHeight() / 2.0);
}

//==============================================================================
void ProductPage::makeTabs (juce::Rectangle<int> bounds, juce::Colour tabColour)
{
    infoViewport = new juce::Viewport ("info");
    infoViewport->setScrollBarsShown (true, false);
    infoViewport->setSingleStepSizes (1, 1);
    description.getProperties().set ("multiLine", "on");
    description.setJustificationType (juce::Justification::topLeft);
    // false because description is a member of the page; the viewport must not delete it.
    infoViewport->setViewedComponent (&description, false);
    reviewList = new ReviewList();

    tabs.setTabBarDepth (30);
    tabs.setBounds (bounds);
    tabs.addTab (juce::translate ("Information"), tabColour, infoViewport, true);
    tabs.addTab (juce::translate ("Reviews"), tabColour, reviewList, true);
    tabs.setCurrentTabIndex (0);
    addAndMakeVisible (tabs);
    // Comes after the tabs have their bounds and content, because only then does the viewport have
    // its real size. The scrollbar's width is left free so that it does not cover text.
    description.setBounds (0, 0, infoViewport->getWidth() - getLookAndFeel().getDefaultScrollbarWidth(),
                           infoViewport->getHeight());
}

void ProductPage::SetCrumbTrail (const CookieCrumb& newTrail)
{
    if (trail != nullptr)
        trail->removeActionListener (this);

    // The page keeps its own copy, so the caller's trail may end after the call. The old trail has
    // already dropped this page as a listener.
    trail = std::make_unique<CookieCrumb> (newTrail);
    trail->setBounds (14, 8, 674, 16);
    addAndMakeVisible (*trail);
    trail->addActionListener (this);
}

void ProductPage::listen()
{
    auto* web = ZephrinWeb::getInstance();
    // Removing before adding leaves a single registration however often this runs.
    web->removeActionListener (this);
    web->addActionListener (this);

    if (objects != nullptr && objects->cabinetMgr != nullptr && objects->cabinetMgr->cartWindow != nullptr)
    {
        // A safe pointer: if the cart window is deleted first it becomes null, and stopListening
        // skips it.
        listenedCart = objects->cabinetMgr->cartWindow.get();
        listenedCart->removeActionListener (this);
        listenedCart->addActionListener (this);
    }
}

void ProductPage::stopListening()
{
    // A page outliving the store client must not make a new one; a live client without
    // counted users still holds the page and would call it after its deletion.
    if (auto* web = ZephrinWeb::mInstance)
        web->removeActionListener (this);

    if (listenedCart != nullptr)
        listenedCart->removeActionListener (this);

    listenedCart = nullptr;
}

void ProductPage::showPicture()
{
    juce::Image picture;

    // A picture that is not here yet clears the old one; the ZM_IMAGE_DOWNLOADED message for
    // item.imageID fills it in later.
    if (ZephrinWeb::getInstance()->catalog->GetImage (item, item.imageID, picture, true, false))
        productImage.setImage (picture);
    else
        productImage.setImage ({});
}

void ProductPage::showReviews()
{
    ZephrinWeb::TProductReviews reviews;
    bool written = false;

    // Clearing keeps another state's reviews from staying on show while none are cached for this
    // product.
    if (! readReviews (item.productID, *reviewList, reviews, written))
        reviewList->ClearData();

    addReview.setButtonText (written ? "Update Review..." : "Add Review...");
}

void ProductPage::showDescription()
{
    description.setText (item.description.isEmpty() ? juce::String ("Description unavailable!") : item.description,
                         juce::dontSendNotification);
    // Only the height changes, and the viewport scrolls when the text is taller than its own area.
    // The width measured is the one the label keeps.
    description.setSize (description.getWidth(), DescriptionHeight (description.getText(), description.getWidth()));
}

bool ProductPage::loadPreview()
{
    if (item.sounds.isEmpty() || item.sounds[0].isEmpty())
        return false;

    juce::File file;

    // When the file is not here yet this returns false, and the ZM_SOUND_DOWNLOADED branch of
    // actionListenerCallback loads it on arrival.
    if (! ZephrinWeb::getInstance()->catalog->GetSound (item.sounds[0], file, true))
        return false;

    return player->LoadSound (file);
}

void ProductPage::showProductList (const juce::String& name, bool expandBundles)
{
    // The former list goes first, so a repeated call never leaves two such tabs, and a product
    // without related ones ends with none.
    removeProductList();
    juce::Array<TCatItem> products;

    if (! ZephrinWeb::getInstance()->catalog->GetProductsRequiredFor (item.productID, products, expandBundles))
        return;

    productList = std::make_unique<CatalogItemListBox> (products);
    productList->updateContent();
    // false leaves the list with productList, which is why removeProductList must take the tab out
    // before deleting it.
    tabs.addTab (name, juce::Colour (0xFF181818), productList.get(), false);
}

void ProductPage::removeProductList()
{
    if (productList == nullptr)
        return;

    // Counting down keeps the indices still to be visited valid, as removing a tab shifts those
    // after it.
    for (int i = tabs.getNumTabs(); --i >= 0;)
        if (tabs.getTabContentComponent (i) == productList.get())
            tabs.removeTab (i);

    productList.reset();
}

void ProductPage::openInFrame (juce::Component* parent)
{
    if (hostDialog == nullptr)
    {
        hostDialog = std::make_unique<SafeDialog> (true, false, false);
        hostDialog->listener = this;
    }

    if (parent != nullptr)
        hostDialog->ShowCentered (parent, this, item.name, kDialogId);

    // IsInCart is true only when the objects, the cabinet manager and the cart window exist, so
    // the chain below needs no null checks.
    if (IsInCart (objects, item))
        objects->cabinetMgr->cartWindow->ShowCart();
}

//==============================================================================
void ProductPage::UpdateStars (float rating)
{
    const int lit = LitStars (rating);

    for (int k = 0; k < 5; ++k)
        stars[k].SetImageState (k < lit ? 1 : 0);
}

void ProductPage::UpdateNumReviews (int count)
{
    numReviews.setText (NumReviewsText (count), juce::dontSendNotification);
}

void ProductPage::NavigateTo (TCatItem& product, CookieCrumb& nextTrail)
{
    if (product.productID == item.productID)
        return;

    if (objects != nullptr && objects->mainInterface != nullptr)
        objects->mainInterface->ShowActionWindow (product, &nextTrail, true);

    // Closing comes last, when nothing more is needed from this page.
    if (hostDialog != nullptr)
        hostDialog->CloseDialog();
}

void ProductPage::buttonClicked (juce::Button* button)
{
    // buyButton reports here as well, but its clicks are left alone: the shared part handles only
    // the review button.
    if (button != &addReview)
        return;

    auto* web = ZephrinWeb::getInstance();
    const auto user = web->GetUserInfo();

    // A review is stored under the public user name, so without one the click ends in a question
    // whose answer arrives in OnSafeMsgButtonClicked.
    if (user.username.isEmpty())
    {
        msgBox.showYesNoBox (setUsernameId, SafeMsgDialog::InfoIcon, juce::translate ("Username Not Set!"),
                             juce::translate ("In order to create reviews you'll need a public username.  Would you like to go to the website to create a username?"),
                             {}, {}, {});
        return;
    }

    ZephrinWeb::TSingleProdReview review;
    // Whether a review was found is not checked, as the same dialog serves for a first review and
    // for changing one.
    web->GetReviewForUser (item.productID, user.username, review);
    addReviewDialog->Show (item, this, review.title, review.comment, review.rating);
}

bool ProductPage::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (dialogId == setUsernameId && button == SafeMsgDialog::YesButton)
        UrlOpener::OpenUrl (ZephrinWeb::getInstance()->GetWebSiteURL() + "/my/settings");

    return true;
}

void ProductPage::actionListenerCallback (const juce::String& message)
{
    // Messages with an id are recognised by the prefix they contain, the trail and cart messages
    // by equality. An id that does not belong to item changes nothing.
    if (message.contains (ZM_IMAGE_DOWNLOADED))
    {
        if (MessageId (message, ZM_IMAGE_DOWNLOADED) != item.imageID)
            return;

        juce::Image picture;

        if (ZephrinWeb::getInstance()->catalog->GetImage (item, item.imageID, picture, true, false))
            productImage.setImage (picture);
    }
    else if (message.contains (ZM_SOUND_DOWNLOADED))
    {
        const auto id = MessageId (message, ZM_SOUND_DOWNLOADED);

        // Any of the item's sounds is accepted, though loadPreview asks only for the first. The
        // player shows if the file loads and hides if it does not.
        if (item.sounds.isEmpty() || ! item.sounds.contains (id))
            return;

        juce::File file;

        if (ZephrinWeb::getInstance()->catalog->GetSound (id, file, false))
            player->setVisible (player->LoadSound (file));
    }
    else if (message.contains (ZM_PRODUCT_REVIEW))
    {
        if (reviewList != nullptr && MessageId (message, ZM_PRODUCT_REVIEW) == item.productID)
            refreshReviews();
    }
    else if (message == CookieCrumb::kClickMessage)
    {
        if (trail == nullptr || objects == nullptr || objects->mainInterface == nullptr)
            return;

        // The click message carries no index, so the entry comes from the trail's hoverIndex,
        // which may lie outside the entries.
        const int k = trail->hoverIndex;

        if (k < 0 || k >= trail->entries.size())
            return;

        // Both are local copies, so they stay valid if navigating replaces or destroys the page's
        // trail.
        auto target = trail->entries[k];
        CookieCrumb cut (*trail, k);
        NavigateTo (target, cut);
    }
    else if (message == SHOPPING_CART_CHANGED)
    {
        UpdateBuyButton();
    }
}

void ProductPage::refreshReviews()
{
    ZephrinWeb::TProductReviews reviews;
    bool written = false;
    // The result is ignored: with nothing cached the list keeps what it shows, unlike in
    // showReviews, which clears it.
    readReviews (item.productID, *reviewList, reviews, written);

    if (written)
        addReview.setButtonText ("Update Review...");

    // Nothing cached gives no stars and "(N/A)".
    UpdateStars ((float) reviews.avg_rating);
    UpdateNumReviews (reviews.num_reviews);
}

bool ProductPage::OnDialogClose (juce::String)
{
    // Sound and messages stop at closing, without waiting for the page's deletion. The destructor
    // repeats the other two steps, which is harmless.
    player->StopAndRewind();
    stopListening();
    removeProductList();
    return true;
}
