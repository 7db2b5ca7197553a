package zephrin.core;

/** The waveform view of a sound: a sound shown on the module's panel. */
public class ZephrinSoundView extends ZephrinSound
{
}
