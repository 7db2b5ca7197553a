#include "jvm/support/RackWindowTest.h"

#include "core/ZephrinConstants.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "routing/PerformPanel.h"
#include "support/AllocationCounter.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "ui/foundation/MenuPresenter.h"

#include <future>
#include <thread>

// Learn mode on a rack shown in a window of the virtual screen, and mapped events on the audio
// thread reaching every kind of control a user can map.

namespace
{
/** Runs the call on a thread of its own, as the host's audio thread calls the I/O panel. */
template <typename Call>
auto onAudioThread (Call&& call)
{
    return std::async (std::launch::async, std::forward<Call> (call)).get();
}

/** Lets the message thread deliver everything posted so far: the toolkit's queue runs in order. */
void drainMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&reached] { return reached; }, 20000));
}

/** A MIDI mapping record of a control of a module in the rack. */
ZephrinMapping::MapData controllerMapping (ZephrinComponent& control, int number)
{
    ZephrinMapping::MapData data;
    auto* owner = dynamic_cast<Module*> (control.module.get());
    data.kind = ZephrinMapping::midiKind;
    data.moduleID = owner != nullptr ? owner->zephrinID : 0u;
    data.moduleUuid = owner != nullptr ? owner->uuid.toString() : juce::String();
    data.controlName = control.name;
    data.componentID = control.zephrinID;
    data.midiMessage = juce::MidiMessage::controllerEvent (1, number, 0);
    return data;
}

/** The rack with its I/O and perform panels and a module of a knob, a slider and toggles, shown
    in a window; the screen's pointer rests outside it. */
class LearnOnRack : public RackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackWindowTest::SetUp());

        if (IsSkipped())
            return;

        controls = load ("ControlModule");
        ASSERT_NE (controls, nullptr);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        Cabinet::MoveModuleToPosition (controls, 0);
        cabinet->UpdateOriginalLocations();
        control ("cutoff")->wrappedComponent->setBounds (10, 40, 40, 40);
        control ("mix")->wrappedComponent->setBounds (10, 100, 30, 80);
        control ("power")->wrappedComponent->setBounds (10, 200, 30, 30);
        rack->ShowPerformModule (true);

        ASSERT_NO_FATAL_FAILURE (showRack (1400, 1000));
        pointer.moveTo (window.getScreenBounds().getBottomRight() + juce::Point<int> (20, 20));
    }

    ZephrinComponent* control (const char* name)  { return controls->GetZephrinComponentByName (name); }
    ZephrinComponent* performControl (const char* name)  { return rack->performModule->GetZephrinComponentByName (name); }
    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    /** What the screen shows of the control. */
    juce::Image onScreen (ZephrinComponent& c)  { return pointer.grab (c.wrappedComponent->getScreenBounds()); }

    /** One block through the I/O panel on an audio thread, with the events in it; the MIDI the
        patch sent out. */
    juce::MidiBuffer block (juce::MidiBuffer midi)
    {
        return onAudioThread ([this, midi]() mutable
        {
            std::vector<std::vector<float>> channels (8, std::vector<float> (64, 0.0f));
            io->MixSamples (64, channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                            channels[4].data(), channels[5].data(), channels[6].data(), channels[7].data(), midi);
            return midi;
        });
    }

    static juce::MidiBuffer controller (int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        return midi;
    }

    JavaModule* controls = nullptr;
};

/** Whether two colours differ by at most the tolerance in each channel. */
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), 2))
                return false;

    return true;
}

/** Where a control shows only the tint: beside its label box, or above a tall control's. */
juce::Point<int> tintOnlyPoint (int width, int height)
{
    const auto box = ControlMappingManager::LearnLabelBox (width, height);
    return box.getX() >= 2 ? juce::Point<int> (box.getX() / 2, height / 2) : juce::Point<int> (width / 2, box.getY() / 2);
}

/** Whether the picture shows the learn overlay of a mapped control that is not the target over
    the plain picture: a blue tint at 0.3 and a light yellow label box framed in black. */
bool showsMappedOverlay (const juce::Image& shown, const juce::Image& plain)
{
    const auto box = ControlMappingManager::LearnLabelBox (shown.getWidth(), shown.getHeight());
    const auto tint = tintOnlyPoint (shown.getWidth(), shown.getHeight());
    const auto expectedTint = plain.getPixelAt (tint.x, tint.y).interpolatedWith (juce::Colour (0xff0000ff), 0.3f);

    return near (shown.getPixelAt (box.getX() + 2, box.getY() + 2), juce::Colour (0xffffffe0), 2)
        && near (shown.getPixelAt (box.getX(), box.getY()), juce::Colours::black, 2)
        && near (shown.getPixelAt (tint.x, tint.y), expectedTint, 3);
}
}

