#pragma once

#include "rack/CabinetBackground.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
struct TCatItem;
class Module;
class DragModContainer;
class JavaModule;

/** One full-width row of the rack. It owns the modules that sit side by side in it, keeps them
    sorted by x, draws the case around them and writes and reads its part of a preset. All of it
    runs on the message thread. */
class Cabinet : public juce::Component,
                public ZephrinComponent
{
public:
    enum TMoveDir
    {
        left = 0,
        right = 1
    };

    /** An empty cabinet of that width, twice the rail height plus 360 pixels high. */
    Cabinet (ZephrinObjects* objects, int width);

    /** An empty cabinet with the source's context, width and auto-align flag. */
    explicit Cabinet (Cabinet* source);

    ~Cabinet() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void Destroy() override;
    bool ShouldSaveToPresetTree() override   { return saveToPreset; }
    virtual void LoadFromPresetTree (const juce::ValueTree& node, juce::StringPairArray* idMap, bool undoable);
    void LoadFromPresetTree (const juce::ValueTree& node) override;
    void SaveToPresetTree (juce::ValueTree& node) override;
    virtual bool CanLoadModule (const TCatItem& item) const;

    /** Creates one module from its preset node; null when it could not be made. */
    Module* LoadModuleFromPresetTree (const juce::ValueTree& node, juce::String type, juce::String id, int x, bool undoable);

    Module* GetModuleByUniqueID (juce::String uuidText);

    /** Puts a module into the cabinet: at (x, 0) when keepPosition is set and x is not negative,
        else at a free place near x, moving neighbours aside. */
    bool Add (Module* module, juce::Point<int> where, bool keepPosition);

    /** The same for a new module, which the cabinet takes; the module, now the cabinet's. */
    template <typename ModuleType>
    ModuleType* Add (std::unique_ptr<ModuleType> module, juce::Point<int> where, bool keepPosition)
    {
        auto* added = module.get();

        if (added != nullptr && Add (static_cast<Module*> (added), where, keepPosition))
            module.release();  // the modules array owns it now

        return added;
    }

    /** Takes a module out; with undoable the removal is one undo step that deletes it. */
    void Remove (Module* module, bool deleteIt, bool undoable);

    int getNumModules() const;
    Module* getModule (int index) const;
    int indexOfModule (Module* module) const;

    //==============================================================================
    // Layout and dragging, in the coordinates of the background (the module area).

    /** Slides the module to the rectangle and remembers the target as its rest position. */
    void AnimateTo (Module* module, juce::Rectangle<int> target, bool flag);

    /** Stops the module's slide and puts it at (max (x, 0), 0) at once. */
    static void MoveModuleToPosition (Module* module, int x);

    /** Slides modules first..last (last -1: the last module) back to their rest positions. */
    int ResetModules (bool checkTargets, int first, int last);

    void UpdateOriginalLocations();
    int IntersectsWithModule (juce::Rectangle<int> r, bool useRest) const;
    juce::Array<Module*> GetModulesInBounds (juce::Rectangle<int> r, bool useRest) const;
    int SpaceAvailableInDirection (int index, TMoveDir direction, bool useRest) const;
    int PositionNewModule (Module* module, juce::Point<int> where);
    void AlignModules (TMoveDir direction, bool newTransaction);
    int GetMinWidth (bool skipDragged) const;
    void SetWidth (int width);
    int OnModuleDrag4 (juce::Rectangle<int> group, juce::Point<int> pointer);
    void SetModLocationsForDropDest (int x, DragModContainer* container);

    void SetCaseSkin (juce::String skinName);

    //==============================================================================
    // Mouse and context menu. A click selects the cabinet, a drag on the left side strip moves
    // it, a drag over the empty area draws the selection rectangle, a popup click opens the menu.

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Shows the cabinet's menu at the point (cabinet coordinates) and carries out the choice;
        returns when the menu has closed. */
    void ShowContextMenu (juce::Point<int> position);

    /** The cabinet menu's item ids. */
    enum MenuItemID
    {
        addModuleMenuItem = 1,
        addEmptyCabinetItem = 2,
        saveCabinetItem = 3,
        duplicateCabinetItem = 4,
        duplicateWithCablesItem = 5,
        removeCabinetItem = 7,
        alignModulesItem = 9,
        selectModulesInCabinetItem = 10,
        selectAllModulesItem = 11,
        alignLeftItem = 13,
        alignRightItem = 14,
        autoAlignLeftItem = 15,
        addModuleItemBase = 1000
    };

    juce::OwnedArray<Module, juce::CriticalSection> modules;
    CabinetBackground background { this };
    juce::Rectangle<int> dragCacheRect;
    juce::Point<int> dragCachePoint;
    int dropX = 0;
    bool selected = false;
    bool draggingCabinet = false;
    bool selectingByRect = false;
    bool selectionRectShown = false;
    bool showDropRects = false;
    bool acceptsUserModules = true;
    bool isUserCabinet = true;
    juce::Image leftImage, rightImage, leftSelectedImage, rightSelectedImage;
    int leftWidth = 0;
    int rightWidth = 0;
    int railHeight = 1;
    bool saveToPreset = true;
    bool removable = true;
    DragModContainer* dropContainer = nullptr;
    juce::Array<juce::Rectangle<int>> dropRects;
    bool autoAlign = false;

    /** What a placeholder needs to stand in for the module: its jacks, class and size. */
    static juce::ValueTree MissingInfoOf (JavaModule& module);

    /** A placeholder made from a module node as the cabinet writes it, at x; null when its
        "missingInfo" is unusable. */
    Module* AddMissingModule (const juce::ValueTree& node, int x, bool owned);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cabinet)

private:
    void initialise (int width);

    /** The placeholder for a module whose class cannot be loaded, at x; null when its saved
        information is unusable. */
    Module* addPlaceholder (const juce::ValueTree& node, juce::ValueTree missingInfo, const juce::String& id, int x, bool owned);
    void placeNearby (Module* module, int x);
    juce::Rectangle<int> restBounds (Module* module) const;
    juce::Rectangle<int> boundsFor (Module* module, bool useRest) const;
    static void slideTo (Module* module, juce::Rectangle<int> target);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cabinet)
};
