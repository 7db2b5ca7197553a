/*
 * Shows one strip of note tape and turns what the user does to it into undo records. Hit testing
 * picks the drag zone, mouseDown keeps the starting bounds, mouseDrag reshapes the tape live and
 * mouseUp records the result. Text edits run the same way: editorShown keeps the bounds, typing
 * widens the tape, and labelTextChanged records old against new. In each path the change is made
 * first and recorded afterwards, so the state before it must be kept or rebuilt by the caller of
 * recordChange.
 */
#include "rack/ModuleNoteTape.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/ModuleTapeUndo.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"

#include "NoteTapeData.h"

const char* const ModuleNoteTape::kLabelFontName = "Chromosome Heavy";
const char* const ModuleNoteTape::kHandwritingFontName = "Covered By Your Grace";
// Ids count up from 100 as tapes are constructed. ModuleTapeUndo writes the recorded id over the
// one a re-created tape drew here, so later records still find it.
int ModuleNoteTape::tapeIDGenerator = 100;

namespace
{
// Null when any link of the chain is missing; callers then leave out the undo record.
CabinetMgr* rackOf (Module* module)
{
    return module != nullptr && module->zephrinObjects != nullptr ? module->zephrinObjects->cabinetMgr : nullptr;
}

// Plain pointers into the embedded picture data, so building the table decodes nothing; SetStyle
// loads the three pictures when a style is applied.
struct StyleRow
{
    const char* name;
    bool handwriting;
    juce::Colour text;
    juce::Colour highlight;
    const char* left;
    int leftSize;
    const char* middle;
    int middleSize;
    const char* right;
    int rightSize;
};

// Expands to the last six fields of StyleRow, so the order here must match the order of left to
// rightSize in that struct.
#define ZEPHRIN_TAPE_ART(stem) NoteTapeData::stem##_left_png, NoteTapeData::stem##_left_pngSize, \
                               NoteTapeData::stem##_middle_png, NoteTapeData::stem##_middle_pngSize, \
                               NoteTapeData::stem##_right_png, NoteTapeData::stem##_right_pngSize

/** The nine styles in menu order. */
const StyleRow styleRows[] = {
    { "Dynamo Black", false, juce::Colours::white, juce::Colours::yellow, ZEPHRIN_TAPE_ART (dynamo_black) },
    { "Dynamo Blue", false, juce::Colours::white, juce::Colours::yellow, ZEPHRIN_TAPE_ART (dynamo_blue) },
    { "Dynamo Green", false, juce::Colours::white, juce::Colours::yellow, ZEPHRIN_TAPE_ART (dynamo_green) },
    { "Duvora Voz", false, juce::Colours::white, juce::Colours::yellow, ZEPHRIN_TAPE_ART (duvora_voz) },
    { "Dynamo Yellow", false, juce::Colours::black, juce::Colours::grey, ZEPHRIN_TAPE_ART (dynamo_yellow) },
    { "Tape Black", true, juce::Colours::white, juce::Colours::yellow, ZEPHRIN_TAPE_ART (tape_black) },
    { "Tape Gray", true, juce::Colours::black, juce::Colours::yellow, ZEPHRIN_TAPE_ART (tape_gray) },
    { "Tape Cream", true, juce::Colours::black, juce::Colours::yellow, ZEPHRIN_TAPE_ART (tape_cream) },
    { "Tape White", true, juce::Colours::black, juce::Colours::yellow, ZEPHRIN_TAPE_ART (tape_white) },
};

#undef ZEPHRIN_TAPE_ART

// The image cache lets tapes of one style share a decoded picture. Missing data gives an invalid
// image, which paint checks for.
juce::Image imageOf (const char* data, int size)
{
    return data != nullptr && size > 0 ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
}

ModuleNoteTape::ModuleNoteTape (Module* owner, juce::String initialText)
    : module (owner)
{
    tapeID = tapeIDGenerator++;

    // A new tape is as wide as its module up to the limit: a module 60 wide gives 60, one 200 wide
    // gives 90, and no module gives 90.
    const int width = owner != nullptr ? juce::jmin (owner->getWidth(), kMaxNewTapeWidth) : kMaxNewTapeWidth;
    setSize (width, kTapeHeight);

    addAndMakeVisible (label);
    // The label itself lets clicks through, so the tape can be dragged by its text; its children
    // still take them, which the open text editor needs.
    label.setInterceptsMouseClicks (false, true);
    label.addListener (this);
    label.setJustificationType (juce::Justification::centred);

    // This field holds the last committed text, which labelTextChanged compares with the label, so
    // both start out equal.
    text = initialText.isEmpty() ? DEFAULT_NOTE_TEXT : initialText;
    label.setText (text, juce::dontSendNotification);

    setAlwaysOnTop (true);
    // The style table must be filled before SetStyle looks a name up in it. The first style is set
    // without an undo record, as it is no user change.
    buildStyles();
    SetStyle (DEFAULT_STYLE, false);
}

ModuleNoteTape::~ModuleNoteTape()
{
    // The label is a member and outlives this body, so it must stop calling the tape first.
    // Clearing the master reference then turns weak references to the tape null.
    label.removeListener (this);
    masterReference.clear();
}

void ModuleNoteTape::buildStyles()
{
    // Each face is created once and shared by the rows that use it.
    const auto labelFace = juce::Typeface::createSystemTypefaceFor (NoteTapeData::BebasNeueBold_otf, (size_t) NoteTapeData::BebasNeueBold_otfSize);
    const auto handFace = juce::Typeface::createSystemTypefaceFor (NoteTapeData::Breip_ttf, (size_t) NoteTapeData::Breip_ttfSize);

    for (auto& row : styleRows)
    {
        _noteStuff stuff;
        stuff.fontHeight = row.handwriting ? 21 : 12;
        stuff.font = juce::Font (row.handwriting ? handFace : labelFace);
        stuff.textColour = row.text;
        stuff.highlightColour = row.highlight;
        stuff.leftData = row.left;
        stuff.middleData = row.middle;
        stuff.rightData = row.right;
        stuff.leftSize = row.leftSize;
        stuff.middleSize = row.middleSize;
        stuff.rightSize = row.rightSize;
        styles[row.name] = stuff;
        // The map sorts by name, so this list keeps the table's order; menu ids are built from its
        // indexes.
        styleNames.add (row.name);
    }
}

// Takes the text from the label, not from the text field: while labelTextChanged runs, the label
// already has the new text and the field still has the old one.
void ModuleNoteTape::FillTapeStuff (TapeStuff& stuff) const
{
    stuff.bounds = getBounds();
    stuff.style = styleName;
    stuff.text = label.getText();
}

TapeStuff ModuleNoteTape::GetTapeStuff() const
{
    TapeStuff stuff;
    FillTapeStuff (stuff);
    return stuff;
}

// Starts a new transaction so that the record that follows is undone on its own. It has to come
// before recordChange.
void ModuleNoteTape::beginEditTransaction()
{
    if (auto* rack = rackOf (module.get()))
        rack->undoManager.beginNewTransaction (NOTE_UNDO_EDIT);
}

// Reads the state after the change from the tape itself, so call it only once the change is
// complete. The record is told to skip its first perform, because the tape already looks as it
// should.
void ModuleNoteTape::recordChange (const TapeStuff& before)
{
    auto* owner = module.get();
    auto* rack = rackOf (owner);

    // Without a rack the change stays in place but cannot be undone.
    if (rack == nullptr)
        return;

    rack->PerformUndoable (std::make_unique<ModuleTapeUndo> (owner->zephrinObjects, true, ModuleTapeUndo::kChange,
                                                             owner->uuid.toString(), tapeID, before, GetTapeStuff()));
}

void ModuleNoteTape::SetStyle (juce::String name, bool withUndo)
{
    if (name == styleName)
        return;

    const auto found = styles.find (name);

    if (found == styles.end() || found->second.leftData == nullptr)
        return;

    TapeStuff before;

    // The old state must be taken before the fields below are overwritten.
    if (withUndo)
    {
        beginEditTransaction();
        FillTapeStuff (before);
    }

    const auto& stuff = found->second;
    label.setFont (stuff.font.withHeight ((float) stuff.fontHeight));
    label.setColour (juce::Label::textColourId, stuff.textColour);
    label.setColour (juce::Label::textWhenEditingColourId, stuff.textColour);

    leftImage = imageOf (stuff.leftData, stuff.leftSize);
    middleImage = imageOf (stuff.middleData, stuff.middleSize);
    rightImage = imageOf (stuff.rightData, stuff.rightSize);
    // Set before recordChange, which reads the name into the state after the change.
    styleName = name;

    if (withUndo)
        recordChange (before);

    repaint();
}

// The item id carries the style's index: the third style, index 2, gets 1002, and mouseUp
// subtracts kFirstStyleId to get back to 2. The current style is ticked.
juce::PopupMenu ModuleNoteTape::BuildMenu() const
{
    juce::PopupMenu colours;

    for (int i = 0; i < styleNames.size(); ++i)
        colours.addItem (kFirstStyleId + i, juce::translate (styleNames[i]), true, styleNames[i] == styleName);

    juce::PopupMenu menu;
    menu.addItem (kMenuEdit, juce::translate ("Edit"));
    menu.addSubMenu (juce::translate ("Color"), colours);
    menu.addSeparator();
    menu.addItem (kMenuRemove, juce::translate ("Remove"));
    menu.addItem (kMenuRemoveAll, juce::translate ("Remove All"));
    return menu;
}

void ModuleNoteTape::ShowEditor()
{
    label.showEditor();
}

//==============================================================================
bool ModuleNoteTape::hitTest (int x, int y)
{
    // Besides answering the hit test, this tracks the pointer: it sets the hover flag, the cursor
    // and the dragZone that mouseDrag later acts on.
    const int w = getWidth();
    const int h = getHeight();
    mouseOver = getLocalBounds().contains (x, y);
    int zone = 0;

    // Zone 1 moves the tape, 2 stretches its left end and 3 its right end. The tests run in order,
    // so on a tape 90 wide x 0 to 4 is the left end, 5 to 84 moves, and 85 to 89 is the right end,
    // since zone 1 has already claimed 80 to 84.
    if (y >= 0 && y < h)
    {
        if (x >= 5 && x < w - 5)
            zone = 1;
        else if (x >= -5 && x <= 4)
            zone = 2;
        else if (x >= w - 10 && x < w)
            zone = 3;
    }

    // Hit tests come often, so repaint only when the zone changes.
    if (zone != dragZone)
    {
        dragZone = zone;
        repaint();
    }

    switch (zone)
    {
        case 1:  setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case 2:  setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case 3:  setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        default: setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }

    return zone != 0;
}

void ModuleNoteTape::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void ModuleNoteTape::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void ModuleNoteTape::mouseDoubleClick (const juce::MouseEvent&)
{
    ShowEditor();
}

void ModuleNoteTape::mouseDown (const juce::MouseEvent& e)
{
    // Serves as the fixed base for mouseDrag and as the old bounds in the undo record made by
    // mouseUp.
    dragStartBounds = getBounds();

    if (e.mods.isLeftButtonDown())
        dragging = true;
}

void ModuleNoteTape::mouseDrag (const juce::MouseEvent& e)
{
    auto* owner = module.get();

    if (! dragging || owner == nullptr)
        return;

    // Every step starts from the bounds at mouse down plus the whole offset so far, so clamping in
    // one step does not add up in the next.
    const auto offset = e.getOffsetFromDragStart();
    const int dx = offset.x;
    const int dy = offset.y;
    const int moduleWidth = owner->getWidth();
    const int moduleHeight = owner->getHeight();
    int x = dragStartBounds.getX();
    int y = dragStartBounds.getY();
    int w = dragStartBounds.getWidth();
    int h = dragStartBounds.getHeight();

    if (dragZone == 1)
    {
        x += dx;
        y += dy;
    }
    else if (dragZone == 3)
    {
        // The right end stops at the module's edge: x 50, width 60, dragged 120 in a module 200
        // wide, ends at 200 with width 150. Dragged left past the tape's start, x follows the
        // right end and the minimum width below applies.
        const int right = juce::jmin (x + w + dx, moduleWidth);
        x = juce::jmin (x, right);
        w = right - x;
    }
    else if (dragZone == 2)
    {
        // The left end moves and the width makes up for it. Any part beyond the module's left edge
        // is cut off: x 10, width 60, dragged -30 gives width 90 at x -20, then width 70 at x 0,
        // so the right end stays at 70.
        w = juce::jmax (w - dx, 0);
        x += dx;

        if (x < 0)
        {
            w = juce::jmax (w + x, 0);
            x = 0;
        }
    }

    // The order matters. The minimum comes before the module's limit, so in a module 30 wide the
    // tape gets 30, not 40. Position comes last because its range depends on the final size, and
    // the inner jmax keeps that range from turning negative.
    w = juce::jmax (w, kMinTapeWidth);
    h = juce::jmin (h, moduleHeight);
    w = juce::jmin (w, moduleWidth);
    x = juce::jlimit (0, juce::jmax (moduleWidth - w, 0), x);
    y = juce::jlimit (0, juce::jmax (moduleHeight - h, 0), y);
    setBounds (x, y, w, h);
}

void ModuleNoteTape::mouseUp (const juce::MouseEvent& e)
{
    if (KeyPredicates::isRightPress (e))
    {
        const auto menu = BuildMenu();
        auto options = juce::PopupMenu::Options()
                           .withTargetScreenArea (juce::Rectangle<int> (e.getMouseDownScreenX(), e.getMouseDownScreenY(), 1, 1))
                           .withParentComponent (InWindowParent::find (this));
        const int choice = MenuPresenter::get().showMenu (menu, options);

        // Removing deletes this tape: once it is gone nothing of it may be touched.
        juce::Component::SafePointer<ModuleNoteTape> self (this);
        // Fetched before any branch runs, so that removal is not followed by a read of the module
        // member.
        auto* owner = module.get();

        if (choice == kMenuEdit)
        {
            ShowEditor();
        }
        else if (choice == kMenuRemove && owner != nullptr)
        {
            owner->RemoveModuleNote (this, true);
        }
        else if (choice == kMenuRemoveAll && owner != nullptr)
        {
            owner->RemoveAllModuleNotes (true);
        }
        else if (choice >= kFirstStyleId && choice < kFirstStyleId + styleNames.size())
        {
            const auto name = styleNames[choice - kFirstStyleId];
            SetStyle (name, true);

            // Stored even when the chosen style is the current one, for which SetStyle returns
            // early.
            if (auto* rack = rackOf (owner))
                rack->moduleNoteStyle = name;
        }

        if (self == nullptr)
            return;

        mouseOver = false;
        repaint();
    }
    else if (dragging && getBounds() != dragStartBounds)
    {
        // A drag changes only the bounds, so the current state with the starting bounds put back
        // is the state before it. A click that moved nothing does not get here and leaves no undo
        // step.
        TapeStuff before;
        FillTapeStuff (before);
        before.bounds = dragStartBounds;
        beginEditTransaction();
        recordChange (before);
    }

    dragging = false;
}

//==============================================================================
void ModuleNoteTape::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    if (! leftImage.isValid())
    {
        g.fillAll (juce::Colours::red);
    }
    else
    {
        // The left picture has priority on a narrow tape; the right one gets at most what remains.
        const int leftWidth = juce::jmin (leftImage.getWidth(), w);
        const int rightWidth = juce::jmin (rightImage.isValid() ? rightImage.getWidth() : 0, w - leftWidth);

        g.drawImageAt (leftImage, 0, 0);

        if (rightImage.isValid())
            g.drawImageAt (rightImage, w - rightWidth, 0);

        if (middleImage.isValid())
        {
            // The middle picture is tiled over the gap and one pixel into each end, so no seam
            // shows. With width 90, left 10 and right 12 the fill runs from 9 to 79, while the
            // right end starts at 78.
            g.setTiledImageFill (middleImage, 0, 0, 1.0f);
            g.fillRect (leftWidth - 1, 0, w - leftWidth - rightWidth + 2, h);
        }
    }

