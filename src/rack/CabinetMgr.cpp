#include "rack/CabinetMgr.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetAddRemoveUndo.h"
#include "rack/CabinetPosition.h"
#include "rack/CabinetSnapshotHost.h"
#include "rack/CaseSkinImages.h"
#include "rack/ControlContextMenu.h"
#include "rack/MissingModule.h"
#include "rack/Module.h"
#include "rack/ModuleAddDelUndo.h"
#include "rack/ModulePosition.h"
#include "rack/ModulePositionComparator.h"
#include "rack/RemoteControlManager.h"
#include "rack/ZephrinComponentUndo.h"
#include "rack/ZephrinToolTipManager.h"
#include "settings/ZephrinPrefs.h"
#include "routing/BusManager.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "store/ColorComponent.h"
#include "store/ZephrinWeb.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"
#include "ui/foundation/StateImage.h"

#include <map>

CabinetMgr::CabinetMgr (ZephrinObjects* context, bool addDefaultObjects)
    : juce::Viewport (juce::String()),
      objects (context)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);

    if (objects != nullptr && objects->cabinetMgr == nullptr)
        objects->cabinetMgr = this;

    if (StateImage::mainDisplayScale != nullptr)
        mainDisplayScale = StateImage::mainDisplayScale();

    busManager = std::make_unique<BusManager> (objects);
    snapshotHost = std::make_unique<CabinetSnapshotHost> (*this);
    snapshotManager = std::make_unique<SnapshotManager> (*snapshotHost);
    ControlRack::rackOf = [] (const ZephrinObjects& o) -> ControlRack* { return o.cabinetMgr; };
    remoteControlManager = std::make_unique<RemoteControlManager> (objects);
    toolTipManager = std::make_unique<ZephrinToolTipManager> (this);

    cabinetHolder = std::make_unique<ColorComponent> (juce::Colour (0xff404040));
    modulePositionRecord = std::make_unique<ModulePosition> (objects);
    cabinetPositionRecord = std::make_unique<CabinetPosition> (objects);

    topRailImage = CaseSkinImages::GetRailImage ("Mahogany Wood", true);
    bottomRailImage = CaseSkinImages::GetRailImage ("Mahogany Wood", false);
    railHeight = topRailImage.isValid() ? topRailImage.getHeight() : 0;

    addAndMakeVisible (*cabinetHolder);

    cableMgr = std::make_unique<CableMgr> (objects, this);
    addAndMakeVisible (*cableMgr);
    cableMgr->setBounds (0, 0, cableMgr->getWidth(), cableMgr->getHeight());

    defaultCabinetWidth = 600;
    setBounds (getX(), getY(), 600, 400);

    if (addDefaultObjects)
        AddDefaultObjects();

    controlMappingManager = std::make_unique<ControlMappingManager> (objects);

    SetCaseSkin ("Vinyl");

    setComponentID (RACK_VIEW_COMPONENT_ID);
    messageDialog = std::make_unique<SafeMsgDialog> (this, this);
}

CabinetMgr::~CabinetMgr()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();
    toolTipManager.reset();
    DeleteAll (false);
    // Its chooser's frame sits on this component: it goes while the component is whole.
    busManager.reset();

    messageDialog.reset();

    snapshotManager.reset();

    cabinetHolder.reset();
    cableMgr.reset();
    controlMappingManager.reset();
    modulePositionRecord.reset();
    cabinetPositionRecord.reset();
    masterReference.clear();
}

bool CabinetMgr::PerformUndoable (std::unique_ptr<juce::UndoableAction> step)
{
    // The undo manager deletes the step, whether or not it succeeds.
    return undoManager.perform (step.release());
}

std::unique_ptr<Cabinet> CabinetMgr::CreateNewCabinet (ZephrinObjects* context, int width)
{
    return std::make_unique<Cabinet> (context, width);
}

//==============================================================================
void CabinetMgr::updateLayoutAndCables()
{
    UpdateCabinetSizes (true);

    if (cableMgr != nullptr)
        cableMgr->UpdateOtherCablesIfNecessary (false, true);

    UpdateCabinetSizes (true);
}

