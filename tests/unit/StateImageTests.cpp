/*
 * Checks how StateImage picks, paints, caches and releases the pictures for the four states of a
 * control. Most tests register picture bytes as resources, load a skin whose items name them, load
 * a StateImage from one of its sections and sample pixels of what it paints. Others look at its
 * slots, at resource counts, at the shared drawing cache or at the OpenGL image registry to follow
 * who holds what. On-screen size matters to several results, so the fixture replaces the static
 * display scale function and has to put it back afterwards.
 */
#include "FoundationTestSupport.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "support/TestFolders.h"
#include "ui/foundation/SkinObj.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"
#include "widgets/ZephrinComponent.h"

using namespace foundation_test;
using State = StateImage::ImageState;

namespace
{
// Indexed by the numeric value of the state, as is stateNames below, so both must keep the order
// of ImageState. The loops cast their counter straight to State.
const juce::Colour stateColours[4] { juce::Colour (0xffd03030), juce::Colour (0xff30b040),
                                     juce::Colour (0xff3050d0), juce::Colour (0xffe0c020) };

const char* const stateNames[4] { "normal", "hover", "pushed", "disabled" };

// Alpha 0x4C is 76 of 255, about 30 percent black: a red of 208 drops to about 146 under it.
const juce::Colour overlayBlack = juce::Colours::black.withAlpha ((juce::uint8) 0x4C);

/** A panel widget as the widget classes are: a component that is also a ZephrinComponent. */
struct TestWidget : public juce::Component, public ZephrinComponent
{
    // Component is the first base and so is already constructed when this is handed to
    // ZephrinComponent.
    explicit TestWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
};

/** Two colours side by side, to show which way a picture was turned. */
juce::MemoryBlock makeSplitPng (juce::Colour left, juce::Colour right, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (left);
    g.fillRect (0, 0, width / 2, height);
    g.setColour (right);
    // The right half takes the odd pixel: a width of 21 splits into 10 and 11, leaving no
    // transparent column.
    g.fillRect (width / 2, 0, width - width / 2, height);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A valid JPEG that says "svg" in a comment right after its start marker. A PNG cannot do
    this: its first chunk length puts a zero byte within the first 128 bytes. */
juce::MemoryBlock makeJpegThatMentionsSvg (juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 20, 20, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;
    // The best quality keeps the decoded colour near the painted one, so the tests need only a
    // small tolerance.
    format.setQuality (1.0f);
    format.writeImageToStream (image, jpeg);

    const auto* bytes = static_cast<const juce::uint8*> (jpeg.getData());
    juce::MemoryOutputStream out;
    out.write (bytes, 2);                                  // start of image
    const juce::uint8 comment[] { 0xff, 0xfe, 0x01, 0x01 }; // comment segment of 257 bytes, no zero byte
    out.write (comment, sizeof (comment));
    // The segment length 0x0101 is 257 and counts its own two bytes, which leaves exactly 255 for
    // the text. With any other padding a decoder would look for the next marker in the wrong
    // place.
    out << juce::String ("svg drawing? no, a photo").paddedRight (' ', 255);
    out.write (bytes + 2, jpeg.getDataSize() - 2);
    return out.getMemoryBlock();
}

class StateImageTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // The function reads the member on each call, so a test changes the scale by assigning
        // displayScale. It captures the fixture, so it must not stay installed once the fixture is
        // gone.
        StateImage::mainDisplayScale = [this] { return displayScale; };
    }

    void TearDown() override
    {
        StateImage::mainDisplayScale = originalScale;
        // Skins and images are locals of the test bodies, so they have already given back their
        // references when the singletons go.
        deleteFoundationSingletons();
        TempFoldersTest::TearDown();
    }

    /** A picture resource that the "module" holds (count 1). */
    juce::Uuid addPicture (const juce::MemoryBlock& bytes)
    {
        const auto id = idOf (nextId++);
        insertResource (id, ZephResource::typeFileData, bytes);
        return id;
    }

    juce::Uuid addPicture (bool svg, juce::Colour colour, int width = 20, int height = 20)
    {
        return addPicture (svg ? toBlock (makeSvg (colour, width, height)) : makePng (colour, width, height));
    }

