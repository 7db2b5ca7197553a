#include "jvm/support/PatchTest.h"
#include "jvm/support/RackPreset.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "rack/MissingModule.h"
#include "settings/PrefSettings.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/StoreStandIn.h"

// An owned module the user lacks reaches the patch from the store: the user logs in, the session's
// sync finds the module missing, the store is told to prepare it, the client downloads it, checks
// it against the build's checksum and installs it as a module file; once "downloaded_file_"
// arrives the placeholder is swapped for the real module and the patch carries its signal again.

namespace
{
class StoreInstallEndToEnd : public PatchTest
{
protected:
    void TearDown() override
    {
        if (ZephrinWeb::mInstance != nullptr)
            ZephrinWeb::mInstance->removeActionListener (&messages);

        // The client (and its thread) goes first, then the store it talks to.
        PatchTest::TearDown();
        store.reset();
    }

    /** Index of the first request whose path starts with the text; -1 when none. */
    int firstRequestTo (const juce::Array<juce::var>& requests, const juce::String& path)
    {
        for (int i = 0; i < requests.size(); ++i)
            if (requests.getReference (i)["path"].toString().startsWith (path))
                return i;

        return -1;
    }

    MessageRecorder messages;
    std::unique_ptr<StoreStandIn> store;
};

TEST_F (StoreInstallEndToEnd, AnOwnedModuleIsDownloadedCheckedInstalledAndReplacesItsPlaceholder)
{
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    const auto uuid = source->uuid.toString();
    const auto patch = rackAsPreset (*rack);

    // The store's build of the source module.
    const auto packed = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile ("SourceModule.module");
    juce::MemoryBlock build;
    ASSERT_TRUE (packed.loadFileAsData (build));

    // The catalog of this user's last session lists the module as owned but not installed here.
    auto* web = ZephrinWeb::getInstance();
    auto& catalog = *web->catalog;
    {
        const juce::ScopedLock sl (catalog.lock);

        for (int i = catalog.items.size(); --i >= 0;)
            if (catalog.items.getReference (i).fullyQualifiedPackage == "zephrintest/SourceModule")
                catalog.items.remove (i);

        TCatItem item;
        item.productID = "501";
        item.name = "Source";
        item.productType = "modules";
        item.fullyQualifiedPackage = "zephrintest/SourceModule";
        item.modulePackageName = "zephrintest";
        item.bOwnedByUser = true;
        catalog.InsertItem (item);
        catalog.catalogEmail = "ana@example.com";
    }

    // The patch read back without the module: its place is held by a silent placeholder.
    {
        PresetManager presets (&objects);
        ASSERT_TRUE (presets.LoadPreset (patch, false));
    }

    io = rack->ioModule.get();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return io != nullptr && ! io->IsMixingPaused(); }, 60000));
    ASSERT_NE (dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid)), nullptr);
    EXPECT_TRUE (isSilent (mix (128))) << "the placeholder passes nothing";

    // The store: the product, the user's library naming the compatible build with its checksum,
    // and that build's file.
    const auto data = StoreStandIn::ownedModuleData (packed);
    store = std::make_unique<StoreStandIn> (home().getChildFile ("store"), data);
    ASSERT_TRUE (store->isRunning());

    PrefSettings settings;
    settings.StoreServiceURL = store->baseURL();
    settings.StoreStagingServiceURL = store->baseURL();
    settings.StoreTimeoutMs = 20000;
    web->ApplySettings (settings);
    web->addActionListener (&messages);

    // The user logs in with a password; the session's sync, prepare and download follow.
    web->LogIn (nullptr, "ana@example.com", "secret-one");

    ASSERT_TRUE (pumpMessagesUntil ([this] { return messages.received.contains (ZM_PRODUCT_DOWNLOADED + "501"); }, 180000))
        << messages.received.joinIntoString (", ");

    EXPECT_TRUE (web->IsLoggedIn());
    const auto loggedIn = messages.received.indexOf (ZW_RESULT_LOGGED_IN);
    const auto preparing = messages.received.indexOf (ZM_PREPARING_MODULES);
    const auto arrived = messages.received.indexOf (ZM_PRODUCT_DOWNLOADED + "501");
    EXPECT_GE (loggedIn, 0);
    EXPECT_GT (preparing, loggedIn) << messages.received.joinIntoString (", ");
    EXPECT_GT (arrived, preparing);

    // Over the wire: the password grant, the lists, then the prepare call before the build.
    const auto requests = store->requests();
    const auto token = firstRequestTo (requests, "/oauth/token");
    const auto library = firstRequestTo (requests, "/api/library");
    const auto prepare = firstRequestTo (requests, "/api/products/501/prepare");
    const auto download = firstRequestTo (requests, "/api/products/501/builds/2/download");
    EXPECT_EQ (token, 0) << "the log-in comes first";
    EXPECT_GT (library, token);
    EXPECT_GT (prepare, library) << "the store is told to prepare what the library lists";
    EXPECT_GT (download, prepare) << "the build is fetched once the store was told";

    for (const auto index : { library, prepare, download })
        if (index >= 0)
            EXPECT_EQ (requests.getReference (index)["headers"].getProperty ("Authorization", {}).toString(), "Bearer tok-ana-1");

    const auto installed = catalog.moduleFolder.getChildFile ("zephrintest.SourceModule.module");
    juce::MemoryBlock written;
    ASSERT_TRUE (installed.loadFileAsData (written));
    EXPECT_TRUE (written == build) << "the checked build is the installed file";
    TCatItem item;
    ASSERT_GE (catalog.GetItemByID ("501", item), 0);
    EXPECT_EQ (item.filePath, installed.getFullPathName());
    EXPECT_EQ (item.revisionNumber, 2);
    ASSERT_NE (dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid)), nullptr) << "nothing swaps before it is asked";

    // What the library browser does on "downloaded_file_".
    rack->SwapAnyMissingModules();

    auto* swapped = rack->findModuleByUuid (uuid);
    ASSERT_NE (swapped, nullptr);
    EXPECT_EQ (dynamic_cast<MissingModule*> (swapped), nullptr);
    EXPECT_FALSE (rack->HasMissingModules());
    EXPECT_TRUE (carriesHalfRamp (mix (128))) << "the output carries the source again";
}
} // namespace
