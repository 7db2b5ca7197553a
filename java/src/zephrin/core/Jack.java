package zephrin.core;

/** A jack on a module panel. */
public class Jack extends ZephrinComponent
{
    /** The jack kinds; the native side uses the ordinal. An input and an output of one signal
        kind are partners. */
    public enum JackType
    {
        AUDIO_INPUT,
        AUDIO_OUTPUT,
        MIDI_INPUT,
        MIDI_OUTPUT,
        POLY_INPUT,
        POLY_OUTPUT
    }
}
