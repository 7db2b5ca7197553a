/*
 * Checks the panel that keeps a module's place in a cabinet while its product is not installed:
 * how it is built, painted, saved and finally replaced. The fixture puts one product into the web
 * client's catalog and builds preset trees naming the same class, which tests hand to
 * MissingModule::Initialize or to the cabinet's preset reader. The panel depends on finding its
 * product in the catalog, so that entry has to exist first. The later tests install the product
 * and expect the rack to put the real module in with the placeholder's uuid, position and saved
 * state. Catalog and download pool are reached through the ZephrinWeb singleton, and direct access
 * to the pool is made under its lock.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "library/ZephLibrary.h"
#include "performance/SnapshotManager.h"
#include "rack/MissingModule.h"
#include "rack/ModuleNoteTape.h"
#include "settings/PrefSettings.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/StoreStandIn.h"
#include "support/TestFolders.h"
#include "support/ZephrinWebTestAccess.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinMultiJack.h"

#include <gtest/gtest.h>

namespace
{
// Shared by the catalog product, the saved nodes and the module installed later; the rack can
// match them only while all three carry the same class.
const juce::String placeholderClass ("com/example/gone/Gone");

// A negative w or h leaves that property out of the node altogether, which lets a test tell a
// missing size from a saved one.
juce::ValueTree jackInfo (int x, int y, const char* name, int type, int w = -1, int h = -1)
{
    juce::ValueTree jack ("Jack0");
    jack.setProperty ("x", x, nullptr);
    jack.setProperty ("y", y, nullptr);
    jack.setProperty ("name", name, nullptr);
    jack.setProperty ("type", type, nullptr);

    if (w >= 0)
        jack.setProperty ("w", w, nullptr);

    if (h >= 0)
        jack.setProperty ("h", h, nullptr);

    return jack;
}

// The old file is deleted first because a juce::FileOutputStream opens an existing file at its
// end, and the new PNG would be appended to the old one.
void writePng (const juce::File& file, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 20, 36, true);
    juce::Graphics (image).fillAll (colour);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
}

class Placeholder : public RackTest
{
protected:
    // The product carries two picture ids on purpose, "img501" for the product and "ph501" for the
    // placeholder, so a test can tell which was asked for. The image queue is held so that
    // requests can be read back from it.
    void SetUp() override
    {
        RackTest::SetUp();
        cabinet = addCabinet();
        product.productID = "501";
        product.name = "Gone";
        product.productType = "modules";
        product.fullyQualifiedPackage = placeholderClass;
        product.placeholder_id = "ph501";
        product.imageID = "img501";
        ZephrinWeb::getInstance()->catalog->items.add (product);
        ZephrinWebTestAccess::holdImageQueue (*ZephrinWeb::getInstance());
    }

    // The look and feel singleton is deleted last, after the base fixture has taken down what it
    // built.
    void TearDown() override
    {
        RackTest::TearDown();
        ZephrinLookAndFeel::deleteInstance();
    }

    // The five jacks cover the ways a size can be saved: none at all (In, Poly, Odd), a width
    // without a height (Out) and both (Midi). Odd has a type number outside the named ones used
    // here. A width or height of zero makes the info unusable.
    juce::ValueTree missingInfo (int width = 120, int height = 360)
    {
        juce::ValueTree info ("missingInfo");
        info.setProperty ("packageName", placeholderClass, nullptr);
        info.setProperty ("width", width, nullptr);
        info.setProperty ("height", height, nullptr);
        info.appendChild (jackInfo (10, 40, "In", ZephrinJack::audioInput), nullptr);
        info.appendChild (jackInfo (60, 40, "Out", ZephrinJack::audioOutput, 30), nullptr);
        info.appendChild (jackInfo (10, 100, "Poly", ZephrinJack::polyOutput), nullptr);
        info.appendChild (jackInfo (10, 200, "Odd", 7), nullptr);
        info.appendChild (jackInfo (60, 200, "Midi", ZephrinJack::midiInput, 20, 22), nullptr);
        // Taken after the children are appended, so it comes to 5; set any earlier, it would
        // record too few.
        info.setProperty ("NumJacks", info.getNumChildren(), nullptr);
        return info;
    }

    /** The module node a cabinet writes for a module of the missing product. */
    juce::ValueTree moduleNode (int x)
    {
        juce::ValueTree node ("module_0");
        node.setProperty ("module-type", placeholderClass, nullptr);
        // A new id on every call, so two nodes from this helper never stand for the same module.
        node.setProperty ("module-id", juce::Uuid().toString(), nullptr);
        node.setProperty ("module-locationX", x, nullptr);
        node.setProperty ("module-width", 120, nullptr);
        node.appendChild (missingInfo(), nullptr);
        node.setProperty ("bypassed", false, nullptr);
        juce::ValueTree notes ("Module_Notes");
        juce::ValueTree note ("note0");
        note.setProperty ("text", "keep me", nullptr);
        note.setProperty ("style", "Tape Cream", nullptr);
        note.setProperty ("bounds", "4 5 60 19", nullptr);
        notes.appendChild (note, nullptr);
        node.appendChild (notes, nullptr);
        // Together with the note above, this is content the panel has no use for itself but must
        // carry through a save unchanged.
        node.setProperty ("ModuleStateData", "saved state", nullptr);
        return node;
    }

    // Goes through the cabinet's own preset reader rather than calling Initialize directly. It
    // looks at module 0, so the cabinet should be empty beforehand. The result is null when the
    // reader left no module or put something other than a placeholder there.
    MissingModule* readPlaceholder (int x)
    {
        juce::ValueTree cabinetNode ("cabinet_0");
        cabinetNode.appendChild (moduleNode (x), nullptr);
        cabinet->LoadFromPresetTree (cabinetNode);
        return cabinet->getNumModules() > 0 ? dynamic_cast<MissingModule*> (cabinet->getModule (0)) : nullptr;
    }

    // Gives null both for an unknown name and for a component that is not a multi jack, since a
    // dynamic_cast of null is null.
    ZephrinMultiJack* multiJackNamed (Module& m, const juce::String& name)
    {
        return dynamic_cast<ZephrinMultiJack*> (m.GetZephrinComponentByName (name));
    }

    Cabinet* cabinet = nullptr;
    TCatItem product;
};

