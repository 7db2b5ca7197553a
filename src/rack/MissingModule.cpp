/*
 * Builds a placeholder panel from a saved tree and keeps it current while the product is fetched.
 * Initialize looks the package up in the catalog, takes the picture at once or listens for the
 * message that it has arrived, and hands its jacks to the module. For an owned product a timer
 * then copies the download percentage into the progress bar; otherwise a button opens the rack's
 * action window with catItem or bundleItem. The picture, the catalog item and the last percentage
 * are the state these callbacks share.
 */
#include "rack/MissingModule.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/IOModule.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

namespace
{
// Alpha 0xb4 is 180 of 255, so about 29% of the picture shows through; plain is the same grey,
// fully opaque.
const juce::Colour dimming (0xb4282828);
const juce::Colour plain (0xff282828);
}

MissingModule::MissingModule (ZephrinObjects* context)
    : JavaModule (context)
{
    setSize (kDefaultWidth, kDefaultHeight);
}

MissingModule::~MissingModule()
{
    stopTimer();

    // The image was registered by its address, so it has to be taken out before the member is
    // destroyed.
    if (productImage.isValid())
        ZEPHGL_REMOVE_IMG (zephrinObjects, &productImage);

    // Initialize adds the listener only when the picture was not at hand; JUCE ignores the removal
    // of one that was never added.
    if (ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);

    masterReference.clear();
}

int MissingModule::DefaultJackSize (int type)
{
    if (type == ZephrinJack::audioInput || type == ZephrinJack::audioOutput)
        return 37;

    if (type == ZephrinJack::polyInput || type == ZephrinJack::polyOutput)
        return 25;

    return 57;
}

void MissingModule::registerImage()
{
    ZEPHGL_CREATE_IMG (zephrinObjects, &productImage);
}

bool MissingModule::Initialize (juce::ValueTree& missingInfo, bool owned)
{
    JUCE_ASSERT_MESSAGE_THREAD

    packageName = missingInfo.getProperty ("packageName", juce::String()).toString();
    const int width = missingInfo.getProperty ("width", 0);
    const int height = missingInfo.getProperty ("height", 0);

    if (width == 0 || height == 0 || packageName.isEmpty())
        return false;

    auto* web = ZephrinWeb::getInstance();

    // A negative index means the catalog does not know the package. Nothing has been built by
    // then, so the caller can simply delete the module.
    if (web->catalog->GetItemByFullyQualifiedPackageName (packageName, catItem) < 0)
        return false;

    if (web->catalog->GetImage (catItem, catItem.placeholder_id, productImage, true, false))
        registerImage();
    else
        web->addActionListener (this);

    setSize (width, height);

    juce::Uuid audioSkin, midiSkin, polySkin;
    auto* rack = zephrinObjects != nullptr ? zephrinObjects->cabinetMgr : nullptr;

    // Without a rack or its IO module the three ids stay null, and the jacks below skip LoadSkin.
    if (rack != nullptr)
    {
        if (auto* io = rack->ioModule.get())
        {
            audioSkin = io->GetRezID ("Jack Straight", "jack");
            midiSkin = io->GetRezID ("MIDI Jack", "midijack");
            polySkin = io->GetRezID ("Poly Jack Straight", "polyjack");
        }
    }

    for (int i = 0; i < missingInfo.getNumChildren(); ++i)
    {
        const auto child = missingInfo.getChild (i);
        const int x = child.getProperty ("x", 0);
        const int y = child.getProperty ("y", 0);
        // -1 marks a size that was not saved. Both are needed: an audio jack saved with w 40 but
        // no h becomes 37 by 37.
        int w = child.hasProperty ("w") ? (int) child.getProperty ("w") : -1;
        int h = child.hasProperty ("h") ? (int) child.getProperty ("h") : -1;
        const auto jackName = child.getProperty ("name").toString();
        const int type = child.getProperty ("type", 0);

        auto multiJack = std::make_unique<ZephrinMultiJack> (zephrinObjects, type);
        std::vector<std::unique_ptr<ZephrinJack>> subJacks;

        for (int j = 0; j < kSubJacks; ++j)
        {
            // The unique_ptr owns each sub-jack until AdoptZephrinComponent takes it below; the
            // multi-jack is given the plain pointer.
            subJacks.push_back (std::make_unique<ZephrinJack> (this, type));
            multiJack->AddJack (subJacks.back().get());
        }

        multiJack->SetName (jackName);

        auto skin = type == ZephrinJack::audioInput || type == ZephrinJack::audioOutput ? audioSkin
                  : (type == ZephrinJack::polyInput || type == ZephrinJack::polyOutput ? polySkin : midiSkin);

        if (! skin.isNull())
            multiJack->LoadSkin (skin);

        if (w < 0 || h < 0)
            w = h = DefaultJackSize (type);

        multiJack->setSize (w, h);
        multiJack->setVisible (true);
        addAndMakeVisible (*multiJack);
        multiJack->setTopLeftPosition (x, y);
        AdoptZephrinComponent (multiJack.release());

        // Listed after their multi-jack, so a look-up by name finds the multi-jack.
        for (auto& jack : subJacks)
            AdoptZephrinComponent (jack.release());
    }

    if (owned)
    {
        progressBar.setTextToDisplay (juce::translate ("Downloading"));
        progressBar.setBounds (2, 2, getWidth() - 4, 16);
        // Clicks on the bar go through to the panel under it.
        progressBar.setInterceptsMouseClicks (false, false);
        progressBar.setAlpha (170.0f / 255.0f);
        addAndMakeVisible (progressBar);
        startTimer (kTimerMs);
    }
    else
    {
        infoButton.setButtonText (juce::translate ("Info..."));
        addAndMakeVisible (infoButton);
        // Centres the 60 pixel button: on a panel 200 wide it runs from 70 to 130.
        infoButton.setBounds (getWidth() / 2 - 30, 1, 60, 20);
        infoButton.addListener (this);
        infoButton.getProperties().set ("style", "round");
        infoButton.getProperties().set ("curveSize", 7.0);
        infoButton.getProperties().set ("backButtonColor", "ff282828");
    }

    juce::Array<TCatItem> bundles;

    // With several bundles the first one counts. With none, bundleItem keeps an empty productID,
    // which buttonClicked tests for.
    if (web->catalog->GetBundlesContainingProduct (catItem.productID, bundles, true))
        bundleItem = bundles.getReference (0);

    return true;
}

