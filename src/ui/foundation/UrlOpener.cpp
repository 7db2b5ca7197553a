/*
 * Starts the desktop's opener as a child process and watches it until it ends. OpenUrl and
 * RevealFile check their target and pass it to launch on the current launcher, which records the
 * child in running and starts the timer. The timer callback reaps ended children and reports
 * failures through TellUser. The list has no lock and JUCE timers fire on the message thread, so
 * launch belongs on that thread too.
 */
#include "ui/foundation/UrlOpener.h"

#include "core/ChildProcessGuard.h"
#include "ui/foundation/MenuPresenter.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
UrlOpener* installed = nullptr;

const char* const openerProgram = "xdg-open";
}

UrlOpener::~UrlOpener()
{
    stopTimer();

    // WNOHANG collects children that have already ended without making destruction wait for one
    // still running.
    for (auto& child : running)
        ::waitpid (child.pid, nullptr, WNOHANG);
}

bool UrlOpener::launch (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || ChildProcessGuard::isActive())
        return false;

    std::vector<char*> argv;

    // The pointers refer to text owned by arguments, which outlives the spawn call; the cast only
    // meets the char* signature.
    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    // The argument list must end with a null pointer, since no count is passed.
    argv.push_back (nullptr);

    // The opener's input and output go nowhere. posix_spawnp reports a program that is not
    // installed as an error and reaps the child that tried it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

    pid_t pid = 0;
    const int error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return false;

    // The last argument is kept as the target for a later failure message; a program started alone
    // has none.
    running.push_back ({ pid, arguments.size() > 1 ? arguments[arguments.size() - 1] : juce::String() });

    if (! isTimerRunning())
        startTimer (kReapIntervalMs);

    return true;
}

void UrlOpener::timerCallback()
{
    for (auto it = running.begin(); it != running.end();)
    {
        int status = 0;
        const auto reaped = ::waitpid (it->pid, &status, WNOHANG);

        // Zero means the child is still running, and an interrupted call is simply repeated at the
        // next tick.
        if (reaped == 0 || (reaped < 0 && errno == EINTR))
        {
            ++it;
            continue;
        }

        // Reaped, or not ours to reap any more (ECHILD): either way it is gone.
        if (reaped == it->pid && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0))
        {
            // The lambda carries its own copy of the target because the entry is erased just
            // below, before the message is shown.
            juce::MessageManager::callAsync ([target = it->target] { TellUser (target, true); });
        }

        it = running.erase (it);
    }

    if (running.empty())
        stopTimer();
}

void UrlOpener::TellUser (const juce::String& target, bool started)
{
    // The target's form picks the wording: a folder path has no http or https scheme, so it gets
    // the folder texts.
    const bool page = IsOpenableUrl (target);
    const auto title = page ? juce::translate ("Cannot Open Web Page") : juce::translate ("Cannot Show Folder");
    juce::String message;

    if (started)
        message = page ? juce::translate ("The desktop's opener (xdg-open) could not open the page.")
                       : juce::translate ("The desktop's opener (xdg-open) could not show the folder.");
    else
        message = page ? juce::translate ("No program for opening web pages was found. Install xdg-utils (it provides xdg-open), or open the address yourself.")
                       : juce::translate ("No program for showing folders was found. Install xdg-utils (it provides xdg-open), or open the folder yourself.");

    if (target.isNotEmpty())
        message << "\n\n" << (page ? juce::translate ("Address:") : juce::translate ("Folder:")) << " " << target;

    MenuPresenter::get().showAlert (juce::MessageBoxIconType::WarningIcon, title, message);
}

bool UrlOpener::IsOpenableUrl (const juce::String& url)
{
    if (url.isEmpty() || url.length() > 2048)
        return false;

    // Refuses spaces, control characters and DEL anywhere in the address.
    for (auto c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;

    // Without "://" the whole text becomes the scheme here and fails the comparison.
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    if (scheme != "http" && scheme != "https")
        return false;

    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    // The authority ends at the first "/", "?" or "#": "me@site:80/a?b" gives "me@site:80", and
    // the host check then sees "site:80".
    const auto authority = rest.substring (0, rest.indexOfAnyOf ("/?#") >= 0 ? rest.indexOfAnyOf ("/?#") : rest.length());
    const auto host = authority.fromLastOccurrenceOf ("@", false, false);
    return host.isNotEmpty() && ! host.startsWithChar ('-');
}

bool UrlOpener::OpenUrl (const juce::String& url)
{
    if (! IsOpenableUrl (url))
        return false;

    // True means only that the opener started; a failure after that reaches the user through the
    // timer callback.
    if (get().launch ({ openerProgram, url }))
        return true;

    TellUser (url, false);
    return false;
}

bool UrlOpener::RevealFile (const juce::File& file)
{
    if (! file.exists())
        return false;

    // A file is shown by opening its parent folder, a directory by opening itself.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (get().launch ({ openerProgram, folder.getFullPathName() }))
        return true;

    TellUser (folder.getFullPathName(), false);
    return false;
}

UrlOpener& UrlOpener::get()
{
    static UrlOpener production;
    return installed != nullptr ? *installed : production;
}

void UrlOpener::install (UrlOpener* opener)
{
    installed = opener;
}

ScopedUrlOpener::ScopedUrlOpener (UrlOpener& opener)
    : previous (installed)
{
    UrlOpener::install (&opener);
}

ScopedUrlOpener::~ScopedUrlOpener()
{
    UrlOpener::install (previous);
}
