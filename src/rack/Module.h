#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

struct ZephrinObjects;
class Cabinet;
class CabinetMgr;
class ZephrinJack;
class ZephrinMultiJack;
class ModuleNoteTape;

/** The native panel of one module instance in the rack, and the base of every module panel.
    It lives in one cabinet, is listed in the rack manager's registry for its whole life and
    listens to the mouse events of all its widgets. */
class Module : public ModulePanel,
               public juce::FileDragAndDropTarget
{
public:
    /** Background art read from the module's skin. */
    struct ModArtStuff
    {
        int backType = 2;  // 0 tiled image, 1 image, 2 plain colour
        StateImage back;
        juce::Colour backColour { 0xff696969 };
        StateImage left;
        StateImage right;
        int edgeType[2] { 3, 3 };
        juce::Colour edgeColour[2] { juce::Colour (0xff555555), juce::Colour (0xff555555) };
        float edgeOpacity[2] { 1.0f, 1.0f };
        int edgeWidth[2] { 0, 0 };
        bool edgeOverlaps[2] { false, false };
    };

    /** Resource kind to its pairs (name to id text, or id text to name). */
    using ResourceTable = std::map<juce::String, juce::StringPairArray>;

    /** An empty panel of that size, registered with the rack manager. */
    Module (ZephrinObjects* objects, int width, int height);

    /** A panel of the source's size with copies of its resource lookup tables; nothing else is copied. */
    explicit Module (Module* source);

    ~Module() override;

    virtual void CopyExtraStuff (Module* source, bool undoable);
    juce::String WantsSkinType() override                        { return "module"; }
    /** Gives every randomizable widget a random value, as one undo transaction. */
    virtual void RandomizeModule();
    /** Puts every widget that has a default back to it, as one undo transaction. */
    virtual void ResetModule();
    virtual bool UsesEntireCabinet()                             { return false; }
    virtual bool CanBeDeletedByUser()                            { return true; }
    virtual int getMinWidth()                                    { return getWidth(); }
    virtual bool CanBeBypassed()                                 { return false; }
    virtual void Bypass (bool, bool)                             {}
    virtual bool ControllerMappingsSavedWithAppPreferences (ZephrinComponent*) { return false; }
    virtual bool CanBeMoved()                                    { return true; }
    virtual void SetDefaultSetup()                               {}
    bool ShouldSaveToPresetTree() override                       { return true; }
    void LoadFromPresetTree (const juce::ValueTree& node) override;
    void SaveToPresetTree (juce::ValueTree& node) override;
    virtual bool ShouldDoUndoRedoForControls()                   { return true; }
    virtual void RegisterFileTypes (juce::String types);
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    virtual bool IsBuiltInModule()                               { return false; }
    virtual bool IsAllowedToSaveLoadVariations()                 { return true; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void moved() override;

    //==============================================================================
    // Mouse, skin, help and context menu. The panel hears its widgets' mouse events too; most
    // gestures count only on the panel itself.

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Reads the background art of the skin's "background" section. */
    void OnLoadSkin (SkinObj& skin) override;

    /** Opens the module's help page, else its product page, through the desktop's opener. */
    virtual void DoHelp();

    /** Moves the mouse zone to where the event's press (or the pointer) is. */
    void UpdateModuleForMouseLocation (const juce::MouseEvent& e);

    /** The dragging hand over the drag strip, else the module's cursor, on the panel and its widgets. */
    void SetMouseBasedOnLocation();

    /** Shows the module's menu at the point (panel coordinates) and carries out the choice;
        returns when the menu has closed. */
    void ShowContextMenu (juce::Point<int> position);

    /** The module menu's item ids; the command items carry the rack commands' ids. */
    enum MenuItemID
    {
        modulePresetMenuItem = 1,
        duplicateItem = 4,
        resetControlsItem = 7,
        bypassItem = 9,
        enableVariationsItem = 10,
        disconnectCablesItem = 11,
        alignModulesMenuItem = 14,
        moduleHelpItem = 17,
        aboutItem = 18,
        alignLeftItem = 20,
        alignRightItem = 21,
        autoAlignLeftItem = 22,
        savePresetAsItem = 1000,
        managePresetsItem = 1001,
        firstPresetItem = 1003,
        removeSelectedModulesCommand = 0x8002,
        addLabelCommand = 0x8003,
        randomizeModuleCommand = 0x8004
    };

    void AddZephrinComponent (ZephrinComponent* widget) override;
    void RemoveZephrinComponent (ZephrinComponent* widget) override;
    ZephrinComponent* GetZephrinComponentByName (juce::String text);
    ZephrinComponent* GetZephrinComponentByDisplayName (juce::String text);
    void RegisterJack (ZephrinJack* jack) override;
    void UnregisterJack (ZephrinJack* jack) override;
    void SetCursor (juce::MouseCursor& newCursor);

    /** The cabinet a drag started from while the module is dragged, else the owning cabinet. */
    Cabinet* GetCabinet();

    void UpdateCablesAfterMove (bool flag);

    /** Remembers where the panel is, or where its running slide ends. */
    void SetOriginalPosition();

    /** Fills both resource tables from a module file's "resourceLookup" child; true when any entry was read. */
    bool LoadResourceLookup (const juce::ValueTree& lookup);

    /** A new note tape at the position, kept inside the panel. With undo it takes the rack's
        note style, is recorded as "Add Label" and, when asked, opens its editor. */
    ModuleNoteTape* AddModuleNote (juce::String text, juce::Point<int> position, bool withUndo, bool showEditor);

    /** Deletes one of the module's tapes; with undo as "Remove Label". */
    void RemoveModuleNote (ModuleNoteTape* tape, bool withUndo);

    /** Deletes every tape; with undo as one "Remove Labels" step. */
    void RemoveAllModuleNotes (bool withUndo);

    /** The module's tape with that id, or null. */
    ModuleNoteTape* FindModuleNote (int tapeID) const;

    /** Deletes the tape with that id, if the module has it; no undo. */
    void DeleteModuleNote (int tapeID);

    juce::Array<ZephrinComponent*> ListedWidgets() override;
    juce::Uuid GetRezID (juce::String name, juce::String kind) override;
    bool IsLoadingModulePreset() const override  { return loadingModulePreset; }

    int dragAreaHeight = 25;
    ModArtStuff art;
    juce::Array<juce::WeakReference<ZephrinComponent>> components;
    ResourceTable resourceIDs;
    ResourceTable resourceNames;
    juce::Array<ZephrinJack*> jacks;
    juce::Array<ZephrinMultiJack*> multiJacks;
    juce::String fileTypes;
    bool variationsAffectThisModule = true;
    bool bypassed = false;
    bool hasApiLevel = false;
    int apiLevel = -1;
    bool handlesKeyPresses = false;
    Cabinet* cabinet = nullptr;
    bool selected = false;
    bool dragging = false;
    Cabinet* dragCabinet = nullptr;
    juce::Point<int> originalPosition;
    int mouseZone = 0;
    juce::Uuid uuid;
    bool filesOver = false;
    bool loadingModulePreset = false;
    juce::MouseCursor cursor;
    /** The note tapes on the panel, in the order they are saved. */
    juce::OwnedArray<ModuleNoteTape> noteTapes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Module)

private:
    /** The chosen entry of the module menu; presets are the names the menu listed. */
    void performMenuChoice (int result, const juce::StringArray& presets);

    /** Deletes the cables on the module's jacks, each as an undo record. */
    void disconnectCables();

    /** The main interface the module sits in, else the rack: where the info box shows. */
    juce::Component* aboutBoxParent (CabinetMgr& rack);

    /** Reveals this package's module presets, or their folder, in the file manager. */
    void revealModulePresets (const juce::String& packageName);

protected:
    /** Makes the tapes those of the node: tapes that match a stored one are kept with their ids,
        the others deleted, and the missing ones made, in the stored order. */
    void restoreModuleNotes (const juce::ValueTree& notes);

    /** Adds the child "Module_Notes" with one "note" + index child per tape; none without tapes. */
    void saveModuleNotes (juce::ValueTree& node);

private:
    void initialise();

    void recordTapeRemoval (ModuleNoteTape& tape);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Module)
};
