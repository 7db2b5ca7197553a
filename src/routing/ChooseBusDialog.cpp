/*
 * Fills a reusable bus form from the bus manager, shows it in a SafeDialog frame and writes the
 * values back when OK is clicked. The Show that takes a multi-jack stores the jack, channel, bus
 * type and default name, then calls the other Show, which works from those fields and chooses
 * between adding and editing by whether the bus exists. UpdateBus reads the widgets, edits the bus
 * and assigns the jack to it. The jack is held weakly, since it can be deleted while the form is
 * open.
 */
#include "routing/ChooseBusDialog.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/BusManager.h"
#include "widgets/ZephrinMultiJack.h"

static void styleLabel (juce::Label& label, juce::Font font, juce::Justification justification)
{
    label.setFont (font);
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

ChooseBusDialog::ChooseBusDialog (ZephrinObjects* context)
    : objects (context)
{
    const juce::Font bold (15.0f, juce::Font::bold);
    const auto right = juce::Justification::centredRight;

    for (auto* label : { &channelLabel, &nameLabel, &colorLabel })
        styleLabel (*label, bold, right);

    addAndMakeVisible (channelLabel);
    channelLabel.setBounds (-24, 43, 102, 24);
    addAndMakeVisible (nameLabel);
    nameLabel.setBounds (14, 117, 64, 24);
    addAndMakeVisible (colorLabel);
    colorLabel.setBounds (14, 79, 64, 24);

    addAndMakeVisible (nameEditor);
    nameEditor.setMultiLine (false, false);
    nameEditor.setReturnKeyStartsNewLine (false);
    nameEditor.setReadOnly (false);
    nameEditor.setScrollbarsShown (true);
    nameEditor.setCaretVisible (true);
    nameEditor.setPopupMenuEnabled (true);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff0f0f0));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff242424));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00101010));
    // Return typed in the name field must travel on, or it would not reach the shortcut of the OK
    // button.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.setText (juce::translate ("Channel 15"), false);
    nameEditor.setBounds (84, 117, 176, 24);

    styleLabel (typeTitleLabel, bold, right);
    addAndMakeVisible (typeTitleLabel);
    typeTitleLabel.setBounds (13, 10, 64, 24);

    styleLabel (typeLabel, juce::Font (15.0f, juce::Font::plain), juce::Justification::centredLeft);
    addAndMakeVisible (typeLabel);
    typeLabel.setBounds (83, 11, 113, 24);

    addAndMakeVisible (okButton);
    okButton.setButtonText (juce::translate ("OK"));
    okButton.addListener (this);
    okButton.setWantsKeyboardFocus (true);
    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    okButton.setBounds (184, 155, 78, 24);

    addAndMakeVisible (colorSquare);
    colorSquare.setName ("Color Chooser");
    colorSquare.random = false;
    colorSquare.picker.setSize (colorSquare.picker.getWidth(), 100);
    colorSquare.setBounds (88, 82, 56, 24);

    addAndMakeVisible (channelChooser);
    channelChooser.setEditableText (false);
    channelChooser.setJustificationType (juce::Justification::centredLeft);
    channelChooser.setTextWhenNothingSelected ({});
    channelChooser.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    channelChooser.addListener (this);
    channelChooser.setBounds (88, 46, 55, 21);

    setSize (dialogWidth, dialogHeight);
}

ChooseBusDialog::~ChooseBusDialog()
{
    // Weak references to this listener turn null before the frame closes, so closing cannot call
    // through them into an object that is being destroyed.
    SafeDialogListener::masterReference.clear();

    if (frame != nullptr)
        frame->CloseDialog();

    frame.reset();
}

void ChooseBusDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void ChooseBusDialog::Show (juce::Component* parent, ZephrinMultiJack* multiJack, int requested, juce::Point<int>* where)
{
    if (multiJack == nullptr)
        return;

    jack = multiJack;
    channel = requested;
    busType = multiJack->GetBusKind();
    jackName = multiJack->displayName.isNotEmpty() ? multiJack->displayName : multiJack->name;
    Show (parent, where);
}

