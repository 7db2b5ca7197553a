#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "core/ZephrinObjects.h"

#include <functional>
#include <memory>

class ZephrinCommonImpl;

/** Owns the parts of one plug-in instance and lists each in the instance's ZephrinObjects, where
    the parts and Java's natives find them.

    The parts go in a fixed order: the interface, the rack, the preset manager, the sound manager,
    the exit thread, then the Java twin, the common interface and last the context itself. Each
    part's entry in the context is cleared as soon as the part is deleted, so the parts that go
    later never reach one that has gone. */
class InstanceParts
{
public:
    /** Builds the context with its exit thread and common interface. releaseJavaTwin is called at
        teardown once the exit thread is deleted and while the common interface still exists. */
    explicit InstanceParts (std::function<void (ZephrinObjects&)> releaseJavaTwin);
    ~InstanceParts();

    ZephrinObjects& getObjects() noexcept  { return *objects; }

    /** Builds the sound manager, then the interface, which makes the rack and preset manager it
        shows; the instance keeps them. A standalone program gives its device manager and
        arguments, a plug-in none. */
    void createParts (const juce::String& interfaceVersion, juce::AudioDeviceManager* deviceManager = nullptr,
                      const juce::StringArray& commandLine = {});

private:
    /** One part and its entry in the context. */
    template <typename Part, typename Listed = Part>
    class Owned
    {
    public:
        explicit Owned (Listed*& entryToUse) : entry (entryToUse) {}

        ~Owned()
        {
            part.reset();
            entry = nullptr;
        }

        Part* set (std::unique_ptr<Part> newPart)
        {
            part = std::move (newPart);
            entry = part.get();
            return part.get();
        }

    private:
        std::unique_ptr<Part> part;
        Listed*& entry;

        JUCE_DECLARE_NON_COPYABLE (Owned)
    };

    /** Tells the Java side that the instance is going, at its place in the teardown order. */
    struct JavaTwinRelease
    {
        ~JavaTwinRelease()
        {
            if (release != nullptr)
                release (objects);
        }

        std::function<void (ZephrinObjects&)> release;
        ZephrinObjects& objects;
    };

    // Declared in reverse teardown order: C++ destroys the last member first.
    std::unique_ptr<ZephrinObjects> objects;
    Owned<ZephrinCommonImpl, ZephrinCommon> commonInterface;
    JavaTwinRelease javaTwin;
    Owned<ExitThread> exitThread;
    Owned<ZephSoundManager> soundManager;
    Owned<PresetManager> presetManager;
    Owned<CabinetMgr> cabinetMgr;
    Owned<ZephrinInterface> mainInterface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceParts)
};
