/*
 * Compares the running version with the release build in the store's catalogue and offers the
 * download in the web browser. AskUserIfTheyWantToUpdate asks through msgDialog, and
 * OnSafeMsgButtonClicked takes the answer and starts the download. LoadAppProps should run before
 * the question and SaveAppProps after it, since the time of the last question and the user's wish
 * not to be asked live in the settings between runs. Without a store client there is simply no
 * update.
 */
#include "interface/SoftwareUpdater.h"

#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/UrlOpener.h"

#include <iostream>

namespace
{
    const juce::String updateDialogId { "update" };
    constexpr double askEveryDays = 6.0;

    void log (const juce::String& line)
    {
        if (juce::Logger::getCurrentLogger() != nullptr)
            juce::Logger::writeToLog (line);
        else
            std::cerr << line << std::endl;
    }

    bool findProduct (const juce::String& productID, TCatItem& item)
    {
        // Reads the existing client instead of calling getInstance, so a check does not create
        // one. A negative index means the product is not in the catalogue.
        auto* web = ZephrinWeb::mInstance;
        return web != nullptr && web->catalog != nullptr && web->catalog->GetItemByID (productID, item) >= 0;
    }
}

SoftwareUpdater::SoftwareUpdater (ZephrinObjects* instanceObjects, juce::Component* parentComponent,
                                  TProductToUpdate kind, juce::String version)
    : productKind (kind == ProductZephrinModular ? ProductZephrinModular : ProductPanelwright),
      objects (instanceObjects),
      parent (parentComponent),
      currentVersion (std::move (version)),
      msgDialog (this, parentComponent)
{
    // MacOSX is a flag shared by the values of the single macOS versions, hence the bit test. Any
    // other system takes the Windows product id.
    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;

    if (productKind == ProductZephrinModular)
    {
        productName = "Zephrin Zaviviv";
        productSlug = "zephrin-modular";
        productID = mac ? ZEPHRIN_MAC_PRODUCT_ID : ZEPHRIN_WINDOWS_PRODUCT_ID;
    }
    else
    {
        productName = "Zephrin Panelwright";
        productSlug = "zephrin-panelwright";
        productID = mac ? PANELWRIGHT_MAC_PRODUCT_ID : PANELWRIGHT_WINDOWS_PRODUCT_ID;
    }
}

SoftwareUpdater::~SoftwareUpdater()
{
    SafeDialogListener::masterReference.clear();
}

void SoftwareUpdater::LoadAppProps (const juce::PropertiesFile* props)
{
    if (props == nullptr)
        return;

    const auto asked = props->getValue ("lastUpdateAsk");
    // A missing time becomes 0, the year 1970, so the first question is long due.
    lastUpdateAskTime = asked.isEmpty() ? 0 : juce::Time::fromISO8601 (asked).toMilliseconds();
    bAllowAskDialog = props->getBoolValue ("bAllowAskDialog", true);
}

void SoftwareUpdater::SaveAppProps (juce::PropertiesFile* props)
{
    if (props == nullptr)
        return;

    props->setValue ("lastUpdateAsk", juce::Time (lastUpdateAskTime).toISO8601 (false));
    props->setValue ("bAllowAskDialog", bAllowAskDialog);
}

// On false, parts may be partly filled, so callers use it only after true.
bool SoftwareUpdater::ParseVersion (const juce::String& text, int (&parts)[3])
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".", {});

    if (tokens.size() != 3)
        return false;

    for (int i = 0; i < 3; ++i)
    {
        // atoi's reading, but bounded: a part of ten or more digits is no version.
        auto p = tokens[i].getCharPointer();

        while (p.isWhitespace())
            ++p;

        // Reading stops at the first non-digit, so "7b" gives 7, and a part without leading digits
        // gives 0. Nine digits reach at most 999999999, which fits an int.
        int value = 0, digits = 0;

        while (p.isDigit())
        {
            if (++digits > 9)
                return false;

            value = value * 10 + (int) (p.getAndAdvance() - '0');
        }

        parts[i] = value;
    }

    return true;
}

