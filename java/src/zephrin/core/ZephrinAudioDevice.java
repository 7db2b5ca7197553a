package zephrin.core;

/** An audio device that a module opens for its own input and output. */
public class ZephrinAudioDevice extends ZephrinComponent
{
}
