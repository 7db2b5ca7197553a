#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The menu as text: items by label, "*" when ticked, "-" when disabled, sub-menus as name{...}. */
juce::String describeMenu (const juce::PopupMenu& menu);
