/*
 * Names the thread and leaves its body empty, so running it does nothing.
 */
#include "core/ExitThread.h"

ExitThread::ExitThread()
    : juce::Thread ("Exit Thread")
{
}

ExitThread::~ExitThread() = default;

void ExitThread::run()
{
}
