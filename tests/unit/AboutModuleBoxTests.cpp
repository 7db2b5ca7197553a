/*
 * Tests the about box that a rack shows for a module: its texts, its modal dialog, its web link
 * and the picture that comes from a cache folder or arrives later. The fixture writes a module
 * file without code, adds a matching catalog item and loads the module, while the web client's
 * picture queue is held so that requests can be counted but not served. Tests then show the box
 * and read its members directly. An arriving picture is acted out by writing the cache file first
 * and then sending the message that names its id.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "rack/AboutModuleBox.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/ZephrinWebTestAccess.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// The ellipse starts 16 pixels in, so points near the border keep the plain fill and can be
// compared with the exact colour. The inner block ends the drawing before the picture is encoded.
void writePng (const juce::File& file, juce::Colour colour)
{
    juce::Image picture (juce::Image::ARGB, 128, 128, true);
    {
        juce::Graphics g (picture);
        g.fillAll (colour);
        g.setColour (juce::Colours::white);
        g.drawEllipse (16.0f, 16.0f, 96.0f, 96.0f, 6.0f);
    }
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

/** A product a module file stands for, with the facts the box shows. */
struct Product
{
    const char* id;
    const char* className;
    const char* name;
    const char* maker;
    const char* url;
    const char* description;
    const char* imageID;
    const char* copyright;
    // A var and not an int, so that a product can have no build number at all: a void value leaves
    // the property out of the file.
    juce::var build;
};

const Product oscillator { "701", "com/example/osc/Oscillator", "Wave Oscillator", "Example Audio",
                           "https://store.example.com/products/701",
                           "A band-limited oscillator with four shapes.\nSync and FM inputs.",
                           "img701", "(c) 2026 Example Audio", 1201 };
// Differs from the first product in every field, so a value left over from the first one shows up
// when the box changes module.
const Product filter { "702", "com/example/filter/Filter", "Ladder Filter", "Other Maker",
                       "https://store.example.com/products/702", "A four-pole ladder.",
                       "img702", "(c) 2025 Other Maker", 7 };
}

// The fixture stays in this file: the program has an about box of its own by that name.
namespace
{
class AboutBox : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // From here on picture requests stay in the queue, where queuedImages() can read them.
        ZephrinWebTestAccess::holdImageQueue (*ZephrinWeb::getInstance());
    }

    void TearDown() override
    {
        // A test may have made the ZephrinLookAndFeel instance the default, so the default is
        // reset before that instance is deleted. The deletion comes last, after the base fixture
        // has torn down.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        RackTest::TearDown();
        ZephrinLookAndFeel::deleteInstance();
    }

    /** Writes a module file without code carrying the product's copyright and build, lists the
        product in the catalog and loads a module of it. */
    std::unique_ptr<JavaModule> moduleOf (const Product& p, bool listed = true)
    {
        juce::ValueTree root ("module");
        root.appendChild (juce::ValueTree ("resources"), nullptr);
        juce::ValueTree info ("info");
        info.setProperty ("class", p.className, nullptr);
        info.setProperty ("width", 200, nullptr);
        info.setProperty ("copyright", p.copyright, nullptr);

        if (! p.build.isVoid())
            info.setProperty ("buildNumber", p.build, nullptr);

        root.appendChild (info, nullptr);

        const auto file = home().getChildFile (juce::String (p.id) + ".module");
        // A JUCE FileOutputStream appends to an existing file, so a second module of the same
        // product would otherwise be written behind the first. The block below closes the stream,
        // which flushes it before Load reads the file.
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            root.writeToStream (out);
        }

        // Without this item the module still loads, but the catalog has no record of it, which is
        // the case of an unknown module.
        if (listed)
        {
            TCatItem item;
            item.productID = p.id;
            item.name = p.name;
            item.productType = "modules";
            item.fullyQualifiedPackage = p.className;
            item.manufacturer = p.maker;
            item.url = p.url;
            item.description = p.description;
            item.imageID = p.imageID;
            item.filePath = file.getFullPathName();
            item.bOwnedByUser = true;
            item.revisionNumber = 1;
            ZephrinWeb::getInstance()->catalog->items.add (item);
        }

        auto module = std::make_unique<JavaModule> (&objects);
        EXPECT_TRUE (module->Load (file.getFullPathName()));
        return module;
    }

    // Where the tests put a picture for the box to find: "img701" becomes img701.png in the image
    // cache folder.
    static juce::File pictureFile (const Product& p)
    {
        return Catalog::GetImageCacheFolder().getChildFile (juce::String (p.imageID) + ".png");
    }

    // The rack builds the box on the first call, so merely calling this creates it.
    AboutModuleBox& box()  { return rack->GetAboutModuleBox(); }

    juce::Component parent;
};
}

