#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

/** Points HOME and ZEPHRIN_COMMON_ROOT at fresh temporary folders for the life of the object,
    so no test touches the user's or the machine's real folders, and sets
    ZEPHRIN_NO_STORE_SESSION, so no window of a test starts a store session. */
class ScopedTestFolders
{
public:
    ScopedTestFolders();
    ~ScopedTestFolders();

    juce::File home() const        { return mHome; }
    juce::File commonRoot() const  { return mCommonRoot; }

private:
    juce::File mRoot, mHome, mCommonRoot;
    juce::String mOldHome, mOldCommonRoot, mOldNoStoreSession;
    bool mHadHome = false, mHadCommonRoot = false, mHadNoStoreSession = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTestFolders)
};

/** A test with temporary HOME and ZEPHRIN_COMMON_ROOT. */
class TempFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override     { mFolders = std::make_unique<ScopedTestFolders>(); }
    void TearDown() override  { mFolders.reset(); }

    juce::File home() const        { return mFolders->home(); }
    juce::File commonRoot() const  { return mFolders->commonRoot(); }

private:
    std::unique_ptr<ScopedTestFolders> mFolders;
};

/** The folder where tests leave files meant for a person to look at (screenshots). */
juce::File testArtefactsFolder();

/** Lays out the product's shared folder under a common root as the install step does: the
    Java runtime link ZRE17/64, the entry library and the module API archive. */
void layOutJavaInstall (const juce::File& commonRoot, const juce::File& javaHome,
                        const juce::File& entryLibrary, const juce::File& jar);