Cabinet* CabinetMgr::Add (int index, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    return Add (CreateNewCabinet (objects, defaultCabinetWidth), index, undoable);
}

void CabinetMgr::Add (Cabinet* cabinet, int index, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cabinet == nullptr)
        return;

    cabinetList.insert (index, cabinet);
    cabinetHolder->addAndMakeVisible (cabinet, 0);

    finishAddingCabinet (cabinet, undoable);
}

Cabinet* CabinetMgr::Add (std::unique_ptr<Cabinet> cabinet, int index, bool undoable)
{
    auto* added = cabinet.release();  // the cabinet list owns it from here on
    Add (added, index, undoable);
    return added;
}

void CabinetMgr::finishAddingCabinet (Cabinet* cabinet, bool undoable)
{
    if (undoable)
        PerformUndoable (std::make_unique<CabinetAddRemoveUndo> (objects, CabinetAddRemoveUndo::addition, cabinet->zephrinID,
                                                                 cabinetList.indexOf (cabinet), cabinet->selected));

    updateLayoutAndCables();
    SelectCabinet (cabinet->zephrinID, true, true, false);
}

void CabinetMgr::Remove (Cabinet* cabinet, bool deleteIt, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cabinet == nullptr)
        return;

    if (undoable)
    {
        for (int i = cabinet->getNumModules(); --i >= 0;)
            if (auto* module = cabinet->getModule (i))
                cabinet->Remove (module, true, true);

        PerformUndoable (std::make_unique<CabinetAddRemoveUndo> (objects, CabinetAddRemoveUndo::removal, cabinet->zephrinID,
                                                                 cabinetList.indexOf (cabinet), cabinet->selected));
    }

    if (cabinet->selected)
        SelectCabinet (cabinet->zephrinID, false, false, false);

    cabinetHolder->removeChildComponent (cabinet);
    cabinetList.removeObject (cabinet, deleteIt);

    updateLayoutAndCables();
}

Cabinet* CabinetMgr::Duplicate (Cabinet* source, bool innerCables, bool outsideCables)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == nullptr || ! source->isUserCabinet)
        return nullptr;

    auto* copy = Add (std::make_unique<Cabinet> (source), cabinetList.indexOf (source) + 1, true);
    std::map<Module*, Module*> copies;

    for (int i = 0; i < source->getNumModules(); ++i)
    {
        auto* original = dynamic_cast<JavaModule*> (source->getModule (i));

        if (original == nullptr)
            continue;

        auto* duplicate = copy->Add (std::make_unique<JavaModule> (original), original->getPosition(), false);
        PerformUndoable (std::make_unique<ModuleAddDelUndo> (objects, duplicate, ModuleAddDelUndo::addition,
                                                             original->getX(), copy->zephrinID));
        duplicate->CopyExtraStuff (original, true);
        copies[original] = duplicate;
    }

    if (innerCables && cableMgr != nullptr)
        cableMgr->CopyCables (source, copies, outsideCables);

    return copy;
}

Cabinet* CabinetMgr::GetCabinet (unsigned int id)
{
    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->zephrinID == id)
            return cabinet;

    return nullptr;
}

void CabinetMgr::DeleteAll (bool keepBuiltInCabinets)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cableMgr != nullptr)
        cableMgr->DeleteAll();

    if (busManager != nullptr)
        busManager->Clear();

    selectedCabinetIDs.clear();

    for (int i = cabinetList.size(); --i >= 0;)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr)
            continue;

        if (keepBuiltInCabinets && ! cabinet->removable)
        {
            // The emptied selection list must not leave a kept cabinet marked as selected.
            setCabinetSelected (cabinet, false);

            for (int m = 0; m < cabinet->getNumModules(); ++m)
                if (auto* module = cabinet->getModule (m))
                    module->SetDefaultSetup();

            continue;
        }

        cabinetHolder->removeChildComponent (cabinet);
        cabinetList.remove (i);
    }

    updateLayoutAndCables();
}

void CabinetMgr::Reset()
{
    DeleteAll (true);
    selectedModuleIDs.clear();
    repaint();
}

