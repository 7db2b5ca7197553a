#include "media/MediaCallGate.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace
{
struct Gate
{
    std::mutex mutex;
    std::condition_variable callEnded;
    /** Open objects and the calls running on each. */
    std::unordered_map<const ZephrinComponent*, int> open;
    /** Calls still running on closed objects. */
    std::unordered_map<const ZephrinComponent*, int> closing;
};

Gate& gate()
{
    static Gate instance;
    return instance;
}
}

void MediaCallGate::Open (const ZephrinComponent* object)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> guard (g.mutex);
    g.open.emplace (object, 0);
}

void MediaCallGate::Close (const ZephrinComponent* object)
{
    auto& g = gate();
    std::unique_lock<std::mutex> guard (g.mutex);
    auto it = g.open.find (object);

    if (it == g.open.end())
        return;

    const int running = it->second;
    g.open.erase (it);

    if (running == 0)
        return;

    g.closing[object] = running;
    g.callEnded.wait (guard, [&g, object] { return g.closing.count (object) == 0; });
}

ZephrinComponent* MediaCallGate::enter (const juce::WeakReference<ZephrinComponent>& widget)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> guard (g.mutex);

    // A live weak reference means the object is not yet freed, so its address names it alone;
    // an object still open is whole, as closing comes first in its destruction.
    auto* object = widget.get();

    if (object == nullptr)
        return nullptr;

    auto it = g.open.find (object);

    if (it == g.open.end())
        return nullptr;

    ++it->second;
    return object;
}

void MediaCallGate::leave (const ZephrinComponent* widget)
{
    auto& g = gate();

    {
        const std::lock_guard<std::mutex> guard (g.mutex);

        if (auto it = g.open.find (widget); it != g.open.end())
        {
            --it->second;
            return;
        }

        auto it = g.closing.find (widget);

        if (it == g.closing.end() || --it->second > 0)
            return;

        g.closing.erase (it);
    }

    g.callEnded.notify_all();
}
