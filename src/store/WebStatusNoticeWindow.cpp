/*
 * Turns the web client's action messages into a one-line status strip along the bottom of a parent
 * component. A new message goes through actionListenerCallback to textFor, which sets statusText
 * and returns the Kind that decides whether the strip stays, hides after a delay or holds a
 * failure. One timer moves the dots and the download percentage, the other ends in hide. A failure
 * kept in lastingText comes back when later work ends, until a new sync or login clears it. The
 * strip is a child of its parent just while it is shown, and tells its own listeners when it
 * appears and goes.
 */
#include "store/WebStatusNoticeWindow.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

const juce::String WebStatusNoticeWindow::kShowMessage ("WebStatusShow");
const juce::String WebStatusNoticeWindow::kHideMessage ("WebStatusHide");

WebStatusNoticeWindow::WebStatusNoticeWindow (juce::Component* parent)
    : parentComponent (parent)
{
    listenedWeb = ZephrinWeb::getInstance();
    listenedWeb->addActionListener (this);
    setInterceptsMouseClicks (false, false);
    // Being opaque obliges paint to cover the whole area, which its fillAll does.
    setOpaque (true);
}

WebStatusNoticeWindow::~WebStatusNoticeWindow()
{
    stopTimer (dotsTimer);
    stopTimer (hideTimer);

    // The client may have been destroyed first, so the pointer is used just when it is still the
    // live instance.
    if (listenedWeb != nullptr && listenedWeb == ZephrinWeb::mInstance)
        listenedWeb->removeActionListener (this);

    // A strip that is not shown has no parent component, and then there is nothing to undo.
    if (auto* parent = getParentComponent())
    {
        parent->removeComponentListener (this);
        parent->removeChildComponent (this);
    }
}

//==============================================================================
void WebStatusNoticeWindow::resized()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto t = parent->getTransform();
    auto s = (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0f;

    // An untransformed parent counts as scale 1, and so does a scale of 0, which would otherwise
    // divide by zero below.
    if (! parent->isTransformed() || s <= 0.0f)
        s = 1.0f;

    // For a parent of 900 by 600 scaled by 1.5 the strip is 600 wide and its bottom edge lies at
    // 400. A change of size makes setBounds call resized again; that pass computes the same
    // bounds, so it ends there.
    setBounds (0, (int) ((float) parent->getHeight() / s) - kHeight, (int) ((float) parent->getWidth() / s), kHeight);
}

void WebStatusNoticeWindow::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A mere move of the parent does not matter, because the strip's bounds are relative to it.
    if (&component == getParentComponent() && wasResized)
        resized();
}

//==============================================================================
juce::String WebStatusNoticeWindow::downloadText()
{
    auto* web = ZephrinWeb::getInstance();
    const auto work = web->GetWorkState();
    // Kept for the dots timer, which asks for the percentage of this product.
    currentDownloadID = work.currentID;

    // Failed transfers count as done, and are told: a batch that fails throughout moves on too.
    const auto failed = work.productsFailed > 0
                      ? ", " + juce::translate (STRIP_DOWNLOADS_FAILED).replace ("{count}", juce::String (work.productsFailed))
                      : juce::String();

    // The number is that of the current transfer: with 2 finished and 1 failed out of 5 it reads
    // "[ 4 / 5 ]".
    if (work.productsQueued > 0 && work.currentName.isNotEmpty())
        return juce::translate ("Downloading ") + "[ " + juce::String (work.productsFinished + work.productsFailed + 1) + " / "
             + juce::String (work.productsQueued) + " ] " + work.currentName + failed;

    return juce::translate ("Downloading Files") + failed;
}

