/*
 * Runs a module whose behaviour lives in a Java object: reads its file, connects the native module
 * to that object and passes state, keys, dropped files, edits and undo steps between the two. Load
 * checks the tree and loadTree registers the resources, then either reuses a class the engine
 * already knows or lets loadCode hand over class bytes; both lead to ConnectToModule, which fills
 * javaObject and moduleDescription. Later calls rely on these two and skip their Java part without
 * an object. The static functions at the end serve calls from Java and find the module through the
 * caller's fields and the rack's registry.
 */
#include "core/JavaModule.h"

#include "JavaCalls.h"
#include "core/CheckedTreeReader.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/JavaModuleUndo.h"
#include "core/ZephrinObjects.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "rack/ModuleStateUndo.h"
#include "routing/CableMgr.h"
#include "ui/foundation/ResourceManager.h"

#include <climits>
#include <cstring>

namespace
{
/** Archives with more entries than this keep their classes packed until Java asks for them. */
constexpr int maxEagerArchiveEntries = 100;

/** Hex digits in order, other characters skipped, the first 16 bytes, zero-filled. */
juce::Uuid uuidFromHexText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);

    // The zeros fill up a short text: "0A-1B" gives the bytes 0A and 1B followed by fourteen
    // zeros, while a text of 20 bytes loses its last four.
    juce::uint8 raw[16] = {};

    if (! bytes.isEmpty())
        std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));

    return juce::Uuid (raw);
}

/** Inflates one archive entry into a buffer of exactly the bytes it yields, never more than it
    declares, so that a forged size costs no memory of its own. */
juce::HeapBlock<char> readArchiveEntry (juce::ZipFile& zip, int index, int& length)
{
    length = 0;
    const auto declared = zip.getEntry (index)->uncompressedSize;

    if (declared <= 0)
        return {};

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr)
        return {};

    // In chunks: the entry stream reports the declared size as its length, and a whole-stream
    // copy would reserve that much before reading a byte.
    juce::MemoryOutputStream out;
    // The result's length is an int, hence the cap at INT_MAX. For 40000 declared bytes the loop
    // asks for 16384, 16384 and 7232 when every read is full; a short read just leads to another
    // round.
    const auto limit = juce::jmin (declared, (juce::int64) INT_MAX);
    char chunk[16384];

    while ((juce::int64) out.getDataSize() < limit)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) sizeof (chunk), limit - (juce::int64) out.getDataSize());
        const auto got = in->read (chunk, wanted);

        // A stream that ends early or fails stops the loop, and the bytes read so far are still
        // returned with their real length.
        if (got <= 0)
            break;

        out.write (chunk, (size_t) got);
    }

    if (out.getDataSize() == 0)
        return {};

    juce::HeapBlock<char> buffer (out.getDataSize());
    std::memcpy (buffer.get(), out.getData(), out.getDataSize());
    length = (int) out.getDataSize();
    return buffer;
}

/** The caller's instance context, read from the long field "zephrinObjects"; null when absent. */
ZephrinObjects* callerObjects (JNIEnv* env, jobject caller)
{
    if (env == nullptr || caller == nullptr)
        return nullptr;

    const auto fields = JavaCallIds::idsOfObject<JavaCalls::TwinIdentityFields> (env, caller);

    if (fields.zephrinObjects == nullptr)
        return nullptr;

    // The Java field holds the context's address as a 64-bit number; the cast through
    // pointer_sized_int brings it to the platform's pointer width first. A field of 0 gives null.
    return reinterpret_cast<ZephrinObjects*> ((juce::pointer_sized_int) env->GetLongField (caller, fields.zephrinObjects));
}

CabinetMgr* rackOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

// SaveToPresetTree has no parameter for the kind of save, so it asks the snapshot manager's flag
// which Java state method to call. The flag therefore has to be set for the whole of a variation
// save.
bool savingVariation (ZephrinObjects* objects)
{
    auto* rack = rackOf (objects);
    return rack != nullptr && rack->snapshotManager->bSaving;
}

bool loadingVariation (ZephrinObjects* objects)
{
    auto* rack = rackOf (objects);
    return rack != nullptr && rack->snapshotManager->bRecalling;
}
}

//==============================================================================
JavaModule::JavaModule (ZephrinObjects* objects)
    : Module (objects, 200, 360)
{
}