    if (mouseOver)
    {
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 2.0f, 1.0f);
        g.setColour (juce::Colours::yellow);
        g.drawRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 4, 0), 2.0f, 1.0f);
    }
}

void ModuleNoteTape::resized()
{
    label.setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
int ModuleNoteTape::textWidth (const juce::Font& font, const juce::String& s) const
{
    // Rounded up so that a fraction of a pixel does not cost the last character its room.
    return (int) std::ceil (font.getStringWidthFloat (s));
}

void ModuleNoteTape::textEditorTextChanged (juce::TextEditor& editor)
{
    auto* owner = module.get();
    const int limit = owner != nullptr ? owner->getWidth() : getRight();
    // This is a right edge in the module's coordinates, not a width. At x 30, text 100 wide needs
    // 150 with the 20 of spare room; a module 140 wide limits that to 140, so the tape becomes 110
    // wide. Without a module the limit is the tape's own right edge and it does not grow. Typing
    // never narrows the tape.
    const int needed = juce::jmin (getX() + textWidth (editor.getFont(), editor.getText()) + 20, limit);

    if (needed - getX() > getWidth())
        setBounds (getX(), getY(), needed - getX(), getHeight());
}

void ModuleNoteTape::labelTextChanged (juce::Label*)
{
    const auto newText = label.getText();

    // Unchanged text must not leave an empty undo step.
    if (newText == text)
        return;

    beginEditTransaction();
    // Typing may already have widened the tape, so the old bounds come from editorShown and the
    // old text from the field, which is updated only at the end.
    TapeStuff before { editStartBounds, styleName, text };

    auto* owner = module.get();
    const int limit = owner != nullptr ? owner->getWidth() : getRight();
    const int needed = juce::jmin (getX() + textWidth (label.getFont(), newText), limit);

    if (needed - getX() > getWidth())
        setBounds (getX(), getY(), needed - getX(), getHeight());

    recordChange (before);
    text = newText;
}

void ModuleNoteTape::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Taken before typing can widen the tape, so that undoing the edit also restores the width.
    editStartBounds = getBounds();
    editor.addListener (this);

    // The label makes a new editor each time it opens, so the listener and the highlight colour
    // have to be set again here.
    const auto found = styles.find (styleName);

    if (found != styles.end())
        editor.setColour (juce::TextEditor::highlightColourId, found->second.highlightColour);

    editor.setJustification (juce::Justification::centred);
}

