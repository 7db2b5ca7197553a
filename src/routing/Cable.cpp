/*
 * Keeps one cable's curve between two jacks, moves it, and paints its body, plugs and signal dots.
 * Jacks are held by id and looked up through the CableMgr, with a weak reference as cache. A move
 * goes through UpdatePath, which sets the rest curve and target control point; the drawn curve is
 * then rebuilt at once or eased there by UpdateAnimation. Code that changes the curve calls
 * Invalidate before and after, so that both the old and the new area are repainted. The dots
 * advance on their own timer step along the drawn curve, and their start depends on a value read
 * from the Java twin.
 */
#include "routing/Cable.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "rack/CabinetMgr.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrSignalDrawer.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

#include <cmath>

namespace
{
/** How far a cable steps aside from the mouse, and how near the mouse must come. */
constexpr float avoidStep = 100.0f;
constexpr int avoidReach = 19;
// Closer than this to either end point the cable does not step aside.
constexpr float endGuard = 10.0f;
// Counted in UpdateAnimation calls, not in milliseconds.
constexpr int avoidHoldFrames = 10;
constexpr float shadowOffset = 7.0f;
constexpr float shadingInset = 3.0f;

juce::uint8 alphaByte (float alpha)
{
    // Limits the input before the cast, since a float outside 0 to 255 does not fit a uint8; 0.6
    // gives 153.
    if (alpha <= 0.0f)
        return 0;

    return alpha >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (alpha * 255.0f);
}

/** Red, green and blue multiplied by 1 / divisor and cut toward zero; alpha kept. */
juce::Colour darkened (juce::Colour c, double divisor)
{
    // With divisor 1.4 a channel of 255 becomes 182.14 and is cut to 182.
    const auto scale = 1.0 / divisor;
    return juce::Colour ((juce::uint8) (int) (c.getRed() * scale), (juce::uint8) (int) (c.getGreen() * scale),
                         (juce::uint8) (int) (c.getBlue() * scale), c.getAlpha());
}
}

Cable::Cable (ZephrinObjects* objects, CableMgr* manager, CableType twinKind)
    : ZephrinComponent (objects, nullptr),
      cableMgr (manager)
{
    if (cableMgr != nullptr)
        colour = cableMgr->CableColor();

    auto* engine = JavaEngine::mEngine;

    // Without an engine or a twin the cable can still be laid out and drawn; GetHighValue then
    // returns 0 and no dots start.
    if (engine == nullptr)
        return;

    if (auto* twin = engine->CreateCable (zephrinID, twinKind, objects))
    {
        auto* env = engine->GetJNIEnv();
        highValueMethod = JavaCallIds::idsOfObject<JavaCalls::CableTwinMethods> (env, twin).getHighValue;
        SetJavaObjectAndID (twin);
    }
}

Cable::~Cable()
{
    // Makes weak references to this cable read null before the members are torn down.
    masterReference.clear();
}

void Cable::Destroy()
{
    // Valid only for a cable made with new; the caller must not touch it afterwards.
    delete this;
}

ZephrinJack* Cable::findJack (unsigned int id, juce::WeakReference<ZephrinJack>& cache, bool refresh)
{
    // The cached jack counts only while it is alive and still carries the wanted id, so changing
    // jack1Id or jack2Id is enough to force a new lookup. Id 0 or a missing manager gives null.
    if (! refresh && cache.get() != nullptr && cache->zephrinID == id)
        return cache.get();

    cache = (id != 0 && cableMgr != nullptr) ? cableMgr->GetJack (id) : nullptr;
    return cache.get();
}

ZephrinJack* Cable::getJack1 (bool refresh)    { return findJack (jack1Id, jack1Ref, refresh); }
ZephrinJack* Cable::getJack2 (bool refresh)    { return findJack (jack2Id, jack2Ref, refresh); }

CableSettings Cable::settings() const
{
    // Returned by value, so a method that keeps the result works with one consistent set of
    // options throughout.
    return cableMgr != nullptr ? cableMgr->GetCableSettings() : CableSettings {};
}

bool Cable::rackDragRuns() const
{
    auto* rack = cableMgr != nullptr ? cableMgr->cabinetMgr : nullptr;
    return rack != nullptr && (rack->bDraggingModules || rack->bDraggingCabinets);
}

