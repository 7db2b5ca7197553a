#pragma once

#include "ui/foundation/SafeMsgDialog.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

struct ZephrinObjects;

/** The products of the maker whose newer releases are offered. */
enum TProductToUpdate : int
{
    ProductZephrinModular = 0,
    ProductPanelwright = 1
};

/** Finds out from the store catalog whether a newer release of a product of the maker is offered,
    asks the user at most once in six days whether to get it, and opens its download page. The
    page opens only when it is an https address on one of the store's own hosts; anything else
    gives the maker's product page. Message thread only. */
class SoftwareUpdater : public SafeDialogListener,
                        public juce::ActionBroadcaster
{
public:
    SoftwareUpdater (ZephrinObjects* objects, juce::Component* parent, TProductToUpdate kind, juce::String currentVersion);
    ~SoftwareUpdater() override;

    /** Reads "lastUpdateAsk" and "bAllowAskDialog". */
    void LoadAppProps (const juce::PropertiesFile* props);

    /** Writes them. */
    void SaveAppProps (juce::PropertiesFile* props);

    /** Whether the catalog's release of the product is newer than the running version. */
    bool HasUpdate();

    /** Asks the question "update" when allowed, due (more than six days since the last) and
        there is an update. */
    void AskUserIfTheyWantToUpdate();

    /** Opens the product's download page in the browser. */
    void DownloadInstallerInWebBrowser();

    /** The answer to "update": the tick box stops further questions; Yes opens the page. */
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;

    /** The three numbers of a version text "major.minor.patch", each read from its leading
        digits as atoi does but with at most nine of them; false for anything else. */
    static bool ParseVersion (const juce::String& text, int (&parts)[3]);

    /** Whether the address may be opened as the download page: https on a store host. */
    static bool IsStoreDownloadURL (const juce::String& url);

    /** The page opened when the catalog gives none or one that is not the store's. */
    juce::String FallbackDownloadURL() const;

    TProductToUpdate productKind;
    juce::String productName, productSlug;
    ZephrinObjects* objects = nullptr;
    juce::Component* parent = nullptr;
    juce::String productID;
    juce::String currentVersion;
    juce::int64 lastUpdateAskTime = 0;
    bool bAllowAskDialog = true;
    SafeMsgDialog msgDialog;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareUpdater)
};
