#include "BenchInstance.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    BenchInstance::release();
    benchmark::Shutdown();
    return 0;
}
