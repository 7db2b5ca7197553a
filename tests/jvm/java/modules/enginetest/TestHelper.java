package enginetest;

/** Loaded by the module class loader when a TestModule is made. */
public class TestHelper
{
    public int value = 7;
}
