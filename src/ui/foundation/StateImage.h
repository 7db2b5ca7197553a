#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class InstancePart;
class SkinObj;
struct ZephrinObjects;

/** The pictures of one widget for its four states, each a bitmap or an SVG drawing, with an
    optional smaller "-low-quality" bitmap per state for large pictures.

    It holds the resource references and SVG-cache uses that keep its pictures alive, paints a
    state scaled (and optionally rotated) into a component, and can keep one rendering per state
    at the on-screen pixel size so that a zoomed rack repaints cheaply. Message thread only. */
class StateImage
{
public:
    enum ImageState
    {
        normal = 0,
        hover = 1,
        pushed = 2,
        disabled = 3
    };

    /** One state's picture. */
    struct ImageDrawing
    {
        bool present = false;
        bool isBitmap = false;
        /** Shares its pixels with the JUCE image cache. */
        std::unique_ptr<juce::Image> bitmap;
        /** Cached rendering at on-screen pixel size, or null. */
        std::unique_ptr<juce::Image> rendering;
        juce::Drawable* drawable = nullptr;
        /** The SVG-cache drawing this slot holds one use of. */
        juce::DrawableComposite* cachedDrawable = nullptr;
        float opacity = 1.0f;
        /** The resource this slot holds one reference on; null when none. */
        juce::Uuid resourceId = juce::Uuid::null();
    };

    StateImage();
    /** With the name "jack" or "jackplatter" the built-in drawings are preloaded. */
    StateImage (juce::Component* owner, const juce::String& name);
    ~StateImage();

    /** Loads every state of a skin section and its "-low-quality" companion; true when any
        picture was loaded. The flag has no effect. */
    bool Load (SkinObj& skin, const juce::String& section, bool flag = false);

    /** Loads one item of a skin section, SVG or bitmap, into the main slot of a state; true when
        it shows a picture. */
    bool LoadItem (SkinObj& skin, const juce::String& section, const juce::String& item, ImageState state);

    /** Loads bitmap bytes into the main or low-quality slot of a state. The flag has no effect. */
    bool LoadImageToState (const void* data, int size, ImageState state, bool mainSlot,
                           float opacity, const juce::Uuid& id, bool flag = false);

    /** Decodes bitmap bytes into a slot through the JUCE image cache. The flag has no effect. */
    void LoadImageFromCache (ImageDrawing& slot, const void* data, int size, bool flag = false);

    /** Loads program-embedded bytes, SVG or bitmap, into the main slot of a state. */
    void LoadImageDataToState (const void* data, int size, ImageState state);

    /** Releases everything the slot holds and empties it. */
    void ClearState (ImageDrawing* slot);

    /** Shows the same pictures as other, with references and uses of its own. */
    void Copy (StateImage& other);

    /** Drops every cached rendering. */
    void ResetCachedImages();

    /** Paints a state into area (the component's bounds when null), rotated by angle (radians)
        around pivot (picture coordinates; the area's centre when null) when rotate is set. */
    void Paint (juce::Graphics& g, ImageState state, bool rotate = false, float angle = 0.0f,
                juce::Rectangle<int>* area = nullptr, juce::Point<float>* pivot = nullptr);

    /** The scale of the main display; replaceable so that tests can choose one. */
    static std::function<double()> mainDisplayScale;

    /** How an instance shows its rack: the interface's own transform and the rack view's zoom
        (the mean of its two scales). */
    struct RackZoom
    {
        juce::AffineTransform interfaceTransform;
        double zoom = 1.0;
    };

    /** The rack zoom of an instance, or nothing while it has no interface. Set by the interface,
        the one that knows where its rack is; renderings are made only once it is set. */
    static std::function<std::optional<RackZoom> (ZephrinObjects&)> rackZoomOf;

    const juce::String stateNames[4] { "normal", "hover", "pushed", "disabled" };

    juce::Component* component = nullptr;
    /** The owner when it belongs to an instance (a widget), else null. */
    InstancePart* widget = nullptr;

    ImageDrawing mainSlots[4];
    ImageDrawing lowSlots[4];

    juce::Rectangle<int> mainBounds;
    juce::Rectangle<int> lowBounds;

    struct SizeOverride
    {
        int width = 0;
        int height = 0;
        bool on = false;
    };
    SizeOverride sourceSizeOverride;

    bool hasLowQuality = false;
    bool hasMain = false;
    bool scaleToFit = true;
    bool cacheRenderings = false;
    juce::Rectangle<int> lastScreenArea;
    bool roundOverlay = false;

private:
    ZephrinObjects* getContext() const;
    void clearAll();
    bool loadResource (const juce::Uuid& id, const juce::String& path, ImageState state, bool mainSlot);
    void useCachedDrawing (ImageDrawing& slot, juce::DrawableComposite* drawing, const juce::Uuid& id);
    void dropRendering (ImageDrawing& slot);
    void drawRendering (juce::Graphics& g, const juce::Image& rendering, float ax, float ay, float tw, float th) const;
    void makeRendering (ImageDrawing& slot, float sx, float sy, double displayScale);
    juce::Rectangle<int> screenArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateImage)
};
