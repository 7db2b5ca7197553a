#include "FreshProcess.h"

#include "BenchInstance.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* childFlag = "--fresh-process";
constexpr const char* figurePrefix = "fresh-process-figure ";

std::map<std::string, std::function<FreshProcess::Figures()>>& cases()
{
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
        exitCode = 2;
        return true;
    }

    const auto figures = found->second();

    for (const auto& [name, value] : figures)
        std::printf ("%s%s %.3f\n", figurePrefix, name.c_str(), value);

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
            const auto rest = line.fromFirstOccurrenceOf (figurePrefix, false, false);
            figures[rest.upToFirstOccurrenceOf (" ", false, false).toStdString()]
                = rest.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        }

    return figures;
}
