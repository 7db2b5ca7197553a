/*
 * Moves a test process into throwaway folders by rewriting its environment, and moves it back
 * afterwards. The constructor creates the folders, saves three variables along with whether each
 * was set, then overwrites them; the destructor restores or removes each one and deletes the
 * folder tree. The environment belongs to the whole process, so the objects must be nested, not
 * interleaved. Two free functions provide a lasting output folder and a mock install.
 */
#include "support/TestFolders.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
void setVariable (const char* name, const juce::String& value)  { ::setenv (name, value.toRawUTF8(), 1); }

// An unset variable and an empty one both read as an empty string; the flag tells them apart, so
// that the destructor removes the first and restores the second.
juce::String readVariable (const char* name, bool& present)
{
    const char* value = std::getenv (name);
    present = value != nullptr;
    return present ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}
}

ScopedTestFolders::ScopedTestFolders()
{
    // Test processes run side by side: a name unique to the process, never a guessed free one.
    mRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("zephrin-test-" + juce::String (::getpid()) + "-" + juce::Uuid().toString());
    mHome = mRoot.getChildFile ("home");
    mCommonRoot = mRoot.getChildFile ("common");
    mHome.createDirectory();
    mCommonRoot.createDirectory();

    // Read before the overwriting below, or the destructor would put the temporary paths back.
    mOldHome = readVariable ("HOME", mHadHome);
    mOldCommonRoot = readVariable ("ZEPHRIN_COMMON_ROOT", mHadCommonRoot);
    setVariable ("HOME", mHome.getFullPathName());
    setVariable ("ZEPHRIN_COMMON_ROOT", mCommonRoot.getFullPathName());

    // No window of a test joins the store session: no log-in window, no store traffic.
    mOldNoStoreSession = readVariable ("ZEPHRIN_NO_STORE_SESSION", mHadNoStoreSession);
    setVariable ("ZEPHRIN_NO_STORE_SESSION", "1");
}

ScopedTestFolders::~ScopedTestFolders()
{
    if (mHadHome)
        setVariable ("HOME", mOldHome);
    else
        ::unsetenv ("HOME");

    if (mHadCommonRoot)
        setVariable ("ZEPHRIN_COMMON_ROOT", mOldCommonRoot);
    else
        ::unsetenv ("ZEPHRIN_COMMON_ROOT");

    if (mHadNoStoreSession)
        setVariable ("ZEPHRIN_NO_STORE_SESSION", mOldNoStoreSession);
    else
        ::unsetenv ("ZEPHRIN_NO_STORE_SESSION");

    mRoot.deleteRecursively();
}

juce::File testArtefactsFolder()
{
    juce::File folder (ZEPHRIN_TEST_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

void layOutJavaInstall (const juce::File& commonRoot, const juce::File& javaHome,
                        const juce::File& entryLibrary, const juce::File& jar)
{
    auto product = commonRoot.getChildFile ("Zephrin");
    product.getChildFile ("ZRE17").createDirectory();
    // JUCE calls this on the link's target: the link appears at ZRE17/64 and leads to javaHome.
    javaHome.createSymbolicLink (product.getChildFile ("ZRE17/64"), true);
    entryLibrary.copyFileTo (product.getChildFile ("libZephrinCommon.so"));
    jar.copyFileTo (product.getChildFile ("zephrin.jar"));
}
