/*
 * Native services that a module's Java object calls: cursors, logging, skins, menus, message and
 * file dialogs, stored properties and variations. Calls that need a module or its instance find it
 * from the calling Java object, and give a neutral result when it is not there. Calls can come
 * from different threads, so there are three ways to stay in step: module data is read under the
 * rack's registry lock, variations and the store catalog under the message-manager lock, and menus
 * and dialogs are refused off the message thread. Changes to a module's cursor and file types are
 * passed on to the message thread. Java strings are turned into JUCE text on the calling thread,
 * where the JNI environment is valid.
 */
#include "core/JavaModuleServices.h"

#include "JavaCalls.h"
#include "core/ExitThread.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "settings/GlobalProperties.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/TSubMenuStuff.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/ZephrinComponent.h"

#include <optional>

namespace
{
// Asking does not create a message manager; while there is none, no thread counts as the message
// thread.
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Null goes in and comes out, so callers need one test for both a missing instance and an instance
// without a rack.
CabinetMgr* rackOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

/** The calling module, held under the rack's registry lock for the holder's life: the message
    thread takes a module out of the registry before it frees any of it. */
class CallingModule
{
public:
    // The lock is entered before the module is looked up, so a module found here cannot leave the
    // registry until the holder is gone. Without a rack no lock is taken and module stays null.
    CallingModule (JNIEnv* env, jobject caller)
        : rack (rackOf (JavaModule::CallerObjects (env, caller)))
    {
        if (rack == nullptr)
            return;

        rack->registryLock.enter();
        module = JavaModule::FindCallingModule (env, caller);
    }

    // The test is on rack, not on module: a caller with a rack but no registered module has
    // entered the lock as well, and must leave it.
    ~CallingModule()
    {
        if (rack != nullptr)
            rack->registryLock.exit();
    }

    // No null test is made here, so check the holder with its bool operator first.
    JavaModule* operator->() const  { return module; }
    explicit operator bool() const  { return module != nullptr; }

    CabinetMgr* const rack;
    JavaModule* module = nullptr;

