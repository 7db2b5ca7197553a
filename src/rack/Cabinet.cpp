/*
 * Keeps one row of modules: places, slides, aligns, saves, loads and removes them, and draws the
 * case around them. Modules are children of the background, so their x counts from the inner edge
 * of the left side strip. The module list is kept sorted, and the neighbour arithmetic relies on
 * that order. A module has three places: its current bounds, the target it is sliding to and the
 * rest place in originalPosition, which a drag measures from while modules are pushed aside.
 * Undoable changes go through the rack as records, the others act directly.
 */
#include "rack/Cabinet.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CaseSkinImages.h"
#include "rack/DragModContainer.h"
#include "rack/MissingModule.h"
#include "rack/Module.h"
#include "rack/ModuleAddDelUndo.h"
#include "rack/ModulePosition.h"
#include "rack/ModulePositionComparator.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "store/ZephrinWeb.h"
#include "rack/SaveCabinetWindow.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"
#include "widgets/ZephrinMultiJack.h"

#include <algorithm>
#include <cmath>

namespace
{
CabinetMgr* rackOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

// Where the module is heading while it slides. Placement compares targets, since the bounds of a
// module in motion are out of date a moment later.
juce::Rectangle<int> targetOf (Module* module)
{
    return ModulePositionComparator::targetBounds (module);
}
}

Cabinet::Cabinet (ZephrinObjects* objects, int width)
    : ZephrinComponent (objects, this)
{
    initialise (width);
}

// Takes over the width and the auto-align setting; the modules of the source are not copied.
Cabinet::Cabinet (Cabinet* source)
    : ZephrinComponent (source->zephrinObjects, this)
{
    initialise (source->getWidth());
    autoAlign = source->autoAlign;
}

void Cabinet::initialise (int width)
{
    addAndMakeVisible (background);
    // The background lets clicks through to the cabinet, while the modules on it still get their
    // own.
    background.setInterceptsMouseClicks (false, true);
    setOpaque (false);

    if (auto* rack = rackOf (zephrinObjects))
        SetCaseSkin (rack->caseSkin);

    // The skin was set first because the layout done here needs the strip widths and the rail
    // height. With the rail height of 1 that SetCaseSkin sets, the cabinet is 362 high and the
    // background gets 360.
    setBounds (getX(), getY(), width, 2 * railHeight + 360);
}

Cabinet::~Cabinet()
{
    // The registry must not keep pictures that go with the cabinet.
    for (auto* picture : { &leftImage, &rightImage, &leftSelectedImage, &rightSelectedImage })
        ZEPHGL_REMOVE_IMG (zephrinObjects, picture);

    ZEPHGL_REMOVE_IMG (zephrinObjects, &background.image);
    ZEPHGL_REMOVE_IMG (zephrinObjects, &background.selectedImage);

    // This detaches the children without deleting them; the modules are deleted one by one below.
    removeAllChildren();

    for (;;)
    {
        Module* module = nullptr;

        {
            // The lock covers just the test and the removal. The module is deleted after it is
            // released, so its destructor does not run with the list locked.
            const juce::ScopedLock sl (modules.getLock());

            if (modules.isEmpty())
                break;

            module = modules.removeAndReturn (0);
        }

        // Cleared before the deletion, so that the module's destructor cannot reach a
        // half-destroyed cabinet through this pointer.
        module->cabinet = nullptr;
        delete module;
    }

    masterReference.clear();
}

int Cabinet::getNumModules() const
{
    return modules.size();
}

Module* Cabinet::getModule (int index) const
{
    // An index outside the list gives null.
    return modules[index];
}

int Cabinet::indexOfModule (Module* module) const
{
    return modules.indexOf (module);
}

//==============================================================================
void Cabinet::SetCaseSkin (juce::String skinName)
{
    // The instance's image registry lists each picture once: withdraw before replacing.
    ZEPHGL_REMOVE_IMG (zephrinObjects, &leftImage);
    ZEPHGL_REMOVE_IMG (zephrinObjects, &rightImage);
    ZEPHGL_REMOVE_IMG (zephrinObjects, &leftSelectedImage);
    ZEPHGL_REMOVE_IMG (zephrinObjects, &rightSelectedImage);

    leftImage = CaseSkinImages::GetSideImage (skinName, false, false);
    rightImage = CaseSkinImages::GetSideImage (skinName, true, false);
    leftSelectedImage = CaseSkinImages::GetSideImage (skinName, false, true);
    rightSelectedImage = CaseSkinImages::GetSideImage (skinName, true, true);

    leftWidth = 0;
    rightWidth = 0;
    railHeight = 1;
    // A missing picture gives a width of 0: that side then has no strip and the background reaches
    // to the edge.
    leftWidth = leftImage.isValid() ? leftImage.getWidth() : 0;
    rightWidth = rightImage.isValid() ? rightImage.getWidth() : 0;

    // The background's pictures are registered through the background's own cabinet pointer, so
    // they are withdrawn and listed with that same context.
    auto* backgroundContext = background.cabinet != nullptr ? background.cabinet->zephrinObjects : nullptr;
    ZEPHGL_REMOVE_IMG (backgroundContext, &background.image);
    ZEPHGL_REMOVE_IMG (backgroundContext, &background.selectedImage);
    background.image = CaseSkinImages::GetBackgroundImage (skinName, false);
    background.selectedImage = CaseSkinImages::GetBackgroundImage (skinName, true);
    ZEPHGL_CREATE_IMG (backgroundContext, &background.image);
    ZEPHGL_CREATE_IMG (backgroundContext, &background.selectedImage);
    background.repaint();

    ZEPHGL_CREATE_IMG (zephrinObjects, &leftImage);
    ZEPHGL_CREATE_IMG (zephrinObjects, &rightImage);
    ZEPHGL_CREATE_IMG (zephrinObjects, &leftSelectedImage);
    ZEPHGL_CREATE_IMG (zephrinObjects, &rightSelectedImage);

    // Called directly because new strip widths change the inner layout without changing the
    // cabinet's own size, which would otherwise be what triggers it.
    resized();
    repaint();
}

void Cabinet::resized()
{
    // Each strip takes no more than what is left, so the background's size cannot go negative. A
    // cabinet 50 wide with two strips of 30 gives the left one 30, the right one 20 and the
    // background 0.
    auto area = getLocalBounds();
    area.removeFromLeft (juce::jmin (leftWidth, area.getWidth()));
    area.removeFromRight (juce::jmin (rightWidth, area.getWidth()));
    area.removeFromTop (juce::jmin (railHeight, area.getHeight()));
    area.removeFromBottom (juce::jmin (railHeight, area.getHeight()));
    background.setBounds (area);
}

