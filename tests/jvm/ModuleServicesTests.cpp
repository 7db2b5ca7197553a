/*
 * Drives the services that a Java module asks of its host (cursors, menus, message boxes, file
 * dialogs, shared properties and variations) and checks both the answer and the state left in the
 * host. A test loads a module, and call runs a named service on the test's own thread, which is
 * also the message thread. callOnJavaThread starts the service on another thread and pumps
 * messages until the Java object's threadResult field is filled. ScriptedMenu takes the place of
 * menus and file dialogs: its choice is set before the call and its records are read after it.
 * loadedModule has to be set before takeLog, which reaches the Java class through it.
 */
#include "jvm/support/EngineInstanceTest.h"
#include "jvm/support/MenuText.h"

#include "core/JavaModule.h"
#include "core/ExitThread.h"
#include "core/JavaModuleServices.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/SnapshotManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "settings/GlobalProperties.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "support/TestFolders.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinLabel.h"


namespace
{
/** An instance whose natives reach the module services through its ZephrinCommonImpl, with a
    property store. */
class ModuleServicesTest : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());
        GlobalProperties::AddInstance();
    }

    // Calls endInstance itself and then goes straight to JavaEngineTest::TearDown, so that the
    // property store can be destroyed in between: after the instance that uses it has ended, and
    // before the engine fixture cleans up.
    void TearDown() override
    {
        endInstance();
        GlobalProperties::DestroyInstance();
        JavaEngineTest::TearDown();
    }

    JavaModule* loadModule (const juce::String& name = "TestModule", bool expectConnected = true)
    {
        return EngineInstanceTest::loadModule (name, expectConnected);
    }

    /** Variations belong to the I/O panel: a rack without one makes none. */
    void withIOPanel()
    {
        rack->AddDefaultObjects();
        ASSERT_NE (rack->ioModule.get(), nullptr);
    }

    // Looks the method up on the object's runtime class, so methods of the test module class are
    // found as well as inherited ones. On a wrong name or signature GetMethodID returns null and
    // leaves a Java exception pending.
    jmethodID method (jobject object, const char* name, const char* signature)
    {
        JniLocalRef<jclass> type (env(), env()->GetObjectClass (object));
        return env()->GetMethodID (type.get(), name, signature);
    }

    /** The text of a Java object's toString; "null" for none. */
    juce::String text (jobject object)
    {
        if (object == nullptr)
            return "null";

        JniLocalRef<jstring> t (env(), static_cast<jstring> (env()->CallObjectMethod (object, method (object, "toString", "()Ljava/lang/String;"))));
        return javaStringToText (env(), t.get());
    }

    /** Runs one service through the test module's Java method; its answer as text ("null" for none). */
    juce::String call (JavaModule* module, const char* service, const char* argument = nullptr)
    {
        auto* e = env();
        JniLocalRef<jstring> s (e, e->NewStringUTF (service));
        // A null argument stays a Java null instead of becoming an empty string; the log test
        // depends on the difference.
        JniLocalRef<jstring> a (e, argument != nullptr ? e->NewStringUTF (argument) : nullptr);
        JniLocalRef<jobject> result (e, e->CallObjectMethod (module->javaObject, method (module->javaObject, "callService", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;"),
                                                             s.get(), a.get()));
        // Checked straight after the call, because JNI permits few calls while an exception is
        // pending, and text makes more of them.
        EXPECT_EQ (takeException(), "") << service;
        return text (result.get());
    }

    /** Runs one service on a Java thread of the module while the message loop runs; its answer. */
    juce::String callOnJavaThread (JavaModule* module, const char* service, const char* argument = nullptr)
    {
        auto* e = env();
        JniLocalRef<jstring> s (e, e->NewStringUTF (service));
        JniLocalRef<jstring> a (e, argument != nullptr ? e->NewStringUTF (argument) : nullptr);
        e->CallVoidMethod (module->javaObject, method (module->javaObject, "startOnJavaThread", "(Ljava/lang/String;Ljava/lang/String;)V"), s.get(), a.get());
        juce::String answer;
        // Pumping lets a service that hands work to the message thread finish. An empty answer
        // looks the same as no answer yet, so this helper suits services whose text is not empty.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (answer = threadResult (module)).isNotEmpty(); })) << service;
        return answer;
    }

    // Gives an empty string while the field is null, unlike text, which gives "null". A service
    // that answered null is therefore still seen as finished, because its result arrives as the
    // word "null".
    juce::String threadResult (JavaModule* module)
    {
        JniLocalRef<jclass> type (env(), env()->GetObjectClass (module->javaObject));
        JniLocalRef<jobject> result (env(), env()->GetObjectField (module->javaObject, env()->GetFieldID (type.get(), "threadResult", "Ljava/lang/String;")));
        return result ? text (result.get()) : juce::String();
    }

    // Reads a static log of the module's class, so modules of one class share it. Tests call it
    // once before the step they check, to drop earlier entries.
    juce::String takeLog()
    {
        auto* e = env();
        JniLocalRef<jclass> type (e, e->GetObjectClass (loadedModule->javaObject));
        JniLocalRef<jstring> log (e, static_cast<jstring> (e->CallStaticObjectMethod (type.get(), e->GetStaticMethodID (type.get(), "takeLog", "()Ljava/lang/String;"))));
        return javaStringToText (e, log.get());
    }

    /** Points the module's Java object at no registered module, and back. */
    void setModuleID (JavaModule* module, jlong id)
    {
        JniLocalRef<jclass> base (env(), env()->FindClass ("zephrin/core/ZephrinModule"));
        env()->SetLongField (module->javaObject, env()->GetFieldID (base.get(), "moduleID", "J"), id);
    }

    // Gives -1 when the registry does not hold the resource, which keeps "absent" apart from a
    // count. The lookup itself must add no reference, or the counts compared before and after a
    // service would differ.
    int useCount (JavaModule* module, const char* name)
    {
        auto* resource = ResourceManager::FindResource (module->GetRezID (name, "image"), false);
        return resource != nullptr ? resource->getReferenceCount() : -1;
    }

    // Must point at a live module whenever takeLog is called; tests that remove that module set it
    // back to null.
    JavaModule* loadedModule = nullptr;
};

