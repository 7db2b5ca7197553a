#pragma once

#include "store/CartListModel.h"
#include "store/PurchasingDialog.h"
#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The shopping cart: the products the user means to buy, with their prices and total, in an
    in-window "Shopping Cart" frame; each row can take its product out. It keeps itself in step
    with the user's cart on the store, checks out through the store's web site (or orders at once
    for a user with one-click purchase) and tells its listeners "cart_changed" when its list
    changes. Message thread only. */
class CartWindow : public juce::Component,
                   public SafeDialogListener,
                   public juce::ActionListener,
                   public juce::ActionBroadcaster,
                   public juce::ComponentListener,
                   public juce::Button::Listener
{
public:
    explicit CartWindow (ZephrinObjects* objects);
    ~CartWindow() override;

    /** Refreshes the total and shows the frame: at the remembered place, else at the top right
        of the rack's viewport, else centred over the rack view; always kept in view. */
    void ShowCart();

    /** Adds the product; a showing cart updates its total, a hidden one shows itself when asked. */
    void AddItem (TCatItem& item, bool show);

    /** Takes the product out (the caller tells the store) and updates the total. */
    void RemoveItem (TCatItem& item);

    /** The checkout button: the store's cart page in the browser, or a one-click order. */
    void CheckOut();

    /** The frame while it is shown, else null. */
    SafeDialog* GetDialog() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool OnDialogClose (juce::String id) override;
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void actionListenerCallback (const juce::String& message) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void buttonClicked (juce::Button* button) override;

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<CartListModel> cartListModel;
    /** Where the frame was last, in the rack view's coordinates; empty until shown or restored. */
    juce::Rectangle<int> dialogBounds;
    /** The rack view: the parent of every dialog the cart shows; the rack sets it. */
    juce::Component::SafePointer<juce::Component> rackView;

    juce::ListBox listBox { "CartListBox" };
    juce::Label totalText { "totalText" };
    juce::Label totalPrice { "totalPrice" };
    juce::TextButton checkoutButton { "checkoutButton" };
    PurchasingDialog purchasingDialog;

    /** Starts listening to the web client when one exists and it does not listen yet; the main
        interface calls it once it has made the client. */
    void ListenToWebClient();

    /** The message box, made with the rack view as its parent on first use. */
    SafeMsgDialog& GetMsgBox();

    static constexpr int kWidth = 340;
    static constexpr int kHeight = 225;

private:
    void refreshTotal();
    void rebuildFromServer();
    void rememberPlace();
    void closeFrame();

    std::unique_ptr<SafeDialog> frame;
    std::unique_ptr<SafeMsgDialog> msgBox;
    std::unique_ptr<juce::Drawable> cartPicture;
    /** The web client listened to; only that one is left again. */
    juce::ActionBroadcaster* listenedWeb = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CartWindow)
};