void Cabinet::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The rails run between the strips. The end is worked out first and limits the start, so the
    // span is empty rather than negative in a cabinet narrower than its strips.
    const int spanEnd = juce::jmax (w - rightWidth, 0);
    const int spanStart = juce::jmin (leftWidth, spanEnd);

    g.setColour (juce::Colours::whitesmoke);
    const int topRail = juce::jmin (railHeight, h);
    g.fillRect (spanStart, 0, spanEnd - spanStart, topRail);
    const int bottomRail = juce::jmin (railHeight, h - topRail);
    g.fillRect (spanStart, h - bottomRail, spanEnd - spanStart, bottomRail);

    const auto& leftPicture = selected ? leftSelectedImage : leftImage;
    const auto& rightPicture = selected ? rightSelectedImage : rightImage;

    // The anchor lets the side strips of stacked cabinets continue into each other.
    const int anchor = leftPicture.isValid() && leftPicture.getHeight() > 0 ? getY() % leftPicture.getHeight() : 0;
    int drawnLeft = 0;

    if (leftWidth > 0 && leftPicture.isValid())
    {
        drawnLeft = juce::jmin (leftWidth, w);
        g.setTiledImageFill (leftPicture, 0, anchor, 1.0f);
        g.fillRect (0, 0, drawnLeft, h);
    }

    if (rightWidth > 0 && rightPicture.isValid())
    {
        // The right strip gets at most what the left one has not covered: with 50 in width and two
        // strips of 30 it is drawn 20 wide, starting at 30.
        const int rw = juce::jmin (rightWidth, w - drawnLeft);
        g.setTiledImageFill (rightPicture, w - rw, anchor, 1.0f);
        g.fillRect (w - rw, 0, rw, h);
    }
}

// A cabinet that is in the rack's list goes through the rack's Remove, not as an undo step; one
// that is not listed deletes itself. Callers must not touch the cabinet after this call.
void Cabinet::Destroy()
{
    if (auto* rack = rackOf (zephrinObjects))
    {
        if (rack->cabinetList.contains (this))
        {
            rack->Remove (this, true, false);
            return;
        }
    }

    delete this;
}

//==============================================================================
bool Cabinet::CanLoadModule (const TCatItem&) const
{
    // LoadModuleFromPresetTree asks this for products the catalog knows, and gives up without a
    // placeholder when the answer is false.
    return true;
}

// Compares text, so the caller has to pass the form that the identifier's toString gives; null
// when no module matches.
Module* Cabinet::GetModuleByUniqueID (juce::String uuidText)
{
    for (int i = 0; i < modules.size(); ++i)
        if (auto* module = modules[i])
            if (module->uuid.toString() == uuidText)
                return module;

    return nullptr;
}

bool Cabinet::Add (Module* module, juce::Point<int> where, bool keepPosition)
{
    JUCE_ASSERT_MESSAGE_THREAD

    module->cabinet = this;
    // The module becomes a child of the background, not of the cabinet, so where.x does not
    // include the left strip.
    background.addAndMakeVisible (module);
    module->setBounds (where.x, 0, module->getWidth(), module->getHeight());

    if (keepPosition && where.x >= 0)
        module->SetOriginalPosition();  // a module put at a kept place belongs there
    else
        placeNearby (module, where.x);

    // The list is joined after the placement, so the search for a free spot did not meet the
    // module itself. Sorted insertion keeps the order in which index - 1 and index + 1 are the
    // neighbours.
    ModulePositionComparator comparator;
    modules.addSorted (comparator, module);

    // Such a module sets the cabinet's height, and the check below then fits the module between
    // the rails. With a rail height of 1, a module 500 high makes the cabinet 500 and the
    // background 498, and so ends at 498.
    if (module->UsesEntireCabinet())
        setSize (getWidth(), module->getHeight());

    if (module->getHeight() != background.getHeight())
        module->setSize (module->getWidth(), background.getHeight());

    module->UpdateCablesAfterMove (false);

    if (auto* rack = rackOf (zephrinObjects))
        rack->UpdateCabinetSizes (true);

    return true;
}

void Cabinet::Remove (Module* module, bool deleteIt, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr)
        return;

    // There are two ways from here. The undoable one cuts bindings and cables as undo steps,
    // leaves the removal to a ModuleAddDelUndo record and returns. The direct one takes the module
    // out at once.
    auto* rack = rackOf (zephrinObjects);

    if (undoable)
    {
        auto* javaModule = dynamic_cast<JavaModule*> (module);

        // Only a module that can be re-created from its class can be removed as an undo step.
        if (rack == nullptr || javaModule == nullptr)
            return;

        // The loop counts down, so the indexes still to be visited stay right when an entry before
        // them in the walk is removed.
        if (auto* mappings = rack->controlMappingManager.get())
        {
            // The host bindings go first, each an undo step, so that undo binds them again.
            for (int i = (int) mappings->autoParameters.size(); --i >= 0;)
                if (auto* parameter = mappings->autoParameters[(size_t) i].get())
                    if (auto* control = parameter->boundControl.get(); control != nullptr && control->module.get() == module)
                        mappings->RemoveParam (i);

            mappings->UnlearnControlsForModule (module, true);
        }

        // The cables go first, so that undo re-creates the module before it re-connects them.
        if (rack->cableMgr != nullptr)
            rack->cableMgr->DeleteCablesOf (module->jacks, true);

        // Copied now, because the module may be gone once the step has been performed.
        const auto moduleName = module->getName();
        auto record = std::make_unique<ModuleAddDelUndo> (zephrinObjects, javaModule, ModuleAddDelUndo::deletion, -1, 0u);

        if (rack->PerformUndoable (std::move (record)) && moduleName.isNotEmpty())
            rack->undoManager.setCurrentTransactionName (juce::translate ("Remove") + " " + moduleName);

        return;
    }

    // The cables are cut here just when the module is to be deleted; a module that is taken out
    // alive keeps them.
    if (deleteIt && rack != nullptr && rack->cableMgr != nullptr)
        rack->cableMgr->DeleteCablesOf (module->jacks, false);

    module->cabinet = nullptr;
    background.removeChildComponent (module);
    // Last, since the module may be deleted here. With deleteIt false the list lets go of the
    // module and the caller has to take care of it.
    modules.removeObject (module, deleteIt);

    if (rack != nullptr)
        rack->UpdateCabinetSizes (true);
}

