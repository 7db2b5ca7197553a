#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

#include <sys/stat.h>

namespace
{
    int modeOf (const juce::File& file)
    {
        struct stat st {};
        return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
    }

    bool fileHolds (const juce::File& file, const juce::String& text)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString().contains (text)
            || juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()).contains (text);
    }
}

class StoreLoginFile : public StoreStandInTest
{
protected:
    void logInAsAna()
    {
        web().LogIn (nullptr, "ana@example.com", "secret-one");
        ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
    }
};

TEST_F (StoreLoginFile, IsPrivateReplacedWholeAndHoldsNoPassword)
{
    logInAsAna();
    const auto file = ZephrinWeb::GetUserLoginFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700);
    EXPECT_FALSE (fileHolds (file, "secret-one"));
    EXPECT_FALSE (fileHolds (file, "tok-ana-1")) << "the token is enciphered too";
    EXPECT_FALSE (file.getSiblingFile ("init.data.tmp").exists());

    // A second log-in replaces the file through a rename: a new inode, never a half-written one.
    struct stat before {};
    ::stat (file.getFullPathName().toRawUTF8(), &before);
    web().DoLoginWindow (nullptr, true);
    messages.clear();
    logInAsAna();
    struct stat after {};
    ::stat (file.getFullPathName().toRawUTF8(), &after);
    EXPECT_NE (before.st_ino, after.st_ino);
    EXPECT_EQ (modeOf (file), 0600);
}

TEST_F (StoreLoginFile, ASecondProcessStartsLoggedIn)
{
    logInAsAna();

    // The same test program, as another process of the same user (HOME is inherited).
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv ("ZEPHRIN_TEST_STORE_URL", store->baseURL().toRawUTF8(), 1);
    ASSERT_TRUE (child.start ({ self, "--gtest_also_run_disabled_tests",
                                "--gtest_filter=StoreLoginFileChild.DISABLED_StartsLoggedInFromTheFile" }));
    const auto output = child.readAllProcessOutput();
    ::unsetenv ("ZEPHRIN_TEST_STORE_URL");
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 1) << "only the first process logged in";
    EXPECT_EQ (store->requestsTo ("/api/oauth/token/check").size(), 1);
}

/** Run by the test above in a process of its own. */
TEST (StoreLoginFileChild, DISABLED_StartsLoggedInFromTheFile)
{
    const auto url = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_TEST_STORE_URL", {});
    ASSERT_TRUE (url.isNotEmpty());
    juce::MessageManager::getInstance();
    ZephrinPrefs::addInstanceReference();
    auto& settings = ZephrinPrefs::get()->settings;
    settings.StoreServiceURL = url;
    settings.StoreTimeoutMs = 2000;

    juce::StringArray heard;
    struct Recorder : juce::ActionListener
    {
        juce::StringArray& out;
        explicit Recorder (juce::StringArray& o) : out (o) {}
        void actionListenerCallback (const juce::String& m) override  { out.add (m); }
    } recorder (heard);

    auto* web = ZephrinWeb::getInstance();
    web->addActionListener (&recorder);
    ZephrinWeb::refCount = 1;
    web->JoinSession (nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return heard.contains ("got_user_info"); }, 20000)) << heard.joinIntoString (",");
    EXPECT_TRUE (heard.contains ("logged_in"));
    EXPECT_TRUE (web->IsTokenVerified());
    EXPECT_EQ (web->GetZephWebVars().username, "ana@example.com");
    web->removeActionListener (&recorder);
    ZephrinWeb::refCount = 0;
    ZephrinWeb::deleteInstance();
    ZephrinPrefs::releaseInstanceReference();
}

TEST_F (StoreLoginFile, AFreshClientStartsLoggedInWithoutAPassword)
{
    logInAsAna();
    restartClient();

    web().Start (nullptr, true, true, true);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); })) << messages.joinIntoString (",");
    EXPECT_TRUE (messages.contains ("logged_in"));
    EXPECT_EQ (web().GetZephWebVars().username, "ana@example.com");
    EXPECT_TRUE (web().GetZephWebVars().password.isEmpty());
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 1) << "only the first process logged in";
    EXPECT_EQ (store->requestsTo ("/api/oauth/token/check").size(), 1);
}

TEST_F (StoreLoginFile, RejectedTokenDeletesTheFile)
{
    logInAsAna();
    restartClient();
    store->control (juce::JSON::parse (R"({"path": "/api/oauth/token/check", "status": 401, "body": "{}"})"));

    web().Start (nullptr, true, true, true);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("login_failed"); }));
    EXPECT_TRUE (waitFor ([&] { return ! ZephrinWeb::GetUserLoginFile().exists(); }));
    EXPECT_TRUE (web().GetZephWebVars().accessToken.isEmpty());
}

TEST_F (StoreLoginFile, MachineFileIsReadFirstAndNeverOverwritten)
{
    // A shared install: a run with the write flag leaves the machine-wide file.
    ZephrinPrefs::get()->bWriteSharedLogin = true;
    logInAsAna();
    const auto machine = ZephrinWeb::GetMachineLoginFile();
    ASSERT_TRUE (machine.existsAsFile());
    EXPECT_FALSE (ZephrinWeb::GetUserLoginFile().exists());
    ZephrinPrefs::get()->bWriteSharedLogin = false;
    const auto machineBytes = machine.loadFileAsString();

    restartClient();
    CapturingLogger log;
    web().ReadSharedLoginInfo();
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Found shared login info at a common machine level at :"
                                                             + machine.getFullPathName()));
    EXPECT_EQ (web().GetZephWebVars().accessToken, "tok-ana-1");

    // Another account logs in on this computer: the machine file stays, nothing per user is written.
    web().DoLoginWindow (nullptr, true);
    web().LogIn (nullptr, "ben@example.com", "secret-two");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Skipping writing shared login info as a  common machine level one was found at :"));
    EXPECT_EQ (machine.loadFileAsString(), machineBytes);
    EXPECT_FALSE (ZephrinWeb::GetUserLoginFile().exists());
}

TEST_F (StoreLoginFile, ForeignTruncatedOrOversizedFilesChangeNothing)
{
    logInAsAna();
    const auto file = ZephrinWeb::GetUserLoginFile();
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    juce::ValueTree foreign ("shared");
    foreign.setProperty ("qv7Lm2XcR9tWb4NzK8pHd3Jf6A", "AAAA", nullptr);
    foreign.setProperty ("Pqlrvoeytn", "QUJDREVGR0g=", nullptr);
    juce::MemoryOutputStream foreignBytes;
    foreign.writeToStream (foreignBytes);

    struct Case { const char* name; juce::MemoryBlock bytes; bool logsInvalid; };
    const Case cases[] = {
        { "another computer's file", foreignBytes.getMemoryBlock(), true },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "not a tree", juce::MemoryBlock ("hello", 5), false },
        { "oversized", juce::MemoryBlock (200 * 1024, true), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinWeb::TZephWebVars vars;
        vars.username = "kept@example.com";
        vars.accessToken = "kept-token";
        web().SetZephWebVars (vars);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        CapturingLogger log;
        web().ReadSharedLoginInfo();
        EXPECT_EQ (web().GetZephWebVars().username, "kept@example.com");
        EXPECT_EQ (web().GetZephWebVars().accessToken, "kept-token");
        EXPECT_EQ (log.lines().contains ("Invalid decrypt foo"), c.logsInvalid);
    }
}
