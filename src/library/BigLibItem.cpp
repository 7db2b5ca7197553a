/*
 * Builds, paints and runs one library tile. The constructor copies the item from the tab's list
 * and decides on the button text, the star and the progress bar; the first paint asks for the
 * picture. Later changes arrive two ways: messages from the web client report pictures and
 * products, and a timer polls the download percentage. downloadFailure ties these together, since
 * it swaps the bar for an error line and turns the action button into a retry. Click handlers hold
 * back panel rebuilds, as the tab could otherwise delete the tile in mid-call.
 */
#include "library/BigLibItem.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/BigLibModel.h"
#include "library/BigLibView.h"
#include "library/LibraryArt.h"
#include "library/ZephLibrary.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/KeyPredicates.h"

#include <cmath>

BigLibItem::BigLibItem (BigLibModel* owner, int rowNumber)
    : row (rowNumber),
      model (owner)
{
    auto* library = model != nullptr ? model->tab : nullptr;

    // The item is a copy taken once; without a model or tab it stays default-constructed.
    if (library != nullptr)
        library->GetItemOnList (model->panelName, row, item);

    tab = library;
    const auto type = tabType();

    actionButton.addListener (this);
    actionButton.setSize (60, 24);
    actionButton.getProperties().set ("style", "round");
    actionButton.getProperties().set ("curveSize", 12.0);

    // An owned module can only be added when its file is on disk. Until then the button is off,
    // and the web client's message about the finished download turns it on.
    if (type == ZEPH_LIB_MODULES && item.bOwnedByUser)
    {
        const auto exists = ZephLibrary::ItemFileExists (item);
        actionButton.setEnabled (exists);

        if (! exists)
            listenToWebClient();
    }

    // The top edge is 40 - 24 / 2 = 28. resized() later changes only the horizontal position.
    actionButton.setBounds (200, 40 - actionButton.getHeight() / 2, 60, 24);
    addAndMakeVisible (actionButton);

    image.setBounds (6, 6, 48, 48);
    addAndMakeVisible (image);

    const bool inCart = library != nullptr && library->IsInCart (item);
    const auto text = ActionTextFor (item, type, inCart);

    if (actionButton.getButtonText() != text)
        actionButton.setButtonText (text);

    if (inCart && ! item.bOwnedByUser)
    {
        actionButton.getProperties().set ("backButtonColor", "fffee600");
        actionButton.getProperties().set ("textColor", "ff000000");
    }

    // Clicks on the bare tile fall through to the list row beneath, which handles selection and
    // dragging, while the child buttons still get theirs.
    setInterceptsMouseClicks (false, true);

    // On the store tab the picture takes clicks and passes them to mouseUp through the listener
    // below; on other tabs they fall through to the row.
    if (type == ZEPH_LIB_STORE)
        image.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        image.setInterceptsMouseClicks (false, false);

    image.addMouseListener (this, false);

    // An owned product that still needs its file shows a bar when logged in, even before its
    // transfer starts, unless a stored failure takes precedence. When logged out with no failure
    // it shows neither.
    if (type != ZEPH_LIB_STORE && item.bOwnedByUser && ZephLibrary::GetCatalog().NeedsToDownload (item, false, false))
    {
        auto* web = ZephrinWeb::getInstance();

        // A transfer under way is newer than a failure kept from an earlier one.
        if (web->IsLoggedIn() && web->IsCurrentlyDownloading (item.productID))
            addProgressBar();
        else if (const auto failure = ZephLibrary::GetCatalog().GetDownloadFailure (item); failure.isNotEmpty())
            showDownloadFailure (failure);
        else if (web->IsLoggedIn())
            addProgressBar();
    }

    if (type == ZEPH_LIB_MODULES)
    {
        favoriteButton = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);
        LibraryArt::setStarImages (*favoriteButton, item.bIsFavorite);
        favoriteButton->setSize (15, 15);
        favoriteButton->setTooltip ("Add To/Remove From Favorites");
        favoriteButton->addListener (this);
        addAndMakeVisible (*favoriteButton);
    }
}

