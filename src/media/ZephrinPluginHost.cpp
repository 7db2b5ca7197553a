#include "media/ZephrinPluginHost.h"

#include "core/ZephrinConstants.h"
#include "media/HostedEditorErrorTrap.h"
#include "media/HostedEditorFocus.h"
#include "media/Lv2UiPluginUri.h"
#include "media/MediaCallGate.h"
#include "media/PluginRack.h"
#include "media/WindowManagerStacking.h"
#include "ui/foundation/WaitingWindowEvents.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
/** The event loop's file descriptors before any hosted editor existed: its own. Written once on
    the message thread; read by a thread holding the message-manager lock. */
struct OwnEventLoop
{
    bool known = false;
    std::vector<int> fds;
};

OwnEventLoop& ownEventLoop()
{
    static OwnEventLoop own;
    return own;
}
}

ZephrinPluginHost::ZephrinPluginHost (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr),
      juce::DocumentWindow ({}, juce::Colours::gold, juce::DocumentWindow::closeButton, true)
{
    setTitleBarTextCentred (false);
    setUsingNativeTitleBar (false);

    auto* host = rack();
    auto* view = host != nullptr ? host->rackComponent() : nullptr;
    topLevelComponent = view != nullptr ? view->getTopLevelComponent() : nullptr;
    msgDialog = std::make_unique<SafeMsgDialog> (this, view);

    // Made now, so that the natives' threads taking weak references only read it.
    masterReference.getSharedPointer (this);
    MediaCallGate::Open (this);
}

ZephrinPluginHost::~ZephrinPluginHost()
{
    // Natives running on other threads return before any of the host goes.
    MediaCallGate::Close (this);
    serveHostedEditorsOnThisThread();
    masterReference.clear();
    HideEditor();
    hiddenForDialog = true;  // the hiding below is no closing of the editor
    setVisible (false);
    UnloadPlugin();
    hostBuffer.reset();
    SafeDialogListener::masterReference.clear();
}

PluginRack* ZephrinPluginHost::rack() const
{
    return PluginRack::of (zephrinObjects);
}

juce::Component* ZephrinPluginHost::findTopLevel() const
{
    auto* host = rack();
    auto* view = host != nullptr ? host->rackComponent() : nullptr;
    return view != nullptr ? view->getTopLevelComponent() : nullptr;
}

int ZephrinPluginHost::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowHasCloseButton;
}

float ZephrinPluginHost::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void ZephrinPluginHost::noteOwnEventLoop()
{
   #if JUCE_LINUX || JUCE_BSD
    auto& own = ownEventLoop();

    if (! own.known)
    {
        own.fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        own.known = true;
    }
   #endif
}

void ZephrinPluginHost::serveHostedEditorsOnThisThread()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto& own = ownEventLoop();

    if (! own.known || plugin == nullptr || plugin->getActiveEditor() == nullptr
        || juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Every descriptor that is not the loop's own was added for a hosted editor's loop; serving
    // one hands that plug-in's message thread to this thread, and a descriptor with nothing to
    // read is passed over.
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (std::find (own.fds.begin(), own.fds.end(), fd) == own.fds.end())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
   #endif
}

//==============================================================================
void ZephrinPluginHost::listenToMessages (bool listen)
{
    auto* host = rack();

    for (auto* broadcaster : { host != nullptr ? host->rackMessages() : nullptr,
                               host != nullptr ? host->presetMessages() : nullptr })
    {
        if (broadcaster == nullptr)
            continue;

        broadcaster->removeActionListener (this);

        if (listen)
            broadcaster->addActionListener (this);
    }
}

void ZephrinPluginHost::HideEditor()
{
    HostedEditorErrorTrap trap;
    stopTimer();
    listenToMessages (false);
    hiddenForMinimise = false;

    if (plugin != nullptr && plugin->getActiveEditor() != nullptr)
    {
        if (auto* host = rack())
            host->setCurrentPluginEditor (nullptr);

        savedEditorBounds = getBounds();
        hasSavedEditorBounds = true;
    }

    hideWindow();
    endEditorAfterError (trap);
}

void ZephrinPluginHost::hideWindow()
{
    if (isVisible())
        HostedEditorFocus::MoveOutOf (*this, topLevelComponent.getComponent());

    setVisible (false);
}

bool ZephrinPluginHost::endEditorAfterError (HostedEditorErrorTrap& trap)
{
    const auto error = trap.firstError();

    if (error.isEmpty())
        return false;

    juce::Logger::writeToLog ("Error: Hosted Plug-in editor failed with an X error (" + error + "): no editor");
    deleteEditor();
    return true;
}

void ZephrinPluginHost::deleteEditor()
{
    // Whatever else its going raises is part of the failure already logged.
    HostedEditorErrorTrap trap;
    stopTimer();
    listenToMessages (false);

    if (auto* host = rack(); host != nullptr && host->currentPluginEditor() == this)
        host->setCurrentPluginEditor (nullptr);

    hideWindow();
    clearContentComponent();

    if (plugin != nullptr)
        delete plugin->getActiveEditor();
}

bool ZephrinPluginHost::ShowingEditor() const
{
    return plugin != nullptr && isVisible();
}

