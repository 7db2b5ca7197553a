/*
 * Routes menus, alerts and file dialogs through one shared presenter pointer. While it is null,
 * get falls back to a JUCE presenter built on first use; install only replaces the pointer. The
 * file dialogs are defaults of the base class, so a presenter that does not override them opens
 * JUCE's choosers.
 */
#include "ui/foundation/MenuPresenter.h"

#include <atomic>

namespace
{
class JuceMenuPresenter : public MenuPresenter
{
public:
    int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // Showing needs a menu of its own; the caller's stays untouched.
        auto shown = menu;
        return shown.showMenu (options);
    }

    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBox (icon, title, message);
    }
};

std::atomic<MenuPresenter*> installedPresenter { nullptr };

MenuPresenter* currentOrNull()
{
    return installedPresenter.load();
}
}

juce::File MenuPresenter::chooseFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns)
{
    juce::FileChooser chooser (title, initial, patterns, true, false, nullptr);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

juce::File MenuPresenter::chooseFileToSave (const juce::String& title, const juce::File& initial, const juce::String& patterns)
{
    juce::FileChooser chooser (title, initial, patterns, true, false, nullptr);
    // The false turns off JUCE's question about overwriting, so an existing file comes back like a
    // new one and the caller has to deal with it.
    return chooser.browseForFileToSave (false) ? chooser.getResult() : juce::File();
}

juce::File MenuPresenter::chooseFolder (const juce::String& title, const juce::File& initial)
{
    juce::FileChooser chooser (title, initial, {}, true, false, nullptr);
    return chooser.browseForDirectory() ? chooser.getResult() : juce::File();
}

MenuPresenter& MenuPresenter::get()
{
    if (auto* presenter = currentOrNull())
        return *presenter;

    static JuceMenuPresenter juceMenuPresenter;
    return juceMenuPresenter;
}

void MenuPresenter::install (MenuPresenter* presenter)
{
    installedPresenter.store (presenter);
}

ScopedMenuPresenter::ScopedMenuPresenter (MenuPresenter& presenter)
    : mPrevious (currentOrNull())
{
    MenuPresenter::install (&presenter);
}

ScopedMenuPresenter::~ScopedMenuPresenter()
{
    // Scopes must end in reverse order: if A ended before a later B, B would put back a pointer to
    // A's presenter, which may be gone.
    MenuPresenter::install (mPrevious);
}