//==============================================================================
void Cabinet::SaveToPresetTree (juce::ValueTree& node)
{
    node.setProperty ("auto-align", autoAlign, nullptr);

    auto* rack = rackOf (zephrinObjects);
    // While the snapshot manager is saving, placeholders are left out of the tree; in other saves
    // their kept node is written.
    const bool savingVariation = rack != nullptr && rack->snapshotManager != nullptr && rack->snapshotManager->bSaving;

    for (int i = 0; i < modules.size(); ++i)
    {
        // A placeholder keeps the node it was read from: written back at its current place, so
        // the missing module's state, notes and cable ends survive the save.
        if (auto* placeholder = dynamic_cast<MissingModule*> (modules[i]))
        {
            if (! savingVariation && placeholder->savedNode.isValid())
            {
                // A copy, because a tree node can have just one parent and the changes below must
                // not reach the node the placeholder keeps.
                auto kept = placeholder->savedNode.createCopy();
                kept.setProperty ("module-id", placeholder->uuid.toString(), nullptr);
                kept.setProperty ("module-locationX", placeholder->getX(), nullptr);
                node.appendChild (kept, nullptr);
            }

            continue;
        }

        auto* javaModule = dynamic_cast<JavaModule*> (modules[i]);

        if (javaModule == nullptr || ! javaModule->ShouldSaveToPresetTree())
            continue;

        // The number is the index in the module list, so it can have gaps: if the second of three
        // modules is not saved, the nodes are module_0 and module_2. Loading goes by the order of
        // the children and their properties, not by these names.
        juce::ValueTree child ("module_" + juce::String (i));
        const auto className = javaModule->ModuleClassName (false);
        child.setProperty ("module-type", className, nullptr);
        child.setProperty ("module-id", javaModule->uuid.toString(), nullptr);
        child.setProperty ("module-locationX", javaModule->getX(), nullptr);
        child.setProperty ("module-width", javaModule->getWidth(), nullptr);

        if (javaModule->CanBeMoved())
        {
            // A placeholder for a module that is missing later rebuilds these jacks, so its cables stay.
            child.appendChild (MissingInfoOf (*javaModule), nullptr);
        }

        // The module adds its own state to a node that already carries type, identifier and place,
        // the properties loading reads first.
        javaModule->SaveToPresetTree (child);
        node.appendChild (child, nullptr);
    }
}

void Cabinet::LoadFromPresetTree (const juce::ValueTree& node)
{
    autoAlign = node.getProperty ("auto-align", false);
    // Makes up for a module whose width has changed since the save. One saved at 0 with width 100
    // that is now 120 wide gives a shift of 20, so the next module, saved at 101, is loaded at 121
    // and keeps its distance.
    int shift = 0;

    for (const auto& child : node)
    {
        const auto type = child.getProperty ("module-type").toString();
        const auto id = child.getProperty ("module-id").toString();
        const int locationX = child.getProperty ("module-locationX", 0);
        // A width of 0 stands for a node without a saved width, and the comparison below is then
        // skipped.
        const int savedWidth = child.getProperty ("module-width", 0);

        juce::Logger::writeToLog ("Loading Module: " + type);
        auto* module = LoadModuleFromPresetTree (child, type, id, locationX + shift, false);

        if (savedWidth >= 1 && module != nullptr && module->CanBeMoved() && module->getWidth() != savedWidth)
        {
            const auto* javaModule = dynamic_cast<JavaModule*> (module);
            const auto className = javaModule != nullptr ? javaModule->infoClassName : type;
            juce::Logger::writeToLog ("Module " + className + " is width " + juce::String (module->getWidth())
                                      + " but was saved as width " + juce::String (savedWidth));
            shift = module->getWidth() - savedWidth;
        }
    }
}

void Cabinet::LoadFromPresetTree (const juce::ValueTree& node, juce::StringPairArray* idMap, bool undoable)
{
    // Unlike the other overload, this one uses the saved positions unshifted and can load each
    // module as an undo step.
    autoAlign = node.getProperty ("auto-align", false);

    for (const auto& child : node)
    {
        const auto type = child.getProperty ("module-type").toString();
        auto id = child.getProperty ("module-id").toString();
        const int locationX = child.getProperty ("module-locationX", 0);

        if (idMap != nullptr)
        {
            // With a map, each module gets a fresh identifier, so a copy does not share one with
            // its source. The map leads from the saved identifier to the new one, for the caller
            // to translate what refers to it. Without a map the saved identifiers stay.
            const auto newID = juce::Uuid().toString();
            idMap->set (id, newID);
            id = newID;
        }

        juce::Logger::writeToLog ("Loading Module: " + type);
        LoadModuleFromPresetTree (child, type, id, locationX, undoable);
    }
}

Module* Cabinet::LoadModuleFromPresetTree (const juce::ValueTree& node, juce::String type, juce::String id,
                                           int x, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = rackOf (zephrinObjects);
    // The result is one of four: the rack's own I/O panel, a module loaded from its file or by an
    // undo step, a placeholder, or null. The catalog lookup decides whether there is a file to
    // load, and the node supplies the identifier and the state.
    TCatItem product;
    const bool known = ZephrinWeb::getInstance()->catalog->GetItemByFullyQualifiedPackageName (type, product) >= 0;
    juce::String moduleFile;

    // The rack's own I/O panel takes the saved id and state: a patch never makes a second one.
    auto* io = rack != nullptr ? rack->ioModule.get() : nullptr;
    const bool isIoPanel = io != nullptr && io->ModuleClassName (false) == type;

    if (! known)
    {
        if (! isIoPanel)
            juce::Logger::writeToLog ("Cabinet::LoadModuleFromPresetTree: Could not find module in catalog -> " + type);
    }
    else
    {
        if (! CanLoadModule (product))
        {
            juce::Logger::writeToLog ("Not Allowed To load module :" + type + " ID:" + id + "\r\n");
            return nullptr;
        }

        // The path stays empty for a product the user does not own, and the direct load is then
        // skipped in favour of a placeholder.
        if (product.bOwnedByUser)
            moduleFile = product.filePath;
    }

    if (isIoPanel)
    {
        // The panel exists already, so it takes on the identifier and state where it stands and is
        // not added to this cabinet.
        io->uuid = ModuleAddDelUndo::UuidFromText (id);
        io->LoadFromPresetTree (node);
        io->SetOriginalPosition();
        juce::Logger::writeToLog ("Load module success :" + type + " ID:" + id + " Build="
                                  + juce::String (known ? product.revisionNumber : 0) + "\r\n");
        return io;
    }

    Module* module = nullptr;
    // Owns the module until Add takes it over. It stays empty on the undo path, where the module
    // is in the cabinet already, and this tells the two apart further down.
    std::unique_ptr<Module> loaded;  // a module loaded here, not by an undo step

    if (undoable)
    {
        if (rack != nullptr)
        {
            auto record = std::make_unique<ModuleAddDelUndo> (zephrinObjects, type, zephrinID, x, true, true);
            auto* added = record.get();

            if (rack->PerformUndoable (std::move (record)))
            {
                // The performed step created the module under an identifier of its own, which the
                // record knows; that is how it is found here.
                if (auto* javaModule = dynamic_cast<JavaModule*> (GetModuleByUniqueID (added->moduleUuid)))
                {
                    javaModule->uuid = ModuleAddDelUndo::UuidFromText (id);
                    javaModule->SetOriginalPosition();
                    // The module has just taken the saved identifier. The record has to follow, or
                    // it would go on naming a module that no longer exists under the old one; it
                    // also receives a copy of the state.
                    added->moduleUuid = javaModule->uuid.toString();
                    added->moduleState = node.createCopy();
                    module = javaModule;
                }
            }
        }
    }
    else if (moduleFile.isNotEmpty())
    {
        auto javaModule = std::make_unique<JavaModule> (zephrinObjects);

        if (javaModule->Load (moduleFile))
        {
            javaModule->uuid = ModuleAddDelUndo::UuidFromText (id);
            loaded = std::move (javaModule);
            module = loaded.get();
        }
    }

    // Reached when there was no file, the file did not load or the undo step failed. A placeholder
    // needs a missingInfo node and a load that is not an undo step; otherwise the result is null.
    if (module == nullptr)
    {
        Module* placeholder = nullptr;

        if (auto missingInfo = node.getChildWithName ("missingInfo"); missingInfo.isValid() && ! undoable)
            placeholder = addPlaceholder (node, missingInfo, id, x, known && product.bOwnedByUser);

        // A known product is fetched ahead of the others, so that the module soon takes its place.
        if (known)
            ZephrinWeb::getInstance()->catalog->BumpProduct (product.productID);

        if (placeholder != nullptr)
            return placeholder;

        juce::Logger::writeToLog ("FAILED To load module :" + type + " ID:" + id + "\r\n");
        return nullptr;
    }

    // The state is loaded before a directly loaded module joins the cabinet, so Add places it with
    // the size it has by then.
    module->LoadFromPresetTree (node);

    if (loaded != nullptr)
        Add (std::move (loaded), { x, 0 }, true);

    module->SetOriginalPosition();
    juce::Logger::writeToLog ("Load module success :" + type + " ID:" + id + " Build="
                              + juce::String (known ? product.revisionNumber : 0) + "\r\n");
    return module;
}

