#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedVst3.h"
#include "jvm/support/ScreenPointer.h"
#include "support/CabinetRails.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

// The built instrument loaded through JUCE's VST3 hosting with its editor on the virtual screen:
// a person binds a perform-panel knob to a host parameter through the knob's menu and turns it,
// and the host hears the turn. The plug-in's objects are out of reach; everything goes through
// the screen's pointer and keys and the host's side of the plug-in.

namespace
{
/** What the host heard from the plug-in, in order; the plug-in may call from any thread. */
class HostEar : public juce::AudioProcessorListener
{
public:
    struct Heard
    {
        enum Kind { value, begin, end } kind;
        int index;
        float newValue;
    };

    std::vector<Heard> heard() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }

    size_t count() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events.size();
    }

    bool has (Heard::Kind kind, int index, size_t from = 0) const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto i = from; i < events.size(); ++i)
            if (events[i].kind == kind && events[i].index == index)
                return true;

        return false;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        add ({ Heard::value, index, newValue });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add ({ Heard::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add ({ Heard::end, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void add (Heard h)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (h);
    }

    mutable std::mutex mutex;
    std::vector<Heard> events;
};

class HostedKnobPointer : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        pointer.quietErrors();

        juce::String error;
        instance = loadVst3 (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);
        instance->addListener (&ear);

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pointer.quietErrors();
        hosted_editor::showInWindow (window, *editor);

        // The editor is up once the rack's built-in cabinets and the perform panel's label have
        // been drawn; the window's toolbar and side panel decide where the rack is.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return findPerformPanel() && hosted_editor::drawn (pointer.grab (knobLabel())); }, 60000))
            << "the perform panel never showed";
        pointer.moveTo (window.localPointToGlobal (editor->getLocalBounds().getCentre()));
    }

    void TearDown() override
    {
        if (pointer.usable() && editor != nullptr)
            hosted_editor::keepPicture (pointer.grab (window.getScreenBounds()), "hosted-editor.png");

        if (instance != nullptr)
            instance->removeListener (&ear);

        editor.reset();
        window.removeFromDesktop();
        instance.reset();
        gui.reset();
        TempFoldersTest::TearDown();
    }

    /** Finds the perform panel's top-left corner on the screen by the rails of the rack's two
        built-in cabinets, the I/O panel's above the perform panel's. */
    bool findPerformPanel()
    {
        const auto rails = CabinetRail::find (pointer.grab (window.getScreenBounds()));

        if (rails.size() < 3)
            return false;

        performPanel = window.getScreenPosition() + rails[2].inModule ({});
        return true;
    }

    /** Where perform-panel "Knob 1" is on the screen. */
    juce::Rectangle<int> knob() const
    {
        return knobInPanel + performPanel;
    }

    juce::Rectangle<int> knobLabel() const
    {
        return labelInPanel + performPanel;
    }

    void perform (std::function<void()> steps)
    {
        ASSERT_TRUE (hosted_editor::perform (pointer, steps));
    }

    /** Chooses host parameter `index` in Knob 1's "Automation Assign" submenu, from the keyboard. */
    void assignKnobTo (int index)
    {
        const auto heardBefore = ear.count();
        // The question dims the whole editor behind it. The knob's label shows it: the knob itself
        // may also wear its value bubble, which the pointer resting on it can bring at any time.
        const auto before = pointer.grab (knobLabel());
        bool menuShown = false, bound = false, questionShown = false, questionGone = false;

        perform ([&]
        {
            menuShown = hosted_editor::rightClickOpensMenu (pointer, knob().getCentre());

            if (! menuShown)
                return;

            // Upwards from the bottom: "Unlearn All", "Unlearn Performance Assignments", then the submenu.
            for (int i = 0; i < 3; ++i)
                pointer.tap ("Up");

            pointer.tap ("Right");

            // The submenu opens on "None"; the parameters follow in order.
            for (int i = 0; i <= index; ++i)
                pointer.tap ("Down");

            pointer.tap ("Return");
            bound = hosted_editor::waitFor ([&] { return ear.has (HostEar::Heard::end, index, heardBefore); });

            // The binding asks for a name for the parameter (shown within the same call); Escape
            // keeps its number, and the label shows again as it did once the question has gone.
            if (! bound)
                return;

            // The question must be on the screen first: a key before it would go elsewhere.
            questionShown = hosted_editor::waitFor ([&] { return ! hosted_editor::samePixels (pointer.grab (knobLabel()), before); });

            if (! questionShown)
                return;

            pointer.tap ("Escape");
            questionGone = hosted_editor::waitFor ([&] { return hosted_editor::samePixels (pointer.grab (knobLabel()), before); });
        });

        ASSERT_TRUE (menuShown) << "no menu on a right click on the knob";
        ASSERT_TRUE (bound) << "the host heard no binding of parameter " << index;
        ASSERT_TRUE (questionShown) << "the question for the parameter's name never showed";
        ASSERT_TRUE (questionGone) << "the question for the parameter's name stayed";
    }

    ScreenPointer pointer;
    HostEar ear;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // The perform panel's layout: "Knob 1" and its name label under it.
    juce::Rectangle<int> knobInPanel { 28, 24, 40, 40 };
    juce::Rectangle<int> labelInPanel { 16, 70, 64, 18 };
    juce::Point<int> performPanel;
};