TEST_F (AboutBox, ShowsTheCatalogRecordAndTheModuleFileFactsInAModalDialog)
{
    parent.setBounds (0, 0, 1000, 800);
    auto module = moduleOf (oscillator);
    box().Show (&parent, module.get());

    auto* dialog = box().dialog.get();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShown());
    EXPECT_TRUE (dialog->modal);
    EXPECT_FALSE (dialog->resizable);
    EXPECT_EQ (dialog->getContent(), &box());
    EXPECT_EQ (dialog->getDialogId(), "aboutDlg");
    EXPECT_EQ (dialog->getTitle(), oscillator.name);
    EXPECT_EQ (dialog->listener.get(), static_cast<SafeDialogListener*> (&box()));
    // The dialog's bounds are converted to the parent's coordinates, whose width of 1000 puts the
    // centre at 500; the tolerance of 2 allows for rounding.
    EXPECT_NEAR (parent.getLocalArea (dialog->getParentComponent(), dialog->getBounds()).getCentreX(), 500, 2);

    EXPECT_EQ (box().getWidth(), 450);
    EXPECT_EQ (box().getHeight(), 345);
    EXPECT_EQ (box().nameValue.getText(), oscillator.name);
    EXPECT_EQ (box().buildValue.getText(), "1201");
    EXPECT_EQ (box().authorValue.getText(), oscillator.maker);
    EXPECT_EQ (box().copyrightValue.getText(), oscillator.copyright);
    EXPECT_EQ (box().description.getText(), oscillator.description);
    EXPECT_EQ (box().webPageLink.getAddress(), oscillator.url);
    EXPECT_EQ (box().catItem.productID, oscillator.id);
}

struct BuildCase
{
    const char* name;
    juce::var build;
    const char* shown;
};

// GoogleTest finds this by its name and argument types and prints the case's name in place of its
// raw bytes.
void PrintTo (const BuildCase& c, std::ostream* os)  { *os << c.name; }

class AboutBoxBuild : public AboutBox, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P (AboutBoxBuild, ShowsAPositiveBuildNumberElseUnknown)
{
    auto product = oscillator;
    // Only the build changes, so the shown text can depend on nothing else in the product.
    product.build = GetParam().build;
    auto module = moduleOf (product);
    box().Show (&parent, module.get());
    EXPECT_EQ (box().buildValue.getText(), GetParam().shown);
}

// 1 and 0 stand on either side of the limit. The last case passes a void var, so its file has no
// buildNumber property, which differs from a stored 0 but must read the same.
INSTANTIATE_TEST_SUITE_P (Builds, AboutBoxBuild,
    ::testing::Values (BuildCase { "Build1201", 1201, "1201" },
                       BuildCase { "BuildOne", 1, "1" },
                       BuildCase { "BuildZero", 0, "Unknown" },
                       BuildCase { "Negative", -3, "Unknown" },
                       BuildCase { "NoBuildNumber", juce::var(), "Unknown" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AboutBox, OpensNothingForAModuleTheCatalogDoesNotKnowOrForNoModule)
{
    auto unknown = moduleOf (oscillator, false);
    box().Show (&parent, unknown.get());
    box().Show (&parent, nullptr);

    EXPECT_EQ (box().dialog.get(), nullptr);
    EXPECT_EQ (box().getParentComponent(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    // The dash is the text from before any product was shown, so neither call got as far as
    // filling the fields.
    EXPECT_EQ (box().nameValue.getText(), "-");
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).isEmpty());
}

TEST_F (AboutBox, ASecondModuleReusesTheOpenDialogAndReplacesEveryField)
{
    // Only the first product gets a cached picture; the second must therefore clear the image, not
    // just fail to replace it.
    writePng (pictureFile (oscillator), juce::Colours::darkorange);
    auto first = moduleOf (oscillator);
    auto second = moduleOf (filter);

    box().Show (&parent, first.get());
    // Kept to prove below that the second Show uses the very same dialog object.
    auto* dialog = box().dialog.get();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (box().image.getImage().isValid());

    box().Show (&parent, second.get());

    EXPECT_EQ (box().dialog.get(), dialog);
    EXPECT_TRUE (dialog->isShown());
    EXPECT_EQ (dialog->getTitle(), filter.name);
    EXPECT_EQ (box().nameValue.getText(), filter.name);
    EXPECT_EQ (box().buildValue.getText(), "7");
    EXPECT_EQ (box().authorValue.getText(), filter.maker);
    EXPECT_EQ (box().copyrightValue.getText(), filter.copyright);
    EXPECT_EQ (box().description.getText(), filter.description);
    EXPECT_EQ (box().webPageLink.getAddress(), filter.url);
    EXPECT_FALSE (box().image.getImage().isValid()) << "the first product's picture stands for the second";
    EXPECT_EQ (parent.getNumChildComponents(), 1) << "one dimming layer";
}

TEST_F (AboutBox, ACachedPictureIsShownAtOnceAndNothingIsDownloaded)
{
    writePng (pictureFile (oscillator), juce::Colours::darkorange);
    auto module = moduleOf (oscillator);
    box().Show (&parent, module.get());

    ASSERT_TRUE (box().image.getImage().isValid());
    // Pixel (2, 2) lies outside the white ellipse, so it must have the exact fill colour.
    EXPECT_EQ (box().image.getImage().getPixelAt (2, 2), juce::Colours::darkorange);
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).isEmpty());
}

