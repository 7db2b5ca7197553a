/*
 * Edits buses through the rack's bus manager and reads them back from two sides: the C++ record,
 * and the Java twins' field and method by JNI. SetUp must succeed first, as it supplies the
 * manager pointer.
 */
#include "jvm/support/BusTest.h"

#include "core/JavaHelpers.h"

void BusTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
    buses = rack->busManager.get();
    ASSERT_NE (buses, nullptr);
}

BusTest::Info BusTest::record (int channel, const juce::String& name, juce::uint32 colour)
{
    Info info;
    info.channel = channel;
    info.name = name;
    info.color = juce::Colour (colour);
    return info;
}

bool BusTest::addBus (int type, int channel, const juce::String& name, juce::uint32 colour, bool undoable)
{
    auto info = record (channel, name, colour);
    return buses->EditBus (type, channel, info, undoable);
}

BusTest::Info BusTest::busInfo (int type, int channel)
{
    Info info;
    // A marker: if GetBusInfo leaves info untouched, the caller sees channel -99.
    info.channel = -99;
    buses->GetBusInfo (type, channel, info);
    return info;
}

int BusTest::javaHighest (int type)
{
    JniLocalRef<jclass> twinClass (e, e->GetObjectClass (objects.javaZephrinObjects));
    auto* fieldId = e->GetFieldID (twinClass.get(), "highestBusChannel", "[I");
    EXPECT_NE (fieldId, nullptr);
    // A failed GetFieldID leaves a Java error pending, so it is collected before any further JNI
    // call.
    EXPECT_EQ (takeException(), "");

    if (fieldId == nullptr)
        return -99;

    JniLocalRef<jintArray> channels (e, static_cast<jintArray> (e->GetObjectField (objects.javaZephrinObjects, fieldId)));
    // type indexes these three values unchecked, so it must be 0, 1 or 2.
    jint values[3] = {};
    e->GetIntArrayRegion (channels.get(), 0, 3, values);
    return values[type];
}

int BusTest::javaChannel (ZephrinMultiJack* jack)
{
    JniLocalRef<jclass> twinClass (e, e->GetObjectClass (jack->javaTwin));
    auto* method = e->GetMethodID (twinClass.get(), "GetBusChannel", "()I");
    // -99 means the method was not found, which keeps it apart from Java's own -1.
    const auto value = method != nullptr ? e->CallIntMethod (jack->javaTwin, method) : -99;
    EXPECT_EQ (takeException(), "");
    return value;
}
