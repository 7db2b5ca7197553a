/*
 * Keeps one table of bus records for each of three types, in which a type and a channel together
 * name a bus. Adding, changing and removing a bus also updates the highest channel the engine is
 * told and sends a change message to listeners. Which jacks belong to a bus is read from the jacks
 * themselves, while numJacks and busJacks are a running count that jacks joining and leaving must
 * report. Undo steps are made here and handed to the rack, so nothing is recorded without one.
 */
#include "routing/BusManager.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/BusManagerUndo.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"
#include "routing/ChooseBusDialog.h"
#include "routing/MultiJackUndo.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

#include <map>

BusHost* BusHost::of (const ZephrinObjects* objects)
{
    // A gap anywhere between the context and the manager gives null, so callers must test the
    // result.
    return objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->busManager.get() : nullptr;
}

// GetUnusedRandomColor draws an index below 64 from this table, so its size and that number must
// change together.
const juce::uint32 BusManager::colorPaletteVals[64] = {
    0xff464646, 0xff193866, 0xff60205d, 0xff105b30, 0xffa2d499, 0xff40235d, 0xfff79621, 0xff88cba0,
    0xff7a1648, 0xff26b6ea, 0xffb288b8, 0xff979694, 0xff3bb44a, 0xff17a84b, 0xff7aa8d9, 0xff26235c,
    0xff9e1d21, 0xff613818, 0xff6dcff4, 0xff12ad9b, 0xffc1de9c, 0xff181145, 0xfff06ca8, 0xff8e2a8d,
    0xff90c745, 0xff9d86be, 0xffa461a4, 0xff2a3891, 0xff8596ca, 0xff49144a, 0xff137b3e, 0xff0c56a5,
    0xff59893d, 0xff0b723b, 0xff9e4422, 0xff642e8e, 0xff0772ba, 0xfff0ea26, 0xff0b5b50, 0xff31b775,
    0xfff9f4a0, 0xff7c3219, 0xffea2129, 0xff79c374, 0xffef6c74, 0xfff68f57, 0xffada536, 0xff8d6438,
    0xff183766, 0xff885ea8, 0xff0f78a7, 0xfff26724, 0xffea098d, 0xff525453, 0xff751113, 0xff3f6732,
    0xff969593, 0xff847e32, 0xffeb0a8e, 0xff0dbbb2, 0xff0f746c, 0xffa27b50, 0xff9c1939, 0xffadadab
};

BusManager::BusManager (ZephrinObjects* context)
    : objects (context)
{
    // The names are added in type order, so a type number is also the index of its name.
    for (const auto& typeName : BUS_TYPE_NAMES)
        busTypeNames.add (typeName);

    // This also fills the list of unused colours for the first time.
    Clear();
}

BusManager::~BusManager() = default;

void BusManager::Clear()
{
    busJacks.clear();

    for (int type = 0; type < 3; ++type)
    {
        buses[type].clear();

        // The engine is told only when it had been given buses of this type, so clearing empty
        // tables makes no calls.
        if (highestChannel[type] != 0)
        {
            highestChannel[type] = 0;

            if (auto* engine = JavaEngine::mEngine)
                engine->SetNumberOfBuses (objects, type, 0);
        }
    }

    unusedColors.clear();

    for (auto colour : colorPaletteVals)
        unusedColors.add (juce::Colour (colour));

    // Sent even when nothing was there to clear.
    sendChangeMessage();
}

int BusManager::findIndex (int type, int channel) const
{
    if (! isValidType (type))
        return -1;

    for (int i = 0; i < buses[type].size(); ++i)
        if (buses[type].getReference (i).channel == channel)
            return i;

    return -1;
}

int BusManager::GetBusInfo (int type, int channel, _TBusInfo& info) const
{
    const auto index = findIndex (type, channel);

    // Without a match the caller's record keeps its old contents, so the returned index must be
    // checked before using it.
    if (index >= 0)
        info = buses[type][index];

    return index;
}

void BusManager::updateHighestChannel (int type)
{
    // The engine gets the highest channel, not the number of buses: channels 2 and 7 give 7, and
    // an empty table gives 0.
    int highest = 0;

    for (const auto& bus : buses[type])
        highest = juce::jmax (highest, bus.channel);

    if (highest == highestChannel[type])
        return;

    highestChannel[type] = highest;

    if (auto* engine = JavaEngine::mEngine)
        engine->SetNumberOfBuses (objects, type, highest);
}

