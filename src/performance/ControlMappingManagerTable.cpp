/*
 * Shows and edits the mapping list in a table, under the manager's own lock. Painting and cell
 * refresh find a mapping by row, while the knobs and curve editors inside cells carry its serial,
 * so their callbacks reach the right mapping even after rows have moved. An edit goes straight
 * into the mapping's data and sets audioDirty; undo is recorded afterwards, outside the lock. The
 * timer turns control values into bar steps in valueSteps, which runs parallel to mappingList and
 * is drawn in the name column.
 */
#include "performance/ControlMappingManager.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlKnobContainer.h"
#include "performance/ControllerMappingUndo.h"
#include "performance/MappingHost.h"
#include "performance/MyCurveControl.h"
#include "ui/foundation/CellContainer.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier idProperty ("id");
// Stamped on the cell controls so that their callbacks can find the mapping again; a row index
// would go stale after a sort.
const juce::Identifier serialProperty ("serial");
const char* const rangeChangedStep = "Mapped MIDI Control Changed";

void setUpCurveEditor (MyCurveControl& curve)
{
    curve.startValue = 0.0f;
    curve.endValue = 1.0f;
    curve.resetValue = 0.5f;
    curve.controlPoint1 = { 0.5f, 0.5f };
    curve.controlPointEditType = 1;
    curve.setSize (41, 29);
    curve.backgroundColours.fill (juce::Colour (0xff191919));
    curve.borderColours.fill (juce::Colour (0xff373743));
    curve.borderSize = 1.0f;
    curve.dottedLineColours.fill (juce::Colour (0xffcc6600));
    curve.curveColours = { juce::Colour (0xffffe600), juce::Colour (0xffffffff), juce::Colour (0xffffffff), juce::Colour (0xffffffff) };
}
}

//==============================================================================
int ControlMappingManager::indexOfSerial (juce::uint32 serial) const
{
    for (int i = 0; i < mappingList.size(); ++i)
        if (mappingList.getUnchecked (i)->serial == serial)
            return i;

    return -1;
}

// Turns the serial on a cell control back into its mapping. An unstamped control gives null, and
// so does a serial no longer in the list, because operator[] answers the index -1 with null. A
// caller that goes on using the pointer must hold the lock around the call itself; the lock is
// re-entrant.
ZephrinMapping* ControlMappingManager::MappingOfCell (juce::Component& cellControl)
{
    const juce::ScopedLock sl (*this);
    const auto serial = cellControl.getProperties()[serialProperty];

    if (! serial.isInt64() && ! serial.isInt())
        return nullptr;

    return mappingList[indexOfSerial ((juce::uint32) (juce::int64) serial)];
}

int ControlMappingManager::getNumRows()
{
    const juce::ScopedLock sl (*this);
    return mappingList.size();
}

void ControlMappingManager::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.setColour (juce::Colour (0xff7a7a7a));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (selected ? 0xffffff00 : 0xff555555));
    g.drawRect (0, 0, width, height, 1);
}

// Gathers text, colour and bar level under the lock and draws without it. Min, Max and Curve cells
// get no text, as refreshComponentForCell puts live controls there.
void ControlMappingManager::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    juce::String text;
    auto colour = juce::Colour (0xffffffff);
    int level = 0;

    {
        const juce::ScopedLock sl (*this);
        auto* mapping = mappingList[row];

        if (mapping == nullptr)
            return;

        text = getCellText (mapping, column);
        auto* perform = host != nullptr ? host->performPanel() : nullptr;

        if (perform != nullptr && mapping->ModuleID() == perform->zephrinID)
            colour = juce::Colour (0xffd3d3d3);

        if (juce::isPositiveAndBelow (row, (int) valueSteps.size()))
            level = valueSteps[(size_t) row];
    }

    int indent = 2;

    if (column == nameColumn)
    {
        g.setColour (juce::Colour (0xffffff00));
        // The bar grows upwards from the bottom edge. At height 36 and level 10 the yellow starts
        // at y = 25 and the grey foot then covers rows 34 and 35, leaving 25 to 33 yellow; at
        // level 0 the foot hides the yellow altogether.
        g.fillRect (0, height - level - 1, 2, height);
        g.setColour (juce::Colour (0xff555555));
        g.fillRect (0, height - 2, 2, height);
        indent = 4;
    }

    if (text.isEmpty())
        return;

    g.setColour (colour);
    g.setFont (13.0f);
    g.drawText (text, indent, 0, width - indent, height, juce::Justification::centredLeft, true);
}

