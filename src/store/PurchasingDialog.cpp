/*
 * Show subscribes the dialog to the web client, puts it in a frame and waits for the order's
 * messages. The buying message fills the product list; the bought or the failed message ends in
 * finish, which shows the result text and the close button. The flag finished, false from Show
 * until an outcome arrives, makes mouseMove renew the wait cursor and the destructor take it down.
 * Closing the frame ends the subscription through OnDialogClose, and a later Show subscribes again
 * and reuses the frame.
 */
#include "store/PurchasingDialog.h"

#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"

namespace
{
    /** The order's ids: the message without its prefix, split at ",". */
    juce::String orderIdsOf (const juce::String& message, const juce::String& prefix)
    {
        // The ids come back still joined by commas. Callers that need single ids split the text
        // themselves, while finish takes it whole.
        return message.replace (prefix, {}).trim();
    }
}

PurchasingDialog::PurchasingDialog()
{
    setSize (kWidth, kHeight);

    status.setText (juce::translate ("Purchasing..."), juce::dontSendNotification);
    status.setFont (juce::Font (15.0f, juce::Font::bold));
    status.setJustificationType (juce::Justification::centredLeft);
    status.setEditable (false);
    status.setBounds (13, 0, 150, 24);
    addAndMakeVisible (status);

    products.setMultiLine (true, true);
    products.setReadOnly (true);
    products.setScrollbarsShown (true);
    products.setCaretVisible (false);
    products.setPopupMenuEnabled (true);
    products.setReturnKeyStartsNewLine (false);
    products.setColour (juce::TextEditor::textColourId, juce::Colour (0xfffff204));
    products.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    products.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xbfece565));
    products.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    products.setBounds (16, 24, 320, 112);
    addAndMakeVisible (products);

    resultLabel.setText (juce::translate ("Result:"), juce::dontSendNotification);
    resultLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    resultLabel.setJustificationType (juce::Justification::topLeft);
    resultLabel.setEditable (false);
    resultLabel.setBounds (13, 152, 64, 18);
    addAndMakeVisible (resultLabel);

    results.setFont (juce::Font (15.0f, juce::Font::plain));
    results.setJustificationType (juce::Justification::topLeft);
    results.setEditable (false);
    results.setColour (juce::Label::textColourId, juce::Colour (0xfffffc00));
    results.setBounds (80, 152, 256, 80);
    addAndMakeVisible (results);

    closeButton.setButtonText ("Close");
    closeButton.getProperties().set ("style", "round");
    closeButton.getProperties().set ("curveSize", 12.0);
    closeButton.setBounds (224, 250, 120, 24);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
}

PurchasingDialog::~PurchasingDialog()
{
    // Weak references to this listener turn null before the frame is closed below, so none of them
    // can lead back into an object being destroyed.
    SafeDialogListener::masterReference.clear();
    stopListening();
    // The strip removes itself from this dialog in its destructor, so it has to go while the
    // dialog is still whole.
    strip.reset();

    if (frame != nullptr)
    {
        frame->CloseDialog();
        frame.reset();
    }

    if (! finished)
        juce::MouseCursor::hideWaitCursor();
}

void PurchasingDialog::stopListening()
{
    // The client may have been destroyed since Show, so the stored pointer is used just when it
    // still equals the live instance.
    if (listenedWeb != nullptr && listenedWeb == ZephrinWeb::mInstance)
        listenedWeb->removeActionListener (this);

    listenedWeb = nullptr;
}

