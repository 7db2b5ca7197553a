#pragma once

#include "core/CableType.h"
#include "routing/DragCableDrawer.h"
#include "settings/CableSettings.h"
#include "ui/foundation/StateImage.h"
#include "widgets/CableHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

struct ZephrinObjects;
class Cabinet;
class CabinetMgr;
class Cable;
class CableMgrCableDrawer;
class CableMgrSignalDrawer;
class JavaModule;
class Module;
class ZephrinJack;
class ZephrinMultiJack;

/** The transparent overlay over the whole rack that owns the cables, the registry of jacks, the
    cable layers with the artwork they draw with, and the timers that move cables and signal dots.
    Message thread. */
class CableMgr : public juce::Component,
                 public juce::MultiTimer,
                 public CableHost
{
public:
    CableMgr (ZephrinObjects* objects, CabinetMgr* rack);
    ~CableMgr() override;

    /** Adds a jack to the registry unless it is there. */
    void RegisterJack (ZephrinJack* jack);

    /** Removes a jack from the registry; a jack that is not there is ignored. */
    void UnregisterJack (ZephrinJack* jack);

    /** The first registered jack with that id, or null. */
    ZephrinJack* GetJack (unsigned int id) const;

    /** The cable with that id, or null. */
    Cable* GetCable (unsigned int id) const;

    /** Every cable whose bounds meet the area, given in this layer's coordinates. */
    juce::Array<juce::WeakReference<Cable>> GetCablesInRect (juce::Rectangle<int> area) const;

    /** Creates an unconnected cable whose Java twin is of that kind. */
    Cable* AddCable (CableType kind);

    /** Creates a cable between two registered jacks of partner types, optionally as an undo step;
        null, creating nothing, when either jack is missing or the pair is refused. */
    Cable* AddAndConnectCable (unsigned int id1, unsigned int id2, bool undoable, const juce::Colour* colour);

    /** Disconnects and deletes one cable; false when no cable has that id. */
    bool DeleteCable (unsigned int cableID, bool undoable);

    /** Disconnects and deletes every cable, without undo. */
    void DeleteAll();

    /** Deletes every cable that ends on one of the module's jacks. */
    void DeleteCablesOf (const juce::Array<ZephrinJack*>& moduleJacks, bool undoable);

    /** Copies, as undo steps, the cables inside source onto the module copies; with outside also
        those from source to other cabinets. copies maps each module of source to its copy. */
    void CopyCables (Cabinet* source, const std::map<Module*, Module*>& copies, bool outside);

    /** Re-reads cable end points after jacks moved; with onlySelected only cables at selected modules. */
    void UpdateOtherCablesIfNecessary (bool onlySelected, bool flag);

    /** The colour of a new cable. */
    juce::Colour CableColor();

    /** The settings' cable group while an instance holds the settings, else the local copy. */
    CableSettings GetCableSettings() const;

    /** Sets the signal-dot intensity (clamped to 0..1; stored as "Antensity" when store is set)
        and from it whether dots run, their speed and the interval between new ones; starts or
        stops the dot timers. A running spawn timer takes the new interval at its next tick. */
    void UpdateAntensity (double intensity, bool store);

    /** Re-applies the cable settings: the stored intensity, the thickness within 0.1..1, every path. */
    void OnPrefsChanged();

    /** Sets the thickness setting within 0.1..1 and rebuilds every cable. */
    void SetCableThicknessModifer (double thickness);

    /** Marks a cable's area for repaint on the layer that draws it, at most a cabinet wide. */
    void InvalidateCable (Cable* cable, juce::Rectangle<int> area);

    /** Prepares (on) or ends a module or cabinet drag; image, when given, is shown on the main layer. */
    void SetDragMode (bool on, juce::Component* image);

    /** Repaints every layer, the buffered main layer's image included; a repaint of the overlay
        alone would show that image as it was. */
    void RepaintLayers();

    /** Buffers the main cable layer to an image, unless the scale rule forbids it, or stops doing so. */
    void EnableCableDrawingCacheMode (bool on);

    /** The rack zoom times the main display's scale is at most 1: the main layer may be buffered. */
    bool CacheModeAllowed() const;

    /** The cable moves with the running module or cabinet drag. */
    bool MovesWithDrag (Cable& cable) const;

    /** The plug drawing of a cable kind, or null. */
    const juce::Drawable* PlugDrawingOf (CableType kind) const;

    /** A drawing's view box size in whole pixels. */
    static juce::Point<int> DrawingSize (const juce::Drawable& drawing);

    /** Appends one "cable_N" child per cable, filtered to a cabinet or a module when given. */
    void SaveToPresetTree (juce::ValueTree& node, Cabinet* cabinet, JavaModule* module);

    /** Reconnects the cables of a node; module ids go through the map when given. */
    void LoadFromPresetTree (const juce::ValueTree& node, const juce::StringPairArray* idMap, bool undoable);

    /** The sub-jack at index of the named multi-jack on the module with that Uuid text; the
        multi-jack grows to the index when the index is at most growLimit. */
    ZephrinJack* FindSubJack (const juce::String& moduleUuid, const juce::String& multiJackName, int index, int growLimit,
                              juce::String& problem);

    /** The Uuid text of the jack's module, its name and its index in its multi-jack (-1 when none). */
    static void DescribeJack (ZephrinJack* jack, juce::String& moduleUuid, juce::String& name, int& index);

    //==============================================================================
    // Patching by mouse.

    void OnCableDrag_Start (ZephrinJack* jack, juce::Point<float> point, bool all) override;
    void OnCableDrag_Continue (juce::Point<float> point, const juce::MouseEvent& event) override;
    void OnCableDrag_End (juce::Point<float> point) override;

    /** Ends a cable drag without dropping: the patch it belongs to is going. Nothing without one. */
    void CancelCableDrag();

    /** Lights the multi-jacks a dragged end or a quick-connect partner may reach by disabling the
        others (on), or enables again those it disabled (off). */
    void UpdateJacksForDrag (bool on, ZephrinJack* jack);

    bool IsQuickConnectMode() const override             { return quickConnectMode; }
    void SetQuickConnectMode (bool on) override;
    void OnQuickConnectJack (ZephrinJack* jack) override;
    void OnQuickConnectJack (ZephrinMultiJack* multiJack) override;
    void SetHoverJack (unsigned int jackId) override;
    void HandleMouseMoveCableLogic (const juce::MouseEvent& event) override;
    void RecolourCables (const juce::Array<unsigned int>& cableIds, juce::Colour colour) override;
    void DisconnectCables (const juce::Array<unsigned int>& cableIds, const juce::String& stepName) override;
    void SetNewCableColour (juce::Colour colour, bool random) override;
    bool PlatterAnimationsOn() const override            { return GetCableSettings().bDoJackPlatterAnimations; }

    /** The jack a dragged end at the point would reach, or null; with drop, a multi-jack with an
        open platter takes nothing and one without a free sub-jack sounds the alert and opens.
        lookedAt gets the multi-jack under the point, if any. */
    ZephrinJack* FindTargetJack (juce::Point<float> point, bool drop, ZephrinMultiJack** lookedAt = nullptr);

    /** The partner type of a jack type: an input's output and back; 2 for unknown types. */
    static int PartnerType (int jackType)                { return jackType >= 0 && jackType <= 5 ? jackType ^ 1 : 2; }

    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

    /** Timer 0 steps the dots of the module under the mouse, timer 1 adds dots to the emphasised
        cables, timer 2 is the frame of cable motion. They run only while there are cables. */
    void timerCallback (int timerID) override;

    // CableHost
    void registerJack (ZephrinJack* jack) override     { RegisterJack (jack); }
    void unregisterJack (ZephrinJack* jack) override   { UnregisterJack (jack); }
    jobject cableTwin (unsigned int cableId) const override;
    bool hasCable (unsigned int cableId) const override { return GetCable (cableId) != nullptr; }
    void paintPlug (juce::Graphics& g, unsigned int cableId, const ZephrinJack& jack, juce::Component& target) override;
    juce::Component* cableLayer() override              { return this; }
    bool multiJacksAutoSize() const override            { return multiJacksAutoSizeOn; }
    void recordSubJackChange (int kind, ZephrinJack& jack) override;
    void invalidateCable (unsigned int cableId) override;
    void refreshCable (unsigned int cableId) override;
    ZephrinJack* partnerJackOf (unsigned int cableId, const ZephrinJack& jack) override;

    /** How far beyond a stored cable count a preset may grow a multi-jack. */
    static constexpr int maxPresetGrowth = 7;

    /** A dragged end this close to a compatible jack's centre is drawn at the centre. */
    static constexpr float snapReach = 10.0f;

    /** The mouse must move further than this from its press before incompatible jacks dim. */
    static constexpr int dimDistance = 10;

    /** A cable whose path passes nearer the mouse than this steps aside. */
    static constexpr int avoidDistance = 20;

    /** The layer of the dragged cables lies above every other layer of the overlay. */
    static constexpr int dragLayerZOrder = 300;

    /** The least perceived brightness of a random cable colour. */
    static constexpr float minimumCableBrightness = 0.7f;

    enum TimerIds
    {
        signalStepTimer = 0,
        signalSpawnTimer = 1,
        frameTimer = 2
    };

    ZephrinObjects* objects = nullptr;
    CabinetMgr* cabinetMgr = nullptr;
    float transparencyLevel = 0.3f;
    bool randomCableColor = true;
    juce::Colour cableColor { 0xffffb300 };
    juce::OwnedArray<Cable> cables;
    juce::Array<ZephrinJack*> jacks;
    bool multiJacksAutoSizeOn = true;
    bool cablesShown = true;
    unsigned int hoverJackId = 0;
    unsigned int moduleUnderMouseId = 0;
    CableSettings localCableSettings;
    juce::WeakReference<Cable> draggedCable;
    std::unique_ptr<CableMgrSignalDrawer> signalDrawer;
    std::unique_ptr<CableMgrCableDrawer> cableDrawer;
    std::unique_ptr<CableMgrCableDrawer> dragModeDrawer;
    DragCableDrawer dragCableDrawer;
    // Held in the SVG cache while this manager lives: every other instance's plugs reuse them.
    juce::DrawableComposite* plugDrawable21 = nullptr;
    juce::DrawableComposite* plugDrawable49 = nullptr;
    juce::DrawableComposite* plugDrawable25 = nullptr;
    juce::Image cableTextureImage;
    bool antTimerRestartPending = false;
    StateImage signalDotImage;
    int signalTimerPeriodMs = 150;
    int framePeriodMs = 20;
    juce::WeakReference<ZephrinJack> anchorJack;
    bool draggingNewCable = false;
    bool jacksLitForDrag = false;
    juce::Point<float> dragStartPoint;
    juce::WeakReference<ZephrinMultiJack> multiJackUnderDrag;
    bool quickConnectMode = false;
    int quickFirstType = 6;
    juce::WeakReference<ZephrinJack> quickFirstJack;
    juce::WeakReference<ZephrinMultiJack> quickFirstMultiJack;
    /** The main interface's "Zoom Percent", which it does not keep yet. */
    int zoomPercent = 100;

private:
    /** Runs the timers while there are cables (the dot timers while dots run) and stops them all
        when there are none. */
    void updateTimers();

    /** Frees the end of the cable at the jack; the end that stays moves to the other slot. */
    ZephrinJack* pickUp (Cable& cable, ZephrinJack& jack);

    /** A dropped cable that reached nothing: a new one goes silently, a picked-up one as a step. */
    void dropOnNothing (Cable& cable, unsigned int last1, unsigned int last2);

    /** The common end of a cable drag: jacks lit again, the drag layer gone. */
    void finishCableDrag();

    /** Attaches the cable to the jacks again when its ends differ from them. */
    static void putBack (Cable& cable, unsigned int id1, unsigned int id2);

    /** The sound of a refused gesture, and the platter of each multi-jack that had nothing to give. */
    static void refuse (std::initializer_list<ZephrinMultiJack*> multiJacks);

    /** The jack itself when free, else the next empty sub-jack of its multi-jack. */
    static ZephrinJack* freeJackAt (ZephrinJack* jack);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgr)
};
