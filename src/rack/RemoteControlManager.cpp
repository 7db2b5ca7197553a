/*
 * Keeps weak references to a rack's remote controls and runs the learn mode that binds one of them
 * to a clicked control. StartLearning remembers the learner, LearnThisControl hands the clicked
 * control to its BindTo, and StopLearning notifies the learner's twin and forgets it. Painting
 * asks OverlayTextFor which remotes point at a control. The list and the learn state share one
 * lock, which StartLearning and StopLearning release before refreshing the controls' cached
 * images.
 */
#include "rack/RemoteControlManager.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinRemoteControl.h"

namespace
{
// A missing component matches nothing, so without a learner no control is left out of the overlay.
bool sameModule (ZephrinComponent* a, ZephrinComponent* b)
{
    return a != nullptr && b != nullptr && a->module.get() == b->module.get();
}
}

RemoteControlManager::RemoteControlManager (ZephrinObjects* objects)
    : context (objects)
{
}

void RemoteControlManager::Register (ZephrinRemoteControl* remote)
{
    const juce::ScopedLock sl (lock);
    bool found = false;

    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = remotes.size(); --i >= 0;)
    {
        auto* entry = remotes.getReference (i).get();

        if (entry == nullptr)
            remotes.remove (i);
        else if (entry == remote)
            found = true;
    }

    if (! found)
        remotes.add (remote);
}

void RemoteControlManager::Unregister (ZephrinRemoteControl* remote)
{
    const juce::ScopedLock sl (lock);

    for (int i = remotes.size(); --i >= 0;)
    {
        auto* entry = remotes.getReference (i).get();

        if (entry == nullptr)
        {
            remotes.remove (i);
        }
        else if (entry == remote)
        {
            remotes.remove (i);
            // Register lists a remote once, so the first match ends the search; dead entries at
            // lower indices wait for a later pass.
            break;
        }
    }
}

bool RemoteControlManager::IsLearning() const
{
    const juce::ScopedLock sl (lock);
    return learning;
}

void RemoteControlManager::StartLearning (ZephrinRemoteControl* remote)
{
    {
        const juce::ScopedLock sl (lock);
        learning = true;
        learningRemote = remote;
    }

    refreshControls();
}

void RemoteControlManager::StopLearning()
{
    {
        const juce::ScopedLock sl (lock);

        // The twin is told before learningRemote is cleared, since that reference is the way to
        // reach it.
        if (auto* remote = dynamic_cast<ZephrinRemoteControl*> (learningRemote.get()))
            remote->CallTwin (remote->changedMethod);

        learningRemote = nullptr;
        learning = false;
    }

    refreshControls();
}

void RemoteControlManager::LearnThisControl (ZephrinComponent* clicked)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* remote = dynamic_cast<ZephrinRemoteControl*> (learningRemote.get());

    if (clicked == nullptr || remote == nullptr || clicked->module.get() == remote->module.get())
        StopLearning();
    else if (clicked->wrappedComponent != nullptr)
        remote->BindTo (*clicked);

    refreshControls();

    const juce::ScopedLock sl (lock);
    learning = false;
}

juce::String RemoteControlManager::OverlayTextFor (ZephrinComponent* control)
{
    const juce::ScopedLock sl (lock);

    if (sameModule (learningRemote.get(), control))
        return {};

    juce::String text;

    for (int i = remotes.size(); --i >= 0;)
    {
        auto* remote = dynamic_cast<ZephrinRemoteControl*> (remotes.getReference (i).get());

        if (remote == nullptr)
        {
            remotes.remove (i);
            continue;
        }

        // GetControl can do more than read: for a lost target it searches the rack, stores what it
        // finds and calls the twin, here with the lock held.
        if (remote->GetControl() == control && remote->IsLearned())
        {
            if (text.isNotEmpty())
                text << ", ";

            text << remote->remoteDisplayName;
        }
    }

    return text;
}

void RemoteControlManager::PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control)
{
    if (control == nullptr || control->wrappedComponent == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);

        // A control of the learner's own module gets no overlay at all, whereas an unbound one is
        // painted green without text.
        if (sameModule (learningRemote.get(), control))
            return;
    }

    const auto text = OverlayTextFor (control);
    const auto bounds = control->wrappedComponent->getLocalBounds();
    g.setColour (juce::Colours::green.withAlpha (0.8f));
    g.fillRect (bounds);
    g.setColour (juce::Colours::black);
    g.drawFittedText (text, bounds, juce::Justification::centred, 3);
}

void RemoteControlManager::refreshControls()
{
    if (auto* rack = context != nullptr ? context->cabinetMgr : nullptr)
        rack->ResetAllCachedImagesForAllControls();
}
