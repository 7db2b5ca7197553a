#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows popup menus, blocking alerts and file choosers. Everything that shows one goes through the current
    presenter, so tests can answer without a window: production uses JUCE's own, a test installs
    a scripted one with ScopedMenuPresenter. */
class MenuPresenter
{
public:
    virtual ~MenuPresenter() = default;

    /** Shows the menu synchronously; the chosen item's result id, or 0 when dismissed. */
    virtual int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;

    /** Shows a message with one button and returns when it is closed. */
    virtual void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) = 0;

    /** The short alert of a refused gesture. JUCE's own writes a bell to the host's standard output
        on this platform, so the default makes no sound; tests count the calls. */
    virtual void playAlertSound() {}

    /** Runs the system's file dialog modally for opening one file; the chosen file, or a default
        File when cancelled. */
    virtual juce::File chooseFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns);

    /** The same for saving one file; the file need not exist. */
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& initial, const juce::String& patterns);

    /** Runs the system's folder dialog modally; the chosen folder, or a default File when cancelled. */
    virtual juce::File chooseFolder (const juce::String& title, const juce::File& initial);

    /** The presenter in use: the installed one, or JUCE's. */
    static MenuPresenter& get();

    /** Installs a presenter (null restores JUCE's); the caller keeps ownership. */
    static void install (MenuPresenter* presenter);
};

/** Installs a presenter for its lifetime and restores the previous one afterwards. */
class ScopedMenuPresenter
{
public:
    explicit ScopedMenuPresenter (MenuPresenter& presenter);
    ~ScopedMenuPresenter();

private:
    MenuPresenter* mPrevious;

    JUCE_DECLARE_NON_COPYABLE (ScopedMenuPresenter)
};