BigLibItem::~BigLibItem()
{
    image.removeMouseListener (this);
    actionButton.removeListener (this);

    if (favoriteButton != nullptr)
        favoriteButton->removeListener (this);

    // The web client can outlive the tile, so the registration must not stay behind.
    stopListeningToWebClient();
    // The bar refers to downloadProgress, which is declared after it and would be destroyed first,
    // so the bar goes while the value still exists.
    progressBar.reset();
}

void BigLibItem::addProgressBar()
{
    auto* web = ZephrinWeb::getInstance();
    downloadPercent = web->IsCurrentlyDownloading (item.productID) ? web->PercentDownloaded (item.productID) : 0;
    // The bar reads this member by reference and expects 0 to 1, so 45 percent becomes 0.45.
    downloadProgress = downloadPercent / 100.0;
    progressBar = std::make_unique<juce::ProgressBar> (downloadProgress);
    // A file path means a build is already on disk, so the transfer replaces it.
    progressBar->setTextToDisplay (item.filePath.isNotEmpty() ? "Updating" : "Downloading");
    progressBar->setBounds (60, 41, 110, 13);
    progressBar->setInterceptsMouseClicks (false, false);
    progressBar->setAlpha (85.0f / 255.0f);

    // The percentage takes the place of the text, so the word stays until there is a figure to
    // show.
    if (downloadPercent > 0)
        progressBar->setPercentageDisplay (true);

    addAndMakeVisible (*progressBar);
    startTimer (250);
}

juce::String BigLibItem::FailureLine (const juce::String& why)
{
    return juce::translate ("Download failed") + ": " + why;
}

// Removes the bar because the error line is painted in the same strip. The button is enabled even
// if the file is missing, as it now retries, and the tile keeps listening so that a later success
// can clear the failure.
void BigLibItem::showDownloadFailure (const juce::String& why)
{
    downloadFailure = why;
    stopTimer();
    progressBar.reset();
    actionButton.setButtonText (juce::translate ("Retry"));
    actionButton.setTooltip (FailureLine (why));
    actionButton.setEnabled (true);
    listenToWebClient();
    repaint();
}

void BigLibItem::retryDownload()
{
    // Cleared first: while it is set, paint() shows the error line and a click means retry.
    downloadFailure.clear();
    actionButton.setTooltip ({});
    actionButton.setButtonText (ActionTextFor (item, tabType(), false));
    actionButton.setEnabled (ZephLibrary::ItemFileExists (item));
    ZephLibrary::GetCatalog().RetryDownload (item.productID);
    addProgressBar();
    repaint();
}

int BigLibItem::tabType() const
{
    return tab != nullptr ? (int) tab->GetType() : -1;
}

// Ownership wins over the cart and the cart over the price. An unowned item outside the cart shows
// its display price at 499 cents and "Free" at 0.
juce::String BigLibItem::ActionTextFor (const TCatItem& item, int tabType, bool inCart)
{
    if (item.bOwnedByUser)
        return juce::translate (tabType == ZEPH_LIB_STORE ? "Info" : "Add");

    if (inCart)
        return juce::translate ("In Cart");

    return item.priceInUSCents != 0 ? item.localizedDisplayPrice : juce::translate ("Free");
}

void BigLibItem::listenToWebClient()
{
    auto* web = ZephrinWeb::getInstance();
    // Removing first keeps a single registration however often this is called.
    web->removeActionListener (this);
    web->addActionListener (this);
    listening = true;
}

void BigLibItem::stopListeningToWebClient()
{
    // Reads the instance pointer directly, so a tile that goes after the client does nothing here.
    if (listening && ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);

    listening = false;
}

bool BigLibItem::isSelected() const
{
    auto* list = model != nullptr ? model->list : nullptr;
    return list != nullptr && list->isRowSelected (row);
}

void BigLibItem::resized()
{
    // Keeps the button 5 pixels from the right edge but never left of x = 200: a width of 300
    // gives 240 - 5 = 235, a width of 250 gives 205 - 5 = 200.
    actionButton.setTopLeftPosition (juce::jmax (getWidth() - actionButton.getWidth(), 205) - 5, actionButton.getY());

    if (favoriteButton != nullptr)
        favoriteButton->setTopLeftPosition (getWidth() - favoriteButton->getWidth() - 5, 5);
}