void CabinetMgr::AddDefaultObjects()
{
    auto makeBuiltIn = [this] (bool savedToPresets)
    {
        auto* cabinet = Add (-1, false);
        cabinet->acceptsUserModules = false;
        cabinet->isUserCabinet = false;
        cabinet->removable = false;
        cabinet->saveToPreset = savedToPresets;
        cabinet->railHeight = 0;
        cabinet->setSize (cabinet->getWidth(), 360);
        return cabinet;
    };

    auto* ioCabinet = makeBuiltIn (true);
    ioCabinetID = ioCabinet->zephrinID;
    ioModule = ioCabinet->Add (std::make_unique<IOModule> (objects), { 0, 0 }, false);

    auto* performCabinet = makeBuiltIn (false);
    performModule = performCabinet->Add (std::make_unique<PerformPanelModule> (objects), { 0, 0 }, false);

    UpdateCabinetSizes (true);
}

int CabinetMgr::MinCabinetWidth (bool atLeastDefaultWidth)
{
    int least = atLeastDefaultWidth ? defaultCabinetWidth : 0;

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i])
            least = juce::jmax (least, cabinet->GetMinWidth (false));

    return least;
}

void CabinetMgr::UpdateCabinetSizes (bool atLeastDefaultWidth)
{
    if (bDraggingModules)
        return;

    const int least = MinCabinetWidth (atLeastDefaultWidth);
    const int viewWidth = least;
    const int y = stackCabinets ([least] (Cabinet& cabinet) { cabinet.SetWidth (least); });
    contentHeight = y + 2 * railHeight;
    const int rackHeight = contentHeight;
    const int rackWidth = juce::jmax (least, viewWidth);

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->getParentComponent() != nullptr)
            cabinet->SetWidth (rackWidth);

    if (rackWidth != getWidth() || rackHeight != getHeight())
    {
        setBounds (getX(), getY(), rackWidth, rackHeight);
        return;
    }

    resized();
    repaint();
}

void CabinetMgr::resized()
{
    if (cableMgr != nullptr)
        cableMgr->setBounds (getLocalBounds());

    if (cabinetHolder == nullptr)
        return;

    cabinetHolder->setBounds (0, railHeight, juce::jmax (getWidth(), 0), juce::jmax (contentHeight - 2 * railHeight, 0));

    if (bDraggingCabinets)
        return;

    stackCabinets (nullptr);
}

int CabinetMgr::stackCabinets (const std::function<void (Cabinet&)>& afterPlacing)
{
    int y = 0;

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || cabinet->getParentComponent() == nullptr)
            continue;

        cabinet->setTopLeftPosition (0, y);
        y += cabinet->getHeight();

        if (afterPlacing)
            afterPlacing (*cabinet);
    }

    return y;
}

void CabinetMgr::paint (juce::Graphics& g)
{
    if (topRailImage.isValid())
    {
        g.setTiledImageFill (topRailImage, 0, 0, 1.0f);
        g.fillRect (0, 0, getWidth(), railHeight);
    }

    if (bottomRailImage.isValid())
    {
        g.setTiledImageFill (bottomRailImage, 0, contentHeight - railHeight, 1.0f);
        g.fillRect (0, contentHeight - railHeight, getWidth(), railHeight);
    }

    g.setColour (juce::Colour (0xff282828));
    g.fillRect (0, contentHeight, getWidth(), juce::jmax (0, getHeight() - contentHeight));

    if (bShowNewCabinetRects)
    {
        for (auto& r : newCabinetRects)
        {
            g.setColour (juce::Colour (0x50fee600));
            g.fillRect (r);
            g.setColour (juce::Colours::black);
            g.drawRect (r, 1);
        }
    }
}

int CabinetMgr::CabinetWidthSize()
{
    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->zephrinID != ioCabinetID)
            return cabinetList[0]->getWidth();

    return defaultCabinetWidth;
}

juce::StringArray CabinetMgr::GetCaseTypes()
{
    return CaseSkinImages::GetNames();
}

void CabinetMgr::SetCaseSkin (juce::String name)
{
    if (name.isEmpty())
        name = "Quince Wood";

    const auto known = GetCaseTypes();
    const bool hasOwnRails = known.indexOf (name) >= 0 && known.indexOf (name) < 9;
    const auto rails = hasOwnRails ? name : juce::String ("White Gloss");

    topRailImage = CaseSkinImages::GetRailImage (rails, true);
    bottomRailImage = CaseSkinImages::GetRailImage (rails, false);
    railHeight = topRailImage.isValid() ? topRailImage.getHeight() : 0;
    caseSkin = name;

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i])
            cabinet->SetCaseSkin (name);

    repaint();
}