TEST_F (AboutBox, AMissingPictureIsRequestedAndArrivesOnlyWithItsOwnImageID)
{
    auto module = moduleOf (oscillator);
    box().Show (&parent, module.get());
    EXPECT_FALSE (box().image.getImage().isValid());
    EXPECT_TRUE (ZephrinWebTestAccess::queuedImages (*ZephrinWeb::getInstance()).contains (oscillator.imageID));

    // The file is in place before the wrong messages go out, so only the comparison of ids can
    // keep the picture from appearing.
    writePng (pictureFile (oscillator), juce::Colours::darkorange);
    // "img7010" begins with "img701", so a comparison by prefix would wrongly accept it.
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + "img7010");
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + filter.imageID);
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives the
    // messages a chance to be delivered.
    pumpMessages (30);
    EXPECT_FALSE (box().image.getImage().isValid());

    // The spaces around the id must not matter: the box has to take this message as its own.
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + " " + oscillator.imageID + " ");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box().image.getImage().isValid(); }))
        << "the other ids' messages ended the waiting";
}

TEST_F (AboutBox, ClosingTheDialogStopsWaitingForThePicture)
{
    auto module = moduleOf (oscillator);
    box().Show (&parent, module.get());
    auto* dialog = box().dialog.get();
    ASSERT_NE (dialog, nullptr);

    // JUCE delivers a triggered click through the message queue, so the dialog closes only once
    // messages are pumped.
    dialog->getCloseButton()->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialog->isShown(); }));
    EXPECT_EQ (box().getParentComponent(), nullptr);

    // Both the file and the matching message are there, so an empty image proves that the closed
    // box no longer listens.
    writePng (pictureFile (oscillator), juce::Colours::darkorange);
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + oscillator.imageID);
    pumpMessages (50);
    EXPECT_FALSE (box().image.getImage().isValid());

    // No new message is sent this time: the picture comes from the cache file written above.
    box().Show (&parent, module.get());
    EXPECT_EQ (box().dialog.get(), dialog) << "a closed dialog is shown again";
    EXPECT_TRUE (dialog->isShown());
    EXPECT_TRUE (box().image.getImage().isValid());
}

struct LinkCase
{
    const char* name;
    const char* url;
    bool opens;
};

void PrintTo (const LinkCase& c, std::ostream* os)  { *os << c.name; }

class AboutBoxLink : public AboutBox, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P (AboutBoxLink, TheWebPageOpensThroughTheDesktopOpenerForWebAddressesOnly)
{
    // Made before the click and kept until messages have been pumped, so that the launch is
    // recorded when it happens.
    RecordingUrlOpener opener;
    auto product = oscillator;
    product.url = GetParam().url;
    auto module = moduleOf (product);
    box().Show (&parent, module.get());

    box().webPageLink.triggerClick();
    pumpMessages (30);

    if (GetParam().opens)
    {
        ASSERT_EQ (opener.launched.size(), 1);
        // The address is one argument of its own after the program's name, so the & in the query
        // case stays part of it.
        EXPECT_EQ (opener.launched[0], juce::StringArray ({ "xdg-open", GetParam().url }));
    }
    else
    {
        EXPECT_TRUE (opener.launched.isEmpty());
    }
}

