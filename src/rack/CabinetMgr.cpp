#include "rack/CabinetMgr.h"
#include "widgets/ZephrinKnob.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/MTK.h"
#include "performance/SnapshotManager.h"
#include "rack/AboutModuleBox.h"
#include "rack/Cabinet.h"
#include "rack/CabinetAddRemoveUndo.h"
#include "rack/CabinetMgrViewport.h"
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
#include "rack/SaveCabinetWindow.h"
#include "rack/ModulePresetHost.h"
#include "rack/ZephrinComponentUndo.h"
#include "rack/ZephrinToolTipManager.h"
#include "settings/ZephrinPrefs.h"
#include "routing/BusManager.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "store/CartWindow.h"
#include "store/ColorComponent.h"
#include "store/ZephrinWeb.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "ui/foundation/AtomicFileWriter.h"
#include "ui/foundation/UtilityFunctions.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/StateImage.h"

#include <map>
#include <vector>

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

    cartWindow = std::make_unique<CartWindow> (objects);
    cartWindow->rackView = this;
    ZephrinWeb::getInstance()->addActionListener (this);
}

CabinetMgr::~CabinetMgr()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();

    if (ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);

    mtk.reset();
    cartWindow.reset();
    stopDragTimers();
    putDraggedModulesBack();
    lassoComponent.reset();
    toolTipManager.reset();
    // Its dialog may sit on this component: it goes while the component is whole.
    aboutModuleBox.reset();
    DeleteAll (false);
    // Its chooser's frame sits on this component: it goes while the component is whole.
    busManager.reset();

    messageDialog.reset();
    saveCabinetDialog.reset();

    snapshotManager.reset();

    cabinetHolder.reset();
    cableMgr.reset();
    controlMappingManager.reset();
    modulePositionRecord.reset();
    cabinetPositionRecord.reset();
    masterReference.clear();
}

AboutModuleBox& CabinetMgr::GetAboutModuleBox()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (aboutModuleBox == nullptr)
        aboutModuleBox = std::make_unique<AboutModuleBox>();

    return *aboutModuleBox;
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
        // The modules, their cables and the cabinet go as one step, under the caller's name:
        // each module's removal would otherwise rename it after that module.
        const auto stepName = undoManager.getCurrentTransactionName();

        for (int i = cabinet->getNumModules(); --i >= 0;)
            if (auto* module = cabinet->getModule (i))
                cabinet->Remove (module, true, true);

        PerformUndoable (std::make_unique<CabinetAddRemoveUndo> (objects, CabinetAddRemoveUndo::removal, cabinet->zephrinID,
                                                                 cabinetList.indexOf (cabinet), cabinet->selected));
        undoManager.setCurrentTransactionName (stepName);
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

    // Notes the keyboard window holds for sustain would outlive the patch.
    if (mtk != nullptr && mtk->IsShowing())
        mtk->SetSustain (false);

    // A gesture in progress holds modules, cabinets and cables of the patch that goes now.
    endAllDrags();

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

Cabinet* CabinetMgr::performCabinet()
{
    // Only the cabinet that holds the panel, never one it is being dragged over.
    auto* perform = performModule.get();
    return perform != nullptr ? perform->findParentComponentOfClass<Cabinet>() : nullptr;
}

bool CabinetMgr::IsPerformModuleShown()
{
    auto* cabinet = performCabinet();
    return cabinet != nullptr && cabinet->getParentComponent() != nullptr;
}

void CabinetMgr::SetAllKnobsToStyle (juce::Slider::SliderStyle style)
{
    std::function<void (juce::Component&)> visit = [&visit, style] (juce::Component& component)
    {
        if (auto* knob = dynamic_cast<ZephrinKnob*> (&component); knob != nullptr && knob->getSliderStyle() != style)
        {
            knob->setSliderStyle (style);
            knob->repaint();
        }

        for (auto* child : component.getChildren())
            visit (*child);
    };

    const juce::ScopedLock listLock (cabinetList.getLock());

    for (auto* cabinet : cabinetList)
        if (cabinet != nullptr)
            visit (*cabinet);
}

