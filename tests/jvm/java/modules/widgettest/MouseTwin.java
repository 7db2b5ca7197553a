package widgettest;

/** A twin that records each mouse callback it receives as one line. */
public class MouseTwin
{
    private static final StringBuilder log = new StringBuilder();

    public static synchronized String takeLog()
    {
        String text = log.toString().trim();
        log.setLength (0);
        return text;
    }

    static synchronized void record (String line)
    {
        log.append (line).append ('\n');
    }

    public void OnMouseMove (int x, int y, int flags)              { record ("OnMouseMove " + x + " " + y + " " + flags); }
    public void OnMouseLeave (int flags)                           { record ("OnMouseLeave " + flags); }
    public void OnLeftButtonDown (int x, int y, int flags)         { record ("OnLeftButtonDown " + x + " " + y + " " + flags); }
    public void OnLeftButtonUp (int x, int y, int flags)           { record ("OnLeftButtonUp " + x + " " + y + " " + flags); }
    public void OnRightButtonDown (int x, int y, int flags)        { record ("OnRightButtonDown " + x + " " + y + " " + flags); }
    public void OnRightButtonUp (int x, int y, int flags)          { record ("OnRightButtonUp " + x + " " + y + " " + flags); }
    public void OnLeftButtonDoubleClick (int x, int y, int flags)  { record ("OnLeftButtonDoubleClick " + x + " " + y + " " + flags); }
}