JavaModule::JavaModule (JavaModule* source)
    : Module (source)
{
    // bBuiltIn has to be in place before ConnectToModule below, which passes it on to LoadModule.
    infoHeight = source->infoHeight;
    bBuiltIn = source->bBuiltIn;

    // The copy holds its own reference on each resource that the source holds one on.
    for (const auto& id : source->usedResourceIDs)
        if (ResourceManager::FindResource (id, true) != nullptr)
            usedResourceIDs.add (id);

    // A source without a Java class has nothing to connect, and the copy then keeps just the
    // native part, the height and the resources.
    if (source->moduleDescription.moduleClassName.isEmpty())
        return;

    const auto className = source->ModuleClassName (false);

    // The copy gets a Java object of its own, made from the same class under the copy's own id.
    // When that fails the constructor still completes, and the widget states are not copied.
    if (className.isEmpty() || ! ConnectToModule (className.toRawUTF8(), zephrinID, nullptr))
        return;

    infoClassName = source->infoClassName;
    infoHeight = source->infoHeight;
    infoWidth = source->infoWidth;
    copyrightMessage = source->copyrightMessage;

    copyWidgetStates (*source);
}

void JavaModule::copyWidgetStates (JavaModule& source)
{
    // Widgets are matched by their place in the two lists: the same class made them in the same order.
    for (int i = 0; i < source.components.size(); ++i)
    {
        auto* from = source.components.getReference (i).get();
        auto* to = i < components.size() ? components.getReference (i).get() : nullptr;

        if (from == nullptr || to == nullptr || ! from->ShouldSaveToPresetTree())
            continue;

        // The tree is just a carrier in memory: the widgets' own preset code decides what is
        // copied, so a widget that saves a new property has it duplicated without a change here.
        juce::ValueTree state ("copy");
        from->SaveToPresetTree (state);
        to->LoadFromPresetTree (state);
    }
}

JavaModule::~JavaModule()
{
    // Module services on Java threads find modules in the registry: leave it before anything goes.
    if (auto* rack = rackOf (zephrinObjects))
        rack->UnregisterModule (this);

    // Java hears its jacks' Disconnect before Destroy.
    if (auto* rack = rackOf (zephrinObjects))
        if (rack->cableMgr != nullptr)
            rack->cableMgr->DeleteCablesOf (jacks, false);

    auto* javaEngine = JavaEngine::mEngine;

    // Java's Destroy runs while the global reference is still held. The reference goes last, as
    // the virtual machine may collect the object from then on.
    if (javaObject != nullptr && javaEngine != nullptr && moduleDescription.destroyMethod != nullptr)
        javaEngine->Call (javaObject, moduleDescription.destroyMethod);

    // One unload for each id in the list, which matches the single reference that loadResources or
    // the copy constructor took for it.
    for (const auto& id : usedResourceIDs)
        ResourceManager::UnloadResource (id);

    if (javaObject != nullptr && javaEngine != nullptr)
    {
        // The count belongs to the class the object was made of, which a failed duplicate knows
        // although it never learnt its file's main class.
        for (auto* entry : javaEngine->moduleDescriptions)
        {
            if (entry->moduleClassName == moduleDescription.moduleClassName)
            {
                // The check keeps the count from going below zero.
                if (entry->liveCount > 0)
                    --entry->liveCount;

                break;
            }
        }

        if (auto* env = javaEngine->GetJNIEnv())
            env->DeleteGlobalRef (javaObject);
    }

    javaObject = nullptr;
    customCursors.clear();
    usedResourceIDs.clear();
}

// Ends in delete this, so the module must have been made with new, and the caller must not touch
// the pointer afterwards.
void JavaModule::Destroy()
{
    ZephrinComponent::Destroy();
    delete this;
}

//==============================================================================
bool JavaModule::Load (juce::String path)
{
    JavaEngine::Log ("Loading module from file: " + path);

    juce::FileInputStream stream { juce::File (path) };

    // A file that cannot be opened ends the load before any member has changed.
    if (! stream.openedOk())
        return false;

    return Load (&stream);
}

juce::ValueTree JavaModule::ReadCheckedTree (juce::InputStream& stream)
{
    return CheckedTreeReader::read (stream);
}

bool JavaModule::Load (juce::InputStream* stream)
{
    // Loading walks and extends the engine's module descriptions, which belong to the message
    // thread.
    JUCE_ASSERT_MESSAGE_THREAD

    if (stream == nullptr)
        return false;

    const auto root = CheckedTreeReader::read (*stream);

    if (! root.isValid())
        return false;

    const bool loaded = loadTree (root);

    // Comes after loadTree because ConnectToModule sets the bounds as well, with the class's width
    // and the height as it was. This second call puts in the file's height; an infoHeight of 0 or
    // less leaves the current one.
    if (loaded && infoHeight > 0)
        setBounds (getX(), getY(), getWidth(), infoHeight);

    return loaded;
}

