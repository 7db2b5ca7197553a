#include "jvm/support/EngineInstanceTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinAnalogVUMeter.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinEllipse.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinLine.h"
#include "widgets/ZephrinRectangle.h"
#include "widgets/ZephrinVUMeter.h"

#include <thread>

namespace
{
/** An instance with the real natives object and one panel; the display widgets are made by Java
    twins of the packed test classes in widgettest. */
class DisplayWidgetNatives : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());
        module = &addPanel();
    }

    bool handsOverTestClasses() const override  { return true; }

    jlong moduleID() const    { return (jlong) module->zephrinID; }

    jobject make (const char* className, jclass& type)
    {
        type = loadTestClass (className);
        EXPECT_NE (type, nullptr) << className;
        return type != nullptr ? newObject (type) : nullptr;
    }

    template <typename Result = void, typename... Args>
    Result call (jobject object, const char* name, const char* signature, Args... args)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (object));
        auto* method = e->GetMethodID (type.get(), name, signature);
        EXPECT_NE (method, nullptr) << name;

        if constexpr (std::is_same_v<Result, jlong>)
        {
            const auto result = e->CallLongMethod (object, method, args...);
            EXPECT_EQ (takeException(), "") << name;
            return result;
        }
        else if constexpr (std::is_same_v<Result, juce::String>)
        {
            JniLocalRef<jstring> text (e, (jstring) e->CallObjectMethod (object, method, args...));
            EXPECT_EQ (takeException(), "") << name;
            return javaStringToText (e, text.get());
        }
        else
        {
            e->CallVoidMethod (object, method, args...);
            EXPECT_EQ (takeException(), "") << name;
        }
    }

    template <typename W>
    W* widgetOf (jlong id)
    {
        for (auto& ref : module->components)
            if (auto* widget = ref.get(); widget != nullptr && widget->zephrinID == (unsigned int) id)
                return dynamic_cast<W*> (widget);

        return nullptr;
    }

    /** A label made by a LabelTwin with that initial text. */
    std::pair<jobject, ZephrinLabel*> makeLabel (const char* text)
    {
        jclass type = nullptr;
        auto* twin = make ("widgettest.LabelTwin", type);
        JniLocalRef<jstring> name (e, e->NewStringUTF ("title"));
        call (twin, "bindTo", "(JJLjava/lang/String;)V", address(), moduleID(), name.get());
        JniLocalRef<jstring> initial (e, text != nullptr ? e->NewStringUTF (text) : nullptr);
        const auto id = call<jlong> (twin, "create", "(Ljava/lang/String;)J", initial.get());
        return { twin, widgetOf<ZephrinLabel> (id) };
    }

    juce::String reported (jobject labelTwin)  { return call<juce::String> (labelTwin, "reportedTexts", "()Ljava/lang/String;"); }

    Module* module = nullptr;
};
}

//==============================================================================
TEST_F (DisplayWidgetNatives, EveryCreateReturnsAnIdAndBuildsItsWidget)
{
    struct Case
    {
        const char* className;
        const char* signature;
        bool (*isRightKind) (ZephrinComponent*);
    };

    const Case cases[] = {
        { "widgettest.Twins$Meter", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinVUMeter*> (w) != nullptr; } },
        { "widgettest.Twins$Needle", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinAnalogVUMeter*> (w) != nullptr; } },
        { "widgettest.Twins$Led", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLED*> (w) != nullptr; } },
        { "widgettest.Twins$Rectangle", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinRectangle*> (w) != nullptr; } },
        { "widgettest.Twins$Ellipse", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinEllipse*> (w) != nullptr; } },
        { "widgettest.LineTwin", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLine*> (w) != nullptr; } },
        { "widgettest.LineTwin$Plain", "(JJ)J", [] (ZephrinComponent* w) { return dynamic_cast<ZephrinLine*> (w) != nullptr; } },
    };

    jlong previous = moduleID();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.className);
        jclass type = nullptr;
        auto* twin = make (c.className, type);
        ASSERT_NE (twin, nullptr);
        const auto id = call<jlong> (twin, "create", c.signature, address(), moduleID());
        EXPECT_GT (id, previous);
        previous = id;

        ZephrinComponent* widget = nullptr;

        for (auto& ref : module->components)
            if (ref != nullptr && ref->zephrinID == (unsigned int) id)
                widget = ref.get();

        ASSERT_NE (widget, nullptr);
        EXPECT_TRUE (c.isRightKind (widget));
        EXPECT_TRUE (widget->wrappedComponent->isVisible());
    }

    jclass type = nullptr;
    auto* counter = make ("widgettest.Twins$Counter", type);
    const auto id = call<jlong> (counter, "create", "(JJI)J", address(), moduleID(), (jint) 4);
    ASSERT_NE (widgetOf<ZephrinDigitalCounter> (id), nullptr);
    EXPECT_EQ (widgetOf<ZephrinDigitalCounter> (id)->digitCount, 4);

    auto [labelTwin, label] = makeLabel (nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "") << "a null text is the empty text";
    EXPECT_NE (label->setTextMethod, nullptr);

    EXPECT_EQ (call<jlong> (counter, "create", "(JJI)J", address(), moduleID() + 1000, (jint) 4), 0) << "no such module";
}

