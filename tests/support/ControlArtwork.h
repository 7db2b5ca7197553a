/*
 * Draws small pictures in memory, encodes them as PNG and registers each as a resource under a
 * fresh id. Skins are trees that refer to those pictures by id and are registered as resources
 * themselves, so pictures must exist before the skin that names them. The constructor does all of
 * this, and add records the id of each finished artwork by kind and name. lookup and idOf then
 * only read that record.
 */
#pragma once

// Skins, dial rings and overlays of our own for the control widgets, drawn here, registered as
// resources and named in a module's resource lookup, so that tests and contact sheets load them
// through the module as Java modules do.

#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

// Each instance registers a new set of resources with new random ids. The object keeps ids only
// and takes nothing out of the registry when it ends, so the ids of one instance mean nothing to
// another.
class ControlArtwork
{
public:
    /** Every artwork's resource, registered with the process-wide registry. */
    ControlArtwork()
    {
        // The position in both arrays is the state number s handed to the drawing functions: 0
        // normal, 1 hover, 2 pushed, 3 disabled. Their comparisons such as s == 3 rely on this
        // order.
        const char* const states[] { "normal", "hover", "pushed", "disabled" };
        const juce::Colour tints[] { juce::Colour (0xff5a6270), juce::Colour (0xff6f7a8c), juce::Colour (0xff3b4250), juce::Colour (0xff9a9a9a) };

        // Makes one section: a picture for each of the four states, each a resource of its own.
        // Drawing happens at once, inside this call, so the drawing functions may capture local
        // variables by reference.
        auto stateSection = [&] (std::function<void (juce::Graphics&, int, int, int)> draw, int w, int h)
        {
            // The type "s" does not last: skin copies the content into a tree that bears the
            // section's name.
            juce::ValueTree section ("s");

            for (int s = 0; s < 4; ++s)
                section.appendChild (item (states[s], picture (w, h, [&] (juce::Graphics& g) { draw (g, w, h, s); })), nullptr);

            return section;
        };

        // Knob: a shaded disc and a white pointer drawn upwards, turned by the knob.
        add ("knob", "plain", skin ({
            { "knobBack", stateSection ([&] (juce::Graphics& g, int w, int h, int s)
              {
                  g.setColour (tints[s]);
                  g.fillEllipse (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f);
                  g.setColour (juce::Colours::black);
                  g.drawEllipse (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, 2.0f);
              }, 48, 48) },
            { "knobTop", stateSection ([&] (juce::Graphics& g, int w, int, int s)
              {
                  g.setColour (s == 3 ? juce::Colours::lightgrey : juce::Colours::white);
                  // Centred on the disc: with w = 48 the pointer spans x 22 to 26, and y 4 to 22,
                  // so it ends just above the centre at 24.
                  g.fillRoundedRectangle ((float) w / 2.0f - 2.0f, 4.0f, 4.0f, 18.0f, 2.0f);
              }, 48, 48) } }));

        // Both layers are full discs of the same size and ignore the state, so the four pictures
        // of a layer look alike.
        auto ring = [&] (juce::Colour lit, bool pan, double dialSize)
        {
            auto tree = skin ({
                { "dialOff", stateSection ([] (juce::Graphics& g, int w, int h, int)
                  {
                      g.setColour (juce::Colour (0xff2b2b2b));
                      g.fillEllipse (0.0f, 0.0f, (float) w, (float) h);
                  }, 64, 64) },
                { "dialOn", stateSection ([lit] (juce::Graphics& g, int w, int h, int)
                  {
                      g.setColour (lit);
                      g.fillEllipse (0.0f, 0.0f, (float) w, (float) h);
                  }, 64, 64) } });

            // Set on the skin's root, beside its sections, and before add, which stores a copy: a
            // later change would not reach the resource.
            tree.setProperty ("dialSize", dialSize, nullptr);
            tree.setProperty ("panlike", pan, nullptr);
            return tree;
        };

        // The three rings differ in colour, in being panlike, and in dialSize, with 0 for the
        // flush one.
        add ("dial-ring", "arc", ring (juce::Colour (0xff28c8f0), false, 8.0));
        add ("dial-ring", "pan", ring (juce::Colour (0xfff0a028), true, 8.0));
        add ("dial-ring", "flush", ring (juce::Colour (0xff50e050), false, 0.0));

        // A plain bar that looks the same in each state; w and h are the picture's size, which
        // comes back to the drawing function as pw and ph.
        auto track = [&] (juce::Colour colour, int w, int h)
        {
            return stateSection ([colour] (juce::Graphics& g, int pw, int ph, int)
            {
                g.setColour (colour);
                g.fillRect (0, 0, pw, ph);
            }, w, h);
        };

        auto handle = [&] (int w, int h)
        {
            return stateSection ([&] (juce::Graphics& g, int pw, int ph, int s)
            {
                // Hover and disabled have colours of their own; pushed shares white with normal.
                g.setColour (s == 1 ? juce::Colours::yellow : s == 3 ? juce::Colours::grey : juce::Colours::white);
                g.fillRoundedRectangle (0.0f, 0.0f, (float) pw, (float) ph, 3.0f);
                g.setColour (juce::Colours::black);
                // The half-pixel inset keeps the one-pixel outline whole: a line centred on the
                // very edge would lose its outer half.
                g.drawRoundedRectangle (0.5f, 0.5f, (float) pw - 1.0f, (float) ph - 1.0f, 3.0f, 1.0f);
            }, w, h);
        };

        // The handle is as wide as the track, 20, and 16 long; the horizontal fader below swaps
        // width and height.
        add ("vert-slider", "fader", skin ({ { "slider-track-back", track (juce::Colour (0xff303848), 20, 100) },
                                             { "slider-track-filled", track (juce::Colour (0xff28c8f0), 20, 100) },
                                             { "slider-handle", handle (20, 16) } }));
        add ("horiz-slider", "fader", skin ({ { "slider-track-back", track (juce::Colour (0xff303848), 100, 20) },
                                              { "slider-track-filled", track (juce::Colour (0xfff0a028), 100, 20) },
                                              { "slider-handle", handle (16, 20) } }));

        // Makes a switch skin with one section for each index, named "state0", "state1" and so on.
        // The indices need not be consecutive.
        auto positions = [&] (std::initializer_list<int> indices)
        {
            std::vector<std::pair<juce::String, juce::ValueTree>> sections;

            for (int i : indices)
                sections.push_back ({ "state" + juce::String (i), stateSection ([i] (juce::Graphics& g, int w, int h, int s)
                {
                    g.fillAll (s == 3 ? juce::Colours::grey : juce::Colour (0xff404040));
                    g.setColour (juce::Colours::white);
                    // The bar's height shows the position: with h = 40 it starts at y 4, 17 and 30
                    // for the indices 0, 1 and 2.
                    g.fillRect (4, 4 + i * (h - 14) / 2, w - 8, 6);
                }, 24, 40) });

            return skin (sections);
        };

        auto three = positions ({ 0, 1, 2 });
        three.setProperty ("direction", "vertical", nullptr);
        add ("switch", "three", three);
        // Leaves out index 2, so that a switch meets a missing position; the next one has a single
        // position.
        add ("switch", "gappy", positions ({ 0, 1, 3 }));
        add ("switch", "one", positions ({ 0 }));

        auto face = [&] (juce::Colour base)
        {
            return stateSection ([base] (juce::Graphics& g, int w, int h, int s)
            {
                // The base colour serves the normal state, and hover and pushed are derived from
                // it; disabled is grey whatever the base.
                const auto colour = s == 1 ? base.brighter (0.4f) : s == 2 ? base.darker (0.5f) : s == 3 ? juce::Colours::grey : base;
                g.setColour (colour);
                g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);
            }, 48, 24);
        };

