#pragma once

#include "core/ExitThread.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <memory>

/** The one frame of every widget native: find the widget of the Java twin, check its class, and
    change it on the message thread (at once there, else through a posted closure), read it on the
    calling thread, change it under the message-manager lock, or create it on a module. Once the
    instance's exit flag is set, nothing changes a widget and reads give the empty result. */
class WidgetNativeFrame
{
public:
    static bool onMessageThread();

    /** False for a null carrier. */
    static bool exitFlagSet (const ExitThread* exitThread);

    /** The widget as W when its wrapped component is the widget itself and of class W, else null.
        Message thread, or under the message-manager lock. */
    template <typename W>
    static W* asWidget (ZephrinComponent* widget)
    {
        if (widget == nullptr || widget->wrappedComponent == nullptr)
            return nullptr;

        auto* typed = dynamic_cast<W*> (widget->wrappedComponent);
        return typed != nullptr && static_cast<ZephrinComponent*> (typed) == widget ? typed : nullptr;
    }

    /** Applies change (a callable taking W&) at once on the message thread; from another thread it
        posts a closure that holds the widget weakly and applies it later. Closures run in order. */
    template <typename W, typename Change>
    static void applyOrPost (JNIEnv* env, jobject object, Change change)
    {
        auto ref = ZephrinComponent::GetComponent (env, object);
        auto* widget = ref.get();

        if (widget == nullptr)
            return;

        auto* exitThread = widget->GetExitThread();

        if (onMessageThread())
        {
            if (! exitFlagSet (exitThread))
                if (auto* typed = asWidget<W> (widget))
                    change (*typed);

            return;
        }

        // The class check waits for the message thread too: only there is the widget whole.
        juce::MessageManager::callAsync ([ref, exitThread, change]() mutable
        {
            // The widget first: it lives in the rack, which the instance deletes before the flag's
            // carrier, so the flag is read only while it exists.
            auto* target = ref.get();

            if (target == nullptr || exitFlagSet (exitThread))
                return;

            if (auto* typed = asWidget<W> (target))
                change (*typed);
        });
    }

    /** Reads on the calling thread, without lock or posting; empty when the widget is missing, of
        another class, or its instance is exiting. */
    template <typename W, typename Result, typename Read>
    static Result directRead (JNIEnv* env, jobject object, Result empty, Read read)
    {
        auto ref = ZephrinComponent::GetComponent (env, object);
        auto* widget = ref.get();

        if (widget == nullptr || exitFlagSet (widget->GetExitThread()))
            return empty;

        if (auto* typed = asWidget<W> (widget))
            return read (*typed);

        return empty;
    }

    /** Applies change under the message-manager lock on the calling thread; the wait ends without
        the lock once the exit flag is set. False when nothing was applied. */
    template <typename W, typename Change>
    static bool synchronousUnderLock (JNIEnv* env, jobject object, Change change)
    {
        auto ref = ZephrinComponent::GetComponent (env, object);
        auto* widget = ref.get();

        if (widget == nullptr)
            return false;

        const juce::MessageManagerLock lock (widget->GetExitThread());

        if (! lock.lockWasGained())
            return false;

        if (auto* typed = asWidget<W> (ref.get()))
        {
            change (*typed);
            return true;
        }

        return false;
    }

    /** Builds a widget on the module with that id (low 32 bits) while holding the message-manager
        lock, binds its Java twin and returns its component id; 0 without such a module or once the
        exit flag is set. make returns a std::unique_ptr to a juce::Component that is a ZephrinComponent. */
    template <typename Make>
    static jlong create (JNIEnv* env, jobject object, ZephrinObjects* objects, jlong moduleID, Make make)
    {
        return createOn (env, object, objects, moduleID, [&make] (ModulePanel& module) -> ZephrinComponent*
        {
            auto widget = make();

            if (widget == nullptr)
                return nullptr;

            ZephrinComponent& zephrinWidget = *widget;
            place (module, std::move (widget), zephrinWidget);
            return &zephrinWidget;
        });
    }

    /** As create, for a widget that make (given the module, under the lock) puts on the module
        itself, such as one without a component; make returns it, or null. */
    template <typename Make>
    static jlong createOn (JNIEnv* env, jobject object, ZephrinObjects* objects, jlong moduleID, Make make)
    {
        if (objects == nullptr)
            return 0;

        const juce::MessageManagerLock lock (exitThreadOf (objects));

        if (! lock.lockWasGained())
            return 0;

        auto* module = findModule (objects, moduleID);
        auto* widget = module != nullptr ? make (*module) : nullptr;

        if (widget == nullptr)
            return 0;

        bindTwin (env, object, *widget);
        return static_cast<jlong> (widget->zephrinID);
    }

    /** As createOn, for a widget of class W without a component, made as new W (objects) from
        the twin's instance; made gets it. */
    template <typename W>
    static jlong createUnseen (JNIEnv* env, jobject object, jlong moduleID, W*& made)
    {
        auto* objects = WidgetNativeArgs::instanceOf (env, object);

        return createOn (env, object, objects, moduleID, [objects, &made] (ModulePanel& module) -> ZephrinComponent*
        {
            made = new W (objects);
            module.AdoptZephrinComponent (made);
            return made;
        });
    }

    /** The first registered module of the instance with that id (low 32 bits); under the lock. */
    static ModulePanel* findModule (ZephrinObjects* objects, jlong moduleID);

private:
    static ExitThread* exitThreadOf (ZephrinObjects* objects);

    /** Hands the new widget to the module, which destroys it with itself; widget is the same
        object as component. */
    static void place (ModulePanel& module, std::unique_ptr<juce::Component> component, ZephrinComponent& widget);

    /** Binds the Java object as the widget's twin and writes the widget's address into it. */
    static void bindTwin (JNIEnv* env, jobject object, ZephrinComponent& widget);
};