void CabinetMgr::ShowPerformModule (bool show)
{
    if (auto* cabinet = performCabinet())
    {
        const bool placed = cabinet->getParentComponent() != nullptr;

        if (show && ! placed)
        {
            cabinetHolder->addAndMakeVisible (cabinet);
        }
        else if (! show && placed)
        {
            if (cabinet->selected)
                SelectCabinet (cabinet->zephrinID, false, false, false);

            cabinetHolder->removeChildComponent (cabinet);
        }
    }

    UpdateCabinetSizes (true);
    resized();

    if (cableMgr != nullptr)
        cableMgr->UpdateOtherCablesIfNecessary (false, true);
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
    int viewWidth = least;
    int viewHeight = 0;

    // The rack fills the visible part of the rack view, measured in rack coordinates.
    auto* view = objects != nullptr && objects->mainInterface != nullptr ? findParentComponentOfClass<CabinetMgrViewport>() : nullptr;
    const bool fit = bFitToView && view != nullptr;

    if (fit)
    {
        auto visible = juce::Rectangle<float> ((float) view->getWidth(), (float) view->getHeight());

        if (! getTransform().isIdentity())
            visible = visible.transformedBy (getTransform().inverted());

        viewWidth = (int) visible.getWidth();
        viewHeight = (int) visible.getHeight();
    }

    const int y = stackCabinets ([least] (Cabinet& cabinet) { cabinet.SetWidth (least); });
    contentHeight = y + 2 * railHeight;
    int rackHeight = contentHeight;

    if (fit)
    {
        // The bars as they stand now, not whether they may show.
        if (view->getHorizontalScrollBar().isVisible())
            viewHeight -= view->getScrollBarThickness();

        if (view->getVerticalScrollBar().isVisible())
            viewWidth -= view->getScrollBarThickness();

        rackHeight = juce::jmax (contentHeight, viewHeight);
    }

    const int rackWidth = juce::jmax (least, viewWidth);

    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i]; cabinet != nullptr && cabinet->getParentComponent() != nullptr)
            cabinet->SetWidth (rackWidth);

    if (rackWidth != getWidth() || rackHeight != getHeight())
    {
        const auto position = view != nullptr ? view->getViewPosition() : juce::Point<int>();
        setBounds (getX(), getY(), rackWidth, rackHeight);

        if (view != nullptr)
            view->setViewPosition (position);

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
    // Both run in one pass: a restore left for a later update might never get one, and the next
    // save would write an empty cart.
    if (imageResetPending)
        ResetAllCachedImagesForAllControls();

    if (cartRestorePending)
        restorePendingCart();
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

void CabinetMgr::RecordControlPointUndo (ZephrinComponent& control, juce::Point<double> oldPoint, juce::Point<double> newPoint)
{
    if (! undoManager.isPerformingUndoRedo())
        PerformUndoable (std::make_unique<ZephrinComponentUndo> (objects, &control, oldPoint, newPoint));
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

//==============================================================================
juce::Array<Module*> CabinetMgr::modulesOf (Cabinet& cabinet)
{
    // A copy, so that no lock is held across calls into the modules.
    const juce::ScopedLock sl (cabinet.modules.getLock());
    juce::Array<Module*> copy;

    for (auto* module : cabinet.modules)
        copy.add (module);

    return copy;
}

void CabinetMgr::updateAllOriginalLocations()
{
    for (int i = 0; i < cabinetList.size(); ++i)
        if (auto* cabinet = cabinetList[i])
            cabinet->UpdateOriginalLocations();
}

void CabinetMgr::startDragTimers()
{
    juce::Component::beginDragAutoRepeat (50);
    startTimer (50);
}

void CabinetMgr::stopDragTimers()
{
    juce::Component::beginDragAutoRepeat (0);
    stopTimer();
}

bool CabinetMgr::hideCablesDuringDrag() const
{
    return cableMgr == nullptr || cableMgr->GetCableSettings().HideCablesDuringModuleDrag;
}

void CabinetMgr::refreshCables (bool onlySelected, bool flag)
{
    if (cableMgr != nullptr)
        cableMgr->UpdateOtherCablesIfNecessary (onlySelected, flag);
}

juce::Rectangle<int> CabinetMgr::boundsInRack (juce::Component& c)
{
    return getLocalArea (&c, c.getLocalBounds());
}

Cabinet* CabinetMgr::referenceCabinet()
{
    if (auto* io = ioModule.get())
        if (auto* cabinet = io->GetCabinet())
            return cabinet;

    // Without the I/O panel the first cabinet gives the margin, for library and rack drags alike.
    return cabinetList[0];
}

void CabinetMgr::clearDropState (Cabinet* cabinet)
{
    cabinet->dropContainer = nullptr;

    if (cabinet->showDropRects)
    {
        cabinet->dropRects.clear();
        cabinet->showDropRects = false;
        cabinet->repaint();
        cabinet->background.repaint();
    }
}

void CabinetMgr::giveUpDrop (Cabinet* cabinet, bool animate)
{
    cabinet->ResetModules (animate, 0, -1);
    clearDropState (cabinet);
}

void CabinetMgr::markDropTarget (Cabinet* cabinet, DragModContainer* container)
{
    // An impossible step, so that the next one is worked out afresh.
    cabinet->dragCacheRect = { -1, -1, 0, 0 };
    cabinet->showDropRects = true;
    cabinet->dropContainer = container;
}

void CabinetMgr::hideNewCabinetRects (bool wholeRack)
{
    if (bShowNewCabinetRects && ! newCabinetRects.isEmpty())
    {
        if (wholeRack)
            repaint();
        else
            repaint (newCabinetRects.getReference (0).getIntersection (getLocalBounds()));
    }

    bShowNewCabinetRects = false;
    newCabinetRects.clear();
}

//==============================================================================
juce::String CabinetMgr::libraryProductID (const SourceDetails& details, TCatItem& item)
{
    const auto description = details.description.toString();

    if (! description.contains (LIBRARY_MODULE_DRAG_PREFIX.trim()))
        return {};

    const auto productID = description.replace (LIBRARY_MODULE_DRAG_PREFIX, {}).trim();

    if (ZephrinWeb::getInstance()->catalog->GetItemByID (productID, item) < 0)
        return {};

    return productID;
}

juce::Rectangle<int> CabinetMgr::libraryDragRect (juce::Point<int> pointer) const
{
    // The module hangs down and to the left of the pointer.
    return { pointer.x - libraryDragSize.x, pointer.y, libraryDragSize.x, libraryDragSize.y };
}

bool CabinetMgr::isInterestedInDragSource (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();

    if (source == nullptr || source->getTopLevelComponent() != getTopLevelComponent())
        return false;

    TCatItem item;
    return libraryProductID (details, item).isNotEmpty() && item.revisionNumber > 0;
}

void CabinetMgr::itemDragEnter (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD

    refreshCables (! hideCablesDuringDrag(), true);
    unselectAllModules();

    updateAllOriginalLocations();

    modulePositionRecord->PrepareForMove();
    bDraggingModules = true;
    startDragTimers();

    TCatItem item;
    const auto path = libraryProductID (details, item).isNotEmpty() ? item.filePath : juce::String();
    int width = 0;
    int height = 0;

    if (juce::File::isAbsolutePath (path))
    {
        juce::FileInputStream stream { juce::File (path) };

        if (stream.openedOk())
        {
            // Module files come from disk and from the store: their tree is checked before it is read.
            const auto info = JavaModule::ReadCheckedTree (stream).getChildWithName ("info");

            if (info.isValid())
            {
                height = info.getProperty ("height", 0);
                width = info.getProperty ("width", 0);

                if (height == 0)
                    height = 360;
            }
        }
    }

    libraryDragSize = { width, height };
    const auto r = libraryDragRect (details.localPosition);

    if (auto* cabinet = GetClosestCabinetForDrag (r))
        OnDragModuleToCabinetDestination (cabinet, cabinet->getLocalArea (this, r), details.localPosition);
}

void CabinetMgr::itemDragMove (const SourceDetails& details)
{
    const auto r = libraryDragRect (details.localPosition);
    auto* cabinet = GetClosestCabinetForDrag (r);
    OnDragModuleToCabinetDestination (cabinet, cabinet != nullptr ? cabinet->getLocalArea (this, r) : r, details.localPosition);
    refreshCables (false, true);
}

void CabinetMgr::itemDragExit (const SourceDetails& details)
{
    OnDragModuleToCabinetDestination (nullptr, {}, details.localPosition);
    AfterModuleDrag (false);
}

void CabinetMgr::itemDropped (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD

    TCatItem item;
    const auto productID = libraryProductID (details, item);
    juce::String path;

    if (productID.isNotEmpty())
    {
        path = item.filePath;
        juce::Logger::writeToLog ("CabinetMgr::itemDropped :" + item.name + " ID:" + productID
                                  + " Build=" + juce::String (item.revisionNumber) + "\r\n");
    }

    const auto pointer = details.localPosition;
    const auto r = libraryDragRect (pointer);
    auto* cabinet = GetClosestCabinetForDrag (r);
    const bool newCabinet = cabinet == nullptr;

    if (path.isNotEmpty())
    {
        undoManager.beginNewTransaction (juce::translate ("Add") + " " + item.name);
        int x = 0;

        if (cabinet != nullptr)
        {
            x = cabinet->dropX;
        }
        else
        {
            auto* reference = referenceCabinet();
            const int margin = reference != nullptr ? reference->background.getX() : 0;
            x = (newCabinetRects.isEmpty() ? 0 : newCabinetRects.getReference (0).getX()) - margin;
            cabinet = Add (-1, true);
        }

        OnDragModuleToCabinetDestination (cabinet, cabinet->getLocalArea (this, r), pointer);

        auto record = std::make_unique<ModuleAddDelUndo> (objects, item.fullyQualifiedPackage, cabinet->zephrinID, x, true, true);
        auto* added = record.get();

        // The undo manager keeps a step that succeeded, so added stays valid then.
        if (PerformUndoable (std::move (record)))
            if (auto* module = findModuleByUuid (added->moduleUuid))
                SelectModule (module->zephrinID, true, false);
    }

    if (cabinet != nullptr)
    {
        cabinet->SetWidth (MinCabinetWidth (true));
        SelectCabinet (cabinet->zephrinID, true, true, false);
    }

    AfterModuleDrag (true);

    if (auto* target = dynamic_cast<Cabinet*> (libraryDropCabinet.get()))
        clearDropState (target);

    libraryDropCabinet = nullptr;

    if (newCabinet)
        updateLayoutAndCables();

    if (cabinet != nullptr && cabinet->autoAlign)
        cabinet->AlignModules (Cabinet::left, false);

    UpdateCabinetSizes (true);
    refreshCables (false, true);
}

Cabinet* CabinetMgr::GetClosestCabinetForDrag (juce::Rectangle<int> r)
{
    Cabinet* closest = nullptr;
    bool anyCandidate = false;
    int greatest = 0;
    const int count = cabinetList.size();
    const juce::Rectangle<int> band (0, r.getY(), getWidth(), r.getHeight());

    for (int i = 0; i < count; ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || ! cabinet->acceptsUserModules)
            continue;

        const auto bounds = boundsInRack (*cabinet);
        const int overlap = bounds.getIntersection (band).getHeight();

        // Ties keep the upper cabinet.
        if (! anyCandidate || overlap > greatest)
        {
            closest = cabinet;
            greatest = overlap;
            anyCandidate = true;
        }

        if (i == count - 1 && r.getY() > bounds.getY() && overlap < bounds.getHeight() / 3)
            closest = nullptr;
    }

    return closest;
}

void CabinetMgr::OnDragModuleToCabinetDestination (Cabinet* cabinet, juce::Rectangle<int> r, juce::Point<int> pointer)
{
    auto* current = dynamic_cast<Cabinet*> (libraryDropCabinet.get());

    if (current != nullptr && current != cabinet)
        giveUpDrop (current, true);

    if (cabinet != nullptr && current != cabinet)
    {
        markDropTarget (cabinet, nullptr);
        hideNewCabinetRects (false);
        libraryDropCabinet = cabinet;
    }

    if (cabinet == nullptr)
        libraryDropCabinet = nullptr;

    auto* reference = referenceCabinet();
    const int margin = reference != nullptr ? reference->background.getX() : 0;

    if (auto* target = dynamic_cast<Cabinet*> (libraryDropCabinet.get()))
    {
        const int shifted = r.getX() - margin;
        const int x = shifted < 0 ? 0 : juce::jmin (shifted, getWidth() - r.getWidth() - 2 * margin);
        target->OnModuleDrag4 (r.withX (x), target->background.getLocalPoint (this, pointer));
        return;
    }

    if (bShowNewCabinetRects && ! newCabinetRects.isEmpty())
        repaint (newCabinetRects.getReference (0).getIntersection (getLocalBounds()));

    bShowNewCabinetRects = true;
    const int x = r.getX() < margin ? margin : juce::jmin (r.getX(), getWidth() - margin - r.getWidth());
    newCabinetRects.clear();
    newCabinetRects.add ({ x, contentHeight + 1, r.getWidth(), r.getHeight() });
    repaint (newCabinetRects.getReference (0).getIntersection (getLocalBounds()));
}

void CabinetMgr::AfterModuleDrag (bool recordMove)
{
    stopDragTimers();
    bDraggingModules = false;

    updateAllOriginalLocations();

    if (recordMove)
    {
        modulePositionRecord->MoveIsFinished();

        if (modulePositionRecord->GetNumMoves() > 0)
            PerformUndoable (std::make_unique<ModulePosition> (*modulePositionRecord));
    }

    if (bShowNewCabinetRects)
        hideNewCabinetRects (true);
}

void CabinetMgr::EnableAutoScroll (bool on)
{
    if (on)
        startDragTimers();
    else
        stopDragTimers();
}

void CabinetMgr::timerCallback()
{
    if (! KeyPredicates::anyMouseButtonDown())
        return;

    auto* viewport = findParentComponentOfClass<juce::Viewport>();

    if (viewport == nullptr)
        return;

    // The pointer relative to the viewport: the rack's zoom and the view position are in the conversion.
    const auto pointer = viewport->getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    viewport->autoScroll (pointer.x, pointer.y, 30, 80);
}

//==============================================================================
void CabinetMgr::OnStartDrag_Module (Module* grabbed, juce::Point<int> grabInModule, juce::Point<int> grabInRack)
{
    JUCE_ASSERT_MESSAGE_THREAD

    bDraggingModules = true;

    updateAllOriginalLocations();

    modulePositionRecord->PrepareForMove();

    if (hideCablesDuringDrag() && cableMgr != nullptr)
        cableMgr->EnableCableDrawingCacheMode (false);

    refreshCables (! hideCablesDuringDrag(), true);

    auto& entries = dragModContainer.draggedModules;
    dragModContainer.setBounds (dragModContainer.getX(), dragModContainer.getY(), 0, 0);
    entries.clear();
    addAndMakeVisible (dragModContainer);
    int grabX = grabInModule.x;

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || ! cabinet->acceptsUserModules)
            continue;

        const auto inOrder = modulesOf (*cabinet);

        for (auto* module : inOrder)
            module->SetOriginalPosition();

        for (auto* module : inOrder)
        {
            if (! module->selected || module->UsesEntireCabinet())
                continue;

            entries.add ({ module->cabinet, module, {} });

            if (! module->dragging)
            {
                module->dragCabinet = module->cabinet;
                module->setVisible (false);
                module->dragging = true;
                module->originalPosition = module->getPosition();
            }

            const int oldWidth = dragModContainer.getWidth();
            const int oldHeight = dragModContainer.getHeight();
            dragModContainer.setSize (oldWidth + module->getWidth() + (entries.size() > 1 ? 1 : 0),
                                      oldHeight == 0 ? module->getHeight() : oldHeight);

            juce::Desktop::getInstance().getAnimator().cancelAnimation (module, false);
            cabinet->Remove (module, false, false);
            module->setVisible (true);
            dragModContainer.addAndMakeVisible (module);
            module->setBounds (entries.size() == 1 ? 0 : oldWidth + 1, 0, module->getWidth(), module->getHeight());

            if (module == grabbed)
                grabX += module->getX();
        }
    }

    if (entries.isEmpty())
    {
        bDraggingModules = false;
    }
    else
    {
        startDragTimers();
        moduleDragGrab = { grabX, grabInModule.y };

        if (cableMgr != nullptr)
            cableMgr->SetDragMode (true, &dragModContainer);

        // A drag may start where the last one ended; the container is placed all the same.
        lastModuleDragPoint = { std::numeric_limits<int>::min(), std::numeric_limits<int>::min() };
        OnContinueDrag_Module (grabInRack);
    }

    lastModuleDragPoint = grabInRack;
}

