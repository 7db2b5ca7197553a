/*
 * Holds a picture for each widget state, in a main and a low-quality set, and paints the one that
 * suits the state and the size on screen. Skin items come in through loadResource and built-in
 * artwork through LoadImageDataToState; both fill a slot with either a drawing shared through
 * SVNCache or a bitmap shared through the image cache. A filled slot owns its cache use, its
 * registry reference if it has an id, and its OpenGL registrations. ClearState gives these back,
 * so a slot is cleared before it is refilled. Paint can also keep a ready-scaled rendering in the
 * slot.
 */
#include "ui/foundation/StateImage.h"

#include "core/ZephrinObjects.h"
#include "ui/foundation/InstancePart.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/SkinObj.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"

namespace
{
// Built-in artwork. The SVG cache keys drawings by address, and these never move.
const char jackNormalSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="37" viewBox="0 0 37 37">)"
    R"(<circle cx="18.5" cy="18.5" r="17.5" fill="#3b3f45"/>)"
    R"(<circle cx="18.5" cy="18.5" r="15" fill="#9aa1a9"/>)"
    R"(<circle cx="18.5" cy="18.5" r="11" fill="#d3d8de" stroke="#6b7179" stroke-width="1"/>)"
    R"(<circle cx="18.5" cy="18.5" r="6.5" fill="#101113"/>)"
    R"(</svg>)";

// The normal drawing plus a ring of radius 13 and width 4, which covers radii 11 to 15, the band
// between the two inner discs.
const char jackHoverSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="37" viewBox="0 0 37 37">)"
    R"(<circle cx="18.5" cy="18.5" r="17.5" fill="#3b3f45"/>)"
    R"(<circle cx="18.5" cy="18.5" r="15" fill="#9aa1a9"/>)"
    R"(<circle cx="18.5" cy="18.5" r="11" fill="#d3d8de" stroke="#6b7179" stroke-width="1"/>)"
    R"(<circle cx="18.5" cy="18.5" r="6.5" fill="#101113"/>)"
    R"(<circle cx="18.5" cy="18.5" r="13" fill="none" stroke="#e3262c" stroke-opacity="0.85" stroke-width="4"/>)"
    R"(</svg>)";

const char jackDisabledSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="37" viewBox="0 0 37 37">)"
    R"(<circle cx="18.5" cy="18.5" r="17.5" fill="#7d8085"/>)"
    R"(<circle cx="18.5" cy="18.5" r="15" fill="#b4b7bb"/>)"
    R"(<circle cx="18.5" cy="18.5" r="11" fill="#d9dadc" stroke="#9a9da1" stroke-width="1"/>)"
    R"(<circle cx="18.5" cy="18.5" r="6.5" fill="#6a6c70"/>)"
    R"(</svg>)";

const char jackPlatterSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="301" height="301" viewBox="0 0 301 301">)"
    R"(<circle cx="150.5" cy="150.5" r="150" fill="#22252a" fill-opacity="0.92"/>)"
    R"(<circle cx="150.5" cy="150.5" r="146" fill="none" stroke="#8c939b" stroke-width="3"/>)"
    R"(<circle cx="150.5" cy="150.5" r="104" fill="none" stroke="#4a4f56" stroke-width="2" stroke-dasharray="6 6"/>)"
    R"(<circle cx="150.5" cy="150.5" r="40" fill="#34383e" stroke="#8c939b" stroke-width="2"/>)"
    R"(</svg>)";

// Leaves out the terminating zero: an array of 5 characters holds 4 of text.
template <size_t size>
constexpr int textSize (const char (&)[size])  { return (int) size - 1; }

double desktopMainDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

juce::Rectangle<float> sizeOf (const juce::Rectangle<int>& r)
{
    return { 0.0f, 0.0f, (float) r.getWidth(), (float) r.getHeight() };
}
}

