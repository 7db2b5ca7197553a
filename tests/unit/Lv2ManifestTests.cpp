#include "support/Lv2Bundles.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <set>

// The manifests that the build writes into each LV2 bundle, read as a host reads them.

namespace
{
juce::StringArray linesOf (const Lv2Bundle& bundle, const char* file)
{
    const auto ttl = juce::File (bundle.folder).getChildFile (file);
    EXPECT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();
    juce::StringArray lines;
    ttl.readLines (lines);
    return lines;
}

/** The subjects of the lv2:Parameter blocks of dsp.ttl, in file order. */
std::vector<juce::String> parameterUris (const juce::StringArray& dsp)
{
    std::vector<juce::String> uris;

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
        const std::set<juce::String> distinct (uris.begin(), uris.end());

        EXPECT_EQ (uris.size(), 128u) << bundle.name;
        EXPECT_EQ (distinct.size(), 128u) << bundle.name;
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

        EXPECT_EQ (mailboxes.joinIntoString ("\n"), "foaf:mbox <mailto:support@ravodizarid.example> ;") << bundle.name;
    }
}