void CabinetMgr::OnContinueDrag_Module (juce::Point<int> pointer)
{
    if (pointer == lastModuleDragPoint)
        return;

    lastModuleDragPoint = pointer;
    auto& entries = dragModContainer.draggedModules;

    if (entries.isEmpty())
        return;

    const int px = juce::jmax (pointer.x, 0);
    const int py = juce::jmax (pointer.y, 0);
    const int x0 = px - moduleDragGrab.x;
    const int y0 = py - moduleDragGrab.y;
    const int w = dragModContainer.getWidth();
    const int h = dragModContainer.getHeight();
    auto* cabinet = GetClosestCabinetForDrag ({ x0, y0, w, h });
    int x = 0;
    int y = 0;

    if (cabinet != nullptr)
    {
        hideNewCabinetRects (true);
        const auto area = getLocalPoint (&cabinet->background, juce::Point<int>());
        y = std::abs (area.y - y0) < 20 ? area.y : y0;
        x = x0 < area.x ? area.x : juce::jmin (x0, cabinet->getWidth() - cabinet->background.getX() - w);
    }
    else
    {
        bShowNewCabinetRects = true;
        newCabinetRects.clear();
        auto* reference = referenceCabinet();
        const int margin = reference != nullptr ? reference->background.getX() : 0;
        const int referenceWidth = reference != nullptr ? reference->getWidth() : 0;
        int offset = x0 < 0 ? 0 : juce::jmin (x0, referenceWidth - w - 2 * margin);
        const int firstOffset = offset;

        for (auto& entry : entries)
        {
            if (! entry.dropRect.isEmpty())
                repaint (entry.dropRect.getIntersection (getLocalBounds()));

            // A container that never passed over a cabinet has no sizes yet: the modules' own.
            if (entry.module != nullptr)
                entry.dropRect.setSize (entry.module->getWidth(), entry.module->getHeight());

            entry.dropRect.setPosition (offset + margin, contentHeight + 1);
            repaint (entry.dropRect.getIntersection (getLocalBounds()));
            newCabinetRects.add (entry.dropRect);
            offset += entry.dropRect.getWidth() + 1;
        }

        x = margin + firstOffset;
        y = y0;
    }

    dragModContainer.setTopLeftPosition (juce::jlimit (0, getWidth(), x), y);

    if (cabinet != nullptr)
    {
        const auto local = cabinet->background.getLocalPoint (this, juce::Point<int> (x, y));
        const auto localPointer = cabinet->background.getLocalPoint (this, juce::Point<int> (px, py));

        if (moduleDragTarget != nullptr && moduleDragTarget != cabinet)
            giveUpDrop (moduleDragTarget, false);

        if (moduleDragTarget != cabinet)
            markDropTarget (cabinet, &dragModContainer);

        cabinet->OnModuleDrag4 ({ local.x, local.y, w, h }, localPointer);
        moduleDragTarget = cabinet;
    }
    else
    {
        if (moduleDragTarget != nullptr)
            giveUpDrop (moduleDragTarget, false);

        moduleDragTarget = nullptr;
    }

    refreshCables (false, false);
}