    /** Loads a skin whose sections hold the given items, each naming a resource id. */
    void loadSkin (SkinObj& skin, const std::vector<std::tuple<juce::String, juce::String, juce::Uuid>>& items)
    {
        const auto id = idOf (nextId++);
        juce::ValueTree tree ("skin");
        tree.setProperty ("ID", id.toString(), nullptr);
        juce::ValueTree sections ("Sections");
        // The still empty node is attached first; the handle keeps pointing to it, so the sections
        // added below land in the tree.
        tree.appendChild (sections, nullptr);

        for (auto& [section, item, itemId] : items)
        {
            auto sectionTree = sections.getChildWithName (section);

            if (! sectionTree.isValid())
            {
                sectionTree = juce::ValueTree (section);
                sections.appendChild (sectionTree, nullptr);
            }

            juce::ValueTree itemTree (item);
            itemTree.setProperty ("Type", "image", nullptr);
            itemTree.setProperty ("ID", itemId.toString(), nullptr);
            sectionTree.appendChild (itemTree, nullptr);
        }

        insertResource (id, ZephResource::typeSkin, toSkinBytes (tree));
        // ASSERT_TRUE returns without a value, so the helper has to be void. A failure leaves only
        // this helper, and the calling test carries on.
        ASSERT_TRUE (skin.LoadSkin (id));
    }

    /** Paints one state into a fresh transparent image through an explicit area. */
    static juce::Image paintState (StateImage& image, State state, juce::Rectangle<int> area = { 0, 0, 40, 40 },
                                   int canvas = 40, bool rotate = false, float angle = 0.0f, juce::Point<float>* pivot = nullptr)
    {
        // The canvas starts fully transparent, so a pixel nothing was painted on compares equal to
        // juce::Colour(). Passing an area spares the image an owner component, and a canvas larger
        // than the area shows any spill.
        juce::Image out (juce::Image::ARGB, canvas, canvas, true);
        juce::Graphics g (out);
        image.Paint (g, state, rotate, angle, &area, pivot);
        return out;
    }

    static juce::Colour centre (const juce::Image& image)
    {
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    double displayScale = 1.0;
    // Initialised while the fixture is constructed, before SetUp installs the replacement, so it
    // holds the function to restore.
    const std::function<double()> originalScale = StateImage::mainDisplayScale;
    // Pictures and skins draw from one counter, so their ids cannot clash within a test. The test
    // that picks its own ids starts at 200.
    juce::uint8 nextId = 1;
};

/** An instance with its main interface, a rack view carrying the zoom and a widget on it. */
struct ZoomedRack
{
    explicit ZoomedRack (int widgetSize)
    {
        // With this id a plain component can play the rack view, and its transform becomes the
        // zoom the image sees.
        rackView.setComponentID ("CABINET_MGR");
        mainInterface.setBounds (0, 0, 400, 400);
        rackView.setBounds (0, 0, 400, 400);
        widget.setBounds (0, 0, widgetSize, widgetSize);
        // First among the interface's children, so it is the rack view found before the
        // interface's own.
        mainInterface.addAndMakeVisible (rackView, 0);
        rackView.addAndMakeVisible (widget);
        context.glImageRegistry = &registry;
    }

    ~ZoomedRack()
    {
        // The members are destroyed after this body, so from here on the widget and the interface
        // find no registry in their context.
        context.glImageRegistry = nullptr;
    }

    // The zoom changes the size on screen, not the widget's own bounds: a 64 pixel widget at zoom
    // 2 covers 128 pixels and still reports 64.
    void zoom (float scale)  { rackView.setTransform (juce::AffineTransform::scale (scale)); }

    // The declaration order matters: the interface and the widget are given the context's address,
    // and the context points to the registry. Destruction runs in reverse, so each outlives its
    // users.
    ZephrinOpenGLImageRegistry registry;
    ZephrinObjects context;
    ZephrinInterface mainInterface { &context, "test", nullptr, {} };
    juce::Component rackView;
    TestWidget widget { &context };
};
}

TEST_F (StateImageTest, EachStatePaintsItsOwnPictureFromBitmapsAndDrawings)
{
    for (const bool svg : { false, true })
    {
        SkinObj skin;
        std::vector<std::tuple<juce::String, juce::String, juce::Uuid>> items;

        // Four distinct colours make a mixed-up slot visible as the wrong colour and not just as
        // some picture.
        for (int state = 0; state < 4; ++state)
            items.emplace_back ("button", stateNames[state], addPicture (svg, stateColours[state]));

        loadSkin (skin, items);
        StateImage image;
        ASSERT_TRUE (image.Load (skin, "button"));

        for (int state = 0; state < 4; ++state)
            EXPECT_EQ (centre (paintState (image, (State) state)), stateColours[state])
                << (svg ? "drawing" : "bitmap") << ", state " << state;
    }
}