    // A copy would leave the lock a second time without having entered it.
    JUCE_DECLARE_NON_COPYABLE (CallingModule)
};

/** Runs the change on the module now on the message thread, else there later unless the
    module is gone by then. */
void onModuleOnMessageThread (Module& module, std::function<void (Module&)> change)
{
    // On the message thread the change is finished when this returns; from other threads it is
    // still pending. It may therefore outlive the caller's frame, so change must capture by value.
    if (onMessageThread())
    {
        change (module);
        return;
    }

    // The weak reference is made while the module is surely alive, since the callers hold the
    // registry lock through CallingModule. It is tested on the message thread, where modules are
    // also deleted, so the module cannot vanish between the test and the change.
    juce::MessageManager::callAsync ([ref = juce::WeakReference<Module> (&module), change]
    {
        if (auto* target = ref.get())
            change (*target);
    });
}

void showCursor (Module& module, const juce::MouseCursor& cursor)
{
    onModuleOnMessageThread (module, [cursor] (Module& target)
    {
        // The captured cursor is const inside the lambda, so SetCursor is given a local,
        // changeable copy.
        auto copy = cursor;
        target.SetCursor (copy);
    });
}

// The result is a new local reference owned by the caller. Code that makes many in a loop should
// release each one, as GetVariationNames does.
jstring toJava (JNIEnv* env, const juce::String& text)
{
    return env->NewStringUTF (text.toRawUTF8());
}

/** A text read from the calling module under the registry lock; nothing without a module. */
std::optional<juce::String> fromCallingModule (JNIEnv* env, jobject caller, const std::function<juce::String (JavaModule&)>& read)
{
    // The text is returned by value and the registry lock ends with this function. That lets
    // makerOf wait for the message thread afterwards without holding a lock which that thread
    // needs to unregister modules.
    CallingModule module (env, caller);

    if (! module)
        return std::nullopt;

    return read (*module.module);
}

// Passing false keeps the package in the name, so classes of the same short name in different
// packages have separate properties.
juce::String classNameOf (JavaModule& module)    { return module.ModuleClassName (false); }
juce::String packageNameOf (JavaModule& module)  { return module.GetPackageName(); }

/** Runs read with the instance's message-thread state held still: under the message-manager lock,
    which the instance's exit flag gives up (a closing instance's message thread may never answer);
    empty then, or without an instance. */
template <typename Result, typename Read>
Result underInstanceLock (ZephrinObjects* objects, Result empty, Read read)
{
    if (objects == nullptr)
        return empty;

    // On the message thread the lock is gained at once; other threads wait here until it is free
    // or exitThread is told to stop. The result of read is computed before the lock is released.
    const juce::MessageManagerLock lock (objects->exitThread);
    return lock.lockWasGained() ? read() : empty;
}

/** Reads or changes the variations of the caller's instance under its lock (the message thread
    itself, or a Java thread holding the lock); empty without them. */
template <typename Result, typename Read>
Result withVariations (JNIEnv* env, jobject caller, Result empty, Read read)
{
    // Result is deduced from the empty argument, which is why callers write (jint) 0 or
    // juce::String() and not a bare literal.
    auto* objects = JavaModule::CallerObjects (env, caller);

    return underInstanceLock (objects, empty, [&]
    {
        auto* rack = rackOf (objects);
        auto* manager = rack != nullptr ? rack->snapshotManager.get() : nullptr;
        return manager != nullptr ? read (*manager) : empty;
    });
}

/** The maker of the module's package as the catalog names it; empty when it cannot be known. The
    store client is process-wide and its last user may delete it on the message thread. */
juce::String makerOf (ZephrinObjects* objects, const juce::String& package)
{
    return underInstanceLock (objects, juce::String(), [&package]() -> juce::String
    {
        // With no user counted, the client is neither used nor created, and the maker stays
        // unknown.
        if (ZephrinWeb::refCount < 1)
            return {};

        auto* web = ZephrinWeb::mInstance;

        // The client is created only on the message thread. A Java thread that gets here before it
        // exists receives an empty maker.
        if (web == nullptr && onMessageThread())
            web = ZephrinWeb::getInstance();

        if (web == nullptr || web->catalog == nullptr)
            return {};

        TCatItem item;

        // A negative index means that the catalog has no such package. All such packages get the
        // same maker text, unlike the empty result above, which makes the manufacturer property
        // calls give up.
        if (web->catalog->GetItemByPackage (package, item) < 0)
            return UNKNOWN_MODULE_MAKER;

        return item.manufacturer;
    });
}
}

//==============================================================================
int JavaModuleServices::standardCursorOf (int index)
{
    using C = juce::MouseCursor;

    // The position in this table is the number Java passes, so entries must keep their order. It
    // is not JUCE's own numbering, which has NoCursor after ParentCursor: index 1 here is
    // NormalCursor.
    static const C::StandardCursorType table[] = {
        C::ParentCursor, C::NormalCursor, C::WaitCursor, C::IBeamCursor, C::CrosshairCursor, C::CopyingCursor,
        C::PointingHandCursor, C::DraggingHandCursor, C::LeftRightResizeCursor, C::UpDownResizeCursor,
        C::UpDownLeftRightResizeCursor, C::LeftEdgeResizeCursor, C::RightEdgeResizeCursor, C::TopEdgeResizeCursor,
        C::BottomEdgeResizeCursor, C::TopLeftCornerResizeCursor, C::TopRightCornerResizeCursor,
        C::BottomLeftCornerResizeCursor, C::BottomRightCornerResizeCursor
    };

    // The unsigned cast covers both ends in one comparison. The 19 entries answer to 0 to 18; 19
    // gives -1, and so does -1 itself, which becomes a huge unsigned number.
    return (unsigned int) index < (unsigned int) std::size (table) ? (int) table[index] : -1;
}