Module* Cabinet::addPlaceholder (const juce::ValueTree& node, juce::ValueTree missingInfo, const juce::String& id, int x, bool owned)
{
    juce::Logger::writeToLog ("Missing module - but preset has missing info...showing missing module.");
    auto placeholder = std::make_unique<MissingModule> (zephrinObjects);
    placeholder->uuid = ModuleAddDelUndo::UuidFromText (id);

    if (! placeholder->Initialize (missingInfo, owned))
    {
        juce::Logger::writeToLog ("Missing module info was bad -> deleting.");
        return nullptr;
    }

    auto* added = Add (std::move (placeholder), { x, 0 }, true);

    if (added == nullptr)
        return nullptr;

    added->SetOriginalPosition();
    // The whole node is kept, not just missingInfo, because SaveToPresetTree writes it back for a
    // module that is still missing.
    added->savedNode = node.createCopy();
    return added;
}

//==============================================================================
juce::Rectangle<int> Cabinet::restBounds (Module* module) const
{
    // The saved rest position combined with the present size, so a module that was resized while
    // at rest is measured as it is now.
    return { module->originalPosition.x, module->originalPosition.y, module->getWidth(), module->getHeight() };
}

juce::Rectangle<int> Cabinet::boundsFor (Module* module, bool useRest) const
{
    return useRest ? restBounds (module) : targetOf (module);
}

void Cabinet::slideTo (Module* module, juce::Rectangle<int> target)
{
    // Slides for 100 milliseconds at an even speed, moving the component itself and not a snapshot
    // of it.
    juce::Desktop::getInstance().getAnimator().animateComponent (module, target, 1.0f, 100, false, 1.0, 1.0);
}

void Cabinet::AnimateTo (Module* module, juce::Rectangle<int> target, bool)
{
    if (target.getX() < 0)
        target.setX (0);

    // Compared with the target and not the current bounds, so a slide already under way to the
    // same place is not started again.
    if (target != targetOf (module))
        slideTo (module, target);

    module->SetOriginalPosition();
}

void Cabinet::MoveModuleToPosition (Module* module, int x)
{
    // A slide still running would overwrite the bounds set below. It is stopped where it is,
    // without jumping to its end.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (module, false);
    module->setBounds (juce::jmax (x, 0), 0, module->getWidth(), module->getHeight());
    module->SetOriginalPosition();
}

// Sends the modules from first to last back to their rest places; a negative last means up to the
// end of the list. With checkTargets, a module already heading home is left alone. Without it, a
// module that has not arrived yet is sent again as well.
int Cabinet::ResetModules (bool checkTargets, int first, int last)
{
    if (last < 0)
        last = modules.size() - 1;

    for (int i = juce::jmax (first, 0); i <= last; ++i)
    {
        auto* module = modules[i];

        if (module == nullptr)
            continue;

        const juce::Rectangle<int> rest (juce::jmax (module->originalPosition.x, 0), 0, module->getWidth(), module->getHeight());

        if (checkTargets)
        {
            if (rest != targetOf (module))
                slideTo (module, rest);
        }
        else if (module->getPosition() != rest.getPosition() || targetOf (module) != rest)
        {
            // A module still at its rest place may already be sliding away from it.
            slideTo (module, rest);
        }
    }

    return 0;
}

// Makes the present layout the one that later drags measure from and ResetModules returns to.
void Cabinet::UpdateOriginalLocations()
{
    for (int i = 0; i < modules.size(); ++i)
        if (auto* module = modules[i])
            module->SetOriginalPosition();
}

int Cabinet::IntersectsWithModule (juce::Rectangle<int> r, bool useRest) const
{
    // Gives the lowest index that overlaps, or -1. Rectangles that merely touch do not overlap: a
    // module from 0 to 100 leaves x = 100 free.
    for (int i = 0; i < modules.size(); ++i)
        if (auto* module = modules[i])
            if (boundsFor (module, useRest).intersects (r))
                return i;

    return -1;
}

juce::Array<Module*> Cabinet::GetModulesInBounds (juce::Rectangle<int> r, bool useRest) const
{
    std::vector<Module*> found;

    for (int i = 0; i < modules.size(); ++i)
        if (auto* module = modules[i])
            if (boundsFor (module, useRest).intersects (r))
                found.push_back (module);

    // Sorted by current x even when the overlap was tested at rest places; callers take the first
    // and last entry as the leftmost and rightmost module.
    std::stable_sort (found.begin(), found.end(), [] (Module* a, Module* b) { return a->getX() < b->getX(); });
    return juce::Array<Module*> (found.data(), (int) found.size());
}