void ZephrinPluginHost::ShowEditor (bool show)
{
    if (! show)
    {
        HideEditor();
        return;
    }

    if (plugin == nullptr)
        return;

    // This window can show while no editor of ours ever has, and the editor is what starts the
    // watch: a close that the timer's own calls read into Xlib's queue would wait there.
    WaitingWindowEvents::WatchTheQueue();

    const bool hadEditor = plugin->getActiveEditor() != nullptr;
    noteOwnEventLoop();
    HostedEditorErrorTrap::CoverToolkitQueries();

    // An editor's X error while it is made, placed or shown ends the process unless trapped.
    HostedEditorErrorTrap trap;
    juce::AudioProcessorEditor* editor = nullptr;

    {
        const Lv2UiPluginUri::ScopedPlugin shown (plugin->getPluginDescription().fileOrIdentifier);
        editor = plugin->createEditorIfNeeded();
    }

    if (editor == nullptr || endEditorAfterError (trap))
        return;

    auto* host = rack();

    if (host != nullptr)
        if (auto* current = dynamic_cast<ZephrinPluginHost*> (host->currentPluginEditor()))
            current->HideEditor();

    topLevelComponent = findTopLevel();
    setName ("[ZMH] " + plugin->getPluginDescription().name);
    setContentNonOwned (editor, true);
    listenToMessages (true);

    if (! hadEditor)
    {
        if (hasSavedEditorBounds)
        {
            setTopLeftPosition (savedEditorBounds.getPosition());
        }
        else
        {
            auto* main = host != nullptr ? host->mainInterfaceComponent() : nullptr;

            if (main != nullptr && main->isShowing())
                setCentrePosition (main->getScreenBounds().getCentre());
            else
                centreWithSize (getWidth(), getHeight());
        }
    }

    keepOnTop (true);
    setVisible (true);

    // Some editors (the toolkit's LV2 ones) embed their view only once their parent shows.
    reseatEditor();
    keepOnTop (true);
    toFront (false);

    if (endEditorAfterError (trap))
        return;

    startTimer (100);

    if (host != nullptr)
        host->setCurrentPluginEditor (this);
}

void ZephrinPluginHost::keepOnTop (bool onTop)
{
    if (keptOnTop.has_value() && *keptOnTop == onTop)
        return;

    keptOnTop = onTop;

    // A window manager asked keeps this window. Each new window of the toolkit's way would be
    // focused as it came, the instance's window would turn inactive, and the watch would make
    // yet another one, placed and framed anew, for as long as the editor shows.
    if (WindowManagerStacking::AskToKeepAbove (*this, onTop))
        return;

    if (isAlwaysOnTop() == onTop)
        return;

    // On this system the toolkit changes it by making a new native window, and the old one would
    // take the editor's embedded windows with it: the editor steps out meanwhile.
    auto* editor = getContentComponent();

    if (editor != nullptr)
        clearContentComponent();

    setAlwaysOnTop (onTop);

    if (editor != nullptr)
        setContentNonOwned (editor, false);
}

void ZephrinPluginHost::reseatEditor()
{
    if (auto* editor = getContentComponent())
    {
        clearContentComponent();
        setContentNonOwned (editor, false);
    }
}

void ZephrinPluginHost::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    // A window manager forgets the state of a window that hides.
    if (! isVisible())
        keptOnTop.reset();

    if (! isVisible() && ! hiddenForDialog && ! hiddenForMinimise && isTimerRunning())
        HideEditor();
}

void ZephrinPluginHost::timerCallback()
{
    if (hiddenForDialog)
        return;

    HostedEditorErrorTrap trap;
    watchTopLevel();
    endEditorAfterError (trap);
}

void ZephrinPluginHost::watchTopLevel()
{
    auto* top = topLevelComponent.getComponent();

    if (top == nullptr)
    {
        HideEditor();
        return;
    }

    if (auto* window = dynamic_cast<juce::TopLevelWindow*> (top))
    {
        if (plugin == nullptr)
            return;

        auto* resizable = dynamic_cast<juce::ResizableWindow*> (window);
        const bool minimised = resizable != nullptr && resizable->isMinimised();

        if (minimised && isVisible())
        {
            hiddenForMinimise = true;
            hideWindow();
        }
        else if (! minimised && hiddenForMinimise)
        {
            hiddenForMinimise = false;
            setVisible (true);
        }
        else if (isVisible())
        {
            keepOnTop (window->isActiveWindow());
        }

        return;
    }

    if (top->getPeer() == nullptr)
        return;

    if (isShowing())
        keepOnTop (juce::Process::isForegroundProcess());
    else
        HideEditor();
}

void ZephrinPluginHost::actionListenerCallback (const juce::String& message)
{
    if (message == SAFEDIALOG_SHOWING || message == SHOWING_DROP_PRESETS)
    {
        if (plugin != nullptr && isVisible())
        {
            hiddenForDialog = true;
            ++dialogHideCount;
            hideWindow();
        }
    }
    else if (message == SAFEDIALOG_CLOSING || message == HIDING_DROP_PRESETS)
    {
        if (hiddenForDialog && --dialogHideCount <= 0)
        {
            dialogHideCount = 0;
            setVisible (true);
            hiddenForDialog = false;
        }
    }
}

bool ZephrinPluginHost::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (dialogId == "plugin_choice")
    {
        if (button == SafeMsgDialog::OKButton)
        {
            chosenRow = msgDialog->GetListboxSelectedRow();
            loadCanceled = false;
        }
        else
        {
            chosenRow = -1;
            loadCanceled = true;
        }
    }

    return true;
}

juce::Rectangle<int> ZephrinPluginHost::GetEditorRect()
{
    if (plugin != nullptr && plugin->getActiveEditor() != nullptr)
    {
        savedEditorBounds = getBounds();
        hasSavedEditorBounds = true;
    }

    return savedEditorBounds;
}

void ZephrinPluginHost::SetEditorRect (juce::Rectangle<int> bounds)
{
    savedEditorBounds = bounds;
    hasSavedEditorBounds = true;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ZephrinPluginHost::getPosition() const
{
    auto* host = rack();
    const auto copied = host != nullptr ? host->hostPosition() : juce::Optional<PositionInfo>();
    return copied.hasValue() ? *copied : PositionInfo();
}
