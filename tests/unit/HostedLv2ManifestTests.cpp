/*
 * Hands short Turtle texts to Lv2Manifest and checks which subjects are taken as plug-ins, then
 * does the same with real folders and ends with the check for a URI scheme. The table test parses
 * strings against a fixed base address. The bundle test writes a manifest to a temporary folder,
 * looks the bundle up by its folder and by a file inside, and then overwrites the manifest with
 * one above the size limit.
 */
#include "media/Lv2Manifest.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

// The plug-ins a bundle of another maker offers, read from its manifest, so that a module can
// name an LV2 plug-in by its bundle or a file in it.

namespace
{
const char* const prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n";

struct ManifestCase
{
    const char* name;
    juce::String turtle;
    juce::StringArray uris;
};

TEST (HostedLv2Manifest, PlugInSubjectsAreFoundInTheOrderWritten)
{
    // Relative subjects are resolved against this address; its closing slash keeps the folder, so
    // gain is added behind x.lv2 instead of replacing it.
    const juce::String base ("file:///plugins/x.lv2/");
    // In the row of blank nodes the type inside the brackets belongs to the nameless port, those
    // in the comment and the long string are mere text, and the last one makes urn:c a plug-in. A
    // repeated subject is listed once, and a break in the text keeps what was complete before it,
    // here urn:g.
    const ManifestCase cases[] = {
        { "one, with a binary and see-also",
          juce::String (prefixes) + "<urn:a:one> a lv2:Plugin ;\n lv2:binary <one.so> ;\n rdfs:seeAlso <one.ttl> .\n",
          { "urn:a:one" } },
        { "two, the type after other predicates",
          juce::String (prefixes) + "<urn:a:one> lv2:binary <x.so> ; a lv2:Plugin .\n<urn:a:two> a lv2:Plugin, lv2:Thing .\n",
          { "urn:a:one", "urn:a:two" } },
        { "rdf:type and full IRIs",
          juce::String (prefixes) + "<urn:b> rdf:type <http://lv2plug.in/ns/lv2core#Plugin> .\n",
          { "urn:b" } },
        { "relative subject",
          juce::String (prefixes) + "<gain> a lv2:Plugin .\n",
          { "file:///plugins/x.lv2/gain" } },
        { "a user interface is no plug-in",
          juce::String (prefixes) + "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n<urn:ui> a ui:X11UI .\n",
          {} },
        { "blank nodes, lists, literals and comments",
          juce::String (prefixes)
              + "# <urn:comment> a lv2:Plugin .\n"
              + "<urn:c> rdfs:label \"a . ; label\" ; lv2:port [ a lv2:Plugin ; lv2:index 0 ] ;\n"
              + "  rdfs:comment \"\"\"many\nlines . a lv2:Plugin\"\"\"@en ; lv2:x ( 1 2 3 ) ; a lv2:Plugin .\n",
          { "urn:c" } },
        { "SPARQL-style prefix",
          "PREFIX lv2: <http://lv2plug.in/ns/lv2core#>\n<urn:d> a lv2:Plugin .\n",
          { "urn:d" } },
        { "unknown prefix",
          "<urn:e> a nothing:Plugin .\n",
          {} },
        { "repeated subject",
          juce::String (prefixes) + "<urn:f> a lv2:Plugin .\n<urn:f> a lv2:Plugin .\n",
          { "urn:f" } },
        { "broken: unterminated IRI and string",
          juce::String (prefixes) + "<urn:g> a lv2:Plugin .\n<urn:h a \"open",
          { "urn:g" } },
        { "empty", {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Lv2Manifest::pluginUrisIn (c.turtle, base), c.uris) << c.name;
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs folders has
// its own.
class HostedLv2Bundle : public TempFoldersTest {};

TEST_F (HostedLv2Bundle, ABundleIsFoundFromItselfOrAFileInItAndAnOversizedManifestIsRefused)
{
    auto bundle = home().getChildFile ("gain.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (juce::String (prefixes) + "<urn:gain> a lv2:Plugin .\n"));
    ASSERT_TRUE (bundle.getChildFile ("gain.ttl").replaceWithText ("x"));
    auto plainFolder = home().getChildFile ("plain");
    ASSERT_TRUE (plainFolder.createDirectory());

    EXPECT_EQ (Lv2Manifest::bundleOf (bundle), bundle);
    EXPECT_EQ (Lv2Manifest::bundleOf (bundle.getChildFile ("gain.ttl")), bundle);
    EXPECT_EQ (Lv2Manifest::bundleOf (plainFolder), juce::File());
    EXPECT_EQ (Lv2Manifest::bundleOf (home().getChildFile ("missing.lv2")), juce::File());
    EXPECT_EQ (Lv2Manifest::pluginUris (bundle), juce::StringArray ("urn:gain"));

    juce::String large (prefixes);
    // Two bytes repeated maxBytes times pass the limit by far. They are comment lines after a
    // valid plug-in statement, so the empty result comes from the size and not from the syntax.
    large << "<urn:large> a lv2:Plugin .\n" << juce::String::repeatedString ("#\n", (int) Lv2Manifest::maxBytes);
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (large));
    EXPECT_TRUE (Lv2Manifest::pluginUris (bundle).isEmpty());
}

TEST (HostedLv2Manifest, OnlyTextsWithASchemeCountAsURIs)
{
    for (const auto* uri : { "urn:x", "http://a/b", "https://test-maker.example/plugins/x", "a+b.c-d:e" })
        EXPECT_TRUE (Lv2Manifest::hasUriScheme (uri)) << uri;

    // Refused are an empty scheme, a digit at its start, a space in it and texts without a colon.
    for (const auto* other : { "/usr/lib/lv2/a.lv2", "", ":x", "1abc:x", "plain", "a b:c" })
        EXPECT_FALSE (Lv2Manifest::hasUriScheme (other)) << other;
}
}