void BusManager::performUndoable (std::unique_ptr<juce::UndoableAction> step)
{
    // Without a rack the step is destroyed when this returns, and the caller's change goes ahead
    // unrecorded.
    if (auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr)
        rack->PerformUndoable (std::move (step));
}

void BusManager::refreshBusLayer()
{
    auto* cables = objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cableMgr.get() : nullptr;

    if (cables == nullptr)
        return;

    // The drawer's cached image is dropped, as it may still show the old bus colours.
    if (cables->cableDrawer != nullptr)
        cables->cableDrawer->setCachedComponentImage (nullptr);

    cables->EnableCableDrawingCacheMode (true);
}

bool BusManager::EditBus (int type, int channel, _TBusInfo& info, bool undoable)
{
    if (! isValidType (type))
        return false;

    // The type argument wins over whatever type the record carries, since it also selects the
    // table.
    info.busType = type;
    const auto index = findIndex (type, channel);

    if (index >= 0)
    {
        const auto old = buses[type][index];

        // An edit that changes nothing leaves no undo step and sends no message.
        if (info.channel == old.channel && info.color == old.color && info.name == old.name)
            return false;

        // Gathered before anything changes: the search goes by each jack's channel, which the loop
        // below sets to 0.
        const auto members = GetJacksOfType (type, old.channel);
        const auto moved = info.channel != old.channel;
        auto count = old.numJacks;

        if (moved)
        {
            // For a move from channel 3 to 5, the members leave 3 while its record still exists,
            // the record is then stored as 5 with a count of 0, and the members are assigned to 5
            // last, when that bus can be found.
            for (auto& ref : members)
                if (auto* jack = ref.get())
                    jack->SetBusAssignment (0, false);

            count = 0;
        }

        if (undoable)
        {
            // The step is made before the table changes, and its old record carries the count as
            // it stands after the members have left.
            auto before = old;
            before.numJacks = count;
            performUndoable (std::make_unique<BusManagerUndo> (*this, BusManagerUndo::UndoEditBus, before, info));
        }

        // The caller's numJacks is overwritten, as the count follows the jacks and not the edit.
        info.numJacks = count;
        buses[type].set (index, info);
        updateHighestChannel (type);

        for (auto& ref : members)
        {
            if (auto* jack = ref.get())
            {
                if (moved)
                    jack->SetBusAssignment (info.channel, false);

                // A new colour or name needs the repaint too, even when no jack has moved.
                jack->repaint();
            }
        }
    }
    else
    {
        // A new bus has no earlier state, so the same record serves as old and new.
        if (undoable)
            performUndoable (std::make_unique<BusManagerUndo> (*this, BusManagerUndo::UndoAddBus, info, info));

        buses[type].add (info);
        updateHighestChannel (type);
    }

    refreshBusLayer();
    // The colour is no longer offered for new buses; one that is not in the list, such as a user's
    // own, changes nothing.
    unusedColors.removeFirstMatchingValue (info.color);
    sendChangeMessage();
    return true;
}

void BusManager::RemoveBus (int type, int channel, bool undoable, bool unassignJacks)
{
    if (findIndex (type, channel) < 0)
        return;

    // The loop runs over a list made beforehand, so jacks can leave the bus during it. Their steps
    // are undoable when the removal is.
    if (unassignJacks)
        for (auto& ref : GetJacksOfType (type, channel))
            if (auto* jack = ref.get())
                jack->SetBusAssignment (0, undoable);

    // The members' own steps may have changed the table: look the bus up again.
    const auto index = findIndex (type, channel);

    if (index < 0)
        return;

    if (undoable)
    {
        auto record = buses[type][index];
        // Undo runs backwards, so the bus returns before its members do; it starts at 0 for them
        // to be counted again as they rejoin.
        record.numJacks = 0;
        performUndoable (std::make_unique<BusManagerUndo> (*this, BusManagerUndo::UndoRemoveBus, record, record));
    }

    buses[type].remove (index);
    updateHighestChannel (type);
    sendChangeMessage();
}