// withPackage false removes "packageName" from the info, known false empties the catalog, and
// usable is the result expected from Initialize.
struct PlaceholderInfoCase
{
    const char* name;
    int width;
    int height;
    bool withPackage;
    bool known;
    bool usable;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo (const PlaceholderInfoCase& c, std::ostream* os)  { *os << c.name; }

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second ::testing::Test base.
class PlaceholderInfo : public Placeholder, public ::testing::WithParamInterface<PlaceholderInfoCase>
{
};

// The info and the catalog are both altered before the panel is initialized, because that one call
// judges them together.
TEST_P (PlaceholderInfo, IsUsableOnlyWithSizePackageAndKnownProduct)
{
    const auto c = GetParam();
    auto info = missingInfo (c.width, c.height);

    if (! c.withPackage)
        info.removeProperty ("packageName", nullptr);

    if (! c.known)
        ZephrinWeb::getInstance()->catalog->items.clear();

    MissingModule placeholder (&objects);
    EXPECT_EQ (placeholder.Initialize (info, false), c.usable);
}

// Each row after the first spoils exactly one condition, so a failing row names the check that
// broke. "width zero", for example, gives 0 x 360 with package and product both present, and
// Initialize must return false.
INSTANTIATE_TEST_SUITE_P (Cases, PlaceholderInfo, ::testing::Values (
    PlaceholderInfoCase { "usable", 120, 360, true, true, true },
    PlaceholderInfoCase { "width zero", 0, 360, true, true, false },
    PlaceholderInfoCase { "height zero", 120, 0, true, true, false },
    PlaceholderInfoCase { "no package name", 120, 360, false, true, false },
    PlaceholderInfoCase { "product unknown", 120, 360, true, false, false }), CaseName());

// Saved jacks turn into multi jacks so that cables have something to attach to by name, type and
// place, even without the module's own code.
TEST_F (Placeholder, EachSavedJackIsAMultiJackOfSixNamedSubJacksAtItsPlaceAndSize)
{
    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, false));
    EXPECT_EQ (placeholder.getBounds().getWidth(), 120);
    EXPECT_EQ (placeholder.ModuleClassName (false), placeholderClass);

    struct Expected { const char* name; juce::Rectangle<int> bounds; int type; };
    // Default sizes go by type: 37 for audio, 25 for poly and 57 for the rest. "Out" was saved
    // with w = 30 but no h, so it becomes 37 x 37 and not 30 x 37; "Midi" has both and keeps 20 x
    // 22.
    const Expected expected[] {
        { "In", { 10, 40, 37, 37 }, ZephrinJack::audioInput },
        { "Out", { 60, 40, 37, 37 }, ZephrinJack::audioOutput },   // "w" without "h": the default both ways
        { "Poly", { 10, 100, 25, 25 }, ZephrinJack::polyOutput },
        { "Odd", { 10, 200, 57, 57 }, 7 },                          // any other type counts as MIDI
        { "Midi", { 60, 200, 20, 22 }, ZephrinJack::midiInput },
    };

    EXPECT_EQ (placeholder.multiJacks.size(), 5);

    for (auto& e : expected)
    {
        auto* multi = multiJackNamed (placeholder, e.name);
        ASSERT_NE (multi, nullptr) << e.name;
        EXPECT_EQ (multi->getBounds(), e.bounds) << e.name;
        EXPECT_EQ (multi->GetNumJacks(), 6) << e.name;

        // Every sub-jack repeats the saved name and type, including the odd type 7, which is kept
        // as it is and not turned into a MIDI type.
        for (int i = 0; i < multi->GetNumJacks(); ++i)
        {
            EXPECT_EQ (multi->GetJack (i)->jackType, e.type) << e.name;
            EXPECT_EQ (multi->GetJack (i)->name, e.name) << e.name;
        }
    }

    // The module's flat jack list holds the sub-jacks themselves: 5 multi jacks of 6 make 30
    // entries.
    EXPECT_EQ (placeholder.jacks.size(), 5 * 6);
}

