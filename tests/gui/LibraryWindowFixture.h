#pragma once

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "jvm/support/ScreenPointer.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/StoreStandIn.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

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

    /** A loaded machine (the whole suite on a few cores) can take many seconds for what is quick alone. */
    static constexpr int kGenerousMs = 60000;

    static bool waitFor (std::function<bool()> condition, int timeoutMs = kGenerousMs)
    {
        return pumpMessagesUntil (std::move (condition), timeoutMs);
    }

    /** The window on the screen, without an interface yet. */
    void showWindow (int timeoutMs)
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
    }

    /** Opens the window with a main interface over a rack of its own, as each new instance makes
        them, and listens to the catalog. */
    void openWindow (int timeoutMs)
    {
        ASSERT_NO_FATAL_FAILURE (showWindow (timeoutMs));
        openInterface();
    }

    void TearDown() override
    {
        pointer.button (1, false);
        closeInterface();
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
        web().catalog->addActionListener (&catalogMessages);
    }

    void closeInterface()
    {
        if (ZephrinWeb::mInstance != nullptr)
            web().catalog->removeActionListener (&catalogMessages);

        if (ui != nullptr)
            window.removeChildComponent (ui.get());

        ui.reset();
        objects.cabinetMgr = nullptr;
        rack.reset();
    }

    /** Brings the tab to the front and waits until it shows. */
    ZephLibrary& showTab (int type)
    {
        ui->tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (type));
        auto* library = ui->GetLibraryTab (type);
        EXPECT_TRUE (waitFor ([library] { return library->isShowing(); }, kGenerousMs));
        return *library;
    }

    static juce::Point<int> centreOf (juce::Component& c)
    {
        return c.localPointToGlobal (c.getLocalBounds().getCentre());
    }

    bool pointAt (juce::Point<int> screenPoint)  { return pointer.moveUntilHeard (window, screenPoint, kGenerousMs); }

    void clickAt (juce::Point<int> screenPoint, int button = 1)
    {
        ASSERT_TRUE (pointAt (screenPoint));
        pumpMessages (30);
        pointer.click (button, 1);
        pumpMessages (30);
    }

    /** Types lower-case text and blanks; a capital goes with Shift. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            const auto shifted = juce::CharacterFunctions::isUpperCase (c);
            const auto name = c == ' ' ? juce::String ("space") : juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));

            if (shifted)
                pointer.key ("Shift_L", true);

            pointer.tap (name.toRawUTF8());

            if (shifted)
                pointer.key ("Shift_L", false);

            pumpMessages (10);
        }
    }

    ScreenPointer pointer;
    CatalogMessages catalogMessages;
    juce::Component window;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
};