TEST_F (DisplayWidgetNatives, ALabelTextFromAJavaThreadShowsAfterItsClosureAndReachesJava)
{
    auto [twin, label] = makeLabel ("first");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (reported (twin), "") << "the initial text is set without notification";

    JniLocalRef<jstring> text (e, e->NewStringUTF ("Cutoff \xc3\xa9"));
    call (twin, "textOnJavaThread", "(Ljava/lang/String;)V", text.get());
    EXPECT_EQ (label->getText(), "first") << "not before the message thread ran the closure";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return label->getText() != "first"; }));
    EXPECT_EQ (label->getText(), juce::String (juce::CharPointer_UTF8 ("Cutoff \xc3\xa9")));
    EXPECT_EQ (reported (twin), juce::String (juce::CharPointer_UTF8 ("Cutoff \xc3\xa9|false")));
}

TEST_F (DisplayWidgetNatives, SilentTextsCallNoJavaAndOnlyTheLastOfThreeQueuedTextsIsReported)
{
    auto [twin, label] = makeLabel ("start");
    ASSERT_NE (label, nullptr);

    label->SetZeText ("silent", true);
    EXPECT_EQ (reported (twin), "");

    label->SetZeText ("heard", false);
    EXPECT_EQ (reported (twin), "heard|false");

    std::thread other ([label = label]
    {
        for (auto* text : { "one", "two", "three" })
            label->SetZeText (text, true);
    });
    other.join();

    common->updateQueue->timerCallback();
    EXPECT_EQ (label->getText(), "three");
    EXPECT_EQ (reported (twin), "heard|false\nthree|false");

    rack->bModalDialogShowing = true;
    label->SetZeText ("while a file dialog is open", false);
    rack->bModalDialogShowing = false;
    EXPECT_EQ (reported (twin), "heard|false\nthree|false") << "no Java while a module's file dialog shows";
}

TEST_F (DisplayWidgetNatives, LabelNativesConvertEnumsFontsAndColours)
{
    auto [twin, label] = makeLabel ("x");
    ASSERT_NE (label, nullptr);

    call (twin, "justify", "(I)V", (jint) 13);
    EXPECT_EQ (label->getJustificationType().getFlags(), 10);

    JniLocalRef<jstring> face (e, e->NewStringUTF ("trebuchet ms"));
    call (twin, "fontOnJavaThread", "(Ljava/lang/String;IZZ)V", face.get(), (jint) 12, (jboolean) JNI_TRUE, (jboolean) JNI_FALSE);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return label->getFont().getTypefaceName() == "Trebuchet"; }));
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_EQ (label->getFont().getHeight(), 12.0f);

    call (twin, "SetTextColor", "(IIII)V", (jint) 256, (jint) 20, (jint) 30, (jint) 255);
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xff00141eu) << "channels modulo 256";
}

