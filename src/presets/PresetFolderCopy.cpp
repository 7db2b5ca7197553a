/*
 * Copies a folder tree into another and records what it makes, so that a failure can be undone.
 * Each folder's files go before its subfolders, and each file is either matched to an equal one in
 * the target or written under a free name. The first failure ends the whole walk and run calls
 * takeBack. The map of placed files covers matched and written ones alike, while the lists of made
 * files and folders hold only new items, which alone may be deleted.
 */
#include "presets/PresetFolderCopy.h"

#include "ui/foundation/AtomicFileWriter.h"

#include <cstring>

namespace
{
// Preset folders are three deep; a deeper tree is a folder linked into itself.
constexpr int maxDepth = 16;
// An exclusive bound: the numbers tried are 2 to 9999.
constexpr int maxNumberedNames = 10000;

// Lists direct children only. Sorting makes the order, and with it the numbers given on clashes,
// the same on each run.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int kind)
{
    auto children = folder.findChildFiles (kind, false);
    children.sort();
    return children;
}
}

PresetFolderCopy::PresetFolderCopy (juce::File from, juce::File to, std::function<bool()> stop)
    : source (std::move (from)), target (std::move (to)), shouldStop (std::move (stop))
{
}

bool PresetFolderCopy::run()
{
    // After a success the records stay, so a caller can read placed() or still call takeBack().
    if (copyFolder (source, target, 0))
        return true;

    takeBack();
    return false;
}

bool PresetFolderCopy::copyFolder (const juce::File& from, const juce::File& to, int depth)
{
    // The top folder has depth 0, so depth 16 is still copied. Going deeper fails the whole copy
    // instead of cutting it short.
    if (depth > maxDepth || ! from.isDirectory())
        return false;

    if (! to.isDirectory())
    {
        // A file where the folder goes stays: the copy cannot be made there.
        if (to.exists() || ! to.createDirectory().wasOk())
            return false;

        // Only folders created here are listed, each parent before its children.
        madeFolders.add (to);
    }

    for (const auto& file : sortedChildren (from, juce::File::findFiles))
    {
        bool skipped = false;

        // The patterns apply at the top level only, and upper and lower case must match.
        for (const auto& wildcard : skippedTopFiles)
            skipped = skipped || (depth == 0 && file.getFileName().matchesWildcard (wildcard, false));

        if (! skipped && ! copyFile (file, to))
            return false;
    }

    for (const auto& folder : sortedChildren (from, juce::File::findDirectories))
        if (! copyFolder (folder, to.getChildFile (folder.getFileName()), depth + 1))
            return false;

    return true;
}

bool PresetFolderCopy::copyFile (const juce::File& from, const juce::File& folder)
{
    // Asked before each file, so a file already being written is finished first. An empty function
    // never stops the copy.
    if (shouldStop != nullptr && shouldStop())
        return false;

    auto destination = sameFileIn (folder, from);

    if (destination == juce::File())
    {
        destination = folder.getChildFile (from.getFileName());

        // Whatever holds the name was not accepted by sameFileIn, so "Lead" is written as "Lead
        // (2)", or under the next free number.
        if (destination.exists())
            destination = freeNameFor (folder, from);

        if (destination == juce::File())
            return false;

        // A write that the disk cut short, or a source that changed meanwhile, never takes the name.
        juce::FileInputStream in (from);
        const auto written = AtomicFileWriter::replace (destination,
            [&in] (juce::OutputStream& out) { return in.openedOk() && out.writeFromInputStream (in, -1) >= 0 && in.isExhausted(); },
            [&from] (const juce::File& temporary) { return sameBytes (from, temporary); });

        if (written.failed())
            return false;

        madeFiles.add (destination);
    }

    placedFiles[from.getFullPathName()] = destination;
    // Claiming keeps two sources with equal bytes, such as "A" and "A (2)", from both standing on
    // one target file.
    claimedFiles.insert (destination.getFullPathName());
    return true;
}

juce::File PresetFolderCopy::sameFileIn (const juce::File& folder, const juce::File& incoming) const
{
    // Comparing stems lets an incoming "Pad (3)" match "Pad" or "Pad (2)" when the bytes agree.
    const auto stem = unnumberedStem (incoming);
    const auto extension = incoming.getFileExtension();
    auto candidates = sortedChildren (folder, juce::File::findFiles);

    // The file of the incoming name is asked first.
    if (const auto own = folder.getChildFile (incoming.getFileName()); candidates.contains (own))
        candidates.move (candidates.indexOf (own), 0);

    for (const auto& candidate : candidates)
    {
        if (candidate.getFileExtension() != extension || unnumberedStem (candidate) != stem
            || claimedFiles.count (candidate.getFullPathName()) > 0)
            continue;

        if (sameBytes (incoming, candidate))
            return candidate;
    }

    return {};
}

void PresetFolderCopy::takeBack()
{
    // Only what this copy made: every file it found in the target was left as it was.
    for (int i = madeFiles.size(); --i >= 0;)
        madeFiles.getReference (i).deleteFile();

    // Runs backwards and after the files, because deleteFile removes a folder only when it is
    // empty. A folder that has since gained other content therefore stays.
    for (int i = madeFolders.size(); --i >= 0;)
        madeFolders.getReference (i).deleteFile();

    madeFiles.clear();
    madeFolders.clear();
    placedFiles.clear();
    claimedFiles.clear();
}

juce::String PresetFolderCopy::unnumberedStem (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    const auto open = stem.lastIndexOf (" (");

    if (open <= 0 || ! stem.endsWithChar (')'))
        return stem;

    // "Bass (12)" gives the digits "12" and the stem "Bass". "Bass (1)" and "Bass (v2)" keep their
    // full names, and "A (2) (3)" loses only its last number.
    const auto digits = stem.substring (open + 2, stem.length() - 1);
    return digits.isNotEmpty() && digits.containsOnly ("0123456789") && digits.getIntValue() >= 2 ? stem.substring (0, open) : stem;
}

juce::File PresetFolderCopy::freeNameFor (const juce::File& folder, const juce::File& incoming)
{
    const auto stem = unnumberedStem (incoming);
    const auto extension = incoming.getFileExtension();

    // An incoming "Lead (4)" beside "Lead (2)" becomes "Lead (3)". The name is not reserved, only
    // found free at this moment.
    for (int n = 2; n < maxNumberedNames; ++n)
        if (const auto candidate = folder.getChildFile (stem + " (" + juce::String (n) + ")" + extension); ! candidate.exists())
            return candidate;

    return {};
}

bool PresetFolderCopy::sameBytes (const juce::File& a, const juce::File& b)
{
    // Different sizes settle the question without reading either file.
    if (a.getSize() != b.getSize())
        return false;

    juce::FileInputStream x (a), y (b);

    if (! x.openedOk() || ! y.openedOk())
        return false;

    constexpr int chunk = 65536;
    juce::HeapBlock<char> bufferX (chunk), bufferY (chunk);

    for (;;)
    {
        // A file of 150000 bytes is read as 65536, 65536 and 18928, then 0, which ends the loop as
        // equal. Two empty files are equal at the first read.
        const auto readX = x.read (bufferX, chunk);
        const auto readY = y.read (bufferY, chunk);

        if (readX != readY || (readX > 0 && std::memcmp (bufferX, bufferY, (size_t) readX) != 0))
            return false;

        if (readX <= 0)
            return true;
    }
}
