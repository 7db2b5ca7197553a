// Packs compiled classes, resources and facts into a module file.
//
//   ModulePacker --out FILE --class a/b/Main [--jar FILE]... [--classes FOLDER]...
//                [--resource KIND NAME TYPE FILE]... [--skin KIND NAME DESCRIPTION.xml]... [--jack TYPE NAME]... [--jacks]
//                [--height N] [--width N] [--copyright TEXT] [--build N] [--api N]
//
// --classes packs every .class file below the folder into one archive, named by its path.

#include "ModuleFileWriter.h"

#include <iostream>

namespace
{
// Returns 1 so that main can leave with "return fail (...)", making the message and the non-zero
// exit code one step.
int fail (const juce::String& message)
{
    std::cerr << "ModulePacker: " << message << std::endl;
    return 1;
}

// Relative paths start at the current working directory, while getChildFile takes an absolute path
// as it is. False means the file could not be opened or read.
bool readFile (const juce::String& path, juce::MemoryBlock& data)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsData (data);
}

juce::MemoryBlock archiveOfFolder (const juce::File& folder)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    juce::Array<juce::File> files;
    folder.findChildFiles (files, juce::File::findFiles, true, "*.class");
    // The order of a directory scan depends on the file system, so sorting keeps the order of the
    // archive's entries stable between machines.
    files.sort();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // Entry names are relative to the folder and use forward slashes, as zip archives expect:
        // with folder "out", the file out\a\b\Main.class becomes "a/b/Main.class".
        entries.emplace_back (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'), bytes);
    }

    return ModuleFileWriter::makeArchive (entries);
}
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    ModuleFileWriter writer;
    juce::String out;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        // True when count more arguments follow the option. With three arguments and i at 1, next
        // (1) holds but next (2) does not, so an option short of values falls through to the final
        // else.
        auto next = [&] (int count) { return i + count < args.size(); };

        // The ++i here consumes the value, and the loop's own ++i then moves to the next option.
        // Repeating one of these single-value options replaces the earlier value.
        if (option == "--out" && next (1))                 out = args[++i];
        else if (option == "--class" && next (1))          writer.mainClass = args[++i];
        else if (option == "--height" && next (1))         writer.height = args[++i].getIntValue();
        else if (option == "--width" && next (1))          writer.width = args[++i].getIntValue();
        else if (option == "--copyright" && next (1))      writer.copyright = args[++i];
        else if (option == "--build" && next (1))          writer.buildNumber = args[++i].getIntValue();
        else if (option == "--api" && next (1))            writer.apiLevel = args[++i].getIntValue();
        else if (option == "--jacks")                      writer.describeJacks = true;
        else if (option == "--jack" && next (2))
        {
            // Naming one jack turns the description on, so --jacks is needed only to describe a
            // module that has none.
            writer.describeJacks = true;
            writer.jacks.push_back ({ args[i + 1].getIntValue(), args[i + 2] });
            i += 2;
        }
        else if (option == "--jar" && next (1))
        {
            juce::MemoryBlock jar;

            // The index moves inside the condition, so args[i] in the message below is already the
            // path.
            if (! readFile (args[++i], jar))
                return fail ("cannot read " + args[i]);

            writer.archives.push_back (jar);
        }
        else if (option == "--classes" && next (1))
        {
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);

            if (! folder.isDirectory())
                return fail ("no folder " + args[i]);

            writer.archives.push_back (archiveOfFolder (folder));
        }
        else if (option == "--resource" && next (4))
        {
            // The data starts empty and is filled by readFile; the id keeps its null default,
            // which selects the MD5 of the bytes.
            ModuleFileWriter::Resource resource { args[i + 1], args[i + 2], args[i + 3].getIntValue(), {} };

            if (! readFile (args[i + 4], resource.data))
                return fail ("cannot read " + args[i + 4]);

            writer.resources.push_back (resource);
            i += 4;
        }
        else if (option == "--skin" && next (3))
        {
            juce::String error;

            if (! writer.addSkin (args[i + 1], args[i + 2], juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 3]), error))
                return fail (error);

            i += 3;
        }
        else
        {
            return fail ("unknown or incomplete option " + option);
        }
    }

    // Checked after the loop because options may come in any order.
    if (out.isEmpty() || writer.mainClass.isEmpty())
        return fail ("--out and --class are required");

    // Reached only once every option has been accepted, so a bad argument ends the run before this
    // write.
    if (! writer.write (juce::File::getCurrentWorkingDirectory().getChildFile (out)))
        return fail ("cannot write " + out);

    return 0;
}