/** The host's record as text, for failure messages. */
juce::String describe (const std::vector<HostEar::Heard>& heard)
{
    juce::String text;

    for (const auto& h : heard)
        text << (h.kind == HostEar::Heard::begin ? "begin " : h.kind == HostEar::Heard::end ? "end " : "value ")
             << h.index << (h.kind == HostEar::Heard::value ? " " + juce::String (h.newValue) : juce::String()) << "\n";

    return text;
}

TEST_F (HostedKnobPointer, ADraggedBoundKnobIsOneHostGestureOfItsValues)
{
    constexpr int parameter = 2;
    constexpr int steps = 15;
    constexpr int stepPixels = 4;

    ASSERT_NO_FATAL_FAILURE (assignKnobTo (parameter));

    {
        // Binding hands the host the knob's value, still at its minimum, as a gesture of its own.
        const auto heard = ear.heard();
        ASSERT_EQ (heard.size(), 3u) << describe (heard);
        EXPECT_EQ (heard[0].kind, HostEar::Heard::begin);
        EXPECT_EQ (heard[1].kind, HostEar::Heard::value);
        EXPECT_EQ (heard[1].newValue, 0.0f);
        EXPECT_EQ (heard[2].kind, HostEar::Heard::end);

        for (const auto& h : heard)
            EXPECT_EQ (h.index, parameter) << describe (heard);
    }

    const auto heardBefore = ear.count();
    bool began = false, ended = false;

    perform ([&]
    {
        const auto from = knob().getCentre();
        pointer.moveTo (from);
        pointer.button (1, true);

        // Upwards turns a knob up; each step waits for the host to hear it.
        for (int step = 1; step <= steps; ++step)
        {
            const auto heard = ear.count();
            pointer.moveTo (from - juce::Point<int> (0, step * stepPixels));
            hosted_editor::waitFor ([&] { return ear.count() > heard; }, 5000);
        }

        began = ear.has (HostEar::Heard::begin, parameter, heardBefore);
        pointer.button (1, false);
        ended = hosted_editor::waitFor ([&] { return ear.has (HostEar::Heard::end, parameter, heardBefore); });
    });

    const auto all = ear.heard();
    const std::vector<HostEar::Heard> turn (all.begin() + (long) heardBefore, all.end());
    const auto record = describe (turn);

    ASSERT_TRUE (began) << record;
    ASSERT_TRUE (ended) << record;

    // One gesture: begin, a value for each step of the pointer, end; all of the bound parameter.
    ASSERT_EQ (turn.size(), (size_t) steps + 2) << record;
    EXPECT_EQ (turn.front().kind, HostEar::Heard::begin) << record;
    EXPECT_EQ (turn.back().kind, HostEar::Heard::end) << record;

    for (const auto& h : turn)
        EXPECT_EQ (h.index, parameter) << record;

    // The knob's value follows the pointer's distance: every equal step adds the same amount.
    const auto stepValue = turn[1].newValue;
    EXPECT_GT (stepValue, 0.0f) << record;

    for (int step = 1; step <= steps; ++step)
    {
        EXPECT_EQ (turn[(size_t) step].kind, HostEar::Heard::value) << record;
        EXPECT_NEAR (turn[(size_t) step].newValue, stepValue * (float) step, 1.0e-4f) << record;
    }

    EXPECT_LE (turn[steps].newValue, 1.0f);
    EXPECT_FLOAT_EQ (instance->getParameters()[parameter]->getValue(), turn[steps].newValue)
        << "the host's parameter holds the knob's last value";
}
} // namespace
