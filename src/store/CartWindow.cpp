/*
 * Runs the shopping cart: its list, its total, the frame around it and the checkout. The model
 * reports list changes by action message, on which the window refreshes rows and total and informs
 * its own listeners. Messages from the web client take out bought products, reopen the cart after
 * a failed purchase or rebuild the list. Checkout may ask a question first, whose answer arrives
 * in OnSafeMsgButtonClicked. The rack view must be set before the frame can be shown.
 */
#include "store/CartWindow.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/UrlOpener.h"

namespace
{
    const juce::String cartDialogId ("actionDlg");

    std::unique_ptr<juce::Drawable> makeCartPicture()
    {
        // A small cart: blue basket, red handle and wheels, a yellow parcel inside.
        static const char* svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"74\" height=\"59\" viewBox=\"0 0 74 59\">"
            "<path d=\"M2 6 L14 6 L22 40 L62 40\" fill=\"none\" stroke=\"#d83030\" stroke-width=\"4\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>"
            "<path d=\"M16 12 L70 12 L64 34 L21 34 Z\" fill=\"#3070d8\"/>"
            "<rect x=\"30\" y=\"4\" width=\"20\" height=\"16\" fill=\"#f0d020\" stroke=\"#a08000\" stroke-width=\"1\"/>"
            "<circle cx=\"26\" cy=\"50\" r=\"5\" fill=\"#d83030\"/>"
            "<circle cx=\"56\" cy=\"50\" r=\"5\" fill=\"#d83030\"/>"
            "</svg>";
        return juce::Drawable::createFromSVG (*juce::parseXML (juce::String (svg)));
    }

    // Removes the prefix and splits the rest at commas: the prefix followed by "12,15" gives "12"
    // and "15".
    juce::StringArray idsAfter (const juce::String& message, const juce::String& prefix)
    {
        return juce::StringArray::fromTokens (message.replace (prefix, {}).trim(), ",", {});
    }
}

CartWindow::CartWindow (ZephrinObjects* context)
    : objects (context),
      cartListModel (std::make_unique<CartListModel>()),
      cartPicture (makeCartPicture())
{
    setSize (kWidth, kHeight);

    listBox.setComponentID ("cartlistbox");
    listBox.setName ("cartlistbox");
    listBox.setModel (cartListModel.get());
    listBox.setRowHeight (20);
    listBox.setBounds (16, 16, 312, 128);
    addAndMakeVisible (listBox);
    cartListModel->listBox = &listBox;

    totalText.setText (juce::translate ("Total:"), juce::dontSendNotification);
    totalText.setFont (juce::Font (17.0f, juce::Font::plain));
    totalText.setJustificationType (juce::Justification::centredRight);
    totalText.setEditable (false);
    totalText.setBounds (116, 152, 128, 24);
    addAndMakeVisible (totalText);

    totalPrice.setFont (juce::Font (17.0f, juce::Font::plain));
    totalPrice.setJustificationType (juce::Justification::centredLeft);
    totalPrice.setEditable (false);
    totalPrice.setBounds (245, 152, 71, 24);
    addAndMakeVisible (totalPrice);

    checkoutButton.setButtonText (juce::translate ("Checkout"));
    checkoutButton.setBounds (192, 184, 136, 27);
    checkoutButton.addListener (this);
    addAndMakeVisible (checkoutButton);

    cartListModel->addActionListener (this);
    // This does nothing while no web client exists, which is why ListenToWebClient is public and
    // can be called again later.
    ListenToWebClient();
    refreshTotal();
}

CartWindow::~CartWindow()
{
    // Its teardown closes frames that still hold the cart as their listener.
    SafeDialogListener::masterReference.clear();

    // The stored pointer is only compared until it proves to be the current instance; a replaced
    // client is already deleted and must not be touched.
    if (listenedWeb != nullptr && ZephrinWeb::mInstance == listenedWeb)
        listenedWeb->removeActionListener (this);

    if (frame != nullptr)
    {
        // Leaving the frame first keeps its closing from calling componentMovedOrResized on a
        // window being torn down.
        frame->removeComponentListener (this);
        frame->CloseDialog();
        frame.reset();
    }

    msgBox.reset();
    cartListModel->removeActionListener (this);
    // Detaches the list box while the model still exists.
    listBox.setModel (nullptr);
}

void CartWindow::ListenToWebClient()
{
    // A client replaced as the instance has been deleted: there is nothing to leave.
    if (auto* web = ZephrinWeb::mInstance; web != nullptr && web != listenedWeb)
    {
        web->addActionListener (this);
        listenedWeb = web;
    }
}