std::function<double()> StateImage::mainDisplayScale = desktopMainDisplayScale;
// While this is empty, makeRendering returns early and pictures are drawn from their source at
// each paint.
std::function<std::optional<StateImage::RackZoom> (ZephrinObjects&)> StateImage::rackZoomOf;

StateImage::StateImage() = default;

StateImage::StateImage (juce::Component* owner, const juce::String& name)
    : component (owner),
      widget (dynamic_cast<InstancePart*> (owner))
{
    // Any other name leaves the slots empty until something is loaded. The platter fills only the
    // normal slot, which Paint uses for the remaining states too.
    if (name == "jackplatter")
    {
        LoadImageDataToState (jackPlatterSvg, textSize (jackPlatterSvg), normal);
    }
    else if (name == "jack")
    {
        // Each load overwrites mainBounds, so the normal picture, loaded last, decides the size
        // used for scaling.
        LoadImageDataToState (jackHoverSvg, textSize (jackHoverSvg), hover);
        LoadImageDataToState (jackDisabledSvg, textSize (jackDisabledSvg), disabled);
        LoadImageDataToState (jackNormalSvg, textSize (jackNormalSvg), normal);
    }
}

StateImage::~StateImage()
{
    clearAll();
}

ZephrinObjects* StateImage::getContext() const
{
    return widget != nullptr ? widget->getInstanceObjects() : nullptr;
}

// Empties the slots but not hasMain and hasLowQuality; Load and Copy reset those themselves.
void StateImage::clearAll()
{
    for (auto& slot : mainSlots)
        ClearState (&slot);

    for (auto& slot : lowSlots)
        ClearState (&slot);
}

bool StateImage::Load (SkinObj& skin, const juce::String& section, bool)
{
    // Clearing comes before the section check, so a failed load leaves no picture of the former
    // skin behind.
    clearAll();
    hasLowQuality = hasMain = false;

    if (skin.GetSectionIndex (section) < 0)
        return false;

    bool loadedAny = false;

    for (const bool mainPass : { true, false })
    {
        // For a section "knob" the second pass reads "knob-low-quality". That section may be
        // missing: its items then have type 0 and are skipped.
        const auto sectionName = mainPass ? section : section + "-low-quality";

        for (int state = normal; state <= disabled; ++state)
        {
            const auto& item = stateNames[state];

            if (skin.GetItemType (sectionName, item) != 1)
                continue;

            const auto id = skin.GetItemRezID (sectionName, item);

            if (! id.isNull() && loadResource (id, skin.GetItemData (sectionName, item).toString(), (ImageState) state, mainPass))
                loadedAny = true;
        }
    }

    return loadedAny;
}

bool StateImage::loadResource (const juce::Uuid& id, const juce::String& path, ImageState state, bool mainSlot)
{
    // The new reference is taken before the slot is cleared. When the slot already shows this same
    // id, the release in ClearState then cannot be the last one, and the bytes read below stay in
    // the registry.
    auto* resource = ResourceManager::FindResource (id, true);

    if (resource == nullptr)
    {
        if (path.isEmpty())
            return false;

        // A resource added here is treated as already holding its reference, since success and
        // failure below are handled alike for both sources.
        resource = ResourceManager::AddResource (path, id);

        if (resource == nullptr)
            return false;
    }

    const auto* data = resource->data.getData();
    const auto size = (int) resource->data.getSize();
    bool loaded = false;

    // Bytes that only mention "svg" early may still be a bitmap, so a failed parse falls through.
    if (IsSVG (data, size))
    {
        if (auto* drawing = SVNCache::getFromMemory (data, size))
        {
            useCachedDrawing (mainSlots[state], drawing, id);
            loaded = true;
        }
    }

    // Bitmaps are accepted only from file data, while the SVG attempt above does not look at the
    // type.
    if (! loaded && resource->type == ZephResource::typeFileData)
        loaded = LoadImageToState (data, size, state, mainSlot, 1.0f, id);

    // The reference belongs to a slot only when one shows the picture.
    if (! loaded)
        ResourceManager::UnloadResource (id);

    return loaded;
}

