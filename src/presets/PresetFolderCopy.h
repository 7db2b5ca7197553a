#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

/** Copies the files and folders of one folder into another without ever replacing a file there:
    a file of the same name with the same bytes counts as copied already, and beside one with other
    bytes the incoming file is written as "Name (2)", "Name (3)" and so on. Folders of the same name
    are merged. A copy that cannot finish takes back every file and folder it made, so the target
    is left as it was. */
class PresetFolderCopy
{
public:
    PresetFolderCopy (juce::File source, juce::File target, std::function<bool()> shouldStop);

    /** Wildcards of file names directly in the source that are not copied. */
    juce::StringArray skippedTopFiles;

    /** Copies; false, with everything it made taken back, when a file or folder cannot be
        written or when asked to stop. */
    bool run();

    /** The file in the target that holds each source file's bytes, by the source file's full path. */
    const std::map<juce::String, juce::File>& placed() const noexcept  { return placedFiles; }

    /** The first "Name (n)" of the file's name, from 2 on, that names nothing in the folder. */
    static juce::File freeNameFor (const juce::File& folder, const juce::File& incoming);

    /** Whether the two files hold the same bytes. */
    static bool sameBytes (const juce::File& a, const juce::File& b);

private:
    bool copyFolder (const juce::File& from, const juce::File& to, int depth);
    bool copyFile (const juce::File& from, const juce::File& folder);
    void takeBack();

    juce::File source, target;
    std::function<bool()> shouldStop;
    std::map<juce::String, juce::File> placedFiles;
    juce::Array<juce::File> madeFiles, madeFolders;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderCopy)
};
