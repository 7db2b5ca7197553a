/*
 * Builds the button and star for its own copy of a row's item and turns their clicks into calls on
 * the tab. The look is set once in the constructor; afterwards only the download message changes
 * it, and other changes show when the table builds a new cell. The cell registers with the store
 * client while the item's file is absent, and the listening flag tells the destructor whether to
 * unregister.
 */
#include "library/TableActionButtonComponent.h"

#include "core/ZephrinConstants.h"
#include "library/LibraryArt.h"
#include "library/LibraryTable.h"
#include "library/ZephLibrary.h"
#include "store/ZephrinWeb.h"

TableActionButtonComponent::TableActionButtonComponent (ZephLibrary* owner, LibraryTable* rowTable, const TCatItem& rowItem)
    : library (owner),
      table (rowTable),
      item (rowItem)
{
    // Owned items offer "Add"; for the rest a price of 0 cents reads "Free" and any other shows
    // the localized price.
    if (item.bOwnedByUser)
        actionButton.setButtonText (juce::translate ("Add"));
    else
        actionButton.setButtonText (item.priceInUSCents != 0 ? item.localizedDisplayPrice : juce::translate ("Free"));

    actionButton.getProperties().set ("style", "round");
    actionButton.getProperties().set ("curveSize", 5.0);
    actionButton.setBounds (1, 2, 50, 18);
    actionButton.addListener (this);
    addAndMakeVisible (actionButton);

    // Outside the Modules tab the cell is finished here: no star, no waiting for a download, and
    // the button stays enabled.
    if (library == nullptr || library->GetType() != ZEPH_LIB_MODULES)
        return;

    const auto fileThere = ZephLibrary::ItemFileExists (item);
    // Only an owned module without its file is disabled. One not yet owned has no file either, but
    // its button must work so that it can be obtained.
    actionButton.setEnabled (fileThere || ! item.bOwnedByUser);

    if (! fileThere)
    {
        ZephrinWeb::getInstance()->addActionListener (this);
        listening = true;
    }

    favoriteButton = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);
    LibraryArt::setStarImages (*favoriteButton, item.bIsFavorite);
    favoriteButton->setBounds (actionButton.getWidth() + 8, 2, 15, 15);
    favoriteButton->setTooltip ("Add To/Remove From Favorites");
    favoriteButton->addListener (this);
    addAndMakeVisible (*favoriteButton);
}

TableActionButtonComponent::~TableActionButtonComponent()
{
    // The instance pointer is read directly and tested, so a cell that outlives the store client
    // touches nothing.
    if (auto* web = ZephrinWeb::mInstance; web != nullptr && listening)
        web->removeActionListener (this);
}

void TableActionButtonComponent::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (ZM_PRODUCT_DOWNLOADED))
        return;

    // The message is the marker plus a product id. Every waiting cell hears every download, so
    // each strips the marker and ignores ids other than its own.
    if (message.replace (ZM_PRODUCT_DOWNLOADED, {}).trim() != item.productID)
        return;

    // One download ends the wait; clearing the flag with it keeps the destructor from
    // unregistering a second time.
    if (auto* web = ZephrinWeb::mInstance)
        web->removeActionListener (this);

    listening = false;

    if (library != nullptr && library->GetType() == ZEPH_LIB_MODULES)
        actionButton.setEnabled (true);
}

void TableActionButtonComponent::buttonClicked (juce::Button* button)
{
    if (library == nullptr)
        return;

    // The rebuild that an action or the star asks for deletes this cell: it waits until here is done.
    const ZephLibrary::RebuildHold hold (*library);

    if (button == favoriteButton.get())
    {
        // The star flips in this copy first, and the tab then receives just the new state, not
        // this item.
        item.bIsFavorite = ! item.bIsFavorite;
        library->OnFavoriteClickedOnSelected (item.bIsFavorite);
        return;
    }

    if (button != &actionButton)
        return;

    // An owned module goes straight to AddItem here, while in the Store tab the same module takes
    // the general action below.
    if (item.productType == "modules" && item.bOwnedByUser && library->GetType() != ZEPH_LIB_STORE)
    {
        library->AddItem (item, true, true);
        return;
    }

    // The new mark goes only after a successful action on an item that has a file, as with a
    // double click on the row.
    if (library->DoAction (item) && item.isNewProduct && item.filePath.isNotEmpty())
    {
        item.isNewProduct = false;
        library->UpdateItem (item, false);

        // The refresh rebuilds this cell, so it runs once this click is over.
        juce::MessageManager::callAsync ([owner = table]
        {
            // The callback holds a safe pointer to the table and nothing of this cell, so either
            // may be deleted before it runs.
            if (owner != nullptr)
                owner->updateContent();
        });
    }
}
