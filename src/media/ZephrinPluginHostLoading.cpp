/*
 * Finds plug-ins at a path, loads one of them, passes audio, MIDI, parameters, programs and state
 * to it, and unloads it again. Load scans the path, settles on one description, unloads the old
 * instance, creates the new one and then installs it under hostLock. The accessors take the same
 * lock and treat a null plugin as nothing loaded. The prepared flag tells processLocked whether
 * the instance may be given blocks. Calls that run much plug-in code, such as prepareToPlay or
 * processBlock, go through runGuarded, so that an exception becomes a log line and a false result.
 */
#include "media/ZephrinPluginHost.h"

#include "media/DeferredPluginRelease.h"
#include "media/HostedEditorErrorTrap.h"
#include "media/HostedEditorFocus.h"
#include "media/Lv2Manifest.h"
#include "media/Lv2SingleBundle.h"
#include "media/PluginRack.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{
/** The text an exception carries, when it carries one. */
template <typename Call>
bool runGuarded (Call&& call, const char* errorPrefix, const char* warning)
{
    // True means that the call returned normally; after an exception the text is logged and
    // control falls through to the false at the end. Callers that ignore the result simply carry
    // on after a failed call.
    try
    {
        call();
        return true;
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog (juce::String (errorPrefix) + e.what());
    }
    catch (const char* text)
    {
        // A thrown char pointer may be null, so an empty text takes its place before it is joined
        // to the prefix.
        juce::Logger::writeToLog (juce::String (errorPrefix) + (text != nullptr ? text : ""));
    }
    catch (...)
    {
        // Anything else that is thrown has no text that could be read here, so a fixed warning is
        // logged without the prefix.
        juce::Logger::writeToLog (warning);
    }

    return false;
}

/** What a format is asked for at a path: the path itself, or for LV2, which knows plug-ins only
    by URI, the URIs a bundle's manifest names once the bundle's folder is loaded. */
juce::StringArray identifiersFor (juce::AudioPluginFormat& format, const juce::String& path)
{
    // The other formats judge a path for themselves; an empty list means that the format is not
    // asked to scan it at all.
    if (format.getName() != "LV2")
        return format.fileMightContainThisPluginType (path) ? juce::StringArray (path) : juce::StringArray();

    // A URI is handed on as it stands, with no bundle to look up or load.
    if (Lv2Manifest::hasUriScheme (path) && ! juce::File::isAbsolutePath (path))
        return juce::StringArray (path);

    // What is neither a URI nor an absolute path stops here, because juce::File expects absolute
    // paths.
    if (! juce::File::isAbsolutePath (path))
        return {};

    const auto bundle = Lv2Manifest::bundleOf (juce::File (path));

    if (bundle == juce::File())
        return {};

    auto uris = Lv2Manifest::pluginUris (bundle);

    // The format knows the bundles of the standard folders from the start; others it loads one
    // by one, once each: the folders around them are none of the module's business.
    juce::OwnedArray<juce::PluginDescription> known;

    // The first URI stands for the whole bundle: if the format already finds a plug-in under it,
    // the bundle is not loaded again. The descriptions in known serve only this test; scanPath
    // asks for the real results with the returned URIs.
    if (! uris.isEmpty())
        format.findAllTypesForFile (known, uris[0]);

    if (! uris.isEmpty() && known.isEmpty())
        Lv2SingleBundle::load (format, bundle);

    return uris;
}

// Counts the entries visited below one starting path. It is passed by reference through the
// recursion, so all subfolders draw on the same count instead of each starting afresh.
struct ScanBudget
{
    int entries = 0;
};