void JavaModuleServices::SetMouseCursor (JNIEnv* env, jobject caller, jint index)
{
    const auto type = standardCursorOf (index);

    // ParentCursor has the value 0 in JUCE, so only negative values mean an unknown index.
    if (type < 0)
        return;

    CallingModule module (env, caller);

    if (module)
        showCursor (*module.module, juce::MouseCursor ((juce::MouseCursor::StandardCursorType) type));
}

bool JavaModuleServices::SetCustomCursor (JNIEnv* env, jobject caller, jstring name, jint hotSpotX, jint hotSpotY)
{
    CallingModule module (env, caller);

    if (! module || name == nullptr)
        return false;

    const auto imageName = javaStringToText (env, name);

    // An image is decoded once per name; later calls show the stored cursor, with the hot spot
    // given the first time. The map is read and filled under the registry lock, which keeps Java
    // threads that call together apart.
    if (module->customCursors.contains (imageName))
    {
        showCursor (*module.module, module->customCursors[imageName]);
        return true;
    }

    const auto id = module->GetRezID (imageName, "image");

    if (id.isNull())
        return false;

    // The module holds a reference to each of its resources for its whole life.
    auto* resource = ResourceManager::FindResource (id, false);

    if (resource == nullptr)
        return false;

    auto image = PictureBytes::Decode (resource->data.getData(), resource->data.getSize());

    // Nothing is stored on a failure, so a later call with the same name tries again.
    if (! image.isValid())
        return false;

    juce::MouseCursor cursor (image, hotSpotX, hotSpotY);
    module->customCursors.set (imageName, cursor);
    showCursor (*module.module, cursor);
    return true;
}

void JavaModuleServices::LogFromJava (JNIEnv* env, jobject, jstring text)
{
    if (text != nullptr)
        JavaEngine::Log (javaStringToText (env, text));
}

void JavaModuleServices::LogErrorFromJava (JNIEnv* env, jobject, jstring text)
{
    if (text != nullptr)
        JavaEngine::LogError (javaStringToText (env, text));
}

void JavaModuleServices::SetSkin (JNIEnv* env, jobject caller, jstring name)
{
    if (name == nullptr)
        return;

    CallingModule module (env, caller);

    if (! module)
        return;

    auto id = module->GetRezID (javaStringToText (env, name), module->WantsSkinType());

    // A name that matches no resource of the wanted skin type gives a null id, and the present
    // skin stays.
    if (! id.isNull())
        module->LoadSkin (id);
}

jdouble JavaModuleServices::GetScreenScale (JNIEnv* env, jobject caller)
{
    CallingModule module (env, caller);
    // A found module implies a rack, so rack needs no test of its own. Without a module the scale
    // is 1.0.
    return module ? module.rack->mainDisplayScale : 1.0;
}

jint JavaModuleServices::GetCurrentKeyStates()
{
    return KeyPredicates::moduleKeyStates (KeyPredicates::currentModifiers());
}