// The second argument of Initialize chooses the face of the panel: true gives the progress bar and
// a running timer, false the info button. The download is imitated by writing into a pool slot,
// and the timer callback is called by hand to make each step exact.
TEST_F (Placeholder, AnOwnedProductShowsItsDownloadProgress)
{
    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, true));
    EXPECT_TRUE (placeholder.progressBar.isVisible());
    EXPECT_FALSE (placeholder.infoButton.isVisible());
    EXPECT_TRUE (placeholder.isTimerRunning());
    // The bar keeps a margin of 2 on both sides of the 120 wide panel: 120 - 2 - 2 = 116.
    EXPECT_EQ (placeholder.progressBar.getBounds(), juce::Rectangle<int> (2, 2, 116, 16));
    // Both flags start as true, so a false afterwards can only have come from the call. Clicks on
    // the bar must fall through to the panel beneath.
    bool self = true, children = true;
    placeholder.progressBar.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    auto* web = ZephrinWeb::getInstance();
    // A slot connected without a stream is left alone by the client's thread.
    const auto holdSlot = [web] (int state, int percent)
    {
        // The client's thread uses the same slots, so the state, id and percentage are changed
        // together under its lock.
        const juce::ScopedLock sl (*web);
        auto* slot = web->downloadPool.slots[0];
        slot->state = state;
        slot->download.id = "501";
        slot->download.percentDone = percent;
    };

    holdSlot (2, 0);
    placeholder.timerCallback();
    EXPECT_EQ (placeholder.progress, 0.0);

    // The percentage is kept as a whole number and also scaled to the bar's 0 to 1 range: 40 gives
    // lastPercent 40 and progress 0.4.
    holdSlot (2, 40);
    placeholder.timerCallback();
    EXPECT_DOUBLE_EQ (placeholder.progress, 0.4);
    EXPECT_EQ (placeholder.lastPercent, 40);

    // With the slot back in state 0 no download is reported for the product, and the bar stays at
    // 0.4 instead of dropping back to 0.
    holdSlot (0, 0);
    placeholder.timerCallback();
    EXPECT_DOUBLE_EQ (placeholder.progress, 0.4);
}