// The refused cases cover other schemes, an empty address and an https address whose host begins
// with a dash, so a check of the scheme alone would not pass.
INSTANTIATE_TEST_SUITE_P (Links, AboutBoxLink,
    ::testing::Values (LinkCase { "Https", "https://store.example.com/products/701", true },
                       LinkCase { "HttpWithQuery", "http://store.example.com/p?id=701&lang=en", true },
                       LinkCase { "FileUrl", "file:///etc/passwd", false },
                       LinkCase { "JavascriptUrl", "javascript:alert(1)", false },
                       LinkCase { "OptionLikeHost", "https://-n/", false },
                       LinkCase { "Empty", "", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AboutBox, TheRackBuildsOneBoxAndTakesItsOpenDialogAlongWhenDestroyed)
{
    // Reads the member directly, because box() would build the box and spoil the check.
    EXPECT_EQ (rack->aboutModuleBox, nullptr) << "built on first use, not with the rack";
    auto* built = &box();
    EXPECT_EQ (rack->aboutModuleBox.get(), built);
    EXPECT_EQ (&rack->GetAboutModuleBox(), built) << "built once";
    rack->setBounds (0, 0, 900, 700);
    auto module = moduleOf (oscillator);
    box().Show (rack.get(), module.get());

    // A SafePointer becomes null when its component is deleted, so the dialog can still be asked
    // about after the rack has gone.
    juce::Component::SafePointer<SafeDialog> dialog (box().dialog.get());
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_TRUE (rack->isParentOf (dialog));

    // The box keeps nothing of the module: the module may go first, as it does from the rack.
    module.reset();
    rack.reset();
    objects.cabinetMgr = nullptr;
    EXPECT_EQ (dialog.getComponent(), nullptr);

    // Waiting for a picture ended with the box: a late arrival reaches no one.
    ZephrinWeb::getInstance()->sendActionMessage (ZM_IMAGE_DOWNLOADED + oscillator.imageID);
    // No expectation follows: a listener left behind would show itself by a crash while this
    // message is delivered.
    pumpMessages (30);
}

TEST_F (AboutBox, TheChildrenSitWhereTheLayoutPutsThem)
{
    struct Place
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };

    // The box is built but not shown, so these bounds have to hold before any module is given to
    // it.
    auto& b = box();
    const Place places[] {
        { &b.image, { 10, 10, 128, 128 } },
        { &b.nameCaption, { 151, 16, 55, 24 } },
        { &b.buildCaption, { 151, 48, 55, 24 } },
        { &b.authorCaption, { 151, 80, 55, 24 } },
        { &b.nameValue, { 204, 16, 228, 24 } },
        { &b.buildValue, { 204, 48, 184, 24 } },
        { &b.authorValue, { 204, 80, 184, 24 } },
        { &b.webPageLink, { 144, 112, 96, 24 } },
        { &b.descriptionCaption, { 7, 141, 137, 24 } },
        { &b.description, { 8, 164, 432, 136 } },
        { &b.copyrightCaption, { -11, 306, 96, 24 } },
        { &b.copyrightValue, { 86, 310, 352, 40 } },
    };

    for (const auto& place : places)
    {
        EXPECT_EQ (place.child->getBounds(), place.bounds) << place.child->getName();
        EXPECT_EQ (place.child->getParentComponent(), &b);
        EXPECT_TRUE (place.child->isVisible());
    }

    EXPECT_TRUE (b.description.isMultiLine());
    EXPECT_TRUE (b.description.isReadOnly());
    EXPECT_FALSE (b.description.getReturnKeyStartsNewLine());
    EXPECT_FALSE (b.description.isCaretVisible());
    EXPECT_TRUE (b.description.isPopupMenuEnabled());
    EXPECT_EQ (b.webPageLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffecff99));
    EXPECT_TRUE (b.webPageLink.getTooltip().isNotEmpty());
}

TEST_F (AboutBox, IsPaintedOpaqueWithItsPictureAndTexts)
{
    juce::LookAndFeel::setDefaultLookAndFeel (ZephrinLookAndFeel::Init());
    writePng (pictureFile (oscillator), juce::Colours::darkorange);
    auto module = moduleOf (oscillator);
    box().Show (&parent, module.get());

    // A snapshot paints the component into an image, so the box needs no window on the screen.
    const auto snapshot = box().createComponentSnapshot (box().getLocalBounds());
    EXPECT_TRUE (box().isOpaque());
    // This point lies to the right of the name field, which ends at x = 432, so it shows the bare
    // background.
    EXPECT_EQ (snapshot.getPixelAt (445, 5), juce::Colour (0xff282828));
    // The picture sits at (10, 10) in its full size of 128, so this is its pixel (2, 60). The
    // ellipse's line, 6 wide around x = 16, begins only at 13.
    EXPECT_EQ (snapshot.getPixelAt (12, 70), juce::Colours::darkorange) << "the product picture";
    // Near the bottom right corner of the description, which spans x 8 to 440 and y 164 to 300,
    // and clear of its two short lines of text.
    EXPECT_EQ (snapshot.getPixelAt (430, 290), juce::Colour (0xff242424)) << "the description's field";

    // 450 by 345 plus 10 pixels on each side leaves a white margin around the box.
    juce::Image sheet (juce::Image::ARGB, 470, 365, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (snapshot, 10, 10);
    }
    const auto file = testArtefactsFolder().getChildFile ("about-module-box.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}
