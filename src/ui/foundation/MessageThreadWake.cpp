/*
 * Carries signals through an event descriptor to a callback on JUCE's Linux event loop, which runs
 * the function while the wake is alive.
 */
#include "ui/foundation/MessageThreadWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

MessageThreadWake::MessageThreadWake (std::function<void()> onWake)
    : target (std::make_shared<Target>())
{
    target->onWake = std::move (onWake);
    descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (descriptor >= 0)
        juce::LinuxEventLoop::registerFdCallback (descriptor, [t = target] (int fd)
        {
            eventfd_t count = 0;
            // Reading takes the whole count, 3 after three signals, and resets it; otherwise the
            // descriptor would stay readable and the callback would keep firing.
            eventfd_read (fd, &count);

            if (t->alive.load())
                t->onWake();
        });
}

MessageThreadWake::~MessageThreadWake()
{
    target->alive = false;

    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        close (descriptor);
    }
}

void MessageThreadWake::Signal() const noexcept
{
    if (descriptor >= 0)
        eventfd_write (descriptor, 1);
}