bool Cable::hideForDrag() const
{
    return rackDragRuns() && settings().HideCablesDuringModuleDrag;
}

const juce::Drawable* Cable::plugDrawing() const
{
    return cableMgr != nullptr ? cableMgr->PlugDrawingOf (kind) : nullptr;
}

// Takes a quarter of the jack width times the thickness, the smaller of the two ends winning:
// widths 24 and 16 at thickness 1 give 6 and 4, so 4. The final limit keeps strokes between 1 and
// 16 pixels wide.
void Cable::updatePlugSize (ZephrinJack* end1, ZephrinJack* end2)
{
    const auto thickness = (float) settings().CableThickness;

    if (end1 != nullptr)
        plugSize = end1->getWidth() * 0.25f * thickness;

    if (end2 != nullptr)
        plugSize = juce::jmin (plugSize, end2->getWidth() * 0.25f * thickness);

    plugSize = juce::jlimit (1.0f, 16.0f, plugSize);
}

static CableType cableKindOfJack (int jackType)
{
    if (jackType == 2 || jackType == 3)
        return CableType::midi;

    return (jackType == 4 || jackType == 5) ? CableType::poly : CableType::audio;
}

// Attaches the cable to two jacks, where id 0 means a loose end. It returns false only when both
// jacks exist but do not fit each other; the cable then ends up with no jacks at all.
bool Cable::setJacks (unsigned int id1, unsigned int id2, bool undoable)
{
    auto* old1 = getJack1 (true);
    auto* old2 = getJack2 (true);

    // The old jacks were looked up before the ids change, because afterwards they could no longer
    // be found from here. They let go of the cable before a new one takes it.
    if (id1 == 0 || id2 == 0)
    {
        if (old1 != nullptr)
            old1->SetCable (0, undoable);

        if (old2 != nullptr)
            old2->SetCable (0, undoable);
    }

    jack1Id = id1;
    jack2Id = id2;
    auto* new1 = getJack1 (true);
    auto* new2 = getJack2 (true);

    // Only an input and an output of one signal kind make a cable.
    if (new1 != nullptr && new2 != nullptr && ! ZephrinJack::ArePartners (new1->jackType, new2->jackType))
    {
        new1->SetCable (0, undoable);
        new2->SetCable (0, undoable);
        jack1Id = jack2Id = 0;
        // The cached references are dropped along with the ids. An id whose jack was not found
        // skips this check and is kept.
        jack1Ref = jack2Ref = nullptr;
        return false;
    }

    // Starting from the present end points leaves an end without a jack where it is.
    juce::Point<float> centres[2] { end1Point, end2Point };
    int end = 0;

    for (auto* jack : { new1, new2 })
    {
        if (jack != nullptr)
        {
            centres[end] = jack->ConvertToCableMgr ({ jack->getWidth() * 0.5f, jack->getHeight() * 0.5f });
            jack->SetCable (zephrinID, undoable);
            // Partners share one signal kind, so it does not matter which end sets this last.
            kind = cableKindOfJack (jack->jackType);
        }

        // Counts absent jacks too, which keeps centres[0] for jack 1 and centres[1] for jack 2.
        ++end;
    }

    updatePlugSize (new1, new2);

    if (new1 != nullptr && new2 != nullptr)
    {
        lastJack1Id = id1;
        lastJack2Id = id2;
        // Old dots carry distances along the former curve and may run the other way, so they go.
        // Dots travel from output to input: direction 1 runs from end 1 to end 2, -1 the reverse.
        ants.clear();
        antDirection = ZephrinJack::IsOutput (new1->jackType) ? 1.0f : -1.0f;

        if (centres[0] != end1Point || centres[1] != end2Point)
        {
            Invalidate();
            end1Point = centres[0];
            end2Point = centres[1];
            // Undoes the flat sag set by StretchCableDuringDragTo. With animation on, UpdatePath
            // only moves the target, and the forced UpdateAnimation call takes the first step
            // towards it without waiting for holdFrames.
            sagFactor = 1.0f;
            UpdatePath (true);
            Invalidate();
            UpdateAnimation (true);
        }

        stretching = false;
    }

    return true;
}