TEST_F (Placeholder, ItsBarFollowsARealDownloadUnderWay)
{
    // The store sends a third of the build and then stalls: the bar stands at the first chunk.
    auto data = StoreStandIn::defaultData();
    StoreStandIn store (home().getChildFile ("store"), data);
    ASSERT_TRUE (store.isRunning());
    // The reply announces 100000 bytes but stalls after 40000, which keeps the download open for
    // as long as the checks need it.
    ASSERT_TRUE (store.control (StoreStandIn::fault ("/api/products/501/builds/2/download",
                                                     { { "type", "application/octet-stream" },
                                                       { "body", juce::String::repeatedString ("z", 40000) },
                                                       { "length", 100000 }, { "stall", "body" }, { "after", 40000 } })));
    auto* web = ZephrinWeb::getInstance();
    PrefSettings settings;
    // Both service addresses lead to the local store, so either choice reaches it. The 60000 ms
    // timeout is longer than the two waits below together (30000 + 20000), so the stalled transfer
    // does not time out while it is being watched.
    settings.StoreServiceURL = store.baseURL();
    settings.StoreStagingServiceURL = store.baseURL();
    settings.StoreTimeoutMs = 60000;
    web->ApplySettings (settings);
    ZephrinWeb::TZephWebVars vars;
    vars.accessToken = "tok-ana-1";
    web->SetZephWebVars (vars);

    // Build 2 has to agree with the "builds/2" path set up in the store, or the download would ask
    // for a different address.
    auto& item = web->catalog->items.getReference (0);
    item.bOwnedByUser = true;
    item.compatibleBuild = 2;

    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, true));
    web->DownloadProduct (item);

    // The callback is driven from the condition, so the result does not hang on the panel's own
    // timer interval. The figure is 32 and not 40, although 40000 of 100000 bytes were sent,
    // because progress stands at the first chunk received.
    ASSERT_TRUE (pumpMessagesUntil ([&] { placeholder.timerCallback(); return placeholder.lastPercent == 32; }, 30000))
        << placeholder.lastPercent;
    EXPECT_TRUE (web->IsCurrentlyDownloading ("501"));
    EXPECT_EQ (web->CurrentDownloadingProduct(), "Gone");

    // The bar eases towards the value on its own timer: its filled part ends about a third of the
    // way along once it has caught up.
    const auto bar = placeholder.progressBar.getBounds();
    juce::Image snapshot;
    // Compares a pixel one sixth of the way along with one a sixth from the end. For the bar at x
    // = 2 with width 116 these are x = 21 and x = 99, and 32 percent ends near x = 39, between
    // them. Before any fill, or with a full bar, the two would match. The snapshot is renewed on
    // each call, so the last one tested is the one saved below.
    const auto filledToAThird = [&]
    {
        snapshot = placeholder.createComponentSnapshot (placeholder.getLocalBounds());
        return snapshot.getPixelAt (bar.getX() + bar.getWidth() / 6, bar.getCentreY())
            != snapshot.getPixelAt (bar.getRight() - bar.getWidth() / 6, bar.getCentreY());
    };
    EXPECT_TRUE (pumpMessagesUntil (filledToAThird, 20000));

    const auto folder = testArtefactsFolder();
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("placeholder-download-under-way.png"));
    // The stream opens an existing file at its end; going back to the start and truncating
    // replaces the picture from an earlier run.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (snapshot, out);

    // Ends the stalled transfer while the store and the panel still exist, since both are
    // destroyed when the test returns.
    web->CancelDownloads (false);
    EXPECT_FALSE (web->IsCurrentlyDownloading ("501"));
}

// opened is the id of the product whose page is expected, "900" for the bundle and "501" for the
// missing product itself.
struct InfoButtonCase
{
    const char* name;
    bool notSoldIndividually;
    bool bundle;
    bool bundleOwned;
    const char* opened;
};

void PrintTo (const InfoButtonCase& c, std::ostream* os)  { *os << c.name; }

class PlaceholderInfoButton : public Placeholder, public ::testing::WithParamInterface<InfoButtonCase>
{
};

