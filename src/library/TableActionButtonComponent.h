#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class LibraryTable;
class ZephLibrary;

/** The action column's cell of one table row: the action button ("Add", the price or "Free")
    and, in the Modules tab, the favourite star. An owned module whose file is missing shows a
    disabled button until the store client reports its download. Message thread only. */
class TableActionButtonComponent : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ActionListener,
                                   public juce::ActionBroadcaster
{
public:
    TableActionButtonComponent (ZephLibrary* library, LibraryTable* table, const TCatItem& item);
    ~TableActionButtonComponent() override;

    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton actionButton;
    std::unique_ptr<juce::DrawableButton> favoriteButton;
    ZephLibrary* library = nullptr;
    juce::Component::SafePointer<LibraryTable> table;
    TCatItem item;

private:
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableActionButtonComponent)
};
