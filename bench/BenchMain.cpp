/*
 * Lets FreshProcess take over in a child and returns its exit code; otherwise runs the registered
 * benchmarks, then releases the shared instances.
 */
#include "BenchInstance.h"
#include "FreshProcess.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    int exitCode = 0;

    if (FreshProcess::runIfChild (argc, argv, exitCode))
        return exitCode;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    BenchInstance::release();
    benchmark::Shutdown();
    return 0;
}
