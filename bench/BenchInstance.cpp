#include "BenchInstance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
juce::File layOutFolders()
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("zephrin-bench-" + juce::String (juce::Time::getMillisecondCounter()));
    auto product = root.getChildFile ("common/Zephrin");
    product.getChildFile ("ZRE17").createDirectory();
    juce::File (ZEPHRIN_JAVA_HOME).createSymbolicLink (product.getChildFile ("ZRE17/64"), true);
    juce::File (ZEPHRIN_COMMON_LIBRARY).copyFileTo (product.getChildFile ("libZephrinCommon.so"));
    juce::File (ZEPHRIN_JAR).copyFileTo (product.getChildFile ("zephrin.jar"));
    root.getChildFile ("home").createDirectory();

    ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
    return root;
}
}

void BenchInstance::prepareProcess()
{
    static const juce::File folders = layOutFolders();
    static juce::ScopedJuceInitialiser_GUI gui;
}

ZephrinPluginAudioProcessor& BenchInstance::get()
{
    prepareProcess();
    static ZephrinPluginAudioProcessor processor (ZephrinPluginAudioProcessor::Bundle::effect);
    return processor;
}