// The table hands over the cell's old component, which must be either returned or deleted here.
// One of the right kind is reused, possibly for a different row, so the serial and the value are
// written on every call and not just at creation.
juce::Component* ControlMappingManager::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    const juce::ScopedLock sl (*this);
    auto* mapping = mappingList[row];

    if (mapping == nullptr || ! (column == minColumn || column == maxColumn || column == curveColumn))
    {
        delete existing;
        return nullptr;
    }

    if (column == minColumn || column == maxColumn)
    {
        auto* cell = dynamic_cast<ControlKnobContainer*> (existing);

        if (cell == nullptr)
        {
            delete existing;
            cell = new ControlKnobContainer (objects);
            cell->knob.SetName (column == minColumn ? "min" : "max");
            cell->knob.defaultValue = 0.0;
            cell->knob.addListener (this);
        }

        cell->knob.getProperties().set (idProperty, (int) mapping->data.componentID);
        cell->knob.getProperties().set (serialProperty, (juce::int64) mapping->serial);
        // Without dontSendNotification the refresh would come back through sliderValueChanged as
        // if the user had edited the range.
        cell->knob.setValue (column == minColumn ? mapping->data.min : mapping->data.max, juce::dontSendNotification);
        return cell;
    }

    auto* cell = dynamic_cast<CellContainer*> (existing);
    auto* curve = cell != nullptr ? dynamic_cast<MyCurveControl*> (cell->content.get()) : nullptr;

    if (curve == nullptr)
    {
        delete existing;
        auto editor = std::make_unique<MyCurveControl> (objects);
        setUpCurveEditor (*editor);
        editor->addChangeListener (this);
        curve = editor.get();
        cell = new CellContainer (std::move (editor), false, 40);
        cell->setSize (40, 36);
    }

    // Maps the curve from -1..1 to the editor's 0..1, the reverse of changeListenerCallback: 0.5
    // becomes 0.75, and 2 * 0.75 - 1 gives 0.5 again.
    const auto point = (float) ((mapping->data.curve + 1.0) / 2.0);
    curve->getProperties().set (idProperty, (juce::int64) mapping->data.componentID);
    curve->getProperties().set (serialProperty, (juce::int64) mapping->serial);
    curve->controlPoint1 = { point, point };
    curve->repaint();
    return cell;
}

// Touches are left to ControllerMapTab::mouseUp, which calls ClickRow itself; taking them here too
// would run the click twice.
void ControlMappingManager::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (! KeyPredicates::isTouch (e))
        ClickRow (row, e);
}

void ControlMappingManager::ClickRow (int row, const juce::MouseEvent& e)
{
    ZephrinComponent* control = nullptr;

    {
        const juce::ScopedLock sl (*this);

        if (auto* mapping = mappingList[row])
            control = mapping->GetZephrinComponent();
    }

    if (control == nullptr)
        return;

    if (KeyPredicates::isContextMenuRelease (e))
    {
        control->DoContextPopupMenu (e.getScreenPosition(), true, false);
        return;
    }

    // The row's control fades in, so that the user sees which control the row drives.
    if (auto* shown = control->wrappedComponent)
    {
        shown->setVisible (true);
        // fadeIn does nothing for a component that is already visible and fully opaque, so the
        // alpha is cleared first.
        shown->setAlpha (0.0f);
        juce::Desktop::getInstance().getAnimator().fadeIn (shown, 250);
    }
}

// Reorders mappingList itself, not a view of it. The sort is stable, so rows with equal keys keep
// the order that an earlier sort by another column gave them.
void ControlMappingManager::sortOrderChanged (int column, bool forwards)
{
    {
        const juce::ScopedLock sl (*this);
        sortColumnId = column;
        sortForwards = forwards;

        if (mappingList.size() < 2)
            return;

        // Each key is made once: a cell text finds the control again every time it is asked.
        struct Keyed
        {
            ZephrinMapping* mapping;
            juce::String text;
            double curve;
            int step;
        };

        std::vector<Keyed> keyed;
        keyed.reserve ((size_t) mappingList.size());

        for (int i = 0; i < mappingList.size(); ++i)
        {
            auto* mapping = mappingList.getUnchecked (i);
            keyed.push_back ({ mapping, column == curveColumn ? juce::String() : getCellText (mapping, column), mapping->data.curve,
                               juce::isPositiveAndBelow (i, (int) valueSteps.size()) ? valueSteps[(size_t) i] : 0 });
        }

        if (column == curveColumn)
            std::stable_sort (keyed.begin(), keyed.end(), [forwards] (const Keyed& a, const Keyed& b)
                              { return forwards ? a.curve < b.curve : a.curve > b.curve; });
        else
            std::stable_sort (keyed.begin(), keyed.end(), [forwards] (const Keyed& a, const Keyed& b)
                              {
                                  const int order = a.text.compareIgnoreCase (b.text);
                                  return forwards ? order > 0 : order < 0;
                              });

        // Steps move with their rows only if there is exactly one per row; otherwise they stay put
        // and the next timer tick corrects them.
        const bool hadSteps = valueSteps.size() == (size_t) mappingList.size();

        for (int i = 0; i < (int) keyed.size(); ++i)
        {
            // Passing false keeps the list from deleting the mapping it overwrites, which still
            // waits in keyed for its new place. Until the loop ends the list may hold one pointer
            // twice and lack another, so the lock must span the whole loop.
            mappingList.set (i, keyed[(size_t) i].mapping, false);

            if (hadSteps)
                valueSteps[(size_t) i] = keyed[(size_t) i].step;
        }
    }

    // The order is the order of matching and saving too.
    const Batch batch (*this);
    audioDirty = true;
    triggerAsyncUpdate();
}

