#include "presets/PresetDB.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <time.h>

// The preset database over 10,000 presets in 100 categories (10 collections of 10): a scanner pass
// over unchanged files against a bare walk that reads each file's modification time, the first
// pass against reading the same files' bytes, and Load against reading the index files' bytes.

namespace
{
/** A temporary HOME with the presets, made once and kept for the process. */
class PresetCorpus
{
public:
    static PresetCorpus& get()
    {
        static PresetCorpus corpus;
        return corpus;
    }

    juce::File root() const  { return home.getChildFile ("Presets"); }

    /** HOME points at the corpus while a benchmark runs, so the factory root is its empty one. */
    struct ScopedHome
    {
        ScopedHome()
        {
            if (const auto* old = std::getenv ("HOME"))
                previous = old;

            ::setenv ("HOME", PresetCorpus::get().home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            if (previous.isNotEmpty())
                ::setenv ("HOME", previous.toRawUTF8(), 1);
        }

        juce::String previous;
    };

private:
    PresetCorpus()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zephrin-preset-bench", {});

        juce::ValueTree tree ("main", { { "presetName", "P" }, { "presetType", 1 }, { "optionalKeywords", "warm" },
                                        { "preset_File_Version", 1 } });
        tree.appendChild (juce::ValueTree ("cabinets"), nullptr);
        juce::ValueTree snapshots ("snapshots", { { "num-snaps", 2 } });
        snapshots.appendChild (juce::ValueTree ("snap", { { "name", "A" } }), nullptr);
        snapshots.appendChild (juce::ValueTree ("snap", { { "name", "B" } }), nullptr);
        tree.appendChild (snapshots, nullptr);

        // A little patch, so a file holds what a small preset holds.
        for (int i = 0; i < 8; ++i)
            tree.getChildWithName ("cabinets").appendChild (juce::ValueTree ("cabinet_" + juce::String (i), { { "height", 360 }, { "data", juce::String::repeatedString ("x", 200) } }), nullptr);

        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);

        for (int c = 0; c < 10; ++c)
            for (int k = 0; k < 10; ++k)
            {
                const auto folder = root().getChildFile ("Collection " + juce::String (c)).getChildFile ("Category " + juce::String (k));
                folder.createDirectory();

                for (int p = 0; p < 100; ++p)
                    folder.getChildFile ("Preset " + juce::String (p) + ".zephrinpreset").replaceWithData (bytes.getData(), bytes.getDataSize());
            }
    }

    ~PresetCorpus()  { home.deleteRecursively(); }

    juce::File home;
};

/** The CPU time the database's scanner thread has used so far. */
double scannerCpuMs (PresetDB& db)
{
    clockid_t clock {};
    timespec t {};

    if (pthread_getcpuclockid ((pthread_t) db.getThreadId(), &clock) != 0 || clock_gettime (clock, &t) != 0)
        return 0.0;

    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

void runToEnd (PresetDB& db)
{
    const int before = db.PassesFinished();

    if (db.scannerStarted)
        db.RequestRescan();
    else
        db.StartScanner();

    while (db.PassesFinished() <= before || db.IsScanning())
        std::this_thread::sleep_for (std::chrono::microseconds (100));
}

std::unique_ptr<PresetDB> makeDatabase()
{
    auto db = std::make_unique<PresetDB>();
    db->SetUserPresetPath (PresetCorpus::get().root().getFullPathName(), false, false);
    return db;
}

/** The bytes of every matching file below the root, as a reference for what the database reads. */
void readEveryFile (benchmark::State& state, bool recursive, const char* pattern)
{
    PresetCorpus::ScopedHome home;

    for (auto _ : state)
    {
        size_t total = 0;

        for (const auto& file : juce::RangedDirectoryIterator (PresetCorpus::get().root(), recursive, pattern, juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            file.getFile().loadFileAsData (bytes);
            total += bytes.getSize();
        }

        benchmark::DoNotOptimize (total);
    }
}

void BM_PresetPassOverUnchangedFiles (benchmark::State& state)
{
    PresetCorpus::ScopedHome home;
    const juce::ScopedJuceInitialiser_GUI gui;
    auto db = makeDatabase();
    runToEnd (*db);
    const auto cpuBefore = scannerCpuMs (*db);

    for (auto _ : state)
        runToEnd (*db);

    // The pass runs on the scanner thread: its CPU time compares with the bare walk's CPU time,
    // where the wall time on a busy machine also counts the waits for a core.
    state.counters["scanner_cpu_ms"] = (scannerCpuMs (*db) - cpuBefore) / (double) state.iterations();
    state.counters["presets"] = 10000;
}
BENCHMARK (BM_PresetPassOverUnchangedFiles)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_BareWalkReadingModificationTimes (benchmark::State& state)
{
    PresetCorpus::ScopedHome home;
    const auto root = PresetCorpus::get().root();

    for (auto _ : state)
    {
        juce::int64 sum = 0;

        for (const auto& collection : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
            for (const auto& category : juce::RangedDirectoryIterator (collection.getFile(), false, "*", juce::File::findDirectories))
                for (const auto& file : juce::RangedDirectoryIterator (category.getFile(), false, "*.zephrinpreset", juce::File::findFiles))
                    sum += file.getModificationTime().toMilliseconds();

        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_BareWalkReadingModificationTimes)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PresetFirstPass (benchmark::State& state)
{
    PresetCorpus::ScopedHome home;
    const juce::ScopedJuceInitialiser_GUI gui;

    for (auto _ : state)
    {
        auto db = makeDatabase();
        runToEnd (*db);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PresetFirstPass)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReadingEveryPresetFile (benchmark::State& state)
{
    readEveryFile (state, true, "*.zephrinpreset");
}
BENCHMARK (BM_ReadingEveryPresetFile)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PresetLoad (benchmark::State& state)
{
    PresetCorpus::ScopedHome home;
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        auto db = makeDatabase();
        runToEnd (*db);
    }

    for (auto _ : state)
    {
        auto db = makeDatabase();
        db->Load();
        benchmark::DoNotOptimize (db->collections.size());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PresetLoad)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReadingTheIndexFiles (benchmark::State& state)
{
    readEveryFile (state, false, "*.presetdb");
}
BENCHMARK (BM_ReadingTheIndexFiles)->Unit (benchmark::kMillisecond)->UseRealTime();
}