//==============================================================================
struct MissingCase
{
    const char* service;
    // A null pointer here reaches Java as null.
    const char* argument;
    // Compared as text, so a Java null is the word "null" and a scale is "1.0".
    const char* answer;
};

void PrintTo (const MissingCase& c, std::ostream* os)  { *os << c.service << " without a module"; }

class ModuleServicesMissingModule : public ModuleServicesTest,
                                    public ::testing::WithParamInterface<MissingCase>
{
};
}

TEST_P (ModuleServicesMissingModule, GivesTheMissingValue)
{
    const auto& c = GetParam();
    auto* module = loadedModule = loadModule();
    const auto cursor = module->cursor;
    // Changes the id in the Java object alone. The C++ module stays loaded, so the checks below
    // can see whether the service touched it after all.
    setModuleID (module, 0x7fff0000);

    EXPECT_EQ (call (module, c.service, c.argument), c.answer);
    EXPECT_TRUE (module->cursor == cursor);
    EXPECT_EQ (module->customCursors.size(), 0);
    EXPECT_TRUE (module->fileTypes.isEmpty());
    EXPECT_FALSE (rack->bModalDialogShowing);
    EXPECT_FALSE (rack->messageDialog->isOpen());
}

// The answer follows the kind of service: "false" for customCursor, the neutral "1.0" for scale,
// and "null" for the others.
INSTANTIATE_TEST_SUITE_P (Services, ModuleServicesMissingModule, ::testing::Values (
    MissingCase { "cursor", "2", "null" },
    MissingCase { "customCursor", "knob", "false" },
    MissingCase { "skin", "module", "null" },
    MissingCase { "scale", nullptr, "1.0" },
    MissingCase { "messageBox", "2", "null" },
    MissingCase { "openDialog", "/tmp", "null" },
    MissingCase { "saveDialog", "/tmp", "null" },
    MissingCase { "fileTypes", "wav", "null" },
    MissingCase { "getGlobal", "a", "null" },
    MissingCase { "getMaker", "a", "null" }), CaseName());

TEST_F (ModuleServicesTest, LogAndLogErrorWriteWithoutAModuleAndANullTextWritesNothing)
{
    auto* module = loadedModule = loadModule();
    setModuleID (module, 0x7fff0000);
    // Loading the module may have logged already, so the lines below are counted from here.
    const auto before = logLines().size();

    call (module, "log", "from java");
    call (module, "logError", "went wrong");
    call (module, "log", "");
    call (module, "log", nullptr);

    const auto lines = logLines();
    // Four calls give three lines: the empty text writes a blank line, while the null text writes
    // none.
    ASSERT_EQ (lines.size(), before + 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[before], "from java");
    EXPECT_TRUE (lines[before + 1].contains ("went wrong"));
    EXPECT_EQ (lines[before + 2], "");
}

//==============================================================================
TEST_F (ModuleServicesTest, EachCursorIndexShowsItsCursorOverThePanelAndItsWidgets)
{
    auto* module = loadedModule = loadModule();
    using C = juce::MouseCursor;
    // The position in this array is the number Java passes: 0 is ParentCursor, 3 is IBeamCursor
    // and 18, the last, is BottomRightCornerResizeCursor.
    const C::StandardCursorType expected[] = {
        C::ParentCursor, C::NormalCursor, C::WaitCursor, C::IBeamCursor, C::CrosshairCursor, C::CopyingCursor,
        C::PointingHandCursor, C::DraggingHandCursor, C::LeftRightResizeCursor, C::UpDownResizeCursor,
        C::UpDownLeftRightResizeCursor, C::LeftEdgeResizeCursor, C::RightEdgeResizeCursor, C::TopEdgeResizeCursor,
        C::BottomEdgeResizeCursor, C::TopLeftCornerResizeCursor, C::TopRightCornerResizeCursor,
        C::BottomLeftCornerResizeCursor, C::BottomRightCornerResizeCursor
    };

    for (int index = 0; index < 19; ++index)
    {
       #if defined (__SANITIZE_ADDRESS__)
        // JUCE makes these two from GIF data of its own, which its GIF loader reads out of bounds.
        if (expected[index] == C::CopyingCursor || expected[index] == C::DraggingHandCursor)
            continue;
       #endif

        // The temporary string lives until the call returns, which is long enough because call
        // copies it into a Java string.
        call (module, "cursor", juce::String (index).toRawUTF8());
        EXPECT_TRUE (module->cursor == C (expected[index])) << "index " << index;
        EXPECT_TRUE (module->getMouseCursor() == C (expected[index])) << "index " << index;

        // The mouse can be over a widget's own component instead of the panel, so the cursor has
        // to reach these as well. An entry may be gone or have no wrapped component, and is then
        // passed over.
        for (auto& ref : module->components)
            if (auto* widget = ref.get(); widget != nullptr && widget->wrappedComponent != nullptr)
                EXPECT_TRUE (widget->wrappedComponent->getMouseCursor() == C (expected[index])) << "index " << index;
    }

    // Valid indexes are 0 to 18, so -1 and 19 lie just outside. The loop above ended with index
    // 18, and that cursor must still be shown after each ignored number.
    for (auto* ignored : { "-1", "19", "-2147483648" })
    {
        call (module, "cursor", ignored);
        EXPECT_TRUE (module->cursor == C (C::BottomRightCornerResizeCursor)) << ignored;
    }
}

TEST_F (ModuleServicesTest, ACursorFromAJavaThreadIsShownOnTheMessageThread)
{
    auto* module = loadedModule = loadModule();

    EXPECT_EQ (callOnJavaThread (module, "cursor", "3"), "null");
    // The service may answer before the cursor has changed, so a second wait runs the message loop
    // until the change arrives.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return module->cursor == juce::MouseCursor (juce::MouseCursor::IBeamCursor); }));
}

