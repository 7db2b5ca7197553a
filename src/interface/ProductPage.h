#pragma once

#include "store/AddReviewDialog.h"
#include "store/CatalogItemListBox.h"
#include "store/CookieCrumb.h"
#include "store/MyImageComponent.h"
#include "store/ReviewList.h"
#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeHyperlinkButton.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class CartWindow;
class LibraryPlayer;

/** What the module page and the preset-pack page share: the picture, title, stars, review count,
    review button, web page link and the information and reviews tabs; the trail and the way to
    another product's page; the store client's and the cart's messages; the frame the page is
    shown in. Each page lays these out and adds its own buying parts. Message thread only. */
class ProductPage : public juce::Component,
                    public SafeDialogListener,
                    public juce::ActionListener,
                    public juce::Button::Listener
{
public:
    explicit ProductPage (ZephrinObjects* objects);
    ~ProductPage() override;

    /** Replaces the page's trail by a copy of trail, placed along the top. */
    void SetCrumbTrail (const CookieCrumb& trail);

    /** Fills the page for item and shows it in its frame over parent. Called once. */
    virtual void Show (TCatItem& item, juce::Component* parent) = 0;

    /** The cart buttons' texts and colours from the cart's state. */
    virtual void UpdateBuyButton() = 0;

    void UpdateStars (float rating);
    void UpdateNumReviews (int count);

    /** Opens product's page in place of this one, with trail, and closes this page's frame;
        nothing when product is the one shown. */
    void NavigateTo (TCatItem& product, CookieCrumb& trail);

    bool OnDialogClose (juce::String dialogId) override;
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** A picture, preview sound or the reviews of the product arriving, a trail click and a cart
        change. */
    void actionListenerCallback (const juce::String& message) override;

    /** The review button: the user's review to write or change, or the question for a public
        user name first. */
    void buttonClicked (juce::Button* button) override;

    /** The id after a message's prefix, trimmed. */
    static juce::String MessageId (const juce::String& message, const juce::String& prefix);

    /** How many stars a rating lights: none below 1, else the rating rounded up, at most 5. */
    static int LitStars (float rating);

    /** "(n)", or "(N/A)" for none. */
    static juce::String NumReviewsText (int count);

    /** The height a description needs at width: its laid-out height times 1.25, plus 15. */
    static int DescriptionHeight (const juce::String& text, int width);

    /** Whether the rack's cart holds the product; false without a cart. */
    static bool IsInCart (ZephrinObjects* objects, const TCatItem& product);

    /** Marks a button as the cart's (yellow with black text) or restores its look. */
    static void SetInCartLook (juce::Button& button, bool inCart);

    /** A label of the pages' style: a "Regular" font of height and a justification. */
    static void StyleLabel (juce::Label& label, float height, juce::Justification justification);

    /** A text button drawn round, its curve half its height. */
    static void RoundButton (juce::TextButton& button);

    ZephrinObjects* objects = nullptr;
    TCatItem item;

    juce::ImageComponent productImage { "Product Image" };
    juce::Label title { "Title" };
    juce::Component starContainer { "Star Container" };
    MyImageComponent stars[5];
    juce::Label numReviews { "Num Reviews" };
    juce::TextButton addReview { "Add Review" };
    juce::TextButton buyButton { "Buy Button" };
    SafeHyperlinkButton viewOnline { "View Online", {} };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::Label description { "description" };

    /** The tabs' contents, owned by the tabbed component. */
    juce::Viewport* infoViewport = nullptr;
    ReviewList* reviewList = nullptr;

    std::unique_ptr<AddReviewDialog> addReviewDialog;

    /** The list of products that belong with this one, on a third tab the page owns. */
    std::unique_ptr<CatalogItemListBox> productList;

    /** The preview sound's player; each page places it and decides when it shows. */
    std::unique_ptr<LibraryPlayer> player;

    std::unique_ptr<CookieCrumb> trail;
    std::unique_ptr<SafeDialog> hostDialog;
    SafeMsgDialog msgBox { this, this };

    static const juce::String kDialogId;

protected:
    /** The tabs at bounds, "Information" and "Reviews" in tabColour; the description fills the
        information tab's width. */
    void makeTabs (juce::Rectangle<int> bounds, juce::Colour tabColour);

    /** Registers with the store client and the cart; the first steps of Show. */
    void listen();
    void stopListening();

    /** The product's picture, asked for when missing. */
    void showPicture();

    /** The reviews the store client holds (else it fetches them), and the review button's text
        from the user's own review. */
    void showReviews();

    /** The description, or "Description unavailable!", as tall as its text. */
    void showDescription();

    /** Loads the product's first preview sound into the player when its file is here, and asks
        for it otherwise; whether a sound was loaded. */
    bool loadPreview();

    /** The related products on a third tab named name, when there are any. */
    void showProductList (const juce::String& name, bool expandBundles);
    void removeProductList();

    /** Shows the page in its frame over parent, and the cart beside it when the product is in it. */
    void openInFrame (juce::Component* parent);

private:
    /** Newly fetched reviews: the list, the review button, the stars and the count. */
    void refreshReviews();

    juce::Component::SafePointer<CartWindow> listenedCart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductPage)
};
