#pragma once

#include "gui/HostedPluginFixture.h"
#include "support/PrivateScreen.h"

#include <memory>

/** Hosting other makers' plug-ins as a user's desktop has it: on a screen of the test's own, with
    a window manager (openbox) that places, decorates and focuses the windows, and the rack in a
    window of its own, as in the standalone program, which the editor's window follows. Their
    pictures are of that screen, where no other test's window lies. */
class ThirdPartyHost : public HostedPlugin
{
protected:
    static void SetUpTestSuite()     { windowManagerRuns = PrivateScreen::startForSuiteWithWindowManager(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        HostedPlugin::SetUp();
        ASSERT_TRUE (windowManagerRuns) << "openbox on a screen of the test's own (Debian's openbox package)";

        instanceWindow = std::make_unique<juce::DocumentWindow> ("Instance", juce::Colours::darkgrey, 0, true);
        instanceWindow->setContentNonOwned (rack.get(), false);
        instanceWindow->setBounds (100, 100, 400, 300);
        instanceWindow->setVisible (true);
    }

    void TearDown() override
    {
        hosts.clear();
        host = nullptr;

        if (instanceWindow != nullptr)
            instanceWindow->clearContentComponent();

        instanceWindow.reset();
        HostedPlugin::TearDown();
    }

    /** The window's X window, as the server names it. */
    static unsigned long windowOf (juce::Component& window)
    {
        return (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle();
    }

    static inline bool windowManagerRuns = false;
    std::unique_ptr<juce::DocumentWindow> instanceWindow;
};