// Replaces one state of the main set and leaves the others alone. An item without an id changes
// nothing.
bool StateImage::LoadItem (SkinObj& skin, const juce::String& section, const juce::String& item, ImageState state)
{
    const auto id = skin.GetItemRezID (section, item);
    return ! id.isNull() && loadResource (id, skin.GetItemData (section, item).toString(), state, true);
}

void StateImage::useCachedDrawing (ImageDrawing& slot, juce::DrawableComposite* drawing, const juce::Uuid& id)
{
    // Must come first, because it resets the very fields that are filled in below.
    ClearState (&slot);
    slot.drawable = drawing;
    // drawable is the pointer that gets painted; cachedDrawable is the one ClearState hands back
    // to SVNCache.
    slot.cachedDrawable = drawing;
    slot.present = true;
    slot.isBitmap = false;
    slot.opacity = 1.0f;
    slot.resourceId = id;
    hasMain = true;
    // Bounds belong to the set, not to the slot: the last picture loaded sets the size by which
    // every state of the set is scaled. A content area of 36.6 by 37.2 is rounded to 37 by 37.
    mainBounds = drawing->getContentArea().toNearestInt();
}

bool StateImage::LoadImageToState (const void* data, int size, ImageState state, bool mainSlot,
                                   float opacity, const juce::Uuid& id, bool)
{
    auto& slot = mainSlot ? mainSlots[state] : lowSlots[state];
    LoadImageFromCache (slot, data, size);

    if (! slot.present)
        return false;

    slot.opacity = opacity;
    // From here the slot owns the caller's registry reference, and ClearState releases it. A null
    // id, as built-in artwork has, means there is nothing to release.
    slot.resourceId = id;
    const juce::Rectangle<int> bounds (0, 0, slot.bitmap->getWidth(), slot.bitmap->getHeight());

    if (mainSlot)
    {
        hasMain = true;
        mainBounds = bounds;
    }
    else
    {
        hasLowQuality = true;
        lowBounds = bounds;
    }

    return true;
}

void StateImage::LoadImageFromCache (ImageDrawing& slot, const void* data, int size, bool)
{
    ClearState (&slot);

    if (data == nullptr || size <= 0)
        return;

    // The bytes come from module files and skins, so only PictureBytes reads them. The cache is
    // keyed by address, so state images showing the same bytes share one decoded image.
    const auto hash = (juce::int64) (juce::pointer_sized_int) data + size;
    auto image = juce::ImageCache::getFromHashCode (hash);

    if (! image.isValid())
    {
        image = PictureBytes::Decode (data, (size_t) size);

        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
    }

    if (! image.isValid())
        return;

    // Copying a juce::Image shares its pixels. Each slot still needs an Image object of its own,
    // because its address is what gets registered with OpenGL here and removed again in
    // ClearState.
    slot.bitmap = std::make_unique<juce::Image> (image);
    slot.isBitmap = true;
    slot.present = true;

    if (widget != nullptr)
        ZEPHGL_CREATE_IMG (getContext(), slot.bitmap.get());
}

void StateImage::LoadImageDataToState (const void* data, int size, ImageState state)
{
    if (IsSVG (data, size))
    {
        auto& slot = mainSlots[state];
        ClearState (&slot);

        if (auto* drawing = SVNCache::getFromMemory (data, size))
        {
            useCachedDrawing (slot, drawing, juce::Uuid::null());
            return;
        }
    }

    // Reached by bitmaps and also by bytes that looked like SVG but gave no drawing.
    LoadImageToState (data, size, state, true, 1.0f, juce::Uuid::null());
}

void StateImage::dropRendering (ImageDrawing& slot)
{
    if (slot.rendering == nullptr)
        return;

    // The registration goes by the image's address, so it is removed while the image still exists.
    if (widget != nullptr)
        ZEPHGL_REMOVE_IMG (getContext(), slot.rendering.get());

    slot.rendering.reset();
}