void CabinetMgr::OnEndDrag_Module (juce::Point<int> pointer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Nothing left to end: a reset of the rack ended this drag.
    if (! bDraggingModules && dragModContainer.getParentComponent() == nullptr)
        return;

    bDraggingModules = false;
    stopDragTimers();

    auto& entries = dragModContainer.draggedModules;
    Cabinet* target = nullptr;
    bool madeCabinet = false;

    if (! entries.isEmpty())
    {
        const int x0 = pointer.x - moduleDragGrab.x;
        const int y0 = pointer.y - moduleDragGrab.y;
        const int w = dragModContainer.getWidth();
        int x = 0;
        int y = 0;

        if (auto* cabinet = GetClosestCabinetForDrag ({ x0, y0, w, dragModContainer.getHeight() }))
        {
            target = cabinet;
            const auto origin = getLocalPoint (cabinet, juce::Point<int>());
            const int left = origin.x + cabinet->background.getX();
            const int top = origin.y + cabinet->background.getY();
            y = std::abs (top - y0) < 20 ? top : y0;
            x = left > x0 ? left : juce::jmin (x0, cabinet->getWidth() - cabinet->background.getX() - w);
        }
        else
        {
            undoManager.beginNewTransaction ("Add Cabinet");
            auto* reference = referenceCabinet();
            const int margin = reference != nullptr ? reference->background.getX() : 0;
            target = Add (-1, true);
            madeCabinet = true;

            for (auto& entry : entries)
                entry.dropRect.translate (-margin, 0);

            x = entries.getReference (0).dropRect.getX();
            y = y0;
        }

        dragModContainer.setTopLeftPosition (juce::jlimit (0, getWidth(), x), y);
    }

    if (moduleDragTarget != nullptr && moduleDragTarget != target)
        giveUpDrop (moduleDragTarget, false);

    moduleDragTarget = nullptr;

    if (target != nullptr)
    {
        juce::Array<Cabinet*> toAlign;

        for (auto& entry : entries)
        {
            auto* module = entry.module;

            if (module == nullptr)
                continue;

            if (entry.cabinet != nullptr && entry.cabinet->autoAlign)
                toAlign.add (entry.cabinet);

            if (module->dragging)
            {
                module->dragCabinet = nullptr;
                module->setVisible (true);
                module->dragging = false;
            }

            target->Add (module, entry.dropRect.getPosition(), true);
        }

        for (auto* cabinet : toAlign)
            cabinet->AlignModules (Cabinet::left, false);

        SelectCabinet (target->zephrinID, true, true, false);
    }

    entries.clear();

    if (target != nullptr)
        clearDropState (target);

    if (cableMgr != nullptr)
        cableMgr->SetDragMode (false, &dragModContainer);

    if (target != nullptr && target->autoAlign)
        target->AlignModules (Cabinet::left, true);

    updateAllOriginalLocations();

    refreshCables (false, true);
    modulePositionRecord->MoveIsFinished();
    const int moves = modulePositionRecord->GetNumMoves();

    if (moves > 0)
    {
        if (! madeCabinet)
            undoManager.beginNewTransaction (juce::translate (moves == 1 ? "Move Module" : "Move Modules"));

        PerformUndoable (std::make_unique<ModulePosition> (*modulePositionRecord));
    }

    if (bShowNewCabinetRects)
        repaint();

    bShowNewCabinetRects = false;
    newCabinetRects.clear();

    if (dragModContainer.getParentComponent() != nullptr)
        dragModContainer.getParentComponent()->removeChildComponent (&dragModContainer);

    if (cableMgr != nullptr)
        cableMgr->EnableCableDrawingCacheMode (true);
}

void CabinetMgr::endAllDrags()
{
    stopDragTimers();

    if (bDraggingModules || dragModContainer.getParentComponent() != nullptr)
    {
        putDraggedModulesBack();

        if (moduleDragTarget != nullptr)
            giveUpDrop (moduleDragTarget, false);

        moduleDragTarget = nullptr;
        hideNewCabinetRects (true);

        if (cableMgr != nullptr)
            cableMgr->SetDragMode (false, &dragModContainer);

        if (auto* parent = dragModContainer.getParentComponent())
            parent->removeChildComponent (&dragModContainer);

        if (cableMgr != nullptr)
            cableMgr->EnableCableDrawingCacheMode (true);

        bDraggingModules = false;
    }

    if (bDraggingCabinets)
    {
        // The dragged cabinets are still the rack's: back into their holder, in place.
        for (auto* cabinet : dragCabinetContainer.cabinets)
        {
            dragCabinetContainer.removeChildComponent (cabinet);
            cabinetHolder->addAndMakeVisible (cabinet);
        }

        dragCabinetContainer.cabinets.clear();
        dragCabinetContainer.setSize (0, 0);
        leaveCabinetDrag();
    }

    lassoModules.clear();
    lassoComponent.reset();
    lassoMouseSource = -1;

    if (cableMgr != nullptr)
        cableMgr->CancelCableDrag();
}

void CabinetMgr::putDraggedModulesBack()
{
    // Modules in the container belong to no cabinet: give each back to the one it came from.
    for (auto& entry : dragModContainer.draggedModules)
    {
        if (entry.module == nullptr)
            continue;

        entry.module->dragging = false;
        entry.module->dragCabinet = nullptr;

        if (entry.cabinet != nullptr && cabinetList.contains (entry.cabinet))
            entry.cabinet->Add (entry.module, entry.module->originalPosition, true);
        else
            delete entry.module;
    }

    dragModContainer.draggedModules.clear();
}

//==============================================================================
int CabinetMgr::cabinetInsertionIndex (juce::Point<int> pointer, const juce::MouseEvent& e)
{
    // Dragging down, the block's bottom edge decides; dragging up, its top edge.
    int reference = pointer.y - cabinetDragGrab.y;

    if (e.y > juce::roundToInt (e.mouseDownPosition.y))
        reference += dragCabinetContainer.getHeight();

    int sum = 0;
    int counted = 0;

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || cabinet->selected || cabinet->getParentComponent() == nullptr)
            continue;

        sum += cabinet->getHeight();

        if (sum > reference)
            break;

        ++counted;
    }

    return counted;
}

