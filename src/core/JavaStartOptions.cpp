#include "core/JavaStartOptions.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/UtilityFunctions.h"

JavaStartOptions::JavaStartOptions()
{
    const auto classPathOption = "-Djava.class.path=" + JavaEngine::GetLibraryPath() + "zephrin.jar";
    JavaEngine::Log (classPathOption);

    JavaEngine::Log ("Selecting G1GC.");

    // Inside someone else's process: the host keeps its shutdown signals, and a crash report
    // goes to the log folder instead of the host's working folder.
    const auto logFolder = GetLogFolder();
    logFolder.createDirectory();
    const auto errorFileOption = "-XX:ErrorFile=" + logFolder.getFullPathName().replace ("%", "%%") + "/hs_err_pid%p.log";

    texts = { classPathOption, "-XX:+UseG1GC", "-XX:+UseStringDeduplication", "-Djava.awt.headless=true",
              "-Xrs", errorFileOption,
              // No performance-data file in the temporary folder, and no thread sampling it 20 times
              // a second while the instance idles.
              "-XX:-UsePerfData",
              // The block path (the module API's and the panels' classes) is compiled after a tenth
              // of the usual calls, so that the warm-up before the first block is short. Quiet: the
              // runtime would otherwise announce the command on the host's standard output.
              "-XX:CompileCommand=quiet", "-XX:CompileCommand=CompileThresholdScaling,zephrin.*::*,0.1" };

    // Our classes come pre-verified from the archive, so the first instance does not parse them.
    const auto archive = findClassArchive();

    if (archive != juce::File())
        texts.add ("-XX:SharedArchiveFile=" + archive.getFullPathName());

    for (auto& text : texts)
        options.push_back ({ const_cast<char*> (text.toRawUTF8()), nullptr });

    arguments.version = JNI_VERSION_10;
    arguments.nOptions = (jint) options.size();
    arguments.options = options.data();
    arguments.ignoreUnrecognized = JNI_FALSE;
}

juce::File JavaStartOptions::findClassArchive()
{
    const juce::File folder (JavaEngine::GetLibraryPath());
    const auto archive = folder.getChildFile (CLASS_ARCHIVE_FILE_NAME);
    const auto made = archive.getLastModificationTime();

    // An older archive describes another jar or runtime, which the runtime would reject only
    // after giving up its own archive too.
    if (! archive.existsAsFile()
        || made < folder.getChildFile ("zephrin.jar").getLastModificationTime()
        || made < juce::File (JavaEngine::GetJavaRuntimeLibraryPath()).getLastModificationTime())
        return {};

    return archive;
}