// The bundle's page is expected when the product is not sold alone and a bundle containing it is
// in the catalog but not owned. In every other case the button leads to the product's own page.
TEST_P (PlaceholderInfoButton, OpensTheBundlePageOrTheProductPage)
{
    const auto c = GetParam();
    auto& items = ZephrinWeb::getInstance()->catalog->items;
    items.getReference (0).not_sold_individually = c.notSoldIndividually;

    if (c.bundle)
    {
        TCatItem bundle;
        bundle.productID = "900";
        bundle.productType = "bundles";
        // This list is what ties the bundle to the missing product; without the id the bundle
        // would have nothing to do with it.
        bundle.relatedProducts.add ("501");
        bundle.bOwnedByUser = c.bundleOwned;
        items.add (bundle);
    }

    objects.cabinetMgr = rack.get();
    // The first interface of a process reads the products from the catalog file.
    ASSERT_TRUE (ZephrinWeb::getInstance()->catalog->WriteCatalog());
    ZephrinInterface mainInterface (&objects, "test", nullptr, {});
    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, false));
    EXPECT_TRUE (placeholder.infoButton.isVisible());
    // The 60 wide button is centred on the 120 wide panel: (120 - 60) / 2 = 30.
    EXPECT_EQ (placeholder.infoButton.getBounds(), juce::Rectangle<int> (30, 1, 60, 20));
    EXPECT_EQ (placeholder.infoButton.getButtonText(), "Info...");

    // The handler only notes the item as pending, so the test reads the request straight away and
    // needs no window to open.
    placeholder.buttonClicked (&placeholder.infoButton);
    EXPECT_TRUE (mainInterface.bPendingItemWindow) << "opened after the button's handler";
    EXPECT_EQ (mainInterface.pendingItem.productID, juce::String (c.opened));
}

// The first row is the only one leading to "900". The other three each change one thing from it:
// no bundle, a bundle already owned, or a product sold alone.
INSTANTIATE_TEST_SUITE_P (Cases, PlaceholderInfoButton, ::testing::Values (
    InfoButtonCase { "bundle only product in an unowned bundle", true, true, false, "900" },
    InfoButtonCase { "bundle only product without a bundle", true, false, false, "501" },
    InfoButtonCase { "bundle only product in an owned bundle", true, true, true, "501" },
    InfoButtonCase { "product sold alone", false, true, false, "501" }), CaseName());

// No ZephrinInterface is created here, so the click has nowhere to send its request. The rack's
// callback is counted to show that it is not used as another way out.
TEST_F (Placeholder, WithoutAMainInterfaceInfoDoesNothing)
{
    int opened = 0;
    rack->showActionWindow = [&opened] (TCatItem&) { ++opened; };
    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, false));
    placeholder.buttonClicked (&placeholder.infoButton);
    EXPECT_EQ (opened, 0);
}

// The panel waits for its placeholder_id, "ph501", and not for the product's imageID.
TEST_F (Placeholder, ThePictureArrivesOnlyWithItsOwnImageID)
{
    MissingModule placeholder (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (placeholder.Initialize (info, false));
    EXPECT_FALSE (placeholder.productImage.isValid());
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).contains ("ph501"));

    // The file is put in the cache before the first message, so the message for "other" shows that
    // a matching id is needed, not merely a file that is ready.
    writePng (Catalog::GetImageCacheFolder().getChildFile ("ph501.png"), juce::Colours::orange);
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + "other");
    // Action messages arrive through the message loop, so it has to run before a still missing
    // picture proves anything.
    pumpMessages (30);
    EXPECT_FALSE (placeholder.productImage.isValid());

    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + "ph501");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return placeholder.productImage.isValid(); }));
}

