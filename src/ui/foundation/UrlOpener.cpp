#include "ui/foundation/UrlOpener.h"

namespace
{
UrlOpener* installed = nullptr;

const char* const openerProgram = "xdg-open";
}

bool UrlOpener::launch (const juce::StringArray& arguments)
{
    for (int i = running.size(); --i >= 0;)
        if (! running.getUnchecked (i)->isRunning())
            running.remove (i);

    auto process = std::make_unique<juce::ChildProcess>();

    // No output is read: the opener's output goes nowhere.
    if (! process->start (arguments, 0))
        return false;

    running.add (process.release());
    return true;
}

bool UrlOpener::IsOpenableUrl (const juce::String& url)
{
    if (url.isEmpty() || url.length() > 2048)
        return false;

    for (auto c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;

    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    if (scheme != "http" && scheme != "https")
        return false;

    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.substring (0, rest.indexOfAnyOf ("/?#") >= 0 ? rest.indexOfAnyOf ("/?#") : rest.length());
    const auto host = authority.fromLastOccurrenceOf ("@", false, false);
    return host.isNotEmpty() && ! host.startsWithChar ('-');
}

bool UrlOpener::OpenUrl (const juce::String& url)
{
    if (! IsOpenableUrl (url))
        return false;

    return get().launch ({ openerProgram, url });
}

bool UrlOpener::RevealFile (const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return get().launch ({ openerProgram, folder.getFullPathName() });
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
