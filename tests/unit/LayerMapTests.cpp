/*
 * Enforces the layering of the source tree: a file may include files of its own layer or of lower
 * ones, but not of higher ones unless the map allows that pair. LayerMap::parse reads the layers
 * from the README, readSources loads the tree, and checkLayers scans the quoted includes and
 * collects the problems as messages. The first tests run this over the real tree, and the later
 * ones prove the checker itself on a small map with made-up sources.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
/** The README's layer map, bottom first. */
struct LayerMap
{
    struct Layer
    {
        juce::String name;
        juce::StringArray folders;    // every file under them
        juce::StringArray stems;      // "folder/Name": Name.h and Name.cpp
        juce::StringArray generated;  // headers the build writes, by file name
    };

    // The position is the rank: index 0 is the bottom, and a larger index means a higher layer.
    std::vector<Layer> layers;
    // Pairs of including file and included file, as full paths under src/. A pair excuses that one
    // include only, not the folder and not the opposite direction.
    std::set<std::pair<juce::String, juce::String>> allowed;
    // Problems in the map itself. Parsing goes on after a bad line, so one run can report several.
    juce::StringArray errors;

    /** Reads the ```layers block of the text. */
    static LayerMap parse (const juce::String& text)
    {
        LayerMap map;
        auto lines = juce::StringArray::fromLines (text);
        // Matches only a line that consists of exactly this text, so a fence with trailing spaces
        // is not found.
        auto start = lines.indexOf ("```layers");

        if (start < 0)
        {
            map.errors.add ("no ```layers block");
            return map;
        }

        // Shared by all layers, so a token that appears twice is caught wherever the second one
        // stands.
        std::set<juce::String> placed;

        for (int i = start + 1; i < lines.size() && ! lines[i].startsWith ("```"); ++i)
        {
            const auto line = lines[i].trim();

            if (line.isEmpty())
                continue;

            if (! line.contains (":"))
            {
                map.errors.add ("not a layer: " + line);
                continue;
            }

            // Only the first colon separates the name, so the one in a token such as
            // generated:Common.h stays in the rest.
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto rest = line.fromFirstOccurrenceOf (":", false, false).trim();

            // This makes allow a reserved word: a layer cannot have that name.
            if (name == "allow")
            {
                const auto from = rest.upToFirstOccurrenceOf ("->", false, false).trim();
                const auto to = rest.fromFirstOccurrenceOf ("->", false, false).trim();

                if (from.isEmpty() || to.isEmpty())
                    map.errors.add ("not an allowed include: " + line);
                else
                    map.allowed.insert ({ from, to });

                continue;
            }

            Layer layer;
            layer.name = name;

            // Splits at every space, so the padding that aligns the map yields empty tokens, which
            // are skipped.
            for (auto& token : juce::StringArray::fromTokens (rest, " ", {}))
            {
                if (token.isEmpty())
                    continue;

                if (! placed.insert (token).second)
                    map.errors.add (token + " is in two layers");

                // Has to be tested first: generated:Common.h contains no slash and starts with a
                // lower case letter, so it would pass for a folder. Otherwise the last path part
                // decides: core/Objects is a stem, rack a folder.
                if (token.startsWith ("generated:"))
                    layer.generated.add (token.fromFirstOccurrenceOf (":", false, false));
                else if (juce::CharacterFunctions::isUpperCase (token.fromLastOccurrenceOf ("/", false, false)[0]))
                    layer.stems.add (token);  // folders are lower case, classes upper
                else
                    layer.folders.add (token);
            }

            map.layers.push_back (layer);
        }

        return map;
    }

    /** The layer of a file under src/ (path relative to it), or -1. A stem is more precise than
        its folder. */
    int layerOf (const juce::String& path) const
    {
        const auto stem = path.upToLastOccurrenceOf (".", false, false);

        // The stems of all layers are searched before any folder, so a file named in a high layer
        // is not claimed by its folder in a lower one. Header and source share a stem:
        // core/Module.h and core/Module.cpp both become core/Module.
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].stems.contains (stem))
                return (int) i;

        // The added slash keeps the folder rack from matching a path such as racks/A.h. If folders
        // overlap, the lowest layer wins.
        for (size_t i = 0; i < layers.size(); ++i)
            for (auto& folder : layers[i].folders)
                if (path.startsWith (folder + "/"))
                    return (int) i;

        return -1;
    }

    // Generated headers are looked up by bare file name, because they are not among the sources
    // and have no path under src/.
    int layerOfGenerated (const juce::String& fileName) const
    {
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].generated.contains (fileName))
                return (int) i;

        return -1;
    }

    // Needs a real layer index, not the -1 of a failed lookup. Layers are counted from 1 for the
    // reader, so index 1 of the small map reads widgets (2).
    juce::String describe (int layer) const
    {
        return layers[(size_t) layer].name + " (" + juce::String (layer + 1) + ")";
    }
};

