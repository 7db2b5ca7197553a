/*
 * Runs registered benchmark cases in child processes and turns their printed figures into
 * benchmark counters. The parent starts its own executable with a flag and a case name, the child
 * looks the name up, runs the case and prints one line per figure, and the parent parses those
 * lines back into a map. Both sides share the flag, the line prefix and the case registry.
 */
#include "FreshProcess.h"

#include "BenchInstance.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* childFlag = "--fresh-process";
constexpr const char* figurePrefix = "fresh-process-figure ";

std::map<std::string, std::function<FreshProcess::Figures()>>& cases()
{
    // Created on first use, so static initialisers in other source files can register cases
    // whatever order they run in.
    static std::map<std::string, std::function<FreshProcess::Figures()>> registered;
    return registered;
}
}

bool FreshProcess::add (const std::string& name, std::function<Figures()> run)
{
    cases()[name] = std::move (run);
    return true;
}

bool FreshProcess::runIfChild (int argc, char** argv, int& exitCode)
{
    if (argc < 3 || std::strcmp (argv[1], childFlag) != 0)
        return false;

    const auto found = cases().find (argv[2]);

    if (found == cases().end())
    {
        // Nothing is printed for an unknown name, so the parent ends up with an empty map.
        exitCode = 2;
        return true;
    }

    const auto figures = found->second();

    for (const auto& [name, value] : figures)
        std::printf ("%s%s %.3f\n", figurePrefix, name.c_str(), value);

    // Figures leave the stdio buffer before the instance is torn down.
    std::fflush (stdout);
    BenchInstance::release();
    exitCode = 0;
    return true;
}

FreshProcess::Figures FreshProcess::run (const std::string& name)
{
    BenchInstance::layOutFolders();

    juce::ChildProcess child;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray { program, childFlag, juce::String (name) }, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    Figures figures;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (figurePrefix))
        {
            // A name ends at its first space, so it must hold none: "fresh-process-figure total
            // 2500.000" gives figures["total"] = 2500.
            const auto rest = line.fromFirstOccurrenceOf (figurePrefix, false, false);
            figures[rest.upToFirstOccurrenceOf (" ", false, false).toStdString()]
                = rest.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        }

    return figures;
}

namespace
{
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    // An even count takes the upper middle value: 1, 2, 3, 4 gives 3.
    return values.empty() ? 0.0 : values[values.size() / 2];
}
}

void FreshProcess::report (benchmark::State& state, const std::string& name, Unit unit)
{
    run (name);
    std::map<std::string, std::vector<double>> seen;

    for (auto _ : state)
    {
        const auto figures = run (name);

        if (figures.count ("total") == 0)
        {
            state.SkipWithError ("the child process failed");
            return;
        }

        // Microseconds to the seconds the library expects: 2500 becomes 0.0025.
        state.SetIterationTime (figures.at ("total") / 1.0e6);

        for (const auto& [figure, value] : figures)
            seen[figure].push_back (value);
    }

    const bool micro = unit == Unit::microseconds;

    for (const auto& [figure, values] : seen)
        state.counters[figure + (micro ? "_us" : "_ms")] = median (values) / (micro ? 1.0 : 1000.0);
}
