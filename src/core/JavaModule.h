#pragma once

#include "rack/Module.h"

/** A module panel bound to the Java object of its module file's main class. A module file
    without code loads without a Java object. */
class JavaModule : public Module
{
public:
    /** A new panel, 200 by 360, with no module file and no Java object yet. */
    explicit JavaModule (ZephrinObjects* objects);

    /** A duplicate: the source's metadata; it has no cabinet yet. */
    explicit JavaModule (JavaModule* source);

    ~JavaModule() override;

    /** Reads the module file at that full path; false when it cannot be read or its class cannot be made. */
    bool Load (juce::String path);
    bool Load (juce::InputStream* stream);

    /** The main class as the module file names it; with shortName only the part after the last "/". */
    juce::String ModuleClassName (bool shortName);

    juce::String GetTooltipText (ZephrinComponent* widget) override;
    void CopyExtraStuff (Module* source, bool undoable) override;

    juce::String infoClassName;
    int infoHeight = 0;
    int infoWidth = 0;
    juce::String copyrightMessage;
    int buildNumber = 0;

    /** True only while a Java object is connected. */
    bool connected = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaModule)
};