void CabinetMgr::OnStartDrag_Cabinet (Cabinet*, juce::Point<int> grabInCabinet, juce::Point<int> downInRack, const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD

    cabinetPositionRecord->PrepareForMove();
    refreshCables (! hideCablesDuringDrag(), true);
    bDraggingCabinets = true;
    cabinetDragGrab = grabInCabinet;

    dragCabinetContainer.setBounds (dragCabinetContainer.getX(), dragCabinetContainer.getY(), 0, 0);
    dragCabinetContainer.cabinets.clear();

    if (cableMgr != nullptr)
        cableMgr->SetDragMode (true, &dragCabinetContainer);
    else
        addAndMakeVisible (dragCabinetContainer);

    startDragTimers();

    // The block keeps the cabinets in rack order, whatever order they were selected in.
    auto& moved = dragCabinetContainer.cabinets;

    for (auto id : selectedCabinetIDs)
    {
        auto* cabinet = GetCabinet (id);

        if (cabinet == nullptr || moved.contains (cabinet))
            continue;

        int at = 0;

        while (at < moved.size() && cabinetList.indexOf (moved[at]) < cabinetList.indexOf (cabinet))
            ++at;

        moved.insert (at, cabinet);
    }

    int height = 0;

    for (auto* cabinet : moved)
    {
        cabinet->setVisible (true);
        dragCabinetContainer.addAndMakeVisible (cabinet);

        if (dragCabinetContainer.getWidth() == 0)
            dragCabinetContainer.setSize (cabinet->getWidth(), 0);

        cabinet->setTopLeftPosition (0, height);
        height += cabinet->getHeight();
        dragCabinetContainer.setSize (dragCabinetContainer.getWidth(), height);
    }

    OnContinueDrag_Cabinet (downInRack, e);
}

void CabinetMgr::OnContinueDrag_Cabinet (juce::Point<int> pointer, const juce::MouseEvent& e)
{
    if (! bDraggingCabinets)
        return;

    dragCabinetContainer.setTopLeftPosition (0, juce::jmax (0, pointer.y - cabinetDragGrab.y));
    const int index = cabinetInsertionIndex (pointer, e);
    int y = 0;
    int placed = 0;
    bool gapMade = false;

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr)
            continue;

        if (placed == index && ! gapMade)
        {
            y += dragCabinetContainer.getHeight();
            gapMade = true;
        }

        if (cabinet->selected)
            continue;

        cabinet->setTopLeftPosition (0, y);
        y += cabinet->getHeight();
        ++placed;
    }

    refreshCables (false, true);
}

void CabinetMgr::OnEndDrag_Cabinet (juce::Point<int> pointer, const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A reset of the rack ended this drag.
    if (! bDraggingCabinets)
        return;

    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto viewPosition = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();

    stopDragTimers();
    const int index = cabinetInsertionIndex (pointer, e);
    const auto moved = dragCabinetContainer.cabinets;

    for (auto* cabinet : moved)
    {
        dragCabinetContainer.removeChildComponent (cabinet);
        cabinetHolder->addAndMakeVisible (cabinet);
        Remove (cabinet, false, false);
    }

    // One block at the insertion index, in the container's order.
    int at = juce::jmin (index, cabinetList.size());

    for (auto* cabinet : moved)
    {
        cabinetList.insert (at++, cabinet);
        cabinet->setVisible (true);
        cabinetHolder->addAndMakeVisible (cabinet);
        UpdateCabinetSizes (true);
        refreshCables (false, true);
        UpdateCabinetSizes (true);
        SelectCabinet (cabinet->zephrinID, true, true, false);
    }

    leaveCabinetDrag();
    refreshCables (false, true);

    if (cableMgr != nullptr)
        cableMgr->toFront (false);

    cabinetPositionRecord->MoveIsFinished();
    const int moves = cabinetPositionRecord->GetNumMoves();

    if (moves > 0)
    {
        undoManager.beginNewTransaction (juce::translate (moves == 1 ? "Move Cabinet" : "Move Cabinets"));
        PerformUndoable (std::make_unique<CabinetPosition> (*cabinetPositionRecord));
    }

    dragCabinetContainer.setSize (0, 0);
    dragCabinetContainer.cabinets.clear();

    if (viewport != nullptr)
        viewport->setViewPosition (viewPosition);
}

void CabinetMgr::leaveCabinetDrag()
{
    if (cableMgr != nullptr)
        cableMgr->SetDragMode (false, &dragCabinetContainer);
    else
        removeChildComponent (&dragCabinetContainer);

    bDraggingCabinets = false;
    stackCabinets (nullptr);
}

//==============================================================================
void CabinetMgr::DrawSelectionRect (const juce::MouseEvent& e)
{
    DrawSelectionRect (e.source.getIndex(), getLocalPoint (e.eventComponent, e.mouseDownPosition.roundToInt()),
                       getLocalPoint (e.eventComponent, e.getPosition()), e.mods);
}

void CabinetMgr::HideSelectionRect (const juce::MouseEvent& e)
{
    HideSelectionRect (e.source.getIndex());
}

void CabinetMgr::DrawSelectionRect (int sourceIndex, juce::Point<int> downInRack, juce::Point<int> nowInRack, juce::ModifierKeys mods)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (lassoComponent == nullptr)
    {
        lassoModules.clear();
        lassoComponent = std::make_unique<ColorComponent> (juce::Colour (0x96fee600));
        addAndMakeVisible (*lassoComponent);
        startDragTimers();
        lassoMouseSource = sourceIndex;

        if (! mods.isCtrlDown())
            unselectAllModules();
    }

    if (sourceIndex != lassoMouseSource)
        return;

    const juce::Rectangle<int> band (juce::jmin (downInRack.x, nowInRack.x), juce::jmin (downInRack.y, nowInRack.y),
                                     juce::jmax (1, std::abs (nowInRack.x - downInRack.x)),
                                     juce::jmax (1, std::abs (nowInRack.y - downInRack.y)));
    lassoComponent->setBounds (band);

    for (int i = 0; i < cabinetList.size(); ++i)
    {
        auto* cabinet = cabinetList[i];

        if (cabinet == nullptr || ! cabinet->isUserCabinet)
            continue;

        const auto inOrder = modulesOf (*cabinet);

        for (auto* module : inOrder)
        {
            const auto bounds = boundsInRack (*module);
            const bool touched = ! bounds.isEmpty() && bounds.intersects (band);

            if (! module->selected && touched)
            {
                SelectModule (module->zephrinID, true, false);
                lassoModules.add (module);
            }
            else if (module->selected && ! touched && lassoModules.contains (module))
            {
                SelectModule (module->zephrinID, false, false);
                lassoModules.removeFirstMatchingValue (module);
            }
        }
    }
}

void CabinetMgr::HideSelectionRect (int sourceIndex)
{
    if (sourceIndex != lassoMouseSource)
        return;

    lassoModules.clear();

    if (lassoComponent != nullptr)
    {
        stopDragTimers();
        lassoComponent.reset();
    }

    lassoMouseSource = -1;
}

