#pragma once

#include <juce_core/juce_core.h>

#include <jni.h>

#include <vector>

/** The options the Java virtual machine starts with, in one place for the engine and for the
    start-up benchmark, which starts a bare runtime with the very same ones. */
class JavaStartOptions
{
public:
    /** Logs the lines that announce the options and makes the log folder, where the runtime's
        error file goes. */
    JavaStartOptions();

    /** The arguments of JNI_CreateJavaVM; they point into this object. */
    JavaVMInitArgs* getArguments() noexcept  { return &arguments; }

    /** The class-data archive beside the jar when it is newer than both the jar and the runtime
        library; a missing or older one gives none, and the runtime starts as without it. */
    static juce::File findClassArchive();

private:
    juce::StringArray texts;
    std::vector<JavaVMOption> options;
    JavaVMInitArgs arguments {};
};
