#include "core/JavaStartOptions.h"

#include "core/JavaEngine.h"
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
              "-Xrs", errorFileOption };

    for (auto& text : texts)
        options.push_back ({ const_cast<char*> (text.toRawUTF8()), nullptr });

    arguments.version = JNI_VERSION_10;
    arguments.nOptions = (jint) options.size();
    arguments.options = options.data();
    arguments.ignoreUnrecognized = JNI_FALSE;
}
