package widgettest;

import java.nio.FloatBuffer;

import zephrin.core.ZephrinAudioDevice;

/** A module's audio device: writes a ramp into every output and notes what each call brought. */
public class DeviceTwin extends ZephrinAudioDevice
{
    public volatile int calls;
    public volatile int lastInputs = -1;     // -1: null
    public volatile int lastOutputs = -1;
    public volatile int lastSampleCount;
    public volatile String callbackThread = "";
    private int rampPosition;

    public long create (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateAudioDeviceObject (module);
    }

    /** The ramp's sample at position i: steps of 1/1000 from 0 to 0.999, again and again. */
    public static float ramp (int i)
    {
        return (i % 1000) / 1000.0f;
    }

    @Override
    public void AudioDeviceCallback (FloatBuffer[] inputs, FloatBuffer[] outputs, int sampleCount)
    {
        lastInputs = inputs == null ? -1 : inputs.length;
        lastOutputs = outputs == null ? -1 : outputs.length;
        lastSampleCount = sampleCount;
        callbackThread = Thread.currentThread().getName();

        for (int i = 0; i < sampleCount; ++i)
        {
            float value = ramp (rampPosition + i);

            if (outputs != null)
                for (FloatBuffer output : outputs)
                    output.put (i, value);
        }

        rampPosition += sampleCount;
        ++calls;
    }

    public String callbackThreadName()  { return callbackThread; }

    public String[] inputNames()   { return GetInputDeviceNames(); }
    public String[] outputNames()  { return GetOutputDeviceNames(); }
}
