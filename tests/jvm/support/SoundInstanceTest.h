/*
 * Gives a panel test a sound manager and drives Java SoundTwin objects through their natives.
 * SetUp creates the manager once the base instance is up and lends it to objects; TearDown ends
 * the instance first and destroys the manager afterwards. A test gets a twin from makeSound, fills
 * it through a load helper, then reads, seeks or resamples. The helpers convert C++ data to Java
 * arrays or strings and call the twin by method name and JNI signature.
 */
#pragma once

#include "jvm/support/PanelWidgetTest.h"

#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"
#include "support/SoundFiles.h"
#include "support/SoundMessages.h"

#include <functional>
#include <memory>
#include <vector>

constexpr int soundWaitMs = 60000;

/** An instance with a sound manager and one panel; sounds are made by SoundTwin objects of the
    packed test classes, through the real natives. */
class SoundInstanceTest : public PanelWidgetTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base returns from the base alone; the macro returns from here
        // too, so no manager is put on an unfinished instance.
        ASSERT_NO_FATAL_FAILURE (PanelWidgetTest::SetUp());
        manager = std::make_unique<ZephSoundManager>();
        objects.soundManager = manager.get();
    }

    void TearDown() override
    {
        // As in the plug-in, the manager outlives the panels and the rack: their sounds leave it
        // as they go, and their views' thumbnails use its cache to the end.
        endInstance();
        module = nullptr;
        // objects borrows the manager, so its pointer is cleared before the manager is destroyed.
        objects.soundManager = nullptr;
        manager.reset();
        PanelWidgetTest::TearDown();
    }

    /** A new twin and its sound; the sound is null when the create native refused. */
    std::pair<jobject, ZephrinSound*> makeSound()
    {
        jclass type = nullptr;
        auto* twin = make ("widgettest.SoundTwin", type);
        const auto id = call<jlong> (twin, "create", "(JJ)J", address(), moduleID());
        // An id of 0 is not looked up; the twin is still returned, so a test can examine it after
        // a refusal.
        return { twin, id != 0 ? widgetOf<ZephrinSound> (id) : nullptr };
    }

    juce::File soundFile (const juce::String& name) const  { return home().getChildFile ("sounds").getChildFile (name); }

    jboolean loadFile (jobject twin, const juce::File& file)
    {
        JniLocalRef<jstring> path (e, e->NewStringUTF (file.getFullPathName().toRawUTF8()));
        return call<jboolean> (twin, "LoadFromFile", "(Ljava/lang/String;)Z", path.get());
    }

    jboolean loadBytes (jobject twin, const juce::MemoryBlock& bytes)
    {
        JniLocalRef<jbyteArray> array (e, e->NewByteArray ((jsize) bytes.getSize()));
        e->SetByteArrayRegion (array.get(), 0, (jsize) bytes.getSize(), static_cast<const jbyte*> (bytes.getData()));
        return call<jboolean> (twin, "LoadFromMemory", "([B)Z", array.get());
    }

    // Without a function the array holds zeros; with i * 0.5f and size 3 it holds 0, 0.5 and 1.
    JniLocalRef<jfloatArray> floats (int size, std::function<float (int)> value = {})
    {
        JniLocalRef<jfloatArray> array (e, e->NewFloatArray (size));
        std::vector<float> data ((size_t) size);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = value ? value (i) : 0.0f;

        e->SetFloatArrayRegion (array.get(), 0, size, data.data());
        return array;
    }

    std::vector<float> elements (jfloatArray array)
    {
        std::vector<float> data ((size_t) e->GetArrayLength (array));
        e->GetFloatArrayRegion (array, 0, (jsize) data.size(), data.data());
        return data;
    }

    jboolean loadSamples (jobject twin, jfloatArray left, jfloatArray right, int count, int rate)
    {
        // count is passed as given, not checked against the arrays' lengths, so a test can make
        // them disagree.
        return call<jboolean> (twin, "LoadAudioData", "([F[FII)Z", left, right, (jint) count, (jint) rate);
    }

    jint read (jobject twin, int count, jfloatArray left, jfloatArray right)
    {
        return call<jint> (twin, "ReadSamples", "(I[F[F)I", (jint) count, left, right);
    }

    jint numSamples (jobject twin)    { return call<jint> (twin, "NumSamples", "()I"); }
    jint offset (jobject twin)        { return call<jint> (twin, "CurrentOffset", "()I"); }
    void resample (jobject twin, bool on)  { call (twin, "SetResampling", "(Z)V", (jboolean) (on ? JNI_TRUE : JNI_FALSE)); }
    jboolean seek (jobject twin, int position)  { return call<jboolean> (twin, "SeekTo", "(I)Z", (jint) position); }

    int intField (jobject twin, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
        // The name must be that of an int instance field: otherwise GetFieldID answers null and
        // leaves an exception pending.
        return e->GetIntField (twin, e->GetFieldID (type.get(), name, "I"));
    }

    std::unique_ptr<ZephSoundManager> manager;
};
