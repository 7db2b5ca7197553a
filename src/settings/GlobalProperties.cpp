/*
 * Holds the two property tables in one counted, process-wide store and moves them to and from XML.
 * Both files share one layout: a root element with a count and numbered key and value attributes,
 * whose names come from a TableFormat. File work is done on local copies, and the lock is taken
 * just to copy out or merge in. Adding and dropping users neither reads nor writes the files, so
 * callers ask for that separately.
 */
#include "settings/GlobalProperties.h"

#include "ui/foundation/AtomicFileWriter.h"
#include "ui/foundation/UtilityFunctions.h"

#include <memory>
#include <utility>

GlobalProperties* GlobalProperties::mGlobInstance = nullptr;

namespace
{
struct TableFormat
{
    const char* fileName;
    const char* countName;
    const char* keysName;
    const char* valuesName;
};

const TableFormat moduleFormat { "module-properties.xml", "propertiesForModulesCount",
                                 "PropModulesKeys", "PropModulesValues" };
const TableFormat manufacturerFormat { "manufacturer-properties.xml", "propertiesForManufacturerCount",
                                       "PropManufacturerKeys", "PropManufacturerValues" };

juce::String makeKey (const juce::String& identifier, const juce::String& name)
{
    return identifier + "-" + name;
}

bool writeTable (const juce::File& folder, const TableFormat& format, const juce::StringPairArray& table)
{
    juce::XmlElement tree ("tree");
    tree.setAttribute (format.countName, table.size());

    for (int i = 0; i < table.size(); ++i)
    {
        // The index is part of the attribute name, so the first module entry is stored as
        // PropModulesKeys0 and PropModulesValues0.
        tree.setAttribute (format.keysName + juce::String (i), table.getAllKeys()[i]);
        tree.setAttribute (format.valuesName + juce::String (i), table.getAllValues()[i]);
    }

    const auto text = tree.toString();
    const auto numBytes = text.getNumBytesAsUTF8() + 1;  // readers stop at the zero byte
    return AtomicFileWriter::write (folder.getChildFile (format.fileName), text.toRawUTF8(), numBytes);
}

void readTable (const juce::File& folder, const TableFormat& format, juce::StringPairArray& table)
{
    juce::MemoryBlock data;

    // A file that cannot be read leaves the table as it was.
    if (! folder.getChildFile (format.fileName).loadFileAsData (data))
        return;

    // The text below is read up to a zero byte, so one must follow the data even when the file
    // ends without it.
    data.append ("", 1);
    const auto xml = juce::parseXML (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data.getData()))));

    if (xml == nullptr || ! xml->hasTagName ("tree"))
        return;

    // Each entry takes two attributes, which bounds a damaged count.
    const auto count = juce::jmin (xml->getIntAttribute (format.countName), xml->getNumAttributes() / 2);

    // With a stated count of 1000 but three stored pairs, the element has 7 attributes and 7 / 2
    // gives 3 passes; a negative count gives none.
    for (int i = 0; i < count; ++i)
    {
        const auto key = xml->getStringAttribute (format.keysName + juce::String (i));

        if (key.isNotEmpty())
            table.set (key, xml->getStringAttribute (format.valuesName + juce::String (i)));
    }
}
}

void GlobalProperties::AddInstance()
{
    if (mGlobInstance == nullptr)
        mGlobInstance = new GlobalProperties();  // deleted by the last DestroyInstance

    ++mGlobInstance->userCount;
}

void GlobalProperties::DestroyInstance()
{
    if (mGlobInstance == nullptr)
        return;

    // Compares the count before lowering it: 2 becomes 1 and the store stays, while 1 means the
    // last user is leaving.
    if (mGlobInstance->userCount-- <= 1)
    {
        // The static pointer is already null when the store is deleted at the end of this block,
        // so a later AddInstance makes a new one.
        const std::unique_ptr<GlobalProperties> doomed (std::exchange (mGlobInstance, nullptr));
    }
}

void GlobalProperties::SetModuleGlobalProperty (const juce::String& identifier, const juce::String& name,
                                                const juce::String& value)
{
    const juce::ScopedLock sl (lock);
    moduleProperties.set (makeKey (identifier, name), value);
}

juce::String GlobalProperties::GetModuleGlobalProperty (const juce::String& identifier, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    return moduleProperties.getValue (makeKey (identifier, name), {});
}

juce::File GlobalProperties::getPropertiesFolder()
{
    return juce::File (GetUserFolder (false)).getChildFile ("Zephrin").getChildFile ("Settings");
}

void GlobalProperties::WriteProperties()
{
    const auto folder = getPropertiesFolder();
    folder.createDirectory();

    juce::StringPairArray modules, manufacturers;

    {
        // Copied under the lock and written after it is released, so slow disk work does not hold
        // up threads using the tables.
        const juce::ScopedLock sl (lock);
        modules = moduleProperties;
        manufacturers = manufacturerProperties;
    }

    writeTable (folder, moduleFormat, modules);
    writeTable (folder, manufacturerFormat, manufacturers);
}

void GlobalProperties::ReadProperties()
{
    const auto folder = getPropertiesFolder();
    juce::StringPairArray modules (true), manufacturers (true);

    readTable (folder, moduleFormat, modules);
    readTable (folder, manufacturerFormat, manufacturers);

    // Merges rather than replaces: a stored value overwrites the same key in memory, and keys
    // absent from the files stay.
    const juce::ScopedLock sl (lock);
    moduleProperties.addArray (modules);
    manufacturerProperties.addArray (manufacturers);
}