TEST_F (ModuleServicesTest, ACustomCursorIsCachedAndTakesNoResourceReference)
{
    auto* module = loadedModule = loadModule ("CursorTestModule");
    const auto start = useCount (module, "cursor");
    const auto brokenStart = useCount (module, "broken");
    // The module must already hold the image; otherwise the "unchanged" counts below could both be
    // -1 and prove nothing.
    ASSERT_GT (start, 0);

    EXPECT_EQ (call (module, "customCursor", "cursor"), "true");
    EXPECT_EQ (useCount (module, "cursor"), start);
    EXPECT_TRUE (module->customCursors.contains ("cursor"));
    const auto shown = module->cursor;

    // The second request has to come from customCursors: same answer, same cursor, and no further
    // reference on the image.
    EXPECT_EQ (call (module, "customCursor", "cursor"), "true");
    EXPECT_EQ (useCount (module, "cursor"), start) << "the cached cursor does not touch the registry";
    EXPECT_TRUE (module->cursor == shown);

    EXPECT_EQ (call (module, "customCursor", "broken"), "false");
    EXPECT_EQ (useCount (module, "broken"), brokenStart) << "an image that does not decode keeps no reference";
    EXPECT_EQ (call (module, "customCursor", "missing"), "false");
    EXPECT_EQ (call (module, "customCursor", "knob"), "false") << "an image JUCE's cache cannot decode";

    for (auto* malformed : { "malformed-crc", "malformed-truncated", "malformed-cmyk", "malformed-sampling" })
    {
        // Makes sure that the malformed image is present in the module, so that the "false" below
        // comes from decoding and not from an unknown name.
        ASSERT_FALSE (module->GetRezID (malformed, "image").isNull()) << malformed;
        EXPECT_EQ (call (module, "customCursor", malformed), "false") << malformed;
    }

    // Of the names tried, "cursor" alone decoded, and failures leave no entry in the cache.
    EXPECT_EQ (module->customCursors.size(), 1);

    // The id is taken while the module exists, because it is still needed after both modules are
    // removed.
    const auto id = module->GetRezID ("cursor", "image");
    auto* second = loadModule ("CursorTestModule");
    // A second module of the class shares the resource and adds one reference, hence start + 1.
    // Once both are removed the registry must no longer find it; a reference left behind by a
    // cursor service would keep it there.
    EXPECT_EQ (ResourceManager::FindResource (id, false)->getReferenceCount(), start + 1);
    cabinet->Remove (module, true, false);
    cabinet->Remove (second, true, false);
    loadedModule = nullptr;
    EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr) << "every reference was given back";
}

TEST_F (ModuleServicesTest, TheScreenScaleIsTheInjectedOneReadWhenTheRackWasMade)
{
    const auto previous = StateImage::mainDisplayScale;
    StateImage::mainDisplayScale = [] { return 2.0; };
    // The scale is read while a rack is being constructed, so the fixture's rack is replaced after
    // the function above is in place.
    rack.reset();
    objects.cabinetMgr = nullptr;
    rack = std::make_unique<CabinetMgr> (&objects, false);
    // Restored before the service runs, so the 2.0 below has to be the value stored when the rack
    // was made.
    StateImage::mainDisplayScale = previous;
    // The fixture's cabinet belonged to the destroyed rack, so a new one is added before a module
    // is loaded.
    cabinet = rack->Add (-1, false);
    auto* module = loadedModule = loadModule();

    EXPECT_EQ (call (module, "scale"), "2.0");
    EXPECT_EQ (callOnJavaThread (module, "scale"), "2.0");
}

TEST_F (ModuleServicesTest, KeyStatesReachJavaWithNothingHeld)
{
    auto* module = loadedModule = loadModule();
    // Compared with the native function's own answer rather than with a fixed number.
    EXPECT_EQ (call (module, "keys"), juce::String (JavaModuleServices::GetCurrentKeyStates()));
}

//==============================================================================
namespace
{
struct MenuCase
{
    const char* name;
    std::vector<const char*> items;  // "<null>" stands for a null element
    // Index into items, separators included; -1 ticks none.
    int tickedIndex;
    int choice;                      // the item id the user picks, 0 to dismiss
    // Written in describeMenu's notation: a star marks a ticked item, a trailing minus a disabled
    // one, three dashes a separator, and braces enclose a sub menu.
    const char* menu;
    // The index into items of the chosen entry, or -1 when the menu is dismissed.
    int answer;
};

void PrintTo (const MenuCase& c, std::ostream* os)  { *os << c.name; }

class ModuleServicesMenu : public ModuleServicesTest,
                           public ::testing::WithParamInterface<MenuCase>
{
};
}

TEST_P (ModuleServicesMenu, ShowsTheMarkedUpItemsAndAnswersTheIndex)
{
    const auto& c = GetParam();
    auto* module = loadedModule = loadModule();
    ScriptedMenu presenter;
    presenter.choice = c.choice;
    ScopedMenuPresenter scoped (presenter);

    auto* e = env();
    JniLocalRef<jclass> stringClass (e, e->FindClass ("java/lang/String"));
    JniLocalRef<jobjectArray> items (e, e->NewObjectArray ((jsize) c.items.size(), stringClass.get(), nullptr));

    for (size_t i = 0; i < c.items.size(); ++i)
    {
        // NewObjectArray filled the array with null, so leaving this slot alone produces the null
        // element.
        if (juce::String (c.items[i]) == "<null>")
            continue;

        JniLocalRef<jstring> item (e, e->NewStringUTF (c.items[i]));
        e->SetObjectArrayElement (items.get(), (jsize) i, item.get());
    }

    // Called directly, because call can pass two strings but no array or number.
    const auto answer = e->CallIntMethod (module->javaObject, method (module->javaObject, "menu", "([Ljava/lang/String;I)I"), items.get(), c.tickedIndex);

    EXPECT_EQ (takeException(), "");
    EXPECT_EQ (presenter.menusShown, 1);
    EXPECT_EQ (describeMenu (presenter.shown), c.menu);
    EXPECT_EQ (answer, c.answer);
    EXPECT_EQ (presenter.target, juce::Rectangle<int> (juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition())) << "opened at the mouse";
}