int Cabinet::SpaceAvailableInDirection (int index, TMoveDir direction, bool useRest) const
{
    const int count = modules.size();

    // An empty list or an index outside it has no space to offer.
    if (count == 0 || index < 0 || index >= count)
        return 0;

    auto widthOf = [this, count] (int i)
    {
        auto* module = modules[i];
        // A sliding last module already counts with the width it is growing or shrinking to.
        return i == count - 1 ? targetOf (module).getWidth() : module->getWidth();
    };

    auto xOf = [this, useRest] (int i) { return boundsFor (modules[i], useRest).getX(); };

    int space = 0;

    // The gap to the neighbour, or to the background's edge for the first and last module. With a
    // neighbour at 100 that is 50 wide and this module at 180, the space on the left is 30.
    // Overlaps come out as 0.
    if (direction == left)
        space = index == 0 ? xOf (0) : xOf (index) - (xOf (index - 1) + widthOf (index - 1));
    else
        space = index == count - 1 ? background.getWidth() - (xOf (index) + widthOf (index))
                                   : xOf (index + 1) - (xOf (index) + widthOf (index));

    return juce::jmax (0, space);
}

// Looks through the gaps from left to right for the first that fits. It returns the index of the
// module the new one lands in front of, or -1 when it goes into an empty cabinet or behind the
// last module.
int Cabinet::PositionNewModule (Module* module, juce::Point<int> where)
{
    const int w = module->getWidth();
    const int h = module->getHeight();
    const int x = where.x;
    const int count = modules.size();

    if (count == 0)
    {
        AnimateTo (module, { x, 0, w, h }, false);
        return -1;
    }

    // The first free x behind the modules passed so far, one pixel of spacing included.
    int d = 0;

    for (int i = 0; i < count; ++i)
    {
        auto* other = modules[i];
        const auto otherTarget = targetOf (other);
        const int c = other->getX() + 1;

        // Take modules 100 wide at 0 and 300, and a new one 80 wide. Before the second, d is 101
        // and c is 301, so the gap of 200 is enough. A wanted x of 150 is used as it is; for 40 or
        // 250, which would run into a neighbour, the module goes to 101.
        if (c - d > w)
        {
            const juce::Rectangle<int> atX (x, 0, w, h);

            if (d <= x && ! otherTarget.intersects (atX))
            {
                if (IntersectsWithModule (atX, false) < 0)
                {
                    AnimateTo (module, atX, false);
                    return i;
                }
            }
            else
            {
                const juce::Rectangle<int> atD (d, 0, w, h);

                if (! otherTarget.intersects (atD) && IntersectsWithModule (atD, false) < 0)
                {
                    AnimateTo (module, atD, false);
                    return i;
                }
            }
        }

        d = otherTarget.getX() + otherTarget.getWidth() + 1;
    }

    // No gap was wide enough: the module goes behind the last one, or further right if that is
    // where it was wanted.
    auto* last = modules[count - 1];
    AnimateTo (module, { juce::jmax (x, targetOf (last).getRight() + 1), 0, w, h }, false);
    return -1;
}

void Cabinet::placeNearby (Module* module, int x)
{
    const int w = module->getWidth();
    const int h = module->getHeight();
    // For a module dragged with another cabinet as its dragCabinet, the test uses rest places, so
    // modules pushed aside for the moment count where they belong.
    const bool useRest = module->dragging && module->dragCabinet != nullptr && module->dragCabinet != this;

    // One pixel wider than the module, so that a place without spacing on its right counts as
    // taken.
    const int hit = IntersectsWithModule ({ x, 0, w + 1, h }, useRest);

    if (hit < 0)
    {
        PositionNewModule (module, { x, 0 });
        return;
    }

    auto* other = modules[hit];
    int spaceLeft = SpaceAvailableInDirection (hit, left, useRest);
    const int spaceRight = SpaceAvailableInDirection (hit, right, useRest);

    if (spaceLeft > w && spaceRight > w)
    {
        const auto t = targetOf (other);
        // With room on both sides, the nearer edge of the module that was hit decides. If that one
        // spans 200 to 300 and x is 280, the distances are 80 and 20. The left space is then set
        // to 0, which sends the module to PositionNewModule below.
        const int distLeft = (int) std::hypot ((double) (x - t.getX()), (double) -t.getY());
        const int distRight = (int) std::hypot ((double) (x - t.getRight()), (double) -t.getY());

        if (distLeft > distRight)
            spaceLeft = 0;
    }

    if (spaceLeft <= w)
    {
        PositionNewModule (module, { x, 0 });
        return;
    }

    // From here on the module goes to the left of the one that was hit.
    const int count = modules.size();
    int px = x;
    int py = 0;
    auto inTheWay = GetModulesInBounds ({ px, py, w, h }, false);

    for (int step = 0; step < count && ! inTheWay.isEmpty(); ++step)
    {
        // Steps to the left of the leftmost module in the way, one pixel apart: for a blocker at
        // 200 and a width of 80, x becomes 119. The step count is limited to the number of
        // modules, so the walk ends.
        px = inTheWay.getFirst()->getX() - w - 1;
        py = inTheWay.getFirst()->getY();
        inTheWay = GetModulesInBounds ({ px, py, w, h }, false);
    }

    if (px >= 0)
    {
        AnimateTo (module, { px, py, w, h }, false);
        return;
    }

    // The walk left ran over the edge. It starts again just left of the hit module and now goes
    // right, past the rightmost module in the way each time. AnimateTo limits a negative result to
    // 0.
    px = other->getX() - w - 1;
    py = 0;
    inTheWay = GetModulesInBounds ({ px, py, w, h }, false);

    for (int step = 0; step < count && ! inTheWay.isEmpty(); ++step)
    {
        px = inTheWay.getLast()->getRight() + 1;
        py = inTheWay.getLast()->getY();
        inTheWay = GetModulesInBounds ({ px, py, w, h }, false);
    }

    AnimateTo (module, { px, py, w, h }, false);
}

void Cabinet::AlignModules (TMoveDir direction, bool newTransaction)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto record = std::make_unique<ModulePosition> (zephrinObjects);
    // Notes the places before anything moves; MoveIsFinished is called after the moves, and the
    // number of moves is read after that.
    record->PrepareForMove();

    if (direction == right)
    {
        // Works from the right edge inwards with one pixel between modules. In a background 400
        // wide, modules of width 100 and 50 end up at 249 and 350.
        int r = background.getWidth();

        for (int i = modules.size(); --i >= 0;)
        {
            auto* module = modules[i];
            r -= module->getWidth();
            AnimateTo (module, { r, 0, module->getWidth(), module->getHeight() }, false);
            r -= 1;
        }
    }
    else
    {
        // The same from the left: modules of width 100 and 50 go to 0 and 101.
        int x = 0;

        for (int i = 0; i < modules.size(); ++i)
        {
            auto* module = modules[i];
            AnimateTo (module, { x, 0, module->getWidth(), module->getHeight() }, false);
            x += module->getWidth() + 1;
        }
    }

    auto* rack = rackOf (zephrinObjects);

    if (rack != nullptr)
        rack->UpdateCabinetSizes (true);

    record->MoveIsFinished();

    // Modules that already stood in line leave nothing to undo, so no step is recorded.
    if (record->GetNumMoves() == 0 || rack == nullptr)
        return;

    const auto name = juce::translate (record->GetNumMoves() == 1 ? "Align Module" : "Align Modules");

    // Without a new transaction the step joins the one that is open, and undoing that one takes
    // the alignment back too.
    if (newTransaction)
        rack->undoManager.beginNewTransaction (name);

    rack->PerformUndoable (std::move (record));
}