/** Source texts by path relative to src/. */
using Sources = std::map<juce::String, juce::String>;

/** Where the compiler finds a quoted include: next to the file, then from src/ and from the entry
    library's folder. Empty when it is not a file under src/. */
juce::String resolveInclude (const Sources& sources, const juce::String& path, const juce::String& target)
{
    const auto folder = path.upToLastOccurrenceOf ("/", false, false);

    // The order is the precedence: Module.h included from core/Objects.h is core/Module.h if that
    // exists, and only then a file directly under src/.
    for (auto& candidate : { folder.isEmpty() ? target : folder + "/" + target, target, "common-library/" + target })
        if (sources.count (candidate) != 0)
            return candidate;

    return {};
}

struct LayerProblems
{
    juce::StringArray unplaced;
    juce::StringArray upward;
};

// Works on text alone, without a preprocessor, so includes inside inactive conditional blocks
// count as well.
LayerProblems checkLayers (const LayerMap& map, const Sources& sources)
{
    LayerProblems problems;

    for (auto& [path, text] : sources)
    {
        const auto from = map.layerOf (path);

        // Without a layer there is nothing to compare with, so the includes of such a file are not
        // examined.
        if (from < 0)
        {
            problems.unplaced.add (path + " belongs to no layer: place its folder in the README's layer map");
            continue;
        }

        const auto lines = juce::StringArray::fromLines (text);

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = lines[i].trimStart();

            if (! line.startsWithChar ('#'))
                continue;

            // Spaces are legal before and after the hash sign, so both are trimmed and a spaced
            // directive is recognized too.
            const auto directive = line.substring (1).trimStart();

            if (! directive.startsWith ("include"))
                continue;

            // Skips the 7 letters of include. What follows must open with a quote, which leaves
            // angle bracket includes out of the check.
            const auto quoted = directive.substring (7).trimStart();

            if (! quoted.startsWithChar ('"'))
                continue;

            const auto target = quoted.substring (1).upToFirstOccurrenceOf ("\"", false, false);
            const auto resolved = resolveInclude (sources, path, target);
            // A target that is not a source file may still be a generated header. If it is
            // neither, as with a library header, the layer is -1, which is below every layer and
            // so passes.
            const auto to = resolved.isNotEmpty() ? map.layerOf (resolved)
                                                  : map.layerOfGenerated (target.fromLastOccurrenceOf ("/", false, false));

            // An unplaced target is reported as a file of its own.
            if (to <= from || map.allowed.count ({ path, resolved }) != 0)
                continue;

            // The line index is raised by one to give the usual line number. A generated header
            // has no resolved path, so it is shown as it was written.
            problems.upward.add ("src/" + path + ":" + juce::String (i + 1) + ": includes "
                                 + (resolved.isNotEmpty() ? resolved : target) + ": "
                                 + map.describe (from) + " may not include " + map.describe (to));
        }
    }

    return problems;
}

// The macro has to be defined by the build and name the folder that holds both README.md and src.
juce::File sourceRoot()
{
    return juce::File (ZEPHRIN_SOURCE_ROOT);
}

// Searches subfolders too. Windows gives relative paths with backslashes, so they are turned into
// the slashes that the map uses.
Sources readSources (const juce::File& src)
{
    Sources sources;

    for (auto& file : src.findChildFiles (juce::File::findFiles, true, "*.h;*.cpp"))
        sources[file.getRelativePathFrom (src).replaceCharacter ('\\', '/')] = file.loadFileAsString();

    return sources;
}

// An unreadable README loads as empty text, so it shows up as the error about the missing block.
LayerMap readmeMap()
{
    return LayerMap::parse (sourceRoot().getChildFile ("README.md").loadFileAsString());
}

// The folder core belongs to no layer here; only three of its stems are placed, in base, rack and
// shell. That lets the tests below cover files placed by name as well as a stray one.
const char* const smallMap = R"(
```layers
base:   core/Objects generated:Common.h
widgets: widgets
rack:   rack core/Module
shell:  core/Processor generated:Forwarders.h
allow:  widgets/Frame.h -> rack/Plain.h
```
)";
}

//==============================================================================
TEST (LayerMap, ReadmeMapPlacesEachFolderOnceBottomFirst)
{
    const auto map = readmeMap();

    EXPECT_TRUE (map.errors.isEmpty()) << map.errors.joinIntoString ("\n");
    // Fatal, because front() and back() must not be called on an empty list.
    ASSERT_GE (map.layers.size(), 2u);
    EXPECT_EQ (map.layers.front().name, "base");
    EXPECT_EQ (map.layers.back().name, "shell");
    EXPECT_EQ (map.layerOf ("core/ZephrinObjects.h"), 0);
    EXPECT_GT (map.layerOf ("core/PluginProcessor.cpp"), map.layerOf ("core/JavaModule.cpp"))
        << "a file named in the map is placed by name, not by its folder";
}

