// Built with AVX2 and without fused multiply-add (see src/CMakeLists.txt), so every product is
// rounded as in the per-channel code. Called only where the processor has AVX2.
#include "core/MirlResamplerHQLanes.h"

#if ! defined (__AVX2__) || defined (__FMA__)
 #error "This unit must be built with AVX2 and without FMA."
#endif

double MirlResamplerHQLanes::runAvx2 (const MirlResamplerHQLanes& call, int quads)
{
    return quads == 2 ? runLanes<2> (call) : runLanes<1> (call);
}
