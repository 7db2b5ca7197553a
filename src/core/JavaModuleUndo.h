#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <jni.h>

struct ZephrinObjects;

/** One undo step that a Java module recorded for a change it made itself: undo hands Java the old
    value or object under the module's key, redo the new one. The step finds its module by Uuid
    text, so it does nothing once the module is gone. Message thread only. */
class JavaModuleUndo : public juce::UndoableAction
{
public:
    /** Takes over the global references it is given (any may be null). */
    JavaModuleUndo (ZephrinObjects* instanceObjects, double oldValue, jobject oldObject, double newValue, jobject newObject,
                    juce::String moduleIdentifier, jstring undoKey);
    ~JavaModuleUndo() override;

    /** The first call only marks the step as recorded: Java has already made the change. */
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 40; }

    ZephrinObjects* instanceObjects = nullptr;
    double oldValue = 0.0;
    jobject oldObject = nullptr;
    double newValue = 0.0;
    jobject newObject = nullptr;
    juce::String moduleIdentifier;
    jstring undoKey = nullptr;
    bool bFirstPerform = true;

private:
    void handBack (double value, jobject object);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaModuleUndo)
};