//==============================================================================
juce::File CabinetMgr::SavedCabinetFile (const juce::String& name)
{
    const juce::File folder (ZephrinWeb::getInstance()->catalog->GetLocalProductFolder ("cabinets", false));
    const auto legal = juce::File::createLegalFileName (name + SAVED_CABINET_EXTENSION);

    if (! legal.endsWith (SAVED_CABINET_EXTENSION))
        return {};

    // JUCE counts characters; the file system counts the bytes of the name.
    auto stem = legal.dropLastCharacters (SAVED_CABINET_EXTENSION.length());
    const auto extensionBytes = (int) SAVED_CABINET_EXTENSION.getNumBytesAsUTF8();

    while (stem.isNotEmpty() && (int) stem.getNumBytesAsUTF8() + extensionBytes > MAX_FILE_NAME_BYTES)
        stem = stem.dropLastCharacters (1);

    if (stem.trim().isEmpty())
        return {};

    const auto file = folder.getChildFile (stem + SAVED_CABINET_EXTENSION);

    if (file.getParentDirectory() != folder || file.getFileName() != stem + SAVED_CABINET_EXTENSION)
        return {};

    return file;
}

juce::Image CabinetMgr::SavedCabinetPicture (Cabinet* cabinet)
{
    const int height = cabinet->getHeight();
    const int width = cabinet->getWidth();
    const int least = cabinet->GetMinWidth (true);

    if (height <= 0 || least <= 0)
        return {};

    if (least != width)
        cabinet->setSize (least, height);

    auto picture = cabinet->createComponentSnapshot (cabinet->getLocalBounds(), true, 100.0f / (float) height);

    if (least != width)
        cabinet->setSize (width, height);

    return picture;
}

juce::ValueTree CabinetMgr::savedCabinetTree (Cabinet* cabinet, bool withCables)
{
    juce::ValueTree saved ("SavedCabinet");
    juce::ValueTree node ("cabinet");
    cabinet->SaveToPresetTree (node);
    saved.appendChild (node, nullptr);

    if (withCables && cableMgr != nullptr)
    {
        juce::ValueTree cables ("cables");
        cableMgr->SaveToPresetTree (cables, cabinet, nullptr);
        saved.appendChild (cables, nullptr);
    }

    return saved;
}

void CabinetMgr::saveFailed (const juce::String& dialogId, const juce::String& title, const juce::String& message)
{
    DoMsgBox (dialogId, juce::translate (title), juce::translate (message), SafeMsgDialog::WarningIcon, false);
}

bool CabinetMgr::SaveCabinetToCatalog (Cabinet* cabinet, juce::String name, juce::String category, bool withCables)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cabinet == nullptr)
        return false;

    const auto file = SavedCabinetFile (name);

    if (file == juce::File())
    {
        saveFailed (SAVE_CABINET_FAILED_DIALOG_ID, SAVE_CABINET_FAILED_TITLE, SAVE_CABINET_NAME_REFUSED);
        return false;
    }

    juce::ValueTree saved;

    {
        // Multi-jacks leave out their bus while the cabinet is written.
        const juce::ScopedValueSetter<bool> noBuses (bSaveBusAssignments, false);
        saved = savedCabinetTree (cabinet, withCables);
    }

    const auto picture = SavedCabinetPicture (cabinet);
    juce::MemoryOutputStream data;
    saved.writeToStream (data);

    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    const juce::ScopedLock sl (catalog.lock);

    juce::MemoryOutputStream png;
    const bool pictureEncoded = picture.isValid() && juce::PNGImageFormat().writeImageToStream (picture, png);

    juce::ValueTree product ("localProduct");
    product.setProperty ("data", data.getMemoryBlock(), nullptr);
    product.setProperty ("category", category, nullptr);
    product.setProperty ("name", name, nullptr);
    product.setProperty ("productType", "cabinets", nullptr);

    if (pictureEncoded)
        product.setProperty ("image", png.getMemoryBlock(), nullptr);

    juce::MemoryOutputStream bytes;
    product.writeToStream (bytes);

    // The old file and its catalog item stay until the new file is whole.
    if (data.getDataSize() == 0 || ! file.getParentDirectory().createDirectory()
        || ! AtomicFileWriter::write (file, bytes.getData(), bytes.getDataSize()))
    {
        catalog.WriteCatalog();
        saveFailed (SAVE_CABINET_FAILED_DIALOG_ID, SAVE_CABINET_FAILED_TITLE, SAVE_CABINET_WRITE_FAILED);
        return false;
    }

    TCatItem old;

    while (catalog.GetItemByFilePath (file.getFullPathName(), old) >= 0)
        if (! catalog.RemoveItem (old.productID, false, false))
            break;

    TCatItem item;
    item.productID = juce::Uuid().toString();
    item.name = name;
    item.productType = "cabinets";
    item.category = category;
    item.filePath = file.getFullPathName();
    item.isNewProduct = true;
    item.bOwnedByUser = true;
    item.localProduct = true;
    item.acquiredDate = juce::Time::getCurrentTime();

    if (pictureEncoded)
    {
        item.imageID = juce::Uuid().toString();
        const auto folder = catalog.GetImageFolder();

        if (! folder.createDirectory()
            || ! AtomicFileWriter::write (folder.getChildFile (item.imageID + ".png"), png.getData(), png.getDataSize()))
            item.imageID = {};
    }

    if (category.isNotEmpty())
        catalog.AddCategory (category);

    catalog.InsertItem (item);
    catalog.sendActionMessage (CATALOG_LOCAL_UPDATE);
    catalog.WriteCatalog();
    return true;
}

void CabinetMgr::AddCabinetFromCatalog (TCatItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! juce::File::isAbsolutePath (item.filePath))
        return;

    juce::FileInputStream stream { juce::File (item.filePath) };

    if (! stream.openedOk())
        return;

    // Saved cabinets come from disk: the file and its data are checked before they are read.
    const auto product = JavaModule::ReadCheckedTree (stream);

    if (! product.hasType ("localProduct"))
        return;

    const auto* data = product.getProperty ("data").getBinaryData();

    if (data == nullptr || data->getSize() == 0)
        return;

    juce::MemoryInputStream dataStream (*data, false);
    const auto saved = JavaModule::ReadCheckedTree (dataStream);
    const auto cabinetNode = saved.getChildWithName ("cabinet");

    if (! cabinetNode.isValid())
        return;

    undoManager.beginNewTransaction ("Add Saved Cabinet");
    auto* cabinet = Add (-1, true);
    juce::StringPairArray idMap (true);
    cabinet->LoadFromPresetTree (cabinetNode, &idMap, true);

    const auto cables = saved.getChildWithName ("cables");

    if (cables.isValid() && cableMgr != nullptr)
        cableMgr->LoadFromPresetTree (cables, &idMap, true);
}

//==============================================================================
void CabinetMgr::RegisterCommands (juce::ApplicationCommandManager& manager)
{
    commandManager = &manager;
    manager.registerAllCommandsForTarget (this);
    manager.setFirstCommandTarget (this);
}

juce::PopupMenu::Item CabinetMgr::CommandMenuItem (int itemID, juce::CommandID command, const juce::String& text, bool enabled) const
{
    juce::PopupMenu::Item item (text);
    item.setID (itemID);
    item.setEnabled (enabled);

    if (objects == nullptr || objects->mainInterface == nullptr || commandManager == nullptr)
        return item;

    if (auto* mappings = commandManager->getKeyMappings())
    {
        const auto keys = mappings->getKeyPressesAssignedToCommand (command);

        if (! keys.isEmpty())
            item.shortcutKeyDescription = ReplaceWithNiceMenuChars (keys[0].getTextDescription());
    }

    return item;
}

juce::ApplicationCommandTarget* CabinetMgr::getNextCommandTarget()
{
    return objects != nullptr && objects->mainInterface != nullptr ? nextCommandTarget : nullptr;
}