void BigLibItem::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    g.fillAll (juce::Colour ((row % 2) != 0 ? 0xff272727 : 0xff3f3f3f));

    if (isSelected())
    {
        g.setColour (juce::Colours::white);
        g.drawRect (1, 1, juce::jmax (2, width - 2), juce::jmax (2, height - 2), 1);
    }

    // The flag is set before asking, so repaints do not ask again. If the picture is not there
    // yet, the tile listens for the message that it has arrived.
    if (! bImageRequested && item.imageID.isNotEmpty())
    {
        bImageRequested = true;
        juce::Image picture;

        if (ZephLibrary::GetCatalog().GetImage (item, item.imageID, picture, true, false))
        {
            if (item.productType == "cabinets" && picture.isValid() && picture.getHeight() > 0)
            {
                // Scales the width to a height of 50 and caps it at 200: a 300 by 100 picture
                // gives 150, a 1000 by 100 one gives 200. The 64-bit product cannot overflow.
                imageWellWidth = juce::jmin (200, (int) ((juce::int64) picture.getWidth() * 50 / picture.getHeight()));
                image.setSize (imageWellWidth - 2, 48);
            }

            image.setImage (picture);
            shownImageId = item.imageID;
        }
        else
        {
            listenToWebClient();
        }
    }

    g.setColour (juce::Colours::black);
    g.fillRect (5, 5, imageWellWidth, 50);

    const auto nameFont = model != nullptr ? model->nameFont : juce::Font (16.0f, juce::Font::bold);
    const auto detailFont = model != nullptr ? model->detailFont : juce::Font (12.0f);

    g.setColour (juce::Colours::white);
    g.setFont (nameFont);
    g.drawText (item.name, juce::Rectangle<int> (imageWellWidth + 10, 7, width, 25), juce::Justification::topLeft, true);

    if (item.isNewProduct && item.filePath.isNotEmpty())
    {
        // The dot follows the name: with a well of 50 and a name 42.3 wide, x is 60 + 43 + 5 =
        // 108.
        const auto x = (int) (imageWellWidth + 10 + std::ceil (nameFont.getStringWidthFloat (item.name)) + 5);
        g.setColour (juce::Colour (0xfffee600));
        g.fillEllipse ((float) x, 9.0f, 7.0f, 7.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (detailFont);
    const auto textWidth = width - actionButton.getWidth() - 67;

    if (! item.localProduct)
    {
        // Modules show their category; a type not matched below shows its raw productType.
        juce::String kind = item.productType;

        if (item.productType == "modules")
            kind = item.category;
        else if (item.productType == "presets")
            kind = "Presets";
        else if (item.productType == "bundles")
            kind = "Bundle";

        g.drawText (kind + "  |  " + item.manufacturer, juce::Rectangle<int> (60, 26, textWidth, 25), juce::Justification::topLeft, true);
    }

    // The error, the tags and the bar share one strip, so an error hides the tags and so does a
    // visible bar.
    if (downloadFailure.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffff6060));
        g.setFont (detailFont);
        g.drawText (FailureLine (downloadFailure), juce::Rectangle<int> (60, 42, textWidth, 13), juce::Justification::topLeft, true);
    }
    else if (item.metaTags.isNotEmpty() && (progressBar == nullptr || ! progressBar->isVisible()))
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (detailFont.italicised());
        g.drawText (item.metaTags, juce::Rectangle<int> (60, 42, textWidth, 25), juce::Justification::topLeft, true);
    }
}

void BigLibItem::buttonClicked (juce::Button* button)
{
    if (tab == nullptr)
        return;

    // The tab may rebuild its panels, deleting this tile: that waits until the click is over.
    ZephLibrary::RebuildHold hold (*tab);
    auto copy = item;

    if (button == favoriteButton.get())
    {
        // Only the copy is flipped; the tab receives it and the favourites are saved afterwards.
        copy.bIsFavorite = ! copy.bIsFavorite;
        tab->UpdateItem (copy, true);
        ZephLibrary::GetCatalog().SaveFavorites();
    }
    else if (button == &actionButton && downloadFailure.isNotEmpty())
    {
        retryDownload();
    }
    else if (button == &actionButton)
    {
        // Outside the store an owned module is added directly; every other case is left to the
        // tab's DoAction.
        if (copy.productType == "modules" && copy.bOwnedByUser && tab->GetType() != ZEPH_LIB_STORE)
            tab->AddItem (copy, true, true);
        else
            tab->DoAction (copy);
    }
}

