#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

/** Cases that need a process of their own for every run (a process holds one virtual machine,
    and only its first blocks are cold): the benchmark program starts itself again with
    "--fresh-process NAME", the case runs there and prints its figures, and the parent reads them.
    Every child shares the parent's folders. */
class FreshProcess
{
public:
    /** Figures of one run by name, in microseconds. */
    using Figures = std::map<std::string, double>;

    /** Registers a case; its function runs in the child. Returns true, for static registration. */
    static bool add (const std::string& name, std::function<Figures()> run);

    /** In a child started for a case: runs the case, prints its figures and returns true, with
        the program's exit code. */
    static bool runIfChild (int argc, char** argv, int& exitCode);

    /** Starts the program for a case and waits for its figures; empty if the child failed. */
    static Figures run (const std::string& name);

    enum class Unit
    {
        milliseconds,
        microseconds
    };

    /** Runs the case once per iteration of the benchmark (after one run thrown away, cold file
        cache); the iteration's time is the case's "total"; every figure's median over the runs
        becomes a counter in the unit given, named with "_ms" or "_us". */
    static void report (benchmark::State& state, const std::string& name, Unit unit = Unit::milliseconds);
};
