/*
 * Fills a JUCE PreferencesPanel with page buttons and runs the in-window frame that shows it. The
 * constructor adds the buttons; picking one, by click or through SelectPage, makes JUCE ask
 * createComponentForPage for a new page, which it keeps as the panel's first child. Translated
 * page names tie the steps together: they title the buttons, choose the page and are stored as the
 * last page. ShowDialog makes or reuses the frame and refreshes the page, and closing comes back
 * through OnDialogClose, which tells the page before the settings announce the change.
 */
#include "interface/ZephrinPreferencePanel.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/AccountPrefs.h"
#include "interface/AudioPrefs.h"
#include "interface/CablePrefPage.h"
#include "interface/GeneralPrefs.h"
#include "interface/InterfacePrefs.h"
#include "interface/PerformancePrefs.h"
#include "interface/PrefPage.h"
#include "interface/PrefPageArt.h"
#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"

namespace
{
const char* const pageGeneral = "General";
const char* const pageCPU = "CPU";
const char* const pageInterface = "Interface";
const char* const pageCables = "Cables";
const char* const pageAccount = "Account";
const char* const pageAudio = "Audio/MIDI";

// Looks at direct children only and skips those that are not a PrefPage, such as the page buttons.
template <typename Visit>
void forEachPrefPage (juce::Component& content, Visit&& visit)
{
    for (auto* child : content.getChildren())
        if (auto* page = dynamic_cast<PrefPage*> (child))
            visit (*page);
}
}

ZephrinPreferencePanel::ZephrinPreferencePanel (ZephrinObjects* context)
    : objects (context)
{
    // JUCE selects the first page added at once, so createComponentForPage already runs inside
    // this loop and needs objects to be set, as the initialiser list does.
    for (const auto* name : { pageGeneral, pageCPU, pageInterface, pageCables, pageAccount })
        addPage (name);

    // createComponentForPage repeats this test, so the audio page is neither offered nor made
    // without a device manager.
    if (objects != nullptr && objects->mainInterface != nullptr && objects->mainInterface->audioDeviceManager != nullptr)
        addPage (pageAudio);

    setButtonSize (kButtonSize);
    setSize (kPanelSize, kPanelSize);
}

ZephrinPreferencePanel::~ZephrinPreferencePanel()
{
    // A dialog left open does not outlive the panel it shows.
    SafeDialogListener::masterReference.clear();

    // The frame may still sit in the interface's component tree, so it is closed and detached
    // before it is destroyed.
    if (dialog != nullptr)
    {
        dialog->CloseDialog();

        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent (dialog.get());

        dialog.reset();
    }
}

void ZephrinPreferencePanel::addPage (const juce::String& name)
{
    // The drawing is looked up by the untranslated name, while the button gets the translated one;
    // the hot drawing serves both hover and press.
    auto normal = PrefPageArt::makeIcon (name, false);
    auto hot = PrefPageArt::makeIcon (name, true);
    addSettingsPage (juce::translate (name), normal.get(), hot.get(), hot.get());

    // The buttons only refer to their drawings: the panel keeps them.
    icons.add (normal.release());
    icons.add (hot.release());
}

juce::StringArray ZephrinPreferencePanel::GetPageNames() const
{
    juce::StringArray names;

    // The shown page is a child too, so only the buttons count.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::DrawableButton*> (child) != nullptr)
            names.add (child->getName());

    return names;
}

juce::Component* ZephrinPreferencePanel::createComponentForPage (const juce::String& pageName)
{
    auto* mainInterface = objects != nullptr ? objects->mainInterface : nullptr;
    std::unique_ptr<juce::Component> page;
    juce::String name = pageName;

    if (pageName == juce::translate (pageCables))
        page = std::make_unique<CablePrefPage> (objects);
    else if (pageName == juce::translate (pageCPU))
        page = std::make_unique<PerformancePrefs> (objects);
    else if (pageName == juce::translate (pageInterface))
        page = std::make_unique<InterfacePrefs> (objects);
    else if (pageName == juce::translate (pageAccount))
        page = std::make_unique<AccountPrefs> (mainInterface, objects, mainInterface != nullptr ? mainInterface->softwareUpdater.get() : nullptr);
    else if (pageName == juce::translate (pageAudio) && mainInterface != nullptr && mainInterface->audioDeviceManager != nullptr)
        page = std::make_unique<AudioPrefs> (mainInterface->audioDeviceManager, objects);

    if (page == nullptr)
    {
        // A name this build does not offer (a stale "LastPrefPage") would leave the dialog
        // without a page: General stands in.
        name = juce::translate (pageGeneral);
        page = std::make_unique<GeneralPrefs> (objects);
    }

    // OnDialogClose reads this name back as the page to remember, so it has to be the name
    // SelectPage accepts. After a fallback that is General, not the name asked for.
    page->setName (name);
    page->setComponentID (name);
    return page.release();
}

void ZephrinPreferencePanel::SelectPage (const juce::String& pageName)
{
    setCurrentPage (pageName);

    // The states are set silently so that no button reacts by selecting a page itself.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::DrawableButton*> (child))
            button->setToggleState (button->getName() == pageName, juce::dontSendNotification);
}

juce::Component* ZephrinPreferencePanel::GetShownPage() const
{
    // JUCE sends the page to the back, making it child 0. When no page exists, child 0 is a button
    // and the result is null.
    auto* first = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;
    return dynamic_cast<juce::DrawableButton*> (first) == nullptr ? first : nullptr;
}

void ZephrinPreferencePanel::ShowDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (kPanelSize, kPanelSize);

    auto* mainInterface = objects != nullptr ? objects->mainInterface : nullptr;

    if (mainInterface == nullptr)
        return;

    if (dialog == nullptr)
    {
        dialog = std::make_unique<SafeDialog> (true, false, false);
        dialog->listener = this;
    }

    dialog->ShowCentered (mainInterface, this, juce::translate ("Settings"), "Settings");

    // The page lives on between showings, so it is refilled here or it would show the values of
    // the last time.
    if (auto* content = dialog->getContent())
        forEachPrefPage (*content, [] (PrefPage& page) { page.UpdatePrefPage(); });
}

bool ZephrinPreferencePanel::OnDialogClose (juce::String)
{
    auto* content = dialog != nullptr ? dialog->getContent() : nullptr;

    if (content == nullptr)
        return true;

    forEachPrefPage (*content, [] (PrefPage& page) { page.OnClose(); });

    if (content->getNumChildComponents() > 0)
        lastPageName = content->getChildComponent (0)->getName();

    if (auto* prefs = ZephrinPrefs::get())
    {
        // Kept at once, so every interface that reselects the stored page on the message below
        // selects this one.
        if (lastPageName.isNotEmpty())
            prefs->settings.LastPrefPage = lastPageName;

        prefs->sendActionMessage (PREFS_CHANGED_MESSAGE);
    }

    return true;
}

bool ZephrinPreferencePanel::OnSafeMsgButtonClicked (juce::String, int)
{
    return true;
}
