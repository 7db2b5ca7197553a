#include "core/MirlResamplerHQLanes.h"

// The baseline kernel: built with the project's own instruction set, SSE2 on x86-64.
double MirlResamplerHQLanes::runSse2 (const MirlResamplerHQLanes& call, int quads)
{
    return quads == 2 ? runLanes<2> (call) : runLanes<1> (call);
}
