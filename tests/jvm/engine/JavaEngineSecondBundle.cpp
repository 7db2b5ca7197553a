// The engine as the other bundle has it: the same sources in a library of its own, with its own
// statics and its own copy of JUCE, loaded into the test process beside the first.
#include "core/JavaEngine.h"

namespace
{
class LineCollector : public juce::Logger
{
public:
    juce::StringArray lines;

protected:
    void logMessage (const juce::String& message) override  { lines.add (message); }
};
}

/** Builds this bundle's engine; 0 when it started, else its error code (-1 for none). Its log
    lines, joined by newlines, go to log. */
extern "C" __attribute__ ((visibility ("default"))) int zephrinSecondBundleStart (char* log, int capacity)
{
    LineCollector collector;
    juce::Logger::setCurrentLogger (&collector);

    JavaEngine::GetOrCreate();
    juce::Logger::setCurrentLogger (nullptr);
    collector.lines.joinIntoString ("\n").copyToUTF8 (log, (size_t) capacity);

    if (JavaEngine::mEngine->IsEngineOK())
        return 0;

    const auto code = (int) JavaEngine::mEngine->GetErrorCode();
    return code != 0 ? code : -1;
}

extern "C" __attribute__ ((visibility ("default"))) void zephrinSecondBundleDelete()
{
    JavaEngine::deleteInstance();
}
