#include "interface/ZephrinInterface.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/ControlContextMenu.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"

#include "store/Catalog.h"
#include "store/ColorComponent.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

namespace
{
// The rack view carries this component ID; dialogs find it the same way.
const juce::String rackViewComponentId ("CABINET_MGR");

juce::Component* findRackView (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == rackViewComponentId)
            return child;

        if (auto* found = findRackView (*child))
            return found;
    }

    return nullptr;
}

std::optional<StateImage::RackZoom> rackZoomOf (ZephrinObjects& context)
{
    if (context.mainInterface == nullptr)
        return std::nullopt;

    auto& mainInterface = *context.mainInterface;
    auto zoom = juce::AffineTransform();

    if (auto* rackView = findRackView (mainInterface))
        zoom = rackView->getTransform();

    return StateImage::RackZoom { mainInterface.getTransform(), (std::abs (zoom.mat00) + std::abs (zoom.mat11)) * 0.5 };
}

bool askMainInterface (ZephrinObjects& context, const juce::String& dialogId, const juce::String& title, const juce::String& message)
{
    if (context.mainInterface == nullptr)
        return false;

    context.mainInterface->DoMsgBox (dialogId, title, message, SafeMsgDialog::QuestionIcon, true, {});
    return true;
}
}

ZephrinInterface::ZephrinInterface (ZephrinObjects* context, juce::String version,
                                    juce::AudioDeviceManager*, juce::StringArray)
    : mZephrinObjects (context),
      mVersion (std::move (version))
{
    setOpaque (true);
    StateImage::rackZoomOf = rackZoomOf;
    ControlContextMenu::askMainInterface = askMainInterface;

    {
        const juce::MessageManagerLock lock;
        setLookAndFeel (ZephrinLookAndFeel::Init());
    }

    messageDialog = std::make_unique<SafeMsgDialog> (this, this);
    addKeyListener (commandManager.getKeyMappings());

    if (mZephrinObjects == nullptr)
        return;

    if (mZephrinObjects->mainInterface == nullptr)
        mZephrinObjects->mainInterface = this;

    // The first interface of the process reads the catalog, so a patch restored next finds the
    // installed modules.
    auto* web = ZephrinWeb::getInstance();
    ++ZephrinWeb::refCount;
    countedInWebClient = true;

    if (ZephrinWeb::refCount == 1 && web->catalog != nullptr)
    {
        const juce::ScopedLock catalogLock (web->catalog->lock);
        web->catalog->ReadCatalog();
    }

    SetCabinetMgr (mZephrinObjects->cabinetMgr);
    StartPresetDatabase();

    if (mCabinetMgr != nullptr)
        ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
        {
            if (prefs.appProperties != nullptr)
                mCabinetMgr->LoadAppProps (prefs.appProperties->getUserSettings());
        });
}

void ZephrinInterface::StartPresetDatabase()
{
    auto* db = PresetManager::presetDB;

    if (mZephrinObjects == nullptr || mZephrinObjects->presetManager == nullptr || db == nullptr || db->scannerStarted)
        return;

    ZephrinPrefs::callIfAlive ([db] (ZephrinPrefs& prefs)
    {
        if (auto* settings = prefs.appProperties != nullptr ? prefs.appProperties->getUserSettings() : nullptr)
            if (const auto folder = settings->getValue ("UserPresetFolder"); folder.isNotEmpty())
                db->SetUserPresetPath (folder, false, false);
    });

    db->Load();
    db->StartScanner();
}

void ZephrinInterface::mouseUp (const juce::MouseEvent& e)
{
    // The rack takes no clicks on its empty area, so they fall through to the interface. Releases
    // heard as the rack's listener belong to the rack and its cabinets, which have their own menus.
    if (mCabinetMgr == nullptr || e.eventComponent != this)
        return;

    mCabinetMgr->UnselectAll();

    if (! KeyPredicates::isContextMenuRelease (e))
        return;

    ShowAddModuleMenu (e.getScreenPosition());
}

void ZephrinInterface::ShowAddModuleMenu (juce::Point<int> screenPoint)
{
    if (mCabinetMgr == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addSubMenu (juce::translate ("Add Module..."), CabinetMgr::CreateModulePopupMenu (Cabinet::addModuleItemBase), true);
    menu.addItem (mCabinetMgr->CommandMenuItem (Cabinet::addEmptyCabinetItem, CabinetMgr::addEmptyCabinet,
                                                juce::translate ("Add Empty Cabinet"), true));

    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 })
                                             .withParentComponent (this);

    juce::Component::SafePointer<ZephrinInterface> self (this);
    juce::WeakReference<CabinetMgr> rack (mCabinetMgr);
    const int result = MenuPresenter::get().showMenu (menu, options);

    // The menu's loop may have seen the interface or its rack go.
    if (self == nullptr || rack == nullptr || rack.get() != mCabinetMgr)
        return;

    if (result != Cabinet::addEmptyCabinetItem && result < Cabinet::addModuleItemBase)
        return;

    // A chosen module comes with a cabinet of its own at the end of the rack.
    mCabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_ADD_EMPTY_CABINET));
    mCabinetMgr->Add (-1, true);

    if (result >= Cabinet::addModuleItemBase)
        mCabinetMgr->AddModule (juce::String (result - Cabinet::addModuleItemBase));
}