int Cabinet::GetMinWidth (bool skipDragged) const
{
    int widest = 0;

    for (int i = 0; i < modules.size(); ++i)
    {
        auto* module = modules[i];

        if (module == nullptr || (skipDragged && module->dragging))
            continue;

        // Uses the module's target and its minimum width, not the present ones. A module heading
        // for 200 with a minimum of 100, between strips of 30, needs 360 in total. An empty
        // cabinet needs just its strips.
        widest = juce::jmax (widest, targetOf (module).getX() + module->getMinWidth());
    }

    return widest + leftWidth + rightWidth;
}

void Cabinet::SetWidth (int width)
{
    // A module that fills the cabinet alone takes the new inner width; other modules keep their
    // sizes.
    if (modules.size() == 1)
        if (auto* only = modules[0]; only->UsesEntireCabinet())
            only->setSize (width - leftWidth - rightWidth, only->getHeight());

    setSize (width, getHeight());
}

//==============================================================================
int Cabinet::OnModuleDrag4 (juce::Rectangle<int> group, juce::Point<int> pointer)
{
    // Makes room for a dragged group. It picks the module under the pointer, decides on which side
    // of it the group goes, works out how far the neighbours must give way and slides them there.
    // The rest places stay unchanged, so each event starts from the same layout and the pushes do
    // not add up.
    const int gx = juce::jmax (group.getX(), 0);
    const int groupWidth = group.getWidth();
    const juce::Rectangle<int> rect (gx, 0, groupWidth, group.getHeight());

    // Nothing has changed since the last event, so the slides go on undisturbed.
    // SetModLocationsForDropDest also reads the cached rectangle.
    if (rect == dragCacheRect && pointer == dragCachePoint)
        return 0;

    dragCacheRect = rect;
    dragCachePoint = pointer;

    const int count = modules.size();

    if (count == 0)
    {
        SetModLocationsForDropDest (gx, dropContainer);
        return 0;
    }

    // Tested at rest places: a module that has already moved aside would otherwise no longer be
    // hit, and the gap would close again.
    auto hits = GetModulesInBounds (rect, true);
    ResetModules (false, 0, -1);

    int drop = gx;
    juce::Array<int> newX;  // per module: where the push puts it, or INT_MIN when not pushed
    newX.insertMultiple (0, std::numeric_limits<int>::min(), count);

    auto restX = [this] (int i) { return modules[i]->originalPosition.x; };
    auto widthOf = [this] (int i) { return modules[i]->getWidth(); };

    if (! hits.isEmpty())
    {
        // The first hit module whose right edge is not left of the pointer is chosen, and the
        // rightmost hit where there is none.
        auto* chosen = hits.getLast();

        for (auto* hit : hits)
        {
            if (hit->originalPosition.x + hit->getWidth() >= pointer.x)
            {
                chosen = hit;
                break;
            }
        }

        const int u = indexOfModule (chosen);
        const int xM = restX (u);
        const int wM = widthOf (u);
        // The middle of the chosen module decides. For one at 100 that is 60 wide the middle is
        // 130, so a pointer at 140 puts the group on its right and one at 120 on its left.
        const bool groupRightOfM = xM + wM / 2 < pointer.x;
        int needed = 0;
        int freeSpace = 0;
        int firstRight = 0;  // first module right of the gap
        int lastLeft = 0;    // last module left of the gap (-1: none)

        if (groupRightOfM)
        {
            if (u < count - 1)
            {
                // Between two modules the group needs a free pixel on both sides; next to the
                // cabinet's edge, as in the other branch, one is enough.
                needed = groupWidth + 2;
                freeSpace = restX (u + 1) - (xM + wM);
            }
            else
            {
                needed = groupWidth + 1;
                freeSpace = background.getWidth() - (xM + wM);
            }

            drop = xM + wM + 1;
            firstRight = u + 1;
            lastLeft = u;
        }
        else
        {
            if (u > 0)
            {
                needed = groupWidth + 2;
                freeSpace = xM - (restX (u - 1) + widthOf (u - 1));
            }
            else
            {
                needed = groupWidth + 1;
                freeSpace = xM;
            }

            drop = xM - groupWidth - 1;
            firstRight = u;
            lastLeft = u - 1;
        }

        // A group 50 wide between two modules needs 52; with a gap of 20 it is short of 32.
        // Without a shortage nothing is pushed and the drop place found above stands.
        const int shortage = needed - freeSpace;

        if (shortage > 0)
        {
            // Adds up the free space from the gap to the right edge, and stops once it exceeds the
            // group's width, as more is not needed.
            int rightRoom = 0;

            if (firstRight < count)
            {
                for (int j = firstRight; j < count - 1 && rightRoom <= groupWidth; ++j)
                    rightRoom += restX (j + 1) - (restX (j) + widthOf (j));

                if (rightRoom <= groupWidth)
                    rightRoom += background.getWidth() - (restX (count - 1) + widthOf (count - 1));
            }

            int leftRoom = 0;
            int lowestCounted = lastLeft;  // the walk of the left push stops at this module

            if (lastLeft >= 0)
            {
                for (int j = lastLeft; j > 0 && leftRoom <= groupWidth; --j)
                {
                    // One pixel per gap is not counted, because it has to stay between the modules
                    // when they move together.
                    leftRoom += restX (j) - (restX (j - 1) + widthOf (j - 1)) - 1;
                    lowestCounted = j - 1;
                }

                if (leftRoom <= groupWidth)
                {
                    leftRoom += juce::jmax (restX (0), 0);
                    lowestCounted = 0;
                }
            }

            // The right side gives way first and the left side covers the rest. When short of 32
            // with 20 free on the right and 30 on the left, the modules move 20 to the right and
            // 12 to the left.
            int rightAmount = juce::jmin (shortage, rightRoom);
            const int leftAmount = juce::jmin (shortage - rightAmount, leftRoom);
            const int stillShort = shortage - rightAmount - leftAmount;

            // What neither side can give is added to the right push. The exception is a group
            // behind the last module, where there is nothing on the right to push.
            if (groupRightOfM ? (u < count - 1) : true)
                rightAmount += stillShort;

            if (leftAmount > 0 && lastLeft >= 0)
            {
                // The module next to the gap moves by the full amount, and each one further left
                // by what the gaps between have not taken up. For a push of 12 and a gap of 5, of
                // which 4 can be used, the next module moves 8.
                newX.set (lastLeft, juce::jmax (0, restX (lastLeft) - leftAmount));
                int remainder = leftAmount;

                for (int j = lastLeft - 1; j >= lowestCounted; --j)
                {
                    remainder -= juce::jmax (0, restX (j + 1) - (restX (j) + widthOf (j)) - 1);
                    newX.set (j, juce::jmax (0, restX (j) - juce::jmax (remainder, 0)));

                    if (remainder <= 0)
                        break;
                }
            }

            if (rightAmount > 0 && firstRight < count)
            {
                // On the right the nearest module also moves by the full amount. Those behind it
                // move just as far as needed to stay one pixel clear, and stay at rest once a gap
                // has absorbed the push.
                newX.set (firstRight, juce::jmax (restX (firstRight), 0) + rightAmount);

                for (int j = firstRight + 1; j < count; ++j)
                    newX.set (j, juce::jmax (restX (j), newX[j - 1] + widthOf (j - 1) + 1));
            }

            for (int j = 0; j < count; ++j)
            {
                if (newX[j] == std::numeric_limits<int>::min())
                    continue;

                auto* module = modules[j];
                const juce::Rectangle<int> target (newX[j], module->getY(), module->getWidth(), module->getHeight());

                if (target != targetOf (module))
                    slideTo (module, target);
            }

            // The drop place follows the chosen module to where it was pushed. With that module at
            // 100, a group 50 wide and a push of 20 to the right, the group goes to 69 and ends
            // one pixel before the module's new place, 120.
            drop = groupRightOfM ? xM - leftAmount + wM + 1 : xM + rightAmount - groupWidth - 1;
        }
    }

    for (int j = 0; j < count; ++j)
    {
        if (newX[j] != std::numeric_limits<int>::min())
            continue;

        auto* module = modules[j];
        // Modules that are not pushed go back to their rest places, which also undoes pushes left
        // from an earlier pointer position.
        const juce::Rectangle<int> rest (juce::jmax (module->originalPosition.x, 0), module->originalPosition.y,
                                         module->getWidth(), module->getHeight());

        if (rest != targetOf (module))
            slideTo (module, rest);
    }

    // Comes after the slides have been started, because the search for free places looks at the
    // targets of the modules.
    SetModLocationsForDropDest (drop, dropContainer);
    return 0;
}