TEST_F (DisplayWidgetNatives, LineBoundsReachJavaThroughItsCallbackAndAMissingCallbackLeavesNothingPending)
{
    jclass type = nullptr;
    auto* twin = make ("widgettest.LineTwin", type);
    const auto id = call<jlong> (twin, "create", "(JJ)J", address(), moduleID());
    auto* line = widgetOf<ZephrinLine> (id);
    ASSERT_NE (line, nullptr);

    call (twin, "shape", "(IIIIFZFF)V", (jint) 10, (jint) 20, (jint) 50, (jint) 20, (jfloat) 2.0f, (jboolean) JNI_FALSE, (jfloat) 0.0f, (jfloat) 0.0f);
    EXPECT_EQ (line->getBounds(), juce::Rectangle<int> (9, 19, 42, 2));
    auto rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles[rectangles.size() - 1], "9,19,42,2");

    const auto before = rectangles.size();
    call (twin, "SetArrowLengthNative", "(F)V", (jfloat) 20.0f);
    rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles.size(), before) << "the arrow length moves nothing";

    call (twin, "shapeOnJavaThread", "(IIIIF)V", (jint) 0, (jint) 0, (jint) 100, (jint) 0, (jfloat) 5.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return line->getBounds() == juce::Rectangle<int> (-2, -2, 105, 5); }));
    rectangles = juce::StringArray::fromLines (call<juce::String> (twin, "reportedRectangles", "()Ljava/lang/String;"));
    EXPECT_EQ (rectangles[rectangles.size() - 1], "-2,-2,105,5") << "reported on the message thread";

    auto* plain = make ("widgettest.LineTwin$Plain", type);
    const auto plainID = call<jlong> (plain, "create", "(JJ)J", address(), moduleID());
    EXPECT_FALSE (e->ExceptionCheck()) << "the failed look-up left nothing pending";
    auto* plainLine = widgetOf<ZephrinLine> (plainID);
    ASSERT_NE (plainLine, nullptr);
    EXPECT_EQ (plainLine->setRectangleMethod, nullptr);
    call (plain, "move", "(IIII)V", (jint) 30, (jint) 30, (jint) 30, (jint) 60);
    EXPECT_EQ (plainLine->getBounds(), juce::Rectangle<int> (29, 29, 2, 32));
}

TEST_F (DisplayWidgetNatives, MetersLedsCountersAndShapesFollowTheirTwins)
{
    jclass type = nullptr;
    auto* meterTwin = make ("widgettest.Twins$Meter", type);
    auto* meter = widgetOf<ZephrinVUMeter> (call<jlong> (meterTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (meter, nullptr);
    meter->stopTimer();
    JniLocalRef<jdoubleArray> levels (e, e->NewDoubleArray (3));
    const jdouble values[] { 0.1, 0.9, 0.5 };
    e->SetDoubleArrayRegion (levels.get(), 0, 3, values);
    call (meterTwin, "levelsOnJavaThread", "([D)V", levels.get());
    EXPECT_EQ (meter->smoothing.target, 0.0f) << "queued until the drain";
    common->updateQueue->timerCallback();
    EXPECT_EQ (meter->smoothing.target, 0.5f) << "only the newest level";

    auto* ledTwin = make ("widgettest.Twins$Led", type);
    auto* led = widgetOf<ZephrinLED> (call<jlong> (ledTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (led, nullptr);
    call (ledTwin, "blinkOnJavaThread", "(II)V", (jint) 500, (jint) 100);
    EXPECT_EQ (led->value, 0.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return led->period == 500; }));
    EXPECT_TRUE (led->isTimerRunning (ZephrinLED::blinkTimer));
    call (ledTwin, "stop", "()V");
    EXPECT_EQ (led->value, 0.0);
    EXPECT_FALSE (led->isTimerRunning (ZephrinLED::blinkTimer));

    auto* counterTwin = make ("widgettest.Twins$Counter", type);
    auto* counter = widgetOf<ZephrinDigitalCounter> (call<jlong> (counterTwin, "create", "(JJI)J", address(), moduleID(), (jint) 0));
    ASSERT_NE (counter, nullptr);
    EXPECT_EQ (counter->digitCount, 1) << "zero digits become one";
    call (counterTwin, "segmentsOnJavaThread", "(II)V", (jint) 5, (jint) 0x7f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter->barStates[0] == 0x7f; }));
    call (counterTwin, "justify", "(I)V", (jint) 14);
    EXPECT_EQ (counter->justification, 17);

    auto* rectTwin = make ("widgettest.Twins$Rectangle", type);
    auto* rect = widgetOf<ZephrinRectangle> (call<jlong> (rectTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (rect, nullptr);
    EXPECT_FALSE (rect->isMouseOverOrDragging());
    call (rectTwin, "style", "(II)V", (jint) 3, (jint) 6);
    EXPECT_EQ (rect->fillColour, 0xff2c141eu);
    EXPECT_EQ (rect->borderColour, 0x04010203u);
    EXPECT_EQ (rect->borderSize, 3);
    EXPECT_EQ (rect->cornerSize, 6);

    auto* ellipseTwin = make ("widgettest.Twins$Ellipse", type);
    auto* ellipse = widgetOf<ZephrinEllipse> (call<jlong> (ellipseTwin, "create", "(JJ)J", address(), moduleID()));
    ASSERT_NE (ellipse, nullptr);
    call (ellipseTwin, "style", "(I)V", (jint) 2);
    EXPECT_EQ (ellipse->fillColour, 0x280a141eu);
    EXPECT_EQ (ellipse->borderColour, 0x50323c46u);
    EXPECT_EQ (ellipse->borderSize, 2);
}