// Searches depth first and stops at the first path that gives a result. The path itself is offered
// to the formats before it is opened as a folder, so a bundle that is a folder is taken as a
// plug-in and not searched inside. The results must come in empty, since a filled list counts as a
// find.
bool scanPath (juce::AudioPluginFormatManager& formats, const juce::String& path,
               juce::OwnedArray<juce::PluginDescription>& results, int depth, ScanBudget& budget)
{
    for (int i = 0; i < formats.getNumFormats(); ++i)
    {
        auto* format = formats.getFormat (i);

        // All identifiers of one format are asked before the results are tested, so a bundle
        // naming three URIs can add three plug-ins. Once a format has found something, the formats
        // after it are not asked.
        for (const auto& identifier : identifiersFor (*format, path))
            format->findAllTypesForFile (results, identifier);

        if (! results.isEmpty())
            return true;
    }

    // A URI that no format knew ends here, as there is no folder to walk through.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File folder (path);

    // A linked folder may lead back to one of its parents: it is offered to the formats only.
    if (! folder.isDirectory() || depth >= ZephrinPluginHost::maxScanDepth || (depth > 0 && folder.isSymbolicLink()))
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // The count goes up before the test, so the entry that passes the limit is not scanned
        // itself.
        if (++budget.entries > ZephrinPluginHost::maxScanEntries)
        {
            juce::Logger::writeToLog ("Plug-in search stopped after " + juce::String (ZephrinPluginHost::maxScanEntries) + " entries: " + path);
            return false;
        }

        if (scanPath (formats, entry.getFile().getFullPathName(), results, depth + 1, budget))
            return true;

        // The recursive call also answers false when the budget ran out inside it. Without this
        // test each outer folder would go on to its next entry and log the same stop again.
        if (budget.entries > ZephrinPluginHost::maxScanEntries)
            return false;
    }

    return false;
}
}

// Answers with what the first fruitful path gives; later paths are not visited then. The results
// list must be empty at the start.
bool ZephrinPluginHost::ScanPluginFiles (juce::AudioPluginFormatManager& formats, const juce::StringArray& paths,
                                         juce::OwnedArray<juce::PluginDescription>& results)
{
    for (const auto& path : paths)
    {
        // A new budget for each path keeps a large folder from using up the entries of the next
        // one.
        ScanBudget budget;

        if (path.isNotEmpty() && scanPath (formats, path, results, 0, budget))
            return true;
    }

    return false;
}