void Cabinet::SetModLocationsForDropDest (int x, DragModContainer* container)
{
    // The old marks are repainted before the list is cleared, since their rectangles are lost
    // after that.
    for (auto& r : dropRects)
        background.repaint (r.getIntersection (background.getLocalBounds()));

    dropRects.clear();
    dropX = x;

    if (container == nullptr)
    {
        // Without a container there is a single mark, with the size of the rectangle last dragged.
        const juce::Rectangle<int> r (x, dragCacheRect.getY(), dragCacheRect.getWidth(), dragCacheRect.getHeight());
        dropRects.add (r);
        background.repaint (r);
        return;
    }

    for (int e = 0; e < container->draggedModules.size(); ++e)
    {
        auto& entry = container->draggedModules.getReference (e);

        if (entry.module == nullptr)
            continue;

        const int w = entry.module->getWidth();
        const int h = entry.module->getHeight();

        for (;;)
        {
            // Moves x behind the rightmost module in the way and tests again until the place is
            // free. For a module 80 wide at x = 50 and a blocker from 100 to 160, the next try is
            // 161. Each pass moves x to the right, so the loop ends.
            int pastBlocker = std::numeric_limits<int>::min();

            for (int i = 0; i < modules.size(); ++i)
                if (auto* module = modules[i]; targetOf (module).intersects (juce::Rectangle<int> (x, 0, w, h)))
                    pastBlocker = juce::jmax (pastBlocker, targetOf (module).getRight() + 1);

            if (pastBlocker == std::numeric_limits<int>::min())
                break;

            x = pastBlocker;
        }

        // Written into the container's own entry, so each dragged module carries its drop place
        // with it.
        entry.dropRect = { x, 0, w, h };
        dropRects.add (entry.dropRect);
        background.repaint (entry.dropRect);
        x += w + 1;
    }
}

//==============================================================================
void Cabinet::mouseMove (const juce::MouseEvent& e)
{
    CableHost::FollowMouse (zephrinObjects, e);
}

void Cabinet::mouseDown (const juce::MouseEvent&)
{
    draggingCabinet = false;
    selectingByRect = false;
    selectionRectShown = false;
}

void Cabinet::mouseDrag (const juce::MouseEvent& e)
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || ! e.mods.isLeftButtonDown())
        return;

    if (draggingCabinet)
    {
        rack->OnContinueDrag_Cabinet (rack->getLocalPoint (this, e.getPosition()), e);
        return;
    }

    // Movement that rounds to less than 2 pixels still counts as a click, and mouseUp then selects
    // the cabinet.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < 2)
        return;

    if (selectingByRect)
    {
        rack->DrawSelectionRect (e);
        selectionRectShown = true;
        return;
    }

    const auto down = e.mouseDownPosition.roundToInt();

    // A press on the left strip can become either kind of drag. More than 4 pixels up or down
    // moves the cabinet, more than 4 sideways draws a selection rectangle, and until then nothing
    // is decided. Elsewhere the rectangle starts at once.
    if (down.x < leftWidth)
    {
        if (std::abs (e.getDistanceFromDragStartY()) > 4)
        {
            draggingCabinet = true;

            if (! selected)
                rack->SelectCabinet (zephrinID, true, ! e.mods.isCommandDown(), false);

            rack->OnStartDrag_Cabinet (this, down, rack->getLocalPoint (this, down), e);
            return;
        }

        if (std::abs (e.getDistanceFromDragStartX()) <= 4)
            return;
    }

    selectingByRect = true;
    selectionRectShown = true;
    rack->DrawSelectionRect (e);
}

void Cabinet::mouseUp (const juce::MouseEvent& e)
{
    auto* rack = rackOf (zephrinObjects);

    if (rack != nullptr)
    {
        if (selectionRectShown)
        {
            rack->HideSelectionRect (e);
        }
        else if (draggingCabinet)
        {
            rack->OnEndDrag_Cabinet (rack->getLocalPoint (this, e.getPosition()), e);
        }
        else
        {
            const bool command = e.mods.isCommandDown();
            rack->lastClickedModuleID = 0;
            rack->lastClickPoint = {};
            // The second argument is false just for a Command click on a cabinet that is already
            // selected; other clicks pass true.
            rack->SelectCabinet (zephrinID, ! selected || ! command, ! command, true);

            if (KeyPredicates::isRightPress (e) && rack->bCabinetMenusEnabled)
            {
                // The menu can remove this cabinet, so the members below may be touched only while
                // the pointer is still set.
                juce::Component::SafePointer<Cabinet> self (this);
                ShowContextMenu (e.mouseDownPosition.roundToInt());

                if (self == nullptr)
                    return;
            }
        }
    }

    draggingCabinet = false;
    selectingByRect = false;
}

