/*
 * Drives the CPU settings page as a user would and reads the static mixThreads field of the Java
 * class after each change. Each control notifies synchronously, so the Java value can be checked
 * on the next line. The fixture holds a settings reference around the interface's life and puts
 * the processor count function back afterwards.
 */
#include "jvm/support/InterfacePatchTest.h"

#include "interface/PerformancePrefs.h"
#include "interface/ZephrinPreferencePanel.h"
#include "settings/ZephrinPrefs.h"

#include <gtest/gtest.h>

namespace
{
class SettingsCpuJava : public InterfacePatchTest
{
protected:
    void SetUp() override
    {
        // The settings are used as a plug-in instance holds them.
        ZephrinPrefs::addInstanceReference();
        InterfacePatchTest::SetUp();
    }

    void TearDown() override
    {
        PerformancePrefs::processorCount = processors;
        InterfacePatchTest::TearDown();
        ZephrinPrefs::releaseInstanceReference();
    }

    int mixThreadsInJava()
    {
        JniLocalRef<jclass> type (e, e->FindClass ("zephrin/core/ZephrinObjects"));
        auto* id = e->GetStaticFieldID (type.get(), "mixThreads", "I");
        // The fallback matches no expected count, so a missing field fails the comparison.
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
    // Java gets one thread fewer than the setting: 5 gives 4 here, and 7 gives 6 below. Switched
    // off it gets 0, while the setting keeps its 7.
    EXPECT_EQ (mixThreadsInJava(), 4);

    page->threadSlider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (mixThreadsInJava(), 6);

    page->multiThreadToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (mixThreadsInJava(), 0);
    EXPECT_EQ (s.numThreadsForMixingV2, 7);
}
