/*
 * Edits the two settings for multi-threaded mixing, an on/off flag and a total thread count, and
 * passes each change on at once. UpdatePrefPage copies the settings into the controls without
 * notifying; buttonClicked and sliderValueChanged go the other way, storing first and then calling
 * applyMixingThreads with one less than the count, or 0 when switched off. The count controls are
 * enabled only while the flag is on.
 */
#include "interface/PerformancePrefs.h"

#include "core/JavaEngine.h"
#include "settings/ZephrinPrefs.h"

namespace
{
void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    label.setName (name);
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.setBounds (bounds);
}
}

std::function<int()> PerformancePrefs::processorCount = [] { return juce::SystemStats::getNumCpus(); };

// Receives the extra threads, not the total. Like processorCount it can be replaced or left empty,
// so the callers check it before calling.
std::function<void (ZephrinObjects*, int)> PerformancePrefs::applyMixingThreads = [] (ZephrinObjects* objects, int extra)
{
    JavaEngine::GetOrCreate().SetNumberOfMixingThreads (objects, extra);
};

int PerformancePrefs::highestThreadCount()
{
    // One processor would give the range 2 to 1.
    return juce::jmax (2, processorCount != nullptr ? processorCount() : 2);
}

PerformancePrefs::PerformancePrefs (ZephrinObjects* context)
    : objects (context)
{
    multiThreadToggle.setName ("useMultipleThreadsForMixing");
    multiThreadToggle.setButtonText (juce::translate ("Use Multiple Threads For Mixing."));
    multiThreadToggle.setBounds (14, 11, 232, 24);
    multiThreadToggle.addListener (this);
    addAndMakeVisible (multiThreadToggle);

    setUpLabel (useLabel, "Use Word", "Use", { 246, 11, 32, 24 });
    addAndMakeVisible (useLabel);

    threadSlider.setName ("Num Threads");
    threadSlider.setSliderStyle (juce::Slider::IncDecButtons);
    threadSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 25, 20);
    threadSlider.setBounds (278, 11, 56, 24);
    threadSlider.addListener (this);
    addAndMakeVisible (threadSlider);

    setUpLabel (threadsLabel, "threadsWord", "Threads.", { 336, 11, 150, 24 });
    addAndMakeVisible (threadsLabel);

    setUpLabel (warningLabel, "warningLabel", "* Multiple Threads will use more CPU. Fast CPU Recommended!", { 40, 40, 447, 24 });
    warningLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (warningLabel);

    setRange();
    setSize (600, 400);
    UpdatePrefPage();
}

void PerformancePrefs::setRange()
{
    // Eight processors give 2 to 8 in whole steps.
    threadSlider.setRange (2.0, (double) highestThreadCount(), 1.0);
}

void PerformancePrefs::enableCount (bool on)
{
    for (auto* c : std::initializer_list<juce::Component*> { &useLabel, &threadSlider, &threadsLabel, &warningLabel })
        c->setEnabled (on);
}

void PerformancePrefs::UpdatePrefPage()
{
    // These values show when no ZephrinPrefs is alive: off, and 4 threads. The lambda writes them
    // by reference, so callIfAlive has to run it before returning.
    bool multiple = false;
    int count = 4;

    ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
    {
        multiple = prefs.settings.bUseMultipleThreadsForMixingV2;
        count = prefs.settings.numThreadsForMixingV2;
    });

    multiThreadToggle.setToggleState (multiple, juce::dontSendNotification);
    // A stored count outside the range shows clamped; the setting keeps it until the slider moves.
    setRange();
    threadSlider.setValue ((double) count, juce::dontSendNotification);
    enableCount (multiple);
}

void PerformancePrefs::buttonClicked (juce::Button* button)
{
    if (button != &multiThreadToggle)
        return;

    const bool on = multiThreadToggle.getToggleState();
    int count = 4;

    ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
    {
        prefs.settings.bUseMultipleThreadsForMixingV2 = on;
        // The count comes from the setting, not from the slider, which may show it clamped.
        count = prefs.settings.numThreadsForMixingV2;
    });

    // A stored 4 gives 3 extra threads; jmax keeps a stored 0 from becoming -1.
    if (applyMixingThreads != nullptr)
        applyMixingThreads (objects, on ? juce::jmax (0, count - 1) : 0);

    enableCount (on);
}

void PerformancePrefs::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &threadSlider)
        return;

    // The full count is stored and one less applied: 6 is saved as 6 and passed on as 5.
    const int count = juce::roundToInt (threadSlider.getValue());
    ZephrinPrefs::callIfAlive ([count] (ZephrinPrefs& prefs) { prefs.settings.numThreadsForMixingV2 = count; });

    if (applyMixingThreads != nullptr)
        applyMixingThreads (objects, juce::jmax (0, count - 1));
}

void PerformancePrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// The constructor gives the children fixed bounds, so a new size moves nothing.
void PerformancePrefs::resized()
{
}
