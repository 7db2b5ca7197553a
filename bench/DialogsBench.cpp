/*
 * Measures a MultiColumnListBox over a model of numbered rows, for a small and a large item count.
 * One benchmark builds a new box in each iteration and paints it into an image; the other two keep
 * one box and switch its height back and forth, either within the same number of rows per column
 * or across it. Comparing those two shows what rebuilding the columns costs.
 */
#include "ui/foundation/MultiColumnListBox.h"

#include <benchmark/benchmark.h>

namespace
{
struct Cells : public juce::ListBoxModel
{
    explicit Cells (int rows) : n (rows) {}
    int getNumRows() override  { return n; }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        g.fillAll (selected ? juce::Colours::yellow : juce::Colours::darkgrey);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (row), 2, 0, width - 4, height, juce::Justification::centredLeft);
    }

    int n;
};

// 900 / 225 gives 4 cells across and 440 / 22 gives 20 down.
constexpr int cellWidth = 225, cellHeight = 22, boxWidth = 900, boxHeight = 440;
}

// A box of 225 × 22 cells, 900 × 440, made, laid out and painted for the first time; the argument is the item count.
static void BM_MultiColumnListNewSizeAndFirstPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Cells cells ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, boxWidth, boxHeight, true);

    for (auto _ : state)
    {
        // The box lives inside the loop, so its construction and destruction are timed along with
        // layout and painting.
        MultiColumnListBox box (&cells, cellWidth, cellHeight);
        box.setSize (boxWidth, boxHeight);
        juce::Graphics g (image);
        box.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (box.getNumColumns());
    }
}
BENCHMARK (BM_MultiColumnListNewSizeAndFirstPaint)->Arg (100)->Arg (10000)->Unit (benchmark::kMicrosecond);

// A resize that changes the height but keeps the rows per column: nothing is rebuilt.
static void BM_MultiColumnListResizeKeepingRows (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Cells cells ((int) state.range (0));
    MultiColumnListBox box (&cells, cellWidth, cellHeight);
    box.setSize (boxWidth, boxHeight);
    const auto rows = box.getRowsPerColumn();
    bool taller = false;

    for (auto _ : state)
    {
        taller = ! taller;
        // 445 / 22 still gives 20 whole rows. The height has to change each time because setSize()
        // does nothing when the size stays the same.
        box.setSize (boxWidth, boxHeight + (taller ? 5 : 0));
    }

    // Guards the premise of the benchmark: a different row count would mean that the columns had
    // been rebuilt and the times describe something else.
    if (box.getRowsPerColumn() != rows)
        state.SkipWithError ("the rows per column changed");
}
BENCHMARK (BM_MultiColumnListResizeKeepingRows)->Arg (100)->Arg (10000)->Unit (benchmark::kMicrosecond);

// A resize that changes the rows per column, so every column is made again.
static void BM_MultiColumnListResizeChangingRows (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Cells cells ((int) state.range (0));
    MultiColumnListBox box (&cells, cellWidth, cellHeight);
    box.setSize (boxWidth, boxHeight);
    bool shorter = false;

    for (auto _ : state)
    {
        shorter = ! shorter;
        // 330 / 22 gives 15 rows against 20, so 100 items need 7 columns, then 5 again.
        box.setSize (boxWidth, shorter ? boxHeight - 110 : boxHeight);
    }
}
BENCHMARK (BM_MultiColumnListResizeChangingRows)->Arg (100)->Arg (10000)->Unit (benchmark::kMicrosecond);
