#pragma once

#include "widgets/ZephrinComponent.h"

#include <jni.h>

/** Keeps a media object (sound, sound view, audio device, plug-in host) alive while Java natives
    run on it: an object is opened when made; its destructor closes it first, which stops new calls
    from reaching it and waits until those running have returned. Any thread. */
class MediaCallGate
{
public:
    static void Open (const ZephrinComponent* object);

    /** Idempotent: every destructor of a chain may call it, the most derived one doing the wait. */
    static void Close (const ZephrinComponent* object);

    /** Holds the Java object's live widget of class W for the length of one native call; empty
        when it has none, or none of that class. */
    template <typename W>
    class Hold
    {
    public:
        Hold (JNIEnv* env, jobject object)
        {
            if (auto* widget = enter (ZephrinComponent::GetComponent (env, object)))
            {
                // Whole while held: its deletion waits for this hold.
                if ((typed = dynamic_cast<W*> (widget)) == nullptr)
                    leave (widget);
            }
        }

        ~Hold()
        {
            if (typed != nullptr)
                leave (typed);
        }

        W* get() const noexcept                  { return typed; }
        W* operator->() const noexcept           { return typed; }
        explicit operator bool() const noexcept  { return typed != nullptr; }

    private:
        W* typed = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

private:
    /** The widget, counted as in a call, when it is live and open; else null. */
    static ZephrinComponent* enter (const juce::WeakReference<ZephrinComponent>& widget);
    static void leave (const ZephrinComponent* widget);
};