// Follows jacks that have moved; an end without a jack keeps its point. Returns false, with
// nothing repainted, when neither end moved and force is not set.
bool Cable::Update (bool animate, bool force)
{
    auto* jack1 = getJack1 (false);
    auto* jack2 = getJack2 (false);
    const auto point1 = jack1 != nullptr ? jack1->CentreInCableMgr().toFloat() : end1Point;
    const auto point2 = jack2 != nullptr ? jack2->CentreInCableMgr().toFloat() : end2Point;

    if (! force && point1 == end1Point && point2 == end2Point)
        return false;

    Invalidate();
    end1Point = point1;
    end2Point = point2;
    UpdatePath (animate);
    Invalidate();
    return true;
}

// Walks the flattened curve, taking each segment's length off the distance until the rest fits in
// one. With segments of 10 and 10, distance 15 leaves 5, halfway along the second. A distance past
// the end gives the end point, and an empty path gives the origin.
juce::Point<float> Cable::pointAlongPath (const juce::Path& path, float distance)
{
    juce::PathFlatteningIterator segments (path, {}, 0.6f);
    juce::Point<float> last;

    while (segments.next())
    {
        const juce::Line<float> segment (segments.x1, segments.y1, segments.x2, segments.y2);
        const auto length = segment.getLength();

        if (length >= distance)
            return segment.getPointAlongLine (distance);

        distance -= length;
        last = segment.getEnd();
    }

    return last;
}

void Cable::buildDrawnPaths (bool shading)
{
    drawnPath.clear();
    drawnPath.startNewSubPath (end1Point);
    drawnPath.quadraticTo (controlPoint, end2Point);
    // Kept for the dots and for finding the far end, so it must be measured again whenever the
    // curve changes.
    pathLength = drawnPath.getLength ({}, 1.0f);

    if (shading)
    {
        shadingPath.clear();
        // The shading runs from 3 to 97 on a curve 100 long; jmax stops the far point going
        // negative on a curve shorter than the inset.
        shadingPath.startNewSubPath (pointAlongPath (drawnPath, shadingInset));
        shadingPath.quadraticTo (controlPoint, pointAlongPath (drawnPath, juce::jmax (0.0f, pathLength - shadingInset)));
    }

    pathsBuilt = true;
}

// Recomputes the rest curve from the end points every time, but the drawn curve only when it is
// not left to UpdateAnimation. Callers set end1Point, end2Point and sagFactor first.
void Cable::UpdatePath (bool animate)
{
    const auto options = settings();
    restPath.clear();

    if (jack1Id != 0 && jack2Id != 0)
    {
        auto* jack1 = getJack1 (false);
        auto* jack2 = getJack2 (false);

        if (jack1 != nullptr || jack2 != nullptr)
            updatePlugSize (jack1, jack2);
    }

    // The cable hangs below its lower end by a fifth of its span, whole pixels.
    const auto span = end1Point.getDistanceFrom (end2Point);
    // This is the control point, and the curve itself drops only half as far. Ends at (0, 100) and
    // (300, 100) with sagFactor 1 give (150, 160), and the curve's lowest point lies at y 130;
    // sagFactor 0.1 gives y 106.
    const auto sagX = end1Point.x + (end2Point.x - end1Point.x) * 0.5f;
    const auto sagY = std::trunc (juce::jmax (end1Point.y, end2Point.y)) + std::trunc (span) * sagFactor / 5.0f;
    targetControlPoint = restControlPoint = { sagX, sagY };

    restPath.startNewSubPath (end1Point);
    restPath.quadraticTo (restControlPoint, end2Point);

    const auto dragging = rackDragRuns();

    // The first build, a rack drag, a call without animate or animation switched off all rebuild
    // the drawn curve here; otherwise it is left for UpdateAnimation to move.
    if (! (options.AnimateCables && pathsBuilt && animate && ! dragging))
    {
        // A fully connected cable outside a rack drag snaps to rest. One with a loose end, or in a
        // rack drag, keeps its control point and so bends while its ends move, unless that point
        // was never set or animation is off.
        if (! dragging && jack1Id != 0 && jack2Id != 0)
            controlPoint = targetControlPoint;
        else if (controlPoint == juce::Point<float>() || ! options.AnimateCables)
            controlPoint = targetControlPoint;

        buildDrawnPaths (options.b3DCables);
    }

    if (options.CableShadows)
        buildShadowPath();
}

