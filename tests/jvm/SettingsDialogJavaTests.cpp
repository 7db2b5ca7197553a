/*
 * Checks two pages of the settings dialog through to their effect: the CPU page down to the Java
 * mixThreads field, and the Interface page up to the size of the plug-in's editor. The first
 * fixture works on an interface of its own, with a settings reference taken before that interface
 * exists and released after it is gone. The second test creates a real processor and editor
 * instead.
 */
#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/InterfacePatchTest.h"

#include "core/PluginProcessor.h"
#include "interface/InterfacePrefs.h"
#include "interface/PerformancePrefs.h"
#include "interface/ZephrinPreferencePanel.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
class SettingsCpuJava : public InterfacePatchTest
{
protected:
    // The settings are used as a plug-in instance holds them, in the test's own folders: the
    // last reference writes them back.
    void beforeInterface() override  { ZephrinPrefs::addInstanceReference(); }
    void afterInterface() override   { ZephrinPrefs::releaseInstanceReference(); }

    void TearDown() override
    {
        // The function is static and shared by the whole process, so the fake count of 8 must not
        // outlive the test.
        PerformancePrefs::processorCount = processors;
        InterfacePatchTest::TearDown();
    }

    int mixThreadsInJava()
    {
        JniLocalRef<jclass> type (e, e->FindClass ("zephrin/core/ZephrinObjects"));
        auto* id = e->GetStaticFieldID (type.get(), "mixThreads", "I");
        return id != nullptr ? e->GetStaticIntField (type.get(), id) : -999;
    }

    const std::function<int()> processors = PerformancePrefs::processorCount;
};
}

TEST_F (SettingsCpuJava, TheToggleAndTheCountReachTheJavaSideAtOnce)
{
    PerformancePrefs::processorCount = [] { return 8; };
    auto& s = ZephrinPrefs::get()->settings;
    s.bUseMultipleThreadsForMixingV2 = false;
    s.numThreadsForMixingV2 = 5;

    ui->settingsPanel->SelectPage ("CPU");
    ui->ShowSettingsDialog();
    auto* page = dynamic_cast<PerformancePrefs*> (ui->settingsPanel->GetShownPage());
    ASSERT_NE (page, nullptr);

    page->multiThreadToggle.setToggleState (true, juce::sendNotificationSync);
    // The Java side gets one less than the setting, so 5 becomes 4 and, after the slider moves, 7
    // becomes 6.
    EXPECT_EQ (mixThreadsInJava(), 4);

    page->threadSlider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (mixThreadsInJava(), 6);

    page->multiThreadToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (mixThreadsInJava(), 0);
    EXPECT_EQ (s.numThreadsForMixingV2, 7);
}

// The plug-in's own processor and editor, with the Java runtime laid out as for a hosted one.
using SettingsInTheEditor = HostedPluginTest;

TEST_F (SettingsInTheEditor, ResetToDefaultWindowSizeResizesThePlugInsEditor)
{
    ZephrinPluginAudioProcessor processor (ZephrinPluginAudioProcessor::Bundle::instrument);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    // Differs from the expected 1265 by 700 in both directions, so an editor that did not react
    // cannot pass.
    editor->setSize (900, 650);

    auto& ui = *processor.getZephrinObjects()->mainInterface;
    ui.settingsPanel->SelectPage ("Interface");
    ui.ShowSettingsDialog();
    auto* page = dynamic_cast<InterfacePrefs*> (ui.settingsPanel->GetShownPage());
    ASSERT_NE (page, nullptr);

    page->resetWindowButton.triggerClick();
    // triggerClick posts the click to the message loop, so the resize happens only while messages
    // are pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() == 1265; }, 20000));
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_EQ (ui.getBounds(), editor->getLocalBounds());
}
