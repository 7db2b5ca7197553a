#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "interface/CommandLinePassword.h"
#include "interface/ZephrinToolbarItemFactory.h"
#include "rack/ModifiedTooltipWindow.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/MessageThreadWake.h"
#include "interface/SoftwareUpdater.h"
#include "store/WebStatusNoticeWindow.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/SafeMsgDialog.h"

#include "store/CookieCrumb.h"
#include "store/TCatItem.h"

#include <atomic>
#include <functional>
#include <memory>

struct ZephrinObjects;
class BuyModuleDialog;
class BuyPresetDialog;
class CabinetMgr;
class ControlMappingManager;
class CabinetMgrViewport;
class PresetManager;
class TabbedPanel;
class ZephLibrary;
class CustomToolbarButton;
class CustomToolbarToggle;
class CustomToolbarColorPicker;
class ToolbarTempoControl;
class ZephrinPreferencePanel;
class AboutBox;
class NotificationDialog;

/** The interface's application command ids. */
enum TInterfaceCommand
{
    CMD_NEW_PRESET = 0x7000,
    CMD_NEW_PRESET_DISCARD = 0x7001,
    CMD_SAVE_PRESET_AS = 0x7002,
    CMD_SAVE_PRESET = 0x7003,
    CMD_UNDO = 0x7004,
    CMD_REDO = 0x7005,
    CMD_SHOW_PERFORM = 0x7006,
    CMD_SHOW_LIBRARY = 0x7007,
    CMD_ZOOM_TO_FIT = 0x7008,
    CMD_ZOOM_100 = 0x700B,
    CMD_ZOOM_IN = 0x700C,
    CMD_ZOOM_OUT = 0x700D,
    CMD_NEXT_PRESET = 0x700E,
    CMD_PREVIOUS_PRESET = 0x700F,
    CMD_QWERTY_KEYBOARD = 0x7010,
    CMD_HIGHLIGHT_SEARCH = 0x7011,
    CMD_SHOW_CABLES = 0x7012
};

/** The main component of an instance: it outlives the editors that show it, and it reads and
    writes the host state. */
