/*
 * Measures how much message-thread CPU time a window full of meters and LEDs uses. The Timed
 * subclasses wrap the widgets' timer and paint callbacks in a TimedSection, which adds the time to
 * the shared totals in spent; TimedDrain does the same for the update queue in place of the
 * queue's own timer. The benchmark runs the real JUCE dispatch loop for a fixed stretch while a
 * second thread may feed the meters, then scales the sums to a second of wall time.
 */
#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinVUMeter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <list>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace
{
// CPU time of the calling thread in milliseconds, so time spent waiting in the dispatch loop does
// not count. 1 s and 500,000,000 ns give 1500.0.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** Message-thread CPU time by kind of work. */
struct Spent
{
    double timers = 0.0, drain = 0.0, painting = 0.0;
};

// Written from timer and paint callbacks, which JUCE runs on the message thread, so it needs no
// lock.
Spent spent;

// Adds the CPU time between its construction and destruction to the given sum. Both must happen on
// one thread, since the clock is per thread. A section nested in another is counted in both sums.
struct TimedSection
{
    explicit TimedSection (double& sumToUse) : sum (sumToUse), start (threadCpuMs()) {}
    ~TimedSection()  { sum += threadCpuMs() - start; }
    double& sum;
    double start;
};

void givePicture (StateImage& image, juce::Colour colour, int w, int h)
{
    // Keeps the encoded bytes alive at fixed addresses, since the images receive pointers into
    // them.
    static std::list<juce::MemoryBlock> keptBytes;
    juce::Image picture (juce::Image::ARGB, w, h, true);
    // The temporary Graphics is gone at the end of this statement, before the picture is encoded.
    juce::Graphics (picture).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    keptBytes.push_back (out.getMemoryBlock());
    image.LoadImageDataToState (keptBytes.back().getData(), (int) keptBytes.back().getSize(), StateImage::normal);
}

struct TimedMeter : public ZephrinVUMeter
{
    explicit TimedMeter (ZephrinObjects* objects) : ZephrinVUMeter (objects)
    {
        givePicture (baseImage, juce::Colours::darkgrey, 12, 60);
        givePicture (signalImage, juce::Colours::lime, 12, 60);
    }

    void timerCallback() override                 { TimedSection t (spent.timers); ZephrinVUMeter::timerCallback(); }
    void paint (juce::Graphics& g) override       { TimedSection t (spent.painting); ZephrinVUMeter::paint (g); }
};

struct TimedLed : public ZephrinLED
{
    explicit TimedLed (ZephrinObjects* objects) : ZephrinLED (objects)
    {
        givePicture (offImage, juce::Colours::darkred, 16, 16);
        givePicture (onImage, juce::Colours::red, 16, 16);
    }

    void timerCallback (int id) override          { TimedSection t (spent.timers); ZephrinLED::timerCallback (id); }
    void paint (juce::Graphics& g) override       { TimedSection t (spent.painting); ZephrinLED::paint (g); }
};

/** Drives the update queue's drain at its own 50 ms, timing it. */
struct TimedDrain : public juce::Timer
{
    explicit TimedDrain (ThreadSafeZephrinComponentManager& q) : queue (q)  { startTimer (ThreadSafeZephrinComponentManager::periodMs); }
    void timerCallback() override  { TimedSection t (spent.drain); queue.timerCallback(); }
    ThreadSafeZephrinComponentManager& queue;
};
}

// Message-thread CPU milliseconds per second of wall time for 200 bar meters and 200 LEDs on a
// panel in a window: with argument 1 another thread gives every meter a new level every 10 ms
// (as a module's Java thread does through UpdateGUIValue) while the LEDs blink at mixed periods;
// with 0 the same rack sits idle. Split into widget timers, queue drain and widget painting; the
// rest of the total is JUCE's own dispatch and the window's repaint handling.
static void BM_DisplayWidgetsOnAPanel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Xlib's default handler ends the process on a protocol error; this one lets the run go on.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    ExitThread exitThread;
    ZephrinObjects objects;
    objects.exitThread = &exitThread;
    ZephrinCommonImpl common (&objects);
    objects.commonInterface = &common;
    // TimedDrain takes over from here. With the queue's own timer still running, some drains would
    // go untimed.
    common.updateQueue->stopTimer();
    TimedDrain drain (*common.updateQueue);

    juce::Component window;
    window.setBounds (0, 0, 1400, 700);
    // Declared after the window, so the widgets are destroyed before it.
    std::vector<std::unique_ptr<TimedMeter>> meters;
    std::vector<std::unique_ptr<TimedLed>> leds;

    for (int i = 0; i < 200; ++i)
    {
        meters.push_back (std::make_unique<TimedMeter> (&objects));
        // Four rows of 50: meter 199 lands at 1333, 250. The LED rows start below them at 340.
        meters.back()->setBounds (10 + (i % 50) * 27, 10 + (i / 50) * 80, 12, 60);
        window.addAndMakeVisible (*meters.back());

        leds.push_back (std::make_unique<TimedLed> (&objects));
        leds.back()->setBounds (10 + (i % 50) * 27, 340 + (i / 50) * 40, 16, 16);
        window.addAndMakeVisible (*leds.back());
    }

    window.addToDesktop (0);
    window.setVisible (true);
    // Lets the window open and the first paints happen before anything is counted; the totals are
    // cleared afterwards.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const bool busy = state.range (0) != 0;
    const int periods[] { 250, 500, 750, 1000 };

    if (busy)
        for (size_t i = 0; i < leds.size(); ++i)
            leds[i]->SetBlinkEveryMs (periods[i % 4], periods[i % 4] / 3);

    std::atomic<bool> stop { false };
    std::thread java ([&]
    {
        int step = 0;

        // In the idle case the thread ends at once but still has to be joined.
        while (busy && ! stop.load())
        {
            for (size_t i = 0; i < meters.size(); ++i)
                meters[i]->thread_safe_SetComponentValue (0.5 + 0.5 * std::sin (0.05 * step + (double) i), true, false, false);

            ++step;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    double wallMs = 0.0, totalMs = 0.0;
    spent = {};

    for (auto _ : state)
    {
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuMs();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        totalMs += threadCpuMs() - cpuStart;
        wallMs += juce::Time::getMillisecondCounterHiRes() - wallStart;
    }

    // The thread uses the meters, so it must end before they are destroyed. The queue is cleared
    // after the join, when this thread can add nothing more.
    stop = true;
    java.join();
    common.updateQueue->Clear();
    window.removeFromDesktop();

    // 30 ms of CPU time over 2000 ms of wall time gives 15 ms per second.
    const auto perSecond = [&] (double ms) { return ms * 1000.0 / wallMs; };
    state.counters["total_ms_per_s"] = perSecond (totalMs);
    state.counters["timers_ms_per_s"] = perSecond (spent.timers);
    state.counters["drain_ms_per_s"] = perSecond (spent.drain);
    state.counters["paint_ms_per_s"] = perSecond (spent.painting);
}
// The single iteration already lasts 2 seconds, so the library is kept from repeating it.
BENCHMARK (BM_DisplayWidgetsOnAPanel)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