void Cable::buildShadowPath()
{
    // Copies the drawn curve, so it has to run after buildDrawnPaths.
    shadowPath = drawnPath;
    shadowPath.applyTransform (juce::AffineTransform::translation (shadowOffset, shadowOffset));
}

// Moves the control point one frame towards its target. At the target it returns early, so a
// resting cable causes no repaint.
void Cable::UpdateAnimation (bool force)
{
    const auto options = settings();

    if (! options.AnimateCables && ! options.CablesMoveAway)
    {
        holdFrames = 0;
        return;
    }

    if (controlPoint == targetControlPoint)
        return;

    // Waits out the delay set when the mouse nears or leaves the cable; force skips the wait
    // without using it up.
    if (holdFrames > 0 && ! force)
    {
        --holdFrames;
        return;
    }

    Invalidate();

    // Each frame covers 15 percent of what is left, so 100 pixels become 85, then 72.25. That
    // alone would never arrive, hence the jump within 2 pixels. With animation off it jumps at
    // once.
    if (controlPoint.getDistanceFrom (targetControlPoint) <= 2.0f || ! options.AnimateCables)
        controlPoint = targetControlPoint;
    else
        controlPoint += (targetControlPoint - controlPoint) * 0.15f;

    buildDrawnPaths (options.b3DCables);
    buildShadowPath();
    Invalidate();
}

// Redraws a cable held by one jack while its other end follows the given point, in CableMgr
// coordinates. Jack 1 is taken as the fixed end if it exists, else jack 2; with neither, nothing
// happens.
void Cable::StretchCableDuringDragTo (juce::Point<float> point)
{
    holdFrames = 0;
    juce::Point<float> point1, point2;

    if (auto* jack1 = getJack1 (true))
    {
        point1 = jack1->CentreInCableMgr().toFloat();
        point2 = point;
    }
    else if (auto* jack2 = getJack2 (false))
    {
        point1 = point;
        point2 = jack2->CentreInCableMgr().toFloat();
    }
    else
    {
        return;
    }

    if (point1 == end1Point && point2 == end2Point)
        return;

    stretching = true;
    Invalidate();
    // Pulls the cable nearly straight; setJacks restores the full sag once both ends are
    // connected.
    sagFactor = 0.1f;
    end1Point = point1;
    end2Point = point2;
    UpdatePath (false);
    Invalidate();
}

void Cable::HandleAvoidMouse()
{
    if (cableMgr == nullptr)
        return;

    // A null source makes getLocalPoint convert from screen coordinates.
    HandleAvoidMouseAt (cableMgr->getLocalPoint (nullptr, juce::Desktop::getMousePosition()));
}

// Chooses where the control point should go for this mouse position; UpdateAnimation does the
// moving. Only cables with both ends set take part.
void Cable::HandleAvoidMouseAt (juce::Point<int> mouse)
{
    const auto options = settings();

    if (! options.CablesMoveAway || jack1Id == 0 || jack2Id == 0)
        return;

    if (! options.AnimateCables)
        Invalidate();

    // Measured against the rest curve, not the drawn one: a cable that has stepped aside would
    // otherwise seem out of reach, fall back under the mouse and start over.
    restPath.getNearestPoint (mouse.toFloat(), nearestPoint);
    const auto dist = (int) std::hypot ((float) mouse.x - std::trunc (nearestPoint.x), (float) mouse.y - std::trunc (nearestPoint.y));
    const auto near = dist <= avoidReach && nearestPoint.getDistanceFrom (end1Point) >= endGuard
                      && nearestPoint.getDistanceFrom (end2Point) >= endGuard;

    if (! near)
    {
        // Only the change from avoiding to not avoiding starts the wait; restarting it on every
        // call would keep the cable from returning.
        if (avoiding)
            holdFrames = avoidHoldFrames;

        avoiding = false;
        targetControlPoint = restControlPoint;
    }
    else
    {
        const auto dx = end2Point.x - end1Point.x;
        // A vertical cable would divide by zero; 100 puts it in the steep case below.
        const auto slope = dx == 0.0f ? 100.0f : (end2Point.y - end1Point.y) / dx;

        if (std::abs (slope) > 5.0f)
        {
            // The side is picked once, away from the mouse, and kept while avoiding, so the cable
            // does not flip when the mouse crosses it.
            if (! avoiding)
                avoidToRight = nearestPoint.x - (float) mouse.x > 0.0f;

            targetControlPoint = { end1Point.x + (avoidToRight ? avoidStep : -avoidStep), nearestPoint.y };
        }
        else if (std::abs (slope) < 0.2f)
        {
            // A nearly level cable is lifted, with its control point 100 pixels above end 1.
            targetControlPoint = { nearestPoint.x, end1Point.y - avoidStep };
        }
        else
        {
            // Mirrors the sag about the mean height of the ends: ends at y 100 and 200 with a rest
            // point at 260 give 40, as far above 150 as 260 is below it.
            targetControlPoint = { nearestPoint.x, end1Point.y + end2Point.y - restControlPoint.y };
        }

        if (! avoiding)
        {
            holdFrames = avoidHoldFrames;
            avoiding = true;
        }
    }

    if (! options.AnimateCables)
        Invalidate();
}