void StateImage::ClearState (ImageDrawing* slot)
{
    if (slot == nullptr)
        return;

    if (slot->cachedDrawable != nullptr)
        SVNCache::remove (slot->cachedDrawable);

    if (slot->bitmap != nullptr)
    {
        if (widget != nullptr)
            ZEPHGL_REMOVE_IMG (getContext(), slot->bitmap.get());

        // Dropped before the cache is purged, because releaseUnusedImages removes only images that
        // nobody but the cache holds. A picture still shown by another slot stays cached.
        slot->bitmap.reset();
        // The cache is keyed by the bytes' address, which a later resource may reuse.
        juce::ImageCache::releaseUnusedImages();
    }

    dropRendering (*slot);

    // Comes after the caches have let go, since both look pictures up by the address of bytes that
    // this release may free.
    if (! slot->resourceId.isNull())
        ResourceManager::UnloadResource (slot->resourceId);

    // With the fields back at their defaults, a second call on the same slot finds nothing to give
    // back.
    slot->present = false;
    slot->isBitmap = false;
    slot->drawable = nullptr;
    slot->cachedDrawable = nullptr;
    slot->opacity = 1.0f;
    slot->resourceId = juce::Uuid::null();
}

void StateImage::Copy (StateImage& other)
{
    // Copying onto itself would clear the source before it is read.
    if (&other == this)
        return;

    clearAll();
    hasLowQuality = hasMain = false;

    auto copySlot = [this] (ImageDrawing& to, const ImageDrawing& from)
    {
        if (! from.present)
            return;

        if (from.isBitmap && from.bitmap != nullptr)
        {
            // Shares the pixels with the other image but is registered under its own address, so
            // either side can be cleared without the other.
            to.bitmap = std::make_unique<juce::Image> (*from.bitmap);

            if (widget != nullptr)
                ZEPHGL_CREATE_IMG (getContext(), to.bitmap.get());
        }
        else if (! from.isBitmap)
        {
            // A drawing the cache no longer holds cannot be shown safely.
            to.cachedDrawable = SVNCache::IncrementUse (from.cachedDrawable);
            to.drawable = to.cachedDrawable;

            // The slot stays absent with a null id, so a later ClearState has nothing to release
            // for it.
            if (to.cachedDrawable == nullptr)
                return;
        }

        to.present = true;
        to.isBitmap = from.isBitmap;
        to.opacity = from.opacity;
        to.resourceId = from.resourceId;

        // Both slots will release this id once, so the copy takes a reference of its own.
        if (! to.resourceId.isNull())
            ResourceManager::FindResource (to.resourceId, true);
    };

    for (int i = 0; i < 4; ++i)
    {
        copySlot (mainSlots[i], other.mainSlots[i]);
        copySlot (lowSlots[i], other.lowSlots[i]);
    }

    // Renderings are not copied, since they are made for the size of the other component; this
    // image makes its own when it paints.
    hasLowQuality = other.hasLowQuality;
    hasMain = other.hasMain;
    scaleToFit = other.scaleToFit;
    mainBounds = other.mainBounds;
    lowBounds = other.lowBounds;
    cacheRenderings = other.cacheRenderings;
}

// Drops only the scaled copies. The source pictures stay, and the next Paint can make the copies
// again.
void StateImage::ResetCachedImages()
{
    for (auto& slot : mainSlots)
        dropRendering (slot);

    for (auto& slot : lowSlots)
        dropRendering (slot);
}

juce::Rectangle<int> StateImage::screenArea() const
{
    return component != nullptr ? component->getScreenBounds() : juce::Rectangle<int>();
}

