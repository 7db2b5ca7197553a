package zephrin.core;

/** The waveform view of a sound. */
public class ZephrinSoundView extends ZephrinComponent
{
}