//==============================================================================
void CabinetMgr::AddModule (const TCatItem& item, unsigned int cabinetID, bool selectIt, bool openTransaction)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (openTransaction)
        undoManager.beginNewTransaction (juce::translate ("Add") + " " + item.name);

    modulePositionRecord->PrepareForMove();

    auto record = std::make_unique<ModuleAddDelUndo> (objects, item.fullyQualifiedPackage, cabinetID, -1, true, true);
    auto* added = record.get();

    if (! PerformUndoable (std::move (record)))
        return;

    const auto uuidText = added->moduleUuid;

    modulePositionRecord->MoveIsFinished();

    if (modulePositionRecord->GetNumMoves() > 0)
        PerformUndoable (std::make_unique<ModulePosition> (*modulePositionRecord));

    auto* module = findModuleByUuid (uuidText);

    if (module == nullptr)
        return;

    if (selectIt)
        SelectModule (module->zephrinID, true, true);
}

void CabinetMgr::AddModule (juce::String productID)
{
    TCatItem item;

    if (ZephrinWeb::getInstance()->catalog->GetItemByID (productID, item) < 0)
        return;

    // Opened before the cabinet is chosen, so a cabinet made for the module joins the same step.
    undoManager.beginNewTransaction (juce::translate ("Add") + " " + item.name);
    auto* rack = objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr : this;
    rack->AddModule (item, rack->GetAvailableCabinet()->zephrinID, true, false);
}

Cabinet* CabinetMgr::GetAvailableCabinet()
{
    if (! selectedCabinetIDs.isEmpty())
        if (auto* cabinet = GetCabinet (selectedCabinetIDs.getFirst()); cabinet != nullptr && cabinet->acceptsUserModules)
            return cabinet;

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->acceptsUserModules)
            return cabinet;

    return Add (-1, true);
}

int CabinetMgr::NumModules (bool allCabinets)
{
    int count = 0;

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && (allCabinets || cabinet->acceptsUserModules))
            count += cabinet->getNumModules();

    return count;
}

Module* CabinetMgr::GetModuleByIndex (int index)
{
    if (index < 0)
        return nullptr;

    int total = 0;

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr)
            continue;

        total += cabinet->getNumModules();

        if (total > index)
            return cabinet->getModule (total - index - 1);
    }

    return nullptr;
}

void CabinetMgr::RegisterModule (Module* module)
{
    const juce::ScopedLock sl (registryLock);
    registeredModules.addIfNotAlreadyThere (module);
}

void CabinetMgr::UnregisterModule (Module* module)
{
    const juce::ScopedLock sl (registryLock);
    registeredModules.removeFirstMatchingValue (module);
}

void CabinetMgr::DoMsgBox (juce::String name, juce::String title, juce::String message,
                           SafeMsgDialog::AlertIconType icon, bool question)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (question)
        messageDialog->showYesNoBox (name, icon, title, message, {}, {}, {});
    else
        messageDialog->showMessageBox (name, icon, title, message, {}, {});
}

Module* CabinetMgr::moduleWithID (unsigned int id)
{
    for (auto* module : registeredModules)
        if (module != nullptr && module->zephrinID == id)
            return module;

    return nullptr;
}

Module* CabinetMgr::findModuleByUuid (const juce::String& uuidText)
{
    for (auto* module : registeredModules)
        if (module != nullptr && module->uuid.toString() == uuidText)
            return module;

    return nullptr;
}

Module* CabinetMgr::findModuleByID (unsigned int id)
{
    for (auto* module : registeredModules)
        if (module != nullptr && module->zephrinID == id)
            return module;

    return nullptr;
}

void CabinetMgr::setCabinetSelected (Cabinet* cabinet, bool select)
{
    cabinet->selected = select;
    cabinet->background.selected = select;
    cabinet->repaint();
    cabinet->background.repaint();
}