void ZephrinInterface::SaveAppProps()
{
    if (mCabinetMgr == nullptr)
        return;

    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        if (prefs.appProperties == nullptr)
            return;

        if (auto* file = prefs.appProperties->getUserSettings())
        {
            mCabinetMgr->SaveAppProps (file);
            file->saveIfNeeded();
        }
    });
}

void ZephrinInterface::SetCabinetMgr (CabinetMgr* rack)
{
    if (mCabinetMgr != nullptr)
    {
        mCabinetMgr->undoManager.removeChangeListener (this);
        mCabinetMgr->removeMouseListener (this);
        mCabinetMgr->showActionWindow = nullptr;
        mCabinetMgr->nextCommandTarget = nullptr;
        mCabinetMgr->bCabinetMenusEnabled = false;
        mCabinetMgr->commandManager = nullptr;
    }

    commandManager.setFirstCommandTarget (nullptr);
    mCabinetMgrViewport.reset();
    mCabinetMgr = rack;

    if (mCabinetMgr == nullptr)
        return;

    mCabinetMgr->nextCommandTarget = this;
    mCabinetMgr->bCabinetMenusEnabled = true;
    mCabinetMgr->undoManager.addChangeListener (this);
    mCabinetMgr->RegisterCommands (commandManager);
    mCabinetMgr->addMouseListener (this, true);

    mCabinetMgrViewport = std::make_unique<CabinetMgrViewport> (mCabinetMgr, mZephrinObjects);
    mCabinetMgrViewport->menuParent = this;
    mCabinetMgr->showActionWindow = [this] (TCatItem& item) { ShowActionWindow (item, nullptr, true); };
    mCabinetMgrViewport->addActionListener (this);
    addAndMakeVisible (*mCabinetMgrViewport);
    mCabinetMgrViewport->setBounds (getLocalBounds());

    int stored = 100;
    ZephrinPrefs::callIfAlive ([&stored] (ZephrinPrefs& prefs) { stored = prefs.settings.DefaultZoom; });
    const int zoom = juce::jlimit (CabinetMgrViewport::kMinZoom, CabinetMgrViewport::kMaxZoom, stored);
    mCabinetMgrViewport->zoomPercent = zoom;
    mCabinetMgrViewport->ZoomBy ((float) zoom / 100.0f, {});

    // Dialogs already shown stay above the rack.
    for (auto* child : getChildren())
        if (dynamic_cast<SafeDialog*> (child) != nullptr)
            child->toFront (false);
}

void ZephrinInterface::ShowActionWindow (TCatItem& item, CookieCrumb*, bool)
{
    actionItem = item;
    ++shownActionItems;
}

void ZephrinInterface::actionListenerCallback (const juce::String& message)
{
    if (message == ZOOM_CHANGE && mCabinetMgrViewport != nullptr)
        zoomTooltip = juce::String (mCabinetMgrViewport->zoomPercent) + "%";
}

ZephrinInterface::~ZephrinInterface()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();

    if (mZephrinObjects != nullptr && mZephrinObjects->presetManager != nullptr)
        mZephrinObjects->presetManager->removeChangeListener (this);
    messageDialog.reset();

    removeKeyListener (commandManager.getKeyMappings());
    SaveAppProps();

    // The rack belongs to the instance, which deletes it after the interface: only let go of it.
    SetCabinetMgr (nullptr);

    if (countedInWebClient)
        --ZephrinWeb::refCount;

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface == this)
        mZephrinObjects->mainInterface = nullptr;

    // The look and feel outlives the interface only until the last instance deletes it.
    setLookAndFeel (nullptr);
}

void ZephrinInterface::DoMsgBox (juce::String name, juce::String title, juce::String message,
                                 SafeMsgDialog::AlertIconType icon, bool question, juce::String extra)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (question)
        messageDialog->showYesNoBox (name, icon, title, message, {}, {}, extra);
    else
        messageDialog->showMessageBox (name, icon, title, message, {}, extra);
}

bool ZephrinInterface::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (answerDropDialog (dialogId, button))
        return true;

    if (dialogId == UNLEARN_ALL_DIALOG_ID && button == SafeMsgDialog::YesButton && mZephrinObjects != nullptr)
        if (auto* rack = mZephrinObjects->cabinetMgr)
            if (rack->controlMappingManager != nullptr)
                rack->controlMappingManager->UnlearnAll();

    return true;
}

void ZephrinInterface::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202326));
    g.setColour (juce::Colour (0xffd8dde3));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("Zephrin " + mVersion, getLocalBounds().removeFromTop (60), juce::Justification::centred);
}

void ZephrinInterface::resized()
{
    // The last size the user gave the editor is what the host state stores.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
    {
        windowWidth = parent->getWidth();
        windowHeight = parent->getHeight();
    }

    if (mCabinetMgrViewport != nullptr)
        mCabinetMgrViewport->setBounds (getLocalBounds());
}
