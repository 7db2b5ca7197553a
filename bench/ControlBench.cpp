/*
 * Measures painting a panel of 500 knobs into an off-screen image, with skinned knobs and plain
 * JUCE sliders taking the same path. KnobPanel builds and lays out the widgets, and its paint()
 * draws the whole component tree without a window. The full-panel runs share paintPanel(), which
 * paints once untimed and then times repeated paints; the last benchmark changes a single knob per
 * frame. The JUCE initialiser is the first local of each run, so it outlives the panel.
 */
#include "widgets/ZephrinKnob.h"

#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <vector>

namespace
{
void givePicture (StateImage& image, int w, int h, std::function<void (juce::Graphics&)> draw)
{
    // The images are given raw pointers into these blocks. A list never moves its elements, so
    // earlier pointers stay valid as pictures are added, and the static lifetime keeps the bytes
    // until the program exits.
    static std::list<juce::MemoryBlock> keptBytes;
    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        // The inner scope ends the Graphics before the picture is encoded.
        juce::Graphics g (picture);
        draw (g);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    keptBytes.push_back (out.getMemoryBlock());

    for (auto state : { StateImage::normal, StateImage::disabled })
        image.LoadImageDataToState (keptBytes.back().getData(), (int) keptBytes.back().getSize(), state);
}

/** 500 knobs of 40 pixels, skinned (back, rotated top, ring) or plain JUCE rotary sliders. */
struct KnobPanel
{
    explicit KnobPanel (bool skinned)
    {
        panel.setSize (1000, 800);

        for (int i = 0; i < 500; ++i)
        {
            std::unique_ptr<juce::Slider> knob;

            if (skinned)
            {
                auto z = std::make_unique<ZephrinKnob> (nullptr);
                givePicture (z->knobBackImage, 48, 48, [] (juce::Graphics& g) { g.setColour (juce::Colours::darkgrey); g.fillEllipse (2, 2, 44, 44); });
                givePicture (z->knobTopImage, 48, 48, [] (juce::Graphics& g) { g.setColour (juce::Colours::white); g.fillRect (22, 4, 4, 18); });
                givePicture (z->dialOnImage, 64, 64, [] (juce::Graphics& g) { g.setColour (juce::Colours::cyan); g.fillEllipse (0, 0, 64, 64); });
                z->dialSize = 8.0f;
                z->SetKnobRangeValues (0.0, 1.0, (i % 10) / 10.0, false, 0);
                knob = std::move (z);
            }
            else
            {
                knob = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
                knob->setValue ((i % 10) / 10.0, juce::dontSendNotification);
            }

            // 25 columns by 20 rows of 40 pixels fill the 1000 x 800 panel exactly; knob 499 lands
            // at 960, 760.
            knob->setBounds ((i % 25) * 40, (i / 25) * 40, 40, 40);
            panel.addAndMakeVisible (knob.get());
            knobs.push_back (std::move (knob));
        }
    }

    ~KnobPanel()
    {
        panel.removeAllChildren();
    }

    void paint (float zoom)
    {
        // A zoom of 1.25 gives a 1250 x 1000 image. It is made anew for each paint, so allocating
        // and clearing it count in the time.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * zoom), juce::roundToInt (800 * zoom), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        panel.paintEntireComponent (g, false);
    }

    juce::Component panel;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
};

void paintPanel (benchmark::State& state, bool skinned, bool first)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KnobPanel panel (skinned);
    const auto zoom = (float) state.range (0) / 100.0f;
    panel.paint (zoom);

    for (auto _ : state)
    {
        if (first)
        {
            // Marking the 500 knobs stays out of the measured time, which then holds the paint
            // alone.
            state.PauseTiming();
            for (auto& k : panel.knobs)
                k->repaint();
            state.ResumeTiming();
        }

        panel.paint (zoom);
    }

    state.counters["frame_ms_budget"] = 16.7;
}

void BM_SkinnedKnobsFirstPaint (benchmark::State& s)   { paintPanel (s, true, true); }
void BM_SkinnedKnobsSteadyPaint (benchmark::State& s)  { paintPanel (s, true, false); }
void BM_JuceKnobsFirstPaint (benchmark::State& s)      { paintPanel (s, false, true); }
void BM_JuceKnobsSteadyPaint (benchmark::State& s)     { paintPanel (s, false, false); }

/** One knob changes among 499 whose cached images stay. */
void BM_OneChangedKnobAmong500 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Argument 1 builds the skinned knobs, 0 the plain sliders.
    KnobPanel panel (state.range (0) != 0);
    panel.paint (1.0f);
    double v = 0.0;

    for (auto _ : state)
    {
        // Climbs by 0.05 and returns to 0 once past 0.9, so each frame shows a value that differs
        // from the last.
        v = v > 0.9 ? 0.0 : v + 0.05;
        panel.knobs[250]->setValue (v, juce::dontSendNotification);
        panel.knobs[250]->repaint();
        panel.paint (1.0f);
    }
}
}

BENCHMARK (BM_SkinnedKnobsFirstPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SkinnedKnobsSteadyPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceKnobsFirstPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceKnobsSteadyPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OneChangedKnobAmong500)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
