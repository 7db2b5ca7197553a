#pragma once

#include "unit/RackFixture.h"

#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The main interface of one instance over a rack without Java, in a parent of the editor's
    size, with the side panel shown on the left at single size and 100% zoom. */
class InterfaceWindowTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // The interface reads the settings only while an instance holds them, as in a host.
        prefs = ZephrinPrefs::addInstanceReference();
        auto& s = prefs->settings;
        s.LibraryOnLeft = true;
        s.HiDefMode = false;
        s.DefaultZoom = 100;
        s.ShowingLibrary = true;
    }

    void TearDown() override
    {
        ui.reset();
        parent.reset();
        ZephrinPrefs::releaseInstanceReference();
        RackTest::TearDown();
    }

    /** The interface filling a parent of that size; a standalone program passes its devices. */
    ZephrinInterface& open (int width, int height, juce::AudioDeviceManager* devices = nullptr)
    {
        parent = std::make_unique<juce::Component>();
        parent->setSize (width, height);
        ui = std::make_unique<ZephrinInterface> (&objects, "test", devices, juce::StringArray());
        parent->addAndMakeVisible (*ui);
        ui->setBounds (parent->getLocalBounds());
        return *ui;
    }

    /** The component drawn into an image under a label, for a contact sheet. */
    static juce::Image framedSnapshot (juce::Component& component, const juce::String& label)
    {
        auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        juce::Image framed (juce::Image::ARGB, image.getWidth(), image.getHeight() + 24, true);
        juce::Graphics g (framed);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (image, 0, 24);
        g.setColour (juce::Colours::black);
        g.setFont (18.0f);
        g.drawText (label, 4, 0, framed.getWidth() - 8, 24, juce::Justification::centredLeft);
        return framed;
    }

    ZephrinPrefs* prefs = nullptr;
    std::unique_ptr<juce::Component> parent;
    std::unique_ptr<ZephrinInterface> ui;
};