void CabinetMgr::setModuleSelected (Module* module, bool select)
{
    module->selected = select;

    if (select)
        module->grabKeyboardFocus();

    module->repaint();
}

void CabinetMgr::SelectCabinet (unsigned int cabinetID, bool select, bool unselectOtherCabinets, bool unselectModules)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (unselectModules)
        unselectAllModules();

    if (unselectOtherCabinets)
        unselectAllCabinets();

    auto* cabinet = GetCabinet (cabinetID);

    if (cabinet == nullptr)
        return;

    if (select)
        selectedCabinetIDs.addIfNotAlreadyThere (cabinetID);
    else
        selectedCabinetIDs.removeFirstMatchingValue (cabinetID);

    if (cabinet->selected != select)
        setCabinetSelected (cabinet, select);
}

void CabinetMgr::SelectModule (unsigned int moduleID, bool select, bool exclusive)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (exclusive)
    {
        unselectAllCabinets();
        unselectAllModules();
    }

    auto* module = moduleWithID (moduleID);
    auto* cabinet = module != nullptr ? module->GetCabinet() : nullptr;
    const bool cabinetAllowsSelection = cabinet != nullptr && cabinet->isUserCabinet;

    if (selectedModuleIDs.contains (moduleID))
    {
        if (! select && module != nullptr && cabinetAllowsSelection)
        {
            selectedModuleIDs.removeFirstMatchingValue (moduleID);

            if (module->selected)
                setModuleSelected (module, false);
        }
        else if (select && module != nullptr && cabinet != nullptr && ! cabinet->selected)
        {
            SelectCabinet (cabinet->zephrinID, true, false, false);
        }

        return;
    }

    if (module == nullptr)
        return;

    if (select && cabinet != nullptr)
        SelectCabinet (cabinet->zephrinID, true, false, false);

    if (! cabinetAllowsSelection)
        return;

    if (select)
        selectedModuleIDs.add (moduleID);

    if (module->selected != select)
        setModuleSelected (module, select);
}

void CabinetMgr::SelectAllModules (Cabinet* only)
{
    JUCE_ASSERT_MESSAGE_THREAD

    unselectAllCabinets();

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || ! cabinet->acceptsUserModules || (only != nullptr && cabinet != only))
            continue;

        for (int m = 0; m < cabinet->getNumModules(); ++m)
        {
            auto* module = cabinet->getModule (m);

            if (module == nullptr || module->selected)
                continue;

            setModuleSelected (module, true);
            selectedModuleIDs.addIfNotAlreadyThere (module->zephrinID);
        }
    }
}

void CabinetMgr::UnselectAll()
{
    JUCE_ASSERT_MESSAGE_THREAD

    unselectAllCabinets();
    unselectAllModules();
}

void CabinetMgr::unselectAllCabinets()
{
    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->selected)
            setCabinetSelected (cabinet, false);

    selectedCabinetIDs.clear();
}

void CabinetMgr::unselectAllModules()
{
    for (auto id : selectedModuleIDs)
        if (auto* module = moduleWithID (id); module != nullptr && module->selected)
            setModuleSelected (module, false);

    selectedModuleIDs.clear();
}

Cabinet* CabinetMgr::GetSelectedCabinet (int position)
{
    if (position < 0 || position >= selectedCabinetIDs.size())
        return nullptr;

    return GetCabinet (selectedCabinetIDs[position]);
}

void CabinetMgr::RemoveSelectedModules()
{
    JUCE_ASSERT_MESSAGE_THREAD

    undoManager.beginNewTransaction (selectedModuleIDs.size() == 1 ? "Remove Module" : "Remove Modules");

    juce::Array<Cabinet*> toAlign;
    const auto ids = selectedModuleIDs;

    for (auto id : ids)
    {
        auto* module = moduleWithID (id);

        if (module == nullptr || ! module->CanBeDeletedByUser())
            continue;

        auto* cabinet = module->GetCabinet();

        if (cabinet == nullptr)
            continue;

        if (cabinet->autoAlign)
            toAlign.addIfNotAlreadyThere (cabinet);

        cabinet->Remove (module, true, true);
    }

    for (auto* cabinet : toAlign)
        cabinet->AlignModules (Cabinet::left, false);

    selectedModuleIDs.clear();
}

