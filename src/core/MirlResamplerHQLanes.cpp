#include "core/MirlResamplerHQLanes.h"

#if defined (__AVX2__)
 #error "This unit is the baseline kernel; MirlResamplerHQLanesAvx2.cpp is the AVX2 one."
#endif

double MirlResamplerHQLanes::runSse2 (const MirlResamplerHQLanes& call, int quads)
{
    return quads == 2 ? runLanes<2> (call) : runLanes<1> (call);
}
