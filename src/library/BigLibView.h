#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BigLibModel;

/** The tile list of one group panel: rows of 60 pixels, one tile each, several selectable,
    selected on release so that a press can drag the selected rows. It owns its model. */
class BigLibView : public juce::ListBox
{
public:
    explicit BigLibView (BigLibModel* model);
    ~BigLibView() override;

    /** The first dragged row's placeholder picture at the rack's zoom (else its picture),
        hanging left of and below the pointer; the list's own snapshot without either. */
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    BigLibModel* GetModel() const noexcept  { return ownedModel.get(); }

private:
    std::unique_ptr<BigLibModel> ownedModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigLibView)
};
