/*
 * Painting and hit testing share the recorded left edges: paint lays the names out and stores
 * where each one starts, and the mouse handlers turn an x into an index through those stores. A
 * trail therefore answers the mouse by its last painted layout. Hovering picks the white name, and
 * a release broadcasts the click without saying which name it was.
 */
#include "store/CookieCrumb.h"

const juce::String CookieCrumb::kClickMessage { "cookie_crumb" };

CookieCrumb::CookieCrumb (const TCatItem& item)
{
    entries.ensureStorageAllocated (8);
    entries.add (item);
}

CookieCrumb::CookieCrumb (const CookieCrumb& other)
    : juce::Component(), juce::ActionBroadcaster(), entries (other.entries)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

CookieCrumb::CookieCrumb (const CookieCrumb& other, int k)
{
    // With three entries, a k of 5 becomes 2 and all three are copied; an empty trail gives -1 and
    // the loop adds nothing.
    k = juce::jmin (k, other.entries.size() - 1);

    for (int i = 0; i <= k; ++i)
        entries.add (other.entries.getReference (i));
}

CookieCrumb::~CookieCrumb()
{
    masterReference.clear();
}

int CookieCrumb::EntryAt (int x) const
{
    // Starts ascend, so the last match wins: with 0, 60 and 130, an x of 75 gives 1. A gap or ">"
    // counts as part of the name to its left.
    int hit = 0;

    for (int i = 0; i < startPositions.size(); ++i)
        if (startPositions[i] <= x)
            hit = i;

    return hit;
}

void CookieCrumb::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = EntryAt (e.x);

    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

void CookieCrumb::mouseEnter (const juce::MouseEvent& e)
{
    hoverIndex = EntryAt (e.x);
    repaint();
}

void CookieCrumb::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void CookieCrumb::mouseUp (const juce::MouseEvent&)
{
    // An empty trail still yields index 0 from EntryAt, so the size is tested too.
    if (hoverIndex >= 0 && hoverIndex < entries.size())
        sendActionMessage (kClickMessage);
}

void CookieCrumb::paint (juce::Graphics& g)
{
    startPositions.clearQuick();
    auto font = g.getCurrentFont().italicised();
    g.setFont (font);
    const int height = getHeight();
    const int separatorWidth = (int) std::ceil (font.getStringWidthFloat (">"));
    int x = 0;

    for (int i = 0; i < entries.size(); ++i)
    {
        // Names past the strip's end are not laid out, so a long trail costs little.
        if (i > 0 && x >= getWidth())
            break;

        const auto& name = entries.getReference (i).name;
        const int w = (int) std::ceil (font.getStringWidthFloat (name));
        g.setColour (i == hoverIndex ? juce::Colours::white : juce::Colours::yellow);
        g.drawFittedText (name, x, 0, w, height, juce::Justification::centredLeft, 1);
        startPositions.add (x);
        x += w + kGap;

        if (i < entries.size() - 1)
        {
            g.setColour (juce::Colours::white);
            g.drawText (">", x, 0, separatorWidth, height, juce::Justification::centredLeft, false);
            x += separatorWidth + kGap;
        }
    }
}
