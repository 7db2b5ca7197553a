/*
 * Hosts the mapping table and the learn button, and passes user actions on to the mapping manager,
 * which is the table's model. The tab registers its table with the manager so that the manager's
 * timer can repaint rows, and withdraws it on destruction. Change messages from the manager, along
 * with visibility and parent changes, decide whether that timer runs.
 */
#include "performance/ControllerMapTab.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "rack/CabinetMgr.h"
#include "ui/foundation/KeyPredicates.h"

ControllerMapTab::ControllerMapTab (ZephrinObjects* context)
    : objects (context)
{
    learnButton = std::make_unique<juce::TextButton> ("learnButton");
    addAndMakeVisible (*learnButton);
    learnButton->setButtonText (juce::translate ("MIDI Learn"));
    learnButton->addListener (this);
    learnButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    learnButton->setBounds (5, 5, 104, 24);

    controllerTable = std::make_unique<juce::TableListBox> ("controllerTable");
    addAndMakeVisible (*controllerTable);
    controllerTable->setBounds (5, 35, 432, 600);
    // Calls resized() at once, which already finds the table and makes it 592 x 352 in place of
    // the size set above.
    setSize (600, 400);

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    mappingManager = rack != nullptr ? rack->controlMappingManager.get() : nullptr;

    if (mappingManager != nullptr)
    {
        controllerTable->setModel (mappingManager);
        mappingManager->controllerTable = controllerTable.get();
    }

    const int widths[] = { 130, 70, 60, 35, 35, 50 };

    // Column IDs start at 1 because the header uses 0 for "no column", which mouseUp relies on.
    for (int i = 0; i < 6; ++i)
        controllerTable->getHeader().addColumn (CMTC_ColNames[i], i + 1, widths[i], 30, -1, juce::TableHeaderComponent::defaultFlags);

    controllerTable->getViewport()->setScrollBarsShown (true, true, false, false);
    controllerTable->autoSizeAllColumns();

    if (mappingManager != nullptr)
        mappingManager->addChangeListener (this);

    learnButton->setWantsKeyboardFocus (false);
    // Passing true also delivers events from nested children; without it mouseUp would not hear
    // touches on the rows.
    controllerTable->addMouseListener (this, true);
    controllerTable->setRowHeight (36);
    controllerTable->updateContent();
    UpdateLearnButtonText();
}

ControllerMapTab::~ControllerMapTab()
{
    if (mappingManager != nullptr)
    {
        mappingManager->removeChangeListener (this);

        // Another table may have been registered since, and its pointer must survive this tab.
        if (mappingManager->controllerTable == controllerTable.get())
            mappingManager->controllerTable = nullptr;
    }

    // The table must let go of the model and the button must go before the members they refer to,
    // so both are torn down here in a fixed order.
    controllerTable->setModel (nullptr);
    learnButton.reset();
    controllerTable.reset();
}

void ControllerMapTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void ControllerMapTab::resized()
{
    if (controllerTable != nullptr)
        controllerTable->setSize (getWidth() - 8, getHeight() - 48);
}

// Handles touches only, as the counterpart of cellClicked, which handles the other clicks. A touch
// outside the rows, or to the right of the last column, is ignored.
void ControllerMapTab::mouseUp (const juce::MouseEvent& e)
{
    if (! KeyPredicates::isTouch (e) || mappingManager == nullptr || controllerTable == nullptr)
        return;

    // Only a row's own press counts; the Min, Max and Curve controls take theirs.
    const auto inTable = e.getEventRelativeTo (controllerTable.get()).getPosition();
    const int row = controllerTable->getRowContainingPosition (inTable.x, inTable.y);
    auto* rowComponent = controllerTable->getComponentForRowNumber (row);

    if (row < 0 || rowComponent == nullptr || rowComponent != e.originalComponent)
        return;

    const auto onRow = e.getEventRelativeTo (rowComponent);

    if (controllerTable->getHeader().getColumnIdAtX (onRow.x) != 0)
        mappingManager->ClickRow (row, onRow);
}

void ControllerMapTab::UpdateLearnButtonText()
{
    const bool learning = mappingManager != nullptr && mappingManager->learnMode;
    learnButton->setButtonText (juce::translate (learning ? "Stop Learning" : "MIDI Learn"));
}

void ControllerMapTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == mappingManager)
    {
        UpdateLearnButtonText();
        updateValueWatch();
    }
}

void ControllerMapTab::visibilityChanged()
{
    updateValueWatch();
}

void ControllerMapTab::parentHierarchyChanged()
{
    updateValueWatch();
}

// Runs the manager's timer only while the bars can be seen and there is at least one mapping. The
// walk up the parents stops at the first hidden one; without a ZephrinInterface above, the tab
// counts as hidden and the loop is skipped.
void ControllerMapTab::updateValueWatch()
{
    if (mappingManager == nullptr)
        return;

    // An idle rack keeps the message thread asleep: nothing to read while nobody sees the bars.
    // Visible up to the interface, not isShowing(): an interface off the desktop still lays out.
    auto* main = findParentComponentOfClass<ZephrinInterface>();
    bool shown = main != nullptr;

    for (juce::Component* c = this; shown && c != main; c = c->getParentComponent())
        shown = c->isVisible();

    const bool wanted = shown && mappingManager->GetNumMappings() > 0;

    // The check for a running timer matters because startTimer restarts the countdown, so frequent
    // change messages could keep putting off the next tick.
    if (wanted && ! mappingManager->isTimerRunning())
        mappingManager->startTimer (kValueWatchMs);
    else if (! wanted && mappingManager->isTimerRunning())
        mappingManager->stopTimer();
}

void ControllerMapTab::buttonClicked (juce::Button* button)
{
    if (button != learnButton.get() || mappingManager == nullptr)
        return;

    // Opened only on the way into learn mode and before it is switched on, so that undoable
    // changes made while learning do not join the previous transaction.
    if (! mappingManager->learnMode && objects != nullptr && objects->cabinetMgr != nullptr)
        objects->cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_MIDI_LEARN));

    mappingManager->SetLearnMode (! mappingManager->learnMode, 0);
    UpdateLearnButtonText();
}
