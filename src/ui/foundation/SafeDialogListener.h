#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Told about the events of an in-window dialog frame or message box. Frames and boxes hold it
    by weak reference, so a listener deleted while they live counts as none. */
class SafeDialogListener
{
public:
    virtual ~SafeDialogListener()
    {
        masterReference.clear();
    }

    /** Only the width and height are used: the largest content size. */
    virtual juce::Rectangle<int> GetMaxSize()                { return { 0, 0, 32767, 32767 }; }

    /** Only the width and height are used: the smallest content size. */
    virtual juce::Rectangle<int> GetMinSize()                { return { 0, 0, 1, 1 }; }

    virtual bool CanResizeVertically()                       { return true; }
    virtual bool CanResizeHorizontally()                     { return true; }

    /** The content area the user dragged to, in the parent's coordinates; the listener resizes
        the content itself. */
    virtual void OnDialogUserResize (juce::Rectangle<int>)   {}

    /** True lets the frame close. */
    virtual bool OnDialogClose (juce::String)                { return true; }

    /** A message box's answer (Cancel 0, OK 1, No 2, Yes 3); true lets the box close. */
    virtual bool OnSafeMsgButtonClicked (juce::String, int)  { return true; }

    virtual void OnSafeDialogShow()                          {}

protected:
    /** A subclass whose teardown may reach a frame or box clears this first. */
    juce::WeakReference<SafeDialogListener>::Master masterReference;

private:
    friend class juce::WeakReference<SafeDialogListener>;
};