// The parent is whatever rackView holds at the first call; the box is then kept and not given a
// new parent here.
SafeMsgDialog& CartWindow::GetMsgBox()
{
    if (msgBox == nullptr)
        msgBox = std::make_unique<SafeMsgDialog> (this, rackView.getComponent());

    return *msgBox;
}

//==============================================================================
void CartWindow::AddItem (TCatItem& item, bool show)
{
    cartListModel->AddItem (item);

    // A visible cart gets its new total at once, without waiting for the model's posted message.
    // ShowCart refreshes the total itself.
    if (GetDialog() != nullptr)
        refreshTotal();
    else if (show)
        ShowCart();
}

void CartWindow::RemoveItem (TCatItem& item)
{
    cartListModel->RemoveItem (item, false);
    refreshTotal();
}

void CartWindow::refreshTotal()
{
    totalPrice.setText (cartListModel->GetTotal(), juce::dontSendNotification);
}

// A closed frame is kept for reuse, so a non-null frame alone does not mean that the cart is
// visible.
SafeDialog* CartWindow::GetDialog() const noexcept
{
    return frame != nullptr && frame->isShown() ? frame.get() : nullptr;
}

// The total is refreshed even when there is no rack view, in which case nothing is shown. The
// frame is made on the first showing and reused afterwards.
void CartWindow::ShowCart()
{
    refreshTotal();
    auto* rack = rackView.getComponent();

    if (rack == nullptr)
        return;

    if (frame == nullptr)
    {
        frame = std::make_unique<SafeDialog> (false, true, false);
        frame->listener = this;
        frame->addComponentListener (this);
    }

    auto* viewport = rack->findParentComponentOfClass<juce::Viewport>();
    const auto title = juce::translate (SHOPPING_CART_TITLE);

    // An empty rectangle means that no place has been remembered yet.
    if (dialogBounds.getWidth() > 0 && dialogBounds.getHeight() > 0)
    {
        frame->ShowAt (rack, this, title, dialogBounds, cartDialogId);
    }
    else if (objects != nullptr && objects->mainInterface != nullptr && viewport != nullptr)
    {
        // The corner is worked out in the viewport and converted to the rack's coordinates, so
        // scrolling is taken into account. With a viewport 1000 wide and this window 340 wide, x
        // is 1000 - 340 - 10 = 650 before the conversion.
        const auto topRight = rack->getLocalPoint (viewport, juce::Point<int> (viewport->getWidth() - getWidth() - 10, 0));
        frame->ShowAt (rack, this, title, { topRight.x, topRight.y, getWidth(), getHeight() }, cartDialogId);
    }
    else
    {
        frame->ShowCentered (rack, this, title, cartDialogId);
    }

    frame->EnsureVisible (true);
}

void CartWindow::closeFrame()
{
    if (frame != nullptr)
        frame->CloseDialog();
}

void CartWindow::rememberPlace()
{
    auto* rack = rackView.getComponent();

    if (frame == nullptr || rack == nullptr || frame->getParentComponent() == nullptr)
        return;

    // The frame's bounds are relative to its parent; they are stored relative to the rack because
    // ShowAt is given them with the rack as parent.
    dialogBounds = rack->getLocalArea (frame->getParentComponent(), frame->getBounds());
}

void CartWindow::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Moves of a frame that is not shown are ignored, so they cannot overwrite the remembered
    // place.
    if (&component == frame.get() && frame->isShown())
        rememberPlace();
}

bool CartWindow::OnDialogClose (juce::String)
{
    if (GetDialog() != nullptr)
        rememberPlace();

    return true;
}

//==============================================================================
void CartWindow::actionListenerCallback (const juce::String& message)
{
    if (message.contains (ZM_BOUGHT_PRODUCT))
    {
        // Only the products the order named were bought; the rest stay in the cart.
        for (const auto& id : idsAfter (message, ZM_BOUGHT_PRODUCT))
        {
            TCatItem item;
            item.productID = id;
            // The model matches by id alone, so an otherwise blank item will do. The store is not
            // told, as the news of the order came from there.
            cartListModel->RemoveItem (item, false);
        }

        refreshTotal();
    }
    else if (message.contains (ZM_PURCHASE_PRODUCT_FAILED))
    {
        ShowCart();
    }
    else if (message == SHOPPING_CART_CHANGED)
    {
        // updateContent adjusts the number of rows and their components; the repaint covers what
        // stays in place.
        listBox.updateContent();
        listBox.repaint();
        refreshTotal();
        // Passes the change on to the window's own listeners, who need not know the model.
        sendActionMessage (SHOPPING_CART_CHANGED);
    }
    else if (message == ZM_CART_CONTENTS)
    {
        rebuildFromServer();
    }
    else if (message == ZM_CART_PRICE)
    {
        // An empty price leaves the locally computed total standing.
        if (auto* web = ZephrinWeb::mInstance)
            if (const auto price = web->GetCartPrice(); price.isNotEmpty())
                totalPrice.setText (price, juce::dontSendNotification);
    }
}

