package widgettest;

/** A twin with one mouse callback, which throws. */
public class ThrowingMouseTwin
{
    public void OnLeftButtonDown (int x, int y, int flags)
    {
        throw new IllegalStateException ("mouse callback failed");
    }
}
