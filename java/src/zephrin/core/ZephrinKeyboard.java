package zephrin.core;

/** A playable on-screen keyboard. */
public class ZephrinKeyboard extends ZephrinComponent
{
}
