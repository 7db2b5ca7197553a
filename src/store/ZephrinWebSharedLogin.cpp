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
    juce::String localKey()
    {
        return "zl." + ZephrinWeb::GetCleanComputerName() + "." + juce::SystemStats::getLogonName() + ".k1";
    }

    /** Writes the bytes to a sibling readable by the user alone and renames it over the file, so
        no reader ever meets half a file and no other user can read the token. */
    bool writePrivateFile (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        const auto temp = file.getSiblingFile (file.getFileName() + ".tmp");
        temp.deleteFile();
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
            return false;

        bool ok = ::fchmod (fd, 0600) == 0;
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
    {
        juce::Logger::writeToLog ("Skipping writing shared login info as a  common machine level one was found at :"
                                  + machineFile.getFullPathName());
        return;
    }

    const juce::ScopedLock sl (*this);

    // The file holds the account and its token; never a password.
    if (zephWebVars.username.isEmpty() || zephWebVars.accessToken.isEmpty())
        return;

    const auto file = machineWide ? machineFile : GetUserLoginFile();
    const auto folder = file.getParentDirectory();

    if (! folder.createDirectory())
        return;

    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    const auto key = localKey();
    juce::ValueTree tree ("shared");
    tree.setProperty (userProperty, EncryptTextToBase64String (zephWebVars.username, key), nullptr);
    tree.setProperty (tokenProperty, EncryptTextToBase64String (zephWebVars.accessToken, key), nullptr);
    tree.setProperty (checkProperty, EncryptTextToBase64String (checkText, key), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    if (! writePrivateFile (file, out.getMemoryBlock()))
        juce::Logger::writeToLog ("Could not write the login file " + file.getFullPathName());
}

void ZephrinWeb::ReadSharedLoginInfo()
{
    auto file = GetMachineLoginFile();

    if (file.existsAsFile())
    {
        juce::Logger::writeToLog ("Found shared login info at a common machine level at :" + file.getFullPathName());
    }
    else
    {
        juce::Logger::writeToLog ("Reading shared login info from user area");
        file = GetUserLoginFile();
    }

    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxFileBytes)
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return;

    const CheckedTreeReader::Limits limits { maxFileBytes, 1, 8 };
    const auto tree = CheckedTreeReader::read (in, limits);

    if (! tree.isValid() || ! tree.hasProperty (userProperty))
        return;

    const auto key = localKey();

    if (DecryptTextFromBase64String (tree[checkProperty].toString(), key) != checkText)
    {
        juce::Logger::writeToLog ("Invalid decrypt foo");
        return;
    }

    const juce::ScopedLock sl (*this);
    zephWebVars.username = DecryptTextFromBase64String (tree[userProperty].toString(), key);

    if (tree.hasProperty (tokenProperty))
        zephWebVars.accessToken = DecryptTextFromBase64String (tree[tokenProperty].toString(), key);

    juce::Logger::writeToLog ("Successfully read shared login info");
}

void ZephrinWeb::ClearSharedLoginInfo()
{
    GetUserLoginFile().deleteFile();
}