bool JavaModule::loadTree (const juce::ValueTree& root)
{
    // Resources and their lookup go first, so that they are in place when ConnectToModule
    // constructs and initialises the Java object, which may ask for them by name.
    const auto resources = root.getChildWithName ("resources");

    if (resources.isValid())
        loadResources (resources);

    bool lookupRegistered = false;

    if (auto lookup = root.getChildWithName ("resourceLookup"); lookup.isValid())
        lookupRegistered = LoadResourceLookup (lookup);

    // One of the two is enough: a resources node, even an empty one, or a lookup that loads.
    if (! resources.isValid() && ! lookupRegistered)
        return false;

    if (auto info = root.getChildWithName ("info"); info.isValid())
    {
        infoClassName = info.getProperty ("class").toString();
        infoHeight = info.getProperty ("height");
        infoWidth = info.getProperty ("width");
        copyrightMessage = info.getProperty ("copyright").toString();
        buildNumber = info.getProperty ("buildNumber");

        // hasApiLevel tells a file that states level 0 from a file that states none.
        if (info.hasProperty ("apiLevel"))
        {
            apiLevel = info.getProperty ("apiLevel");
            hasApiLevel = true;
        }
    }

    const auto code = root.getChildWithName ("code");

    // A file without code counts as loaded. The module then has no Java object from this file, and
    // ModuleClassName falls back on infoClassName.
    if (! code.isValid())
        return true;

    // A class the engine already describes needs no bytes, so its archives are not unpacked again.
    // The match goes by infoClassName, which is why the info node is read before this. The result
    // is final: a failed connection does not fall back to loadCode.
    for (auto* entry : JavaEngine::GetOrCreate().moduleDescriptions)
        if (entry->moduleClassName == infoClassName)
            return ConnectToModule (infoClassName.toRawUTF8(), zephrinID, nullptr);

    return loadCode (code);
}

void JavaModule::loadResources (const juce::ValueTree& resources)
{
    usedResourceIDs.clear();

    for (const auto& child : resources)
    {
        const auto id = uuidFromHexText (child.getProperty ("id").toString());

        // A file naming one id twice still takes one reference, the one the module gives back.
        if (usedResourceIDs.contains (id))
            continue;

        usedResourceIDs.add (id);

        // A resource that is already registered is shared, and the data in this file is ignored.
        // Passing true takes this module's reference on it, which the destructor gives back.
        if (ResourceManager::FindResource (id, true) != nullptr)
            continue;

        juce::ReferenceCountedObjectPtr<ZephResource> resource (new ZephResource());
        resource->id = id;

        // An entry with a null id is still handed to the registry, but without type or data.
        if (! id.isNull())
        {
            resource->type = child.getProperty ("type");

            if (auto* block = child.getProperty ("data").getBinaryData(); block != nullptr && ! block->isEmpty())
                resource->data = *block;
        }

        ResourceManager::InsertResource (resource.get());
    }
}

bool JavaModule::loadCode (const juce::ValueTree& code)
{
    const auto started = juce::Time::currentTimeMillis();
    juce::String mainClass;
    bool lastArchiveGaveClasses = false;

    for (const auto& child : code)
    {
        // The first name that is not empty wins, and the child that carries it need not hold an
        // archive.
        if (mainClass.isEmpty() && child.hasProperty ("class"))
            mainClass = child.getProperty ("class").toString();

        if (! child.hasProperty ("jarData"))
            continue;

        // The bytes sit in shared memory because deferred descriptions keep a pointer to them
        // after this function has returned; the block goes with its last holder.
        auto archive = std::make_shared<juce::MemoryBlock>();

        if (auto* block = child.getProperty ("jarData").getBinaryData())
            *archive = *block;

        // With false the stream reads the archive in place instead of copying it, so archive must
        // outlive zip, which its earlier declaration ensures. With true the zip deletes the
        // stream.
        juce::ZipFile zip (new juce::MemoryInputStream (*archive, false), true);
        // Counts all entries, not just classes: an archive of 100 entries is unpacked here, one of
        // 101 stays packed.
        const bool deferred = zip.getNumEntries() > maxEagerArchiveEntries;
        int described = 0;

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto entryName = zip.getEntry (i)->filename;

            if (! entryName.endsWith (".class"))
                continue;

            auto description = std::make_unique<ClassDataDescription>();
            description->ownerModule = infoClassName;
            // Cuts off the six characters of ".class": "a/b/Gain.class" becomes "a/b/Gain", the
            // slash-separated form that JNI uses. An entry named just ".class" gets an empty name.
            description->className = entryName.length() > 6 ? entryName.dropLastCharacters (6) : juce::String();

            if (deferred)
            {
                // A length of -1 marks bytes that are still packed; the archive and the entry name
                // are what it takes to unpack them later.
                description->classLength = -1;
                description->archiveBlock = archive;
                description->entryName = entryName;
            }
            else
            {
                int length = 0;
                description->classBytes = readArchiveEntry (zip, i, length);

                // An entry that yields no bytes is dropped and not counted, so an archive made up
                // of such entries is treated as one without classes.
                if (length <= 0)
                    continue;

                description->classLength = length;
            }

            JavaEngine::GetOrCreate().AddClassData (std::move (description));
            ++described;
        }

        // A count above 1 shows that deferred descriptions keep the archive in memory; after an
        // archive that was unpacked here it is 1.
        JavaEngine::Log ("** Jarmb use count: " + juce::String ((int) archive.use_count()));

        if (described == 0)
            JavaEngine::Log ("ERROR: Failed to load module JAR file.");

        // Set anew by each archive, so the last one decides: if it gives no classes the load
        // fails, even when an earlier one gave some. Children without jarData do not change it.
        lastArchiveGaveClasses = described > 0;
    }

    if (mainClass.isEmpty())
    {
        JavaEngine::Log ("ERROR: Module class name not found.");
        return false;
    }

    if (! lastArchiveGaveClasses)
        return false;

    // By now the engine must have the bytes of all archives, because Java asks for class files
    // while the module class is being defined and its object made.
    const bool connected = ConnectToModule (mainClass.toRawUTF8(), zephrinID, nullptr);
    JavaEngine::Log ("Total module load time: " + juce::String (juce::Time::currentTimeMillis() - started) + " ms");
    return connected;
}

