/*
 * Opens one audio device, on JACK or ALSA, and hands its sample blocks to a Java object through
 * float views of the device's own memory. The static JNI functions, apart from the one that
 * creates the object, reach the device through a MediaCallGate Hold and pass on to the plain
 * methods. Initialize has to come first, then OpenDevices, which also makes the Java arrays for
 * the channels, then Start, after which the audio callback fills those arrays and calls Java for
 * each block it accepts. Opening again drops the earlier device first.
 */
#include "media/ZephrinAudioDevice.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinConstants.h"
#include "media/JackAudioDeviceType.h"
#include "media/MediaCallGate.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

namespace
{
// Bounds the channels asked for at opening, the counts the callback passes on and the size of its
// table of local references.
constexpr int maxChannels = 2;

using Hold = MediaCallGate::Hold<ZephrinAudioDevice>;

/** Channels 0 and 1, or channel 0 alone when the device has exactly one. */
juce::BigInteger channelsToOpen (int available)
{
    juce::BigInteger bits;
    // A device with 6 channels gives bits 0 and 1, one with a single channel gives bit 0. With 0
    // channels both bits are set too, so OpenDevices limits the count again by the channel names.
    bits.setRange (0, available == 1 ? 1 : maxChannels, true);
    return bits;
}

/** JACK's type when a server answers, else ALSA's. */
std::unique_ptr<juce::AudioIODeviceType> makeDeviceType()
{
    auto jack = std::make_unique<JackAudioDeviceType>();
    // A device type lists names only after a scan. One name in either direction is enough to
    // choose JACK.
    jack->scanForDevices();

    if (! jack->getDeviceNames (false).isEmpty() || ! jack->getDeviceNames (true).isEmpty())
        return jack;

    // The caller owns the pointer. It is null where the toolkit is built without ALSA; the device
    // type then stays null, the name lists are empty and opening fails.
    return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
}
}

//==============================================================================
ZephrinAudioDevice::ZephrinAudioDevice (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    // The shared pointer behind weak references is made on first request, so it is made here,
    // before the gate learns of the device.
    masterReference.getSharedPointer (this);
    MediaCallGate::Open (this);
}

ZephrinAudioDevice::~ZephrinAudioDevice()
{
    // The order matters: the gate closes before anything behind it goes, and the device stops
    // before the arrays its callback uses are deleted.
    MediaCallGate::Close (this);
    dropDevice();
    deviceType.reset();

    if (auto* env = JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr)
    {
        for (auto* global : { inputBufferArray, outputBufferArray, littleEndian })
            if (global != nullptr)
                env->DeleteGlobalRef (global);
    }

    inputBufferArray = outputBufferArray = littleEndian = nullptr;
}

// Looks up what the audio callback needs, so that no lookup happens while audio runs. If the
// buffer methods or the byte order are not found, the callback leaves its outputs silent.
void ZephrinAudioDevice::bindJava (JNIEnv* env, jobject object)
{
    if (auto bufferClass = JavaCallIds::findClass (env, JavaCalls::ByteBufferCalls::className))
    {
        const auto calls = JavaCallIds::idsOf<JavaCalls::ByteBufferCalls> (env, bufferClass.get());
        orderMethod = calls.order;
        asFloatBufferMethod = calls.asFloatBuffer;
    }

    // Has to be a global reference: the audio callback uses it long after this native call has
    // returned, and the destructor deletes it as one.
    littleEndian = JavaCallIds::littleEndianOrder (env);

    callbackMethod = JavaCallIds::idsOfObject<JavaCalls::AudioDeviceTwinMethods> (env, object).callbackMethod;
}

//==============================================================================
void ZephrinAudioDevice::dropDevice()
{
    opened = false;

    if (device == nullptr)
        return;

    // Stop, close, delete, in this order, so that no callback runs on a device being closed. Also
    // reached from a failed opening, where the device may not be open.
    if (device->isPlaying())
        device->stop();

    if (device->isOpen())
        device->close();

    device.reset();
}

void ZephrinAudioDevice::Initialize()
{
    // The choice between JACK and ALSA is kept once made: a JACK server that starts later is not
    // noticed by this object.
    if (deviceType == nullptr)
        deviceType = makeDeviceType();
}