juce::Rectangle<int> Cable::roundedPathBounds (const juce::Path& path)
{
    // JUCE counts the control point in a path's bounds, so this box can reach well below the
    // visible curve.
    const auto b = path.getBounds();
    return { juce::roundToInt (b.getX()), juce::roundToInt (b.getY()), juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()) };
}

juce::Rectangle<int> Cable::bodyBounds() const
{
    // A stroke reaches half of plugSize beyond the curve, so growing by the whole size, cut to an
    // integer, leaves room to spare at larger sizes.
    const auto grow = (int) plugSize;
    const auto r = roundedPathBounds (drawnPath);
    return { r.getX() - grow, r.getY() - grow, juce::jmax (0, r.getWidth() + 2 * grow), juce::jmax (0, r.getHeight() + 2 * grow) };
}

juce::Rectangle<int> Cable::getBounds (bool withPlugs) const
{
    auto r = bodyBounds();

    if (! shadowPath.isEmpty())
        r = r.getUnion (roundedPathBounds (shadowPath));

    if (auto* drawing = withPlugs ? plugDrawing() : nullptr)
    {
        const auto size = CableMgr::DrawingSize (*drawing);
        r = r.expanded (size.x / 2, size.y / 2);
    }

    return r;
}

void Cable::invalidateOnManager (juce::Rectangle<int> area)
{
    if (cableMgr != nullptr)
        cableMgr->InvalidateCable (this, area);
}

// Marks the cable's present area for repainting. Callers run it before a change for the old area
// and after it for the new one.
void Cable::Invalidate()
{
    // A cable hidden during a rack drag has nothing on screen to refresh.
    if (hideForDrag())
        return;

    auto r = bodyBounds();

    // Seven more pixels on each side take in the shadow, which is shifted by that much.
    if (! shadowPath.isEmpty())
        r = { r.getX() - 7, r.getY() - 7, r.getWidth() + 14, r.getHeight() + 14 };

    invalidateOnManager (r);
    // mypaint skips the cable when the clip misses this rectangle, so a curve changed without a
    // following Invalidate may not be painted.
    lastBounds = r;

    if (auto* drawing = plugDrawing(); drawing != nullptr && ! drawnPath.isEmpty())
    {
        const auto size = CableMgr::DrawingSize (*drawing);

        // The two distances are the two ends. A 20 by 20 drawing at (50, 50) marks 39 to 61 both
        // ways, one spare pixel around it.
        for (auto distance : { 0.0f, pathLength })
        {
            const auto point = pointAlongPath (drawnPath, distance);
            const auto x = (int) point.x;
            const auto y = (int) point.y;
            invalidateOnManager ({ x - size.x / 2 - 1, y - size.y / 2 - 1, size.x + 2, size.y + 2 });
        }
    }

    InvalidateSignal();
}

void Cable::InvalidateSignal()
{
    if (cableMgr == nullptr || cableMgr->signalDrawer == nullptr || jack1Id == 0 || jack2Id == 0 || ants.isEmpty()
        || ! settings().bSignalAnimationOn)
        return;

    auto& layer = *cableMgr->signalDrawer;
    // A plugSize of 12 gives radius 3 and a square of 8, which leaves a one-pixel border around
    // the dot. Clipping to the layer drops dots lying outside it.
    const auto r = juce::jmax (1, (int) (plugSize * 0.25f));

    for (auto* ant : ants)
    {
        const auto square = juce::Rectangle<int> ((int) (ant->position.x - (float) r - 1.0f), (int) (ant->position.y - (float) r - 1.0f),
                                                  2 * r + 2, 2 * r + 2)
                                .getIntersection (layer.getLocalBounds());

        if (! square.isEmpty())
            layer.repaint (square);
    }
}

