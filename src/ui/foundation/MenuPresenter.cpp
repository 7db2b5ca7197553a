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
    MenuPresenter::install (mPrevious);
}