juce::StringArray ZephrinAudioDevice::GetDeviceNames (bool inputs)
{
    if (deviceType == nullptr)
        return {};

    // Scans at each call, so devices plugged in since the last one are listed. OpenDevices then
    // works from this scan and makes its own only if there was none.
    deviceType->scanForDevices();
    devicesScanned = true;

    auto names = deviceType->getDeviceNames (inputs);
    names.sort (true);
    return names;
}

bool ZephrinAudioDevice::OpenDevices (const juce::String& inputName, const juce::String& outputName)
{
    if (deviceType == nullptr)
        return false;

    dropDevice();
    // Cleared once the old device is gone, so that its server's stop is not reported as the error
    // of this opening.
    serverStopped.store (false);

    if (! devicesScanned)
    {
        deviceType->scanForDevices();
        devicesScanned = true;
    }

    // The toolkit takes the output name first, the reverse of this method's own order.
    device.reset (deviceType->createDevice (outputName, inputName));

    if (device == nullptr)
    {
        lastError = "No audio device is named \"" + inputName + "\" or \"" + outputName + "\".";
        JavaEngine::Log ("ZephrinAudioDevice OpenDevices() Error: " + lastError);
        return false;
    }

    const auto inputs = channelsToOpen (device->getInputChannelNames().size());
    const auto outputs = channelsToOpen (device->getOutputChannelNames().size());

    LogAttributes();

    const int size = device->getDefaultBufferSize();
    lastError = device->open (inputs, outputs, deviceSampleRate, size);

    // Some device types (JACK) run at their own rate whatever is asked: modules count on 48000 Hz.
    if (lastError.isEmpty() && device->getCurrentSampleRate() != deviceSampleRate)
        lastError = "The device runs at " + juce::String ((int) device->getCurrentSampleRate()) + " Hz, not at "
                    + juce::String ((int) deviceSampleRate) + " Hz.";

    // Reached by a failed opening and by a wrong rate alike: a device at 44100 Hz did open, yet is
    // dropped here. The text outlives the device for GetLastError.
    if (lastError.isNotEmpty())
    {
        JavaEngine::Log ("ZephrinAudioDevice OpenDevices() Error: " + lastError);
        dropDevice();
        return false;
    }

    JavaEngine::Log ("ZephrinAudioDevice OpenDevices() Succeeded.");

    if (inputName.isNotEmpty())
        JavaEngine::Log ("- Input Device: " + inputName);

    if (outputName.isNotEmpty())
        JavaEngine::Log ("- Output Device: " + outputName);

    JavaEngine::Log ("- Shared Mode");
    JavaEngine::Log ("Requested buffer size of " + juce::String (size) + ", actual buffer size "
                     + juce::String (device->getCurrentBufferSizeSamples()));

    if (auto* env = JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr)
    {
        // Sized by the channels opened, which every callback brings.
        inputChannels = juce::jmin (inputs.countNumberOfSetBits(), device->getInputChannelNames().size());
        // The smaller of channels asked for and channels named: 2 of 6 gives 2, while a device
        // without outputs has 2 bits set but 0 names and gives 0, hence no array.
        outputChannels = juce::jmin (outputs.countNumberOfSetBits(), device->getOutputChannelNames().size());
        remakeBufferArray (env, inputBufferArray, inputChannels);
        remakeBufferArray (env, outputBufferArray, outputChannels);
    }

    // Set only after the arrays exist. Start refuses until then, so no callback sees them being
    // replaced.
    opened = true;
    return true;
}

void ZephrinAudioDevice::remakeBufferArray (JNIEnv* env, jobject& array, int length)
{
    if (array != nullptr)
        env->DeleteGlobalRef (array);

    array = nullptr;

    // A direction without channels keeps a null array, and the callback passes null to Java for
    // it.
    if (length < 1)
        return;

    auto floatBufferClass = JavaCallIds::findClass (env, "java/nio/FloatBuffer");

    if (! floatBufferClass)
        return;

    // The local reference ends with this native call; the global one lets the audio thread use the
    // array later.
    JniLocalRef<jobjectArray> local (env, env->NewObjectArray (length, floatBufferClass.get(), nullptr));
    array = local ? env->NewGlobalRef (local.get()) : nullptr;
}

