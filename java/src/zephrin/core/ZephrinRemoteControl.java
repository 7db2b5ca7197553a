package zephrin.core;

/** A control that takes over another module's control once it has learned it. */
public class ZephrinRemoteControl extends ZephrinComponent
{
}
