#pragma once

#include "LibraryWindowFixture.h"

/** A main interface in a real window under a screen of the test's own, driven with the server's
    pointer and keys, against the stand-in store. */
class StoreInterfaceWindow : public LibraryWindowTest
{
protected:
    /** The window on the screen; no interface yet. */
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (StoreStandInTest::SetUp());

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        ASSERT_NO_FATAL_FAILURE (showWindow (kGenerousMs));
    }
};
