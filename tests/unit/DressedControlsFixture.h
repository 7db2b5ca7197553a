#pragma once

#include "unit/RackFixture.h"

#include "support/ControlArtwork.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"

#include <memory>
#include <vector>

/** A rack with one 560-wide user module whose controls wear the test artwork, loaded through the
    module's resource lookup as a Java module loads its skins. */
class DressedControlsTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        objects.cabinetMgr = rack.get();

        if (withBuiltInPanels)
            rack->AddDefaultObjects();

        module = put (addCabinet(), 0, 560);
        module->LoadResourceLookup (artwork.lookup());
    }

    void TearDown() override
    {
        for (auto& w : widgets)
        {
            module->RemoveZephrinComponent (dynamic_cast<ZephrinComponent*> (w.get()));
            module->removeChildComponent (w.get());
        }

        widgets.clear();
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
        ResourceManager::deleteInstance();
        SVNCache::deleteInstance();
    }

    /** A control on the module, named "c<n>" and shown as "Control <n>", in the artwork's skin
        of that kind and name (none when the skin name is empty). */
    template <typename W, typename... Args>
    W* add (const juce::String& kind, const juce::String& skinName, int w, int h, Args... args)
    {
        auto widget = std::make_unique<W> (&objects, args...);
        auto* raw = widget.get();
        raw->name = "c" + juce::String (widgets.size());
        raw->displayName = "Control " + juce::String (widgets.size());
        raw->setBounds (0, 0, w, h);
        module->addAndMakeVisible (raw);
        module->AddZephrinComponent (raw);

        if (skinName.isNotEmpty())
        {
            auto id = artwork.idOf (kind, skinName);
            raw->LoadSkin (id);
        }

        widgets.push_back (std::move (widget));
        return raw;
    }

    /** Set before SetUp: the rack also gets its built-in panels, which mappings need. */
    bool withBuiltInPanels = false;

    ControlArtwork artwork;
    Module* module = nullptr;
    std::vector<std::unique_ptr<juce::Component>> widgets;
};
