#pragma once

#include "rack/DragCabinetContainer.h"
#include "rack/DragModContainer.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ControlRack.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
struct TCatItem;
class Cabinet;
class Module;
class JavaModule;
class BusManager;
class CableMgr;
class ColorComponent;
class ControlMappingManager;
class ModulePosition;
class CabinetPosition;
class ZephrinComponent;
class IOModule;
class PerformPanelModule;
class SnapshotHost;
class SnapshotManager;
class RemoteControlManager;
class ZephrinToolTipManager;
class AboutModuleBox;
class SaveCabinetWindow;
class CartWindow;
class MTK;
class ZM_MidiMessageListener;

/** The rack of one plug-in instance: the cabinets stacked from the top, the registry and selection
    of the modules, and the owner of the instance's undo manager and per-instance managers.
    Everything here runs on the message thread. */
class CabinetMgr : public juce::Viewport,
                   public juce::AsyncUpdater,
                   public juce::ActionBroadcaster,
                   public ControlRack,
                   public SafeDialogListener,
                   public juce::DragAndDropTarget,
                   public juce::Timer,
                   public juce::ApplicationCommandTarget,
                   public juce::ActionListener
{
public:
    /** With addDefaultObjects the two built-in cabinets are made at once. */
    CabinetMgr (ZephrinObjects* objects, bool addDefaultObjects);
    ~CabinetMgr() override;

    virtual std::unique_ptr<Cabinet> CreateNewCabinet (ZephrinObjects* context, int width);

    //==============================================================================
    // Whole cabinets; each leaves the undo transaction to its caller.

    /** A new empty cabinet inserted at the index (-1 or past the end appends), selected alone. */
    Cabinet* Add (int index, bool undoable);

    /** Inserts an existing, detached cabinet; the rack takes ownership. */
    void Add (Cabinet* cabinet, int index, bool undoable);

    /** The same for a new cabinet; the cabinet, now the rack's. */
    Cabinet* Add (std::unique_ptr<Cabinet> cabinet, int index, bool undoable);

    void Remove (Cabinet* cabinet, bool deleteIt, bool undoable);
    Cabinet* Duplicate (Cabinet* source, bool innerCables, bool outsideCables);
    Cabinet* GetCabinet (unsigned int id);
    void DeleteAll (bool keepBuiltInCabinets);
    void Reset();
    void AddDefaultObjects();

    /** Places the perform panel's cabinet in the rack or takes it out (deselected first), then
        lays the rack out again; only the layout when the rack has no perform panel. */
    void ShowPerformModule (bool show);

    /** Gives every knob of every module in the rack the slider style; a knob that changes repaints. */
    void SetAllKnobsToStyle (juce::Slider::SliderStyle style);

    /** Whether the perform panel's cabinet is placed in the rack; false without a perform panel. */
    bool IsPerformModuleShown();
    void UpdateCabinetSizes (bool atLeastDefaultWidth);
    int MinCabinetWidth (bool atLeastDefaultWidth);
    int CabinetWidthSize();
    void SetCaseSkin (juce::String name);
    static juce::StringArray GetCaseTypes();

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Modules: placement, lookup and selection.

    /** Adds a catalog module to the cabinet through an undoable addition. */
    void AddModule (const TCatItem& item, unsigned int cabinetID, bool selectIt, bool openTransaction);

    /** Adds the catalog module with that product id to the available cabinet as one undo step. */
    void AddModule (juce::String productID);

    /** The first selected cabinet that takes user modules, else the first such cabinet, else a new one. */
    Cabinet* GetAvailableCabinet();

    int NumModules (bool allCabinets);

    /** Counts through the cabinets in rack order and, within a cabinet, from its last module to its first. */
    Module* GetModuleByIndex (int index);

    /** Both take registryLock, which module services on Java threads hold while they use a module. */
    void RegisterModule (Module* module);
    void UnregisterModule (Module* module);
    void SelectModule (unsigned int moduleID, bool select, bool exclusive);
    void SelectCabinet (unsigned int cabinetID, bool select, bool unselectOtherCabinets, bool unselectModules);
    void SelectAllModules (Cabinet* cabinet);
    void UnselectAll();
    Cabinet* GetSelectedCabinet (int position);
    void RemoveSelectedModules();
    JavaModule* DuplicateSelectedModules (bool undoable, bool selectCopies, Module* tracked, bool recordMoves);
    void FixModulesAfterLoad();

    /** Replaces every placeholder whose product's module file is now installed by the real
        module: same cabinet, place, Uuid, state, cables (by jack name) and mappings. Not undoable;
        does nothing during drags. */
    void SwapAnyMissingModules();

    /** Whether any cabinet holds a placeholder. */
    bool HasMissingModules();

    /** How long a swapped-in module takes to fade in. */
    static constexpr int kSwapFadeInMs = 1000;
    ZephrinComponent* GetZephrinComponent (unsigned int zephrinID);
    void ResetAllCachedImagesForAllControls();

    /** The first registered module whose Uuid text equals the text; undo records find modules this way. */
    Module* findModuleByUuid (const juce::String& uuidText);

    /** The first registered module with that component id; widgets made from Java find their module this way. */
    Module* findModuleByID (unsigned int id);

    void handleAsyncUpdate() override;

    /** Shows a message box, or a yes/no question, in the rack's message dialog and returns at
        once; the answer is reported under the dialog name. Message thread. */
    void DoMsgBox (juce::String name, juce::String title, juce::String message,
                   SafeMsgDialog::AlertIconType icon, bool question);

    /** The rack's message box, answered by the rack itself. */
    std::unique_ptr<SafeMsgDialog> messageDialog;
    void DoContextPopupMenu (ZephrinComponent& control, juce::Point<int> screenPos, bool learnOnly, bool valueOnly) override;
    void ShowPopupTip (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove) override;
    void PrepareForNewTip (ZephrinComponent* control) override;
    bool IsRemoteLearning() override;
    void LearnThisControl (ZephrinComponent* clicked) override;
    void PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control) override;
    void EditTip (ZephrinComponent& control) override;
    bool IsMappingLearning() override;
    bool SetLearnControl (ZephrinComponent* clicked, bool armOnce) override;
    void PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control) override;
    bool ShouldRecordControlUndo (ZephrinComponent& control) override;
    void BeginControlTransaction (const juce::String& name) override;
    void RecordControlUndo (ZephrinComponent& control, double oldValue, double newValue) override;
    void RecordControlPointUndo (ZephrinComponent& control, juce::Point<double> oldPoint, juce::Point<double> newPoint) override;
    void HostGesture (ZephrinComponent& control, bool begin) override;
    bool PushHostValue (ZephrinComponent& control, bool withGesture = false) override;

    /** Names the undo step that the user action about to run makes: begins a new transaction
        under that name. */
    void SetUndoStepName (juce::String name);

    //==============================================================================
    // Drags inside the rack, library drops, rubber band and auto-scroll.

    /** Takes module drags from the library of the same window whose module is installed. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override   { return true; }

    /** The auto-scroll step: while a button is down, the enclosing viewport scrolls towards the pointer. */
    void timerCallback() override;

    /** Starts or stops the drag timers for a cable drag. */
    void EnableAutoScroll (bool on);

    /** Positions in rack coordinates, except grabInModule (the grabbed module's). */
    void OnStartDrag_Module (Module* grabbed, juce::Point<int> grabInModule, juce::Point<int> grabInRack);
    void OnContinueDrag_Module (juce::Point<int> pointer);
    void OnEndDrag_Module (juce::Point<int> pointer);

    /** The cabinet that takes user modules and overlaps the rectangle most (rack coordinates);
        null when the rectangle aims below the last cabinet. */
    Cabinet* GetClosestCabinetForDrag (juce::Rectangle<int> r);

    /** r is in the cabinet's coordinates, or the rack's when cabinet is null. */
    void OnDragModuleToCabinetDestination (Cabinet* cabinet, juce::Rectangle<int> r, juce::Point<int> pointer);
    void AfterModuleDrag (bool recordMove);

    void OnStartDrag_Cabinet (Cabinet* grabbed, juce::Point<int> grabInCabinet, juce::Point<int> downInRack, const juce::MouseEvent& e);
    void OnContinueDrag_Cabinet (juce::Point<int> pointer, const juce::MouseEvent& e);
    void OnEndDrag_Cabinet (juce::Point<int> pointer, const juce::MouseEvent& e);
    void DrawSelectionRect (const juce::MouseEvent& e);
    void HideSelectionRect (const juce::MouseEvent& e);

    /** The rubber band of one mouse source, from the press to the pointer, both in rack coordinates. */
    void DrawSelectionRect (int sourceIndex, juce::Point<int> downInRack, juce::Point<int> nowInRack, juce::ModifierKeys mods);
    void HideSelectionRect (int sourceIndex);

    //==============================================================================
    // Saved cabinets.

    /** Writes the cabinet (with the cables inside it when asked) as a local product and lists it
        in the catalog. A refused name or a failed write keeps the old file and item and is told
        in the rack's message box; false then. */
    bool SaveCabinetToCatalog (Cabinet* cabinet, juce::String name, juce::String category, bool withCables);

    /** Appends the saved cabinet of the item's file as one undo step. */
    void AddCabinetFromCatalog (TCatItem& item);

    /** The file a saved cabinet of that name goes to, or none when the name cannot make a legal
        file name directly inside the "cabinets" folder. */
    static juce::File SavedCabinetFile (const juce::String& name);

    /** The picture of a saved cabinet: 100 pixels high, at the cabinet's least width. */
    juce::Image SavedCabinetPicture (Cabinet* cabinet);

    //==============================================================================
    // Commands, web messages and the rack's message dialog.

    /** The rack's commands, consecutive from 0x8000. */
    enum RackCommandID
    {
        addEmptyCabinet = 0x8000,
        selectAllModules,
        removeSelectedModules,
        addLabel,
        randomizeModule
    };

    /** Registers the commands with the interface's command manager and makes the rack its first target. */
    void RegisterCommands (juce::ApplicationCommandManager& manager);

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    /** "downloaded_file_" and a product id: a re-downloaded module replaces its instances. */
    void actionListenerCallback (const juce::String& message) override;

    /** Replaces every instance of the item's module by one of the item's file, keeping id, Uuid,
        place, selection, state and cables. Nothing is removed unless the file reads as a module
        file of that class; a module that still fails to load stays as a placeholder. Not undoable. */
    void SwapUpdatedModule (TCatItem& item);

    /** Asks for a line of text in the rack's message dialog; button 0 is "Cancel", button 1
        carries buttonText. The answer comes back under the dialog id. */
    void DoMsgBoxWithEdit (juce::String id, juce::String title, juce::String text,
                           SafeMsgDialog::AlertIconType icon, juce::var userData, juce::String buttonText);

    bool OnDialogClose (juce::String id) override;

    /** Saves the module preset named in the text-entry box; an empty name keeps the box open. */
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;

    /** Whether the rack's cabinets hold enough modules for "Select All Modules": the two built-in
        panels and at least one more. */
    bool CanSelectAllModules();

    /** Whether the file reads as a module file whose class is className. */
    static bool IsModuleFileOfClass (const juce::String& path, const juce::String& className);

    /** The menu id of a product: its leading decimal digits, 0 when it starts with none. */
    static int ProductMenuID (const juce::String& productID);

    /** The interface's own command target, set when it registers the rack's commands. */
    juce::ApplicationCommandTarget* nextCommandTarget = nullptr;

    /** The main interface's command manager the commands were registered with; null without one. */
    juce::ApplicationCommandManager* commandManager = nullptr;

    /** A menu entry for one of the rack's commands: with a main interface it shows the command's
        first mapped key, as the menus of this system print it; otherwise a plain entry. */
    juce::PopupMenu::Item CommandMenuItem (int itemID, juce::CommandID command, const juce::String& text, bool enabled) const;

    /** The module the last mouse button was released on (0 none), and where, in its coordinates. */
    unsigned int lastClickedModuleID = 0;
    juce::Point<int> lastClickPoint;

    //==============================================================================
    // The add-module menu, the cart, the keyboard window and the application properties.

    /** The owned, installed-or-not, non-local module products by category (favourites first);
        an item's id is its product id plus idBase. */
    static juce::PopupMenu CreateModulePopupMenu (int idBase);

    void AddToCart (TCatItem& item, bool sendToServer);
    void RemoveFromCart (TCatItem& item, bool sendToServer);

    /** Takes out what the user now owns or the catalog no longer holds; a cart left empty closes. */
    void RemoveOwnedProductsFromCart();

    void SaveAppProps (juce::PropertiesFile* file);
    void LoadAppProps (juce::PropertiesFile* file);

    /** Shows the keyboard window with listener as its MIDI receiver, or hides it and clears that. */
    void ShowMTK (bool show, ZM_MidiMessageListener* listener);

    std::unique_ptr<CartWindow> cartWindow;
    std::unique_ptr<MTK> mtk;

    /** The plug-in formats modules host, VST3 then LV2; made on first use, since LV2's loads
        every installed bundle when it is made. */
    juce::AudioPluginFormatManager& GetPluginFormatManager();
    std::unique_ptr<juce::AudioPluginFormatManager> pluginFormatManager;
    /** The editor window of the plug-in host that showed its editor last; the hosts keep it. */
    juce::Component::SafePointer<juce::DocumentWindow> currentPluginEditor;
    /** Product ids, separated by ",", waiting to be put into the cart on the message thread. */
    juce::String pendingCartIDs;
    bool cartRestorePending = false;
    bool showingCart = false;

    //==============================================================================
    ZephrinObjects* objects = nullptr;
    juce::UndoManager undoManager { 30000, 30 };
    /** Declared before the cabinets, so that multi-jacks leave their buses while it exists. */
    std::unique_ptr<BusManager> busManager;
    /** Declared before the cabinets, so that it outlives the remote controls of their modules. */
    std::unique_ptr<RemoteControlManager> remoteControlManager;
    /** The value bubbles of the rack's controls. */
    std::unique_ptr<ZephrinToolTipManager> toolTipManager;

    /** Performs the step and keeps it in undoManager's history; false when it failed. */
    bool PerformUndoable (std::unique_ptr<juce::UndoableAction> step);
    bool bSaveBusAssignments = true;
    juce::String undoStepName;
    bool undoStepNameSet = false;
    std::unique_ptr<CableMgr> cableMgr;
    juce::OwnedArray<Cabinet, juce::CriticalSection> cabinetList;
    juce::Array<Module*> registeredModules;
    /** Held by every change of registeredModules, and by readers off the message thread. */
    juce::CriticalSection registryLock;
    bool bDraggingCabinets = false;
    juce::Array<unsigned int> selectedCabinetIDs;
    int defaultCabinetWidth = 600;
    bool bCanDragCabinets = true;
    bool bCanSelectCabinets = true;
    bool bCanAddCabinetOnDrop = true;
    bool bDraggingModules = false;
    juce::Array<unsigned int> selectedModuleIDs;
    bool bShowNewCabinetRects = false;
    juce::Array<juce::Rectangle<int>> newCabinetRects;
    unsigned int ioCabinetID = 0;
    /** The built-in panels, made by AddDefaultObjects. */
    juce::WeakReference<IOModule> ioModule;
    juce::WeakReference<PerformPanelModule> performModule;
    /** Set while a modal file dialog of the rack is open: widgets then stay away from Java, module
        message boxes are refused, and so is a second module file dialog. */
    bool bModalDialogShowing = false;
    /** The main display's scale when the rack was made; fixed for the rack's life. */
    double mainDisplayScale = 1.0;
    int railHeight = 0;
    juce::String caseSkin;
    int contentHeight = 0;
    std::unique_ptr<ColorComponent> cabinetHolder;
    juce::Image topRailImage, bottomRailImage;
    std::unique_ptr<ControlMappingManager> controlMappingManager;
    bool bCabinetMenusEnabled = false;
    bool bFitToView = true;
    std::unique_ptr<ModulePosition> modulePositionRecord;
    std::unique_ptr<CabinetPosition> cabinetPositionRecord;
    bool imageResetPending = false;
    std::unique_ptr<SnapshotHost> snapshotHost;
    /** The rack's variations; its flags tell modules that a variation is recalled or captured. */
    std::unique_ptr<SnapshotManager> snapshotManager;
    /** The module info box, shown for one module at a time. It is built on first use: its text
        loads the fonts, which an instance that is never shown then never loads. */
    AboutModuleBox& GetAboutModuleBox();
    /** The box once something has used it, else null. */
    std::unique_ptr<AboutModuleBox> aboutModuleBox;
    /** The style new note tapes take: the one last chosen in a tape's menu; empty keeps the default. */
    juce::String moduleNoteStyle;
    /** Set by the main interface: opens a catalog item's store page. */
    std::function<void (TCatItem&)> showActionWindow;

    juce::Point<int> libraryDragSize;
    juce::WeakReference<juce::Component> libraryDropCabinet;
    DragModContainer dragModContainer;
    Cabinet* moduleDragTarget = nullptr;
    juce::Point<int> moduleDragGrab;
    juce::Point<int> lastModuleDragPoint;
    DragCabinetContainer dragCabinetContainer;
    juce::Point<int> cabinetDragGrab;
    /** The visible rubber band while one is drawn. */
    std::unique_ptr<ColorComponent> lassoComponent;
    juce::Array<Module*> lassoModules;
    int lassoMouseSource = -1;

    //==============================================================================
    // Cabinet and module menus.

    /** The save-cabinet dialog, made by the cabinet menu on first use. */
    std::unique_ptr<SaveCabinetWindow> saveCabinetDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabinetMgr)