void Cabinet::ShowContextMenu (juce::Point<int> position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr)
        return;

    const bool hasInterface = zephrinObjects->mainInterface != nullptr;
    const bool hasModules = getNumModules() > 0;

    juce::PopupMenu menu;
    menu.addSubMenu (juce::translate ("Add Module..."), CabinetMgr::CreateModulePopupMenu (addModuleItemBase), true);
    menu.addItem (rack->CommandMenuItem (addEmptyCabinetItem, CabinetMgr::addEmptyCabinet, juce::translate ("Add Empty Cabinet"), true));
    menu.addItem (saveCabinetItem, juce::translate ("Save Cabinet"), isUserCabinet && hasModules);

    if (isUserCabinet)
        menu.addItem (duplicateCabinetItem, juce::translate ("Duplicate Cabinet"), hasModules);

    menu.addItem (duplicateWithCablesItem, juce::translate ("Duplicate Cabinet With External Cables"), isUserCabinet && hasModules);
    menu.addSeparator();
    menu.addItem (removeCabinetItem, juce::translate ("Remove Cabinet"), isUserCabinet);
    menu.addSeparator();

    if (! hasInterface)
    {
        menu.addItem (alignModulesItem, juce::translate ("Align Modules"), true);
    }
    else if (acceptsUserModules)
    {
        juce::PopupMenu align;
        align.addItem (alignLeftItem, juce::translate ("Left"), hasModules && ! autoAlign);
        align.addItem (alignRightItem, juce::translate ("Right"), hasModules && ! autoAlign);
        align.addSeparator();
        align.addItem (autoAlignLeftItem, juce::translate ("Auto Align Left"), true, autoAlign);
        menu.addSubMenu (juce::translate ("Align Modules"), align, hasModules);
    }

    menu.addItem (selectModulesInCabinetItem, juce::translate ("Select All Modules In Cabinet"),
                  ! hasInterface || (hasModules && acceptsUserModules));
    menu.addItem (rack->CommandMenuItem (selectAllModulesItem, CabinetMgr::selectAllModules, juce::translate ("Select All Modules"),
                                         ! hasInterface || rack->NumModules (false) > 0));

    // An area without size at the click point, in screen coordinates, is what the menu opens
    // beside.
    const auto screen = localPointToGlobal (position);
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 0, 0 });

    if (hasInterface)
        options = options.withParentComponent (InWindowParent::find (this));

    juce::Component::SafePointer<Cabinet> self (this);
    juce::WeakReference<CabinetMgr> rackRef (rack);
    const int result = MenuPresenter::get().showMenu (menu, options);

    // Work that ran while the menu was open may have deleted the cabinet or the whole rack.
    if (self == nullptr || rackRef == nullptr)
        return;

    switch (result)
    {
        case addEmptyCabinetItem:
        {
            rack->undoManager.beginNewTransaction (juce::translate (UNDO_ADD_EMPTY_CABINET));
            // The place of the first selected cabinet in the rack's list is handed to Add, and -1
            // when the selected one is not found there.
            const int index = rack->cabinetList.indexOf (rack->GetSelectedCabinet (0));
            rack->Add (index, true);
            break;
        }
        case saveCabinetItem:
            // The dialog is created at its first use and then kept by the rack. Without a create
            // function nothing opens.
            if (rack->saveCabinetDialog == nullptr && SaveCabinetWindow::create)
                rack->saveCabinetDialog = SaveCabinetWindow::create (zephrinObjects);

            if (rack->saveCabinetDialog != nullptr)
                rack->saveCabinetDialog->DoSaveWindow (this, rack, { getX() + 20, getY() });
            break;
        case duplicateCabinetItem:
        case duplicateWithCablesItem:
            rack->undoManager.beginNewTransaction (juce::translate (UNDO_DUPLICATE_CABINET));
            rack->Duplicate (this, true, result == duplicateWithCablesItem);
            break;
        case removeCabinetItem:
            rack->undoManager.beginNewTransaction (juce::translate (UNDO_REMOVE_CABINET));
            rack->Remove (this, true, true);
            break;
        case selectModulesInCabinetItem:
            rack->SelectAllModules (this);
            break;
        case selectAllModulesItem:
            rack->SelectAllModules (nullptr);
            break;
        case alignLeftItem:
            AlignModules (left, true);
            break;
        case alignRightItem:
            AlignModules (right, true);
            break;
        case autoAlignLeftItem:
            autoAlign = ! autoAlign;

            // Switching auto-align on aligns the modules at once; switching it off leaves them
            // where they are.
            if (autoAlign)
                AlignModules (left, true);
            break;
        default:
            // The module items are numbered from addModuleItemBase, so the item at that base plus
            // 3 passes the text "3". Results below the base that match no case do nothing.
            if (result >= addModuleItemBase)
                rack->AddModule (juce::String (result - addModuleItemBase));
            break;
    }
}

juce::ValueTree Cabinet::MissingInfoOf (JavaModule& module)
{
    juce::ValueTree missingInfo ("missingInfo");
    int written = 0;
    juce::Point<int> last;

    for (auto* multiJack : module.multiJacks)
    {
        // Neighbours in the list that share a position are written once. Jacks at (10, 20), (10,
        // 20) and (40, 20) become Jack0 and Jack1, with NumJacks 2. The test for a first written
        // jack keeps one at (0, 0) from matching the initial value of last.
        if (multiJack == nullptr || (written > 0 && multiJack->getPosition() == last))
            continue;

        juce::ValueTree jack ("Jack" + juce::String (written++));
        jack.setProperty ("x", multiJack->getX(), nullptr);
        jack.setProperty ("y", multiJack->getY(), nullptr);
        jack.setProperty ("w", multiJack->getWidth(), nullptr);
        jack.setProperty ("h", multiJack->getHeight(), nullptr);
        jack.setProperty ("name", multiJack->name, nullptr);
        jack.setProperty ("type", multiJack->jackType, nullptr);
        missingInfo.appendChild (jack, nullptr);
        last = multiJack->getPosition();
    }

    missingInfo.setProperty ("NumJacks", written, nullptr);
    missingInfo.setProperty ("packageName", module.ModuleClassName (false), nullptr);
    missingInfo.setProperty ("width", module.getWidth(), nullptr);
    missingInfo.setProperty ("height", module.getHeight(), nullptr);
    return missingInfo;
}

Module* Cabinet::AddMissingModule (const juce::ValueTree& node, int x, bool owned)
{
    // A node without a missingInfo child passes on an invalid tree, and the placeholder's
    // Initialize then decides whether a placeholder is made.
    return addPlaceholder (node, node.getChildWithName ("missingInfo"), node.getProperty ("module-id").toString(), x, owned);
}