juce::Colour BusManager::GetBusColor (ZephrinMultiJack* jack) const
{
    _TBusInfo info;

    // Channels start at 1, so a lower one means the jack is on no bus, and the result is fully
    // transparent.
    if (jack == nullptr || jack->busChannel < 1 || GetBusInfo (jack->GetBusKind(), jack->busChannel, info) < 0)
        return juce::Colour (0x00000000);

    return info.color;
}

juce::Colour BusManager::GetUnusedRandomColor() const
{
    auto& random = juce::Random::getSystemRandom();

    // Once every palette colour is taken, colours repeat.
    if (unusedColors.isEmpty())
        return juce::Colour (colorPaletteVals[random.nextInt (64)]);

    return unusedColors[random.nextInt (unusedColors.size())];
}

juce::Array<juce::WeakReference<ZephrinMultiJack>> BusManager::GetJacksOfType (int type, int channel) const
{
    juce::Array<juce::WeakReference<ZephrinMultiJack>> found;
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return found;

    const auto count = rack->NumModules (true);

    // The modules are searched afresh at each call, so the result shows the jacks' present
    // channels. Weak references let a caller hold the list while jacks are deleted.
    for (int i = 0; i < count; ++i)
        if (auto* module = rack->GetModuleByIndex (i))
            for (auto* jack : module->multiJacks)
                if (jack != nullptr && jack->busChannel == channel && jack->GetBusKind() == type)
                    found.add (jack);

    return found;
}

juce::Array<int> BusManager::GetAvailableBuses (int type) const
{
    juce::Array<int> channels;

    for (int channel = 1; channel <= numChannels; ++channel)
        if (findIndex (type, channel) < 0)
            channels.add (channel);

    return channels;
}

juce::Array<BusManager::_TBusInfo> BusManager::GetAllUsedBuses() const
{
    juce::Array<_TBusInfo> all;

    // Types follow one another in order 0, 1, 2, each in the order its buses were added or moved
    // into place.
    for (const auto& table : buses)
        all.addArray (table);

    return all;
}

void BusManager::OnAddJackToBus (ZephrinMultiJack* jack, int channel)
{
    if (jack == nullptr || channel == 0)
        return;

    const auto type = jack->GetBusKind();
    const auto index = findIndex (type, channel);

    // A jack already in busJacks is not counted twice, and a channel without a bus has no record
    // to count in.
    if (index < 0 || busJacks.contains (jack))
        return;

    busJacks.add (jack);
    buses[type].getReference (index).numJacks++;
    sendChangeMessage();
}

void BusManager::OnRemoveJackFromBus (ZephrinMultiJack* jack, int channel)
{
    if (jack == nullptr || channel == 0)
        return;

    const auto type = jack->GetBusKind();
    const auto index = findIndex (type, channel);

    // Only a jack that was counted is taken off, which pairs each decrement with an earlier
    // increment.
    if (index < 0 || ! busJacks.contains (jack))
        return;

    busJacks.removeFirstMatchingValue (jack);
    buses[type].getReference (index).numJacks--;
    sendChangeMessage();
}

void BusManager::OnSetBus (ZephrinMultiJack* jack, int channel, bool undoable, juce::Point<int>* where)
{
    if (jack == nullptr)
        return;

    if (channel != 0)
    {
        // A jack on channel 3 asked for an existing 7 is assigned at once. Asked for 3 again, or
        // for a channel that has no bus, it gets the chooser.
        if (findIndex (jack->GetBusKind(), channel) >= 0 && jack->busChannel != channel)
            jack->SetBusAssignment (channel, undoable);
        else
            openChooser (jack, channel, where);
    }
    else if (jack->busChannel != 0)
    {
        jack->SetBusAssignment (0, undoable);
    }

    refreshBusLayer();
}

bool BusManager::BusHasInputAndOutputJacks (int type, int channel) const
{
    if (findIndex (type, channel) < 0)
        return false;

    bool input = false, output = false;

    for (auto& ref : GetJacksOfType (type, channel))
    {
        // Even types from 0 to 4 are inputs and odd ones from 1 to 5 outputs. The range is tested
        // first because -1 % 2 is -1 in C++ and would count as an output.
        if (auto* jack = ref.get(); jack != nullptr && jack->jackType >= 0 && jack->jackType <= 5)
        {
            if (jack->jackType % 2 == 0)
                input = true;
            else
                output = true;
        }

        if (input && output)
            return true;
    }

    return false;
}

