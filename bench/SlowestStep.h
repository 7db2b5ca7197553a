#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

/** Times the steps of a benchmark's iterations one by one and reports the slowest step and the
    mean step in milliseconds: a user feels the slowest keystroke, which a mean hides. */
class SlowestStep
{
public:
    template <typename Step>
    void time (Step&& step)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        add (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    /** A step timed elsewhere. */
    void add (double ms)
    {
        slowest = std::max (slowest, ms);
        total += ms;
        ++steps;
    }

    void report (benchmark::State& state, const char* prefix = "") const
    {
        const std::string p (prefix);
        state.counters[p + "max_ms"] = slowest;
        state.counters[p + "mean_ms"] = steps > 0 ? total / steps : 0.0;
    }

private:
    double slowest = 0.0, total = 0.0;
    int steps = 0;
};
