#include "AudioPathInstance.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    AudioPathInstance::release();
    benchmark::Shutdown();
    return 0;
}
