#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The trail across the top of a product page: the products the user passed through, the first
    where the path began and the last the one shown, drawn as names joined by ">". A click on a
    name broadcasts "cookie_crumb"; the page reads the hover index to find which. Message thread. */
class CookieCrumb : public juce::Component,
                    public juce::ActionBroadcaster
{
public:
    /** A trail of the one product. */
    explicit CookieCrumb (const TCatItem& item);

    /** A copy of every entry, with the pointing-hand cursor: the trail a page shows. */
    CookieCrumb (const CookieCrumb& other);

    /** The entries 0 to k of other (k held to its last entry; empty for k below 0). */
    CookieCrumb (const CookieCrumb& other, int k);

    ~CookieCrumb() override;

    /** The entry that a point at x (component coordinates) is over: the last one starting at or
        left of x, else 0. */
    int EntryAt (int x) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    juce::Array<TCatItem> entries;
    /** Where each entry started when last painted. */
    juce::Array<int> startPositions;
    /** The entry under the mouse, -1 when none. */
    int hoverIndex = -1;

    static constexpr int kGap = 2;
    static const juce::String kClickMessage;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CookieCrumb)
    CookieCrumb& operator= (const CookieCrumb&) = delete;
    JUCE_LEAK_DETECTOR (CookieCrumb)
};
