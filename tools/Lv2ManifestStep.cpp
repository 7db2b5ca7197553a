// JUCE's LV2 manifest step with a home and a common root of the build's own, one per bundle, so
// that the plug-in it loads finds no user's settings and writes no user's logs or shared folders.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

int juceLv2ManifestMain (int argc, const char** argv);

namespace
{
bool makeFolder (const std::string& path)
{
    return ::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST;
}
}

int main (int argc, const char** argv)
{
    std::string bundle = argc > 1 ? argv[1] : "";
    bundle = bundle.substr (bundle.find_last_of ('/') + 1);
    const std::string homes = ZEPHRIN_LV2_STEP_HOMES;
    const auto home = homes + "/" + (bundle.empty() ? std::string ("plug-in") : bundle);

    if (! makeFolder (homes) || ! makeFolder (home))
    {
        std::fprintf (stderr, "Cannot make %s: %s\n", home.c_str(), std::strerror (errno));
        return 1;
    }

    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", (home + "/common").c_str(), 1);
    return juceLv2ManifestMain (argc, argv);
}