class ZephrinInterface : public juce::Component,
                         public ZephrinWeb::TFocusedInterface,
                         public InWindowParent,
                         public SafeDialogListener,
                         public juce::ActionListener,
                         public juce::DragAndDropContainer,
                         public juce::DragAndDropTarget,
                         public juce::FileDragAndDropTarget,
                         public juce::ApplicationCommandTarget,
                         public juce::ChangeListener,
                         public juce::Button::Listener,
                         private juce::AsyncUpdater
{
public:
    /** Builds the instance's rack and preset manager when the context has none, the rack view,
        the side tabs and the toolbar, and applies the settings. Any thread: it holds the
        message-manager lock throughout. */
    ZephrinInterface (ZephrinObjects* context, juce::String version,
                      juce::AudioDeviceManager* deviceManager, juce::StringArray arguments);
    ~ZephrinInterface() override;

    /** The rack and preset manager this interface made, handed to whoever keeps the instance's
        teardown order; what is not taken is deleted with the interface. */
    std::unique_ptr<CabinetMgr> releaseMadeRack();
    std::unique_ptr<PresetManager> releaseMadePresetManager();

    /** Lays out the side panel, the resizer bar and the rack by "LibraryOnLeft". */
    void UpdateLibraryLocation();

    /** Shows or hides the side panel beside the rack. */
    void ShowLibraryPanel (bool show);

    /** Whether the side panel is placed in the interface. */
    bool IsLibraryShown() const;

    /** Applies the double-size mode of "HiDefMode". */
    void UpdateDefinition();

    /** The library browser of a side-tab type, or null. */
    ZephLibrary* GetLibraryTab (int type);

    /** The standalone program's arguments: a preset file to open, or "-user" with the store
        options. Passwords are never taken from arguments. */
    void OnCommandLine (const juce::StringArray& arguments);

    /** Clears the file of every preset pack whose file exists but is missing from the factory
        preset folder, so that the next download pass fetches it again; how many. */
    static int ClearPresetPacksMissingFromFactoryFolder (Catalog& catalog, const juce::File& factoryFolder);

    /** Where "-pass" takes the password from when the environment variable ZEPHRIN_PASSWORD
        gives none: standard input, read on a thread of its own. Replaceable for tests. */
    static CommandLinePassword::Source passwordSource;

    /** Whether the Java side started in this process; a run without it keeps nothing of its
        window. Replaceable for tests without a Java runtime. */
    static std::function<bool()> javaEngineStarted;

    /** Whether the first interface starts the store session (a stored log-in is checked, else
        the log-in window asks): always, unless the environment variable ZEPHRIN_NO_STORE_SESSION
        is set to something other than 0, which keeps a run (tests, machines without the store)
        off the store. */
    static bool joinsStoreSession();

    /** A stored window size fitted to the screen (when there is one) and the editor's limits. */
    static int clampedWindowSize (int stored, int screenSize, int minimum);

    /** The Java mixing threads that the settings ask for. */
    static int mixingThreadsFor (bool multipleThreads, int numThreads);

    /** The store session's values kept in the settings, laid over the client's current ones. */
    static ZephrinWeb::TZephWebVars webVarsFrom (const juce::PropertiesFile& file, ZephrinWeb::TZephWebVars current);

    /** Fills the toolbar with its default items and wires them to the interface. */
    void SetUpToolbar();

    /** The command's first default key as a tooltip suffix " (ctrl + S)", or empty. */
    juce::String shortcutSuffix (juce::CommandID command);

    /** Ctrl and the wheel over the interface's own area zoom the rack in steps of 10 %. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    juce::Toolbar toolbar;
    ZephrinToolbarItemFactory toolbarFactory;
    juce::StretchableLayoutManager layoutManager;
    juce::StretchableLayoutResizerBar resizerBar { &layoutManager, 1, true };
    std::unique_ptr<TabbedPanel> tabbedPanel;
    /** The web status strip along the bottom; the rack makes room for it while it shows. */
    std::unique_ptr<WebStatusNoticeWindow> webStatusWindow;

    juce::Component::SafePointer<CustomToolbarButton> undoButton, redoButton, saveButton, zoomButton;
    juce::Component::SafePointer<CustomToolbarToggle> showCablesToggle, showLibraryToggle, showPerformToggle;
    juce::Component::SafePointer<CustomToolbarColorPicker> cableColourPicker;
    juce::Component::SafePointer<ToolbarTempoControl> tempoControl;

    /** The device manager of a standalone program; null inside a plug-in host. */
    juce::AudioDeviceManager* audioDeviceManager = nullptr;

    /** The settings dialog's content, made with the interface and kept for its life. */
    std::unique_ptr<ZephrinPreferencePanel> settingsPanel;

    /** Opens the settings dialog on its last page, refreshed from the settings (the toolbar's
        settings item). */
    void ShowSettingsDialog();

    /** Keeps a copy of the device manager's settings, which SaveAppProps writes as
        "audioDeviceSettings"; the audio page calls it on every change of the device set-up. */
    void RememberAudioState();

    /** The device settings kept by RememberAudioState; none until the set-up changes. */
    std::unique_ptr<juce::XmlElement> lastAudioDeviceState;

    /** Set by the first paint of any interface in the process. */
    static bool bInterfaceHasBeenSeen;
    bool bPendingFirstShow = false;
    bool bPendingFocus = false;

    /** Writes the host state block to the stream; the processor hands the bytes to the host only
        on true. Any thread: off the message thread the block is built there, with a bounded wait,
        and the last block built or given stands in when none can be built in time. */
    virtual bool SavePluginState (juce::OutputStream* stream, juce::String name);

    /** Takes the host state. With deferred true the bytes are copied now and loaded later on the
        message thread; a block given before that replaces the one waiting. */
    virtual bool LoadPluginState (const void* data, int size, bool deferred);

    /** Applies a host state block at once: window, panels, zoom, browser, cable settings and the
        patch. False, changing nothing, when the bytes hold no tree. Message thread. */
    virtual bool LoadPluginState (juce::InputStream* stream);

    /** The host state tree as the block holds it. Message thread. */
    juce::ValueTree CreatePluginStateTree();

    /** The rack's undo manager marks the patch modified; the preset manager's messages clean it. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Shows a message box, or a yes/no question, in the interface's dialog area and returns at
        once; the answer is reported under the dialog name. */
    void DoMsgBox (juce::String name, juce::String title, juce::String message,
                   SafeMsgDialog::AlertIconType icon, bool question, juce::String extra);

    /** A named dialog's answer: "unlearnall" answered Yes unlearns every control. Every answer
        closes the box. */
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** A box closed without a button counts as its Cancel. */
    bool OnDialogClose (juce::String dialogId) override;

    /** Writes the rack's application properties (cart, note style, keyboard window) to the
        settings file, as the interface does when it goes; they are read when it is built. */
    void SaveAppProps();

    /** A release on the empty rack area (which falls through the rack to the interface) clears
        the selection; a right click there offers the rack menu. */
    void mouseUp (const juce::MouseEvent& e) override;

    /** The rack menu at a screen point: the add-module submenu and "Add Empty Cabinet". Either
        adds a cabinet at the end of the rack; a chosen product then goes into the rack. */
    void ShowAddModuleMenu (juce::Point<int> screenPoint);

    /** Asks whether to download the waiting module updates (count of them) in the message box
        "askToDownloadModule"; Yes downloads missing products and updates, No missing ones only. */
    void DoAskToDownloadModulesDialog (int count) override;

    /** Shows the first of the store's unread notifications, if any, in the interface's one
        notification dialog; showing it marks it read, so the next call shows the next. */
    void ShowAnyNotifications();

    /** Made on the first notification and kept for the interface's life. */
    std::unique_ptr<NotificationDialog> notificationDialog;

    /** The interface's update checker of this program, handed to the Account page. */
    std::unique_ptr<SoftwareUpdater> softwareUpdater;

    /** Keeps the choice in the settings and in the catalog; the Account page calls it. */
    static void SetShouldAskUserBeforeDownloadingModules (bool ask);

    /** The interface with the keyboard focus is the one the store's questions are asked in. */
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;

    /** The interface's message box, which DoMsgBox shows and the interface answers. */
    std::unique_ptr<SafeMsgDialog> messageDialog;

    /** The rack the interface shows: the instance's. */
    CabinetMgr* GetCabinetMgr() const noexcept  { return mCabinetMgr; }

    /** Shows this rack in place of the one shown before, in a new rack viewport at the zoom of
        "DefaultZoom"; the instance keeps owning both racks. */
    void SetCabinetMgr (CabinetMgr* rack);

    /** Once the context's preset manager exists: the first interface of the process applies the
        user preset folder from the settings, loads the preset database and starts its scanner. */
    void StartPresetDatabase();

    /** The viewport that shows and zooms the rack; null without a rack. */
    CabinetMgrViewport* GetCabinetMgrViewport() const noexcept  { return mCabinetMgrViewport.get(); }

    /** Opens the store page of a catalog item in place of the open one, with a copy of crumbs as
        its trail (a trail of the item alone when null). With defer the item and trail are kept
        and the page opens from the next asynchronous update, after the caller's handler (a page
        that closes itself) has returned; of two deferred requests the last one opens. */
    void ShowActionWindow (TCatItem& item, CookieCrumb* crumbs, bool defer);

    /** Puts the cart button before the help button while show is set, with the cart's count,
        and takes it off the toolbar otherwise. The cart's "cart_changed" calls it. */
    void ShowCartButton (bool show);

    /** The open product page: of a module, software or bundle, or of a preset pack; at most one
        of the two is open. */
    std::unique_ptr<BuyModuleDialog> modulePage;
    std::unique_ptr<BuyPresetDialog> presetPage;

    /** The page waiting to be opened, its trail (made at the first deferred request) and whether
        one waits. */
    TCatItem pendingItem;
    std::unique_ptr<CookieCrumb> pendingCrumb;
    bool bPendingItemWindow = false;

    /** The zoom control's tooltip, kept up to date from the viewport's "Zoom_Change". */
    juce::String zoomTooltip;

    /** "Zoom_Change" names the zoom in the zoom button's tooltip, "Prefs_Changed" applies the
        settings, "WebStatusShow" and "WebStatusHide" lay out again, "catalog_ready" queues the
        update question; the store client's "login_failed" (and "no_internet" after a refused
        log-in) opens its log-in window over this interface when it has none yet, and
        "notifications_received" shows the first notification while the interface shows;
        anything else is ignored. */
    void actionListenerCallback (const juce::String& message) override;

    /** Applies the settings after the settings dialog: tooltip delay, Java mixing threads, cable
        settings and knob style. */
    void ApplyPrefs();

    /** The host state waiting for the message thread; empty when none. */
    juce::MemoryBlock getPendingState() const;

    /** Height of the toolbar strip. */
    static constexpr int kToolbarHeight = 37;

    /** The editor's size limits; a stored window size is kept within them. */
    static constexpr int kMinWindowWidth = 650;
    static constexpr int kMinWindowHeight = 500;
    static constexpr int kMaxWindowSize = 16384;
    /** The most download slots the setting "NumConcurrentDownloads" may ask for. */
    static constexpr int kMaxDownloadSlots = 16;

    /** How long a host's thread waits for the message thread to build the state block. */
    static constexpr int kStateWaitMs = 2000;

    /** The wanted editor size: the parent's at each layout, or a host state's. */
    int windowWidth = 1265;
    int windowHeight = 700;

    /** The rack's scroll position from the host state, applied when an editor opens. */
    juce::Point<int> savedViewPosition;

    /** The patch was changed since it was loaded, saved or cleared; the next change report of the
        undo manager leaves it alone while bIgnoreNextUndoChange is set. */
    bool bDirty = false;
    bool bIgnoreNextUndoChange = false;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Library drags from this window: an installed module, which is relayed to the rack while
        it is over the rack's viewport, or a saved cabinet, added to the rack on release there. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override  { return true; }

    /** Preset files (".zephrinpreset") and preset archives (".zip"), the extension's case exact. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** In order: a preset file that is taken ends the drop; an archive is checked and its
        collection name asked for, or its fault told, which ends the drop. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Loads a preset file, first asking to save a changed patch; true when the file was taken. */
    bool OnLoadFile (juce::String path);

    /** A module drag has been announced to the rack and not yet ended. */
    bool bDraggingOverRack = false;

    /** The last dropped preset archive that passed its check. */
    juce::String pendingImportFile;

    /** The process's one tooltip window, made by the first interface and deleted with the last. */
    juce::SharedResourcePointer<ModifiedTooltipWindow> tooltipWindow;

    /** The instance's one command manager: the rack registers its commands here, and key presses
        reaching the interface go to its key mappings. */
    juce::ApplicationCommandManager commandManager;

    /** The interface's 17 commands follow the rack's, which is the first target and hands on to
        the interface; the chain ends here (the rack is not asked again). */
    juce::ApplicationCommandTarget* getNextCommandTarget() override          { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override;

    /** What a toolbar item's report does, by its id. */
    void OnToolbarItem (juce::ToolbarItemComponent& item);

    /** The preset display's name, "*" of an edited factory preset, EDITED mark and favourite star. */
    void UpdateToolbarPresetDisplay();

    /** Undo and Redo name the step they would take and are enabled only when there is one. */
    void UpdateUndoButtons();

    /** The star on the preset display toggles the loaded preset's favourite. */
    void buttonClicked (juce::Button* button) override;

    /** Asks "Save Your Changes?" before a new blank patch ("newDoc"). */
    void AskNewPreset();

    /** Opens the Save Preset dialog of the preset manager. */
    void OpenSaveDialog();

    /** Writes the loaded preset over its own file when that lies in the user preset root and
        names a preset (not a variation); otherwise opens the Save Preset dialog. */
    void QuickSave();
    bool CanSaveInPlace() const;

    /** Sets the rack's zoom and keeps it as "DefaultZoom". */
    void SetZoom (int percent);

    void ToggleCables();
    void TogglePerformer();
    void ToggleQwertyKeyboard();
    void OpenHelp();
    void ShowAboutBox();
    void ChooseFileToLoad();


    /** Sends a tempo, held to 1..450, to the I/O panel when it differs from the panel's. */
    void SendTempo (float tempo);

    /** The zoom button's menu, below the button. */
    void ShowZoomMenu (CustomToolbarButton& button);

    bool IsLoadedPresetFavourite() const;

    /** The star of the preset display; rebuilt on every display update. */
    std::unique_ptr<juce::DrawableButton> favouriteButton;

    /** The about box, made at the first logo click and kept until the interface goes. */
    std::unique_ptr<AboutBox> aboutBox;
    int aboutBoxesMade = 0;

    /** The program's version text, "2.7.0" in this release. */
    const juce::String& programVersion() const noexcept  { return mVersion; }

    /** A MIDI program change. With deferred (the audio thread) it is only recorded, the last one
        winning, and the message thread applies it; otherwise, when the setting allows and the
        browser's list has presets, the row program modulo their number is loaded, after asking
        "programChangeSwitchDirty" when the patch is modified and askToSave is set. */
    void OnProgramChange (int program, bool askToSave, bool deferred);

    /** The I/O panel's road to OnProgramChange on the audio thread; reads only atomic settings.
        Whether the change is the presets': then it does not reach the patch. */
    static bool OnProgramChangeFromAudio (ZephrinObjects* context, int program);

    /** Moves a recorded program change into the deferred work. Message thread. */
    void TakeProgramChange();

    bool bPendingProgramChange = false;
    bool pendingProgramChangeAsk = false;
    int pendingProgram = 0;
    bool bPendingUpdateQuestion = false;

    /** The online user guide. */
    static const juce::String helpAddress;

protected:
    ZephrinObjects* mZephrinObjects = nullptr;
    juce::String mVersion;

private:
    void handleAsyncUpdate() override;

    /** After a complete sync: asks whether to get a newer release, then keeps the settings. */
    void onCatalogReady();

    /** Ends the message loop, and so a stand-alone program, when "-finish_install" asked for it. */
    void finishInstallIfAsked();

    /** The store client's log-in window over this interface, unless the client made one already. */
    void openLoginWindowIfNone();

    /** The cart button shown exactly while the rack's cart holds products. */
    void refreshCartButton();

    /** Opens the page a deferred ShowActionWindow left waiting. */
    void openPendingPage();

    /** The answer to the update question; false for any other dialog. */
    bool answerStoreDialog (const juce::String& dialogId, int button);

    /** What the first interface of the process hands the catalog: the settings, the folders,
        the engine's state, and the catalog file read. */
    void prepareCatalog (bool firstInterface);

    /** The answers to the drop questions and messages; false for any other dialog. */
    bool answerDropDialog (const juce::String& dialogId, int button);

    /** The answer to an archive's collection-name question: Import brings the archive in under
        the typed name made legal; the next waiting question is asked after any answer. */
    void answerImportQuestion (int button);

    /** Asks for the collection name of a checked archive, or queues the question while another
        archive's question or its import error is shown. Each question keeps its own archive. */
    void askImportQuestion (const juce::var& question);
    void showNextImportQuestion();

    /** Collection-name questions not yet shown, and the last one shown, each with its archive. */
    juce::Array<juce::var> importQuestions;
    juce::var importAsked;

    /** Selects the settings page that "LastPrefPage" names, when it names one. */
    void showLastPrefPage();

    void applyAppProps();

    /** The rack's mapping manager, which holds the host's automation parameters; null without a rack. */
    ControlMappingManager* mappingManager() const;

    /** Gives the library tab of the type its stored view, grouping and sort, each read as the
        first of its kind when it is none the tab has. */
    void applyLibraryTabSettings (int type, int view, int filter, int sort);
    void applyBoringStuff (const juce::ValueTree& settings);
    void applyCableSettings (const juce::ValueTree& settings);
    void applyPresetInfo (const juce::ValueTree& presetInfo);
    /** Applies a block; with valuesTaken its parameter values were given when the host handed it
        over, and values the host set since stand. */
    bool applyPluginState (juce::InputStream& stream, bool valuesTaken);
    void writeBoringStuff (juce::ValueTree& settings);
    bool writeLastBlock (juce::OutputStream& stream);
    /** The block waiting to be restored, with the parameter values of now. Any thread. */
    bool writePendingBlock (juce::OutputStream& stream);

    CabinetMgr* mCabinetMgr = nullptr;
    std::unique_ptr<CabinetMgrViewport> mCabinetMgrViewport;
    std::unique_ptr<CabinetMgr> madeRack;
    std::unique_ptr<PresetManager> madePresetManager;
    juce::StringArray commandLine;

    /** The host may hand over a block while the message thread reads the previous one. */
    juce::CriticalSection pendingLock;
    bool bPendingStateLoad = false;
    std::unique_ptr<juce::MemoryInputStream> pendingStateStream;

    /** Made on the message thread with the interface: a host's thread only copies it, since
        making a weak reference is not safe off the message thread. */
    juce::Component::SafePointer<ZephrinInterface> selfForHostThreads { this };

    /** The last block written or given: what the host gets back when none can be built. */
    juce::CriticalSection lastBlockLock;
    juce::MemoryBlock lastStateBlock;

    /** The program change the audio thread recorded and the message thread has not taken yet. */
    std::atomic<juce::uint64> programChangeSlot { 0 };

    /** Brings a recorded program change to the message thread without a lock or allocation on the
        audio thread, and without polling while none comes. */
    MessageThreadWake programChangeWake { [this] { TakeProgramChange(); } };

    /** Whether this interface counts among the web client's users. */
    bool countedInWebClient = false;

    /** The "-pass" password being read; the store session starts once it is there. */
    std::unique_ptr<CommandLinePassword> passwordReader;
    bool bSessionWaitsForPassword = false;

    /** The password read for "-pass" (empty when none came), on the message thread. */
    void takeCommandLinePassword (const juce::String& user, const juce::String& password);
    void useCommandLineLogin (const juce::String& user, const juce::String& password);

    /** Settings of panels this interface does not show yet; a host state keeps them as it gave them. */
    juce::NamedValueSet keptBoringStuff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinInterface)
};