// An item's id is its position in the array plus one, and separators, sub menu entries and null
// elements use up a position too. In "A, null, C" the item C has id 3 and the answer is 2. A
// ticked item inside a sub menu also ticks the sub menu's own entry, as in "Filters*".
INSTANTIATE_TEST_SUITE_P (Cases, ModuleServicesMenu, ::testing::Values (
    MenuCase { "separator ticked and disabled items", { "One", "{sep}", "Two{ticked}", "{disabled}Three" }, -1, 3,
               "One, ---, Two*, Three-", 2 },
    MenuCase { "a ticked index inside a sub menu", { "{{Filters}}Low", "{{Filters}}High", "Off" }, 1, 2,
               "Filters*{Low, High*}, Off", 1 },
    MenuCase { "the item after a sub menu", { "{{Filters}}Low", "{{Filters}}High", "Off" }, 1, 3,
               "Filters*{Low, High*}, Off", 2 },
    MenuCase { "a separator inside a sub menu", { "{{Filters}}A", "{{Filters}}{sep}", "{{Filters}}B" }, -1, 3,
               "Filters{A, ---, B}", 2 },
    MenuCase { "null elements are skipped", { "A", "<null>", "C" }, -1, 3, "A, C", 2 },
    MenuCase { "dismissed", { "A", "B" }, -1, 0, "A, B", -1 }), CaseName());

TEST_F (ModuleServicesTest, AMenuFromAJavaThreadAnswersMinusOneAndShowsNothing)
{
    auto* module = loadedModule = loadModule();
    ScriptedMenu presenter;
    // A menu that did open would pick the first item and answer 0, so the -1 below cannot come
    // from the presenter.
    presenter.choice = 1;
    ScopedMenuPresenter scoped (presenter);

    EXPECT_EQ (callOnJavaThread (module, "menuUnderGain", "One"), "-1");
    EXPECT_EQ (presenter.menusShown, 0);
}

TEST_F (ModuleServicesTest, AMenuUnderAWidgetOpensAtItsScreenCentreThroughParentsAndTransforms)
{
    auto* module = loadedModule = loadModule();
    auto label = std::make_unique<ZephrinLabel> (&objects);
    module->addAndMakeVisible (*label);
    module->AddZephrinComponent (label.get());
    label->setBounds (30, 50, 40, 20);
    rack->setTopLeftPosition (11, 13);
    // Translates first and scales second: the point (30, 50) would become ((30 + 100) * 2, (50 +
    // 40) * 2) = (260, 180). A target worked out from plain positions would therefore miss.
    cabinet->setTransform (juce::AffineTransform::translation (100.0f, 40.0f).scaled (2.0f));

    // The module's Java widget object stands for the label: same instance, module and id.
    auto* e = env();
    JniLocalRef<jclass> type (e, e->GetObjectClass (module->javaObject));
    JniLocalRef<jobject> gain (e, e->GetObjectField (module->javaObject, e->GetFieldID (type.get(), "gain", "Lzephrin/core/ZephrinKnob;")));
    JniLocalRef<jclass> widgetClass (e, e->FindClass ("zephrin/core/ZephrinComponent"));
    // With the pointer field at 0, the label has to be found through the instance, module and
    // component ids set below.
    e->SetLongField (gain.get(), e->GetFieldID (widgetClass.get(), "nativePointer", "J"), 0);
    e->SetLongField (gain.get(), e->GetFieldID (widgetClass.get(), "componentID", "J"), label->zephrinID);
    e->SetLongField (gain.get(), e->GetFieldID (widgetClass.get(), "moduleID", "J"), module->zephrinID);
    e->SetLongField (gain.get(), e->GetFieldID (widgetClass.get(), "zephrinObjects", "J"), (jlong) (juce::pointer_sized_int) &objects);
    // Guards the setup: unless the Java object resolves to the label, the target checked below
    // says nothing about it.
    ASSERT_EQ (ZephrinComponent::GetComponent (e, gain.get()).get(), label.get());

    ScriptedMenu presenter;
    presenter.choice = 1;
    ScopedMenuPresenter scoped (presenter);

    // Each parent adds its position, then applies its own transform; the rack's zoom is 1.0 here.
    juce::Point<float> topLeft (30.0f, 50.0f);

    for (auto* c = label->getParentComponent(); c != nullptr; c = c->getParentComponent())
        topLeft = (topLeft + c->getPosition().toFloat()).transformedBy (c->getTransform());

    EXPECT_EQ (call (module, "menuUnderGain", "One"), "0");
    // Half of the label's 40 by 20 size is added as it stands, without the cabinet's factor of 2,
    // although the corner went through the transforms.
    EXPECT_EQ (presenter.target.getPosition(), topLeft.toInt() + juce::Point<int> (20, 10));
    EXPECT_TRUE (presenter.target.isEmpty());
    // The logged number is an address, and a base class part can lie at another address than the
    // whole object, so the label is cast to juce::Component before the comparison.
    EXPECT_TRUE (logLines().contains ("Show menu under object " + juce::String ((juce::int64) (juce::pointer_sized_int) static_cast<juce::Component*> (label.get()))))
        << logLines().joinIntoString ("\n");

    // The label belongs to this test and is destroyed at its end, so the module has to let go of
    // it first.
    module->RemoveZephrinComponent (label.get());
}

//==============================================================================
namespace
{
struct BoxCase
{
    const char* name;
    const char* argument;  // the enum ordinal, or null for no kind
    int ordinal;           // used instead of the argument when >= 4
    SafeMsgDialog::AlertIconType icon;
};

void PrintTo (const BoxCase& c, std::ostream* os)  { *os << c.name; }

class ModuleServicesMessageBox : public ModuleServicesTest,
                                 public ::testing::WithParamInterface<BoxCase>
{
};
}

