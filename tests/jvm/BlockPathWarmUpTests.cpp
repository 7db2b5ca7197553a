#include "jvm/support/PatchTest.h"

#include "core/BlockPathWarmUp.h"
#include "core/JavaHelpers.h"

// The warm-up before the first block runs a throwaway twin of the I/O panel: the instance's
// patch, its modules' state and what the panel publishes stay as they were.

namespace
{
class BlockPathWarmUpTest : public PatchTest
{
protected:
    /** A system property of the virtual machine; empty when unset. */
    juce::String javaProperty (const char* name)
    {
        auto* e = env();
        JniLocalRef<jclass> system (e, e->FindClass ("java/lang/System"));
        auto* get = e->GetStaticMethodID (system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        JniLocalRef<jstring> key (e, e->NewStringUTF (name));
        JniLocalRef<jstring> value (e, (jstring) e->CallStaticObjectMethod (system.get(), get, key.get()));
        EXPECT_EQ (takeException(), "");
        return javaStringToText (e, value.get());
    }
};
}

TEST_F (BlockPathWarmUpTest, TheFirstBlockAfterAWarmUpStartsThePatchWhereItStood)
{
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));

    io->PrepareExchange (256, true);
    EXPECT_GT (BlockPathWarmUp::run (*io, 256), 0);
    EXPECT_NE (javaProperty ("zephrin.iopanel-twin.blocks"), "") << "the twin ran";
    EXPECT_EQ (javaProperty ("zephrin.iopanel.blocks"), "") << "the instance's panel ran no block";

    const auto first = mix (256);
    ASSERT_TRUE (carriesHalfRamp (first));
    EXPECT_EQ (first[0], 0.005f) << "the source's ramp starts at its first sample";
    EXPECT_TRUE (carriesHalfRamp (mix (256)));
    EXPECT_EQ (javaProperty ("zephrin.iopanel.blocks"), "256,256");
}

TEST_F (BlockPathWarmUpTest, AnExchangeShorterThanTheBlocksWarmsNothing)
{
    io->PrepareExchange (128, false);
    EXPECT_EQ (BlockPathWarmUp::run (*io, 256), 0);
    EXPECT_EQ (javaProperty ("zephrin.iopanel-twin.blocks"), "");
}
