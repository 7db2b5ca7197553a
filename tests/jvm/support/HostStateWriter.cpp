/*
 * Passes a patch's state from one process to another through files in a shared folder.
 * runHostStateWriter starts this executable again for one test and names the folder in an
 * environment variable; that test calls leaveHostState, and once it has ended the first process
 * reads the files back. comparablePatch then lets patches of both processes be compared as text.
 */
#include "jvm/support/HostStateWriter.h"

#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

const char* const hostStateFolderVariable = "ZEPHRIN_HOST_STATE_DIR";

juce::File hostStateFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (hostStateFolderVariable, {}));
}

bool leaveHostState (const juce::File& folder, const juce::MemoryBlock& state, const std::vector<float>& firstBlock)
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    // The chain stops at the first step that fails. The catalog is written out before its cache
    // file is copied.
    return folder.getChildFile ("state.bin").replaceWithData (state.getData(), state.getSize())
        && catalog.WriteCatalog()
        && juce::File (catalog.GetProductCatalogCacheFile (false)).copyFileTo (folder.getChildFile ("catalog"))
        && folder.getChildFile ("first.raw").replaceWithData (firstBlock.data(), firstBlock.size() * sizeof (float));
}

bool runHostStateWriter (const juce::File& folder, WrittenHostState& written, juce::String& error, const juce::String& writerTest)
{
    if (! folder.createDirectory())
    {
        error = "cannot make " + folder.getFullPathName();
        return false;
    }

    // Set before the start, because the child inherits the environment as it is at that moment.
    setenv (hostStateFolderVariable, folder.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess writer;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // A test whose name starts with DISABLED_ is skipped unless the first flag is given; the
    // filter keeps the child to that one test.
    if (! writer.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                            "--gtest_filter=" + writerTest }))
    {
        error = "the writer did not start";
        return false;
    }

    // Read before the wait: a child that fills the pipe with nobody reading would block and not
    // exit.
    const auto output = writer.readAllProcessOutput();

    if (! writer.waitForProcessToFinish (120000) || writer.getExitCode() != 0)
    {
        error = "the writer failed:\n" + output;
        return false;
    }

    juce::MemoryBlock firstBytes;

    if (! folder.getChildFile ("first.raw").loadFileAsData (firstBytes) || ! folder.getChildFile ("state.bin").loadFileAsData (written.state))
    {
        error = "the writer left no block:\n" + output;
        return false;
    }

    const auto* samples = static_cast<const float*> (firstBytes.getData());
    // The file holds bare floats, so its size gives the count: 2048 bytes make 512 samples.
    written.firstBlock.assign (samples, samples + firstBytes.getSize() / sizeof (float));

    // This process's user finds the same installed modules through the catalog file.
    Catalog catalog;
    const juce::File catalogFile (catalog.GetProductCatalogCacheFile (false));

    if (! catalogFile.getParentDirectory().createDirectory() || ! folder.getChildFile ("catalog").copyFileTo (catalogFile))
    {
        error = "cannot install the catalog file at " + catalogFile.getFullPathName();
        return false;
    }

    return true;
}

juce::String comparablePatch (const juce::MemoryBlock& block)
{
    auto presetInfo = juce::ValueTree::readFromData (block.getData(), block.getSize()).getChildWithName ("presetInfo").createCopy();

    // A ValueTree is a handle to shared data, so removing the property through the loop's copy
    // changes presetInfo itself.
    for (auto variation : presetInfo.getChildWithName ("snapshots"))
        variation.removeProperty ("id", nullptr);

    return presetInfo.toXmlString();
}