JavaModule* CabinetMgr::DuplicateSelectedModules (bool undoable, bool selectCopies, Module* tracked, bool recordMoves)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (selectedModuleIDs.isEmpty())
        return nullptr;

    if (undoable)
    {
        undoManager.beginNewTransaction (selectedModuleIDs.size() == 1 ? "Duplicate Module" : "Duplicate Modules");

        if (recordMoves)
            modulePositionRecord->PrepareForMove();
    }

    juce::Array<JavaModule*> sources;

    for (auto id : selectedModuleIDs)
        if (auto* source = dynamic_cast<JavaModule*> (moduleWithID (id)))
            sources.add (source);

    std::stable_sort (sources.begin(), sources.end(), [] (Module* a, Module* b)
    {
        return ModulePositionComparator::compareElements (a, b) < 0;
    });

    juce::Array<unsigned int> copies;
    JavaModule* result = nullptr;

    for (auto* source : sources)
    {
        auto* cabinet = source->GetCabinet();

        if (cabinet == nullptr)
            continue;

        auto target = source->getPosition();

        if (cabinet->getNumModules() > 0)
        {
            const auto last = ModulePositionComparator::targetBounds (cabinet->getModule (cabinet->getNumModules() - 1));
            target = { last.getRight() + 1, source->getY() };
        }

        auto* copy = cabinet->Add (std::make_unique<JavaModule> (source), target, false);
        juce::Desktop::getInstance().getAnimator().cancelAnimation (copy, true);

        if (undoable)
            PerformUndoable (std::make_unique<ModuleAddDelUndo> (objects, copy, ModuleAddDelUndo::addition,
                                                                 copy->originalPosition.x, cabinet->zephrinID));

        copy->CopyExtraStuff (source, undoable);
        copies.add (copy->zephrinID);

        if (source == tracked)
            result = copy;
    }

    if (selectCopies)
    {
        UnselectAll();

        for (auto id : copies)
            SelectModule (id, true, false);
    }

    if (undoable && recordMoves)
    {
        modulePositionRecord->MoveIsFinished();

        if (modulePositionRecord->GetNumMoves() > 0)
            PerformUndoable (std::make_unique<ModulePosition> (*modulePositionRecord));
    }

    return result;
}

void CabinetMgr::FixModulesAfterLoad()
{
    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || ! cabinet->acceptsUserModules)
            continue;

        int leftEdge = -2;

        for (int m = 0; m < cabinet->getNumModules(); ++m)
        {
            auto* module = cabinet->getModule (m);
            int x = module->getX();

            if (x <= leftEdge)
            {
                x = leftEdge + 1;
                Cabinet::MoveModuleToPosition (module, x);
            }

            leftEdge = x + module->getWidth();
        }
    }

    UpdateCabinetSizes (true);
}

ZephrinComponent* CabinetMgr::GetZephrinComponent (unsigned int zephrinID)
{
    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr)
            continue;

        for (int m = 0; m < cabinet->getNumModules(); ++m)
            if (auto* module = cabinet->getModule (m))
                for (auto& ref : module->components)
                    if (auto* widget = ref.get(); widget != nullptr && widget->zephrinID == zephrinID)
                        return widget;
    }

    return nullptr;
}

void CabinetMgr::ResetAllCachedImagesForAllControls()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        imageResetPending = true;
        triggerAsyncUpdate();
        return;
    }

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr)
            continue;

        for (int m = 0; m < cabinet->getNumModules(); ++m)
            if (auto* module = cabinet->getModule (m))
                for (auto& ref : module->components)
                    if (auto* widget = ref.get(); widget != nullptr && widget->usesImageCache && widget->wrappedComponent != nullptr)
                        widget->wrappedComponent->repaint();
    }

    repaint();
    imageResetPending = false;
}

void CabinetMgr::handleAsyncUpdate()
{
    if (imageResetPending)
        ResetAllCachedImagesForAllControls();
}

void CabinetMgr::DoContextPopupMenu (ZephrinComponent& control, juce::Point<int> screenPos, bool learnOnly, bool valueOnly)
{
    ControlContextMenu::Show (*this, control, screenPos, learnOnly, valueOnly);
}

