/*
 * Paints the case pictures in code instead of loading them from files. Each public getter builds a
 * key from the skin and the variant, and cached() returns the picture stored under that key or
 * adds a new DrawnOnFirstUse that holds only a paint function. The painting runs later, at the
 * first access to the pixels and on whichever thread makes it, so the paint functions capture what
 * they need by value. Side strips and backgrounds also seed their grain from the key, which makes
 * a repaint come out the same.
 */
#include "rack/CaseSkinImages.h"

#include <mutex>

namespace
{
// The order is shared with the colour table in baseColour; a new skin needs an entry at the same
// place in both.
const char* const skinNames[] = { "Black Gloss", "Quince Wood", "Graffiti", "Light Maple", "Mahogany Wood",
                                  "Metal Foil", "Splatter", "Steel", "Vinyl", "White Gloss" };

// The pixels of a skin picture, drawn when something first reads or draws them. A rack takes
// pictures of two skins as it is made and may never be shown; each picture is large, and this
// keeps its memory untouched until then. Any thread may read the pixels first.
class DrawnOnFirstUse : public juce::ImagePixelData
{
public:
    DrawnOnFirstUse (int w, int h, std::function<void (juce::Image&)> drawTo)
        : juce::ImagePixelData (juce::Image::RGB, w, h),
          draw (std::move (drawTo))
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // A context is asked for in order to draw, so listeners are told that the pixels are
        // changing.
        sendDataChangeMessage();
        return pixels().getPixelData()->createLowLevelContext();
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        pixels().getPixelData()->initialiseBitmapData (bitmap, x, y, mode);

        // Plain reads send no message, so reading a picture does not make listeners drop what they
        // derived from it.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // The copy is taken from the painted picture, so cloning forces the painting and yields an
    // ordinary software image.
    Ptr clone() override                                        { return pixels().getPixelData()->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override  { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::Image& pixels()
    {
        // With several threads arriving together, one paints and the others wait until it has
        // finished. The paint function gets the inner image, because drawing into this object
        // would enter call_once again from within itself.
        std::call_once (drawn, [this]
        {
            drawing = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
            draw (drawing);
            // Frees the captured values, which are not needed again.
            draw = nullptr;
        });

        return drawing;
    }

    std::function<void (juce::Image&)> draw;
    std::once_flag drawn;
    juce::Image drawing;
};

// The skin picture under key from JUCE's image cache, else a new one that draw paints on first use.
juce::Image cached (const juce::String& key, int width, int height, std::function<void (juce::Image&)> draw)
{
    const auto hash = key.hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);

    if (image.isNull())
    {
        // The image takes shared ownership of the new pixel data through its reference count, so
        // nothing deletes it by hand.
        image = juce::Image (new DrawnOnFirstUse (width, height, std::move (draw)));
        juce::ImageCache::addImageToCache (image, hash);
    }

    return image;
}

// Fine horizontal grain, the same for every run of the same skin.
void drawGrain (juce::Image& image, juce::Colour base, juce::int64 seed)
{
    juce::Graphics g (image);
    g.setColour (base);
    g.fillRect (image.getBounds());

    juce::Random random (seed);

    for (int y = 0; y < image.getHeight(); y += 2)
    {
        // Ranges from -0.08 up to just under 0.08; the sign chooses between brightening and
        // darkening.
        const float shade = random.nextFloat() * 0.16f - 0.08f;
        g.setColour (shade > 0 ? base.brighter (shade) : base.darker (-shade));
        // The stripe is one or two pixels high. As rows advance by two, a one-pixel stripe leaves
        // a line of the base colour below it.
        g.fillRect (0, y, image.getWidth(), 1 + random.nextInt (2));
    }
}
}

juce::StringArray CaseSkinImages::GetNames()
{
    return juce::StringArray (skinNames, (int) std::size (skinNames));
}

int CaseSkinImages::GetSideHeight (const juce::String& skin)
{
    if (skin == "Metal Foil" || skin == "Steel")
        return 252;

    if (skin == "Splatter")
        return 89;

    return 360;
}

juce::Colour CaseSkinImages::baseColour (const juce::String& skin)
{
    static const juce::uint32 colours[] = { 0xff151518, 0xffb07a3c, 0xff4a4a6a, 0xffd8b888, 0xff6a2a1a,
                                            0xffa0a4a8, 0xff305060, 0xff707880, 0xff2a2a2a, 0xffe4e4e4 };
    // An unknown name gives -1 and falls back to the same light grey as "White Gloss".
    const int index = GetNames().indexOf (skin);
    return juce::Colour (index >= 0 ? colours[index] : 0xffe4e4e4);
}

juce::Image CaseSkinImages::GetSideImage (const juce::String& skin, bool right, bool selected)
{
    // Side and selection are part of the key, so the four variants of a skin are cached apart and
    // each has its own grain.
    const auto key = "case-side:" + skin + (right ? ":r" : ":l") + (selected ? ":s" : "");

    auto base = baseColour (skin).darker (0.35f);

    if (selected)
        base = base.interpolatedWith (juce::Colour (0xffe0c020), 0.45f);

    return cached (key, sideWidth, GetSideHeight (skin), [base, right, seed = key.hashCode64()] (juce::Image& image)
    {
        drawGrain (image, base, seed);
        juce::Graphics g (image);

        // A bevel on the inner edge makes stacked strips read as one frame.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.25f), right ? 0.0f : 15.0f, 0.0f,
                                                 juce::Colours::black.withAlpha (0.35f), right ? 15.0f : 0.0f, 0.0f, false));
        g.fillRect (image.getBounds());
    });
}

juce::Image CaseSkinImages::GetBackgroundImage (const juce::String& skin, bool selected)
{
    const auto key = "case-back:" + skin + (selected ? ":s" : "");

    auto base = baseColour (skin);

    if (selected)
        base = base.interpolatedWith (juce::Colour (0xfff0e0a0), 0.25f);

    return cached (key, backgroundWidth, backgroundHeight, [base, seed = key.hashCode64()] (juce::Image& image)
    {
        drawGrain (image, base, seed);
    });
}

juce::Image CaseSkinImages::GetRailImage (const juce::String& skin, bool top)
{
    const auto key = "case-rail:" + skin + (top ? ":t" : ":b");

    // Seven tenths of the way to a common grey, so rails look like metal but keep a tint of their
    // skin.
    const auto metal = baseColour (skin).interpolatedWith (juce::Colour (0xffb8b8b8), 0.7f);

    return cached (key, railWidth, railHeight, [metal, top] (juce::Image& image)
    {
        juce::Graphics g (image);

        g.setGradientFill (juce::ColourGradient (metal.brighter (0.3f), 0.0f, 0.0f,
                                                 metal.darker (0.4f), 0.0f, (float) railHeight, false));
        g.fillAll();

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The dark line lies on the edge facing the cabinets: row 22 of the top rail, row 0 of the
        // bottom one.
        g.drawHorizontalLine (top ? railHeight - 1 : 0, 0.0f, (float) railWidth);

        // Puts slotted round heads at x = 12, 62 and so on up to 712, fifteen in all; the last
        // ends at 720, inside the 755 pixels.
        for (int x = 12; x < railWidth; x += 50)
        {
            g.setColour (metal.darker (0.6f));
            g.fillEllipse ((float) x, 7.5f, 8.0f, 8.0f);
            g.setColour (metal.brighter (0.5f));
            g.drawLine ((float) x + 1.5f, 11.5f, (float) x + 6.5f, 11.5f, 1.0f);
        }
    });
}