void CabinetMgr::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ addEmptyCabinet, selectAllModules, removeSelectedModules, addLabel, randomizeModule });
}

bool CabinetMgr::CanSelectAllModules()
{
    return NumModules (true) >= 3;
}

void CabinetMgr::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const bool hasInterface = objects != nullptr && objects->mainInterface != nullptr;
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);

    switch (commandID)
    {
        case addEmptyCabinet:
            result.setInfo (juce::translate (CMD_ADD_EMPTY_CABINET_NAME), juce::translate (CMD_ADD_EMPTY_CABINET_DESCRIPTION), CMD_CATEGORY_CABINETS, 0);
            result.addDefaultKeypress ('b', command);
            break;

        case selectAllModules:
            result.setInfo (juce::translate (CMD_SELECT_ALL_MODULES_NAME), juce::translate (CMD_SELECT_ALL_MODULES_DESCRIPTION), CMD_CATEGORY_CABINETS, 0);
            result.setActive (CanSelectAllModules());
            result.addDefaultKeypress ('a', command);
            break;

        case removeSelectedModules:
            result.setInfo (juce::translate (CMD_REMOVE_SELECTED_MODULES_NAME), juce::translate (CMD_REMOVE_SELECTED_MODULES_DESCRIPTION), CMD_CATEGORY_CABINETS, 0);
           #if JUCE_MAC
            result.addDefaultKeypress (0x7f, juce::ModifierKeys::noModifiers);
           #else
            result.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
           #endif
            break;

        case addLabel:
            result.setInfo (juce::translate (CMD_ADD_LABEL_NAME), juce::translate (CMD_ADD_LABEL_DESCRIPTION), CMD_CATEGORY_MODULES, 0);
            result.setActive (hasInterface);
            result.addDefaultKeypress ('l', command);
            break;

        case randomizeModule:
            result.setInfo (juce::translate (CMD_RANDOMIZE_MODULE_NAME), juce::translate (CMD_RANDOMIZE_MODULE_DESCRIPTION), CMD_CATEGORY_MODULES, 0);
            result.setActive (hasInterface);
            result.addDefaultKeypress ('r', command);
            break;

        default:
            break;
    }
}

bool CabinetMgr::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
        case addEmptyCabinet:
            undoManager.beginNewTransaction (juce::translate (UNDO_ADD_CABINET));
            Add (-1, true);
            return true;

        case selectAllModules:
            SelectAllModules (nullptr);
            return true;

        case removeSelectedModules:
            RemoveSelectedModules();
            return true;

        case addLabel:
            if (auto* module = lastClickedModuleID != 0 ? moduleWithID (lastClickedModuleID) : nullptr)
            {
                const juce::Point<int> at (juce::jlimit (0, juce::jmax (0, module->getWidth()), lastClickPoint.x - 45),
                                           juce::jlimit (0, juce::jmax (0, module->getHeight()), lastClickPoint.y));
                module->AddModuleNote ({}, at, true, true);
            }

            return true;

        case randomizeModule:
            if (auto* module = lastClickedModuleID != 0 ? moduleWithID (lastClickedModuleID) : nullptr)
                module->RandomizeModule();

            return true;

        default:
            return false;
    }
}

//==============================================================================
void CabinetMgr::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (ZM_PRODUCT_DOWNLOADED))
        return;

    const auto productID = message.replace (ZM_PRODUCT_DOWNLOADED, {}).trim();
    TCatItem item;

    if (ZephrinWeb::getInstance()->catalog->GetItemByID (productID, item) < 0 || item.productType != "modules")
        return;

    SwapUpdatedModule (item);
}

void CabinetMgr::SwapUpdatedModule (TCatItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    struct TModSwapStuff
    {
        juce::ValueTree state { "state" };
        juce::ValueTree cables { "cables" };
        /** The module as the cabinet writer writes it, for a placeholder should the new file fail. */
        juce::ValueTree written;
        juce::WeakReference<Cabinet> cabinet;
        Module* module = nullptr;
        int position = 0;
        juce::String uuid;
        unsigned int id = 0;
        bool selected = false;
    };

    const auto className = item.fullyQualifiedPackage;
    std::vector<TModSwapStuff> records;

    for (int index = 0; index < NumModules (true); ++index)
    {
        auto* javaModule = dynamic_cast<JavaModule*> (GetModuleByIndex (index));

        if (javaModule == nullptr || dynamic_cast<MissingModule*> (javaModule) != nullptr || javaModule->IsBuiltInModule()
            || javaModule->ModuleClassName (false) != className)
            continue;

        TModSwapStuff record;
        javaModule->SaveToPresetTree (record.state);

        if (cableMgr != nullptr)
            cableMgr->SaveToPresetTree (record.cables, nullptr, javaModule);

        record.cabinet = javaModule->GetCabinet();
        record.module = javaModule;
        record.position = javaModule->originalPosition.x;
        record.uuid = javaModule->uuid.toString();
        record.id = javaModule->zephrinID;
        record.selected = javaModule->selected;

        record.written = juce::ValueTree ("module_0");
        record.written.copyPropertiesAndChildrenFrom (record.state, nullptr);
        record.written.setProperty ("module-type", className, nullptr);
        record.written.setProperty ("module-id", record.uuid, nullptr);
        record.written.setProperty ("module-locationX", record.position, nullptr);
        record.written.setProperty ("module-width", javaModule->getWidth(), nullptr);
        record.written.appendChild (Cabinet::MissingInfoOf (*javaModule), nullptr);
        records.push_back (std::move (record));
    }

    if (records.empty() || ! IsModuleFileOfClass (item.filePath, className))
        return;

    for (auto& record : records)
    {
        if (record.selected)
            SelectModule (record.id, false, false);

        if (auto* cabinet = record.cabinet.get())
            cabinet->Remove (record.module, true, false);

        record.module = nullptr;
    }

    if (JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->ReleaseModuleDescription (className);

    for (auto& record : records)
    {
        auto* cabinet = record.cabinet.get();

        if (cabinet == nullptr)
            continue;

        auto fresh = std::make_unique<JavaModule> (objects);
        fresh->setSize (MissingModule::kDefaultWidth, MissingModule::kDefaultHeight);
        fresh->SetID (record.id, false);

        Module* added = nullptr;

        if (fresh->Load (item.filePath))
        {
            fresh->uuid = ModuleAddDelUndo::UuidFromText (record.uuid);
            fresh->LoadFromPresetTree (record.state);
            added = cabinet->Add (std::move (fresh), { record.position, 0 }, true);
        }
        else
        {
            fresh.reset();
            added = cabinet->AddMissingModule (record.written, record.position, item.bOwnedByUser);
        }

        if (added == nullptr)
            continue;

        added->SetOriginalPosition();

        if (record.selected)
            SelectModule (added->zephrinID, true, false);
    }

    if (cableMgr == nullptr)
        return;

    for (auto& record : records)
        cableMgr->LoadFromPresetTree (record.cables, nullptr, false);

    cableMgr->UpdateOtherCablesIfNecessary (false, true);
}

bool CabinetMgr::IsModuleFileOfClass (const juce::String& path, const juce::String& className)
{
    if (path.isEmpty() || className.isEmpty())
        return false;

    juce::FileInputStream stream { juce::File (path) };

    if (! stream.openedOk())
        return false;

    const auto root = JavaModule::ReadCheckedTree (stream);
    return root.isValid() && root.getChildWithName ("info").getProperty ("class").toString() == className;
}

//==============================================================================
void CabinetMgr::DoMsgBoxWithEdit (juce::String id, juce::String title, juce::String text,
                                   SafeMsgDialog::AlertIconType icon, juce::var userData, juce::String buttonText)
{
    JUCE_ASSERT_MESSAGE_THREAD

    messageDialog->showGetTextBox (id, icon, title, text, {}, userData, buttonText);
}

bool CabinetMgr::OnSafeMsgButtonClicked (juce::String id, int button)
{
    if (button == SafeMsgDialog::CancelButton || id != SAVE_MODULE_PRESET_DIALOG_ID)
        return true;

    const auto name = messageDialog->GetTextResult();

    if (name.isEmpty())
        return false;

    // The module may have gone while the box was open: it is found again by its Uuid.
    auto* module = dynamic_cast<JavaModule*> (findModuleByUuid (messageDialog->userData.toString()));
    auto* presets = ModulePresetHost::get();

    if (module == nullptr || presets == nullptr)
        return true;

    if (! presets->IsUsableModulePresetName (module, name))
        saveFailed (SAVE_MODULE_PRESET_FAILED_DIALOG_ID, SAVE_MODULE_PRESET_TITLE, SAVE_MODULE_PRESET_NAME_REFUSED);
    else if (! presets->SaveModulePreset (module, name))
        saveFailed (SAVE_MODULE_PRESET_FAILED_DIALOG_ID, SAVE_MODULE_PRESET_TITLE, SAVE_MODULE_PRESET_WRITE_FAILED);

    return true;
}

bool CabinetMgr::OnDialogClose (juce::String)
{
    return true;
}

//==============================================================================
juce::PopupMenu CabinetMgr::CreateModulePopupMenu (int idBase)
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    const auto& plurals = ModuleCategoryPlurals();

    TCatItemFilter filter;
    filter.wantProductType = "modules";
    filter.useOwned = true;
    filter.wantOwned = true;
    filter.useLocal = true;
    filter.wantLocal = false;

    auto subMenuOf = [idBase] (const juce::Array<TCatItem>& list)
    {
        std::map<juce::String, int> namesUsed;

        for (const auto& item : list)
            ++namesUsed[item.name.toLowerCase()];

        juce::PopupMenu menu;

        for (const auto& item : list)
        {
            auto text = item.name;

            if (namesUsed[item.name.toLowerCase()] > 1)
                text << " (" << item.manufacturer << ")";

            menu.addItem (ProductMenuID (item.productID) + idBase, text, item.filePath.isNotEmpty(), false);
        }

        return menu;
    };

    juce::PopupMenu result;
    juce::Array<TCatItem> list;

    auto favourites = filter;
    favourites.useFavorite = true;
    favourites.wantFavorite = true;

    if (catalog.GetItemsSorted (list, catSortNameAtoZ, &favourites, {}) > 0)
        result.addSubMenu (juce::translate (ADD_MODULE_MENU_FAVORITES), subMenuOf (list), true);

    juce::StringArray categories;

    {
        const juce::ScopedLock sl (catalog.lock);
        categories = catalog.categories;
    }

    for (const auto& category : categories)
    {
        auto inCategory = filter;
        inCategory.useCategory = true;
        inCategory.wantCategory = category;

        if (catalog.GetItemsSorted (list, catSortNameAtoZ, &inCategory, {}) > 0)
            result.addSubMenu (plurals.getValue (category, category), subMenuOf (list), true);
    }

    return result;
}

