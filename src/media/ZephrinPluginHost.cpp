#include "media/ZephrinPluginHost.h"

#include "core/ZephrinConstants.h"
#include "media/MediaCallGate.h"
#include "media/PluginRack.h"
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

    setVisible (false);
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
    auto* editor = plugin->createEditorIfNeeded();

    if (editor == nullptr)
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

    setAlwaysOnTop (true);
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (false);
    startTimer (100);

    if (host != nullptr)
        host->setCurrentPluginEditor (this);
}

void ZephrinPluginHost::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    if (! isVisible() && ! hiddenForDialog && ! hiddenForMinimise && isTimerRunning())
        HideEditor();
}

void ZephrinPluginHost::timerCallback()
{
    if (hiddenForDialog)
        return;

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
            setVisible (false);
        }
        else if (! minimised && hiddenForMinimise)
        {
            hiddenForMinimise = false;
            setVisible (true);
        }
        else if (isVisible())
        {
            setAlwaysOnTop (window->isActiveWindow());
        }

        return;
    }

    if (top->getPeer() == nullptr)
        return;

    if (isShowing())
        setAlwaysOnTop (juce::Process::isForegroundProcess());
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
            setVisible (false);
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
