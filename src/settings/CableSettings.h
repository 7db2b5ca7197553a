#pragma once

#include <juce_core/juce_core.h>

/** The cable drawing options. The settings hold one block; the cable manager keeps a second
    with the same defaults for when no instance holds the settings. Fields named like the
    settings keys are stored; the others are set at run time. */
struct CableSettings
{
    bool TransButCurModule = false;
    bool TransButCurJack = true;
    bool bHighlightJackCables = false;
    bool bCurvedCables = true;
    bool bSignalAnimationOn = true;
    double Antensity = 0.5;                 // signal-animation intensity, 0 to 1
    float signalDotSpeed = 200.0f;
    juce::int32 signalSpawnIntervalMs = 500;
    bool CablesMoveAway = false;
    bool b3DCables = true;                  // key "3DCables"
    bool CableShadows = true;
    double CableThickness = 1.0;
    float TransparencyLevel = 0.3f;         // always within 0 to 1
    bool AnimateCables = true;
    juce::uint32 CableColor = 0xFFFFB300;   // ARGB
    bool RandomCableColor = true;
    bool HideCablesDuringModuleDrag = true;
    bool bDoJackPlatterAnimations = true;
};
