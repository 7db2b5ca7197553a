/*
 * Adds or deletes one module in a cabinet as a step that can be undone and redone. Undoing an
 * addition and performing a deletion share one removal path, while performing an addition loads
 * the module from its catalog file and undoing a deletion hands the saved state tree to the
 * cabinet. No pointer to the module is kept between steps: the cabinet id and the uuid text find
 * it again each time, so a module that comes back must carry its old uuid.
 */
#include "rack/ModuleAddDelUndo.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"

#include <cstring>

// The module must still be alive here, since its state, place and uuid are captured now. Only a
// deletion acts on the first perform; for other kinds that call is skipped. A negative moduleX
// means the module's current x.
ModuleAddDelUndo::ModuleAddDelUndo (ZephrinObjects* context, JavaModule* module, MadType recordKind, int moduleX,
                                    unsigned int fallbackCabinetID)
    : objects (context),
      kind (recordKind),
      skipFirstPerform (recordKind != deletion)
{
    packageClassName = module->ModuleClassName (false);
    moduleState = juce::ValueTree ("modState");
    module->SaveToPresetTree (moduleState);

    auto* cabinet = module->GetCabinet();
    cabinetID = cabinet != nullptr ? cabinet->zephrinID : fallbackCabinetID;
    x = moduleX < 0 ? module->getX() : moduleX;
    selected = module->selected;
    moduleUuid = module->uuid.toString();
}

ModuleAddDelUndo::ModuleAddDelUndo (ZephrinObjects* context, juce::String className, unsigned int targetCabinetID,
                                    int moduleX, bool performOnFirst, bool isNewModule)
    : objects (context),
      kind (addition),
      packageClassName (className),
      cabinetID (targetCabinetID),
      x (moduleX),
      newModule (isNewModule),
      skipFirstPerform (! performOnFirst)
{
}

// Two hex digits make one byte, so 32 fill the id; 8 digits give 4 bytes and leave the other 12
// zero, and bytes past the sixteenth are dropped.
juce::Uuid ModuleAddDelUndo::UuidFromText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);

    juce::uint8 raw[16] = {};

    // Text without a digit or a letter leaves no bytes, and no block to copy from.
    if (! bytes.isEmpty())
        std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));

    return juce::Uuid (raw);
}

bool ModuleAddDelUndo::perform()
{
    if (skipFirstPerform)
    {
        // Cleared so that a later redo does the real work.
        skipFirstPerform = false;
        return true;
    }

    return kind == deletion ? removeModule() : addModule();
}

bool ModuleAddDelUndo::undo()
{
    if (kind == addition)
        return removeModule();

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cabinet = rack != nullptr ? rack->GetCabinet (cabinetID) : nullptr;

    if (cabinet == nullptr)
        return false;

    // A module that does not come back leaves the history meaningless; failing clears it.
    return cabinet->LoadModuleFromPresetTree (moduleState, packageClassName, moduleUuid, x, false) != nullptr;
}

bool ModuleAddDelUndo::removeModule()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cabinet = rack != nullptr ? rack->GetCabinet (cabinetID) : nullptr;

    if (cabinet == nullptr)
        return false;

    auto* module = cabinet->GetModuleByUniqueID (moduleUuid);

    // An addition whose module is already gone counts as undone, but a deletion with nothing to
    // delete fails.
    if (module == nullptr)
        return kind == addition;

    // Deselecting needs the module's id, so it comes before the removal.
    if (selected)
        rack->SelectModule (module->zephrinID, false, false);

    cabinet->Remove (module, true, false);
    return true;
}

bool ModuleAddDelUndo::addModule()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cabinet = rack != nullptr ? rack->GetCabinet (cabinetID) : nullptr;

    // Checked before the module is made, so a missing cabinet cannot strand a new module.
    if (cabinet == nullptr)
        return false;

    TCatItem product;

    if (ZephrinWeb::getInstance()->catalog->GetItemByFullyQualifiedPackageName (packageClassName, product) < 0
        || ! product.bOwnedByUser || product.filePath.isEmpty())
        return false;

    auto module = std::make_unique<JavaModule> (objects);

    if (! module->Load (product.filePath))
        return false;

    // The first run records the fresh module's uuid and state; later runs take the other branch
    // and give the new instance that same uuid, which removeModule searches for.
    if (newModule)
    {
        if (module->ModuleClassName (false) != product.fullyQualifiedPackage)
            juce::Logger::writeToLog ("QA Check -> Alert Quince Audio that module " + module->getName()
                                      + " catalog package class name => '" + product.fullyQualifiedPackage
                                      + "' does not equal embedded package class name => '"
                                      + module->ModuleClassName (false) + "'");

        newModule = false;
        moduleUuid = module->uuid.toString();
        moduleState = juce::ValueTree ("modState");
        module->SaveToPresetTree (moduleState);
    }
    else
    {
        module->uuid = UuidFromText (moduleUuid);
    }

    // The tree is invalid if no state was ever captured, and the module then stays as loaded.
    if (moduleState.isValid())
        module->LoadFromPresetTree (moduleState);

    // Ownership moves to the cabinet, so only the returned pointer is usable afterwards.
    auto* added = cabinet->Add (std::move (module), { x, 0 }, true);

    if (selected)
        rack->SelectModule (added->zephrinID, true, false);

    return true;
}