void PurchasingDialog::Show (juce::int64 newMode, juce::Component* parent)
{
    mode = newMode;
    // listenedWeb remembers a single client, so the registration of an earlier Show is ended
    // before the pointer is overwritten.
    stopListening();
    listenedWeb = ZephrinWeb::getInstance();
    listenedWeb->addActionListener (this);

    const auto title = juce::translate (mode != 0 ? "Purchasing..." : "Acquiring...");
    status.setText (title, juce::dontSendNotification);
    products.clear();
    results.setText ({}, juce::dontSendNotification);

    juce::MouseCursor::showWaitCursor();
    finished = false;

    if (frame == nullptr)
    {
        frame = std::make_unique<SafeDialog> (true, false, false);
        frame->listener = this;
    }

    // Without a parent no frame is shown, but the order is still followed and the strip is still
    // made.
    if (parent != nullptr)
        frame->ShowCentered (parent, this, title, "purchasingDlg");

    // An earlier Show's strip goes with the new one's coming.
    strip.reset();
    strip = std::make_unique<WebStatusNoticeWindow> (this);
    // The button stays hidden until finish, so it cannot close the dialog while the order is
    // running.
    closeButton.setVisible (false);
}

void PurchasingDialog::mouseMove (const juce::MouseEvent&)
{
    if (! finished)
        juce::MouseCursor::showWaitCursor();
}

void PurchasingDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void PurchasingDialog::resized()
{
}

void PurchasingDialog::actionListenerCallback (const juce::String& message)
{
    // Action messages are delivered asynchronously, so one can arrive after the client is gone.
    auto* web = ZephrinWeb::mInstance;

    if (web == nullptr)
        return;

    if (message.contains (ZM_BUYING_PRODUCT))
    {
        juce::String names;

        for (const auto& id : juce::StringArray::fromTokens (orderIdsOf (message, ZM_BUYING_PRODUCT), ",", {}))
        {
            TCatItem item;

            // A negative result means the catalog does not have the id; the product is then left
            // out of the list.
            if (web->catalog->GetItemByID (id, item) >= 0)
                names << item.name << "\r\n";
        }

        products.setText (names, false);
    }
    else if (message.contains (ZM_BOUGHT_PRODUCT))
    {
        juce::MouseCursor::hideWaitCursor();
        const auto ids = orderIdsOf (message, ZM_BOUGHT_PRODUCT);
        // The catalog prices of the bought items, not mode, choose the final wording: 0 and 0
        // cents give "Added!", 0 and 499 give "Purchased!".
        juce::int64 sum = 0;

        for (const auto& id : juce::StringArray::fromTokens (ids, ",", {}))
        {
            TCatItem item;

            if (web->catalog->GetItemByID (id, item) < 0)
                continue;

            sum += item.priceInUSCents;
            item.bOwnedByUser = true;
            item.acquiredDate = juce::Time::getCurrentTime();
            // item is a local copy, so its ownership and date reach the catalog through this call.
            // The download check comes after it and sees the item as owned.
            web->catalog->UpdateItem (item, true);

            if (web->catalog->NeedsToDownload (item, false, false))
                web->DownloadProduct (item);
        }

        finish (sum > 0 ? "Purchased!" : "Added!", ids);
    }
    else if (message.contains (ZM_PURCHASE_PRODUCT_FAILED))
    {
        juce::MouseCursor::hideWaitCursor();
        // Nothing is summed on failure, so the total given to Show picks the wording here.
        finish (mode > 0 ? "Could Not Purchase" : "Could Not Acquire", orderIdsOf (message, ZM_PURCHASE_PRODUCT_FAILED));
    }
}

void PurchasingDialog::finish (const juce::String& statusText, const juce::String& orderIDs)
{
    status.setText (statusText, juce::dontSendNotification);
    results.setText (ZephrinWeb::getInstance()->GetBuyResults (orderIDs), juce::dontSendNotification);
    // Stops mouseMove from bringing the wait cursor back.
    finished = true;
    closeButton.setVisible (true);
}

bool PurchasingDialog::OnDialogClose (juce::String)
{
    // Once closed, the dialog handles no further messages of the order, even if it is still
    // running.
    stopListening();
    strip.reset();
    juce::MouseCursor::hideWaitCursor();
    return true;
}

void PurchasingDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton && frame != nullptr)
        frame->CloseDialog();
}