TEST (LayerMap, EveryFileUnderSrcBelongsToALayer)
{
    const auto problems = checkLayers (readmeMap(), readSources (sourceRoot().getChildFile ("src")));

    for (auto& problem : problems.unplaced)
        ADD_FAILURE() << problem;
}

TEST (LayerMap, NoIncludeUnderSrcRunsUpTheMap)
{
    const auto sources = readSources (sourceRoot().getChildFile ("src"));
    // An empty source set has no problems at all, so without this check a wrong root folder would
    // let the test pass.
    ASSERT_GT (sources.size(), 100u) << "the source tree was not found";

    for (auto& problem : checkLayers (readmeMap(), sources).upward)
        ADD_FAILURE() << problem;
}

TEST (LayerMap, CheckerTellsUpwardIncludesFromAllowedOnes)
{
    const auto map = LayerMap::parse (smallMap);
    ASSERT_TRUE (map.errors.isEmpty()) << map.errors.joinIntoString ("\n");

    const struct
    {
        const char* what;
        juce::String path;
        juce::String text;
        juce::String expected;  // part of the one problem, or empty for none
    } cases[] {
        { "same layer",                     "rack/A.cpp",      "#include \"rack/B.h\"",            {} },
        { "a layer below",                  "rack/A.cpp",      "#include \"widgets/W.h\"",         {} },
        { "a named file below",             "widgets/W.cpp",   "#include \"core/Objects.h\"",      {} },
        { "a layer above",                  "widgets/W.cpp",   "\n#include \"rack/B.h\"",          "src/widgets/W.cpp:2: includes rack/B.h: widgets (2) may not include rack (3)" },
        { "spaced directive",               "widgets/W.cpp",   "  #  include \"rack/B.h\"",        "widgets (2) may not include rack (3)" },
        { "next to the file",               "core/Objects.h",  "#include \"Module.h\"",            "includes core/Module.h: base (1) may not include rack (3)" },
        { "the allowed one",                "widgets/Frame.h", "#include \"rack/Plain.h\"",        {} },
        { "allowed for one file only",      "widgets/W.cpp",   "#include \"rack/Plain.h\"",        "includes rack/Plain.h" },
        { "generated header of the shell",  "rack/A.cpp",      "#include \"Forwarders.h\"",        "includes Forwarders.h: rack (3) may not include shell (4)" },
        { "generated header of the base",   "rack/A.cpp",      "#include \"Common.h\"",            {} },
        { "unknown header outside src",     "core/Objects.h",  "#include \"juce_core.h\"",         {} },
        { "angle brackets",                 "core/Objects.h",  "#include <rack/B.h>",              {} },
    };

    for (auto& c : cases)
    {
        // Built anew for each case, so only the file under test has any text. The other names have
        // to exist for their includes to resolve.
        Sources sources { { "core/Objects.h", {} }, { "core/Module.h", {} }, { "rack/A.cpp", {} }, { "rack/B.h", {} },
                          { "rack/Plain.h", {} }, { "widgets/W.h", {} }, { "widgets/W.cpp", {} }, { "widgets/Frame.h", {} } };
        sources[c.path] = c.text;

        const auto problems = checkLayers (map, sources);
        EXPECT_TRUE (problems.unplaced.isEmpty()) << c.what;

        if (c.expected.isEmpty())
        {
            EXPECT_TRUE (problems.upward.isEmpty()) << c.what << ": " << problems.upward.joinIntoString ("\n");
        }
        else
        {
            // Fatal, because the next line reads the first entry.
            ASSERT_EQ (problems.upward.size(), 1) << c.what;
            EXPECT_TRUE (problems.upward[0].contains (c.expected)) << c.what << ": " << problems.upward[0];
        }
    }
}

TEST (LayerMap, FileOutsideEveryLayerIsNamed)
{
    const auto map = LayerMap::parse (smallMap);
    // The stray file includes a file of the rack layer, yet no upward include is reported, since a
    // file without a layer is skipped before its includes are read.
    const auto problems = checkLayers (map, { { "core/Stray.cpp", "#include \"rack/B.h\"" }, { "rack/B.h", {} } });

    ASSERT_EQ (problems.unplaced.size(), 1);
    EXPECT_TRUE (problems.unplaced[0].startsWith ("core/Stray.cpp belongs to no layer"));
    EXPECT_TRUE (problems.upward.isEmpty());
}
