#pragma once

#include "rack/CabContentHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ZephrinObjects;
class CabinetMgr;

/** Shows the rack in a scrolling view and zooms it between 30 and 150 percent. Every zoom change
    is stored as "DefaultZoom" and broadcast as "Zoom_Change". Message thread only. */
class CabinetMgrViewport : public juce::Viewport,
                           public juce::KeyListener,
                           public juce::Timer,
                           public juce::ActionBroadcaster
{
public:
    enum TZoomType
    {
        kFit = 0,
        kFitHorizontal = 1,
        kFitVertical = 2,
        kNormal = 3
    };

    static constexpr int kMinZoom = 30;
    static constexpr int kMaxZoom = 150;
    static constexpr int kZoomStep = 10;

    /** Menu and command ids of the zoom entries; a level entry's id is its percent + 1. */
    static constexpr int kCmdFit = 0x7008;
    static constexpr int kCmdFitHorizontal = 0x7009;
    static constexpr int kCmdFitVertical = 0x700A;
    static constexpr int kCmdNormal = 0x700B;

    /** The thirteen levels of the zoom menu. */
    static const juce::Array<int>& ZoomLevels();

    CabinetMgrViewport (CabinetMgr* rack, ZephrinObjects* objects);
    ~CabinetMgrViewport() override;

    /** Scales the rack, keeping the rack point under the anchor (viewport coordinates) in place. */
    void ZoomBy (float scale, juce::Point<int> anchor);

    /** A fit mode or normal size. */
    void SetZoomByType (int type);

    /** Shows the zoom menu at the screen point and applies the choice. */
    void DoZoomMenu (juce::Point<int> screenPoint, juce::Component* component);

    /** The menu the zoom menu shows; ticked is the current level. */
    juce::PopupMenu BuildZoomMenu() const;

    /** Applies a zoom-menu or command result. */
    void ApplyZoomMenuResult (int result);

    /** The rack's current scale: the mean of its transform's diagonal, 1 without one. */
    float CurrentScale() const;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void timerCallback() override;

    CabinetMgr* rackManager = nullptr;
    CabContentHolder contentHolder;
    int zoomPercent = 100;
    juce::Point<int> zoomAnchor;
    ZephrinObjects* objects = nullptr;

    /** Set by the main interface: the component its menus open in, and the shortcut text of a
        command (empty when it has none). */
    juce::Component* menuParent = nullptr;
    std::function<juce::String (int commandId)> shortcutText;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabinetMgrViewport)

private:
    /** Clamps, stores as "DefaultZoom" and zooms around the anchor. */
    void setZoomPercent (int percent, juce::Point<int> anchor);
    static void storeZoom (int percent);
    bool isInsideModuleViewport (juce::Component* source) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetMgrViewport)
};