//==============================================================================
TEST_F (LearnOnRack, LearnModeMarksEveryMappedControlWithoutHoveringAndStoppingClearsThem)
{
    // The perform panel's buttons lie beyond the part of the rack this window shows.
    std::vector<ZephrinComponent*> mapped { control ("cutoff"), control ("mix"), control ("power"),
                                            performControl ("Knob 1") };
    int number = 20;

    for (auto* c : mapped)
    {
        ASSERT_NE (c, nullptr);
        ASSERT_TRUE (c->wrappedComponent->isShowing()) << c->name;
        ASSERT_TRUE (window.getScreenBounds().contains (c->wrappedComponent->getScreenBounds())) << c->name << " is in the window";
        mappings().AddMapping (controllerMapping (*c, number++));
    }

    // Each control is drawn once, into its cached image, before learn mode starts.
    pumpMessages (300);
    std::vector<juce::Image> plain;

    for (auto* c : mapped)
        plain.push_back (onScreen (*c));

    const auto rackArea = rack->getScreenBounds().getIntersection (window.getScreenBounds());
    juce::Array<juce::Image> pictures { pointer.grab (rackArea) };

    mappings().SetLearnMode (true, 0);

    for (size_t i = 0; i < mapped.size(); ++i)
        EXPECT_TRUE (pumpMessagesUntil ([&] { return showsMappedOverlay (onScreen (*mapped[i]), plain[i]); }, 10000))
            << mapped[i]->name << " shows no tint and label in learn mode";

    pictures.add (pointer.grab (rackArea));
    mappings().SetLearnMode (false, 0);

    for (size_t i = 0; i < mapped.size(); ++i)
        EXPECT_TRUE (pumpMessagesUntil ([&] { return samePicture (onScreen (*mapped[i]), plain[i]); }, 10000))
            << mapped[i]->name << " keeps its overlay after learn mode ended";

    pictures.add (pointer.grab (rackArea));
    savePictureSheet (pictures, "learn-overlay-on-rack.png");
}

TEST_F (LearnOnRack, AMappedControllerRecallsItsVariationOnlyAtItsFullValue)
{
    auto& variations = *rack->snapshotManager;

    for (auto* text : { "Intro", "Verse" })
    {
        juce::String name (text);
        ASSERT_TRUE (variations.SaveCurrentSetUpAsSnapShot (name));
    }

    auto* verse = variations.GetSnapShotComponent (1);
    ASSERT_NE (verse, nullptr);
    mappings().AddMapping (controllerMapping (*verse, 30));

    for (const int value : { 1, 64, 127 })
    {
        ASSERT_TRUE (variations.SetSnapshot (0));
        block (controller (30, value));
        mappings().DeliverAudioThreadWork();
        ASSERT_NO_FATAL_FAILURE (drainMessages());
        EXPECT_EQ (variations.GetActiveIndex(), value == 127 ? 1 : 0) << "controller value " << value;
    }
}

TEST_F (LearnOnRack, ALearnTargetWhoseModuleGoesEndsLearningAndTheNextControllerReachesThePatch)
{
    auto* midi = load ("MidiModule");
    ASSERT_NE (midi, nullptr);
    ASSERT_NE (connect (subJack (io, "MIDI In"), subJack (midi, "MIDI In")), nullptr);
    ASSERT_NE (connect (subJack (midi, "MIDI Out"), subJack (io, "MIDI Out")), nullptr);

    // What the control menu's "MIDI Learn" does.
    mappings().SetLearnMode (true, 0);
    ASSERT_TRUE (mappings().SetLearnControl (control ("cutoff"), true));
    ASSERT_TRUE (mappings().learnMode) << "MIDI Learn";
    rack->undoManager.clearUndoHistory();
    rack->undoManager.beginNewTransaction();
    cabinet->Remove (controls, true, true);
    controls = nullptr;

    EXPECT_FALSE (mappings().learnMode);
    auto out = block (controller (7, 99));
    out.addEvents (block ({}), 0, -1, 0);
    mappings().DeliverAudioThreadWork();
    ASSERT_NO_FATAL_FAILURE (drainMessages());

    juce::StringArray passed;

    for (const auto event : out)
        passed.add (juce::String::toHexString (event.data, event.numBytes).toUpperCase());

    EXPECT_TRUE (passed.contains ("B0 07 63")) << "out of the patch: " << passed.joinIntoString (", ");
    EXPECT_EQ (mappings().GetNumMappings(), 0) << "learned for the deleted knob";
}

