#include "presets/PresetManager.h"

PresetManager::PresetManager (ZephrinObjects* objects)
    : mZephrinObjects (objects)
{
    fxFilterButton.setClickingTogglesState (true);
}

PresetManager::~PresetManager() = default;