//==============================================================================
bool JavaModule::ConnectToModule (const char* className, unsigned int componentId, jobject classLoader)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& javaEngine = JavaEngine::GetOrCreate();
    // LoadModule returns a global reference that this module owns from here on. The failure
    // returns further down leave javaObject set, so the destructor still calls Destroy, lowers the
    // live count and deletes the reference. The description is a copy, which puts the method ids
    // at hand without a search in the engine's list.
    javaObject = javaEngine.LoadModule (zephrinObjects, className, componentId, &moduleDescription, bBuiltIn, classLoader);

    if (javaObject == nullptr)
        return false;

    bConnected = true;
    // The class gives its width in units of 72 pixels: 2.5 becomes 180. The cast drops a fraction
    // of a pixel.
    setBounds (getX(), getY(), (int) (moduleDescription.moduleWidth * 72.0), getHeight());

    if (moduleDescription.initializeMethod == nullptr)
    {
        bConnected = false;
        return false;
    }

    auto* env = javaEngine.GetJNIEnv();

    if (env == nullptr)
    {
        bConnected = false;
        return false;
    }

    // Stays null for a class without the method; keyPressed then declines the key without calling
    // Java.
    notifyKeyPressMethod = JavaCallIds::idsOfObject<JavaCalls::ModuleKeyMethods> (env, javaObject).notifyKeyPress;

    // Called through JNI directly, because Call would log and clear an exception without telling
    // this function. Here an exception has to make the connection fail.
    env->CallVoidMethod (javaObject, moduleDescription.initializeMethod);

    if (env->ExceptionCheck())
    {
        // Taken before the clear, which forgets it, and described after it, since
        // GetExceptionMessage makes JNI calls of its own.
        JniLocalRef<jthrowable> thrown (env, env->ExceptionOccurred());
        env->ExceptionClear();
        JavaEngine::LogError ("ERROR: Exception occurred calling Initialize().");
        JavaEngine::LogError (javaEngine.GetExceptionMessage (thrown.get()));
        bConnected = false;
        return false;
    }

    // A probe with four zeros, which is no real key. A handler that claims even this would claim
    // anything, so handlesKeyPresses becomes false and keyPressed reports its keys as unused. A
    // handler that answers false here is believed later on.
    if (notifyKeyPressMethod != nullptr)
        handlesKeyPresses = ! javaEngine.Call<bool> (javaObject, notifyKeyPressMethod, 0, 0, 0, 0);

    // Reached after Initialize has returned without an exception, so a module that failed there is
    // not added.
    if (moduleDescription.addToSystemMethod != nullptr)
        javaEngine.Call (javaObject, moduleDescription.addToSystemMethod);

    setName (ModuleClassName (true));
    return true;
}

juce::String JavaModule::ModuleClassName (bool bStripPackage)
{
    // A module file without code has no Java class; its file's main class still names it in presets.
    auto name = moduleDescription.moduleClassName.isNotEmpty() ? moduleDescription.moduleClassName : infoClassName;

    // "a/b/Gain" gives "Gain"; a name without a slash comes back whole.
    if (bStripPackage)
        return name.fromLastOccurrenceOf ("/", false, false);

    return name;
}