// Must run on the message thread and may run a nested dispatch loop there while the user chooses.
// A false return before UnloadPlugin leaves the earlier plug-in loaded; a failure after it leaves
// the host without one. An index of -1 asks the user when several plug-ins are found, other values
// pick by position in scan order, and with a single find the index is ignored.
bool ZephrinPluginHost::Load (const juce::String& path, int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    loadCanceled = false;
    HideEditor();

    auto* host = rack();
    auto* formats = host != nullptr ? host->pluginFormats() : nullptr;

    if (formats == nullptr)
        return false;

    juce::OwnedArray<juce::PluginDescription> found;

    if (! ScanPluginFiles (*formats, juce::StringArray (path), found))
        return false;

    pluginIndex = 0;

    if (found.size() > 1)
    {
        juce::StringArray names;

        for (auto* description : found)
            names.add (description->name);

        names.sort (true);

        if (index == -1)
        {
            // The row is reset first, so that a dialog closed without a choice still reads -1
            // below.
            chosenRow = -1;
            pluginIndex = -1;
            // The loop below dispatches other messages, and one of them may delete this host. The
            // weak reference tells so afterwards.
            juce::WeakReference<ZephrinPluginHost> self (this);

            msgDialog->showListChoice ("plugin_choice", SafeMsgDialog::QuestionIcon, "Select Plugin",
                                       "This file contains multiple plug-ins. Please select one.", names, 0, {});

            // The reference is tested before msgDialog, which is reached through this object and
            // must not be touched once the host is gone.
            while (self != nullptr && msgDialog->isOpen())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            if (self == nullptr || chosenRow == -1)
                return false;

            // The dialog shows sorted names while found keeps scan order, so the row is turned
            // back into a position by name. With found holding Reverb, Delay the list reads Delay,
            // Reverb; row 0 is Delay and gives position 1. Of two equal names the first in scan
            // order is taken.
            const auto chosen = names[chosenRow];
            int position = -1;

            for (int i = 0; i < found.size() && position < 0; ++i)
                if (found[i]->name == chosen)
                    position = i;

            if (position < 0)
                return false;

            pluginIndex = position;
        }
        else if (index >= 0 && index < found.size())
        {
            pluginIndex = index;
        }
        else
        {
            return false;
        }
    }

    const auto description = *found[pluginIndex];

    // Messages dispatched during the dialog may have opened the editor again since the first call,
    // so it is hidden once more before the instance goes.
    HideEditor();
    UnloadPlugin();

    std::unique_ptr<juce::AudioPluginInstance> created;
    juce::String error;
    DeferredPluginRelease::prepare();

    // The instance is created before hostLock is taken, so a slow constructor does not hold up
    // calls that wait for the lock.
    bool loaded = runGuarded ([&]
    {
        created = formats->createPluginInstance (description, internalRate, blockSize, error);
    }, "Error: Hosted Plug-in threw an exception on load: ", "Warning: Hosted Plug-in threw an exception on load.");

    if (! loaded)
        return false;

    // A format may also fail without throwing: it then returns null and puts the reason in error.
    if (created == nullptr)
    {
        juce::Logger::writeToLog ("Error loading plugin.  Reason = " + error);
        return false;
    }

    const int count = created->getParameters().size();
    auto cache = juce::HeapBlock<float> ((size_t) juce::jmax (1, count));

    // Parameter values run from 0 to 1, so -1 matches none of them. The first SetParameterValue
    // for each index therefore reaches the plug-in, even when it sends 0.
    for (int i = 0; i < count; ++i)
        cache[i] = -1.0f;

    // From here to the return the lock is held, so other threads that take it find either no
    // plug-in or a completely installed one.
    const juce::ScopedLock lock (hostLock);
    plugin = std::move (created);
    parameterCache = std::move (cache);
    parameterCount = count;
    prepared = false;

    // The buses are enabled before prepareToPlay, and the channel totals are read only afterwards,
    // because enabling buses can change them.
    loaded = runGuarded ([this]
    {
        plugin->addListener (this);
        plugin->setPlayHead (this);
        plugin->enableAllBuses();
        plugin->prepareToPlay (internalRate, blockSize);
    }, "Error: Hosted Plug-in threw an exception on load: ", "Warning: Hosted Plug-in threw an exception on load.");

    if (! loaded)
    {
        // A plug-in that fails while being installed is not kept half prepared.
        UnloadPlugin();
        return false;
    }

    // At least four channels are needed because processLocked addresses channels 0 to 3. A stereo
    // plug-in gets 4, one with 6 outputs gets 6.
    numChannels = juce::jmax (4, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    hostBuffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, blockSize);
    hostBuffer->clear();
    // Room is reserved now, so that adding events up to this size later need not allocate.
    midiBuffer.ensureSize (4096);
    prepared = true;
    return true;
}

// Takes the instance down in a fixed order: the editor first, then the listener and play head,
// then the instance itself. With nothing loaded it does nothing, so Load can call it
// unconditionally.
void ZephrinPluginHost::UnloadPlugin()
{
    serveHostedEditorsOnThisThread();
    const juce::ScopedLock lock (hostLock);

    if (plugin == nullptr)
        return;

    // An editor refers to its processor and so must be deleted before it.
    if (auto* editor = plugin->getActiveEditor())
    {
        HostedEditorErrorTrap trap;

        // The window gives up its content component before the delete, or it would keep a pointer
        // to a dead editor.
        if (getContentComponent() == editor)
        {
            // The focus leaves the editor's windows before they go, not as they go.
            HostedEditorFocus::MoveOutOf (*this, topLevelComponent.getComponent());
            clearContentComponent();
        }

        delete editor;
        // The error is read after the delete, because the trap is there to catch what the editor's
        // closing causes.
        const auto error = trap.firstError();

        if (error.isNotEmpty())
            juce::Logger::writeToLog ("Error: Hosted Plug-in editor failed with an X error (" + error + ") as it closed");
    }

    const bool released = runGuarded ([this]
    {
        plugin->removeListener (this);
        plugin->setPlayHead (nullptr);
        plugin->releaseResources();
    }, "Error: Hosted Plug-in threw an exception on delete: ", "Warning: Hosted Plug-in threw an exception on delete.");

    // The message thread may be in the middle of a round that still calls into the instance.
    if (released)
        DeferredPluginRelease::release (std::move (plugin));
    else
        plugin.release();  // abandoned: deleting what threw may throw again

    // A count of 0 makes the index tests of the parameter methods refuse everything, so the freed
    // cache is not read.
    parameterCache.free();
    parameterCount = 0;
    prepared = false;
}

