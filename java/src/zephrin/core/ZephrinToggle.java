package zephrin.core;

/** A button that stays on or off, optionally in a radio group. */
public class ZephrinToggle extends ZephrinButton
{
}
