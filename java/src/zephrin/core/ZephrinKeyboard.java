package zephrin.core;

/** A playable on-screen keyboard. */
public class ZephrinKeyboard extends ZephrinComponent
{
    /** Called by the native keyboard with each note the user plays. */
    public void OnNoteOn (int note) {}

    /** Called by the native keyboard with each note the user releases. */
    public void OnNoteOff (int note) {}
}
