/*
 * Checks an LED widget's blinking, value handling and painting without waiting for real time. The
 * fixture swaps the widget's static clock for one that returns the member now, so a test sets now,
 * starts a blink and then calls timerCallback itself, directly or through tickUntil or tick. The
 * clock has to be moved before the callback, because the callback judges by it whether the LED is
 * lit. Results are read from the widget's own value, from the times at which it switched, or from
 * a pixel of its painted picture.
 */
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinLED.h"

#include <gtest/gtest.h>

#include <vector>

using namespace display_test;

namespace
{
/** LEDs on a clock the test moves; timer ticks are delivered by hand, 40 ms apart. */
class LedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is static and its replacement captures this, so TearDown has to put the old
        // one back or a later LED would call into a destroyed fixture.
        savedClock = ZephrinLED::clock;
        ZephrinLED::clock = [this] { return now; };
    }

    void TearDown() override  { ZephrinLED::clock = savedClock; }

    /** Ticks every 40 ms until the clock reaches end, recording each LED's lit edges. */
    void tickUntil (juce::uint32 end, std::vector<ZephrinLED*> leds, std::vector<std::vector<juce::uint32>>* onEdges = nullptr)
    {
        std::vector<bool> lit;

        // An LED that is lit at the start is noted as lit, so the on phase it is already in adds
        // no edge.
        for (auto* led : leds)
            lit.push_back (led->value != 0.0);

        // The signed difference stays right even if end lies past the wrap of the 32-bit counter.
        // The last step may overshoot: going from 1450 to 3950 takes 63 ticks and stops at 3970.
        while (static_cast<juce::int32> (end - now) > 0)
        {
            now += 40;

            for (size_t i = 0; i < leds.size(); ++i)
            {
                // A stopped timer delivers no ticks, so its LED is passed over while the clock
                // still moves on for the others.
                if (! leds[i]->isTimerRunning (ZephrinLED::blinkTimer))
                    continue;

                leds[i]->timerCallback (ZephrinLED::blinkTimer);
                const bool isLit = leds[i]->value != 0.0;

                // onEdges must hold one vector per LED, in the order of leds.
                if (isLit && ! lit[i] && onEdges != nullptr)
                    (*onEdges)[i].push_back (now);

                lit[i] = isLit;
            }
        }
    }

    struct Switches
    {
        int count = 0;
        std::vector<juce::uint32> litAt;
    };

    /** Delivers that many ticks, 40 ms apart, counting the LED's switches. */
    Switches tick (ZephrinLED& led, int ticks)
    {
        Switches seen;
        bool lit = led.value != 0.0;

        for (int i = 0; i < ticks; ++i)
        {
            now += 40;
            // Unlike tickUntil, this delivers the tick without asking whether the timer runs, so
            // the LED has to be blinking already.
            led.timerCallback (ZephrinLED::blinkTimer);

            if ((led.value != 0.0) != lit)
            {
                lit = ! lit;
                ++seen.count;

                if (lit)
                    seen.litAt.push_back (now);
            }
        }

        return seen;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::uint32 now = 0;
    std::function<juce::uint32()> savedClock;
};
}

// The start times 1200 and 1450 both round up to 1500, which puts the LEDs in step. Neither is
// ticked before tickUntil, so both enter it lit and go dark at 1490. The recorded edges are then
// 1530, 2010, 2530, 3010 and 3530.
TEST_F (LedTest, LedsOfOnePeriodLightInTheSameCycle)
{
    ZephrinLED a (nullptr), b (nullptr);
    now = 1200;
    a.SetBlinkEveryMs (500, 100);
    now = 1450;
    b.SetBlinkEveryMs (500, 100);
    EXPECT_EQ (a.periodStartMs, 1500u);
    EXPECT_EQ (b.periodStartMs, 1500u);

    std::vector<std::vector<juce::uint32>> edges (2);
    tickUntil (3950, { &a, &b }, &edges);

    EXPECT_EQ (edges[0], edges[1]);
    ASSERT_EQ (edges[0].size(), 5u);

    for (size_t i = 0; i < edges[0].size(); ++i)
        EXPECT_EQ (edges[0][i] - (edges[0][i] % 500), 1500u + 500u * (juce::uint32) i) << "lit in the tick after each multiple of 500";
}