// Sets statusText for the message and returns how the strip should treat it. A message that
// matches nothing here leaves the former text and counts as an outcome.
WebStatusNoticeWindow::Kind WebStatusNoticeWindow::textFor (const juce::String& message)
{
    struct Row { const juce::String* message; const char* text; Kind kind; };

    static const Row rows[] = {
        { &ZW_LOGGING_IN,          "Logging In",                                          Kind::work },
        { &ZW_CHECKING_LOGIN,      "Verifying account",                                   Kind::work },
        { &ZW_RESULT_LOGGED_IN,    "Logged In!",                                          Kind::outcome },
        { &ZW_RESULT_LOGIN_FAILED, "Failed To Log In. )=",                                Kind::outcome },
        { &ZW_RESULT_NO_INTERNET,  "Failed To Log In Due To Internet/Firewall Reasons.", Kind::outcome },
        { &ZW_REFRESHING_FROM_SERVER, "Syncing With Server..",                            Kind::work },
        { &ZW_RETRIEVING_USER_PRODUCTS, "Getting Your Stuff",                             Kind::work },
        { &ZW_USER_PRODUCTS_FAIL,  "Failed To Get Your Stuff",                            Kind::outcome },
        { &ZW_RETRIEVING_CATALOG,  "Updating Catalog",                                    Kind::work },
        { &ZW_CATALOG_FAIL,        "Failed To Get The Catalog",                           Kind::outcome },
        { &ZM_PREPARING_MODULES,   "Preparing Modules For Download",                      Kind::work },
        { &ZW_DOWNLOADING_IMAGE,   "Downloading Images",                                  Kind::work },
        { &ZW_DOWNLOADING_SOUND,   "Downloading Sound",                                   Kind::work },
    };

    auto* web = ZephrinWeb::getInstance();

    for (const auto& row : rows)
    {
        if (message == *row.message)
        {
            statusText = juce::translate (row.text);

            // A failed sync says why, and stays until the next try.
            const auto failedList = message == ZW_CATALOG_FAIL ? 0 : (message == ZW_USER_PRODUCTS_FAIL ? 1 : -1);

            // List 0 stands for the catalog, 1 for the user's products, and -1 asks for no reason.
            // When a failed list has no reason to give, the row's own kind applies and the text
            // may hide after the delay.
            if (const auto why = failedList >= 0 ? web->GetPagedFailure (failedList) : juce::String(); why.isNotEmpty())
            {
                statusText << ": " << why;
                return Kind::lasting;
            }

            return row.kind;
        }
    }

    if (message == ZW_USER_INFO_FAIL)
    {
        statusText = web->GetSessionProblem();
        return statusText.isNotEmpty() ? Kind::lasting : Kind::outcome;
    }

    if (message.startsWith (ZM_PRODUCT_DOWNLOAD_FAILED))
    {
        // Told while the batch goes on; its last failure leaves the text to the end of the work.
        if (web->GetWorkState().productsQueued <= 0)
            return Kind::outcome;

        statusText = downloadText();
        return Kind::work;
    }

    if (message == ZW_GOT_USER_INFO)
    {
        statusText = juce::translate ("Retrieved User Info");
        bool sharedInstall = false;
        // If the callback does not run, sharedInstall stays false and the message counts as work.
        ZephrinPrefs::callIfAlive ([&sharedInstall] (ZephrinPrefs& prefs)
        {
            sharedInstall = prefs.ShouldUseCommonMachineLevelArea() && ! prefs.bWriteSharedLogin;
        });
        return sharedInstall ? Kind::brief : Kind::work;
    }

    if (message == ZW_USER_PRODUCTS_SUCCESS)
    {
        // The success message alone does not end this step: until the flag is set, the strip goes
        // on saying that the products are being fetched. The catalog's message below follows the
        // same rule.
        const auto received = web->catalog->bOwnedReceived;
        statusText = juce::translate (received ? "Retrieved Your Stuff" : "Getting Your Stuff");
        return received ? Kind::outcome : Kind::work;
    }

    if (message == ZW_CATALOG_SUCCESS)
    {
        const auto received = web->catalog->bCatalogReceived;
        statusText = juce::translate (received ? "Retrieved The Catalog" : "Updating Catalog");
        return received ? Kind::outcome : Kind::work;
    }

    if (message == ZW_DOWNLOADING_PRODUCT)
    {
        statusText = downloadText();
        return Kind::work;
    }

    // The ids of the order follow the prefix, so the message is searched for it rather than
    // compared.
    if (message.contains (ZM_BUYING_PRODUCT))
    {
        statusText = juce::translate ("Purchasing");
        return Kind::work;
    }

    if (message == ZW_DONE_DOING_SOMETHING)
    {
        statusText = juce::translate (juce::String());
        return Kind::outcome;
    }

    if (message == ZM_SAVED_PRESET)
    {
        statusText = juce::translate ("Saved");
        return Kind::brief;
    }

    return Kind::outcome;
}