// Replaces the list with the products in the store's cart. Without a web client the present list
// is kept.
void CartWindow::rebuildFromServer()
{
    auto* web = ZephrinWeb::mInstance;

    if (web == nullptr)
        return;

    // The ids are held in a local copy before the list is cleared and refilled.
    const auto ids = web->GetCartProductIDs();
    cartListModel->RemoveAllItems();
    refreshTotal();

    for (const auto& id : ids)
    {
        TCatItem item;

        // A negative result counts as not found: an id the catalog does not know is left out.
        // Passing false keeps a hidden cart hidden.
        if (web->catalog->GetItemByID (id, item) >= 0)
            AddItem (item, false);
    }

    if (const auto price = web->GetCartPrice(); price.isNotEmpty())
        totalPrice.setText (price, juce::dontSendNotification);
}

//==============================================================================
void CartWindow::buttonClicked (juce::Button* button)
{
    if (button == &checkoutButton)
        CheckOut();
}

// Takes one of three ways. A user with loaded one-click data orders at once when the total is 0,
// and is asked first when it is not; everyone else is sent to the cart page in the browser. The
// cart's frame is closed in each case.
void CartWindow::CheckOut()
{
    auto* web = ZephrinWeb::getInstance();
    const auto user = web->GetUserInfo();

    if (user.bLoaded && user.bOneClickPurchase)
    {
        if (cartListModel->GetTotalInUSDPennies() == 0)
        {
            web->OneClickBuy (cartListModel->GetProducts());
            closeFrame();

            if (auto* rack = rackView.getComponent())
                purchasingDialog.Show (0, rack);

            return;
        }

        closeFrame();
        // The order waits for the answer, which comes back under the id "cartBuy". A total of 1999
        // cents reads "$19.99" in the question.
        GetMsgBox().showYesNoBox ("cartBuy", SafeMsgDialog::QuestionIcon, juce::translate ("Complete Purchase?"),
                                  "This will charge " + cartListModel->GetTotal()
                                      + " using your configured payment method.  Complete this purchase?",
                                  {}, {}, {});
        return;
    }

    closeFrame();
    UrlOpener::OpenUrl (web->GetWebSiteURL() + "/my/cart");
    // The purchase happens in the browser, so the user is asked to say when to fetch the library
    // again.
    GetMsgBox().showYesNoBox ("refresh_lib", SafeMsgDialog::InfoIcon, juce::translate ("Refresh Library?"),
                              juce::translate ("If you completed a purchase, click 'Refresh' to download your new purchases."),
                              juce::translate ("Refresh"), {}, {});
}

// The id tells which question was answered and must match the one passed to showYesNoBox.
// Declining the refresh does nothing.
bool CartWindow::OnSafeMsgButtonClicked (juce::String id, int button)
{
    if (id == "refresh_lib")
    {
        if (button == SafeMsgDialog::YesButton)
        {
            ZephrinWeb::getInstance()->GetUserProducts (this);
            closeFrame();
        }
    }
    else if (id == "cartBuy")
    {
        if (button == SafeMsgDialog::YesButton)
        {
            ZephrinWeb::getInstance()->OneClickBuy (cartListModel->GetProducts());

            if (auto* rack = rackView.getComponent())
                purchasingDialog.Show (cartListModel->GetTotalInUSDPennies(), rack);
        }
        else
        {
            // Declining the purchase brings back the cart that CheckOut closed, with its products
            // untouched.
            ShowCart();
        }
    }

    return true;
}

//==============================================================================
void CartWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
    g.setColour (juce::Colour (0xff828282));
    // The outline lies one pixel outside the list box: 16 - 1 = 15 for the corner, 312 + 2 = 314
    // for the width.
    g.drawRect (15, 15, 314, 130, 1);

    if (cartPicture != nullptr)
        cartPicture->drawWithin (g, { 20.0f, 156.0f, 74.0f, 59.0f }, juce::RectanglePlacement::centred, 1.0f);
}

// Nothing to lay out: the constructor gives the children fixed bounds within a fixed size.
void CartWindow::resized()
{
}
