/*
 * Checks the Turtle files of each LV2 bundle as plain text, comparing trimmed lines rather than
 * parsing the RDF, so a change in the writer's layout can fail a test even if the meaning is the
 * same. Three tests read the files the build left in the bundles. The fourth runs the manifest
 * step again on a copy of the plug-in, with the home and shared folders redirected to a scratch
 * folder, and looks for anything left behind there.
 */
#include "support/Lv2Bundles.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// The manifests that the build writes into each LV2 bundle, read as a host reads them.

namespace
{
// A missing file is recorded as a failure but does not stop the test; the caller then gets an
// empty list.
juce::StringArray linesOf (const Lv2Bundle& bundle, const char* file)
{
    const auto ttl = juce::File (bundle.folder).getChildFile (file);
    EXPECT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();
    juce::StringArray lines;
    ttl.readLines (lines);
    return lines;
}

/** Runs the program with the arguments in an environment of the caller's, less what names the
    user's folders, plus the extra entries; its exit status, or -1 when it did not end in time. */
int runWithEnvironment (const juce::StringArray& command, const juce::StringArray& extra)
{
    std::vector<std::string> entries;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);

        // These names are dropped before the extra entries are added, so that no variable occurs
        // twice with the caller's value first. HOME is matched with its equals sign, XDG_ as a
        // prefix for the whole family.
        if (! text.startsWith ("HOME=") && ! text.startsWith ("XDG_") && ! text.startsWith ("ZEPHRIN_COMMON_ROOT="))
            entries.push_back (text.toStdString());
    }

    for (const auto& text : extra)
        entries.push_back (text.toStdString());

    std::vector<std::string> arguments;

    for (const auto& text : command)
        arguments.push_back (text.toStdString());

    // These point into the strings above, so both string vectors must be complete first: adding to
    // them later could move the strings and leave the pointers dangling.
    std::vector<char*> argv, envp;

    for (auto& a : arguments)
        argv.push_back (a.data());

    for (auto& e : entries)
        envp.push_back (e.data());

    // Both arrays must end in a null pointer, which is how the new process finds their length.
    argv.push_back (nullptr);
    envp.push_back (nullptr);

    pid_t child = 0;

    // The path is used as given, without a search through PATH. On failure there is no child to
    // wait for.
    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;

    // Making a plug-in instance is quick; a loaded machine still gets minutes.
    const auto deadline = juce::Time::getMillisecondCounter() + 180000;
    int status = 0;

    // With WNOHANG the result is 0 while the child still runs; its id, or -1 on an error, ends the
    // loop.
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (child, SIGKILL);
            // After the kill this wait blocks until the child is gone, so that no zombie process
            // remains.
            waitpid (child, &status, 0);
            return -1;
        }

        juce::Thread::sleep (20);
    }

    // A child ended by a signal has no exit status and also gives -1, so a crash cannot pass for
    // success.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** The subjects of the lv2:Parameter blocks of dsp.ttl, in file order. */
std::vector<juce::String> parameterUris (const juce::StringArray& dsp)
{
    std::vector<juce::String> uris;

    // The subject stands on the line before its type, hence the look ahead. Writing the bound as i
    // + 1 keeps that in range and skips an empty list.
    for (int i = 0; i + 1 < dsp.size(); ++i)
        if (dsp[i + 1].trim() == "a lv2:Parameter ;")
            uris.push_back (dsp[i].trim());

    return uris;
}
}

TEST (Lv2Manifest, EveryAutomationParameterHasAUriOfItsOwn)
{
    for (const auto& bundle : lv2Bundles)
    {
        const auto uris = parameterUris (linesOf (bundle, "dsp.ttl"));
        // Repeated URIs collapse in the set: 128 blocks with one URI used twice would give 127
        // here while the list still has 128.
        const std::set<juce::String> distinct (uris.begin(), uris.end());

        EXPECT_EQ (uris.size(), 128u) << bundle.name;
        EXPECT_EQ (distinct.size(), 128u) << bundle.name;
        // front() and back() are undefined on an empty vector, so the test stops here in that
        // case.
        ASSERT_FALSE (uris.empty()) << bundle.name;
        EXPECT_EQ (uris.front(), "plug:parameter1") << bundle.name;
        EXPECT_EQ (uris.back(), "plug:parameter128") << bundle.name;
    }
}

TEST (Lv2Manifest, TheOneProgramIsNamedDefault)
{
    for (const auto& bundle : lv2Bundles)
    {
        const auto manifest = linesOf (bundle, "manifest.ttl");
        juce::StringArray labels;

        for (const auto& line : manifest)
            if (line.trim().startsWith ("rdfs:label"))
                labels.add (line.trim());

        // Comparing the joined lines checks number and wording together: a second label would add
        // a line, and none would give an empty text.
        EXPECT_EQ (labels.joinIntoString ("\n"), "rdfs:label \"Default\" ;") << bundle.name;
    }
}

TEST (Lv2Manifest, TheAuthorsMailboxIsAMailtoIri)
{
    for (const auto& bundle : lv2Bundles)
    {
        juce::StringArray mailboxes;

        for (const auto& line : linesOf (bundle, "dsp.ttl"))
            if (line.trim().startsWith ("foaf:mbox"))
                mailboxes.add (line.trim());

        // The angle brackets are part of the comparison, so a mailbox written as a quoted string
        // fails.
        EXPECT_EQ (mailboxes.joinIntoString ("\n"), "foaf:mbox <mailto:support@ravodizarid.example> ;") << bundle.name;
    }
}

TEST (Lv2Manifest, TheBuildStepLeavesTheUsersHomeAndSharedFoldersAlone)
{
    // The step loads the plug-in, which makes its settings, logs and shared folders: a build
    // that wrote them into the home of whoever builds would leave logs of a failed start there.
    for (const auto& bundle : lv2Bundles)
    {
        SCOPED_TRACE (bundle.name);
        const auto binaries = juce::File (bundle.folder).findChildFiles (juce::File::findFiles, false, "*.so");
        ASSERT_EQ (binaries.size(), 1);

        // This only picks an unused name; the directories below turn it into a folder.
        juce::TemporaryFile scratch;
        const auto root = scratch.getFile();
        const auto home = root.getChildFile ("home");
        const auto common = root.getChildFile ("common");
        // The copy gets a folder of its own, so the step writes its files there and the built
        // bundle stays as it was.
        const auto copy = root.getChildFile ("bundle").getChildFile (binaries[0].getFileName());
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (common.createDirectory());
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (binaries[0].copyFileTo (copy));

        const auto status = runWithEnvironment ({ ZEPHRIN_LV2_MANIFEST_STEP, copy.getFullPathName() },
                                                { "HOME=" + home.getFullPathName(), "ZEPHRIN_COMMON_ROOT=" + common.getFullPathName() });

        EXPECT_EQ (status, 0);
        EXPECT_TRUE (copy.getSiblingFile ("manifest.ttl").existsAsFile()) << "the step still writes the manifest";
        EXPECT_TRUE (copy.getSiblingFile ("dsp.ttl").existsAsFile());

        for (const auto& folder : { home, common })
        {
            juce::StringArray made;

            // Searches recursively and lists folders as well as files, so even an empty directory
            // counts as left behind.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                made.add (entry.getFile().getRelativePathFrom (folder));

            EXPECT_TRUE (made.isEmpty()) << folder.getFileName() << ": " << made.joinIntoString (", ");
        }

        // The temporary file's own cleanup does not remove a folder with contents, so the tree is
        // deleted here.
        root.deleteRecursively();
    }
}