// The order matters: the grey panel is initialized before the picture is in the cache, the other
// one after, so the second has its picture at once without any download message.
TEST_F (Placeholder, IsPaintedDimmedOverItsPictureAndPlainGreyWithout)
{
    MissingModule grey (&objects);
    auto info = missingInfo();
    ASSERT_TRUE (grey.Initialize (info, false));

    writePng (Catalog::GetImageCacheFolder().getChildFile ("ph501.png"), juce::Colours::orange);
    MissingModule pictured (&objects);
    ASSERT_TRUE (pictured.Initialize (info, true));
    ASSERT_TRUE (pictured.productImage.isValid());

    const auto greyImage = grey.createComponentSnapshot (grey.getLocalBounds());
    const auto picturedImage = pictured.createComponentSnapshot (pictured.getLocalBounds());
    // The point (5, 330) lies left of the jacks, which start at x = 10, and below the lowest,
    // which ends at 200 + 57 = 257, so it shows bare background.
    EXPECT_EQ (greyImage.getPixelAt (5, 330), juce::Colour (0xff282828));
    // The grey is laid over the picture with alpha 0xb4, about 71 percent. Orange (255, 165, 0)
    // comes out near red 103 and green 77; the tolerance of 2 allows for rounding in the renderer.
    const auto dimmed = juce::Colours::orange.overlaidWith (juce::Colour (0xb4282828));
    EXPECT_NEAR (picturedImage.getPixelAt (5, 330).getRed(), dimmed.getRed(), 2);
    EXPECT_NEAR (picturedImage.getPixelAt (5, 330).getGreen(), dimmed.getGreen(), 2);

    // Room for both 120 x 360 panels side by side: the first covers x 5 to 125, the second 135 to
    // 255, with 10 above and below.
    juce::Image sheet (juce::Image::ARGB, 260, 380, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);
    g.drawImageAt (greyImage, 5, 10);
    g.drawImageAt (picturedImage, 135, 10);
    const auto file = testArtefactsFolder().getChildFile ("missing-module-placeholder.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}

// Image ids become file names in the cache folder, so ids with a slash, a backslash or a leading
// dot must be refused, both by the check itself and by GetImage.
TEST_F (Placeholder, PlainImageIdsOnlyReachTheImageFolder)
{
    TCatItem item;
    juce::Image image;
    const juce::String bad[] { "../../secret", "/etc/passwd", "a/b", "..", ".hidden", "x\\y", "" };

    for (auto& id : bad)
    {
        EXPECT_FALSE (Catalog::IsPlainImageId (id)) << id;
        EXPECT_FALSE (ZephrinWeb::getInstance()->catalog->GetImage (item, id, image, true, false)) << id;
    }

    // A refused id must not end up as a download request either.
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).isEmpty());
    // Dots inside the id, dashes and underscores stay allowed, so the rule does not shut out
    // ordinary ids.
    EXPECT_TRUE (Catalog::IsPlainImageId ("12345_a-b.v2"));
}

// The writer hands back the node that was read, with its location brought up to date, so a preset
// saved while the product is missing loses nothing.
TEST_F (Placeholder, TheReaderPlacesItAndTheWriterKeepsItsNodeAtItsCurrentPlace)
{
    auto* placeholder = readPlaceholder (150);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getX(), 150);
    EXPECT_TRUE (rack->HasMissingModules());
    // Kept as text because the placeholder is taken out of the cabinet further down, while the id
    // is still needed to compare with the one read back.
    const auto uuid = placeholder->uuid.toString();

    Cabinet::MoveModuleToPosition (placeholder, 260);
    juce::ValueTree written ("cabinet_0");
    cabinet->SaveToPresetTree (written);
    ASSERT_EQ (written.getNumChildren(), 1);
    const auto node = written.getChild (0);
    // The node was read with 150, so 260 shows that the present position replaces the saved one.
    EXPECT_EQ ((int) node["module-locationX"], 260);
    EXPECT_EQ (node["module-id"].toString(), uuid);
    EXPECT_EQ (node["ModuleStateData"].toString(), "saved state");
    // isEquivalentTo compares properties and children to full depth, so every saved jack has to
    // survive as well.
    EXPECT_TRUE (node.getChildWithName ("missingInfo").isEquivalentTo (missingInfo()));
    EXPECT_EQ (node.getChildWithName ("Module_Notes").getChild (0)["text"].toString(), "keep me");

    // Read back into a fresh rack: the same placeholder again.
    cabinet->Remove (placeholder, true, false);
    // The first placeholder is gone by now, so module 0 can only be the one read from the written
    // tree.
    cabinet->LoadFromPresetTree (written);
    auto* again = dynamic_cast<MissingModule*> (cabinet->getModule (0));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->uuid.toString(), uuid);
    EXPECT_EQ (again->getX(), 260);
    EXPECT_TRUE (again->savedNode.isEquivalentTo (node));
}