// The 100 ms minimum does not hold for the first on phase: an on time of 30 begun at 1000 is over
// at 1040, while the phase lit at 2000 lasts until 2100 and ends at the tick at 2120. Started at
// 1600, the LED lights at once, is dark at the next tick and rejoins its cycle at 2000.
TEST_F (LedTest, BlinkTimingFollowsThePeriodAndOnTime)
{
    struct Case
    {
        const char* name;
        juce::uint32 start;
        int period, onTime;
        // An on time as long as the period or longer is stored as one less than the period, 199
        // for 200, so that a cycle keeps a dark moment.
        int storedOnTime;
        // For the 200 ms period the on phase ends at 1199, so the tick at 1200 darkens the LED.
        // The next cycle is due at that same tick, but the relight is expected one tick later, at
        // 1240.
        juce::uint32 firstDark, secondLit, secondDark;
    };

    const Case cases[] = {
        // Ticks fall at start + 40k; each switch happens at the first tick at or after its time.
        { "short on phases last at least 100 ms", 1000, 1000, 30, 30, 1040, 2000, 2120 },
        { "an on time above the period is cut",   1000, 200, 300, 199, 1200, 1240, 1400 },
        { "an on time equal to it too",           1000, 200, 200, 199, 1200, 1240, 1400 },
        { "called 600 ms into a cycle",           1600, 1000, 100, 100, 1640, 2000, 2120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinLED led (nullptr);
        now = c.start;
        led.SetBlinkEveryMs (c.period, c.onTime);
        EXPECT_EQ (led.onTime, c.storedOnTime);
        EXPECT_EQ (led.value, 1.0) << "lit at once";

        std::vector<juce::uint32> darkAt, litAt;
        bool lit = true;

        while (now < c.start + 3000)
        {
            now += 40;
            led.timerCallback (ZephrinLED::blinkTimer);

            if ((led.value != 0.0) != lit)
            {
                lit = ! lit;
                (lit ? litAt : darkAt).push_back (now);
            }
        }

        ASSERT_GE (darkAt.size(), 2u);
        ASSERT_GE (litAt.size(), 1u);
        EXPECT_EQ (darkAt[0], c.firstDark);
        EXPECT_EQ (litAt[0], c.secondLit);
        EXPECT_EQ (darkAt[1], c.secondDark);
    }
}

TEST_F (LedTest, AfterAStalledMessageThreadTheBlinkResumesInPhaseWithoutFlicker)
{
    // The stall ends in the on phase of a cycle or in its dark part.
    for (const juce::uint32 stallEnd : { 7050u, 7310u })
    {
        SCOPED_TRACE (stallEnd);
        ZephrinLED led (nullptr);
        now = 0;
        led.SetBlinkEveryMs (500, 100);
        tickUntil (2000, { &led });

        now = stallEnd;
        // This one late tick ends the stall before counting begins, so a switch it causes is not
        // in second. The 25 ticks cover 1000 ms; after 7050 the LED should light at 7530 and 8010,
        // the first ticks past 7500 and 8000.
        led.timerCallback (ZephrinLED::blinkTimer);
        const auto second = tick (led, 25);

        // A steady LED switches four times a second at this period.
        EXPECT_LE (second.count, 5);
        ASSERT_FALSE (second.litAt.empty());

        for (auto t : second.litAt)
            EXPECT_LT (t % 500, 40u) << "lit in the tick after a multiple of 500, at " << t;
    }
}

TEST_F (LedTest, AMomentaryBlinkLightsOnceAndStops)
{
    ZephrinLED led (nullptr);
    now = 5000;
    led.SetMomentaryBlinkMs (250);
    EXPECT_EQ (led.value, 1.0);
    EXPECT_TRUE (led.isTimerRunning (ZephrinLED::blinkTimer));
    EXPECT_EQ (led.getTimerInterval (ZephrinLED::blinkTimer), 250) << "its own interval, not the 40 ms tick";

    // One millisecond early the callback must leave the LED lit. At 250 ms it has to darken it and
    // also stop the timer, which would otherwise go on repeating.
    now = 5249;
    led.timerCallback (ZephrinLED::blinkTimer);
    EXPECT_EQ (led.value, 1.0);

    now = 5250;
    led.timerCallback (ZephrinLED::blinkTimer);
    EXPECT_EQ (led.value, 0.0);
    EXPECT_FALSE (led.isTimerRunning (ZephrinLED::blinkTimer));
}

TEST_F (LedTest, ANewValueBecomesTheBrightnessOfTheNextOnPhase)
{
    ZephrinLED led (nullptr);
    now = 0;
    led.SetBlinkEveryMs (500, 100);
    // Set while the blink is running. The ticks go from 40 to 520, the first one at or after 500,
    // where the LED lights again at 0.5 instead of 1.0.
    led.SetComponentValue (0.5, true, false);
    tickUntil (520, { &led });
    EXPECT_EQ (led.value, 0.5);

    led.StopBlinking();
    EXPECT_EQ (led.value, 0.0);
    EXPECT_FALSE (led.isTimerRunning (ZephrinLED::blinkTimer));
}

TEST_F (LedTest, ValuesFromJavaAreClampedAndNaNIsIgnored)
{
    const std::pair<double, double> cases[] = {
        { 0.3, 0.3 }, { 7.0, 1.0 }, { -2.0, 0.0 }, { std::numeric_limits<double>::quiet_NaN(), 0.3 },
        { std::numeric_limits<double>::infinity(), 1.0 }, { -std::numeric_limits<double>::infinity(), 0.0 },
    };

    ZephrinLED led (nullptr);

    for (const auto& [given, shown] : cases)
    {
        // Starting from 0.3 each time makes NaN distinguishable: 0.3 afterwards means it was
        // ignored, not clamped to 0 or 1.
        led.SetComponentValue (0.3, true, false);
        led.SetComponentValue (given, true, false);
        EXPECT_EQ (led.value, shown) << given;
    }
}

TEST_F (LedTest, BlinkingCarriesOnAcrossTheCounterWrap)
{
    ZephrinLED led (nullptr);
    // The counter wraps after 1701 ms, between ticks 42 and 43. As 2^32 leaves 296 when divided by
    // 500, a phase taken afresh from now % 500 would light 296 ms after the last multiple and fail
    // the 40 ms tolerance below.
    now = 0xffffffffu - 1700u;
    led.SetBlinkEveryMs (500, 100);

    const auto seen = tick (led, 100);

    // 4000 ms at a 500 ms period: eight on phases, each switched on and off once.
    EXPECT_GE (seen.count, 15);
    EXPECT_LE (seen.count, 17);

    for (size_t i = 1; i < seen.litAt.size(); ++i)
        EXPECT_NEAR ((double) (juce::uint32) (seen.litAt[i] - seen.litAt[i - 1]), 500.0, 40.0) << "no flicker, no freeze";
}

TEST_F (LedTest, LevelPicturesCutTheValueIntoBands)
{
    ZephrinLED led (nullptr);
    led.setSize (20, 20);
    giveColour (led.offImage, juce::Colours::black);
    giveColour (led.onImage, juce::Colours::white);

    const juce::Colour levels[] { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

    for (auto colour : levels)
    {
        led.levelImages.push_back (std::make_unique<StateImage> (&led, juce::String()));
        giveColour (*led.levelImages.back(), colour);
    }

    // Off, three levels and on make five bands, each 0.2 wide: 0.3 * 5 = 1.5 falls in band 1, the
    // first level picture. 1.0 * 5 would be one past the last band, so the full value has to be
    // held in the on band.
    const std::pair<double, juce::Colour> cases[] = {
        { 0.1, juce::Colours::black }, { 0.3, juce::Colours::red }, { 0.5, juce::Colours::green },
        { 0.7, juce::Colours::blue }, { 0.9, juce::Colours::white }, { 1.0, juce::Colours::white },
    };

    for (const auto& [value, colour] : cases)
    {
        led.SetComponentValue (value, true, false);
        EXPECT_TRUE (near (paintOf (led, juce::Colours::grey).getPixelAt (10, 10), colour)) << value;
    }
}

TEST_F (LedTest, WithoutLevelPicturesTheValueCrossFades)
{
    ZephrinLED led (nullptr);
    led.setSize (20, 20);
    giveColour (led.offImage, juce::Colour (0xffff0000));
    giveColour (led.onImage, juce::Colour (0xff0000ff));

    // The fade is not a plain mix of the two pictures: 0.25 * 0.75, about 19 %, of the white
    // background shows through, which is where the 48 in the green channel comes from. At 0.0 and
    // 1.0 one picture covers everything.
    led.SetComponentValue (0.25, true, false);
    const auto pixel = paintOf (led, juce::Colours::white).getPixelAt (10, 10);

    // White under red at 75 %, then blue at 25 % over that.
    EXPECT_TRUE (near (pixel, juce::Colour::fromRGB (191, 48, 112), 4)) << pixel.toDisplayString (true);

    led.SetComponentValue (0.0, true, false);
    EXPECT_TRUE (near (paintOf (led).getPixelAt (10, 10), juce::Colour (0xffff0000)));
    led.SetComponentValue (1.0, true, false);
    EXPECT_TRUE (near (paintOf (led).getPixelAt (10, 10), juce::Colour (0xff0000ff)));
}