        add ("button", "plain", skin ({ { "button", face (juce::Colour (0xff506080)) } }));
        // Two sections, grey and green, so that a picture shows whether the toggle is down.
        add ("toggle", "plain", skin ({ { "button", face (juce::Colour (0xff505050)) }, { "buttonDown", face (juce::Colour (0xff30a050)) } }));

        // Overlays and images are single pictures without states, so they are registered without a
        // skin around them.
        add ("overlay", "dot", rawPicture (12, 12, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::orange);
            g.fillEllipse (0.0f, 0.0f, 12.0f, 12.0f);
        }));
        add ("overlay", "bar", rawPicture (16, 6, [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); }));
        add ("image", "square", rawPicture (10, 10, [] (juce::Graphics& g) { g.fillAll (juce::Colours::magenta); }));
    }

    /** The lookup that a module loads with LoadResourceLookup. */
    juce::ValueTree lookup() const
    {
        // One child for each kind, with a property for each name that holds the id as text: the
        // child "knob" has the property "plain".
        juce::ValueTree root ("resources");

        for (auto& [kind, names] : ids)
        {
            juce::ValueTree kindTree (kind);

            for (auto& [name, id] : names)
                kindTree.setProperty (name, id.toString(), nullptr);

            root.appendChild (kindTree, nullptr);
        }

        return root;
    }

    // An unknown kind or name throws std::out_of_range, so a misspelt one fails at the call.
    juce::Uuid idOf (const juce::String& kind, const juce::String& name) const  { return ids.at (kind).at (name); }