TEST_F (StateImageTest, MissingStatesFallBackToNormalAndDisabledGetsTheOverlay)
{
    const auto darkened = stateColours[0].overlaidWith (overlayBlack);

    for (const bool svg : { false, true })
    {
        SkinObj skin;
        loadSkin (skin, { { "button", "normal", addPicture (svg, stateColours[0]) } });
        StateImage image;
        ASSERT_TRUE (image.Load (skin, "button"));

        const struct { State state; juce::Colour expected; } cases[] {
            { State::normal, stateColours[0] }, { State::hover, stateColours[0] },
            { State::pushed, stateColours[0] }, { State::disabled, darkened },
        };

        // The overlay is blended with rounding, so the colours are compared by sameColour and not
        // for equality.
        for (auto& c : cases)
            EXPECT_TRUE (sameColour (centre (paintState (image, c.state)), c.expected))
                << (svg ? "drawing" : "bitmap") << ", state " << (int) c.state;

        // Set after loading, which shows that the shape of the overlay is decided at painting
        // time.
        image.roundOverlay = true;
        const auto round = paintState (image, State::disabled);
        EXPECT_TRUE (sameColour (centre (round), darkened)) << "round overlay covers the middle";
        // A circle in the 40 x 40 area has its centre at 20,20 and a radius of 20. Pixel 1,1 is
        // about 26 away from that centre, so it keeps the plain colour.
        EXPECT_EQ (round.getPixelAt (1, 1), stateColours[0]) << "round overlay leaves the corners";
    }
}

TEST_F (StateImageTest, DisabledPictureIsDrawnWithoutOverlay)
{
    SkinObj skin;
    // The two states use different kinds of picture, so one section may mix bitmaps and drawings.
    loadSkin (skin, { { "button", "normal", addPicture (false, stateColours[0]) },
                      { "button", "disabled", addPicture (true, stateColours[3]) } });
    StateImage image;
    ASSERT_TRUE (image.Load (skin, "button"));
    EXPECT_EQ (centre (paintState (image, State::disabled)), stateColours[3]);
}

TEST_F (StateImageTest, EmptyImagePaintsNothingNotEvenTheOverlay)
{
    SkinObj skin;
    loadSkin (skin, { { "button", "normal", addPicture (false, stateColours[0]) } });
    StateImage image;
    EXPECT_FALSE (image.Load (skin, "missing-section"));
    // An overlay without a picture would leave translucent black here; the expected pixel is fully
    // transparent.
    EXPECT_EQ (centre (paintState (image, State::disabled)), juce::Colour());
}

TEST_F (StateImageTest, Drawing37IsScaledInto25OnlyWithScaleToFit)
{
    for (const bool svg : { true, false })
    {
        SkinObj skin;
        loadSkin (skin, { { "jack", "normal", addPicture (svg, stateColours[2], 37, 37) } });
        StateImage image;
        ASSERT_TRUE (image.Load (skin, "jack"));
        EXPECT_EQ (image.mainBounds, juce::Rectangle<int> (0, 0, 37, 37));

        // The sampled pixels keep clear of the smoothed edge. Scaled, the picture covers 0 to 24,
        // so 23 is inside and 26 outside; at its natural 37 it covers 0 to 36, so 35 is inside and
        // 38 outside, although the area is still 25 wide.
        const struct { bool scaleToFit; int lastInside, firstOutside; } cases[] { { true, 23, 26 }, { false, 35, 38 } };

        for (auto& c : cases)
        {
            image.scaleToFit = c.scaleToFit;
            const auto out = paintState (image, State::normal, { 0, 0, 25, 25 }, 50);
            const auto why = juce::String (svg ? "drawing" : "bitmap") + (c.scaleToFit ? ", scaled" : ", natural size");

            EXPECT_EQ (out.getPixelAt (c.lastInside, c.lastInside), stateColours[2]) << why;
            EXPECT_EQ (out.getPixelAt (c.firstOutside, c.firstOutside), juce::Colour()) << why;
            // This point lies straight below the picture and catches one that is too tall, which
            // the diagonal sample above would miss if the width were right.
            EXPECT_EQ (out.getPixelAt (c.lastInside, c.firstOutside), juce::Colour()) << why;
        }
    }
}