TEST_P (ModuleServicesMessageBox, ShowsTheIconOfTheOrdinalInTheRacksBox)
{
    const auto& c = GetParam();
    auto* module = loadedModule = loadModule();

    // Ordinals 0 to 3 and the null kind go through the module's own messageBox service; a higher
    // ordinal needs the direct call.
    if (c.ordinal >= 4)
    {
        // An enum of another class carries the ordinal that no box kind has.
        auto* e = env();
        JniLocalRef<jclass> month (e, e->FindClass ("java/time/Month"));
        // Month counts January as 0, so AUGUST has the ordinal 7 named in the table.
        JniLocalRef<jobject> august (e, e->GetStaticObjectField (month.get(), e->GetStaticFieldID (month.get(), "AUGUST", "Ljava/time/Month;")));
        JniLocalRef<jstring> title (e, e->NewStringUTF ("Title"));
        JniLocalRef<jstring> message (e, e->NewStringUTF ("Message"));
        JniLocalRef<jclass> base (e, e->FindClass ("zephrin/core/ZephrinModule"));
        // JNI does not check an argument's class against the signature, which lets a Month arrive
        // where a MessageBoxType is declared.
        e->CallVoidMethod (module->javaObject, e->GetMethodID (base.get(), "ShowMessageBox", "(Lzephrin/core/ZephrinModule$MessageBoxType;Ljava/lang/String;Ljava/lang/String;)V"),
                           august.get(), title.get(), message.get());
        EXPECT_EQ (takeException(), "");
    }
    else
    {
        call (module, "messageBox", c.argument);
    }

    auto& box = *rack->messageDialog;
    // Stops the test here when no box is open, since the lines below use its frame.
    ASSERT_TRUE (box.isOpen());
    EXPECT_EQ (box.getIconType(), c.icon);
    EXPECT_EQ (box.getFrame()->getDialogId(), "modBox");
    EXPECT_EQ (box.getFrame()->getTitle(), "Title");
    EXPECT_EQ (box.getMessage(), "Message");
    EXPECT_NE (box.getButton (SafeMsgDialog::OKButton), nullptr);
    EXPECT_EQ (box.getButton (SafeMsgDialog::YesButton), nullptr) << "no question";

    auto& frame = *box.getFrame();
    // Paints the frame into an image and writes it as a PNG among the test artefacts. The test
    // checks that the writing succeeds, not what the picture looks like.
    juce::Image image (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
    juce::Graphics g (image);
    frame.paintEntireComponent (g, true);
    juce::PNGImageFormat png;
    auto file = testArtefactsFolder().getChildFile ("ModuleMessageBox-" + juce::String (CaseName::from (c.name)) + ".png");
    // A juce::FileOutputStream continues at the end of an existing file, so a picture from an
    // earlier run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (png.writeImageToStream (image, out));
}

// A null kind and an ordinal without a kind still open the box, but without an icon.
INSTANTIATE_TEST_SUITE_P (Ordinals, ModuleServicesMessageBox, ::testing::Values (
    BoxCase { "ordinal 0 none", "0", 0, SafeMsgDialog::NoIcon },
    BoxCase { "ordinal 1 question", "1", 1, SafeMsgDialog::QuestionIcon },
    BoxCase { "ordinal 2 warning", "2", 2, SafeMsgDialog::WarningIcon },
    BoxCase { "ordinal 3 information", "3", 3, SafeMsgDialog::InfoIcon },
    BoxCase { "ordinal 7 none", nullptr, 7, SafeMsgDialog::NoIcon },
    BoxCase { "null kind none", nullptr, 0, SafeMsgDialog::NoIcon }), CaseName());

TEST_F (ModuleServicesTest, AMainInterfaceShowsTheBoxInItsDialogAreaInsteadOfTheRack)
{
    auto* module = loadedModule = loadModule();
    auto ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    ui->setSize (900, 600);
    // Creating the interface must have registered it with the instance, since that decides where
    // the box appears.
    ASSERT_EQ (objects.mainInterface, ui.get());

    const struct
    {
        const char* argument;
        SafeMsgDialog::AlertIconType icon;
    } cases[] { { "0", SafeMsgDialog::NoIcon }, { "1", SafeMsgDialog::QuestionIcon },
                { "2", SafeMsgDialog::WarningIcon }, { "3", SafeMsgDialog::InfoIcon },
                { nullptr, SafeMsgDialog::NoIcon } };

    for (const auto& c : cases)
    {
        const juce::String name (c.argument != nullptr ? juce::String ("ordinal ") + c.argument : juce::String ("null kind"));
        call (module, "messageBox", c.argument);

        auto& box = *ui->messageDialog;
        ASSERT_TRUE (box.isOpen()) << name;
        auto& frame = *box.getFrame();
        EXPECT_EQ (frame.getDialogParent(), ui.get()) << name;
        // The frame's direct parent is the dimming layer, whose parent in turn is the interface.
        EXPECT_EQ (frame.getParentComponent()->getParentComponent(), ui.get()) << "on the dimming layer: " << name;
        EXPECT_EQ (frame.getDialogId(), "modBox") << name;
        EXPECT_EQ (box.getIconType(), c.icon) << name;
        EXPECT_EQ (frame.getTitle(), "Title") << name;
        EXPECT_EQ (box.getMessage(), "Message") << name;
        EXPECT_EQ (box.getButton (SafeMsgDialog::YesButton), nullptr) << "no question: " << name;
        // Both halves are rounded down separately, and the check has to round the same way: at
        // width 900 a frame 301 wide starts at 450 - 150 = 300, while (900 - 301) / 2 would give
        // 299.
        EXPECT_EQ (frame.getX(), ui->getWidth() / 2 - frame.getWidth() / 2) << name;
        EXPECT_FALSE (rack->messageDialog->isOpen()) << name;
        // Closing the box here means that an open box in the next round must be a new one.
        box.buttonClicked (box.getButton (SafeMsgDialog::OKButton));
        EXPECT_FALSE (box.isOpen()) << name;
    }

    // Sets the flag by hand to stand for an open file dialog, and clears it before the check so
    // that later steps are not affected.
    rack->bModalDialogShowing = true;
    call (module, "messageBox", "2");
    rack->bModalDialogShowing = false;
    EXPECT_FALSE (ui->messageDialog->isOpen()) << "none while a file dialog is open";

    // Destroyed before the fixture ends the instance that the interface refers to; its pointer in
    // objects must be cleared with it.
    ui.reset();
    EXPECT_EQ (objects.mainInterface, nullptr);
}

TEST_F (ModuleServicesTest, NoMessageBoxOffTheMessageThreadOrWhileAFileDialogIsOpenNorLater)
{
    auto* module = loadedModule = loadModule();

    EXPECT_EQ (callOnJavaThread (module, "messageBox", "2"), "null");

    rack->bModalDialogShowing = true;
    call (module, "messageBox", "2");
    rack->bModalDialogShowing = false;

    // Gives a box that was merely postponed the time to open before the check.
    pumpMessages (50);
    EXPECT_FALSE (rack->messageDialog->isOpen());
}

//==============================================================================
TEST_F (ModuleServicesTest, ASecondFileDialogIsRefusedAndTheFlagClearsAfterOkAndCancel)
{
    auto* module = loadedModule = loadModule();
    auto* other = loadModule();
    const auto chosen = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile ("TestModule.module");
    ScriptedMenu presenter;
    ScopedMenuPresenter scoped (presenter);
    juce::StringArray whileOpen;
    // Runs while the first module's dialog is open, that is, inside the outer call. The other
    // module then tries an open dialog, a save dialog and a message box.
    presenter.whileDialogOpen = [&]
    {
        whileOpen.add (juce::String ((int) rack->bModalDialogShowing));
        whileOpen.add (call (other, "openDialog", "/tmp"));
        whileOpen.add (call (other, "saveDialog", "/tmp"));
        call (other, "messageBox", "1");
    };

    presenter.fileChoice = chosen;
    EXPECT_EQ (call (module, "openDialog", ""), chosen.getFullPathName());
    // The three entries are the flag as a number, then the answers of the refused open and save
    // dialogs.
    EXPECT_EQ (whileOpen.joinIntoString (","), "1,null,null");
    EXPECT_FALSE (rack->bModalDialogShowing);

    // An empty file stands for cancelling. The callback is still set, so the other module's
    // attempts are repeated during these dialogs as well.
    presenter.fileChoice = juce::File();
    EXPECT_EQ (call (module, "openDialog", ""), "null") << "cancelled";
    EXPECT_FALSE (rack->bModalDialogShowing);
    EXPECT_EQ (call (module, "saveDialog", ""), "null") << "cancelled";
    EXPECT_FALSE (rack->bModalDialogShowing);
    EXPECT_FALSE (rack->messageDialog->isOpen());
    EXPECT_EQ (presenter.lastPatterns, "*.wav");

    presenter.whileDialogOpen = nullptr;
    presenter.fileChoice = juce::File ("/tmp/not-there-yet.wav");
    EXPECT_EQ (call (module, "openDialog", ""), "null") << "a chosen path that does not exist";
    // The same path that openDialog turned down is accepted here, because a file to be saved need
    // not exist yet.
    EXPECT_EQ (call (module, "saveDialog", "/tmp"), "/tmp/not-there-yet.wav");
    EXPECT_EQ (callOnJavaThread (module, "openDialog", "/tmp"), "null");
}

TEST_F (ModuleServicesTest, TheOpenDialogsFolderIsKeptPerClassAndWritten)
{
    auto* module = loadedModule = loadModule();
    ScriptedMenu presenter;
    ScopedMenuPresenter scoped (presenter);
    const auto folder = juce::File (ZEPHRIN_TEST_MODULES_DIR);

    call (module, "openDialog", folder.getFullPathName().toRawUTF8());
    auto* second = loadModule();
    // An empty argument asks for the folder stored for the class. The five calls therefore start
    // at the given folder, the stored folder, a missing folder, that missing folder again from the
    // store, and a relative path.
    call (second, "openDialog", "");
    call (second, "openDialog", "/no/such/folder");
    call (module, "openDialog", "");
    call (module, "openDialog", "relative/folder");

    ASSERT_EQ (presenter.fileStarts.size(), 5);
    EXPECT_EQ (presenter.fileStarts[0], folder);
    EXPECT_EQ (presenter.fileStarts[1], folder) << "another module of the class reuses it";
    EXPECT_EQ (presenter.fileStarts[2], juce::File()) << "a folder that does not exist opens where the system chooses";
    EXPECT_EQ (presenter.fileStarts[3], juce::File()) << "the missing folder was stored all the same";
    EXPECT_EQ (presenter.fileStarts[4], juce::File());

    call (module, "openDialog", folder.getFullPathName().toRawUTF8());
    // Writes the store out now, so that the file can be read back below.
    GlobalProperties::mGlobInstance->WriteProperties();
    const auto written = GlobalProperties::getPropertiesFolder().getChildFile ("module-properties.xml").loadFileAsString();
    // The key is made from the package and class name, not from one module, which is why second
    // could reuse the folder.
    EXPECT_TRUE (written.contains ("zephrintest/TestModule-___internalFolder")) << written;
    EXPECT_TRUE (written.contains (folder.getFullPathName())) << written;
}

namespace
{
struct DropCase
{
    // Extensions separated by semicolons, without dots; an empty text registers none.
    const char* types;
    std::vector<const char*> files;
    bool accepted;
};

void PrintTo (const DropCase& c, std::ostream* os)
{
    *os << "types " << (*c.types != 0 ? c.types : "none") << " files " << juce::StringArray (c.files.data(), (int) c.files.size()).joinIntoString (" ") << (c.accepted ? " accepted" : " refused");
}

class ModuleServicesDrop : public ModuleServicesTest,
                           public ::testing::WithParamInterface<DropCase>
{
};
}

TEST_P (ModuleServicesDrop, TheRegisteredTypesDecideAndJavaHearsEachMatchingPathInOrder)
{
    const auto& c = GetParam();
    auto* module = loadedModule = loadModule();
    call (module, "fileTypes", c.types);
    // Drops what loading and registering may have logged, so the log compared below starts with
    // the drop.
    takeLog();

    juce::StringArray files;

    for (auto* name : c.files)
        files.add (juce::File ("/tmp").getChildFile (name).getFullPathName());

    // One matching file is enough: c.txt, d.wav and e.aif together are accepted although c.txt
    // does not match.
    EXPECT_EQ (module->isInterestedInFileDrag (files), c.accepted);
    module->fileDragEnter (files, 5, 5);
    module->filesDropped (files, 5, 5);

    juce::String expected;

    // Builds the log in the order of the files. For c.txt, d.wav and e.aif with "wav;aif" it holds
    // two entries, d.wav and then e.aif; with no types it stays empty.
    for (auto& path : files)
        if (*c.types != 0 && juce::File (path).hasFileExtension (c.types))
            expected << "OnFileDropped " << path << ";";

    EXPECT_EQ (takeLog(), expected);
    // The drop has to end the hover state that fileDragEnter may have set, for refused files too.
    EXPECT_FALSE (module->filesOver);
}

// The first row also shows that the case of an extension does not matter: "a.WAV" matches "wav".
INSTANTIATE_TEST_SUITE_P (Cases, ModuleServicesDrop, ::testing::Values (
    DropCase { "wav;aif", { "a.WAV" }, true },
    DropCase { "wav;aif", { "b.aif" }, true },
    DropCase { "wav;aif", { "c.txt" }, false },
    DropCase { "wav;aif", { "c.txt", "d.wav", "e.aif" }, true },
    DropCase { "", { "a.wav" }, false }), CaseName());

//==============================================================================
TEST_F (ModuleServicesTest, GlobalPropertiesAreSharedByAClassAndNotByAnother)
{
    auto* module = loadedModule = loadModule();
    auto* second = loadModule();
    auto* other = loadModule ("NoInitializeModule", false);

    EXPECT_EQ (call (module, "getGlobal", "colour"), "") << "never set: empty, not null";
    call (module, "setGlobal", "colour=red");
    // Set through one module and read through another of the same class, with the name in
    // capitals: names are compared without regard to case.
    EXPECT_EQ (call (second, "getGlobal", "COLOUR"), "red");
    EXPECT_EQ (callOnJavaThread (second, "getGlobal", "colour"), "red");

    auto* e = env();
    JniLocalRef<jclass> base (e, e->FindClass ("zephrin/core/ZephrinModule"));
    JniLocalRef<jstring> name (e, e->NewStringUTF ("colour"));
    // Called through the base class method, so the other module needs no callService of its own.
    JniLocalRef<jobject> value (e, e->CallObjectMethod (other->javaObject, e->GetMethodID (base.get(), "GetGlobalProperty", "(Ljava/lang/String;)Ljava/lang/String;"), name.get()));
    EXPECT_EQ (text (value.get()), "");
}

TEST_F (ModuleServicesTest, MakerPropertiesAreSharedByTheMakersClassesAndByModulesTheCatalogLacks)
{
    auto* module = loadedModule = loadModule();
    auto* other = loadModule ("NoInitializeModule", false);
    auto* e = env();
    JniLocalRef<jclass> base (e, e->FindClass ("zephrin/core/ZephrinModule"));
    // Reads a maker property through the second module's class, to show what is shared between
    // classes of one maker.
    auto otherMaker = [&] (const char* key)
    {
        JniLocalRef<jstring> name (e, e->NewStringUTF (key));
        JniLocalRef<jobject> value (e, e->CallObjectMethod (other->javaObject, e->GetMethodID (base.get(), "GetManufacturerProperty", "(Ljava/lang/String;)Ljava/lang/String;"), name.get()));
        return text (value.get());
    };

    call (module, "setMaker", "size=large");
    EXPECT_EQ (call (module, "getMaker", "size"), "null") << "no interface uses the store client";

    // Set by hand in place of an interface that uses the store client; while the count was 0 the
    // service answered null.
    ZephrinWeb::refCount = 1;
    EXPECT_EQ (call (module, "getMaker", "size"), "") << "not in the catalog: the debugging maker";
    call (module, "setMaker", "size=large");
    EXPECT_EQ (otherMaker ("size"), "large");
    {
        // The property map is read under the store's own lock, and the block releases it before
        // further services run.
        const juce::ScopedLock sl (GlobalProperties::mGlobInstance->lock);
        EXPECT_EQ (GlobalProperties::mGlobInstance->manufacturerProperties["<<debugcurrentmodule>>-size"], "large");
    }

    TCatItem item;
    // The package name covers both test classes, so from here on they belong to the same maker.
    item.modulePackageName = "zephrintest";
    item.manufacturer = "Maker A";
    ZephrinWeb::getInstance()->catalog->items.add (item);
    // The maker is now "Maker A", so the value stored under the debugging maker no longer shows,
    // and the answer is empty as for a name not yet set.
    EXPECT_EQ (call (module, "getMaker", "size"), "");
    call (module, "setMaker", "size=small");
    EXPECT_EQ (otherMaker ("size"), "small");
    EXPECT_EQ (callOnJavaThread (module, "getMaker", "size"), "small");

    ZephrinWeb::getInstance()->catalog->items.getReference (0).manufacturer = "";
    EXPECT_EQ (call (module, "getMaker", "size"), "null") << "an item without maker";
}

//==============================================================================
TEST_F (ModuleServicesTest, BeforeAnyVariationThereIsNothingToReadLoadOrDelete)
{
    auto* module = loadedModule = loadModule();

    EXPECT_EQ (call (module, "count"), "0");
    // -1 stands for no active variation. The list of names is an empty array and the current name
    // an empty text, not null.
    EXPECT_EQ (call (module, "current"), "-1");
    EXPECT_EQ (call (module, "namesLength"), "0");
    EXPECT_EQ (call (module, "currentName"), "");
    EXPECT_EQ (call (module, "loadIndex", "0"), "false");
    EXPECT_EQ (call (module, "deleteIndex", "0"), "false");
    EXPECT_EQ (call (module, "loadName", "A"), "false");
    EXPECT_EQ (call (module, "deleteName", "A"), "false");
    EXPECT_EQ (call (module, "save", "   "), "false");
    EXPECT_EQ (call (module, "save", nullptr), "false");
    EXPECT_EQ (call (module, "count"), "0");
}

TEST_F (ModuleServicesTest, SavingTrimsAndReplacesAndTheFirstOfTwoNamesIsTheOneActedOn)
{
    withIOPanel();
    auto* module = loadedModule = loadModule();

    EXPECT_EQ (call (module, "save", "A"), "true");
    EXPECT_EQ (call (module, "save", "B"), "true");
    // The name is trimmed to "A", which already exists at index 0, so that entry is replaced: the
    // list keeps its length and order, and index 0 becomes the current one.
    EXPECT_EQ (call (module, "save", "  A  "), "true");
    EXPECT_EQ (call (module, "names"), "A|B");
    EXPECT_EQ (call (module, "current"), "0");
    EXPECT_EQ (call (module, "currentName"), "A");

    auto& manager = *rack->snapshotManager;
    // Added through the manager, because saving "B" through the service would replace the existing
    // one instead of making a second.
    manager.AddSnapshot ({ "B", juce::ValueTree ("snapshot") }, -1);
    EXPECT_EQ (call (module, "names"), "A|B|B");
    EXPECT_EQ (call (module, "loadName", "B"), "true");
    EXPECT_EQ (call (module, "current"), "1");
    EXPECT_EQ (call (module, "deleteName", "B"), "true");
    EXPECT_EQ (call (module, "names"), "A|B");
    EXPECT_EQ (manager.GetSnapshotName (1), "B");
    // Two variations are left, so index 2 is the first one past the end.
    EXPECT_EQ (call (module, "loadIndex", "2"), "false");
}

TEST_F (ModuleServicesTest, ALoadFromAJavaThreadAppliesSoonOnTheMessageThread)
{
    withIOPanel();
    auto* module = loadedModule = loadModule();
    EXPECT_EQ (call (module, "save", "A"), "true");
    EXPECT_EQ (call (module, "save", "B"), "true");
    // Empties the log of what the two saves caused, so that the entries compared below come from
    // the load.
    takeLog();

    EXPECT_EQ (callOnJavaThread (module, "loadIndex", "0"), "true");
    // The service has already answered "true", but the variation is applied by the message loop,
    // so the active index is waited for separately.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rack->snapshotManager->GetActiveIndex() == 0; }));
    EXPECT_EQ (takeLog(), "SetVariationLoadingStatus true;SetVariationLoadingStatus false;OnVariationListChanged;");
}

TEST_F (ModuleServicesTest, SaveAndDeleteFromAJavaThreadRunOnTheMessageThreadAndUndoRestores)
{
    withIOPanel();
    auto* module = loadedModule = loadModule();

    // callOnJavaThread keeps the message loop running, which the save needs to do its work there
    // before it can answer.
    EXPECT_EQ (callOnJavaThread (module, "save", "A"), "true");
    EXPECT_EQ (callOnJavaThread (module, "save", "B"), "true");
    EXPECT_EQ (call (module, "names"), "A|B");

    EXPECT_EQ (callOnJavaThread (module, "deleteName", "A"), "true");
    EXPECT_EQ (call (module, "names"), "B");
    // The delete is one named step in the rack's undo history, so a single undo brings "A" back at
    // its old place.
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Variation");

    EXPECT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (call (module, "names"), "A|B");
    EXPECT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (call (module, "names"), "B");
    EXPECT_EQ (callOnJavaThread (module, "deleteIndex", "5"), "false");
}

TEST_F (ModuleServicesTest, AfterTheExitFlagMakerAndVariationReadsOnAJavaThreadAnswerNothingWithoutTheMessageThread)
{
    withIOPanel();
    auto* module = loadedModule = loadModule();
    ZephrinWeb::refCount = 1;
    TCatItem item;
    item.modulePackageName = "zephrintest";
    item.manufacturer = "Maker A";
    ZephrinWeb::getInstance()->catalog->items.add (item);
    // Real values are stored and read once before the exit flag is set, so the empty answers below
    // cannot simply mean that there was nothing to find.
    call (module, "setMaker", "size=small");
    EXPECT_EQ (call (module, "save", "A"), "true");
    ASSERT_EQ (call (module, "getMaker", "size"), "small");
    exitThread.signalThreadShouldExit();

    struct Case { const char* service; const char* argument; const char* nothing; };
    const Case cases[] = {
        { "getMaker", "size", "null" }, { "count", nullptr, "0" }, { "current", nullptr, "-1" },
        { "currentName", nullptr, "" }, { "names", nullptr, "" }, { "loadIndex", "0", "false" },
        { "loadName", "A", "false" }, { "save", "B", "false" }, { "deleteIndex", "0", "false" },
    };

    auto* e = env();
    JniLocalRef<jclass> type (e, e->GetObjectClass (module->javaObject));
    const auto resultField = e->GetFieldID (type.get(), "threadResult", "Ljava/lang/String;");
    // Tests for null rather than for empty text, because currentName and names answer with an
    // empty text here.
    auto finished = [&]
    {
        JniLocalRef<jobject> result (e, e->GetObjectField (module->javaObject, resultField));
        return result.get() != nullptr;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.service);
        JniLocalRef<jstring> s (e, e->NewStringUTF (c.service));
        JniLocalRef<jstring> a (e, c.argument != nullptr ? e->NewStringUTF (c.argument) : nullptr);
        // Started directly, because callOnJavaThread would pump messages and so hide a service
        // that waits for the message thread.
        e->CallVoidMethod (module->javaObject, method (module->javaObject, "startOnJavaThread", "(Ljava/lang/String;Ljava/lang/String;)V"), s.get(), a.get());

        // The message thread answers nothing while it waits here: a service that waited for it
        // would still be waiting when the generous deadline ends.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (! finished() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (2);

        EXPECT_TRUE (finished()) << "waits for the message thread of a closing instance";

        // After a failure, pumping lets the waiting thread finish, so that it does not overlap
        // with the next service in the table.
        if (! finished())
            pumpMessagesUntil (finished, 60000);

        EXPECT_EQ (threadResult (module), juce::String (c.nothing));
    }

    EXPECT_EQ (rack->snapshotManager->GetNumSnapshots(), 1) << "nothing changed";
}

