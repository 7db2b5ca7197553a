#pragma once

#include "jvm/support/JavaEngineTest.h"

/** An engine started on the working layout with every test class handed over; e is the test
    thread's environment. Fixtures that add to SetUp call this one through ASSERT_NO_FATAL_FAILURE,
    so that a failed start skips the rest as before. */
class RunningEngineTest : public JavaEngineTest
{
protected:
    void SetUp() override
    {
        JavaEngineTest::SetUp();
        layOutWorking();
        ASSERT_TRUE (startEngine().IsEngineOK());
        addAllClassFiles();
        e = env();
    }

    JNIEnv* e = nullptr;
};
