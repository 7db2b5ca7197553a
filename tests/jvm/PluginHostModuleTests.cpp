#include "jvm/support/PatchTest.h"

#include "media/ZephrinPluginHost.h"
#include "support/WindowManagerAtoms.h"

// A patched module that runs its input through a hosted plug-in of another maker: the source's
// ramp goes through the test gain plug-in (gain 0.5 at first) in the module's own audio block.

namespace
{
class PluginHostModule : private WindowManagerAtoms,
                         public PatchTest
{
protected:
    void setJavaProperty (const char* name, const juce::String& value)
    {
        JniLocalRef<jclass> system (e, e->FindClass ("java/lang/System"));
        auto* setProperty = e->GetStaticMethodID (system.get(), "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
        JniLocalRef<jstring> key (e, e->NewStringUTF (name));
        JniLocalRef<jstring> text (e, e->NewStringUTF (value.toRawUTF8()));
        JniLocalRef<jobject> previous (e, e->CallStaticObjectMethod (system.get(), setProperty, key.get(), text.get()));
        ASSERT_EQ (takeException(), "");
    }

    /** Source into a module hosting the plug-in at path, its output to the I/O panel's output 2 left. */
    JavaModule* patchThrough (const juce::String& path)
    {
        setJavaProperty ("zephrin.test.plugin", path);
        auto* source = load ("SourceModule");
        auto* hosting = load ("PluginHostModule");
        EXPECT_NE (connect (subJack (source, "Out"), subJack (hosting, "In")), nullptr);
        EXPECT_NE (connect (subJack (hosting, "Out"), subJack (io, "Output 2L")), nullptr);
        return hosting;
    }

    ZephrinPluginHost* hostOf (JavaModule* module)
    {
        for (auto* widget : module->ListedWidgets())
            if (auto* host = dynamic_cast<ZephrinPluginHost*> (widget))
                return host;

        return nullptr;
    }
};

TEST_F (PluginHostModule, TheGainPlugInHalvesTheSignalSampleForSampleAsVst3AndLv2)
{
    const juce::String gainVst3 = juce::String (ZEPHRIN_TEST_GAIN_VST3).upToFirstOccurrenceOf ("/Contents/", false, false);

    for (const auto& path : { gainVst3, juce::String (ZEPHRIN_TEST_GAIN_LV2) })
    {
        SCOPED_TRACE (path);
        auto* module = patchThrough (path);
        ASSERT_NE (module, nullptr);
        auto* host = hostOf (module);
        ASSERT_NE (host, nullptr);
        ASSERT_NE (host->plugin, nullptr);

        for (int block = 0; block < 4; ++block)
            EXPECT_TRUE (carriesHalfRamp (mix (128))) << "block " << block;

        EXPECT_TRUE (carriesHalfRamp (mix (480))) << "a block size of the module's own";
        EXPECT_EQ (host->blockSize, 480);

        // From Java, on the test thread: a quarter of the ramp is half of what half of it was.
        call (module->javaObject, "setGain", "(F)V", (jfloat) 0.25f);
        const auto quarter = mix (128);
        auto doubled = quarter;

        for (auto& sample : doubled)
            sample *= 2.0f;

        EXPECT_TRUE (carriesHalfRamp (doubled)) << "the gain set from Java";

        rack->DeleteAll (true);
        cabinet = rack->Add (-1, false);
    }

    EXPECT_EQ (takeException(), "");
}
}
