#pragma once

#include "core/CableType.h"
#include "settings/CableSettings.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

class CableMgr;
class ZephrinJack;

/** One patch cable between two jacks. It is no component: the cable layers paint it. Its
    component id is the cable id by which jacks, undo records and the manager name it, and its Java
    twin carries the signal between the jacks' twins. All points are in the cable manager's
    coordinates. Message thread. */
class Cable : public ZephrinComponent
{
public:
    /** One signal dot: its distance along the drawn path from end 1 and its position. */
    struct TAntOnALog
    {
        float distance = 0.0f;
        juce::Point<float> position;
    };

    /** A new unattached cable with a Java twin of that kind (none when the engine gives none). */
    Cable (ZephrinObjects* objects, CableMgr* manager, CableType twinKind);
    ~Cable() override;

    void Destroy() override;

    /** Attaches both ends (0 frees an end); refuses, freeing both, a pair of jacks that are not
        an input and an output of one signal kind. */
    bool setJacks (unsigned int id1, unsigned int id2, bool undoable);

    ZephrinJack* getJack1 (bool refresh);
    ZephrinJack* getJack2 (bool refresh);

    /** Follows jacks that moved; false when neither end moved and force is off. */
    bool Update (bool animate, bool force);

    /** Rebuilds the rest shape from the end points; with animate the frames carry the drawn shape to it. */
    void UpdatePath (bool animate);

    /** One motion frame of the control point toward its target. */
    void UpdateAnimation (bool force);

    /** Moves the free end to a point while an end is dragged. */
    void StretchCableDuringDragTo (juce::Point<float> point);

    /** Steps aside from the mouse, or back when it left. */
    void HandleAvoidMouse();

    /** The same for a mouse position given in the cable manager's coordinates. */
    void HandleAvoidMouseAt (juce::Point<int> mouse);

    juce::Rectangle<int> getBounds (bool withPlugs) const;
    void Invalidate();
    void InvalidateSignal();

    void SetColor (juce::Colour newColour);
    juce::Colour GetColor() const                       { return colour; }

    /** Draws shadow and body at the opacity the layer chooses. */
    void mypaint (juce::Graphics& g, float alpha);

    /** Draws the plugs of the asked ends; with inJackCoordinates in the coordinates of each end's
        jack, or of target when given, else in the cable manager's. */
    void paintPlugEnds (juce::Graphics& g, bool end1, bool end2, bool inJackCoordinates, juce::Component* target = nullptr);

    /** Draws the signal dots. */
    void paintSignal (juce::Graphics& g);

    /** Adds a dot at the output end when the twin carries a signal. */
    void AddAntSignalIfNecessary();

    /** Moves the dots one step. */
    void UpdateSignalAnimation (bool advance);

    /** The twin's signal level; 0 without a twin. */
    double GetHighValue();

    /** The point at a distance along a path flattened to 0.6-pixel segments; its last point past the end. */
    static juce::Point<float> pointAlongPath (const juce::Path& path, float distance);

    CableMgr* cableMgr = nullptr;
    unsigned int jack1Id = 0;
    unsigned int jack2Id = 0;
    unsigned int lastJack1Id = 0;
    unsigned int lastJack2Id = 0;
    CableType kind = CableType::audio;
    float plugSize = 8.0f;
    juce::Rectangle<int> lastBounds { 0, 0, 10000000, 10000000 };
    juce::Point<float> end1Point, end2Point;
    bool stretching = false;
    bool pathsBuilt = false;
    juce::Colour colour { 0xffffb300 };
    float antDirection = 1.0f;
    juce::OwnedArray<TAntOnALog> ants;
    juce::Path drawnPath;
    juce::Path shadingPath;
    float pathLength = 0.0f;
    juce::Path restPath;
    juce::Path shadowPath;
    bool avoiding = false;
    bool avoidToRight = false;
    int holdFrames = 0;
    juce::Point<float> controlPoint, targetControlPoint, restControlPoint, nearestPoint;
    float sagFactor = 1.0f;
    /** Set while a label's text editor lies over the cable: the layers do not draw it. */
    bool hidden = false;
    jmethodID highValueMethod = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cable)

private:
    ZephrinJack* findJack (unsigned int id, juce::WeakReference<ZephrinJack>& cache, bool refresh);
    CableSettings settings() const;
    bool rackDragRuns() const;
    bool hideForDrag() const;
    const juce::Drawable* plugDrawing() const;
    static juce::Rectangle<int> roundedPathBounds (const juce::Path& path);
    /** The drawn path's rounded bounds grown by the whole plug size. */
    juce::Rectangle<int> bodyBounds() const;
    void buildShadowPath();
    void updatePlugSize (ZephrinJack* end1, ZephrinJack* end2);
    void buildDrawnPaths (bool shading);
    void invalidateOnManager (juce::Rectangle<int> area);

    juce::WeakReference<ZephrinJack> jack1Ref, jack2Ref;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cable)
};
