/*
 * Builds a module file as a JUCE ValueTree and writes it in the tree's binary form. Resources get
 * ids drawn from their content, so equal data is stored once, while a lookup leads from kind and
 * name to the id. addSkin turns an XML description and its pictures into such resources, and has
 * to run before build, which puts archives, resources and module details together without changing
 * the writer. write does the last steps: build, turn into bytes, replace the file.
 */
#include "ModuleFileWriter.h"

#include <juce_cryptography/juce_cryptography.h>

// An MD5 sum has 16 bytes, just what a Uuid holds, so equal data gives the same id in each run.
juce::Uuid ModuleFileWriter::resourceId (const juce::MemoryBlock& data)
{
    const juce::MD5 md5 (data);
    return juce::Uuid (md5.getChecksumDataArray());
}

juce::MemoryBlock ModuleFileWriter::makeArchive (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;

    // The builder takes ownership of the stream, and true makes the stream copy the bytes. The
    // fixed time, 1 January 2020 as months count from 0, keeps the clock out of the archive and so
    // out of its id.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, juce::Time (2020, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

bool ModuleFileWriter::addSkin (const juce::String& kind, const juce::String& name, const juce::File& description, juce::String& error)
{
    auto xml = juce::parseXML (description);
    auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();

    // Unreadable or malformed XML gives an invalid tree, which fails this test as well.
    if (! tree.hasType ("skin") || ! tree.getChildWithName ("Sections").isValid())
    {
        error = "no skin in " + description.getFullPathName();
        return false;
    }

    for (auto section : tree.getChildWithName ("Sections"))
        for (auto item : section)
        {
            // A ValueTree is a handle to shared data, so changing item changes tree. Pictures are
            // looked up next to the description file.
            const auto fileName = item.getProperty ("File").toString();

            if (fileName.isEmpty())
                continue;

            juce::MemoryBlock picture;

            if (! description.getSiblingFile (fileName).loadFileAsData (picture))
            {
                error = "cannot read " + fileName;
                return false;
            }

            resources.push_back ({ "image", fileName, 1, picture });
            // The same id that build() works out from the picture's data, so the skin's reference
            // finds its record.
            item.setProperty ("ID", resourceId (picture).toString(), nullptr);
            item.removeProperty ("File", nullptr);
        }

    // The skin names itself, so its id is taken from the tree before the id is written into it.
    const auto id = resourceId (toBytes (tree));
    tree.setProperty ("ID", id.toString(), nullptr);
    // The bytes now contain the ID property and would hash to another value, so the id is passed
    // along.
    resources.push_back ({ kind, name, 4, toBytes (tree), id });
    return true;
}

juce::ValueTree ModuleFileWriter::build() const
{
    juce::ValueTree root ("module");

    juce::ValueTree code ("code");

    for (size_t i = 0; i < archives.size(); ++i)
    {
        // Gives names such as "java 0". The space suits the binary form but would not be valid in
        // XML.
        juce::ValueTree archive ("java " + juce::String ((int) i));
        archive.setProperty ("id", resourceId (archives[i]).toString(), nullptr);
        archive.setProperty ("class", mainClass, nullptr);
        archive.setProperty ("jarData", juce::var (archives[i]), nullptr);
        code.appendChild (archive, nullptr);
    }

    if (! archives.empty())
        root.appendChild (code, nullptr);

    juce::ValueTree records ("resources");
    juce::ValueTree lookup ("resourceLookup");
    juce::StringArray written;

    for (const auto& resource : resources)
    {
        const auto id = (resource.id.isNull() ? resourceId (resource.data) : resource.id).toString();

        // Equal data adds no second record, but still gets its lookup entry below. Records are
        // numbered by distinct ids: r0, r1 and so on.
        if (! written.contains (id))
        {
            juce::ValueTree record ("r" + juce::String (written.size()));
            record.setProperty ("id", id, nullptr);
            record.setProperty ("type", resource.type, nullptr);
            record.setProperty ("data", juce::var (resource.data), nullptr);
            records.appendChild (record, nullptr);
            written.add (id);
        }

        auto kind = lookup.getOrCreateChildWithName (resource.kind, nullptr);
        kind.setProperty (resource.name, id, nullptr);
    }

    root.appendChild (records, nullptr);
    root.appendChild (lookup, nullptr);

    juce::ValueTree info ("info");
    info.setProperty ("class", mainClass, nullptr);

    if (height > 0)
        info.setProperty ("height", height, nullptr);

    info.setProperty ("width", width, nullptr);
    info.setProperty ("copyright", copyright, nullptr);

    if (buildNumber)
        info.setProperty ("buildNumber", *buildNumber, nullptr);

    if (apiLevel)
        info.setProperty ("apiLevel", *apiLevel, nullptr);

    // With no jacks this still writes a list whose NumJacks is 0, which differs from leaving the
    // list out.
    if (describeJacks)
    {
        juce::ValueTree jackList ("jacks");
        jackList.setProperty ("NumJacks", (int) jacks.size(), nullptr);

        for (size_t i = 0; i < jacks.size(); ++i)
        {
            juce::ValueTree jack ("j" + juce::String ((int) i));
            jack.setProperty ("type", jacks[i].type, nullptr);
            jack.setProperty ("name", jacks[i].name, nullptr);
            jackList.appendChild (jack, nullptr);
        }

        info.appendChild (jackList, nullptr);
    }

    root.appendChild (info, nullptr);
    return root;
}

juce::MemoryBlock ModuleFileWriter::toBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

bool ModuleFileWriter::write (const juce::File& file) const
{
    const auto bytes = toBytes (build());
    // If the folder cannot be made, the file is not touched. replaceWithData writes a temporary
    // file first and then swaps it in.
    return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.getData(), bytes.getSize());
}