//==============================================================================
jint JavaModuleServices::ShowDropDownMenu (JNIEnv* env, jobject, jobjectArray items, jint tickedIndex, jobject widget)
{
    if (! onMessageThread() || items == nullptr)
        return -1;

    juce::Component* under = nullptr;
    ZephrinComponent* underWidget = nullptr;

    if (widget != nullptr)
    {
        underWidget = ZephrinComponent::GetComponent (env, widget).get();
        under = underWidget != nullptr ? underWidget->wrappedComponent : nullptr;
    }

    juce::Logger::writeToLog (SHOW_MENU_LOG_PREFIX + juce::String ((juce::int64) (juce::pointer_sized_int) under));

    TSubMenuStuff root;
    root.subMenu = std::make_unique<juce::PopupMenu>();

    const auto count = env->GetArrayLength (items);

    for (jsize i = 0; i < count; ++i)
    {
        // The holder frees each element's local reference at the end of its turn, so a long array
        // does not fill the JVM's local reference table.
        JniLocalRef<jstring> element (env, static_cast<jstring> (env->GetObjectArrayElement (items, i)));

        if (! element)
            continue;

        auto text = javaStringToText (env, element.get());
        TSubMenuStuff::Ptr node = new TSubMenuStuff();

        if (text == "{sep}")
        {
            node->bIsSeparator = true;
            root.children.add (node);
            continue;
        }

        // An item is ticked by its index or by its own marker; the marker can add a tick but not
        // remove one. With tickedIndex -1, "Low{ticked}{disabled}" becomes the item "Low", ticked
        // and disabled.
        bool ticked = i == tickedIndex;
        bool enabled = true;

        if (text.contains ("{ticked}"))
        {
            text = text.replace ("{ticked}", "");
            ticked = true;
        }

        if (text.contains ("{disabled}"))
        {
            text = text.replace ("{disabled}", "");
            enabled = false;
        }

        auto* parent = &root;

        // The markers are already cut out here, so they cannot become part of a submenu's name.
        // Text without "{{" stays at the top level.
        if (text.contains ("{{"))
            parent = TSubMenuStuff::FindOrCreateMenu (text, &root, text, ticked);

        // This second test is needed because text may become a separator only after its markers
        // are removed, as "{sep}{disabled}" does.
        if (text == "{sep}")
        {
            node->bIsSeparator = true;
        }
        else
        {
            node->menuText = text;
            // Ids start at 1 because JUCE menus use 0 for a dismissed menu, and the return
            // statement subtracts 1 again. The third string (i = 2) gets id 3 and is reported as
            // 2; a dismissal gives 0 and is reported as -1. Skipped null elements still count, so
            // the result remains an index into the Java array.
            node->itemID = (int) i + 1;
            node->bItemEnabled = enabled;
            node->bItemTicked = ticked;
        }

        parent->children.add (node);
    }

    juce::Point<int> at;

    if (under != nullptr)
    {
        double zoom = 1.0;

        // The rack zoom is looked up only when the wrapped component is itself a ZephrinComponent;
        // otherwise 1.0 stays. underWidget is not null here, since under was taken from it.
        if (auto* objects = dynamic_cast<ZephrinComponent*> (under) != nullptr ? underWidget->zephrinObjects : nullptr)
            if (StateImage::rackZoomOf != nullptr)
                if (auto shown = StateImage::rackZoomOf (*objects))
                    zoom = shown->zoom;

        const auto topLeft = under->localPointToGlobal (juce::Point<int>());
        // The menu opens at the widget's centre. The size is in unzoomed units and must be scaled:
        // a 40 by 20 widget with its corner at 100, 50 and a zoom of 1.5 gives 100 + 30 = 130 and
        // 50 + 15 = 65.
        at = { topLeft.x + (int) (under->getWidth() / 2.0 * zoom), topLeft.y + (int) (under->getHeight() / 2.0 * zoom) };
    }
    else
    {
        at = juce::Desktop::getMousePosition();
    }

    // Until now the items are only nodes. This must come before the menu is shown, because
    // showMenu receives the popup and not the tree.
    TSubMenuStuff::AppendSubMenus (&root);
    const auto options = juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 });
    return MenuPresenter::get().showMenu (*root.subMenu, options) - 1;
}

