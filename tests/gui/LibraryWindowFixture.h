#pragma once

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "jvm/support/ScreenPointer.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/StoreStandIn.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

/** The catalog's messages, in order. */
struct CatalogMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { received.add (message); }
    juce::StringArray received;
};

/** The library's tabs in the main interface of a real window, under a screen of the test's own,
    driven with the server's pointer and keys over a catalog that the stand-in store syncs over
    real HTTP. */
class LibraryWindowTest : public StoreStandInTest
{
protected:
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    /** Opens the window with a main interface over a rack of its own, as each new instance makes
        them, and listens to the catalog. */
    void openWindow (int timeoutMs)
    {
        // As the plug-in's editor does around the same interface.
        WaitingWindowEvents::WatchTheQueue();

        window.setLookAndFeel (ZephrinLookAndFeel::Init());
        window.setOpaque (true);
        window.setBounds (0, 0, 1265, 900);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        pointer.quietErrors();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, timeoutMs));
        openInterface();
        web().catalog->addActionListener (&catalogMessages);
    }

    void TearDown() override
    {
        pointer.button (1, false);
        closeInterface();

        if (ZephrinWeb::mInstance != nullptr)
            web().catalog->removeActionListener (&catalogMessages);

        window.removeFromDesktop();
        StoreStandInTest::TearDown();
        window.setLookAndFeel (nullptr);
        ZephrinLookAndFeel::deleteInstance();
    }

    void openInterface()
    {
        objects = {};
        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        ui->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*ui);
    }

    void closeInterface()
    {
        if (ui != nullptr)
            window.removeChildComponent (ui.get());

        ui.reset();
        objects.cabinetMgr = nullptr;
        rack.reset();
    }

    ScreenPointer pointer;
    CatalogMessages catalogMessages;
    juce::Component window;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
};
