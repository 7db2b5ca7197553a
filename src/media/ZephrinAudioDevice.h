#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jni.h>

#include <atomic>
#include <memory>

/** A hardware audio device that a module drives itself, apart from the host's audio path: the
    module lists the devices, opens an input and an output device at 48000 Hz, and receives one
    call per device block on the device's thread, with float buffers over the device's memory.

    On this system the device type is JACK's when a JACK server answers, else ALSA's. */
class ZephrinAudioDevice : public ZephrinComponent,
                           public juce::AudioIODeviceCallback
{
public:
    explicit ZephrinAudioDevice (ZephrinObjects* objects);

    /** Waits for natives still running on it, stops and closes the device. */
    ~ZephrinAudioDevice() override;

    // The device's audio thread: hands one block to the Java twin.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override  {}
    void audioDeviceStopped() override                           {}

    /** A device whose JACK server stopped says so before it stops: the module reads it as the
        last error, and its Start answers false until the device is opened again. */
    void audioDeviceError (const juce::String& message) override;

    /** Makes the device type when there is none yet. */
    void Initialize();

    /** The names of the input or output devices, sorted without regard to case; scans anew. */
    juce::StringArray GetDeviceNames (bool inputs);

    /** Opens an input and an output device by name (empty: none that way); true when opened. */
    bool OpenDevices (const juce::String& inputName, const juce::String& outputName);

    /** Stops and closes the device; the device object stays. */
    void Close();

    bool Start();
    bool Stop();

    /** Logs the buffer sizes and sample rates that the device offers. */
    void LogAttributes();

    //==============================================================================
    // The audio-device natives; the calling Java thread, without the message-manager lock.

    static jlong CreateAudioDeviceObject (JNIEnv* env, jobject object, jlong moduleID);
    static void Initialize (JNIEnv* env, jobject object, jboolean wantsInputs, jboolean wantsOutputs);
    static jobjectArray GetInputDeviceNames (JNIEnv* env, jobject object);
    static jobjectArray GetOutputDeviceNames (JNIEnv* env, jobject object);
    static jboolean OpenDevices (JNIEnv* env, jobject object, jstring inputName, jstring outputName);
    static jint GetBufferSize (JNIEnv* env, jobject object);
    static void Close (JNIEnv* env, jobject object);
    static jstring GetLastError (JNIEnv* env, jobject object);
    static jboolean Start (JNIEnv* env, jobject object);
    static jboolean Stop (JNIEnv* env, jobject object);

    static constexpr double deviceSampleRate = 48000.0;

    //==============================================================================
    juce::String lastError;
    std::unique_ptr<juce::AudioIODeviceType> deviceType;
    std::unique_ptr<juce::AudioIODevice> device;
    bool opened = false;
    jmethodID callbackMethod = nullptr;
    bool devicesScanned = false;
    jmethodID orderMethod = nullptr;
    jmethodID asFloatBufferMethod = nullptr;
    jobject littleEndian = nullptr;
    jobject inputBufferArray = nullptr;
    jobject outputBufferArray = nullptr;
    int inputChannels = 0, outputChannels = 0;
    /** Set on the message thread by the device's notice, read by the natives. */
    std::atomic<bool> serverStopped { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinAudioDevice)

private:
    /** Stops, closes and deletes the device when there is one. */
    void dropDevice();
    /** Replaces a global reference by a new FloatBuffer array of that length (none for 0). */
    void remakeBufferArray (JNIEnv* env, jobject& array, int length);
    /** Views each channel as a FloatBuffer in the array; the local references go to made. */
    void viewChannels (JNIEnv* env, float* const* channels, int count, int numSamples, jobject array, jobject* made);
    void bindJava (JNIEnv* env, jobject object);

    static jobjectArray namesArray (JNIEnv* env, const juce::StringArray& names);

    JUCE_DECLARE_NON_COPYABLE (ZephrinAudioDevice)
};
