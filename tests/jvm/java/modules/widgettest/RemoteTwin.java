package widgettest;

import zephrin.core.ZephrinRemoteControl;

/** A remote control as module code holds it: it counts its callbacks and calls its natives from
    Java threads of its own. */
public class RemoteTwin extends ZephrinRemoteControl
{
    public volatile int changed;
    public volatile int deleting;

    public void bindTo (long objects, long module, long nativeAddress)
    {
        zephrinObjects = objects;
        moduleID = module;
        nativePointer = nativeAddress;
    }

    @Override
    public void OnRemoteControlChanged()
    {
        ++changed;
    }

    @Override
    public void OnRemoteControlDeleting()
    {
        ++deleting;
    }

    public void nameOnJavaThread (String name) throws InterruptedException
    {
        Thread thread = new Thread (() -> SetRemoteControlDisplayName (name), "remote test");
        thread.start();
        thread.join();
    }

    /** Calls every remote native over and over from a new thread, ending with the given name; the
        thread is left running. */
    public Thread hammerOnJavaThread (int rounds, String lastName)
    {
        Thread thread = new Thread (() ->
        {
            for (int i = 0; i < rounds; ++i)
            {
                SetRemoteControlDisplayName ("name " + i);
                GetControlName();
                GetModuleName();
                IsLearned();
                GetRemoteControlledControl();
                Learn();
            }

            SetRemoteControlDisplayName (lastName);
        }, "remote hammer");
        thread.start();
        return thread;
    }
}