// Unlike dropDevice, keeps the closed device object until the next OpenDevices or the destructor.
// Start and Stop refuse from here on.
void ZephrinAudioDevice::Close()
{
    if (device != nullptr)
    {
        if (device->isPlaying())
            device->stop();

        if (device->isOpen())
            device->close();
    }

    opened = false;
}

bool ZephrinAudioDevice::Start()
{
    // A device whose server stopped is closed and stays so.
    if (! opened || device == nullptr || ! device->isOpen())
        return false;

    // Gives no result, so true means only that the device was asked to start.
    device->start (this);
    return true;
}

bool ZephrinAudioDevice::Stop()
{
    if (! opened || device == nullptr || ! device->isPlaying())
        return false;

    // The device stays open, so Start can run it again without OpenDevices.
    device->stop();
    return true;
}

void ZephrinAudioDevice::audioDeviceError (const juce::String& message)
{
    if (message != JACK_SERVER_STOPPED_MESSAGE)
        return;

    // May come from a thread of the device, so it sets an atomic flag and leaves lastError, a
    // string that GetLastError may be reading, untouched.
    serverStopped.store (true);
    JavaEngine::Log ("ZephrinAudioDevice: " + message);
}

void ZephrinAudioDevice::LogAttributes()
{
    if (device == nullptr)
        return;

    JavaEngine::Log ("Available buffer sizes:");

    for (auto size : device->getAvailableBufferSizes())
        JavaEngine::Log (juce::String (size));

    JavaEngine::Log ("Available sample rates:");

    // Whole rates without decimals: 48000, not 48000.0.
    for (auto rate : device->getAvailableSampleRates())
        JavaEngine::Log (rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate));
}

//==============================================================================
void ZephrinAudioDevice::viewChannels (JNIEnv* env, float* const* channels, int count, int numSamples, jobject array, jobject* made)
{
    for (int j = 0; j < count; ++j)
    {
        // Wraps the device's memory without copying: 512 samples make a view of 2048 bytes. The
        // view is good only during this callback, so Java must not keep it.
        auto* bytes = env->NewDirectByteBuffer (channels[j], (jlong) numSamples * (jlong) sizeof (float));
        // Java byte buffers start out big-endian whatever the machine; without this step the
        // floats would be read with their bytes swapped.
        auto* ordered = bytes != nullptr ? env->CallObjectMethod (bytes, orderMethod, littleEndian) : nullptr;
        auto* floats = ordered != nullptr ? env->CallObjectMethod (ordered, asFloatBufferMethod) : nullptr;

        // JNI forbids most calls while an exception is pending, and storing the array element
        // comes next.
        if (env->ExceptionCheck())
            env->ExceptionClear();

        if (array != nullptr)
            env->SetObjectArrayElement (static_cast<jobjectArray> (array), j, floats);

        // Three slots per channel: channel 0 takes 0 to 2, channel 1 takes 3 to 5. The callback
        // deletes these references after the Java call.
        made[3 * j] = bytes;
        made[3 * j + 1] = ordered;
        made[3 * j + 2] = floats;
    }
}

void ZephrinAudioDevice::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                           int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // Silence unless Java writes something.
    for (int j = 0; j < numOutputs; ++j)
        if (outputs[j] != nullptr)
            juce::FloatVectorOperations::clear (outputs[j], numSamples);

    // Keeps the indices inside the table below. Outputs beyond the second were already silenced
    // above.
    numInputs = juce::jmin (numInputs, maxChannels);
    numOutputs = juce::jmin (numOutputs, maxChannels);

    // A block missing a channel (a port without a buffer) would leave Java a stale view of it.
    if ((numInputs == 0 && numOutputs == 0) || numInputs != inputChannels || numOutputs != outputChannels)
        return;

    auto* engine = JavaEngine::mEngine;
    auto* env = engine != nullptr ? engine->GetJNIEnv() : nullptr;

    if (env == nullptr || orderMethod == nullptr || asFloatBufferMethod == nullptr || littleEndian == nullptr)
        return;

    // Two directions of 3 references for 2 channels make 12 slots, inputs in 0 to 5 and outputs in
    // 6 to 11. Zeroed, so that unused slots are skipped when deleting.
    jobject made[2 * 3 * maxChannels] = {};
    // The Java side only reads the inputs; the byte buffer API wants writable memory.
    viewChannels (env, const_cast<float* const*> (inputs), numInputs, numSamples, inputBufferArray, made);
    viewChannels (env, outputs, numOutputs, numSamples, outputBufferArray, made + 3 * maxChannels);

    engine->Call (javaTwin, callbackMethod,
                  numInputs > 0 ? inputBufferArray : nullptr,
                  numOutputs > 0 ? outputBufferArray : nullptr,
                  (jint) numSamples);

    // An audio thread does not return to Java after each block, so local references left here
    // would pile up.
    for (auto* local : made)
        if (local != nullptr)
            env->DeleteLocalRef (local);
}

