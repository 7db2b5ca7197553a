#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

struct ZephrinObjects;
class ModulePanel;
class ThreadSafeZephrinComponentManager;

/** What widgets need of the plug-in instance above them: its update queue and its modules by id.
    The instance's natives object provides it. */
class WidgetHost
{
public:
    virtual ~WidgetHost() = default;

    /** The widget update queue of the instance's rack, or null. Any thread. */
    virtual ThreadSafeZephrinComponentManager* getUpdateQueue() const = 0;

    /** The first registered module of the instance with that id (low 32 bits), or null. Under the
        message-manager lock. */
    virtual ModulePanel* findModule (jlong moduleID) const = 0;

    /** True while a modal file dialog for a module is showing; widgets then call no Java. */
    virtual bool fileDialogOpen() const  { return false; }

    /** Hides (or shows again) the cables that cross an area given in screen coordinates, so
        that an inline editor is not covered; hosts without cables do nothing. */
    virtual void hideCablesOver (juce::Rectangle<int> screenArea, bool hide)  { juce::ignoreUnused (screenArea, hide); }

    /** The viewport that scrolls the instance's rack in its main interface, or null when there is
        no interface. Message thread. */
    virtual juce::Viewport* rackViewport() const  { return nullptr; }

    /** The host of an instance: its natives object when that is one, else null. */
    static WidgetHost* of (const ZephrinObjects* objects);
};