private:
    /** The cabinet that holds the perform panel, placed or not; null without one. */
    Cabinet* performCabinet();

    static juce::Array<Module*> modulesOf (Cabinet& cabinet);
    void updateAllOriginalLocations();
    void startDragTimers();
    void stopDragTimers();
    bool hideCablesDuringDrag() const;
    void refreshCables (bool onlySelected, bool flag);
    juce::Rectangle<int> boundsInRack (juce::Component& c);
    Cabinet* referenceCabinet();
    juce::String libraryProductID (const SourceDetails& details, TCatItem& item);
    juce::Rectangle<int> libraryDragRect (juce::Point<int> pointer) const;
    static void giveUpDrop (Cabinet* cabinet, bool animate);
    static void clearDropState (Cabinet* cabinet);
    static void markDropTarget (Cabinet* cabinet, DragModContainer* container);
    void putDraggedModulesBack();
    /** Ends every gesture of the rack (module, cabinet and cable drags, the rubber band) without
        dropping anything, so that nothing of it outlives the patch. */
    void endAllDrags();
    /** The rack without the cabinet drag container, restacked. */
    void leaveCabinetDrag();
    void hideNewCabinetRects (bool wholeRack);
    int cabinetInsertionIndex (juce::Point<int> pointer, const juce::MouseEvent& e);
    juce::ValueTree savedCabinetTree (Cabinet* cabinet, bool withCables);
    /** Tells the user in the rack's message box that a save did not happen. */
    void saveFailed (const juce::String& dialogId, const juce::String& title, const juce::String& message);

    Module* moduleWithID (unsigned int id);
    /** Puts the products of pendingCartIDs into the cart, then shows it when it was showing. */
    void restorePendingCart();
    void makeMTK();
    void setCabinetSelected (Cabinet* cabinet, bool select);
    void setModuleSelected (Module* module, bool select);
    void updateLayoutAndCables();
    void unselectAllCabinets();
    void unselectAllModules();

    /** The common end of both Adds: the undo record when asked, a new layout, the selection. */
    void finishAddingCabinet (Cabinet* cabinet, bool undoable);

    /** Puts the shown cabinets one below the other from the top, calling afterPlacing (when
        given) on each as it is placed; returns the height they take. */
    int stackCabinets (const std::function<void (Cabinet&)>& afterPlacing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetMgr)
};