//==============================================================================
void ZephrinPluginHost::processLocked (const std::array<bool, 4>& used)
{
    // Pending events last for one block: this call lowers the flag and passes them on, and the
    // next clears the buffer unless new ones were set. Without the clearing, old input or the
    // plug-in's own output would be fed in again.
    if (midiPending)
        midiPending = false;
    else
        midiBuffer.clear();

    if (plugin != nullptr && prepared)
    {
        runGuarded ([this] { plugin->processBlock (*hostBuffer, midiBuffer); },
                    "Warning: Hosted Plug-in threw an exception: ", "Warning: Hosted Plug-in threw an exception.");
    }

    for (int k = 0; k < 4; ++k)
    {
        // Only channels in use are checked. This also runs after a block that threw, as its
        // samples may be half written.
        if (! used[(size_t) k])
            continue;

        auto* samples = hostBuffer->getWritePointer (k);

        for (int i = 0; i < blockSize; ++i)
            if (std::isnan (samples[i]))
                samples[i] = 0.0f;
    }
}

// Raw pointers carry no length, so each non-null array is taken to hold maxBlockSize floats, and a
// null one reports length 0. The copying callbacks do not test for null themselves.
bool ZephrinPluginHost::ProcessSamples (const std::array<float*, 4>& arrays)
{
    return processChannels ([&arrays] (int k) { return arrays[(size_t) k] != nullptr ? maxBlockSize : 0; },
                            [&arrays] (int k, float* into, int n) { juce::FloatVectorOperations::copy (into, arrays[(size_t) k], n); },
                            [&arrays] (int k, const float* from, int n) { juce::FloatVectorOperations::copy (arrays[(size_t) k], from, n); });
}

void ZephrinPluginHost::SetMidiData (const int* events, int count)
{
    if (events != nullptr)
        setMidiFrom (count, [events] (int start, int n, int* into) { std::copy (events + start, events + start + n, into); });
}

int ZephrinPluginHost::NumMidiEventsReported()
{
    int count = 0;
    visitMidiOut ([&count] (const int*) { ++count; });
    return count;
}

// Writes four ints per event and returns the number of ints, not of events. Only whole events are
// written: with maxInts 10, two fit as 8 ints and the third is skipped.
int ZephrinPluginHost::GetMidiData (int* out, int maxInts)
{
    int written = 0;

    visitMidiOut ([&] (const int* event)
    {
        if (written + 4 > maxInts)
            return;

        std::copy (event, event + 4, out + written);
        written += 4;
    });

    return written;
}

// A size outside 1 to maxBlockSize is logged and the old one kept. Without a plug-in the size is
// only stored, for the next Load to use.
void ZephrinPluginHost::SetBufferSize (int samples)
{
    if (samples < 1 || samples > maxBlockSize)
    {
        juce::Logger::writeToLog ("Plug-in host: block size refused: " + juce::String (samples));
        return;
    }

    const juce::ScopedLock lock (hostLock);

    if (samples == blockSize)
        return;

    blockSize = samples;

    if (plugin == nullptr)
        return;

    // If the plug-in throws here, prepared becomes false and processLocked no longer calls it. The
    // buffer is replaced all the same, since its length must match blockSize.
    prepared = runGuarded ([this] { plugin->prepareToPlay (internalRate, blockSize); },
                           "Error: Hosted Plug-in threw an exception on load: ", "Warning: Hosted Plug-in threw an exception on load.");
    hostBuffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, blockSize);
    hostBuffer->clear();
}

