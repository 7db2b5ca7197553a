#pragma once

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

/** While it lives, what this thread allocates is left out of a sanitized build's leak check: for
    memory that a library outside this program loses on a path a test forces on it. */
class ScopedLeakCheckPause
{
public:
    ScopedLeakCheckPause()
    {
       #if defined (__SANITIZE_ADDRESS__)
        __lsan_disable();
       #endif
    }

    ~ScopedLeakCheckPause()
    {
       #if defined (__SANITIZE_ADDRESS__)
        __lsan_enable();
       #endif
    }

    ScopedLeakCheckPause (const ScopedLeakCheckPause&) = delete;
    ScopedLeakCheckPause& operator= (const ScopedLeakCheckPause&) = delete;
};