juce::String JavaModule::GetPackageName()
{
    const auto name = ModuleClassName (false);

    // Without a slash there is no package to cut out, and the class name itself is returned rather
    // than an empty text.
    if (! name.containsChar ('/'))
        return name;

    // Turns "a/b/Gain" into "a.b", the dotted form used in Java source.
    return name.upToLastOccurrenceOf ("/", false, false).replaceCharacter ('/', '.');
}

void JavaModule::GetResourcesUsed (juce::Array<ZephResource*>& resources)
{
    juce::Array<ZephResource*> ofSkin;
    skin.GetResourcesUsed (ofSkin);

    for (auto* resource : ofSkin)
        resources.addIfNotAlreadyThere (resource);

    // Looked up with false, so no reference is taken here and the caller has none to give back. An
    // id that the registry does not know is left out.
    for (const auto& id : usedResourceIDs)
        if (auto* resource = ResourceManager::FindResource (id, false))
            resources.addIfNotAlreadyThere (resource);
}

void JavaModule::OnShapshotListChanged()
{
    // A class without this method has a null id, for which Call does nothing. The same holds for
    // the randomize and reset notifications below.
    if (javaObject != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaObject, moduleDescription.onVariationListChangedMethod);
}

//==============================================================================
int JavaModule::KeyIndex (int keyCode)
{
    using K = juce::KeyPress;

    // The order is an agreement with the Java side, which receives the position plus one: space is
    // 1, escape 2, return 3. Moving or inserting an entry would renumber those after it, so a new
    // key belongs at the end. JUCE's key codes differ between platforms, while these numbers do
    // not.
    const int indexed[] = {
        K::spaceKey, K::escapeKey, K::returnKey, K::tabKey, K::deleteKey, K::backspaceKey, K::insertKey,
        K::upKey, K::downKey, K::leftKey, K::rightKey, K::pageUpKey, K::pageDownKey, K::homeKey, K::endKey,
        K::F1Key, K::F2Key, K::F3Key, K::F4Key, K::F5Key, K::F6Key, K::F7Key, K::F8Key, K::F9Key, K::F10Key,
        K::F11Key, K::F12Key, K::F13Key, K::F14Key, K::F15Key, K::F16Key, K::F17Key, K::F18Key, K::F19Key,
        K::F20Key, K::F21Key, K::F22Key, K::F23Key, K::F24Key, K::F25Key, K::F26Key, K::F27Key, K::F28Key,
        K::F29Key, K::F30Key, K::F31Key, K::F32Key, K::F33Key, K::F34Key, K::F35Key,
        K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3, K::numberPad4, K::numberPad5,
        K::numberPad6, K::numberPad7, K::numberPad8, K::numberPad9,
        K::numberPadAdd, K::numberPadSubtract, K::numberPadMultiply, K::numberPadDivide,
        K::numberPadSeparator, K::numberPadDecimalPoint, K::numberPadEquals, K::numberPadDelete,
        K::playKey, K::stopKey, K::fastForwardKey, K::rewindKey
    };

    for (int i = 0; i < (int) std::size (indexed); ++i)
        if (indexed[i] == keyCode)
            return i + 1;

    // 0 means that the key is not in the table, which is why the positions are sent plus one.
    return 0;
}

bool JavaModule::keyPressed (const juce::KeyPress& key)
{
    if (notifyKeyPressMethod == nullptr || javaObject == nullptr || JavaEngine::mEngine == nullptr)
        return false;

    const int keyCode = key.getKeyCode();
    const int index = KeyIndex (keyCode);
    int character = (int) key.getTextCharacter();

    // A key with neither text nor a table entry would reach Java with zeros for both, so its code
    // serves as the character: code 65 without text is sent as character 65. F1 keeps character 0,
    // as its index already names it.
    if (character == 0 && index == 0)
        character = keyCode;

    const bool taken = JavaEngine::mEngine->Call<bool> (javaObject, notifyKeyPressMethod, (jint) keyCode, (jint) character,
                                                        (jint) index, (jint) key.getModifiers().getRawFlags());
    // Java has seen the key in either case; handlesKeyPresses just decides whether its answer
    // counts, so that a handler claiming everything does not keep keys from the rest of the
    // window.
    return taken && handlesKeyPresses;
}

void JavaModule::CopyExtraStuff (Module* source, bool withUndo)
{
    if (source == nullptr || ! source->ShouldSaveToPresetTree())
        return;

    juce::ValueTree state ("stateInfo");
    source->SaveToPresetTree (state);

    if (auto* rack = rackOf (zephrinObjects); withUndo && rack != nullptr)
    {
        // The present state is saved before anything changes, as the undo step needs it to go
        // back; the source's state is the one it goes forward to.
        juce::ValueTree present ("stateInfo");
        SaveToPresetTree (present);
        rack->PerformUndoable (std::make_unique<ModuleStateUndo> (zephrinObjects, uuid.toString(), present, state));
    }

    // Runs with and without undo, so the copied state arrives even when there is no rack to hold
    // an undo step.
    LoadFromPresetTree (state);
}