TEST_F (StateImageTest, LowQualityBitmapIsChosenByOnScreenPixelSize)
{
    const juce::Colour mainColour = stateColours[1], lowColour = stateColours[2];
    SkinObj skin;
    loadSkin (skin, { { "background", "normal", addPicture (false, mainColour, 1000, 500) },
                      { "background-low-quality", "normal", addPicture (false, lowColour, 250, 125) } });

    // Component size, zoom of its parent, display scale, and which picture must show.
    const struct { int width, height; float zoom; double scale; juce::Colour expected; } cases[] {
        { 200, 100, 1.0f, 2.0, mainColour },
        { 100, 50, 1.0f, 1.0, lowColour },
        { 200, 100, 1.0f, 1.0, lowColour },
        { 300, 130, 1.0f, 1.0, mainColour },
        { 260, 120, 1.0f, 1.0, lowColour },
        { 100, 50, 2.0f, 2.0, mainColour },
        { 100, 50, 2.0f, 1.0, lowColour },
    };

    for (auto& c : cases)
    {
        juce::Component parent, owner;
        // The zoom sits on the parent, so the owner's own bounds do not reveal it; the image has
        // to take the transforms above its owner into account.
        parent.setTransform (juce::AffineTransform::scale (c.zoom));
        parent.setBounds (0, 0, 1000, 1000);
        parent.addAndMakeVisible (owner);
        owner.setBounds (0, 0, c.width, c.height);
        displayScale = c.scale;

        StateImage image (&owner, {});
        ASSERT_TRUE (image.Load (skin, "background"));
        // Load was given only "background" and must have found the "-low-quality" section as well.
        // Without both pictures the choice below would prove nothing.
        ASSERT_TRUE (image.hasMain && image.hasLowQuality);

        juce::Image out (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (out);
        image.Paint (g, State::normal);

        EXPECT_EQ (out.getPixelAt (c.width / 2, c.height / 2), c.expected)
            << c.width << "x" << c.height << " zoom " << c.zoom << " scale " << c.scale;
    }
}

TEST_F (StateImageTest, OnlyLowQualityPicturesArePaintedToo)
{
    SkinObj skin;
    // Two fallbacks meet here: the main section has only an undecodable hover picture, so the
    // small set is used, and that has no hover, so its normal picture is painted.
    loadSkin (skin, { { "panel-low-quality", "normal", addPicture (false, stateColours[2], 10, 10) },
                      { "panel", "hover", addPicture (juce::MemoryBlock()) } });  // a type-1 resource of no bytes
    StateImage image;
    ASSERT_TRUE (image.Load (skin, "panel"));
    EXPECT_FALSE (image.hasMain);
    EXPECT_EQ (centre (paintState (image, State::hover)), stateColours[2]);
}

TEST_F (StateImageTest, CachedRenderingSurvivesOnePixelOfZoomAndIsRemadeAtTwo)
{
    ZoomedRack rack (64);
    SkinObj skin;
    loadSkin (skin, { { "led", "normal", addPicture (true, stateColours[1], 37, 37) } });
    StateImage image (&rack.widget, {});
    ASSERT_TRUE (image.Load (skin, "led"));
    image.cacheRenderings = true;

    // Every call paints on a new canvas, so the sampled pixel comes from that call and not from an
    // earlier one.
    auto paintOnce = [&]
    {
        juce::Image out (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (out);
        image.Paint (g, State::normal);
        return out;
    };

    EXPECT_EQ (centre (paintOnce()), stateColours[1]);
    ASSERT_NE (image.mainSlots[0].rendering, nullptr);
    // The rendering has the widget's size on screen, 64, and not the drawing's natural 37.
    EXPECT_EQ (image.mainSlots[0].rendering->getWidth(), 64);

    // Zooms chosen to give exact pixel sizes: 65 and 66 on screen.
    const struct { float zoom; int renderingWidth; } steps[] { { 1.0f + 1.0f / 64.0f, 64 }, { 1.0f + 2.0f / 64.0f, 66 } };

    // The tolerance is measured from the size the rendering was made for. At 65 the one of 64 is
    // kept, and at 66 the difference is 2, so it is remade. Were it measured from the previous
    // paint, 65 to 66 would again be one pixel, and small zoom steps could add up to a blurred
    // picture.
    for (auto& step : steps)
    {
        rack.zoom (step.zoom);
        EXPECT_EQ (centre (paintOnce()), stateColours[1]) << "zoom " << step.zoom;
        ASSERT_NE (image.mainSlots[0].rendering, nullptr);
        EXPECT_EQ (image.mainSlots[0].rendering->getWidth(), step.renderingWidth) << "zoom " << step.zoom;
    }

    EXPECT_EQ (image.lastScreenArea.getWidth(), 66);
}

TEST_F (StateImageTest, RenderingSizeFollowsDisplayScaleAndInterfaceTransform)
{
    // The expected widths are 64 times scale times zoom: 64 x 2 x 1 = 128, 64 x 1 x 0.5 = 32 and
    // 64 x 2 x 1.5 = 192.
    const struct { double scale; float interfaceZoom; int expected; } cases[] { { 2.0, 1.0f, 128 }, { 1.0, 0.5f, 32 }, { 2.0, 1.5f, 192 } };

    for (auto& c : cases)
    {
        ZoomedRack rack (64);
        // The transform is on the interface and the rack view stays at zoom 1, so only a size
        // worked out through the interface as well comes out right.
        rack.mainInterface.setTransform (juce::AffineTransform::scale (c.interfaceZoom));
        displayScale = c.scale;

        SkinObj skin;
        loadSkin (skin, { { "led", "normal", addPicture (true, stateColours[1], 37, 37) } });
        StateImage image (&rack.widget, {});
        ASSERT_TRUE (image.Load (skin, "led"));
        image.cacheRenderings = true;

        juce::Image out (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (out);
        image.Paint (g, State::normal);

        ASSERT_NE (image.mainSlots[0].rendering, nullptr);
        EXPECT_EQ (image.mainSlots[0].rendering->getWidth(), c.expected) << "scale " << c.scale << " zoom " << c.interfaceZoom;
    }
}

TEST_F (StateImageTest, NoRenderingWithoutWidgetOrForUnscaledBitmaps)
{
    // A plain component is not a ZephrinComponent, so nothing is cached even though caching is on
    // and the drawing is stretched from 20 to 40.
    juce::Component plain;
    plain.setSize (40, 40);
    SkinObj skin;
    loadSkin (skin, { { "s", "normal", addPicture (true, stateColours[0]) } });
    StateImage withoutWidget (&plain, {});
    ASSERT_TRUE (withoutWidget.Load (skin, "s"));
    withoutWidget.cacheRenderings = true;
    paintState (withoutWidget, State::normal);
    EXPECT_EQ (withoutWidget.mainSlots[0].rendering, nullptr);

    ZoomedRack rack (20);
    SkinObj bitmapSkin;
    loadSkin (bitmapSkin, { { "s", "normal", addPicture (false, stateColours[0], 20, 20) } });
    StateImage natural (&rack.widget, {});
    ASSERT_TRUE (natural.Load (bitmapSkin, "s"));
    natural.cacheRenderings = true;
    // The area equals the bitmap's own 20 x 20, so there is no scaled version worth keeping, even
    // with a proper widget as owner.
    paintState (natural, State::normal, { 0, 0, 20, 20 });
    EXPECT_EQ (natural.mainSlots[0].rendering, nullptr);
}

TEST_F (StateImageTest, BitmapsAndRenderingsAreAnnouncedAndWithdrawn)
{
    ZoomedRack rack (40);
    SkinObj skin;
    loadSkin (skin, { { "s", "normal", addPicture (false, stateColours[0], 20, 20) } });

    {
        // The image lives in an inner scope so that the registry can be checked after its
        // destruction.
        StateImage image (&rack.widget, {});
        ASSERT_TRUE (image.Load (skin, "s"));
        // The decoded bitmap is announced by Load, before anything has been painted.
        ASSERT_EQ (rack.registry.toCreate.size(), 1);
        EXPECT_EQ (rack.registry.toCreate[0]->image, image.mainSlots[0].bitmap.get());

        image.cacheRenderings = true;
        // The 20 pixel bitmap fills a 40 pixel area, so this time a scaled rendering is made, and
        // it is announced after the bitmap.
        paintState (image, State::normal);
        ASSERT_NE (image.mainSlots[0].rendering, nullptr);
        ASSERT_EQ (rack.registry.toCreate.size(), 2);
        EXPECT_EQ (rack.registry.toCreate[1]->image, image.mainSlots[0].rendering.get());

        // Resetting withdraws only the rendering; the bitmap belongs to the loaded state and stays
        // announced.
        image.ResetCachedImages();
        EXPECT_EQ (rack.registry.toCreate.size(), 1);
    }

    // Nothing in this test processes the registry, so both entries were still waiting to be
    // created. They are taken off that list and need no entry in toDelete.
    EXPECT_TRUE (rack.registry.toCreate.isEmpty());
    EXPECT_TRUE (rack.registry.toDelete.isEmpty());
}

TEST_F (StateImageTest, SlotsHoldOneReferenceAndReturnIt)
{
    const auto picture = addPicture (false, stateColours[0]);
    const auto drawing = addPicture (true, stateColours[1]);
    SkinObj skin;
    loadSkin (skin, { { "s", "normal", picture }, { "s", "hover", drawing } });
    // The baseline covers the insertion and the skin, so the checks below see only what the image
    // adds. The drawing has the same history and shares the baseline.
    const int skinHeld = countOf (picture);

    {
        StateImage image;
        ASSERT_TRUE (image.Load (skin, "s"));
        EXPECT_EQ (countOf (picture), skinHeld + 1);
        EXPECT_EQ (countOf (drawing), skinHeld + 1);

        ASSERT_TRUE (image.Load (skin, "s"));  // reloading keeps one reference per slot
        EXPECT_EQ (countOf (picture), skinHeld + 1);

        // Clearing one slot gives its reference back at once; the hover slot keeps its own until
        // the image is destroyed.
        image.ClearState (&image.mainSlots[0]);
        EXPECT_EQ (countOf (picture), skinHeld);
        EXPECT_FALSE (image.mainSlots[0].present);
    }

    EXPECT_EQ (countOf (drawing), skinHeld);
    // The cached drawing goes with its last user, so the cache ends up empty.
    EXPECT_EQ (SVNCache::svnc->getNumEntries(), 0);
}

TEST_F (StateImageTest, PicturesThatDoNotDecodeReturnTheirReference)
{
    // The explicit lengths leave out the closing zero of each literal. The second text mentions
    // svg but is not valid XML, so it looks like a drawing and then fails to parse.
    const juce::MemoryBlock notAnImage ("neither picture nor drawing", 27);
    const juce::MemoryBlock brokenSvg ("<svg this is not xml", 20);
    const auto garbage = addPicture (notAnImage), broken = addPicture (brokenSvg);
    const auto sound = idOf (nextId++);
    // The bytes would decode, so only the resource type can be the reason this state is refused.
    insertResource (sound, 2, makePng (stateColours[0]));  // decodable bytes, but not file data

    SkinObj skin;
    loadSkin (skin, { { "s", "normal", garbage }, { "s", "hover", broken }, { "s", "pushed", sound } });
    const int skinHeld = countOf (garbage);

    StateImage image;
    EXPECT_FALSE (image.Load (skin, "s"));

    for (auto& id : { garbage, broken, sound })
        EXPECT_EQ (countOf (id), skinHeld);
}

TEST_F (StateImageTest, BitmapThatMentionsSvgEarlyFallsBackToDecoding)
{
    const auto bytes = makeJpegThatMentionsSvg (stateColours[2]);
    // Both conditions have to hold for the test to mean anything: the bytes pass for a drawing and
    // yet decode as a bitmap.
    ASSERT_TRUE (IsSVG (bytes.getData(), (int) bytes.getSize()));
    ASSERT_TRUE (juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()).isValid());

    SkinObj skin;
    loadSkin (skin, { { "s", "normal", addPicture (bytes) } });
    StateImage fromSkin;
    ASSERT_TRUE (fromSkin.Load (skin, "s"));
    EXPECT_TRUE (fromSkin.mainSlots[0].isBitmap);
    // JPEG is lossy, hence the tolerance of 8.
    EXPECT_TRUE (sameColour (centre (paintState (fromSkin, State::normal)), stateColours[2], 8));

    StateImage embedded;
    // Raw bytes go into a slot without a skin or a resource, and this route needs the same
    // fallback.
    embedded.LoadImageDataToState (bytes.getData(), (int) bytes.getSize(), State::hover);
    EXPECT_TRUE (embedded.mainSlots[1].present);
    EXPECT_TRUE (sameColour (centre (paintState (embedded, State::hover)), stateColours[2], 8));
}

TEST_F (StateImageTest, CopySharesPicturesWithItsOwnReferencesAndUses)
{
    const auto picture = addPicture (false, stateColours[0]);
    const auto drawing = addPicture (true, stateColours[1]);
    SkinObj skin;
    loadSkin (skin, { { "s", "normal", picture }, { "s", "hover", drawing } });
    const int skinHeld = countOf (picture);

    // Declared outside the block so that it outlives the original and has to rely on its own
    // references.
    StateImage copy;
    {
        StateImage original;
        ASSERT_TRUE (original.Load (skin, "s"));
        original.roundOverlay = true;
        copy.Copy (original);

        EXPECT_EQ (countOf (picture), skinHeld + 2);
        // Both images use one cached drawing, counted twice, so the copy did not parse it again.
        EXPECT_EQ (SVNCache::svnc->getUseCount (original.mainSlots[1].cachedDrawable), 2);
        // The overlay shape is a setting of the original and is not carried over, unlike the
        // pictures and their bounds.
        EXPECT_FALSE (copy.roundOverlay);
        EXPECT_EQ (copy.mainBounds, original.mainBounds);
    }

    EXPECT_EQ (countOf (picture), skinHeld + 1);
    EXPECT_EQ (centre (paintState (copy, State::normal)), stateColours[0]);
    EXPECT_EQ (centre (paintState (copy, State::hover)), stateColours[1]);

    // A copy that cleared its own slots before reading the source would lose its pictures here.
    copy.Copy (copy);
    EXPECT_EQ (centre (paintState (copy, State::hover)), stateColours[1]) << "copying itself changes nothing";
}

TEST_F (StateImageTest, BuiltInJackAndPlatterDrawings)
{
    juce::Component owner;
    owner.setSize (37, 37);

    StateImage jack (&owner, "jack");
    EXPECT_TRUE (jack.mainSlots[State::normal].present);
    EXPECT_TRUE (jack.mainSlots[State::hover].present);
    EXPECT_TRUE (jack.mainSlots[State::disabled].present);
    EXPECT_FALSE (jack.mainSlots[State::pushed].present);
    // Built-in drawings do not come from the resource registry, so the slot has no id to hold a
    // reference on.
    EXPECT_TRUE (jack.mainSlots[State::normal].resourceId.isNull());
    EXPECT_EQ (jack.mainBounds, juce::Rectangle<int> (0, 0, 37, 37));

    const auto normal = paintState (jack, State::normal, { 0, 0, 37, 37 }, 37);
    const auto pushed = paintState (jack, State::pushed, { 0, 0, 37, 37 }, 37);
    const auto hover = paintState (jack, State::hover, { 0, 0, 37, 37 }, 37);

    // Every third pixel is compared, 13 by 13 samples, to show that the missing pushed drawing
    // falls back to the normal one without an overlay.
    for (int y = 0; y < 37; y += 3)
        for (int x = 0; x < 37; x += 3)
            ASSERT_EQ (pushed.getPixelAt (x, y), normal.getPixelAt (x, y)) << x << "," << y;

    EXPECT_GT (hover.getPixelAt (18, 6).getRed(), normal.getPixelAt (18, 6).getRed()) << "hover adds a red ring";

    StateImage platter (&owner, "jackplatter");
    EXPECT_TRUE (platter.mainSlots[State::normal].present);
    // The bounds come from the drawing, not from the owner, which is only 37 pixels wide.
    EXPECT_EQ (platter.mainBounds, juce::Rectangle<int> (0, 0, 301, 301));

    // Both jacks share one cached drawing per variant.
    StateImage second (&owner, "jack");
    EXPECT_EQ (second.mainSlots[0].cachedDrawable, jack.mainSlots[0].cachedDrawable);
    EXPECT_EQ (SVNCache::svnc->getUseCount (jack.mainSlots[0].cachedDrawable), 2);
}

TEST_F (StateImageTest, RotationTurnsAroundTheCentreOrTheScaledPivot)
{
    const auto id = addPicture (makeSplitPng (stateColours[0], stateColours[2], 20, 20));
    SkinObj skin;
    loadSkin (skin, { { "knob", "normal", id } });
    StateImage image;
    ASSERT_TRUE (image.Load (skin, "knob"));

    // With y pointing down a positive angle turns clockwise, so the left half moves to the top.
    const auto quarter = juce::MathConstants<float>::halfPi;
    const auto turned = paintState (image, State::normal, { 0, 0, 40, 40 }, 40, true, quarter);
    EXPECT_EQ (turned.getPixelAt (20, 5), stateColours[0]) << "left half turned to the top";
    EXPECT_EQ (turned.getPixelAt (20, 35), stateColours[2]) << "right half turned to the bottom";

    // The pivot is given in the picture's own pixels. Scaling 20 to 40 moves 10,10 to 20,20, the
    // centre of the area, so both ways must paint the same. An unscaled pivot would turn the
    // picture around 10,10 and shift it.
    juce::Point<float> pictureCentre (10.0f, 10.0f);
    const auto aroundPivot = paintState (image, State::normal, { 0, 0, 40, 40 }, 40, true, quarter, &pictureCentre);

    for (int y = 2; y < 40; y += 4)
        for (int x = 2; x < 40; x += 4)
            ASSERT_EQ (aroundPivot.getPixelAt (x, y), turned.getPixelAt (x, y)) << x << "," << y;
}

TEST_F (StateImageTest, AnItemMissingFromTheRegistryIsReadFromTheFileItsDataNames)
{
    const auto file = home().getChildFile ("Modules").getChildFile ("panel.png");
    file.getParentDirectory().createDirectory();
    const auto png = makePng (stateColours[1]);
    file.replaceWithData (png.getData(), png.getSize());

    const auto fileId = idOf (200), missingId = idOf (201);
    juce::ValueTree tree ("skin");
    tree.setProperty ("ID", idOf (202).toString(), nullptr);
    juce::ValueTree sections ("Sections"), section ("s");
    tree.appendChild (sections, nullptr);
    sections.appendChild (section, nullptr);

    // Neither id is inserted in the registry. The first item names a file that was just written,
    // the second one that does not exist.
    const struct { const char* item; juce::Uuid id; juce::String data; } items[] {
        { "normal", fileId, file.getFullPathName() },
        { "hover", missingId, home().getChildFile ("nowhere.png").getFullPathName() },
    };

    for (auto& i : items)
    {
        juce::ValueTree item (i.item);
        item.setProperty ("Type", "Image", nullptr);
        item.setProperty ("ID", i.id.toDashedString(), nullptr);
        item.setProperty ("Data", i.data, nullptr);
        section.appendChild (item, nullptr);
    }

    insertResource (idOf (202), ZephResource::typeSkin, toSkinBytes (tree));
    SkinObj skin;
    ASSERT_TRUE (skin.LoadSkin (idOf (202)));

    StateImage image;
    ASSERT_TRUE (image.Load (skin, "s"));
    EXPECT_TRUE (image.mainSlots[State::normal].present);
    EXPECT_FALSE (image.mainSlots[State::hover].present);
    // The entry was created from the file under the item's id, and it remembers the path it was
    // read from.
    EXPECT_EQ (countOf (fileId), 1);
    EXPECT_EQ (ResourceManager::FindResource (fileId, false)->sourcePath, file.getFullPathName());
    // A failed read must not leave an empty entry behind under the id.
    EXPECT_EQ (countOf (missingId), 0);
}

// Leaves a sheet of every state for a person to look at.
TEST_F (StateImageTest, PaintsAContactSheet)
{
    const int cell = 64;
    // Three rows of four states, with a fifth column for the platter, give a sheet of 320 x 192.
    juce::Image sheet (juce::Image::ARGB, cell * 5, cell * 3, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a2d31));

    SkinObj full, onlyNormal;
    std::vector<std::tuple<juce::String, juce::String, juce::Uuid>> items;

    // Normal and pushed are bitmaps, hover and disabled are drawings, so both kinds can be
    // compared in one row.
    for (int state = 0; state < 4; ++state)
        items.emplace_back ("b", stateNames[state], addPicture (state % 2 == 1, stateColours[state], 37, 37));

    loadSkin (full, items);
    loadSkin (onlyNormal, { { "b", "normal", addPicture (false, stateColours[0], 37, 37) } });

    juce::Component owner;
    owner.setSize (cell, cell);
    StateImage fromSkin, fallback, jack (&owner, "jack"), platter (&owner, "jackplatter");
    ASSERT_TRUE (fromSkin.Load (full, "b"));
    ASSERT_TRUE (fallback.Load (onlyNormal, "b"));

    StateImage* rows[] { &fromSkin, &fallback, &jack };

    for (int row = 0; row < 3; ++row)
        for (int state = 0; state < 4; ++state)
        {
            // Each picture is inset by 8 on every side, which scales the 37 pixel pictures to 48
            // and keeps neighbours apart.
            juce::Rectangle<int> area (state * cell + 8, row * cell + 8, cell - 16, cell - 16);
            rows[row]->Paint (g, (State) state, false, 0.0f, &area, nullptr);
        }

    juce::Rectangle<int> platterArea (4 * cell + 4, 4, cell - 8, cell - 8);
    platter.Paint (g, State::normal, false, 0.0f, &platterArea, nullptr);

    const auto file = testArtefactsFolder().getChildFile ("state-images.png");
    // A FileOutputStream appends to an existing file, so a sheet from an earlier run would stay at
    // the front and be the one that viewers show.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // Only the writing is checked; how the states look is left to whoever opens the sheet.
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