void JavaModuleServices::ShowMessageBox (JNIEnv* env, jobject caller, jobject type, jstring title, jstring message)
{
    if (! onMessageThread())
        return;

    auto* rack = rackOf (JavaModule::CallerObjects (env, caller));

    // While another modal dialog is up the request is dropped, not queued.
    if (rack == nullptr || rack->bModalDialogShowing)
        return;

    // No registry lock is needed here: modules are freed on this same thread. Holding it during a
    // dialog would also block Java threads that call other services.
    auto* module = JavaModule::FindCallingModule (env, caller);

    if (module == nullptr)
        return;

    // A null kind, or one whose ordinal cannot be read, shows no icon.
    const auto ordinal = WidgetNativeArgs::ordinal (env, type);
    const auto icon = ordinal >= SafeMsgDialog::NoIcon && ordinal <= SafeMsgDialog::InfoIcon
                          ? (SafeMsgDialog::AlertIconType) ordinal : SafeMsgDialog::NoIcon;
    const auto titleText = javaStringToText (env, title);
    const auto messageText = javaStringToText (env, message);
    auto* objects = module->zephrinObjects;

    // The main interface shows the box when there is one, else the rack does; with neither,
    // nothing appears.
    if (objects != nullptr && objects->mainInterface != nullptr)
        objects->mainInterface->DoMsgBox (MODULE_MESSAGE_BOX_NAME, titleText, messageText, icon, false, {});
    else if (objects != nullptr && objects->cabinetMgr != nullptr)
        objects->cabinetMgr->DoMsgBox (MODULE_MESSAGE_BOX_NAME, titleText, messageText, icon, false);
}