TEST_F (LearnOnRack, AControllerThatCameForOneTargetIsNotLearnedForTheNextOneClicked)
{
    auto* cutoff = control ("cutoff");
    auto* mix = control ("mix");
    mappings().SetLearnMode (true, 0);

    ASSERT_TRUE (pointer.moveUntilHeard (*cutoff->wrappedComponent, cutoff->wrappedComponent->getScreenBounds().getCentre(), 20000));
    pointer.click (1, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mappings().learnControl.get() == cutoff; }, 20000)) << "the click picks the target";

    // The event waits for the message thread, which takes the click on the slider first.
    EXPECT_TRUE (onAudioThread ([this] { return mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 40, 90)); }));
    auto& slider = *mix->wrappedComponent;
    const juce::Point<float> at (15.0f, 40.0f);
    slider.mouseDown (display_test::mouseEvent (slider, at, juce::ModifierKeys::leftButtonModifier, at));
    slider.mouseUp (display_test::mouseEvent (slider, at, juce::ModifierKeys::leftButtonModifier, at));
    ASSERT_EQ (mappings().learnControl.get(), mix);

    mappings().DeliverAudioThreadWork();
    EXPECT_EQ (mappings().GetNumMappings(), 0) << "learned for " << mappings().GetMappingData (0).controlName;

    // An event that comes after the click is the slider's.
    EXPECT_TRUE (onAudioThread ([this] { return mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 41, 90)); }));
    mappings().DeliverAudioThreadWork();
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, juce::String ("mix"));
    mappings().SetLearnMode (false, 0);
}

//==============================================================================
namespace
{
/** A rack whose I/O panel, perform panel and a module of Java-backed controls have mappings. */
class MappedAudioPath : public PatchTest
{
protected:
    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }
};
}

TEST_F (MappedAudioPath, EventsForEveryKindOfMappableControlAllocateNothingAndTakeNoLock)
{
    if (AllocationCounter::countsMalloc())
        GTEST_SKIP() << "this build counts every malloc of the thread, the sanitizer's own among them";

    auto* controls = load ("ControlModule");
    ASSERT_NE (controls, nullptr);
    auto& variations = *rack->snapshotManager;

    for (auto* text : { "Intro", "Verse" })
    {
        juce::String name (text);
        ASSERT_TRUE (variations.SaveCurrentSetUpAsSnapShot (name));
    }

    ASSERT_TRUE (variations.SetSnapshot (0));

    struct Target { ZephrinComponent* control; const char* kind; int parameter; };
    const Target targets[] = {
        { controls->GetZephrinComponentByName ("cutoff"), "knob", -1 },
        { controls->GetZephrinComponentByName ("mix"), "slider", 2 },
        { controls->GetZephrinComponentByName ("power"), "plain toggle with a host parameter", 3 },
        { controls->GetZephrinComponentByName ("modeA"), "radio toggle with a host parameter", 4 },
        { rack->performModule->GetZephrinComponentByName ("Knob 1"), "perform knob", -1 },
        { rack->performModule->GetZephrinComponentByName ("Button 1"), "perform button", 5 },
        { variations.GetSnapShotComponent (1), "variation control", -1 },
    };

    juce::MidiBuffer events;
    int number = 20;

    for (const auto& t : targets)
    {
        ASSERT_NE (t.control, nullptr) << t.kind;

        if (t.parameter >= 0)
            mappings().SetParam (t.parameter, t.control, t.kind);

        mappings().AddMapping (controllerMapping (*t.control, number));
        events.addEvent (juce::MidiMessage::controllerEvent (1, number, 0), number);
        ++number;
    }

    int allocations = -1, locks = -1;
    std::string lockers;
    bool allUsed = true;

    // One thread throughout, as a host's audio thread: its first call into Java attaches it.
    std::thread audio ([&]
    {
        auto run = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (const auto event : events)
                {
                    juce::uint8 bytes[3] = { event.data[0], event.data[1], (juce::uint8) ((b * 37) % 128) };

                    // The full value at times, so that toggles flip and the variation is recalled.
                    if (b % 5 == 0)
                        bytes[2] = 127;

                    allUsed = mappings().OnMIDIMessage (bytes, 3) && allUsed;
                }
            }
        };

        run (20);
        const AllocationCounter allocationCounter;
        const LockCounter lockCounter;
        run (1000);
        allocations = allocationCounter.count();
        locks = lockCounter.count();

        for (auto& name : lockCounter.lockers())
            lockers += name + "; ";
    });

    audio.join();
    EXPECT_TRUE (allUsed);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "locked from: " << lockers;

    mappings().DeliverAudioThreadWork();
    ASSERT_NO_FATAL_FAILURE (drainMessages());
    EXPECT_EQ (variations.GetActiveIndex(), 1) << "the variation's full value recalls it from the message thread";
}