void WebStatusNoticeWindow::actionListenerCallback (const juce::String& message)
{
    // A repeat of the last message changes nothing. hide clears currentMessage, so the same
    // message can bring the strip back later.
    if (message == currentMessage)
        return;

    currentMessage = message;

    // A new try of the session, which always starts so: the last one's failure no longer holds.
    if (message == ZW_REFRESHING_FROM_SERVER || message == ZW_LOGGING_IN || message == ZW_CHECKING_LOGIN)
        lastingText.clear();

    auto kind = textFor (message);

    if (kind == Kind::lasting)
    {
        lastingText = statusText;
        showLasting();
        return;
    }

    auto* web = ZephrinWeb::getInstance();

    // An outcome with a text does not hide the strip while transfers wait: "Logged In!" with 3
    // images waiting is treated as work, so no hide delay starts.
    if (kind == Kind::outcome && statusText.isNotEmpty())
    {
        const auto work = web->GetWorkState();

        if (work.imagesWaiting > 0 || work.productsWaiting > 0 || work.handOffsWaiting > 0)
            kind = Kind::work;
    }

    {
        const auto work = web->GetWorkState();

        // With no product waiting or in transfer the id is dropped, which takes the percentage out
        // of the text.
        if (work.productsWaiting == 0 && work.handOffsWaiting == 0 && ! work.slotBusy)
            currentDownloadID.clear();
    }

    if (kind != Kind::outcome)
    {
        show (kind);
        return;
    }

    // The outcome of other work gives way to a failure that still holds.
    if (lastingText.isNotEmpty())
    {
        showLasting();
        return;
    }

    // An outcome that gets this far does not add the strip to its parent. It freezes the dots of
    // one already shown and starts the hide delay.
    dotCount = 0;
    repaint();
    stopTimer (dotsTimer);
    startTimer (hideTimer, kHideDelayMs);
}

void WebStatusNoticeWindow::show (Kind kind)
{
    auto added = false;

    if (getParentComponent() == nullptr && parentComponent != nullptr)
    {
        setVisible (true);
        parentComponent->addChildComponent (this);
        parentComponent->addComponentListener (this);
        // Needs the parent to be set, so it comes after the strip was added.
        resized();
        added = true;
    }

    // A running animation goes on from its present dot count when a new message arrives.
    if (! isTimerRunning (dotsTimer))
    {
        dotCount = 0;
        percent = 0;
        startTimer (dotsTimer, kDotsIntervalMs);
    }

    // New work cancels a hide still pending from an earlier outcome.
    stopTimer (hideTimer);
    repaint();

    // Sent when the strip is added, not for messages that find it already there.
    if (added)
        sendActionMessage (kShowMessage);

    if (kind == Kind::brief)
    {
        dotCount = 0;
        repaint();
        startTimer (hideTimer, kHideDelayMs);
    }
}

void WebStatusNoticeWindow::showLasting()
{
    // show starts the dots timer if it is not running, so the timer is stopped after this call.
    // With neither timer running, the failure stands still and stays.
    show (Kind::work);
    statusText = lastingText;
    dotCount = 0;
    stopTimer (dotsTimer);
    repaint();
}

void WebStatusNoticeWindow::hide()
{
    // Work shown over a failure ends on the failure, which stays until the next try.
    if (lastingText.isNotEmpty())
    {
        currentMessage.clear();
        stopTimer (hideTimer);

        // Without a parent there is nowhere to put the failure, and the strip is left as it is.
        if (parentComponent != nullptr)
            showLasting();

        return;
    }

    // Listeners hear of the hiding just when the strip was really shown.
    if (auto* parent = getParentComponent())
    {
        parent->removeComponentListener (this);
        parent->removeChildComponent (this);
        sendActionMessage (kHideMessage);
    }

    currentMessage.clear();
    stopTimer (dotsTimer);
    stopTimer (hideTimer);
}

void WebStatusNoticeWindow::timerCallback (int timerID)
{
    if (timerID == dotsTimer)
    {
        percent = currentDownloadID.isNotEmpty() ? ZephrinWeb::getInstance()->PercentDownloaded (currentDownloadID) : 0;
        // The count runs from 0 to 7 and then starts again at 0.
        dotCount = dotCount >= 7 ? 0 : dotCount + 1;
        repaint();
    }
    else if (timerID == hideTimer)
    {
        hide();
    }
}

//==============================================================================
juce::String WebStatusNoticeWindow::GetDisplayText() const
{
    // The percentage goes between the text and the dots: "Downloading Files" at 40 percent with
    // three dots reads "Downloading Files [40%] ...".
    auto text = statusText;

    if (statusText.contains ("Downloading") && currentDownloadID.isNotEmpty())
        text << " [" << percent << "%] ";

    return text + juce::String::repeatedString (".", dotCount);
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));
    g.setColour (juce::Colour (0xffffff00));
    // A strip narrower than the 5 pixel margin gets a text width of 0 instead of a negative one.
    g.drawText (GetDisplayText(), 5, 0, juce::jmax (0, getWidth() - 5), getHeight(), juce::Justification::centredLeft, true);
}