void StateImage::drawRendering (juce::Graphics& g, const juce::Image& rendering, float ax, float ay, float tw, float th) const
{
    const auto cw = rendering.getWidth(), ch = rendering.getHeight();
    auto transform = juce::AffineTransform();

    // Stretches the rendering's pixels over the target: one of 80 by 40 drawn into 40 by 20 is
    // scaled by 0.5. The offset is added after scaling, so it is not scaled itself.
    if (cw > 0 && ch > 0)
        transform = juce::AffineTransform::scale (tw / (float) cw, th / (float) ch).translated (ax, ay);

    if (! g.isClipEmpty())
        g.drawImageTransformed (rendering, transform, false);
}

void StateImage::makeRendering (ImageDrawing& slot, float sx, float sy, double displayScale)
{
    auto* context = getContext();

    if (context == nullptr || component == nullptr || rackZoomOf == nullptr)
        return;

    const auto rack = rackZoomOf (*context);

    if (! rack.has_value())
        return;

    // A bitmap that already has its target size gets no rendering and is drawn directly each time.
    if (slot.isBitmap && sx == 1.0f && sy == 1.0f)
        return;

    const auto s = (float) (rack->zoom * displayScale);
    const auto own = rack->interfaceTransform;
    // Multiplying all six entries by s is the interface transform followed by an even scale. Zoom
    // 1.5 on a display of scale 2 gives s = 3.
    const juce::AffineTransform render (own.mat00 * s, own.mat01 * s, own.mat02 * s,
                                        own.mat10 * s, own.mat11 * s, own.mat12 * s);

    // With s = 3 and no further transform, a component of 100 by 50 needs a rendering of 300 by
    // 150 pixels.
    const auto box = juce::Rectangle<float> (0.0f, 0.0f, (float) component->getWidth(), (float) component->getHeight())
                         .transformedBy (render);
    // Covers drawables as asked, and bitmaps too: an image of no pixels cannot be made.
    if (! (box.getWidth() >= 1.0f && box.getHeight() >= 1.0f) || ! std::isfinite (box.getWidth() + box.getHeight()))
        return;

    // The negated comparison above also turns away NaN and the finite test turns away infinity, so
    // neither reaches these casts. Fractions are cut off: 300.7 becomes 300.
    const auto width = (int) box.getWidth(), height = (int) box.getHeight();

    dropRendering (slot);
    slot.rendering = std::make_unique<juce::Image> (juce::Image::ARGB, width, height, true);

    {
        // The inner block ends this Graphics before the image is registered, so drawing into it is
        // finished by then.
        juce::Graphics rg (*slot.rendering);
        // A source 200 wide shown 100 wide has sx = 0.5; with s = 3 its right edge lands at 200 *
        // 3 * 0.5 = 300, exactly the width of the rendering.
        const auto transform = render.followedBy (juce::AffineTransform::scale (sx, sy));

        if (slot.isBitmap)
            rg.drawImageTransformed (*slot.bitmap, transform, false);
        else
            slot.drawable->draw (rg, 1.0f, transform);
    }

    // One size is remembered for all slots, so Paint drops all renderings together when it no
    // longer fits.
    lastScreenArea = screenArea();
    ZEPHGL_CREATE_IMG (context, slot.rendering.get());
}