// Loading a preset should bring the missing product to the front of the waiting downloads and ask
// for both of its pictures.
TEST_F (Placeholder, ReadingItFetchesItsProductFirst)
{
    auto& item = ZephrinWeb::getInstance()->catalog->items.getReference (0);
    item.bOwnedByUser = true;
    item.compatibleBuild = 2;
    auto* web = ZephrinWeb::getInstance();
    // Copies the ids out in queue order under the client's lock, so the comparison works on a list
    // that no longer changes.
    const auto waiting = [web]
    {
        const juce::ScopedLock sl (*web);
        juce::StringArray ids;

        for (auto& w : web->downloadPool.waiting)
            ids.add (w.productID);

        return ids;
    };

    {
        // No slot: the waiting list stays where the test reads it.
        const juce::ScopedLock sl (*web);
        web->downloadPool.SetMaxDownloads (0);

        // "501" is queued behind "9" on purpose: reading the placeholder has to turn the order 9,
        // 501 into 501, 9 without adding a second entry.
        for (auto id : { "9", "501" })
        {
            TCatItem waitingItem;
            waitingItem.productID = id;
            web->downloadPool.waiting.add (waitingItem);
        }
    }

    ASSERT_NE (readPlaceholder (0), nullptr);
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).contains ("img501")) << "the product picture";
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).contains ("ph501")) << "the placeholder picture";
    EXPECT_EQ (waiting(), juce::StringArray ({ "501", "9" }));
}

// While the snapshot manager is saving, the cabinet writer leaves placeholders out, and the node
// ends up with no children. The flag is put back before the check so that it does not stay set on
// the rack.
TEST_F (Placeholder, AVariationSkipsIt)
{
    ASSERT_NE (readPlaceholder (0), nullptr);
    rack->snapshotManager->bSaving = true;
    juce::ValueTree written ("cabinet_0");
    cabinet->SaveToPresetTree (written);
    rack->snapshotManager->bSaving = false;
    EXPECT_EQ (written.getNumChildren(), 0);
}

TEST_F (Placeholder, BadInfoLeavesNoPanel)
{
    juce::ValueTree cabinetNode ("cabinet_0");
    auto node = moduleNode (0);
    // A ValueTree is a handle to shared data, so setting the width on the child returned here
    // changes the node itself.
    node.getChildWithName ("missingInfo").setProperty ("width", 0, nullptr);
    cabinetNode.appendChild (node, nullptr);
    cabinet->LoadFromPresetTree (cabinetNode);
    EXPECT_EQ (cabinet->getNumModules(), 0);
}

// Covers two placeholders in one go: the first comes from the preset reader, the second is added
// by hand and then given a saved node.
TEST_F (Placeholder, SwapPutsTheRealModuleInItsPlaceWithItsUuidAndState)
{
    auto* first = readPlaceholder (30);
    ASSERT_NE (first, nullptr);
    auto* second = cabinet->Add (std::make_unique<MissingModule> (&objects), juce::Point<int> { 300, 0 }, true);
    auto info = missingInfo();
    ASSERT_TRUE (second->Initialize (info, true));
    // This node has a fresh module-id that differs from second->uuid. The lookup further down goes
    // by second->uuid, so the placeholder's own id must win over the one in the node.
    second->savedNode = moduleNode (300);
    // The ids are copied because the swap replaces the placeholders, and the pointers must not be
    // used after it.
    const auto firstUuid = first->uuid;
    const auto secondUuid = second->uuid;

    // Not installed yet: nothing changes.
    rack->SwapAnyMissingModules();
    EXPECT_EQ (dynamic_cast<MissingModule*> (cabinet->getModule (0)), first);

    // The fixture's entry is removed first so that it does not stand beside the installed product
    // under the same id and class.
    ZephrinWeb::getInstance()->catalog->items.clear();
    installModuleProduct (placeholderClass, "501", "Gone");

    // A swap must not exchange modules in the middle of a drag. The same call works once the flag
    // is cleared, so the flag alone held it back.
    rack->bDraggingModules = true;
    rack->SwapAnyMissingModules();
    EXPECT_TRUE (rack->HasMissingModules());
    rack->bDraggingModules = false;

    rack->SwapAnyMissingModules();
    EXPECT_FALSE (rack->HasMissingModules());
    ASSERT_EQ (cabinet->getNumModules(), 2);

    // Looked up by the placeholder's uuid rather than by index, since the real module has to take
    // over that id.
    auto* one = dynamic_cast<JavaModule*> (cabinet->GetModuleByUniqueID (firstUuid.toString()));
    auto* two = dynamic_cast<JavaModule*> (cabinet->GetModuleByUniqueID (secondUuid.toString()));
    ASSERT_NE (one, nullptr);
    ASSERT_NE (two, nullptr);
    EXPECT_EQ (one->getX(), 30);
    EXPECT_EQ (two->getX(), 300);
    // The one note tape is the "keep me" note from the saved node, which shows that the state was
    // loaded into the new module.
    EXPECT_EQ (one->noteTapes.size(), 1) << "the kept state is loaded";
    EXPECT_LT (one->getAlpha(), 1.0f) << "fading in";
    // Runs the fade to its end; only then is the module fully opaque.
    finishSlides();
    EXPECT_EQ (one->getAlpha(), 1.0f);
}

