package zephrintest;

import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinLED;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinRemoteControl;

/** A module with two remote controls, a light that other modules' remote controls can learn, and
    the twin of a value control that the native side supplies. It logs what its remote controls
    hear and the values typed into its control. */
public class RemoteModule extends ZephrinModule
{
    public static final StringBuilder log = new StringBuilder();

    public Remote first;
    public Remote second;
    public Light light;
    public Control level;
    public double levelValue = 0.5;

    public RemoteModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 3.0;
    }

    public static synchronized String takeLog()
    {
        String text = log.toString();
        log.setLength (0);
        return text;
    }

    static synchronized void note (String text)
    {
        log.append (text).append (';');
    }

    public void Initialize()
    {
        light = new Light (zephrinObjects, moduleID);
        first = new Remote (zephrinObjects, moduleID, "remoteA", "Sweep");
        second = new Remote (zephrinObjects, moduleID, "remoteB", "Depth");
        level = new Control (zephrinObjects, moduleID);
    }

    public String GetTooltipText (ZephrinComponent component)
    {
        return component == level ? String.format (java.util.Locale.ROOT, "%.2f units", levelValue) : "";
    }

    public void EditComponentValue (ZephrinComponent component, double value, String text)
    {
        note ("EditComponentValue " + (component == level ? "level" : "other") + " " + value + " " + text);

        if (component == level)
        {
            levelValue = value;
            level.UpdateGUIValue (value);
        }
    }

    /** The learnable light. */
    public static class Light extends ZephrinLED
    {
        Light (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = "light";
            displayName = "Light";
            CreateLEDGUIObject (module);
            _SetSize (40, 30);
            _SetPosition (20, 40);
        }
    }

    /** The twin of the value control. */
    public static class Control extends ZephrinComponent
    {
        Control (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = "level";
            displayName = "Level";
        }
    }

    /** A remote control that logs its callbacks and calls its natives from threads of its own. */
    public static class Remote extends ZephrinRemoteControl
    {
        public volatile int changed;
        public volatile int deleting;
        public final long id;

        Remote (long objects, long module, String name, String shown)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = shown;
            id = CreateRemoteControl (module);
        }

        @Override
        public void OnRemoteControlChanged()
        {
            ++changed;
            note (componentName + " changed");
        }

        @Override
        public void OnRemoteControlDeleting()
        {
            ++deleting;
            note (componentName + " deleting");
        }

        /** The answers of the getters called by startGetters, joined by '|'; null until then. */
        public volatile String getterAnswers;

        /** Calls each getter once from a new thread, which is returned running. */
        public Thread startGetters()
        {
            getterAnswers = null;
            Thread thread = new Thread (() ->
                getterAnswers = GetControlName() + "|" + GetModuleName() + "|" + IsLearned() + "|" + GetRemoteControlledControl(),
                "remote getters");
            thread.start();
            return thread;
        }

        /** Calls every remote native over and over from a new thread, ending with the given
            name; the thread is left running. */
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
}
