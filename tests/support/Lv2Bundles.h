#pragma once

// The two built LV2 bundles, for suites that the build tells where they are.

struct Lv2Bundle
{
    const char* name;
    const char* folder;
};

inline const Lv2Bundle lv2Bundles[] =
{
    { "instrument", ZEPHRIN_INSTRUMENT_LV2 },
    { "effect",     ZEPHRIN_EFFECT_LV2 },
};