juce::String ControlMappingManager::getCellTooltip (int row, int column)
{
    if (column != nameColumn && column != typeColumn && column != valueColumn)
        return {};

    const juce::ScopedLock sl (*this);
    auto* mapping = mappingList[row];
    auto* module = mapping != nullptr ? mapping->GetModule() : nullptr;
    return module != nullptr && host != nullptr ? host->moduleLocation (*module) : juce::String();
}

//==============================================================================
void ControlMappingManager::recordRangeOrCurve (const ZephrinMapping::MapData& before, const ZephrinMapping::MapData& after)
{
    if (auto* undo = host != nullptr ? host->undoManager() : nullptr)
    {
        // A fresh transaction makes this edit an undo step of its own. The undo manager takes
        // ownership of the action and performs it at once.
        undo->beginNewTransaction (juce::translate (rangeChangedStep));
        undo->perform (new ControllerMappingUndo (objects, before, after));
    }
}

void ControlMappingManager::sliderValueChanged (juce::Slider* slider)
{
    if (objects == nullptr || learnMode || slider == nullptr)
        return;

    // Declared before the lock, so it is destroyed after the lock has been released.
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    auto* mapping = MappingOfCell (*slider);

    if (mapping == nullptr || mapping->GetZephrinComponent() == nullptr)
        return;

    // The knob's name, set in refreshComponentForCell, decides which end of the range is written.
    if (slider->getName() == "max")
        mapping->data.max = slider->getValue();
    else
        mapping->data.min = slider->getValue();

    audioDirty = true;
}

// Adds one undo record for a whole drag, whose live changes sliderValueChanged has already stored.
// Dragging the max knob from 0.2 to 0.6 yields two copies of the data that differ in max alone,
// 0.2 before and 0.6 after.
void ControlMappingManager::sliderDragEnded (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);

    if (objects == nullptr || learnMode || knob == nullptr)
        return;

    ZephrinMapping::MapData before, after;

    {
        const juce::ScopedLock sl (*this);
        auto* mapping = MappingOfCell (*knob);

        if (mapping == nullptr || mapping->GetZephrinComponent() == nullptr)
            return;

        const double now = knob->getValue();
        const double start = knob->dragStartValue;

        if (now == start)
            return;

        before = after = mapping->data;
        (knob->getName() == "max" ? before.max : before.min) = start;
        (knob->getName() == "max" ? after.max : after.min) = now;
    }

    recordRangeOrCurve (before, after);
}

void ControlMappingManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<ZephrinCurveControl*> (source);

    if (curve == nullptr)
        return;

    ZephrinMapping::MapData before, after;

    {
        const Batch batch (*this);
        const juce::ScopedLock sl (*this);
        auto* mapping = MappingOfCell (*curve);

        if (mapping == nullptr || mapping->GetZephrinComponent() == nullptr)
            return;

        const float v = (float) curve->GetComponentValue();
        mapping->data.curve = juce::jlimit (-1.0f, 1.0f, 2.0f * v - 1.0f);
        audioDirty = true;

        // A drag changes the curve as it goes and is recorded once the button is up.
        if (curve->mouseState == 2)
            return;

        before = after = mapping->data;
        // The editor's start point is on the 0..1 scale and is converted like v above: a drag from
        // 0.5 to 0.75 is recorded as curve 0 before and 0.5 after.
        before.curve = juce::jlimit (-1.0f, 1.0f, 2.0f * curve->dragStart.y - 1.0f);

        if (before.curve == after.curve)
            return;
    }

    recordRangeOrCurve (before, after);
}

void ControlMappingManager::timerCallback()
{
    juce::Array<int> changed;

    {
        const juce::ScopedLock sl (*this);
        valueSteps.resize ((size_t) mappingList.size(), 0);

        for (int j = 0; j < mappingList.size(); ++j)
        {
            auto* control = mappingList.getUnchecked (j)->GetZephrinComponent();

            if (control == nullptr)
                continue;

            // NaN and infinity count as 0, since converting them to int is undefined. Comparing
            // whole steps, not raw values, means that a movement too small to change the bar
            // causes no repaint.
            const double value = control->GetComponentNormalizedValue();
            const int step = (int) (std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) * valueStepCount : 0.0);

            if (step != valueSteps[(size_t) j])
            {
                valueSteps[(size_t) j] = step;
                changed.add (j);
            }
        }
    }

    // Repainting waits until the lock is released. The pointer is null while no tab has its table
    // registered here.
    if (controllerTable != nullptr)
        for (const int row : changed)
            controllerTable->repaintRow (row);
}