TEST_F (Placeholder, TheModulesTabSwapsItWhenItsProductsDownloadEnds)
{
    ASSERT_NE (readPlaceholder (30), nullptr);
    const auto uuid = cabinet->getModule (0)->uuid.toString();
    ZephrinWeb::getInstance()->catalog->items.clear();
    installModuleProduct (placeholderClass, "501", "Gone");
    ASSERT_EQ (objects.cabinetMgr, rack.get());

    // Listens to the same catalog as the tabs, which tells the test when the catalog has passed
    // the message on.
    MessageRecorder heard;
    ZephrinWeb::getInstance()->catalog->addActionListener (&heard);

    // The client announces the installed file; the catalog passes it on to the library tabs.
    const auto announce = [&]
    {
        // Cleared on each round, or the message from the previous round would satisfy the wait at
        // once.
        heard.received.clear();
        ZephrinWeb::getInstance()->sendActionMessage (ZM_PRODUCT_DOWNLOADED + "501");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return heard.received.contains (ZM_PRODUCT_DOWNLOADED + "501"); }, 60000));

        // The catalog posted to every listener at once: what follows comes after all of them.
        bool after = false;
        // The message queue runs in order, so this callback comes up after the messages the
        // catalog has already posted, the tab's included.
        juce::MessageManager::callAsync ([&after] { after = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&after] { return after; }, 60000));
    };

    struct Case { const char* what; TZephLibType tab; bool swapped; };
    // The modules tab has to come last: it uses up the placeholder, and the two rows before it
    // expect to find it still there.
    const Case cases[] = {
        { "the store tab leaves the rack alone", ZEPH_LIB_STORE, false },
        { "the cabinets tab leaves the rack alone", ZEPH_LIB_CABINETS, false },
        { "the modules tab puts the module in", ZEPH_LIB_MODULES, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lives for one round only, so no tab from an earlier row is still listening when the next
        // announcement goes out.
        ZephLibrary tab (&objects, c.tab);
        announce();
        EXPECT_EQ (rack->HasMissingModules(), ! c.swapped);
    }

    // The recorder is a local object, so it is taken off the catalog's list before it goes out of
    // scope.
    ZephrinWeb::getInstance()->catalog->removeActionListener (&heard);
    auto* module = dynamic_cast<JavaModule*> (cabinet->GetModuleByUniqueID (uuid));
    ASSERT_NE (module, nullptr) << "the real module, under the placeholder's id";
    EXPECT_EQ (dynamic_cast<MissingModule*> (module), nullptr);
    EXPECT_EQ (module->getX(), 30);
}

// The catalog entry points at a file that exists but holds plain text, so the swap has a path to
// try and the load fails. The placeholder must stay in the cabinet, keeping the module's place and
// saved state.
TEST_F (Placeholder, AFileThatFailsToLoadLeavesThePlaceholder)
{
    ASSERT_NE (readPlaceholder (30), nullptr);
    auto broken = home().getChildFile ("broken.module");
    broken.replaceWithText ("not a module");
    auto& item = ZephrinWeb::getInstance()->catalog->items.getReference (0);
    item.filePath = broken.getFullPathName();

    rack->SwapAnyMissingModules();
    EXPECT_TRUE (rack->HasMissingModules());
    EXPECT_NE (dynamic_cast<MissingModule*> (cabinet->getModule (0)), nullptr);
}
