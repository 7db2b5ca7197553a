#pragma once

#include "jvm/support/RunningEngineTest.h"

#include "core/ExitThread.h"
#include "core/JavaModule.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

#include <vector>

/** An instance with the real natives, registered with the entry library, whose rack holds the
    built-in panels and one user cabinet; test modules are loaded from their packed files. */
class PatchTest : public RunningEngineTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A module loaded from a test module file and put into the user cabinet. */
    JavaModule* load (const juce::String& name);

    /** Loads a source and a gain module into the user cabinet, cables source to gain and gain to
        the I/O panel's output 2 left, and clears the undo history; the patch carries half the ramp. */
    void loadHalfRampPatch (JavaModule*& source, JavaModule*& gain);

    /** What the module's class logged since the last call: its static takeLog(). */
    juce::String takeModuleLog (JavaModule* module);

    /** The named multi-jack of a module, or null. */
    static ZephrinMultiJack* multiJack (Module* module, const juce::String& name);

    /** The sub-jack at index of a module's named multi-jack, or null. */
    static ZephrinJack* subJack (Module* module, const juce::String& name, int index = 0);

    /** Cables output sub-jack to input sub-jack. */
    Cable* connect (ZephrinJack* output, ZephrinJack* input, bool undoable = false);

    /** One block of n samples at 48 kHz through the I/O panel; returns output 2 left. */
    std::vector<float> mix (int n);

    /** Every sample is half the source ramp, which runs on from sample to sample. */
    static bool carriesHalfRamp (const std::vector<float>& block);
    static bool isSilent (const std::vector<float>& block);

    std::unique_ptr<ExitThread> exitThread;
    std::unique_ptr<ZephrinCommonImpl> common;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    Cabinet* cabinet = nullptr;
    IOModule* io = nullptr;
    CableMgr* cables = nullptr;
};
