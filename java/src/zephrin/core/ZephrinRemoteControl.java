package zephrin.core;

/** A control that takes over another module's control once it has learned it. */
public class ZephrinRemoteControl extends ZephrinComponent
{
    /** Called when the remote control was bound, found again, or when its learn mode ended. */
    public void OnRemoteControlChanged()
    {
    }

    /** Called when the bound control is deleted; the remote control looks for it again. */
    public void OnRemoteControlDeleting()
    {
    }
}