void BusManager::ConvertBusToCables (int type, int channel)
{
    _TBusInfo bus;

    if (GetBusInfo (type, channel, bus) < 0)
        return;

    // This list stays fixed while the loops below take jacks off the bus, so every pair is still
    // reached.
    const auto members = GetJacksOfType (type, channel);
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    // A bus without members is left in place, as there is nothing to cable.
    if (members.isEmpty() || rack == nullptr)
        return;

    // Cables, unassignments and the removal of the bus share this transaction and are undone
    // together.
    rack->undoManager.beginNewTransaction (juce::translate (UNDO_CONVERT_BUS_TO_CABLES));
    const auto isInput = [] (int jackType) { return jackType == 0 || jackType == 2 || jackType == 4; };
    const auto isOutput = [] (int jackType) { return jackType == 1 || jackType == 3 || jackType == 5; };

    // Each input is paired with each output: two inputs and three outputs make six attempts.
    for (auto& inputRef : members)
    {
        auto* input = inputRef.get();

        if (input == nullptr || ! isInput (input->jackType))
            continue;

        for (auto& outputRef : members)
        {
            auto* output = outputRef.get();

            if (output == nullptr || ! isOutput (output->jackType))
                continue;

            // Free sub-jacks are looked up for each pair, because a cable made for an earlier pair
            // uses one up at both ends.
            auto* inputJack = input->GetNextEmptyJack();
            auto* outputJack = output->GetNextEmptyJack();

            // A cable needs a sub-jack at both ends: a pair without one is left uncabled.
            if (inputJack == nullptr || outputJack == nullptr || rack->cableMgr == nullptr
                || rack->cableMgr->AddAndConnectCable (inputJack->zephrinID, outputJack->zephrinID, true, &bus.color) == nullptr)
                juce::Logger::writeToLog ("Could not cable " + input->name + " to " + output->name + " of bus "
                                          + juce::String (channel) + ": no free jack.");

            input->SetBusAssignment (0, true);
            output->SetBusAssignment (0, true);
        }
    }

    // This also frees members that found no partner, such as those of a bus with inputs only.
    RemoveBus (type, channel, true, true);
}

void BusManager::SaveToPresetTree (juce::ValueTree& node) const
{
    for (int type = 0; type < 3; ++type)
    {
        // A type without buses writes neither node nor count, and loading skips it for lack of the
        // node.
        if (buses[type].isEmpty())
            continue;

        juce::ValueTree typeNode ("bustype" + juce::String (type));
        node.appendChild (typeNode, nullptr);
        node.setProperty ("buscount" + juce::String (type), buses[type].size(), nullptr);

        for (int j = 0; j < buses[type].size(); ++j)
        {
            const auto& bus = buses[type].getReference (j);
            // Each child is named by its index, which loading uses to restore the order. The
            // member count is not written, since jacks are counted as they join.
            juce::ValueTree busNode { juce::Identifier (juce::String (j)) };
            busNode.setProperty ("channel", bus.channel, nullptr);
            // Eight hex digits with alpha first, the form Colour::fromString reads back:
            // 0xff3bb44a becomes ff3bb44a.
            busNode.setProperty ("color", juce::String::toHexString ((int) bus.color.getARGB()), nullptr);
            busNode.setProperty ("name", bus.name, nullptr);
            typeNode.appendChild (busNode, nullptr);
        }
    }
}