//==============================================================================
TEST_F (ModuleServicesTest, AJavaThreadCallingServicesWhileModulesComeAndGoIsClean)
{
    auto* module = loadedModule = loadModule();
    auto* e = env();
    // From here a Java thread calls services repeatedly while this thread adds and removes
    // modules.
    e->CallVoidMethod (module->javaObject, method (module->javaObject, "startServiceLoop", "()V"));

    for (int round = 0; round < 20; ++round)
    {
        auto* added = loadModule();
        pumpMessages (2);
        cabinet->Remove (added, true, false);
    }

    // The global reference keeps the Java object usable after its module is removed, when
    // module->javaObject may no longer be read.
    auto* moduleObject = e->NewGlobalRef (module->javaObject);
    // The loop is still running, so its services now meet a module that is gone.
    cabinet->Remove (module, true, false);
    pumpMessages (20);

    // Stops the loop through the kept reference, since the C++ module no longer exists in the
    // cabinet.
    e->CallVoidMethod (moduleObject, method (moduleObject, "stopServiceLoop", "()V"));
    JniLocalRef<jclass> type (e, e->GetObjectClass (moduleObject));
    auto field = e->GetFieldID (type.get(), "threadResult", "Ljava/lang/String;");
    // Messages are pumped during the wait, because a service in its last round may need the
    // message thread before the loop can end. The local reference is released on each poll.
    EXPECT_TRUE (pumpMessagesUntil ([&] { JniLocalRef<jobject> r (e, e->GetObjectField (moduleObject, field)); return r.get() != nullptr; }));
    e->DeleteGlobalRef (moduleObject);
    loadedModule = nullptr;
    EXPECT_EQ (takeException(), "");
}