void CabinetMgr::SetUndoStepName (juce::String name)
{
    undoStepName = name;
    undoStepNameSet = true;
    undoManager.beginNewTransaction (name);
}

bool CabinetMgr::IsRemoteLearning()
{
    return remoteControlManager->IsLearning();
}

void CabinetMgr::LearnThisControl (ZephrinComponent* clicked)
{
    remoteControlManager->LearnThisControl (clicked);
}

void CabinetMgr::PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control)
{
    remoteControlManager->PaintRemoteLearnModeOnControl (g, control);
}

void CabinetMgr::EditTip (ZephrinComponent& control)
{
    toolTipManager->EditTip (&control);
}

bool CabinetMgr::IsMappingLearning()
{
    return controlMappingManager->learnMode;
}

bool CabinetMgr::SetLearnControl (ZephrinComponent* clicked, bool armOnce)
{
    return controlMappingManager->SetLearnControl (clicked, armOnce);
}

void CabinetMgr::PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control)
{
    controlMappingManager->PaintLearnModeOnControl (g, control);
}

bool CabinetMgr::ShouldRecordControlUndo (ZephrinComponent& control)
{
    auto* panel = dynamic_cast<Module*> (control.module.get());

    if (panel == nullptr || ! panel->ShouldDoUndoRedoForControls())
        return false;

    bool undoForControls = true;
    ZephrinPrefs::callIfAlive ([&undoForControls] (ZephrinPrefs& prefs) { undoForControls = prefs.settings.AddUndoForControls; });
    return objects->mainInterface == nullptr || undoForControls;
}

void CabinetMgr::BeginControlTransaction (const juce::String& name)
{
    undoManager.beginNewTransaction (name);
}

void CabinetMgr::RecordControlUndo (ZephrinComponent& control, double oldValue, double newValue)
{
    if (! undoManager.isPerformingUndoRedo())
        PerformUndoable (std::make_unique<ZephrinComponentUndo> (objects, &control, oldValue, newValue, true));
}

void CabinetMgr::HostGesture (ZephrinComponent& control, bool begin)
{
    if (auto* parameter = control.hostParameter.get())
    {
        if (begin)
            parameter->beginChangeGesture();
        else
            parameter->endChangeGesture();
    }
}

bool CabinetMgr::PushHostValue (ZephrinComponent& control, bool withGesture)
{
    auto* parameter = control.hostParameter.get();

    if (parameter == nullptr)
        return false;

    const auto value = (float) control.GetComponentNormalizedValue();

    if (parameter->getValue() == value)
        return false;

    if (withGesture)
        parameter->beginChangeGesture();

    parameter->setValue (value);
    // The control already shows this value: the parameter must not move it again.
    parameter->lastAppliedValue = parameter->getValue();
    parameter->sendValueChangedMessageToListeners (value);

    if (withGesture)
        parameter->endChangeGesture();

    return true;
}

void CabinetMgr::ShowPopupTip (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove)
{
    bool allowed = true;
    ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
    {
        allowed = whileMouseDown ? prefs.settings.bShowTooltipsOnMouseDown : prefs.settings.bShowTooltipsWhenAdjustingAControl;
    });

    if (allowed)
        toolTipManager->DoTipFor (control, whileMouseDown, closeOnMouseMove);
}

void CabinetMgr::PrepareForNewTip (ZephrinComponent* control)
{
    bool allowed = true;
    ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
    {
        allowed = prefs.settings.bShowTooltipsOnMouseDown || prefs.settings.bShowTooltipsWhenAdjustingAControl;
    });

    if (allowed)
        toolTipManager->PrepareForNewTip (control);
}

//==============================================================================
bool CabinetMgr::HasMissingModules()
{
    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i])
            for (int m = 0; m < cabinet->getNumModules(); ++m)
                if (dynamic_cast<MissingModule*> (cabinet->getModule (m)) != nullptr)
                    return true;

    return false;
}