int CabinetMgr::ProductMenuID (const juce::String& productID)
{
    return productID.initialSectionContainingOnly ("0123456789").getIntValue();
}

void CabinetMgr::AddToCart (TCatItem& item, bool sendToServer)
{
    if (item.priceInUSCents == 0)
    {
        ZephrinWeb::getInstance()->AddFreeItemToLibrary (item);
        return;
    }

    if (cartWindow != nullptr)
        cartWindow->AddItem (item, true);

    if (sendToServer)
        ZephrinWeb::getInstance()->RequestCart (ZephrinWeb::cartAddIDs, juce::StringArray (item.productID));
}

void CabinetMgr::RemoveFromCart (TCatItem& item, bool sendToServer)
{
    if (cartWindow != nullptr)
        cartWindow->RemoveItem (item);

    if (sendToServer)
        ZephrinWeb::getInstance()->RequestCart (ZephrinWeb::cartRemoveIDs, juce::StringArray (item.productID));
}

void CabinetMgr::RemoveOwnedProductsFromCart()
{
    if (cartWindow == nullptr)
        return;

    const auto held = cartWindow->cartListModel->items;
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    int removed = 0;

    for (auto cartItem : held)
    {
        TCatItem found;

        if (catalog.GetItemByID (cartItem.productID, found) < 0)
        {
            RemoveFromCart (cartItem, true);
            ++removed;
        }
        else if (found.bOwnedByUser)
        {
            RemoveFromCart (found, true);
            ++removed;
        }
    }

    if (removed == held.size())
        if (auto* dialog = cartWindow->GetDialog())
            dialog->CloseDialog();
}

void CabinetMgr::restorePendingCart()
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    for (const auto& id : juce::StringArray::fromTokens (pendingCartIDs, ",", {}))
    {
        TCatItem item;

        if (id.isNotEmpty() && catalog.GetItemByID (id, item) >= 0 && item.priceInUSCents != 0 && cartWindow != nullptr)
            cartWindow->AddItem (item, false);
    }

    cartRestorePending = false;
    pendingCartIDs.clear();

    if (showingCart && cartWindow != nullptr)
        cartWindow->ShowCart();
}

void CabinetMgr::SaveAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    if (cartWindow != nullptr)
    {
        const auto ids = cartWindow->cartListModel->GetProducts();
        auto* dialog = cartWindow->GetDialog();

        if (dialog != nullptr && dialog->getParentComponent() != nullptr)
            cartWindow->dialogBounds = getLocalArea (dialog->getParentComponent(), dialog->getBounds());

        file->setValue (SHOPPING_CART_KEY, ids.joinIntoString (","));
        file->setValue (SHOWING_CART_KEY, dialog != nullptr);
        file->setValue (CART_RECT_KEY, cartWindow->dialogBounds.toString());
    }

    file->setValue (MODULE_NOTE_STYLE_KEY, moduleNoteStyle);

    if (mtk != nullptr)
        mtk->SaveAppProps (file);
}

void CabinetMgr::LoadAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    if (cartWindow != nullptr)
    {
        if (const auto ids = file->getValue (SHOPPING_CART_KEY); ids.isNotEmpty())
        {
            pendingCartIDs = ids;
            cartRestorePending = true;
            triggerAsyncUpdate();
        }

        if (const auto rect = file->getValue (CART_RECT_KEY); rect.isNotEmpty())
            cartWindow->dialogBounds = juce::Rectangle<int>::fromString (rect);

        showingCart = file->getBoolValue (SHOWING_CART_KEY, false);
    }

    moduleNoteStyle = file->getValue (MODULE_NOTE_STYLE_KEY);

    if (mtk == nullptr)
        makeMTK();

    mtk->LoadAppProps (file);
}

void CabinetMgr::makeMTK()
{
    mtk = std::make_unique<MTK> (objects);
}

void CabinetMgr::ShowMTK (bool show, ZM_MidiMessageListener* listener)
{
    if (mtk == nullptr)
        makeMTK();

    if (show)
    {
        mtk->Show();
        mtk->SetMidiMessageListener (listener);
    }
    else
    {
        mtk->Hide();
        mtk->SetMidiMessageListener (nullptr);
    }
}
