package zephrin.core;

/** An audio device that a module opens for its own input and output. */
public class ZephrinAudioDevice extends ZephrinComponent
{
    /** Called on the device's audio thread once per block: the inputs to read (null without
        inputs) and the outputs to fill (null without outputs), each sampleCount samples long.
        The buffers view the device's memory only during the call. */
    public void AudioDeviceCallback (java.nio.FloatBuffer[] inputs, java.nio.FloatBuffer[] outputs, int sampleCount)
    {
    }
}
