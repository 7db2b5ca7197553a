/*
 * Checks that a label built with a null module still gets an API level, 27, from the running
 * engine, and that drawing the label leaves that number unchanged.
 */
#include "jvm/support/RunningEngineTest.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinLabel.h"

namespace
{
class LabelApiLevel : public RunningEngineTest
{
protected:
    // The two shared objects go before the base teardown, while the GUI initialiser is still
    // alive: the fixture's members are destroyed only after TearDown returns.
    void TearDown() override
    {
        ZephrinLookAndFeel::deleteInstance();
        delete SVNCache::svnc;
        RunningEngineTest::TearDown();
    }

    juce::ScopedJuceInitialiser_GUI gui;
};
}

TEST_F (LabelApiLevel, ALabelOfNoModuleTakesTheEnginesApiVersionReadOnce)
{
    ASSERT_NE (JavaEngine::mEngine, nullptr);
    auto* lnf = ZephrinLookAndFeel::Init();
    ZephrinLabel label (nullptr);
    label.setSize (80, 40);
    label.setText ("Word-wrapped label text", juce::dontSendNotification);
    label.getProperties().set ("multiLine", "on");

    EXPECT_EQ (lnf->getApiLevelForLabel (label), 27) << "the stand-in's Values.API_VERSION";
    EXPECT_EQ (JavaEngine::mEngine->GetCachedAPIVersion(), 27);

    juce::Image image (juce::Image::ARGB, 80, 40, true);
    juce::Graphics g (image);
    lnf->drawLabel (g, label);
    EXPECT_EQ (lnf->getApiLevelForLabel (label), 27);
}