void JavaModule::RandomizeModule()
{
    // The native part goes first, so Java is notified once the base class has done its work.
    Module::RandomizeModule();

    if (javaObject != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaObject, moduleDescription.onRandomizedMethod);
}

void JavaModule::ResetModule()
{
    Module::ResetModule();

    if (javaObject != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaObject, moduleDescription.onResetMethod);
}

bool JavaModule::CanBeBypassed()
{
    auto* env = javaObject != nullptr && JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr;

    if (env == nullptr)
        return false;

    // Read from the Java object at every call and not cached, so a module may change its answer
    // while it runs. A class without the field cannot be bypassed.
    const auto fields = JavaCallIds::idsOfObject<JavaCalls::ModuleBypassFields> (env, javaObject);

    if (fields.canBeBypassed == nullptr)
        return false;

    return env->GetBooleanField (javaObject, fields.canBeBypassed) != JNI_FALSE;
}

void JavaModule::Bypass (bool bypass, bool withUndo)
{
    // Returning early also keeps an unchanged request from adding an undo step that does nothing.
    if (bypass == bypassed)
        return;

    if (auto* env = javaObject != nullptr && JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr)
    {
        // The Java module learns of the bypass through this field alone; no method of it is called
        // here.
        if (auto* field = JavaCallIds::idsOfObject<JavaCalls::ModuleBypassFields> (env, javaObject).isBypassed)
            env->SetBooleanField (javaObject, field, bypass ? JNI_TRUE : JNI_FALSE);
    }

    if (auto* rack = rackOf (zephrinObjects); withUndo && rack != nullptr)
    {
        juce::ValueTree before ("before");
        SaveToPresetTree (before);
        // Flipped between the two saves, so that the trees describe the module on either side of
        // the change.
        bypassed = bypass;
        juce::ValueTree after ("after");
        SaveToPresetTree (after);

        rack->undoManager.beginNewTransaction (juce::translate ("ByPass Module"));
        rack->PerformUndoable (std::make_unique<ModuleStateUndo> (zephrinObjects, uuid.toString(), before, after));
    }

    // Needed for the path without undo; after the undo branch the value is already the same.
    bypassed = bypass;
    repaint();
}

void JavaModule::SaveToPresetTree (juce::ValueTree& node)
{
    auto* javaEngine = JavaEngine::mEngine;
    auto* env = javaObject != nullptr && javaEngine != nullptr ? javaEngine->GetJNIEnv() : nullptr;

    if (env != nullptr && moduleDescription.getStateInformationMethod != nullptr)
    {
        // A class without the variations method leaves method null here; Call then returns null,
        // and the variation is stored without Java state instead of with the full preset state.
        auto* method = savingVariation (zephrinObjects) ? moduleDescription.getStateInformationForVariationsMethod
                                                        : moduleDescription.getStateInformationMethod;
        JniLocalRef<jbyteArray> state (env, static_cast<jbyteArray> (javaEngine->Call<jobject> (javaObject, method)));

        if (state && env->GetArrayLength (state.get()) > 0)
        {
            const auto length = env->GetArrayLength (state.get());

            if (auto* bytes = env->GetByteArrayElements (state.get(), nullptr))
            {
                // The MemoryBlock copies the bytes, so they may be released right after. JNI_ABORT
                // skips writing them back to the Java array, as nothing in them was changed.
                node.setProperty ("ModuleStateData", juce::var (juce::MemoryBlock (bytes, (size_t) length)), nullptr);
                env->ReleaseByteArrayElements (state.get(), bytes, JNI_ABORT);
            }
        }
    }

    // Runs whatever Java returned, so the native state is saved even when the Java state is empty
    // or the call raised an exception.
    Module::SaveToPresetTree (node);
}

