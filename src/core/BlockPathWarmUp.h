#pragma once

class IOModule;

/** Has the Java runtime compile the block path before the host's first block: a fresh instance's
    path otherwise runs slow for seconds of audio while the runtime compiles it under the host's
    blocks. The warm-up runs the I/O panel's throwaway twin (IOModule::WarmUp) on a thread of its
    own, bounded in time, while prepareToPlay waits; compiled code serves every object of the
    panel's class, so a class once warmed in the process is not warmed again. It costs
    prepareToPlay up to budgetMs once per process. */
class BlockPathWarmUp
{
public:
    /** Warms the panel's path for blocks of numSamples at 48000 Hz, unless its class is warm
        already; returns the blocks run. The panel's exchange must be prepared for numSamples, and
        no block of the instance may run meanwhile. */
    static int run (IOModule& io, int numSamples);

    /** The longest a warm-up's blocks take, after the twin is made. */
    static constexpr int budgetMs = 250;

    /** Blocks after which a warm-up ends early: by then the runtime has compiled the path at its
        highest tier (with the engine's start options, after about 1,200 blocks). */
    static constexpr int enoughBlocks = 3000;
};