void MissingModule::paint (juce::Graphics& g)
{
    if (productImage.isValid())
    {
        // Each axis is scaled by itself, so the picture fills the panel whatever its proportions;
        // a 400 pixel picture on a 200 pixel panel gives 0.5. The test for zero avoids a division
        // by zero.
        const float sx = productImage.getWidth() > 0 ? (float) getWidth() / (float) productImage.getWidth() : 1.0f;
        const float sy = productImage.getHeight() > 0 ? (float) getHeight() / (float) productImage.getHeight() : 1.0f;
        g.drawImageTransformed (productImage, juce::AffineTransform::scale (sx, sy));
        g.fillAll (dimming);
        return;
    }

    g.fillAll (plain);
}

void MissingModule::buttonClicked (juce::Button* button)
{
    if (zephrinObjects == nullptr || zephrinObjects->mainInterface == nullptr || button != &infoButton)
        return;

    auto* rack = zephrinObjects->cabinetMgr;

    if (rack == nullptr || rack->showActionWindow == nullptr)
        return;

    if (catItem.not_sold_individually && bundleItem.productID.isNotEmpty())
        rack->showActionWindow (bundleItem);
    else
        rack->showActionWindow (catItem);
}

void MissingModule::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (ZM_IMAGE_DOWNLOADED))
        return;

    // The message carries the marker and the image id; with the marker cut out, only the id is
    // left to compare.
    const auto imageId = message.replace (ZM_IMAGE_DOWNLOADED, "").trim();

    if (imageId != catItem.placeholder_id)
        return;

    auto* web = ZephrinWeb::getInstance();

    if (web->catalog->GetImage (catItem, catItem.placeholder_id, productImage, true, false))
        registerImage();

    // Waiting ends with this message even when GetImage gives no picture; paint then keeps to the
    // plain fill.
    web->removeActionListener (this);
    repaint();
}

void MissingModule::timerCallback()
{
    auto* web = ZephrinWeb::getInstance();

    if (! web->IsCurrentlyDownloading (catItem.productID))
        return;

    const int percent = web->PercentDownloaded (catItem.productID);

    if (percent != 0)
    {
        // The first percentage above zero replaces the "Downloading" text, which would otherwise
        // stay on the bar.
        progressBar.setTextToDisplay ({});
        progressBar.repaint();
    }

    if (percent != lastPercent)
    {
        lastPercent = percent;
        // The bar holds a reference to progress, so writing the member is enough to move it: 45
        // percent becomes 0.45.
        progress = percent / 100.0;
        progressBar.repaint();
    }
}