void JavaModule::LoadFromPresetTree (const juce::ValueTree& node)
{
    const bool variation = loadingVariation (zephrinObjects);

    // A module that opted out of variations is left entirely alone: neither its Java state nor its
    // native state changes, and it gets no status call.
    if (variation && ! variationsAffectThisModule)
        return;

    auto* javaEngine = JavaEngine::mEngine;
    const bool hasJava = javaObject != nullptr && javaEngine != nullptr;
    // Chosen once, so that the closing JNI_FALSE goes to the same method as the opening JNI_TRUE.
    auto* statusMethod = variation ? moduleDescription.setVariationLoadingStatusMethod
                                   : moduleDescription.setPresetLoadingStatusMethod;

    // This call and the one at the end enclose both the Java state and the native part. A return
    // added between them would leave the Java module believing that it is still loading.
    if (hasJava)
        javaEngine->Call (javaObject, statusMethod, JNI_TRUE);

    auto* env = hasJava ? javaEngine->GetJNIEnv() : nullptr;
    const auto* block = node.getProperty ("ModuleStateData").getBinaryData();

    if (env != nullptr && moduleDescription.setStateInformationMethod != nullptr && block != nullptr)
    {
        JniLocalRef<jbyteArray> state (env, env->NewByteArray ((jsize) block->getSize()));

        if (state)
        {
            // An empty block still reaches Java, as an array of length 0; just the copy is
            // skipped.
            if (block->getSize() > 0)
                env->SetByteArrayRegion (state.get(), 0, (jsize) block->getSize(), static_cast<const jbyte*> (block->getData()));

            if (! variation)
                javaEngine->Call (javaObject, moduleDescription.setStateInformationMethod, state.get());
            else if (moduleDescription.setStateInformationForVariationsMethod != nullptr)
                javaEngine->Call (javaObject, moduleDescription.setStateInformationForVariationsMethod, state.get());
        }
        else
        {
            // The array could not be made, and the error this leaves pending has to be cleared
            // before further JNI calls. The native part is loaded all the same.
            env->ExceptionClear();
        }
    }

    Module::LoadFromPresetTree (node);

    if (hasJava)
        javaEngine->Call (javaObject, statusMethod, JNI_FALSE);
}

void JavaModule::filesDropped (const juce::StringArray& files, int, int)
{
    // Reset before the early return, so the drag state ends even when the module takes no files.
    filesOver = false;
    repaint();

    auto* javaEngine = JavaEngine::mEngine;
    auto* env = javaObject != nullptr && javaEngine != nullptr ? javaEngine->GetJNIEnv() : nullptr;

    if (env == nullptr || fileDroppedMethod == nullptr || fileTypes.isEmpty())
        return;

    for (const auto& path : files)
    {
        const juce::File file (path);

        // Judged file by file: one of another type is passed over and the rest of the drop is
        // still delivered.
        if (! file.hasFileExtension (fileTypes))
            continue;

        // Released at the end of each round, so a drop of many files does not pile up local
        // references.
        JniLocalRef<jstring> text (env, env->NewStringUTF (file.getFullPathName().toRawUTF8()));
        javaEngine->Call (javaObject, fileDroppedMethod, text.get());
    }
}

void JavaModule::EditWidgetValue (ZephrinComponent& widget, double value, const juce::String& text)
{
    auto* engine = JavaEngine::mEngine;

    if (engine == nullptr || javaObject == nullptr || moduleDescription.editComponentValueMethod == nullptr)
        return;

    auto* env = engine->GetJNIEnv();

    if (env == nullptr)
        return;

    JniLocalRef<jstring> javaText (env, env->NewStringUTF (text.toRawUTF8()));
    // The native widget is not changed here. Java gets the widget's twin, the number and the typed
    // text, and acts on them itself.
    engine->Call (javaObject, moduleDescription.editComponentValueMethod,
                  widget.javaTwin, (jdouble) value, javaText.get());
}

juce::String JavaModule::GetTooltipText (ZephrinComponent* widget)
{
    auto* javaEngine = JavaEngine::mEngine;
    auto* env = javaObject != nullptr && javaEngine != nullptr ? javaEngine->GetJNIEnv() : nullptr;

    if (env == nullptr || widget == nullptr || moduleDescription.getTooltipTextMethod == nullptr)
        return {};

    JniLocalRef<jstring> text (env, static_cast<jstring> (javaEngine->Call<jobject> (javaObject, moduleDescription.getTooltipTextMethod,
                                                                                 widget->javaTwin)));
    // A null string, which is also what an exception in the call can leave, gives an empty
    // tooltip.
    return javaStringToText (env, text.get());
}

//==============================================================================
ZephrinObjects* JavaModule::CallerObjects (JNIEnv* env, jobject caller)
{
    return callerObjects (env, caller);
}