void StateImage::Paint (juce::Graphics& g, ImageState state, bool rotate, float angle,
                        juce::Rectangle<int>* area, juce::Point<float>* pivot)
{
    if (! hasMain && ! hasLowQuality)
        return;

    float ax = 0.0f, ay = 0.0f, tw = 0.0f, th = 0.0f;

    if (area != nullptr)
    {
        ax = (float) area->getX();
        ay = (float) area->getY();
        tw = (float) area->getWidth();
        th = (float) area->getHeight();
    }
    else if (component != nullptr)
    {
        tw = (float) component->getWidth();
        th = (float) component->getHeight();
    }

    auto source = sizeOf (mainBounds);
    ImageDrawing* slots = mainSlots;
    bool forceScale = scaleToFit;
    const double d = mainDisplayScale != nullptr ? mainDisplayScale() : 1.0;

    if (hasMain && hasLowQuality)
    {
        double w = tw, h = th;

        if (component != nullptr)
        {
            const auto onScreen = screenArea();
            w = onScreen.getWidth();
            h = onScreen.getHeight();
        }

        // Screen bounds are in logical units, and this turns them into display pixels: 101 at
        // scale 1.25 becomes 126.
        if (d != 1.0)
        {
            w = std::trunc (w * d);
            h = std::trunc (h * d);
        }

        // One side being large enough is sufficient. A 64 by 64 low-quality picture serves a 40 by
        // 40 widget at scale 1.5, which needs 60, but not at scale 2, which needs 80.
        if (lowBounds.getWidth() >= w || lowBounds.getHeight() >= h)
        {
            slots = lowSlots;
            source = sizeOf (lowBounds);
        }
        else
        {
            forceScale = true;
        }
    }
    else if (hasLowQuality)
    {
        slots = lowSlots;
        source = sizeOf (lowBounds);
    }

    // Applied after the set is chosen, so the override changes the scaling but not the choice.
    if (sourceSizeOverride.on)
        source = { 0.0f, 0.0f, (float) sourceSizeOverride.width, (float) sourceSizeOverride.height };

    // A missing state falls back to the normal picture of the same set, never to the other set.
    const bool fellBack = ! slots[state].present;
    auto& slot = slots[fellBack ? normal : state];

    if (slot.present)
    {
        bool drawn = false;

        if (slot.rendering != nullptr)
        {
            if (component != nullptr)
            {
                const auto onScreen = screenArea();

                // Only size counts, so moving the widget keeps its renderings, and a difference of
                // one unit is tolerated.
                if (std::abs (onScreen.getWidth() - lastScreenArea.getWidth()) > 1
                    || std::abs (onScreen.getHeight() - lastScreenArea.getHeight()) > 1)
                {
                    ResetCachedImages();
                }
            }

            if (slot.rendering != nullptr)
            {
                drawRendering (g, *slot.rendering, ax, ay, tw, th);
                drawn = true;
            }
        }

        if (! drawn)
        {
            const float sx = tw / source.getWidth();
            const float sy = th / source.getHeight();
            juce::Point<float> centre (tw * 0.5f, th * 0.5f);

            if (pivot != nullptr)
                centre = *pivot;

            auto transform = juce::AffineTransform();
            // forceScale reaches bitmaps only; drawings go by scaleToFit. Without scaling the
            // picture keeps its own size.
            const bool scales = slot.isBitmap ? forceScale : (scaleToFit && (sx != 1.0f || sy != 1.0f));

            if (scales)
            {
                transform = juce::AffineTransform::scale (sx, sy);

                // A given pivot is in source units and must follow the scaling: (20, 20) at 0.5
                // becomes (10, 10). The default centre is already in target units.
                if (pivot != nullptr)
                    centre = { centre.x * sx, centre.y * sy };
            }

            if (rotate)
                transform = transform.followedBy (juce::AffineTransform::rotation (angle, centre.x, centre.y));

            // Moved last, so that scaling and rotation work relative to the area's own corner.
            if (area != nullptr)
                transform = transform.translated (ax, ay);

            if (slot.isBitmap)
            {
                if (slot.bitmap != nullptr && slot.bitmap->isValid() && ! g.isClipEmpty())
                    g.drawImageTransformed (*slot.bitmap, transform, false);
            }
            else if (slot.drawable != nullptr)
            {
                slot.drawable->draw (g, slot.opacity, transform);
            }

            // Made after the direct drawing, so this paint shows the source and the next one can
            // use the rendering.
            if (cacheRenderings)
                makeRendering (slot, sx, sy, d);
        }
    }

    if (state == disabled && fellBack)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
        const juce::Rectangle<float> target (ax, ay, tw, th);

        if (roundOverlay)
            g.fillEllipse (target);
        else
            g.fillRect (target);
    }
}