//==============================================================================
void ZephrinPluginHost::SetParameterValue (int index, float value)
{
    // A value that is no number would reach the plug-in unchecked.
    if (! std::isfinite (value))
        return;

    const juce::ScopedLock lock (hostLock);

    if (plugin == nullptr || index < 0 || index >= parameterCount)
        return;

    // A value equal to the cached one is dropped, so sending the same setting repeatedly costs the
    // plug-in nothing.
    if (parameterCache[index] == value)
        return;

    if (auto* parameter = plugin->getParameters()[index])
    {
        runGuarded ([parameter, value] { parameter->setValue (value); },
                    "Warning: Hosted Plug-in threw an exception: ", "Warning: Hosted Plug-in threw an exception.");
        // The cache takes the value even if setValue threw, so the same value is not tried again.
        parameterCache[index] = value;
    }
}

float ZephrinPluginHost::GetParameterValue (int index)
{
    const juce::ScopedLock lock (hostLock);

    if (plugin == nullptr || index < 0 || index >= parameterCount)
        return 0.0f;

    auto* parameter = plugin->getParameters()[index];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Names are listed in parameter order, so a position in the list is the index that
// SetParameterValue and GetParameterValue take. Each name is limited to 512 characters.
juce::StringArray ZephrinPluginHost::GetParameters()
{
    const juce::ScopedLock lock (hostLock);
    juce::StringArray names;

    if (plugin != nullptr)
        for (auto* parameter : plugin->getParameters())
            names.add (parameter->getName (512));

    return names;
}

// The block is empty when nothing is loaded, and may be empty or incomplete when the plug-in
// threw.
juce::MemoryBlock ZephrinPluginHost::GetState()
{
    const juce::ScopedLock lock (hostLock);
    juce::MemoryBlock state;

    if (plugin != nullptr)
        runGuarded ([this, &state] { plugin->getStateInformation (state); },
                    "Warning: Hosted Plug-in threw an exception: ", "Warning: Hosted Plug-in threw an exception.");

    return state;
}

void ZephrinPluginHost::SetState (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    const juce::ScopedLock lock (hostLock);

    if (plugin != nullptr)
        runGuarded ([this, data, size] { plugin->setStateInformation (data, size); },
                    "Warning: Hosted Plug-in threw an exception: ", "Warning: Hosted Plug-in threw an exception.");
}

// Choosing the current program again is ignored, so the plug-in does not reload it over edited
// parameters.
void ZephrinPluginHost::SetProgram (int index)
{
    const juce::ScopedLock lock (hostLock);

    if (plugin == nullptr || index < 0 || index >= plugin->getNumPrograms() || index == plugin->getCurrentProgram())
        return;

    runGuarded ([this, index] { plugin->setCurrentProgram (index); },
                "Warning: Hosted Plug-in threw an exception: ", "Warning: Hosted Plug-in threw an exception.");
}

juce::StringArray ZephrinPluginHost::GetPrograms()
{
    const juce::ScopedLock lock (hostLock);
    juce::StringArray names;

    if (plugin != nullptr)
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            names.add (plugin->getProgramName (i));

    return names;
}

// Answers -1 without a plug-in, because 0 is a valid program.
int ZephrinPluginHost::GetProgram()
{
    const juce::ScopedLock lock (hostLock);
    return plugin != nullptr ? plugin->getCurrentProgram() : -1;
}

int ZephrinPluginHost::GetNumPrograms()
{
    const juce::ScopedLock lock (hostLock);
    return plugin != nullptr ? plugin->getNumPrograms() : 0;
}

juce::String ZephrinPluginHost::GetName()
{
    const juce::ScopedLock lock (hostLock);
    return plugin != nullptr ? plugin->getPluginDescription().descriptiveName : juce::String();
}

juce::String ZephrinPluginHost::GetManufacturer()
{
    const juce::ScopedLock lock (hostLock);
    return plugin != nullptr ? plugin->getPluginDescription().manufacturerName : juce::String();
}

int ZephrinPluginHost::GetNumChannels (bool inputs)
{
    const juce::ScopedLock lock (hostLock);

    if (plugin == nullptr)
        return 0;

    return inputs ? plugin->getTotalNumInputChannels() : plugin->getTotalNumOutputChannels();
}