JavaModule* JavaModule::FindCallingModule (JNIEnv* env, jobject caller)
{
    auto* rack = rackOf (callerObjects (env, caller));

    if (rack == nullptr)
        return nullptr;

    auto* field = JavaCallIds::idsOfObject<JavaCalls::TwinIdentityFields> (env, caller).moduleID;

    if (field == nullptr)
        return nullptr;

    // Java has no unsigned type, so the 32-bit id travels in a signed long. The mask keeps the low
    // 32 bits: a field of -1 is read as 4294967295.
    const auto id = (unsigned int) (env->GetLongField (caller, field) & 0xffffffff);
    // Java threads walk the list while modules may be registered or unregistered. The destructor
    // unregisters its module before anything else, so one being destroyed is no longer found.
    const juce::ScopedLock sl (rack->registryLock);

    // A module of another kind with this id ends the search with null, through the cast.
    for (auto* module : rack->registeredModules)
        if (module != nullptr && module->zephrinID == id)
            return dynamic_cast<JavaModule*> (module);

    return nullptr;
}

void JavaModule::CreateUndoNode (JNIEnv* env, jobject caller, jstring key, jstring name, jdouble firstValue, jdouble secondValue)
{
    if (name == nullptr)
        return;

    auto* module = FindCallingModule (env, caller);
    auto* rack = module != nullptr ? rackOf (module->zephrinObjects) : nullptr;

    if (rack == nullptr)
        return;

    // Opens a transaction of its own, so that one undo takes back this step and not the one before
    // it as well.
    rack->undoManager.beginNewTransaction (javaStringToText (env, name));
    // The key arrives as a local reference, which ends when this native returns, while the step
    // may be undone much later; hence the global reference. A null key is passed on as null.
    auto step = std::make_unique<JavaModuleUndo> (module->zephrinObjects, firstValue, nullptr, secondValue, nullptr,
                                                  module->uuid.toString(),
                                                  key != nullptr ? static_cast<jstring> (env->NewGlobalRef (key)) : nullptr);
    rack->PerformUndoable (std::move (step));
}

void JavaModule::CreateUndoNodeObj (JNIEnv* env, jobject caller, jstring key, jstring name, jobject firstObject, jobject secondObject)
{
    // The key is required here, whereas CreateUndoNode accepts a null one.
    if (key == nullptr || name == nullptr)
        return;

    auto* module = FindCallingModule (env, caller);
    auto* rack = module != nullptr ? rackOf (module->zephrinObjects) : nullptr;

    if (rack == nullptr)
        return;

    rack->undoManager.beginNewTransaction (javaStringToText (env, name));
    // Both objects become global references for the same reason as the key, and a null object
    // stays null. The two numbers are unused in this form and passed as 0.0.
    auto step = std::make_unique<JavaModuleUndo> (module->zephrinObjects,
                                                  0.0, firstObject != nullptr ? env->NewGlobalRef (firstObject) : nullptr,
                                                  0.0, secondObject != nullptr ? env->NewGlobalRef (secondObject) : nullptr,
                                                  module->uuid.toString(), static_cast<jstring> (env->NewGlobalRef (key)));
    rack->PerformUndoable (std::move (step));
}

jobject JavaModule::GetBinaryResource (JNIEnv* env, jobject caller, jstring name)
{
    if (name == nullptr)
        return nullptr;

    auto* module = FindCallingModule (env, caller);

    if (module == nullptr)
        return nullptr;

    const auto resourceName = javaStringToText (env, name);
    juce::Uuid id = juce::Uuid::null();

    // The first kind that knows the name wins: a name shared by a sound and an image gives the
    // sound.
    for (auto kind : { "binary", "audio", "image" })
    {
        id = module->GetRezID (resourceName, kind);

        if (! id.isNull())
            break;
    }

    if (id.isNull())
        return nullptr;

    auto* resource = ResourceManager::FindResource (id, false);

    // A Java buffer's size is a 32-bit signed number, so larger data cannot be handed over.
    if (resource == nullptr || resource->data.getSize() > (size_t) INT_MAX)
        return nullptr;

    // Java gets bytes of its own: a view of the registry's memory would let one module change
    // what every other user of the resource reads, and outlive it.
    JavaCalls::ByteBufferCalls calls;
    auto bufferClass = JavaCallIds::findClass (env, JavaCalls::ByteBufferCalls::className);

    if (! JavaCallIds::lookUp (env, bufferClass.get(), calls))
        return nullptr;

    const auto size = (jint) resource->data.getSize();
    auto* buffer = env->CallStaticObjectMethod (bufferClass.get(), calls.allocateDirect, size);

    if (env->ExceptionCheck() || buffer == nullptr)
    {
        // The allocation may throw when memory runs short. Clearing the exception makes that look
        // like an unknown name to Java, which gets null in both cases.
        env->ExceptionClear();
        return nullptr;
    }

    if (size > 0)
    {
        // Writing through the address does not move the buffer's position, so Java reads from the
        // first byte.
        if (auto* target = env->GetDirectBufferAddress (buffer))
            std::memcpy (target, resource->data.getData(), (size_t) size);
    }

    return buffer;
}