bool SoftwareUpdater::HasUpdate()
{
    TCatItem item;

    if (! findProduct (productID, item) || item.release_build.isEmpty())
        return false;

    log ("Check for update:  current version = " + currentVersion + " Server version = " + item.release_build);

    int current[3], server[3];

    if (! ParseVersion (currentVersion, current) || ! ParseVersion (item.release_build, server))
        return false;

    // The first differing part decides: 1.4.9 against 1.5.0 is an update because 4 < 5, while
    // 2.0.0 against 1.9.9 stops at once without one.
    for (int i = 0; i < 3; ++i)
    {
        if (current[i] != server[i])
        {
            if (current[i] < server[i])
            {
                log ("An update to Zephrin Zaviviv is available!");
                return true;
            }

            break;
        }
    }

    log ("Zephrin Zaviviv is up to date.");
    return false;
}

void SoftwareUpdater::AskUserIfTheyWantToUpdate()
{
    const auto now = juce::Time::currentTimeMillis();

    if (! bAllowAskDialog || ! HasUpdate())
        return;

    // Milliseconds become days: seven days since the last question give 7.0 and ask again, five
    // give 5.0 and stay quiet.
    if ((double) (now - lastUpdateAskTime) * 0.001 / 86400.0 <= askEveryDays)
        return;

    msgDialog.checkBox.setButtonText ("Do not ask to update again");
    // The dialog is reused, so an earlier tick must not carry over into this question.
    msgDialog.checkBox.setToggleState (false, juce::dontSendNotification);
    msgDialog.checkBox.setVisible (true);
    msgDialog.showYesNoBox (updateDialogId, SafeMsgDialog::QuestionIcon, "An Update Is Available!",
                            "A new update of " + productName + " is available. Would you like to download the update?",
                            juce::translate ("Yes"), juce::translate ("No"), {});
    // The wait counts from the question, whatever the answer is.
    lastUpdateAskTime = juce::Time::currentTimeMillis();
}

bool SoftwareUpdater::OnSafeMsgButtonClicked (juce::String id, int button)
{
    if (id != updateDialogId)
        return true;

    // The tick counts with either button, so it can also be combined with Yes.
    bAllowAskDialog = ! msgDialog.checkBox.getToggleState();

    if (button == SafeMsgDialog::YesButton)
        DownloadInstallerInWebBrowser();

    return true;
}

bool SoftwareUpdater::IsStoreDownloadURL (const juce::String& address)
{
    auto* web = ZephrinWeb::mInstance;

    if (web == nullptr || ! UrlOpener::IsOpenableUrl (address))
        return false;

    const juce::URL url (address);

    if (url.getScheme().toLowerCase() != "https")
        return false;

    const auto host = url.getDomain().toLowerCase();
    // The client's lock is held while its addresses are read.
    const juce::ScopedLock sl (*web);

    for (const auto& storeAddress : { web->productionWebSiteURL, web->stagingWebSiteURL,
                                      web->productionBaseURL, web->stagingBaseURL })
        if (storeAddress.isNotEmpty() && juce::URL (storeAddress).getDomain().toLowerCase() == host)
            return true;

    return false;
}

juce::String SoftwareUpdater::FallbackDownloadURL() const
{
    auto* web = ZephrinWeb::mInstance;
    const auto site = web != nullptr ? web->GetWebSiteURL() : juce::String();
    // Empty without a client or site address, and then DownloadInstallerInWebBrowser opens
    // nothing.
    return site.isEmpty() ? juce::String() : site + "/products/" + productSlug + "/download";
}

void SoftwareUpdater::DownloadInstallerInWebBrowser()
{
    TCatItem item;
    auto address = findProduct (productID, item) ? item.downloadURL : juce::String();

    if (address.isNotEmpty() && ! IsStoreDownloadURL (address))
    {
        log ("The download address of " + productName + " is not the store's; its product page opens instead");
        // Clearing sends a refused address down the same path as a missing one, to the fallback
        // below.
        address.clear();
    }

    if (address.isEmpty())
        address = FallbackDownloadURL();

    if (address.isNotEmpty())
        UrlOpener::OpenUrl (address);
}