void BigLibItem::mouseUp (const juce::MouseEvent& event)
{
    if (tab == nullptr)
        return;

    ZephLibrary::RebuildHold hold (*tab);
    auto copy = item;

    if (KeyPredicates::isContextMenuRelease (event))
    {
        // The event is relative to the component that was clicked, so the position is converted to
        // the tab's coordinates for the menu.
        if (copy.productType == "modules")
            tab->ShowModuleContextMenu (copy, event.getEventRelativeTo (tab).getMouseDownPosition());

        return;
    }

    if (tab->GetType() == ZEPH_LIB_STORE && event.eventComponent == &image)
        if (auto* ui = tab->objects != nullptr ? tab->objects->mainInterface : nullptr)
            ui->ShowActionWindow (copy, nullptr, false);
}

void BigLibItem::actionListenerCallback (const juce::String& message)
{
    auto& catalog = ZephLibrary::GetCatalog();

    if (message.contains (ZM_IMAGE_DOWNLOADED))
    {
        // The message is a marker plus an id. Each listening tile receives it, so ids of other
        // items are dropped.
        const auto id = message.replace (ZM_IMAGE_DOWNLOADED, {}).trim();

        if (id != item.imageID)
            return;

        juce::Image picture;

        if (! catalog.GetImage (item, item.imageID, picture, false, false))
            return;

        image.setImage (picture);
        shownImageId = item.imageID;

        // A product still to be downloaded keeps the tile listening, since its own message is yet
        // to come.
        if (! catalog.NeedsToDownload (item, false, false))
            stopListeningToWebClient();

        if (tabType() == ZEPH_LIB_MODULES && item.bOwnedByUser)
            actionButton.setEnabled (ZephLibrary::ItemFileExists (item));
    }
    else if (message.startsWith (ZM_PRODUCT_DOWNLOAD_FAILED))
    {
        if (message.substring (ZM_PRODUCT_DOWNLOAD_FAILED.length()) != item.productID)
            return;

        // The message names only the product; the reason comes from the catalog.
        if (const auto failure = catalog.GetDownloadFailure (item); failure.isNotEmpty())
            showDownloadFailure (failure);
    }
    else if (message.contains (ZM_PRODUCT_DOWNLOADED))
    {
        const auto id = message.replace (ZM_PRODUCT_DOWNLOADED, {}).trim();

        if (id != item.productID)
            return;

        // Tests and clears the failure in one step, so the button is reset only if it was showing
        // a retry.
        if (std::exchange (downloadFailure, {}).isNotEmpty())
        {
            actionButton.setTooltip ({});
            actionButton.setButtonText (ActionTextFor (item, tabType(), false));
            repaint();
        }

        juce::Image picture;

        // If the picture is still missing, the tile goes on listening for it.
        if (catalog.GetImage (item, item.imageID, picture, false, false))
            stopListeningToWebClient();

        if (tabType() == ZEPH_LIB_MODULES)
            actionButton.setEnabled (true);
    }
}

void BigLibItem::timerCallback()
{
    if (progressBar == nullptr)
        return;

    auto* web = ZephrinWeb::getInstance();

    // The client's worker holds its lock for whole steps of a pass: a tile shows its last figure
    // for another tick rather than keep the message thread waiting for it.
    const juce::ScopedTryLock tryLock (*web);

    if (! tryLock.isLocked() || ! web->IsCurrentlyDownloading (item.productID))
        return;

    const auto percent = web->PercentDownloaded (item.productID);

    if (percent != 0)
        progressBar->setPercentageDisplay (true);

    // An unchanged figure costs no repaint, though the timer ticks four times a second.
    if (percent != downloadPercent)
    {
        downloadPercent = percent;
        downloadProgress = percent / 100.0;
        progressBar->repaint();
    }
}
