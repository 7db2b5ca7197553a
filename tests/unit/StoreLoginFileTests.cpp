#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A failed stat gives -1, which matches no expected mode, so an absent file fails a mode check
    // instead of passing it.
    int modeOf (const juce::File& file)
    {
        struct stat st {};
        return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
    }

    /** The web client of a child process started by a test, pointed at the parent's stand-in
        store, with what it broadcasts heard. */
    struct ChildClient : juce::ActionListener
    {
        ChildClient()
        {
            // The message manager is made first, on this thread, because broadcasts are delivered
            // through its queue and hears() pumps that queue here.
            juce::MessageManager::getInstance();
            ZephrinPrefs::addInstanceReference();
            web = ZephrinWeb::getInstance();

            // Set once the client is made, which reads the settings of this home.
            auto& settings = ZephrinPrefs::get()->settings;
            settings.StoreServiceURL = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_TEST_STORE_URL", {});
            settings.StoreTimeoutMs = 2000;
            web->ApplySettings (settings);
            web->addActionListener (this);
            ZephrinWeb::refCount = 1;
        }

        // Undoes the constructor in reverse: the listener goes while the client still exists, and
        // the preferences, taken first, are released last.
        ~ChildClient() override
        {
            web->removeActionListener (this);
            ZephrinWeb::refCount = 0;
            ZephrinWeb::deleteInstance();
            ZephrinPrefs::releaseInstanceReference();
        }

        void actionListenerCallback (const juce::String& m) override  { heard.add (m); }

        bool hears (const juce::String& message)
        {
            return pumpMessagesUntil ([&] { return heard.contains (message); }, 20000);
        }

        /** What was heard and logged, for a step that failed. */
        juce::String describe() const  { return heard.joinIntoString (",") + "\n" + log.lines().joinIntoString ("\n"); }

        CapturingLogger log;
        ZephrinWeb* web = nullptr;
        juce::StringArray heard;
    };

    // Finds text only where it stands in plain form. A file that cannot be read gives no bytes and
    // so false, which is why the caller asserts beforehand that the file exists.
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
    // A failed ASSERT here returns from this helper alone and the calling test goes on. Clear
    // messages before logging in a second time, or the earlier "logged_in" ends the wait at once.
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
    // A rewrite in place would keep the inode. The new file is made while the old one still holds
    // its number, so the two must differ.
    EXPECT_NE (before.st_ino, after.st_ino);
    // A rename brings the new file's own mode along, so the first check of 0600 does not cover
    // this one.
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
    // Blocks until the child has closed its output; only then is the variable taken back and the
    // exit code asked for.
    const auto output = child.readAllProcessOutput();
    ::unsetenv ("ZEPHRIN_TEST_STORE_URL");
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // An exit code of 0 can also come from a filter that matches no test, so the summary line has
    // to show that one ran.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 1) << "only the first process logged in";
    EXPECT_EQ (store->requestsTo ("/api/oauth/token/check").size(), 1);
}

/** Run by the test above in a process of its own. */
TEST (StoreLoginFileChild, DISABLED_StartsLoggedInFromTheFile)
{
    // Comes before the client is made, so a run by hand without the variable stops here rather
    // than with an empty store address.
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_TEST_STORE_URL", {}).isNotEmpty());
    ChildClient client;
    // No name or password is handed over, so whatever logs this client in has to come from the
    // login file.
    client.web->JoinSession (nullptr);
    EXPECT_TRUE (client.hears ("got_user_info")) << client.heard.joinIntoString (",");
    // Not a wait: "logged_in" must already have been heard by the time "got_user_info" arrives.
    EXPECT_TRUE (client.heard.contains ("logged_in"));
    EXPECT_TRUE (client.web->IsTokenVerified());
    EXPECT_EQ (client.web->GetZephWebVars().username, "ana@example.com");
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
    // The refusal is set up before Start(), which sends the saved token to this path to be
    // checked.
    store->control (juce::JSON::parse (R"({"path": "/api/oauth/token/check", "status": 401, "body": "{}"})"));

    web().Start (nullptr, true, true, true);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("login_failed"); }));
    EXPECT_TRUE (waitFor ([&] { return ! ZephrinWeb::GetUserLoginFile().exists(); }));
    EXPECT_TRUE (web().GetZephWebVars().accessToken.isEmpty());
}

TEST_F (StoreLoginFile, MachineFileNamesTheSharedAccountForEveryoneAndHoldsNoToken)
{
    // A shared install: a run with the write flag leaves the machine-wide file, and its own session.
    ZephrinPrefs::get()->bWriteSharedLogin = true;
    logInAsAna();
    const auto machine = ZephrinWeb::GetMachineLoginFile();
    ASSERT_TRUE (machine.existsAsFile());
    EXPECT_EQ (modeOf (machine), 0644) << "every account on the computer reads it";
    EXPECT_EQ (modeOf (machine.getParentDirectory()), 0755);
    EXPECT_EQ (modeOf (ZephrinWeb::GetUserLoginFile()), 0600);
    ZephrinPrefs::get()->bWriteSharedLogin = false;
    const auto machineBytes = machine.loadFileAsString();

    // An account without a session of its own gets the shared account's name and no token.
    ZephrinWeb::GetUserLoginFile().deleteFile();
    // The account's own file is gone before the restart, so the new client has just the
    // machine-wide one to read.
    restartClient();
    CapturingLogger log;
    web().ReadSharedLoginInfo();
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Found shared login info at a common machine level at :"
                                                             + machine.getFullPathName()));
    EXPECT_EQ (web().GetZephWebVars().username, "ana@example.com");
    EXPECT_TRUE (web().GetZephWebVars().accessToken.isEmpty()) << "the machine-wide file carried a token";

    // Another account logs in on this computer: the machine file stays, the session is its own.
    web().DoLoginWindow (nullptr, true);
    web().LogIn (nullptr, "ben@example.com", "secret-two");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Skipping writing shared login info as a  common machine level one was found at :"));
    EXPECT_EQ (machine.loadFileAsString(), machineBytes);
    EXPECT_EQ (modeOf (ZephrinWeb::GetUserLoginFile()), 0600);

    // Both files exist now and disagree, ana in the machine-wide one and ben in the account's own,
    // so the name shows which is taken.
    restartClient();
    web().ReadSharedLoginInfo();
    EXPECT_EQ (web().GetZephWebVars().username, "ben@example.com") << "the account's own session goes first";
    EXPECT_EQ (web().GetZephWebVars().accessToken, "tok-ben-2");
}