//==============================================================================
jobjectArray ZephrinAudioDevice::namesArray (JNIEnv* env, const juce::StringArray& names)
{
    auto stringClass = JavaCallIds::findClass (env, "java/lang/String");

    if (! stringClass)
        return nullptr;

    auto* array = env->NewObjectArray (names.size(), stringClass.get(), nullptr);

    for (int i = 0; array != nullptr && i < names.size(); ++i)
    {
        // Released at each turn, so a long list does not fill the table of local references.
        JniLocalRef<jstring> text (env, env->NewStringUTF (names[i].toRawUTF8()));
        env->SetObjectArrayElement (array, i, text.get());
    }

    return array;
}

jlong ZephrinAudioDevice::CreateAudioDeviceObject (JNIEnv* env, jobject object, jlong moduleID)
{
    ZephrinAudioDevice* made = nullptr;
    const auto id = WidgetNativeFrame::createUnseen (env, object, moduleID, made);

    // The constructor is not given the Java object, so the methods are bound here, once creation
    // has succeeded.
    if (id != 0 && made != nullptr)
        made->bindJava (env, object);

    return id;
}

void ZephrinAudioDevice::Initialize (JNIEnv* env, jobject object, jboolean, jboolean)
{
    if (const Hold device (env, object); device)
        device->Initialize();
}

jobjectArray ZephrinAudioDevice::GetInputDeviceNames (JNIEnv* env, jobject object)
{
    const Hold device (env, object);
    return device ? namesArray (env, device->GetDeviceNames (true)) : nullptr;
}

jobjectArray ZephrinAudioDevice::GetOutputDeviceNames (JNIEnv* env, jobject object)
{
    const Hold device (env, object);
    return device ? namesArray (env, device->GetDeviceNames (false)) : nullptr;
}

jboolean ZephrinAudioDevice::OpenDevices (JNIEnv* env, jobject object, jstring inputName, jstring outputName)
{
    const Hold device (env, object);

    if (! device)
        return JNI_FALSE;

    return device->OpenDevices (javaStringToText (env, inputName), javaStringToText (env, outputName)) ? JNI_TRUE : JNI_FALSE;
}

jint ZephrinAudioDevice::GetBufferSize (JNIEnv* env, jobject object)
{
    const Hold device (env, object);
    // The size the device really runs with, which may differ from the one requested; 0 without a
    // device.
    return device && device->device != nullptr ? device->device->getCurrentBufferSizeSamples() : 0;
}

void ZephrinAudioDevice::Close (JNIEnv* env, jobject object)
{
    if (const Hold device (env, object); device)
        device->Close();
}

jstring ZephrinAudioDevice::GetLastError (JNIEnv* env, jobject object)
{
    const Hold device (env, object);

    // Null means there is no device object, as opposed to an empty text for no error.
    if (! device)
        return nullptr;

    // A stopped server hides any earlier error until the next OpenDevices clears the flag.
    const auto& text = device->serverStopped.load() ? JACK_SERVER_STOPPED_MESSAGE : device->lastError;
    return env->NewStringUTF (text.toRawUTF8());
}

jboolean ZephrinAudioDevice::Start (JNIEnv* env, jobject object)
{
    const Hold device (env, object);
    return device && device->Start() ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinAudioDevice::Stop (JNIEnv* env, jobject object)
{
    const Hold device (env, object);
    return device && device->Stop() ? JNI_TRUE : JNI_FALSE;
}