private:
    using Draw = std::function<void (juce::Graphics&)>;

    static juce::MemoryBlock png (int w, int h, const Draw& draw)
    {
        // Cleared to transparent at the start, so what the drawing leaves untouched, such as the
        // corners around a disc, stays see-through.
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The inner scope ends the Graphics before the image is encoded, so that the drawing
            // is complete by then.
            juce::Graphics g (image);
            draw (g);
        }
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::Uuid insert (int type, const juce::MemoryBlock& data)
    {
        // The resource is handed over as a raw pointer and not deleted here; callers keep its id.
        auto* resource = new ZephResource();
        resource->id = juce::Uuid();
        resource->type = type;
        resource->data = data;
        ResourceManager::InsertResource (resource);
        return resource->id;
    }

    juce::Uuid picture (int w, int h, const Draw& draw)   { return insert (ZephResource::typeFileData, png (w, h, draw)); }
    juce::ValueTree rawPicture (int w, int h, const Draw& draw)
    {
        // The type "picture" is the mark by which add tells a registered picture from a skin.
        juce::ValueTree tree ("picture");
        tree.setProperty ("ID", picture (w, h, draw).toString(), nullptr);
        return tree;
    }

    static juce::ValueTree item (const char* state, const juce::Uuid& id)
    {
        juce::ValueTree tree (state);
        tree.setProperty ("Type", "image", nullptr);
        tree.setProperty ("ID", id.toString(), nullptr);
        return tree;
    }

    static juce::ValueTree skin (const std::vector<std::pair<juce::String, juce::ValueTree>>& sections)
    {
        juce::ValueTree tree ("skin");
        juce::ValueTree list ("Sections");

        for (auto& [name, section] : sections)
        {
            // A tree's type is fixed when it is made, so naming a section means copying its
            // properties and children into a new tree.
            juce::ValueTree copy (name);
            copy.copyPropertiesAndChildrenFrom (section, nullptr);
            list.appendChild (copy, nullptr);
        }

        tree.appendChild (list, nullptr);
        return tree;
    }

    /** Skins are stored as their tree; pictures are named by the id of their own resource. */
    void add (const juce::String& kind, const juce::String& name, const juce::ValueTree& tree)
    {
        if (tree.getType() == juce::Identifier ("picture"))
        {
            // The picture is already registered, so only its id is recorded.
            ids[kind][name] = juce::Uuid (tree.getProperty ("ID").toString());
            return;
        }

        // The ID goes into a copy, as a ValueTree refers to shared data and the caller's tree
        // would change too.
        auto stored = tree.createCopy();
        // A default-made Uuid is random; the same one goes into the stored tree, the resource and
        // the record, so the three agree.
        const juce::Uuid id;
        stored.setProperty ("ID", id.toString(), nullptr);
        juce::MemoryOutputStream out;
        stored.writeToStream (out);
        auto* resource = new ZephResource();
        resource->id = id;
        resource->type = ZephResource::typeSkin;
        resource->data = out.getMemoryBlock();
        ResourceManager::InsertResource (resource);
        ids[kind][name] = id;
    }

    std::map<juce::String, std::map<juce::String, juce::Uuid>> ids;
};
