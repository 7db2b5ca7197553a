/*
 * Sets up the tile list of one panel, owns its model, and supplies the picture shown while rows
 * are dragged.
 */
#include "library/BigLibView.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/BigLibModel.h"
#include "library/ZephLibrary.h"
#include "rack/CabinetMgrViewport.h"
#include "store/Catalog.h"

BigLibView::BigLibView (BigLibModel* model)
    : juce::ListBox ("BigListView" + (model != nullptr ? model->panelName : juce::String()), model),
      ownedModel (model)
{
    // BigLibItem lays out its parts at fixed positions for this height, such as a picture well
    // from 5 to 55.
    setRowHeight (60);
    getViewport()->setSingleStepSizes (20, 60);
    setMultipleSelectionEnabled (true);
    // Selecting on release lets a drag start from several selected rows without the press reducing
    // them to one.
    setRowSelectedOnMouseDown (false);
    updateContent();
}

BigLibView::~BigLibView()
{
    // The ListBox base is destroyed after this body, so it must let go of the model before the
    // model is deleted.
    setModel (nullptr);
    ownedModel.reset();
}

juce::ScaledImage BigLibView::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    auto* tab = ownedModel != nullptr ? ownedModel->tab : nullptr;

    if (tab == nullptr || rows.isEmpty())
        return juce::ListBox::createSnapshotOfRows (rows, x, y);

    // Only the first dragged row supplies the picture.
    TCatItem item;
    tab->GetItemOnList (ownedModel->panelName, rows[0], item);

    auto& catalog = ZephLibrary::GetCatalog();
    juce::Image picture;
    bool found = false;

    if (item.placeholder_id.isNotEmpty() && catalog.GetImage (item, item.placeholder_id, picture, false, false))
    {
        found = true;
        auto* ui = tab->objects != nullptr ? tab->objects->mainInterface : nullptr;
        auto* rackView = ui != nullptr ? ui->GetCabinetMgrViewport() : nullptr;

        if (rackView != nullptr)
        {
            const auto factor = rackView->zoomPercent / 100.0;

            // Matches the rack's zoom: at 50 percent a 200 by 400 picture becomes 100 by 200. At
            // least one pixel remains each way.
            if (factor != 1.0)
                picture = picture.rescaled (juce::jmax (1, (int) (picture.getWidth() * factor)),
                                            juce::jmax (1, (int) (picture.getHeight() * factor)));
        }
    }

    if (! found && item.imageID.isNotEmpty())
        found = catalog.GetImage (item, item.imageID, picture, false, false);

    if (! found || ! picture.isValid())
        return juce::ListBox::createSnapshotOfRows (rows, x, y);

    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    // Puts the picture's top right corner at the mouse: at x = 300 a 120 wide picture starts at
    // 180.
    x = mouse.x - picture.getWidth();
    y = mouse.y;
    return juce::ScaledImage (picture, 1.0);
}