void Cable::SetColor (juce::Colour newColour)
{
    colour = newColour;
    Invalidate();

    // A multi-jack on no bus draws the plug of its first cable in that cable's colour.
    for (auto* jack : { getJack1 (true), getJack2 (true) })
        if (auto* multiJack = jack != nullptr ? jack->GetMultiJack() : nullptr)
            multiJack->repaint();
}

// Paints from the bottom up: shadow, shading, body, then the texture of a poly cable. The plugs
// and dots are painted by separate methods.
void Cable::mypaint (juce::Graphics& g, float alpha)
{
    const auto clip = g.getClipBounds();

    if (clip.isEmpty() || hidden || drawnPath.isEmpty() || ! clip.intersects (lastBounds))
        return;

    const auto options = settings();

    if (options.HideCablesDuringModuleDrag && rackDragRuns())
        return;

    const auto body = colour.withAlpha (alphaByte (alpha));
    const auto shading = darkened (colour, 1.4).withAlpha (alphaByte (alpha));
    const auto poly = kind == CableType::poly;
    const juce::PathStrokeType outline (plugSize, poly ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                        poly ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt);
    // The 3D look comes from a body 5 pixels narrower than the shading under it: at plugSize 8 a
    // core of 3 shows. At 5 or less there is no core and only the shading colour is seen.
    const juce::PathStrokeType core (juce::jmax (0.0f, plugSize - 5.0f), outline.getJointStyle(), outline.getEndStyle());

    if (options.CableShadows)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha * 0.15f));
        g.strokePath (shadowPath, juce::PathStrokeType (plugSize, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (options.b3DCables)
    {
        g.setColour (shading);
        g.strokePath (shadingPath, outline);

        if (core.getStrokeThickness() > 0.0f)
        {
            g.setColour (body);
            g.strokePath (drawnPath, core);
        }
    }
    else
    {
        g.setColour (body);
        g.strokePath (drawnPath, outline);
    }

    if (poly && cableMgr != nullptr && cableMgr->cableTextureImage.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setTiledImageFill (cableMgr->cableTextureImage, 0, 0, alpha * 0.6f);
        g.strokePath (options.b3DCables ? shadingPath : drawnPath, outline);
    }
}

// Paints the asked ends in two passes, first both plug drawings, then both coloured rings, so that
// where the ends are close no drawing covers the other's ring.
void Cable::paintPlugEnds (juce::Graphics& g, bool end1, bool end2, bool inJackCoordinates, juce::Component* target)
{
    auto* drawing = plugDrawing();

    if (g.getClipBounds().isEmpty() || drawnPath.isEmpty() || drawing == nullptr)
        return;

    const auto drawingSize = CableMgr::DrawingSize (*drawing);
    const auto w0 = (float) drawingSize.x * 0.5f - 3.0f;
    const auto h0 = 0.3f * w0;
    ZephrinJack* endJacks[2] { getJack1 (false), getJack2 (false) };
    const bool asked[2] { end1, end2 };

    struct Plug
    {
        juce::Point<float> point;
        float width = 0.0f, ring = 0.0f;
    };

    Plug plugs[2];

    for (int end = 0; end < 2; ++end)
    {
        if (! asked[end])
            continue;

        auto point = end == 0 ? end1Point : end2Point;
        auto* jack = endJacks[end];
        auto* into = target != nullptr ? target : static_cast<juce::Component*> (jack);

        // Without a target the jack itself is the coordinate space; a loose end then has neither
        // and stays in CableMgr coordinates.
        if (inJackCoordinates && into != nullptr && cableMgr != nullptr)
            point = into->getLocalPoint (cableMgr, end == 0 ? point + juce::Point<float> (0.5f, 0.5f) : point);

        plugs[end].point = point;
        auto* other = endJacks[1 - end];

        // An end without a jack borrows the size of the other end if that is painted too, so the
        // pair matches. Failing that, the drawing decides: 40 wide gives 17, with a ring of 5.1.
        if (jack != nullptr)
            plugs[end].width = (float) jack->getWidth(), plugs[end].ring = (float) jack->plugOffset;
        else if (asked[1 - end] && other != nullptr)
            plugs[end].width = (float) other->getWidth(), plugs[end].ring = (float) other->plugOffset;
        else
            plugs[end].width = w0, plugs[end].ring = h0;
    }

    const auto viewBox = juce::Rectangle<float> ((float) drawingSize.x, (float) drawingSize.y);

    for (int end = 0; end < 2; ++end)
    {
        if (asked[end])
        {
            const auto square = juce::Rectangle<float> (plugs[end].width, plugs[end].width).withCentre (plugs[end].point);
            // onlyReduceInSize shrinks a drawing to fit its square but never enlarges it.
            drawing->draw (g, 1.0f, juce::RectanglePlacement (juce::RectanglePlacement::onlyReduceInSize).getTransformToFit (viewBox, square));
        }
    }

    const auto threeD = settings().b3DCables;

    for (int end = 0; end < 2; ++end)
    {
        if (asked[end])
        {
            const auto ring = plugs[end].ring;
            const auto circle = juce::Rectangle<float> (ring, ring).withCentre (plugs[end].point);
            g.setColour (colour);
            g.fillEllipse (circle);
            g.setColour (darkened (colour, 1.2));
            g.drawEllipse (circle, threeD ? 0.25f * ring : 1.0f);
        }
    }
}

void Cable::paintSignal (juce::Graphics& g)
{
    if (drawnPath.isEmpty() || jack1Id == 0 || jack2Id == 0 || ants.isEmpty() || cableMgr == nullptr
        || ! settings().bSignalAnimationOn)
        return;

    const auto r = juce::jmax (1.0f, plugSize * 0.25f);

    for (auto* ant : ants)
    {
        // The image is fitted to a square of twice the radius: plugSize 12 gives 6 by 6.
        juce::Rectangle<int> area (juce::roundToInt (ant->position.x - r), juce::roundToInt (ant->position.y - r),
                                   juce::roundToInt (2.0f * r), juce::roundToInt (2.0f * r));
        cableMgr->signalDotImage.Paint (g, StateImage::normal, false, 0.0f, &area);
    }
}

void Cable::AddAntSignalIfNecessary()
{
    // Dots live only on a cable with both ends.
    if (highValueMethod == nullptr || jack1Id == 0 || jack2Id == 0)
        return;

    // A value of exactly zero starts no dot; dots already under way carry on.
    if ((float) GetHighValue() == 0.0f)
        return;

    auto ant = std::make_unique<TAntOnALog>();
    // A dot running backwards starts at the far end.
    ant->distance = antDirection < 1.0f ? pathLength : 0.0f;
    ant->position = pointAlongPath (drawnPath, ant->distance);
    ants.add (std::move (ant));
}

void Cable::UpdateSignalAnimation (bool advance)
{
    if (! advance || jack1Id == 0 || jack2Id == 0 || cableMgr == nullptr)
        return;

    const auto options = settings();

    if (! options.bSignalAnimationOn)
        return;

    InvalidateSignal();
    // Speed is in pixels per second and the period in milliseconds: 200 at 50 ms gives 10 pixels a
    // step.
    const auto step = options.signalDotSpeed / 1000.0f * (float) cableMgr->signalTimerPeriodMs;

    // Runs backwards because removing a dot shifts those after it. A dot leaving either end is
    // removed, and the others are placed anew on the drawn curve, so they follow a moving cable.
    for (int i = ants.size(); --i >= 0;)
    {
        auto* ant = ants.getUnchecked (i);
        ant->distance += antDirection > 0.0f ? step : -step;

        if (ant->distance > pathLength || ant->distance < 0.0f)
            ants.remove (i);
        else
            ant->position = pointAlongPath (drawnPath, ant->distance);
    }

    InvalidateSignal();
}

double Cable::GetHighValue()
{
    auto* engine = JavaEngine::mEngine;

    // Returning 0 here means no dot starts. The call below goes into Java each time, as nothing is
    // cached.
    if (engine == nullptr || javaTwin == nullptr || highValueMethod == nullptr)
        return 0.0;

    return engine->Call<double> (javaTwin, highValueMethod);
}
