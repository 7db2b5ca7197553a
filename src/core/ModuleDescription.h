#pragma once

#include "JavaCalls.h"

#include <juce_core/juce_core.h>

#include <jni.h>

/** One cached Java module class: its class, constructor and hooks. The engine owns one per class;
    each Java module keeps a copy of it. The constructor and the hooks (initializeMethod,
    processSampleMethod, ...) come from the module-class rows of java-calls.tsv; a hook is null
    when the class lacks it. */
struct ModuleDescription : public JavaCalls::ModuleClassMethods
{
    /** Slash-separated, and whole: names are compared in full. */
    juce::String moduleClassName;
    /** Global reference, owned by the engine's entry (copies only borrow it). */
    jclass moduleClass = nullptr;
    /** A built-in panel's class: never dropped, and its live objects do not hold a reset back. */
    bool bBuiltIn = false;
    /** Global reference handed over with the class, or null; owned by the engine's entry. */
    jobject moduleClassLoader = nullptr;
    int liveCount = 0;
    /** Width in rack units, read from the first object made; 3.0 when it cannot be read. */
    double moduleWidth = 0.0;
};