void ModuleNoteTape::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);
    mouseOver = false;
    repaint();
}

//==============================================================================
void ModuleNoteTape::LoadFromPresetTree (juce::ValueTree& node)
{
    // Missing properties fall back to empty text, the default style and a tape 40 by 19 at the
    // origin. Bounds are stored as text in the order x, y, width, height, so "10 5 90 19" is a
    // tape 90 wide at 10, 5.
    const auto newText = node.getProperty ("text", juce::String()).toString();
    const auto style = node.getProperty ("style", DEFAULT_STYLE).toString();
    const auto boundsText = node.getProperty ("bounds", juce::String()).toString();
    const auto bounds = boundsText.isEmpty() ? juce::Rectangle<int> (0, 0, kMinTapeWidth, kTapeHeight)
                                             : juce::Rectangle<int>::fromString (boundsText);

    // The label and the field are set together; otherwise the next edit would be compared with,
    // and undone to, stale text. Nothing here is recorded for undo.
    label.setText (newText, juce::dontSendNotification);
    text = newText;
    setBounds (bounds);
    SetStyle (style, false);
}

// Writes the three properties that LoadFromPresetTree reads. The null undo manager keeps these
// writes out of the undo history.
void ModuleNoteTape::SaveToPresetTree (juce::ValueTree& node)
{
    node.setProperty ("text", label.getText(), nullptr);
    node.setProperty ("style", styleName, nullptr);
    node.setProperty ("bounds", getBounds().toString(), nullptr);
}