//==============================================================================
namespace
{
/** Runs one module file dialog with the rack's modal flag raised; the flag is lowered however the
    dialog ends, also when the rack goes away meanwhile. */
juce::File runFileDialog (CabinetMgr& rack, const std::function<juce::File()> dialog)
{
    juce::WeakReference<CabinetMgr> ref (&rack);
    rack.bModalDialogShowing = true;
    // Messages can be handled while the dialog is open, so after this line the rack may be used
    // only through ref.
    const auto chosen = dialog();

    if (auto* stillThere = ref.get())
        stillThere->bModalDialogShowing = false;

    return chosen;
}

/** A folder or file the dialog may start at: absolute paths only, since Java hands any text. */
juce::File startingPlace (const juce::String& path)
{
    // juce::File expects an absolute path; any other text gives an empty File, which stands for no
    // starting place.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
}

jstring JavaModuleServices::ShowOpenFileDialog (JNIEnv* env, jobject caller, jstring title, jstring folder, jstring patterns)
{
    if (! onMessageThread())
        return nullptr;

    auto* rack = rackOf (JavaModule::CallerObjects (env, caller));

    if (rack == nullptr || rack->bModalDialogShowing)
        return nullptr;

    auto* module = JavaModule::FindCallingModule (env, caller);

    if (module == nullptr)
        return nullptr;

    const auto titleText = javaStringToText (env, title);
    auto folderText = javaStringToText (env, folder);
    const auto patternText = javaStringToText (env, patterns);
    // All that is needed from the module is read before the dialog opens, since the module may be
    // deleted while it is up.
    const auto className = module->ModuleClassName (false);

    // A given folder is remembered for the module's class, and an empty one is replaced by the
    // remembered one. After a call with "/a/b", a call with "" starts at "/a/b" too. What is
    // stored is the folder asked for, not that of the chosen file.
    if (auto* store = GlobalProperties::mGlobInstance)
    {
        if (folderText.isNotEmpty())
            store->SetModuleGlobalProperty (className, MODULE_FOLDER_PROPERTY, folderText);
        else
            folderText = store->GetModuleGlobalProperty (className, MODULE_FOLDER_PROPERTY);
    }

    auto start = startingPlace (folderText);

    // A remembered folder may have been removed since, so a missing place is dropped.
    if (! start.exists())
        start = juce::File();

    const auto chosen = runFileDialog (*rack, [&] { return MenuPresenter::get().chooseFileToOpen (titleText, start, patternText); });

    if (chosen == juce::File() || ! chosen.exists())
        return nullptr;

    return toJava (env, chosen.getFullPathName());
}

jstring JavaModuleServices::ShowSaveFileDialog (JNIEnv* env, jobject caller, jstring title, jstring initialFile, jstring patterns)
{
    if (! onMessageThread())
        return nullptr;

    auto* rack = rackOf (JavaModule::CallerObjects (env, caller));

    if (rack == nullptr || rack->bModalDialogShowing || JavaModule::FindCallingModule (env, caller) == nullptr)
        return nullptr;

    const auto titleText = javaStringToText (env, title);
    // Unlike in the open dialog, the place need not exist, since a file to be saved may be new.
    const auto start = startingPlace (javaStringToText (env, initialFile));
    const auto patternText = javaStringToText (env, patterns);

    const auto chosen = runFileDialog (*rack, [&] { return MenuPresenter::get().chooseFileToSave (titleText, start, patternText); });

    // An empty File means that the user cancelled. A path with no last part, such as "/", names no
    // file to write and is refused too.
    if (chosen == juce::File() || chosen.getFileName().isEmpty())
        return nullptr;

    return toJava (env, chosen.getFullPathName());
}

void JavaModuleServices::RegisterFileTypeForFileDrop (JNIEnv* env, jobject caller, jstring types)
{
    CallingModule module (env, caller);

    if (! module)
        return;

    const auto typeText = javaStringToText (env, types);
    // The method id is looked up now because env and the caller reference belong to this thread
    // and this call, so the later change cannot use them. A method id may be kept and used on
    // other threads while its class is loaded.
    auto* method = JavaCallIds::idsOfObject<JavaCalls::FileDropMethods> (env, caller).onFileDropped;

    onModuleOnMessageThread (*module.module, [typeText, method] (Module& target)
    {
        target.RegisterFileTypes (typeText);

        // The helper hands over a plain Module, and the field exists only in JavaModule. Types and
        // method are set in the same message-thread step.
        if (auto* javaModule = dynamic_cast<JavaModule*> (&target))
            javaModule->fileDroppedMethod = method;
    });
}

//==============================================================================
jstring JavaModuleServices::GetGlobalProperty (JNIEnv* env, jobject caller, jstring name)
{
    const auto className = fromCallingModule (env, caller, classNameOf);

    if (! className)
        return nullptr;

    // Without a property store Java receives an empty string; a null answer is kept for a caller
    // with no module.
    juce::String value;

    if (auto* store = GlobalProperties::mGlobInstance)
        value = store->GetModuleGlobalProperty (*className, javaStringToText (env, name));

    return toJava (env, value);
}

void JavaModuleServices::SetGlobalProperty (JNIEnv* env, jobject caller, jstring name, jstring value)
{
    const auto className = fromCallingModule (env, caller, classNameOf);

    if (! className)
        return;

    if (auto* store = GlobalProperties::mGlobInstance)
        store->SetModuleGlobalProperty (*className, javaStringToText (env, name), javaStringToText (env, value));
}

jstring JavaModuleServices::GetManufacturerProperty (JNIEnv* env, jobject caller, jstring name)
{
    const auto package = fromCallingModule (env, caller, packageNameOf);

    if (! package)
        return nullptr;

    // The registry lock is already released here, as this call may wait for the message thread.
    const auto maker = makerOf (JavaModule::CallerObjects (env, caller), *package);
    auto* store = GlobalProperties::mGlobInstance;

    if (store == nullptr || maker.isEmpty())
        return nullptr;

    juce::String value;

    {
        const juce::ScopedLock sl (store->lock);
        // The key is the maker, a hyphen and the name, so maker "Abc" and name "theme" give
        // "Abc-theme", shared by all modules of that maker. A key that is not set reads as an
        // empty string.
        value = store->manufacturerProperties.getValue (maker + "-" + javaStringToText (env, name), {});
    }

    return toJava (env, value);
}

void JavaModuleServices::SetManufacturerProperty (JNIEnv* env, jobject caller, jstring name, jstring value)
{
    const auto package = fromCallingModule (env, caller, packageNameOf);

    if (! package)
        return;

    const auto maker = makerOf (JavaModule::CallerObjects (env, caller), *package);
    auto* store = GlobalProperties::mGlobInstance;

    if (store == nullptr || maker.isEmpty())
        return;

    // The key must be built just as in GetManufacturerProperty, under the same lock, or values
    // written here would not be found there.
    const juce::ScopedLock sl (store->lock);
    store->manufacturerProperties.set (maker + "-" + javaStringToText (env, name), javaStringToText (env, value));
}

//==============================================================================
jint JavaModuleServices::GetNumberOfVariations (JNIEnv* env, jobject caller)
{
    return withVariations (env, caller, (jint) 0, [] (SnapshotManager& m) { return (jint) m.GetNumSnapshots(); });
}

jint JavaModuleServices::GetCurrentVariationIndex (JNIEnv* env, jobject caller)
{
    // Here -1 stands for no variations at hand, because 0 is a valid index.
    return withVariations (env, caller, (jint) -1, [] (SnapshotManager& m) { return (jint) m.GetActiveIndex(); });
}

jstring JavaModuleServices::GetCurrentVariationName (JNIEnv* env, jobject caller)
{
    return toJava (env, withVariations (env, caller, juce::String(), [] (SnapshotManager& m) { return m.GetActiveName(); }));
}

jobjectArray JavaModuleServices::GetVariationNames (JNIEnv* env, jobject caller)
{
    // The names are copied under the instance lock and the Java array is built after its release.
    // Without an instance the array is empty; null is returned only when the JVM cannot supply the
    // class or the array.
    const auto names = withVariations (env, caller, juce::StringArray(), [] (SnapshotManager& m) { return m.GetSnapshotList(); });
    auto stringClass = JavaCallIds::findClass (env, "java/lang/String");

    if (! stringClass)
        return nullptr;

    auto* array = env->NewObjectArray (names.size(), stringClass.get(), nullptr);

    if (array == nullptr)
        return nullptr;

    for (int i = 0; i < names.size(); ++i)
    {
        JniLocalRef<jstring> element (env, toJava (env, names[i]));
        env->SetObjectArrayElement (array, i, element.get());
    }

    return array;
}

bool JavaModuleServices::LoadVariationNumber (JNIEnv* env, jobject caller, jint index)
{
    return withVariations (env, caller, false, [index] (SnapshotManager& m) { return m.SetSnapshot (index); });
}

bool JavaModuleServices::LoadVariationName (JNIEnv* env, jobject caller, jstring name)
{
    if (name == nullptr)
        return false;

    const auto text = javaStringToText (env, name);

    return withVariations (env, caller, false, [&text] (SnapshotManager& m)
    {
        // The name is looked up and the variation loaded under one lock, so the index cannot shift
        // in between.
        const auto index = m.IndexOfSnapshot (text);
        return index >= 0 && m.SetSnapshot (index);
    });
}

bool JavaModuleServices::SaveVariation (JNIEnv* env, jobject caller, jstring name)
{
    auto text = javaStringToText (env, name);
    // Capturing text by reference is valid because withVariations runs the lambda before it
    // returns, unlike the changes posted by onModuleOnMessageThread.
    return withVariations (env, caller, false, [&text] (SnapshotManager& manager) { return manager.SaveCurrentSetUpAsSnapShot (text); });
}

bool JavaModuleServices::DeleteVariationNumber (JNIEnv* env, jobject caller, jint index)
{
    return withVariations (env, caller, false, [index] (SnapshotManager& manager) { return manager.DeleteSnapshot ((int) index, true); });
}

bool JavaModuleServices::DeleteVariationName (JNIEnv* env, jobject caller, jstring name)
{
    if (name == nullptr)
        return false;

    const auto text = javaStringToText (env, name);
    // The manager takes the name itself here, so no index lookup is needed as it is in
    // LoadVariationName.
    return withVariations (env, caller, false, [&text] (SnapshotManager& manager) { return manager.DeleteSnapshot (text, true); });
}
