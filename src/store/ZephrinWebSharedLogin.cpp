#include "store/ZephrinWeb.h"

#include "core/CheckedTreeReader.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/UtilityFunctions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Opaque names, so the file does not say what it holds.
    const juce::Identifier userProperty { "qv7Lm2XcR9tWb4NzK8pHd3Jf6A" };
    const juce::Identifier tokenProperty { "Hs5Yt1WqE7uKo3Rb9LmZc2Xv8" };
    const juce::Identifier checkProperty { "Pqlrvoeytn" };
    const juce::String checkText { "Zk4Tq9Wm2Rb7Xc5Vn8Hs3Lp6" };

    constexpr size_t maxFileBytes = 64 * 1024;

    /** Bound to this computer and this user: a file copied from elsewhere does not decipher. */
    juce::String userKey()
    {
        return "zl." + ZephrinWeb::GetCleanComputerName() + "." + juce::SystemStats::getLogonName() + ".k1";
    }

    /** Bound to this computer alone, so that every account on it reads the machine-wide file. */
    juce::String machineKey()
    {
        return "zl." + ZephrinWeb::GetCleanComputerName() + ".all.k1";
    }

    /** Writes the bytes to a sibling of the given mode and renames it over the file, so no reader
        ever meets half a file. */
    bool replaceFile (const juce::File& file, const juce::MemoryBlock& bytes, mode_t mode)
    {
        const auto temp = file.getSiblingFile (file.getFileName() + ".tmp");
        temp.deleteFile();
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
            return false;

        bool ok = ::fchmod (fd, mode) == 0;
        auto* data = static_cast<const char*> (bytes.getData());
        size_t written = 0;

        while (ok && written < bytes.getSize())
        {
            const auto n = ::write (fd, data + written, bytes.getSize() - written);

            if (n < 0 && errno == EINTR)
                continue;

            ok = n > 0;
            written += ok ? (size_t) n : 0;
        }

        ok = ::fsync (fd) == 0 && ok;
        ok = ::close (fd) == 0 && ok;

        if (ok && ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
            return true;

        temp.deleteFile();
        return false;
    }

    /** The account, with the token when one is given, enciphered under the key and written in the
        given modes of file and folder. */
    bool writeLoginFile (const juce::File& file, const juce::String& key, const juce::String& username,
                         const juce::String& token, mode_t fileMode, mode_t folderMode)
    {
        const auto folder = file.getParentDirectory();

        if (! folder.createDirectory())
            return false;

        ::chmod (folder.getFullPathName().toRawUTF8(), folderMode);

        juce::ValueTree tree ("shared");
        tree.setProperty (userProperty, EncryptTextToBase64String (username, key), nullptr);

        if (token.isNotEmpty())
            tree.setProperty (tokenProperty, EncryptTextToBase64String (token, key), nullptr);

        tree.setProperty (checkProperty, EncryptTextToBase64String (checkText, key), nullptr);

        juce::MemoryOutputStream out;
        tree.writeToStream (out);

        if (replaceFile (file, out.getMemoryBlock(), fileMode))
            return true;

        juce::Logger::writeToLog ("Could not write the login file " + file.getFullPathName());
        return false;
    }

    /** The file's tree when it opens, is a tree with an account and deciphers under the key;
        otherwise an invalid tree. */
    juce::ValueTree readLoginFile (const juce::File& file, const juce::String& key)
    {
        if (! file.existsAsFile() || file.getSize() > (juce::int64) maxFileBytes)
            return {};

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        const CheckedTreeReader::Limits limits { maxFileBytes, 1, 8 };
        const auto tree = CheckedTreeReader::read (in, limits);

        if (! tree.isValid() || ! tree.hasProperty (userProperty))
            return {};

        if (DecryptTextFromBase64String (tree[checkProperty].toString(), key) != checkText)
        {
            juce::Logger::writeToLog ("Invalid decrypt foo");
            return {};
        }

        return tree;
    }

    bool writeSharedLogin()
    {
        bool flag = false;
        ZephrinPrefs::callIfAlive ([&flag] (ZephrinPrefs& prefs) { flag = prefs.bWriteSharedLogin; });
        return flag;
    }
}

juce::File ZephrinWeb::GetUserLoginFile()
{
    return juce::File (ZephrinPrefs::GetSharedApplicationFolder()).getChildFile ("Shared").getChildFile ("init.data");
}

juce::File ZephrinWeb::GetMachineLoginFile()
{
    return getCommonDocumentsFolder().getChildFile ("RavodiZarid").getChildFile ("Shared").getChildFile ("init.data");
}

void ZephrinWeb::WriteSharedLoginInfo()
{
    const auto machineWide = writeSharedLogin();
    const auto machineFile = GetMachineLoginFile();

    if (machineFile.existsAsFile() && ! machineWide)
        juce::Logger::writeToLog ("Skipping writing shared login info as a  common machine level one was found at :"
                                  + machineFile.getFullPathName());

    const juce::ScopedLock sl (*this);

    // The files hold the account and its token; never a password.
    if (zephWebVars.username.isEmpty() || zephWebVars.accessToken.isEmpty())
        return;

    // Every account on the computer reads the machine-wide file, so it names the shared account
    // and holds no token: each account keeps its own session in a file only it can read.
    if (machineWide)
        writeLoginFile (machineFile, machineKey(), zephWebVars.username, {}, 0644, 0755);

    writeLoginFile (GetUserLoginFile(), userKey(), zephWebVars.username, zephWebVars.accessToken, 0600, 0700);
}

void ZephrinWeb::ReadSharedLoginInfo()
{
    const auto machineFile = GetMachineLoginFile();
    juce::ValueTree machineTree;

    if (machineFile.existsAsFile())
    {
        juce::Logger::writeToLog ("Found shared login info at a common machine level at :" + machineFile.getFullPathName());
        machineTree = readLoginFile (machineFile, machineKey());

        if (! machineTree.isValid())
            juce::Logger::writeToLog ("The common machine level login info could not be read");
    }

    juce::Logger::writeToLog ("Reading shared login info from user area");
    const auto userTree = readLoginFile (GetUserLoginFile(), userKey());

    if (! machineTree.isValid() && ! userTree.isValid())
        return;

    const juce::ScopedLock sl (*this);

    // The shared account names who logs in; a session of this account's own goes before it.
    if (machineTree.isValid() && zephWebVars.accessToken.isEmpty())
        zephWebVars.username = DecryptTextFromBase64String (machineTree[userProperty].toString(), machineKey());

    if (userTree.isValid())
    {
        zephWebVars.username = DecryptTextFromBase64String (userTree[userProperty].toString(), userKey());

        if (userTree.hasProperty (tokenProperty))
            zephWebVars.accessToken = DecryptTextFromBase64String (userTree[tokenProperty].toString(), userKey());
    }

    juce::Logger::writeToLog ("Successfully read shared login info");
}

void ZephrinWeb::ClearSharedLoginInfo()
{
    GetUserLoginFile().deleteFile();
}