// The frame is 31 taller than the dialog. The point is first limited so that the frame fits, then
// a frame that ends within 50 of the right edge or 30 of the bottom moves back by that much. With
// a 276 x 190 dialog at (900, 500) in a 1000 x 700 window, the limit gives (724, 479) and the
// shift (674, 449), with a size of 276 x 221.
juce::Rectangle<int> ChooseBusDialog::PlaceNear (juce::Point<int> point, int width, int height, int topWidth, int topHeight)
{
    const auto w = width;
    const auto h = height + 31;
    const auto frameWidth = juce::jmin (w, topWidth);
    const auto frameHeight = juce::jmin (h, topHeight);
    auto x = juce::jlimit (0, juce::jmax (0, topWidth - w), point.x);
    auto y = juce::jlimit (0, juce::jmax (0, topHeight - h), point.y);

    if (x + frameWidth >= topWidth - 50)
        x -= 50;

    if (y + frameHeight >= topHeight - 30)
        y -= 30;

    return { x, y, frameWidth, frameHeight };
}

void ChooseBusDialog::Show (juce::Component* parent, juce::Point<int>* where)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* buses = rack != nullptr ? rack->busManager.get() : nullptr;

    if (parent == nullptr || buses == nullptr)
        return;

    const auto typeName = buses->busTypeName (busType);
    const auto free = buses->GetAvailableBuses (busType);
    // The dialog is reused, so the channels listed last time have to go first. The channel number
    // doubles as the item id.
    channelChooser.clear (juce::dontSendNotification);

    for (auto available : free)
        channelChooser.addItem (juce::String (available), available);

    // A requested channel wins, even one missing from the free list; otherwise the first free one
    // is shown. With 3 and 5 free, a request of 0 shows 3 and a request of 7 shows 7.
    const auto shown = channel > 0 ? channel : (free.isEmpty() ? channel : free.getFirst());
    channelChooser.setText (juce::String (shown), juce::dontSendNotification);
    typeLabel.setText (typeName, juce::dontSendNotification);

    BusManager::_TBusInfo bus;
    juce::String title;

    // A negative result means that no such bus exists yet, so the form starts with the jack's
    // name, selected for overtyping, and an unused colour.
    if (buses->GetBusInfo (busType, channel, bus) < 0)
    {
        nameEditor.setText (jackName, false);
        colorSquare.colour = buses->GetUnusedRandomColor();
        title = BUS_DIALOG_ADD_TITLE;
        nameEditor.selectAll();
    }
    else
    {
        title = BUS_DIALOG_EDIT_TITLE;
        nameEditor.setText (bus.name, false);
        colorSquare.colour = bus.color;
    }

    colorSquare.repaint();

    // The frame is created on the first showing and kept for later ones. The unique_ptr owns it;
    // safeDialog only observes it.
    if (safeDialog == nullptr)
    {
        frame = std::make_unique<SafeDialog> (true, false, false);
        safeDialog = frame.get();
        frame->listener = this;
    }

    if (where == nullptr)
    {
        safeDialog->ShowCentered (parent, this, title, BUS_DIALOG_ID);
        return;
    }

    auto* top = parent->getTopLevelComponent();
    const auto local = parent->getLocalPoint (nullptr, *where);
    safeDialog->ShowAt (parent, this, title, PlaceNear (local, getWidth(), getHeight(), top->getWidth(), top->getHeight()),
                        BUS_DIALOG_ID);
}

void ChooseBusDialog::OnSafeDialogShow()
{
    // Focus can be taken only by a component that is on screen, hence here and not in Show.
    nameEditor.grabKeyboardFocus();
}

void ChooseBusDialog::UpdateBus()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* buses = rack != nullptr ? rack->busManager.get() : nullptr;

    if (buses == nullptr)
        return;

    const auto oldChannel = channel;
    BusManager::_TBusInfo info;
    info.name = nameEditor.getText();
    // The text is read instead of the selected id because the channel shown may not be an item of
    // the list. Text without a leading number gives 0.
    info.channel = channelChooser.getText().trimStart().getIntValue();
    info.color = colorSquare.colour;
    info.busType = busType;
    channel = info.channel;

    // With every channel taken the chooser shows the requested value, which is no channel.
    if (! BusManager::IsValidChannel (info.channel))
        return;

    // The bus is addressed by the channel it had before the edit: moving it from 3 to 5 passes 3,
    // with 5 inside info. A new bus has no old channel and passes its own.
    buses->EditBus (busType, oldChannel > 0 ? oldChannel : info.channel, info, true);

    if (auto* multiJack = jack.get())
        multiJack->SetBusAssignment (channel, true);
}

void ChooseBusDialog::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;

    UpdateBus();

    if (auto* frameShown = safeDialog.get())
        frameShown->CloseDialog();
}
