#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>

/** Copies the files and folders of one folder into another without ever replacing a file there:
    a file with the same bytes under the incoming name or one of its numbered names ("Name",
    "Name (2)", ...) is the same file, copied already; beside one with other bytes the incoming file
    is written under the first free numbered name. Folders of the same name are merged. Each copy
    is written through a temporary and compared with its source before it takes its name, so a
    disk that fills leaves no cut file. A copy that cannot finish takes back every file and folder
    it made, so the target is left as it was. */
class PresetFolderCopy
{
public:
    PresetFolderCopy (juce::File source, juce::File target, std::function<bool()> shouldStop);

    /** Wildcards of file names directly in the source that are not copied. */
    juce::StringArray skippedTopFiles;

    /** Copies; false, with everything it made taken back, when a file or folder cannot be
        written whole or when asked to stop. */
    bool run();

    /** Deletes every file and folder the copy made, for a move that fails after it. */
    void takeBack();

    /** The file in the target that holds each source file's bytes, by the source file's full path. */
    const std::map<juce::String, juce::File>& placed() const noexcept  { return placedFiles; }

    /** The first "Name (n)" of the file's name, from 2 on, that names nothing in the folder; a
        name that is numbered already counts from its own stem. */
    static juce::File freeNameFor (const juce::File& folder, const juce::File& incoming);

    /** The file's name without its extension and without a number " (n)" that a clash gave it. */
    static juce::String unnumberedStem (const juce::File& file);

    /** Whether the two files hold the same bytes. */
    static bool sameBytes (const juce::File& a, const juce::File& b);

private:
    bool copyFolder (const juce::File& from, const juce::File& to, int depth);
    bool copyFile (const juce::File& from, const juce::File& folder);

    /** A file of the folder under the incoming name or its numbered names that holds the same
        bytes and stands for no other copied file, or none. */
    juce::File sameFileIn (const juce::File& folder, const juce::File& incoming) const;

    juce::File source, target;
    std::function<bool()> shouldStop;
    std::map<juce::String, juce::File> placedFiles;
    std::set<juce::String> claimedFiles;
    juce::Array<juce::File> madeFiles, madeFolders;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderCopy)
};
