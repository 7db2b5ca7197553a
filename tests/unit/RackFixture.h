#pragma once

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/ModulePositionComparator.h"
#include "store/ZephrinWeb.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain native module panel of a chosen width. */
class TestModule : public Module
{
public:
    TestModule (ZephrinObjects* objects, int width) : Module (objects, width, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

/** A rack of one instance, with no window and no built-in cabinets unless asked for; module files
    written by a test stand for installed catalog products. */
class RackTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        rack = std::make_unique<CabinetMgr> (&objects, false);
    }

    void TearDown() override
    {
        finishSlides();
        rack.reset();
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    /** Ends every running slide, putting modules where they were going. */
    static void finishSlides()  { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    static juce::Rectangle<int> target (Module* m)  { return ModulePositionComparator::targetBounds (m); }

    /** A user cabinet whose module area is 570 pixels wide (600 less two 15-pixel side strips). */
    Cabinet* addCabinet()  { return rack->Add (-1, false); }

    /** A native module put exactly at x. */
    TestModule* put (Cabinet* cabinet, int x, int width)
    {
        return cabinet->Add (std::make_unique<TestModule> (&objects, width), juce::Point<int> { x, 0 }, true);
    }

    /** Writes a module file without Java code for the class and lists it in the catalog as owned. */
    juce::String installModuleProduct (const juce::String& className, const juce::String& productID, const juce::String& name = "Test Module")
    {
        juce::ValueTree root ("module");
        root.appendChild (juce::ValueTree ("resources"), nullptr);
        juce::ValueTree info ("info");
        info.setProperty ("class", className, nullptr);
        info.setProperty ("width", 200, nullptr);
        root.appendChild (info, nullptr);

        auto file = home().getChildFile (productID + ".module");
        juce::FileOutputStream out (file);
        root.writeToStream (out);
        out.flush();

        TCatItem item;
        item.productID = productID;
        item.name = name;
        item.productType = "modules";
        item.fullyQualifiedPackage = className;
        item.filePath = file.getFullPathName();
        item.bOwnedByUser = true;
        item.revisionNumber = 1;
        ZephrinWeb::getInstance()->catalog->items.add (item);
        return className;
    }

    /** A Java module of an installed class, put exactly at x. */
    JavaModule* putJava (Cabinet* cabinet, int x, const juce::String& className)
    {
        auto module = std::make_unique<JavaModule> (&objects);
        EXPECT_TRUE (module->Load (ZephrinWeb::getInstance()->catalog->items.getReference (indexOfClass (className)).filePath));
        auto* raw = module.release();
        cabinet->Add (raw, { x, 0 }, true);
        return raw;
    }

    static int indexOfClass (const juce::String& className)
    {
        TCatItem item;
        return ZephrinWeb::getInstance()->catalog->GetItemByFullyQualifiedPackageName (className, item);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
};