void BusManager::LoadFromPresetTree (const juce::ValueTree& node)
{
    Clear();

    for (int type = 0; type < 3; ++type)
    {
        const auto typeNode = node.getChildWithName ("bustype" + juce::String (type));

        if (! typeNode.isValid())
            continue;

        // The count comes from the file: the children present bound the work, and a missing
        // index leaves a gap as before.
        const auto count = (int) node.getProperty ("buscount" + juce::String (type), 0);
        // The map sorts by index, so buses are added in that order however the children are
        // arranged.
        std::map<int, juce::ValueTree> present;

        for (const auto& child : typeNode)
        {
            const auto text = child.getType().toString();

            const auto j = text.getLargeIntValue();

            // Only a plainly written index passes: "07" reads as 7, whose text is "7", and a word
            // reads as 0, whose text is "0", so both are dropped. Of two children with one index
            // the first is kept.
            if (j >= 0 && j < count && juce::String (j) == text)
                present.emplace ((int) j, child);
        }

        for (const auto& entry : present)
        {
            const auto& busNode = entry.second;
            _TBusInfo info;
            // A missing channel reads as 0, which the check below refuses.
            info.channel = (int) busNode.getProperty ("channel", 0);
            info.name = busNode.getProperty ("name", juce::String()).toString();
            info.color = juce::Colour::fromString (busNode.getProperty ("color", juce::String()).toString());
            info.busType = type;

            if (! IsValidChannel (info.channel))
            {
                juce::Logger::writeToLog ("Ignoring " + busTypeNames[type] + " bus " + juce::String (info.channel)
                                          + " of a preset: channels run from 1 to " + juce::String (numChannels) + ".");
                continue;
            }

            // Loading records no undo steps. A channel that appears twice ends up with the later
            // entry, because EditBus changes the bus it finds.
            EditBus (type, info.channel, info, false);
        }
    }
}

bool BusManager::findBus (int kind, int channel, juce::String& name, juce::Colour& colour)
{
    _TBusInfo info;

    // When there is no such bus, name and colour are left as the caller set them.
    if (GetBusInfo (kind, channel, info) < 0)
        return false;

    name = info.name;
    colour = info.color;
    return true;
}

void BusManager::createBus (int kind, int channel, const juce::String& name, juce::Colour colour)
{
    _TBusInfo info;
    info.channel = channel;
    info.name = name;
    info.color = colour;
    info.busType = kind;
    // An existing bus on this channel is changed instead of duplicated, and no undo step is made.
    EditBus (kind, channel, info, false);
}

void BusManager::recordBusChange (ZephrinMultiJack& jack, int oldChannel, int newChannel)
{
    performUndoable (std::make_unique<MultiJackUndo> (objects, jack, oldChannel, newChannel));
}

bool BusManager::saveBusAssignments() const
{
    // Without a rack to ask, assignments are saved.
    return objects == nullptr || objects->cabinetMgr == nullptr || objects->cabinetMgr->bSaveBusAssignments;
}

void BusManager::invalidateBusLayer (juce::Rectangle<int> area)
{
    if (objects != nullptr && objects->cabinetMgr != nullptr && objects->cabinetMgr->cableMgr != nullptr)
        if (auto* drawer = objects->cabinetMgr->cableMgr->cableDrawer.get())
            drawer->InvalidateRect (area);
}

juce::String BusManager::busTypeName (int kind) const
{
    return isValidType (kind) ? busTypeNames[kind] : juce::String();
}

int BusManager::numBuses (int kind) const
{
    return isValidType (kind) ? buses[kind].size() : 0;
}

void BusManager::beginBusTransaction (const juce::String& name)
{
    if (objects != nullptr && objects->cabinetMgr != nullptr)
        objects->cabinetMgr->undoManager.beginNewTransaction (name);
}

void BusManager::showNewBusChooser (ZephrinMultiJack* jack)
{
    // Channels start at 1, so -1 names no existing bus; no position is given either.
    openChooser (jack, -1, nullptr);
}

ChooseBusDialog& BusManager::getChooseBusDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (chooseBusDialog == nullptr)
        chooseBusDialog = std::make_unique<ChooseBusDialog> (objects);

    // The one dialog is built on first use and kept, so fields set for one showing are still there
    // at the next.
    return *chooseBusDialog;
}

void BusManager::openChooser (ZephrinMultiJack* jack, int channel, juce::Point<int>* where)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack != nullptr && jack != nullptr)
        getChooseBusDialog().Show (rack, jack, channel, where);
}

void BusManager::ShowChooserForBus (int type, int channel, juce::Point<int> screenPoint)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return;

    auto& dialog = getChooseBusDialog();
    // The dialog is opened for a bus and not for a jack, so the jack of an earlier showing must be
    // cleared, and channel and type are set by hand.
    dialog.jack = nullptr;
    dialog.channel = channel;
    dialog.busType = type;
    dialog.Show (rack, &screenPoint);
}
