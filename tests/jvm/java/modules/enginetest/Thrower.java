package enginetest;

/** Methods that answer or throw, for the engine's calls into Java. */
public class Thrower
{
    /** Read by the look-up tests: one field of each kind. */
    public long counter;
    public static int instances;

    public boolean answer (int value)
    {
        return value > 0;
    }

    public void throwPlain()
    {
        fail();
    }

    private void fail()
    {
        throw new IllegalStateException ("plain");
    }

    public boolean throwInBoolean()
    {
        throw new IllegalArgumentException ("boolean");
    }

    public int throwInInt()
    {
        throw new IllegalArgumentException ("int");
    }

    public Object throwInObject()
    {
        throw new IllegalArgumentException ("object");
    }

    public Object echo (Object value)
    {
        return value;
    }

    public static void throwInStatic()
    {
        throw new IllegalArgumentException ("static");
    }

    /** a is caused by b, and b by a. */
    public void throwCyclic()
    {
        RuntimeException a = new RuntimeException ("a");
        RuntimeException b = new RuntimeException ("b", a);
        a.initCause (b);
        throw a;
    }

    public void throwDeep()
    {
        RuntimeException t = new RuntimeException ("level 0");

        for (int i = 1; i < 1000; ++i)
            t = new RuntimeException ("level " + i, t);

        throw t;
    }

    /** The cause has no stack trace, so neither it nor its own cause is reported. */
    public void throwWithTracelessCause()
    {
        throw new RuntimeException ("outer", new Traceless (new RuntimeException ("hidden")));
    }

    static class Traceless extends RuntimeException
    {
        Traceless (Throwable cause)
        {
            super ("traceless", cause);
        }

        @Override
        public StackTraceElement[] getStackTrace()
        {
            return null;
        }
    }
}
