// Stands in for the entry library: of another version, or without any state function.
#include <cstdint>

#if defined (ZEPHRIN_FAKE_LIBRARY_VERSION)
extern "C" __attribute__ ((visibility ("default"))) int32_t GetLibraryVersion()
{
    return ZEPHRIN_FAKE_LIBRARY_VERSION;
}
#endif

extern "C" __attribute__ ((visibility ("default"))) int zephrinFakeCommonLibrary()
{
    return 0;
}