namespace
{
/** The new module's jack that stands for an old placeholder jack: the sub-jack at the same
    index of the multi-jack of the same name; null when there is none. */
ZephrinJack* counterpartOf (ZephrinJack* oldJack, Module& replacement)
{
    auto* oldMulti = oldJack != nullptr ? oldJack->GetMultiJack() : nullptr;

    if (oldMulti == nullptr)
        return nullptr;

    auto* found = replacement.GetZephrinComponentByName (oldMulti->name);

    if (auto* jack = dynamic_cast<ZephrinJack*> (found))
        return jack;

    if (auto* multi = dynamic_cast<ZephrinMultiJack*> (found))
        return multi->GetJack (oldMulti->IndexOf (oldJack));

    return nullptr;
}

CableType cableTypeOf (int jackType)
{
    if (jackType == ZephrinJack::midiInput || jackType == ZephrinJack::midiOutput)
        return CableType::midi;

    if (jackType == ZephrinJack::polyInput || jackType == ZephrinJack::polyOutput)
        return CableType::poly;

    return CableType::audio;
}
}

void CabinetMgr::SwapAnyMissingModules()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if ((cableMgr != nullptr && cableMgr->draggedCable != nullptr) || bDraggingModules || bDraggingCabinets
        || cabinetList.isEmpty())
        return;

    bool attempted = false;
    auto* catalog = ZephrinWeb::getInstance()->catalog.get();

    for (int c = 0; c < cabinetList.size(); ++c)
    {
        auto* cabinet = cabinetList[c];

        if (cabinet == nullptr)
            continue;

        const int count = cabinet->getNumModules();

        for (int m = 0; m < count; ++m)
        {
            auto* placeholder = dynamic_cast<MissingModule*> (cabinet->getModule (m));

            if (placeholder == nullptr)
                continue;

            TCatItem item;

            if (catalog->GetItemByFullyQualifiedPackageName (placeholder->ModuleClassName (false), item) < 0)
                continue;

            const juce::File file (item.filePath);

            if (item.filePath.isEmpty() || ! file.existsAsFile())
                continue;

            attempted = true;
            auto replacement = std::make_unique<JavaModule> (objects);

            if (! replacement->Load (item.filePath))
                continue;

            replacement->uuid = placeholder->uuid;

            for (int i = 0; i < placeholder->jacks.size(); ++i)
            {
                auto* oldJack = placeholder->jacks[i];

                if (i >= replacement->jacks.size() || oldJack == nullptr || oldJack->cableId == 0 || cableMgr == nullptr)
                    continue;

                auto* cable = cableMgr->GetCable (oldJack->cableId);

                if (cable == nullptr)
                    continue;

                const auto colour = cable->GetColor();
                auto* first = cableMgr->GetJack (cable->jack1Id);
                auto* second = cableMgr->GetJack (cable->jack2Id);
                cableMgr->DeleteCable (cable->zephrinID, false);

                auto newEnd = [&] (ZephrinJack* end) -> ZephrinJack*
                {
                    if (end == nullptr)
                        return nullptr;

                    return placeholder->jacks.contains (end) ? counterpartOf (end, *replacement) : end;
                };

                auto* newFirst = newEnd (first);
                auto* newSecond = newEnd (second);

                if (newFirst == nullptr || newSecond == nullptr)
                    continue;

                if (auto* rebuilt = cableMgr->AddCable (cableTypeOf (newFirst->jackType)))
                {
                    rebuilt->setJacks (newFirst->zephrinID, newSecond->zephrinID, false);
                    rebuilt->SetColor (colour);
                }
            }

            if (controlMappingManager != nullptr)
                controlMappingManager->MoveMappings (placeholder, replacement.get());

            const auto state = placeholder->savedNode;
            const auto position = placeholder->getPosition();
            cabinet->Remove (placeholder, true, false);

            auto* added = cabinet->Add (std::move (replacement), position, true);

            if (added == nullptr)
                continue;

            added->SetOriginalPosition();
            added->setAlpha (0.0f);
            added->setVisible (true);
            juce::Desktop::getInstance().getAnimator().animateComponent (added, added->getBounds(), 1.0f, kSwapFadeInMs, false, 1.0, 1.0);

            if (state.isValid())
                added->LoadFromPresetTree (state);

            added->UpdateCablesAfterMove (true);
        }
    }

    if (attempted)
        FixModulesAfterLoad();
}