TEST_F (StoreLoginFile, ASecondAccountOfASharedInstallKeepsItsOwnSession)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account of the computer needs root to start as it";

    // The administrator's run writes the shared login.
    ZephrinPrefs::get()->bWriteSharedLogin = true;
    logInAsAna();
    ZephrinPrefs::get()->bWriteSharedLogin = false;
    const auto machine = ZephrinWeb::GetMachineLoginFile();
    ASSERT_TRUE (machine.existsAsFile());
    const auto machineBytes = machine.loadFileAsString();

    // Another account ("nobody"), with a home of its own, reaches the shared folders as anyone does.
    constexpr uid_t other = 65534;
    const auto otherHome = home().getSiblingFile ("other-home");
    ASSERT_TRUE (otherHome.createDirectory());
    // Made by root, the folder would otherwise be closed to the other account's writes, and its
    // session could not be kept.
    ASSERT_EQ (::chown (otherHome.getFullPathName().toRawUTF8(), other, other), 0);

    // The test's own folders only, up to its temporary root.
    const auto root = home().getParentDirectory();

    // Climbs from the machine file's folder up to and including root, and stops there because
    // root's parent is not a child of itself. Others get read and search rights added, so 0700
    // becomes 0705; without the search bit on each level the file could not be reached.
    for (auto folder = machine.getParentDirectory(); folder.isAChildOf (root.getParentDirectory()); folder = folder.getParentDirectory())
        ::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) (modeOf (folder) | 0005));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto run = [&] (const char* step)
    {
        juce::ChildProcess child;
        // setpriv changes user and group and drops root's extra groups before env sets the
        // variables, so the rights tested are those of the other account alone. The id is spelled
        // out in the text and has to match the constant above; HOME leads the child to a login
        // file of its own.
        const juce::StringArray command { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
                                          "HOME=" + otherHome.getFullPathName(), "USER=nobody", "ZEPHRIN_SECOND_ACCOUNT_STEP=" + juce::String (step),
                                          "ZEPHRIN_TEST_STORE_URL=" + store->baseURL(), self, "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=StoreLoginFileChild.DISABLED_SecondAccountStep" };
        EXPECT_TRUE (child.start (command)) << step;
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << step << ": " << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << step << ": " << output;
    };

    run ("first");
    // The path is spelled out because GetUserLoginFile() in this process answers for the parent's
    // home.
    const auto ownFile = otherHome.getChildFile (".config/RavodiZarid/Shared/init.data");
    EXPECT_TRUE (ownFile.existsAsFile()) << "the second account's session was not kept";
    EXPECT_EQ (modeOf (ownFile), 0600);
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 2) << "the second account logged in once";

    // A new process with the same home: a count still at 2, ana's log-in and the one of "first",
    // means the kept session was used.
    run ("again");
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 2) << "the second account had to log in again";
    EXPECT_EQ (machine.loadFileAsString(), machineBytes);
}

TEST_F (StoreLoginFile, ForeignTruncatedOrOversizedFilesChangeNothing)
{
    logInAsAna();
    const auto file = ZephrinWeb::GetUserLoginFile();
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    // Reads as a proper tree, so this case gets as far as deciphering and logs that it failed. The
    // other three must be turned away without that line.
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
        // Known values are put in before each case, so a bad file that cleared or replaced them
        // would show.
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

/** Run as another account by the test above: "first" finds the shared account and logs in,
    "again" starts from the session it kept. */
TEST (StoreLoginFileChild, DISABLED_SecondAccountStep)
{
    const auto step = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_SECOND_ACCOUNT_STEP", {});
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_TEST_STORE_URL", {}).isNotEmpty());
    // Root is not held back by file modes, so as root this step would prove nothing about them.
    ASSERT_NE (::geteuid(), 0u);
    ChildClient client;
    auto& web = *client.web;
    EXPECT_TRUE (ZephrinPrefs::get()->ShouldUseCommonMachineLevelArea()) << "the machine-wide file is out of this account's sight";
    web.ReadSharedLoginInfo();
    // In "first" the name comes from the machine-wide file. In "again" it is the same name from
    // the account's own session, because "first" logged in under it.
    EXPECT_EQ (web.GetZephWebVars().username, "ana@example.com") << "the shared account's name did not reach this account";

    if (step == "first")
    {
        EXPECT_TRUE (web.GetZephWebVars().accessToken.isEmpty());
        web.LogIn (nullptr, web.GetZephWebVars().username, "secret-one");
        EXPECT_TRUE (client.hears ("logged_in")) << client.describe();
    }
    else
    {
        web.Start (nullptr, true, true, true);
        EXPECT_TRUE (client.hears ("got_user_info")) << client.describe();
        EXPECT_TRUE (web.IsTokenVerified());
    }
}
