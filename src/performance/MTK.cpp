/*
 * Runs an on-screen keyboard window that turns clicks, typing keys and sliders into MIDI for one
 * listener. Key changes from the main interface go first to the drawn keyboard for notes, then
 * through handledKeys for bend, modulation, octave, step and sustain. The typing map starts at an
 * offset of 0 to 11, and octave adds 12 notes each. Show attaches the listeners and closing
 * detaches them, while hiddenForDialog and dialogHideCount let the window step aside for other
 * dialogs and return. Settings pass through SaveAppProps and LoadAppProps, and handleAsyncUpdate
 * completes a restore.
 */
#include "performance/MTK.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/ZM_MidiMessageListener.h"
#include "store/ColorComponent.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/UtilityFunctions.h"
#include "widgets/ZephrinKeyboard.h"

#include "MTKData.h"

// While this hook is empty, presetMessages returns null, and attach and detach pass over that
// source.
std::function<juce::ActionBroadcaster* (ZephrinObjects&)> MTK::presetMessagesOf;

namespace
{
// Both rows share one column index: a black key takes the letter at the column of the next white
// key, so W lies between A and S. The black row has one letter more, for a black key that follows
// the tenth white one.
const char* const musTypingWhiteKeyAltRow = "asdfghjkl;";
const char* const musTypingBlackKeyRow = "QWERTYUIOP{";
constexpr int whiteRowLength = 10;

constexpr int minOctave = 0, maxOctave = 8;
// Highest note the lowest mapped key may reach; ChangeByStep refuses a step beyond it.
constexpr int highestLowNote = 108;
// Positions in handledKeys, which the constructor has to fill in the same order: bend keys at 0 to
// 5, digits at 6 to 15, then Z, X, C, V, Tab and Shift+Tab at 16 to 21.
constexpr int firstDigitKey = 6, octaveDownKey = 16, octaveUpKey = 17, stepDownKey = 18, stepUpKey = 19,
              tabKey = 20, shiftTabKey = 21;

constexpr juce::uint32 panelColour = 0xff282828, barColour = 0xfffdf050;

juce::Image art (const char* name)
{
    int size = 0;
    // An unknown name gives a null image of zero width and height instead of an error, so sizes
    // taken from the artwork then become zero too.
    const auto* data = MTKData::getNamedResource (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

/** Gives an image button its three states from the artwork named stem + "normal_png" and so on. */
void setArt (juce::ImageButton& button, const juce::String& stem, bool keepProportions, float alphaThreshold)
{
    const auto clear = juce::Colours::transparentWhite;
    // The first false keeps the bounds the button already has instead of fitting them to the
    // image. The threshold decides which pixels take clicks: at 0 the whole rectangle does, at 0.4
    // only pixels at least that opaque.
    button.setImages (false, true, keepProportions,
                      art ((stem + "normal_png").toRawUTF8()), 1.0f, clear,
                      art ((stem + "over_png").toRawUTF8()), 1.0f, clear,
                      art ((stem + "down_png").toRawUTF8()), 1.0f, clear, alphaThreshold);
}

// The bend keys are added in pairs of down and up, so 0, 2 and 4 bend down while 1, 3 and 5 bend
// up.
bool isBendUp (int index) noexcept    { return index == 1 || index == 3 || index == 5; }
bool isBendDown (int index) noexcept  { return index == 0 || index == 2 || index == 4; }
}

//==============================================================================
MTK::MTK (ZephrinObjects* context)
    : objects (context),
      font ("Oswald", 20.0f, juce::Font::plain)
{
    auto imageButton = [this] (juce::Component& parent, const juce::String& name, juce::Rectangle<int> bounds)
    {
        // The parent only shows the button; the returned pointer owns it. Refusing the focus keeps
        // a click on the button from taking the keys away from the window.
        auto button = std::make_unique<juce::ImageButton> (name);
        button->setBounds (bounds);
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        parent.addAndMakeVisible (*button);
        return button;
    };

    auto label = [] (juce::Component& parent, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds, bool bold)
    {
        auto l = std::make_unique<juce::Label> (name, juce::translate (text));
        l->setJustificationType (juce::Justification::topLeft);
        l->setColour (juce::Label::textColourId, juce::Colours::black);
        l->setFont (juce::Font (12.0f, bold ? juce::Font::bold : juce::Font::plain));
        l->setBounds (bounds);
        parent.addAndMakeVisible (*l);
        return l;
    };

    auto slider = [this] (juce::Component& parent, const juce::String& name, bool centred, juce::Rectangle<int> bounds,
                          double minimum, double maximum, double interval)
    {
        auto s = std::make_unique<YellowSlider> (name, centred);
        s->setRange (minimum, maximum, interval);
        s->setBounds (bounds);
        s->addListener (this);
        parent.addAndMakeVisible (*s);
        return s;
    };

    controlsPanel = std::make_unique<ColorComponent> (juce::Colour (panelColour));
    controlsPanel->setBounds (0, 0, 150, kHeight);
    addAndMakeVisible (*controlsPanel);

    controlsDivider = std::make_unique<ColorComponent> (juce::Colours::black);
    controlsDivider->setBounds (controlsPanel->getWidth(), 0, 1, controlsPanel->getHeight());
    addAndMakeVisible (*controlsDivider);
    controlsDivider->toFront (false);

    tabButtonClose = imageButton (*controlsPanel, "tabButtonClose", { 3, 10, 15, 84 });
    setArt (*tabButtonClose, "closetab", false, 0.4f);

    collapsedStrip = std::make_unique<ColorComponent> (juce::Colour (panelColour));
    collapsedStrip->setBounds (0, 0, 18, kHeight);
    // Added hidden, because resized reads this strip's visibility as the sign that the controls
    // are collapsed.
    addChildComponent (*collapsedStrip);

    tabButtonExpand = imageButton (*collapsedStrip, "tabButtonExpand", { 3, 10, 15, 84 });
    setArt (*tabButtonExpand, "expandtab", false, 0.4f);

    const auto panelArt = art ("controls_png");
    controlsArt = std::make_unique<juce::ImageComponent>();
    controlsArt->setImage (panelArt, juce::RectanglePlacement::stretchToFit);
    // The artwork has twice the display resolution, so its size is halved here, as it is for the
    // key caps below.
    controlsArt->setBounds (tabButtonClose->getWidth() + 2, 0, panelArt.getWidth() / 2, panelArt.getHeight() / 2);
    controlsPanel->addAndMakeVisible (*controlsArt);

    sustainButton = imageButton (*controlsArt, "sustainButton", { 9, 86, 47, 17 });
    sustainButton->setButtonText (juce::translate ("SUSTAIN"));
    sustainButton->setTooltip (ReplaceWithNiceMenuChars (juce::translate ("[Tab] Sustain or [Shift]+[Tab] Lock Sustain")));
    // SetSustain returns early when the state does not change, so the first artwork has to be set
    // directly.
    setSustainImages (false, 0.0f);

    resetButton = imageButton (*controlsArt, "resetButton", { 79, sustainButton->getY(), 47, 17 });
    resetButton->setButtonText (juce::translate ("RESET"));
    setArt (*resetButton, "reset", false, 0.0f);

    velocitySlider = slider (*controlsArt, "velocitySlider", false, { 10, 12, 114, 16 }, 1.0, 127.0, 1.0);
    velocityLabel = label (*controlsArt, "velocityLabel", "VELOCITY:", { 15, 29, 60, 35 }, false);
    velocityAmountLabel = label (*controlsArt, "velocityAmountLabel", {}, { velocityLabel->getRight() - 7, 29, 50, 30 }, true);
    bendSlider = slider (*controlsArt, "bendSlider", true, { 10, 47, 52, 16 }, -1.0, 1.0, 0.0);
    bendLabel = label (*controlsArt, "bendLabel", "BEND - / +", { bendSlider->getX() - 3, bendSlider->getBottom(), 60, 48 }, false);
    modSlider = slider (*controlsArt, "modSlider", false, { bendSlider->getRight() + 10, 47, 52, 16 }, 0.0, 1.0, 0.0);
    modLabel = label (*controlsArt, "modLabel", "MOD [0-9]", { modSlider->getX() - 3, modSlider->getBottom(), 60, 55 }, false);

    keyboardFrame = std::make_unique<ColorComponent> (juce::Colours::black);
    keyboardFrame->setBounds (163, 10, kWidth - 163 - 10, 86);
    addAndMakeVisible (*keyboardFrame);

    const auto capImage = art ("leftcap_png");
    const auto capHeight = capImage.getHeight() / 2;
    leftCap = std::make_unique<juce::ImageComponent>();
    leftCap->setImage (capImage, juce::RectanglePlacement::stretchToFit);
    leftCap->setBounds (0, 0, kCapWidth, capHeight);
    keyboardFrame->addAndMakeVisible (*leftCap);

    rightCap = std::make_unique<juce::ImageComponent>();
    rightCap->setImage (art ("rightcap_png"), juce::RectanglePlacement::stretchToFit);
    rightCap->setBounds (keyboardFrame->getWidth() - kCapWidth, 0, kCapWidth, capHeight);
    keyboardFrame->addAndMakeVisible (*rightCap);

    octaveDownButton = imageButton (*leftCap, "Octave Down", { 1, 1, 17, 36 });
    octaveDownButton->setTooltip (juce::translate ("Octave Down [Z]"));
    setArt (*octaveDownButton, "octavedown", true, 0.5f);
    octaveUpButton = imageButton (*rightCap, "Octave Up", { 1, 1, 17, 36 });
    octaveUpButton->setTooltip (juce::translate ("Octave Up [X]"));
    setArt (*octaveUpButton, "octaveup", true, 0.5f);
    stepDownButton = imageButton (*leftCap, "Step Down", { 1, capHeight - 37, 17, 36 });
    stepDownButton->setTooltip (juce::translate ("Step Down [C]"));
    setArt (*stepDownButton, "stepdown", true, 0.5f);
    stepUpButton = imageButton (*rightCap, "Step Up", { 1, capHeight - 37, 17, 36 });
    stepUpButton->setTooltip (juce::translate ("Step Up [V]"));
    setArt (*stepUpButton, "stepup", true, 0.5f);

    keyboardViewport = std::make_unique<juce::Viewport>();
    keyboardViewport->setScrollBarsShown (false, false);
    keyboardViewport->setBounds (kCapWidth, 0, keyboardFrame->getWidth() - 2 * kCapWidth, capHeight);
    keyboardFrame->addAndMakeVisible (*keyboardViewport);

    keyboard = std::make_unique<ZephrinKeyboard> (objects, juce::KeyboardComponentBase::horizontalKeyboard);
    keyboardHolder = std::make_unique<SpecialMTKFrame> (keyboard.get(), font);
    keyboardHolder->addAndMakeVisible (*keyboard);
    // False leaves the ownership with keyboardHolder; otherwise the viewport would delete the
    // frame as well.
    keyboardViewport->setViewedComponent (keyboardHolder.get(), false);

    keyboardScrollBar = std::make_unique<juce::ScrollBar> (false);
    // The scroll bar keeps no ownership of the look and feel, so the destructor has to clear it
    // before that member goes.
    keyboardScrollBar->setLookAndFeel (&scrollbarLookAndFeel);
    keyboardScrollBar->setSingleStepSize (kKeyWidth);
    keyboardScrollBar->addListener (this);
    addAndMakeVisible (*keyboardScrollBar);

    // The drawn keyboard.
    auto& keys = *keyboard->keyboard;
    keyboard->SetColors ({ juce::Colours::white, juce::Colours::black, juce::Colours::black, juce::Colour (0xff808080),
                           juce::Colour (barColour), juce::Colour (0xffb6963f), juce::Colour (0xffb6963f),
                           juce::Colour (0xff030303), juce::Colour (0xfffedc19), juce::Colours::black });
    keys.customFont = font.boldened().withHeight (font.getHeight() - 5.0f);
    keys.useCustomFont = true;
    keys.setKeyWidth ((float) kKeyWidth);
    keys.setBlackNoteWidthProportion (0.833f);
    keys.setBlackNoteLengthProportion (0.64f);
    keys.setScrollButtonsVisible (false);
    keys.showKeyPressMappings = true;
    keys.wheelTarget = this;
    // Keys reach the drawn keyboard only through this window, which knows when it steps aside.
    keys.setWantsKeyboardFocus (false);
    keyboard->AddDefaultKeyMapping();

    // Constructor geometry.
    const auto frame = keyboardFrame->getBounds();
    keyboardScrollBar->setBounds (frame.getX() + kCapWidth, frame.getBottom() + 2, frame.getWidth() - 2 * kCapWidth, 10);
    resetButton->toFront (false);
    sustainButton->toFront (false);
    keys.setAvailableRange (0, 127);
    keyboard->setBounds (0, kStripHeight, kKeyboardWidth, capHeight - kStripHeight);
    keyboardHolder->setBounds (0, 0, kKeyboardWidth, capHeight);
    keyboardScrollBar->setRangeLimits (0.0, (double) kKeyboardWidth, juce::dontSendNotification);
    keyboardScrollBar->setCurrentRange (keyboardViewport->getViewPositionX(), keyboardViewport->getViewWidth(), juce::sendNotificationAsync);

    // The list is addressed by position: a key inserted here shifts all later ones, and the
    // position constants at the top must then move with them. These four take 0 to 3, and the
    // number pad pair takes 4 and 5.
    for (const auto c : juce::String ("-+_="))
        handledKeys.add (juce::KeyPress ((int) c, juce::ModifierKeys(), c));

    handledKeys.add (juce::KeyPress (juce::KeyPress::numberPadSubtract, juce::ModifierKeys(), '-'));
    handledKeys.add (juce::KeyPress (juce::KeyPress::numberPadAdd, juce::ModifierKeys(), '+'));

    // This puts '0' at 6, 'z' at 16 and 'v' at 19, as firstDigitKey, octaveDownKey and stepUpKey
    // expect.
    for (const auto c : juce::String ("0123456789zxcv"))
        handledKeys.add (juce::KeyPress ((int) c, juce::ModifierKeys(), c));

    handledKeys.add (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys(), 0));
    handledKeys.add (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0));

    // The frame gives the window the focus when it shows, so that keys pass the main interface.
    setWantsKeyboardFocus (true);
    setExplicitFocusOrder (10000);
    // The first layout runs only now that all children exist, since resized touches the caps, the
    // viewport and the scroll bar.
    setSize (kWidth, kHeight);
    Reset();
}

MTK::~MTK()
{
    // Hide comes first, while the keyboard and the dialog still exist, so that held notes can end.
    // It returns early when the window is not showing, which is why the focus watch is removed
    // again afterwards.
    Hide();
    juce::Desktop::getInstance().removeFocusChangeListener (&focusWatch);
    keyboardScrollBar->setLookAndFeel (nullptr);

    if (dialog != nullptr)
    {
        // Unregistered before the reset, so that the dialog's destruction cannot call back into a
        // window that is itself being destroyed.
        dialog->removeComponentListener (this);
        dialog.reset();
    }

    // From here on weak references to this listener read as null.
    SafeDialogListener::masterReference.clear();
    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
juce::Component* MTK::rack() const
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

juce::ActionBroadcaster* MTK::rackMessages() const
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

juce::Component* MTK::mainInterface() const
{
    // The search starts at the rack and so needs one. A result that is not an InWindowParent
    // counts as having no main interface.
    if (objects == nullptr || objects->mainInterface == nullptr || rack() == nullptr)
        return nullptr;

    auto* found = InWindowParent::find (rack());
    return dynamic_cast<InWindowParent*> (found) != nullptr ? found : nullptr;
}

juce::ActionBroadcaster* MTK::presetMessages() const
{
    return objects != nullptr && objects->presetManager != nullptr && presetMessagesOf != nullptr ? presetMessagesOf (*objects) : nullptr;
}

void MTK::attach()
{
    // Removing before adding leaves one registration with each source, however often the window is
    // shown.
    for (auto* broadcaster : { rackMessages(), presetMessages() })
    {
        if (broadcaster != nullptr)
        {
            broadcaster->removeActionListener (this);
            broadcaster->addActionListener (this);
        }
    }

    if (auto* main = mainInterface())
    {
        main->removeKeyListener (this);
        main->addKeyListener (this);
    }

    juce::Desktop::getInstance().removeFocusChangeListener (&focusWatch);
    juce::Desktop::getInstance().addFocusChangeListener (&focusWatch);
}

void MTK::detach()
{
    // The sources have to match those of attach. Removing a listener that is not registered
    // changes nothing, so a second detach does no harm.
    for (auto* broadcaster : { rackMessages(), presetMessages() })
        if (broadcaster != nullptr)
            broadcaster->removeActionListener (this);

    if (auto* main = mainInterface())
        main->removeKeyListener (this);

    juce::Desktop::getInstance().removeFocusChangeListener (&focusWatch);
}

void MTK::FocusWatch::globalFocusChanged (juce::Component* focused)
{
    // A key released while another window has the focus never reaches us.
    auto* main = window.mainInterface();

    // Focus that stays inside the main interface leaves the notes alone. A null component, meaning
    // that nothing has the focus, falls through and ends them, as does any focus change while
    // there is no main interface.
    if (focused != nullptr && main != nullptr && (focused == main || main->isParentOf (focused)))
        return;

    window.ReleaseHeldNotes();

    // A sustain held with Tab would miss its key release and stay on, so it ends here; one locked
    // with Shift+Tab is meant to outlast the key and stays.
    if (! window.sustainLocked)
        window.SetSustain (false);
}

//==============================================================================
bool MTK::IsShowing() const
{
    // A window that has stepped aside and a restore still waiting both count as showing. This
    // stops Show from opening the window a second time and makes SaveAppProps store it as open.
    return (dialog != nullptr && (dialog->isShown() || hiddenForDialog)) || isUpdatePending();
}

void MTK::Show()
{
    if (IsShowing() || rack() == nullptr)
        return;

    const auto created = dialog == nullptr;

    if (created)
    {
        dialog = std::make_unique<SafeDialog> (false, true, true);
        dialog->listener = this;
        dialog->addComponentListener (this);
    }

    // Needed at each show, because closing the window detaches it.
    attach();

    if (mainInterface() != nullptr)
    {
        if (auto* view = rack()->findParentComponentOfClass<CabinetMgrViewport>())
        {
            // A place recorded at another zoom is dropped, and the empty rectangle then leads to
            // ShowCentered below. With 100 stored and the rack now at 150, for example, the window
            // opens centred.
            if (view->zoomPercent != lastZoom)
                dialogRect = {};

            lastZoom = view->zoomPercent;
        }
    }

    if (dialogRect.getWidth() > 0 && dialogRect.getHeight() > 0)
        dialog->ShowAt (rack(), this, juce::translate (MTK_TITLE), dialogRect, MTK_DIALOG_ID);
    else
        dialog->ShowCentered (rack(), this, juce::translate (MTK_TITLE), MTK_DIALOG_ID);

    dialog->EnsureVisible (false);

    // Only the show that creates the dialog scrolls to the mapped keys here; later ones leave the
    // view where it was.
    if (created)
        EnsureKeyboardKeysAreVisible();
}

void MTK::Hide()
{
    // A hide also ends stepping aside and a pending restore, or the window would never show
    // again, or would show after it.
    const auto wasPending = isUpdatePending();
    cancelPendingUpdate();
    restoringFromSettings = false;

    // The cancel above has already taken a pending restore out of what IsShowing reports, so
    // wasPending, read before it, lets the clean-up run in that case too.
    if (! wasPending && ! IsShowing())
        return;

    // Nothing reaches the patch after this: every note ends now.
    ReleaseHeldNotes();
    SetSustain (false);
    sustainLocked = false;
    hiddenForDialog = false;
    dialogHideCount = 0;

    if (dialog != nullptr)
        dialog->CloseDialog();

    detach();
}

void MTK::handleAsyncUpdate()
{
    // JUCE clears the pending flag before it makes this call. Were it still set, IsShowing would
    // be true and Show would return at once.
    Show();
    EnsureKeyboardKeysAreVisible();
    restoringFromSettings = false;
    // A restore centred after a zoom change has a place only from now on.
    recordPlacement();
    repaint();
}

void MTK::actionListenerCallback (const juce::String& message)
{
    // Each dialog that opens is counted, even while the window is already away, because IsShowing
    // stays true then. Two nested dialogs make the count 2; the first to close leaves 1 and the
    // window stays hidden, the second leaves 0 and it comes back at dialogRect.
    if (message == SAFEDIALOG_SHOWING || message == SHOWING_DROP_PRESETS)
    {
        if (! IsShowing())
            return;

        // Keys stop reaching the window while it is away: what they hold is let go now.
        ReleaseHeldNotes();
        hiddenForDialog = true;

        if (dialog != nullptr)
            dialog->CloseDialog();

        ++dialogHideCount;
    }
    else if (message == SAFEDIALOG_CLOSING || message == HIDING_DROP_PRESETS)
    {
        // A dialog may close that opened while this window was not showing. Without this test its
        // message would take the count below zero.
        if (! hiddenForDialog)
            return;

        if (--dialogHideCount <= 0)
        {
            dialogHideCount = 0;
            hiddenForDialog = false;

            if (dialog != nullptr && rack() != nullptr)
                dialog->ShowAt (rack(), this, juce::translate (MTK_TITLE), dialogRect, MTK_DIALOG_ID);
        }
    }
}

void MTK::recordPlacement()
{
    // During a restore the dialog's own moves must not overwrite the rectangle just loaded from
    // the settings.
    if (restoringFromSettings || dialog == nullptr || rack() == nullptr || dialog->getParentComponent() == nullptr)
        return;

    // The place is kept relative to the rack, the component that ShowAt is given, and without the
    // dialog's frame: two borders less in width, one less in height. With a border of 4, a dialog
    // of 608 by 104 is stored as 600 by 100.
    const auto topLeft = rack()->getLocalPoint (dialog->getParentComponent(), dialog->getPosition());
    dialogRect = { topLeft.x, topLeft.y, dialog->getWidth() - 2 * dialog->borderSize, dialog->getHeight() - dialog->borderSize };
}

void MTK::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == dialog.get())
        recordPlacement();
}

bool MTK::OnDialogClose (juce::String)
{
    // The same letting go as in Hide, for a close that comes from the dialog; the place is then
    // recorded for the next show.
    detach();
    ReleaseHeldNotes();
    SetSustain (false);
    sustainLocked = false;
    recordPlacement();
    return true;
}

void MTK::OnDialogUserResize (juce::Rectangle<int> area)
{
    if (area != getBounds())
        setSize (area.getWidth(), area.getHeight());
}

juce::Rectangle<int> MTK::GetMinSize()
{
    // The smallest and the largest size share kHeight, so only the width can change.
    return { 0, 0, kMinWidth, kHeight };
}

juce::Rectangle<int> MTK::GetMaxSize()
{
    return { 0, 0, kMaxWidth, kHeight };
}

//==============================================================================
void MTK::SetMidiMessageListener (ZM_MidiMessageListener* listener)
{
    // The pointer is not owned, so the listener must outlive its use here or be replaced by null
    // first. With null, bend and modulation messages are dropped.
    keyboard->midiMessageListener = listener;
}

void MTK::ReleaseHeldNotes()
{
    // Borrows the drawn keyboard's handling of a lost focus, which ends the notes it holds,
    // without any real change of focus.
    keyboard->keyboard->focusLost (juce::Component::focusChangedDirectly);
}

int MTK::GetKeyOffset() const
{
    // 128 is above every MIDI note, so it is also the result for an empty map. After
    // SetUpKeyMapping the result is from 0 to 11, because the base note always gets a key.
    int lowest = 128;

    for (juce::HashMap<int, juce::KeyPress>::Iterator i (keyboard->keyboard->keyPressMappings); i.next();)
        lowest = juce::jmin (lowest, i.getKey());

    return lowest;
}

// The end of the returned range is the last mapped key itself, not one past it. With offset 0 the
// map covers 0 to 16, so octave 5 gives 60 to 76.
juce::Range<int> MTK::mappedKeySpan (int keyOctave, bool limited) const
{
    int lowest = 128, highest = -1;

    for (juce::HashMap<int, juce::KeyPress>::Iterator i (keyboard->keyboard->keyPressMappings); i.next();)
    {
        lowest = juce::jmin (lowest, i.getKey());
        highest = juce::jmax (highest, i.getKey());
    }

    // An empty map is treated as the single key 0, which keeps the start values 128 and -1 out of
    // the result.
    if (highest < 0)
        lowest = highest = 0;

    auto low = lowest + 12 * keyOctave, high = highest + 12 * keyOctave;

    if (limited)
    {
        low = juce::jlimit (0, 127, low);
        high = juce::jlimit (0, 127, high);
    }

    return { low, high };
}

void MTK::SetUpKeyMapping (int keyOffset)
{
    auto& keys = *keyboard->keyboard;
    keys.ClearAllKeyPresses();

    // Brings a negative offset into 0 to 11 as well: -1 becomes 11.
    const auto base = ((keyOffset % 12) + 12) % 12;
    int column = 0;

    // Eighteen semitones are just enough for ten white keys from any base: starting at F sharp,
    // the tenth white key is the eighteenth note.
    for (int j = 0; j < 18; ++j)
    {
        const auto note = base + j;
        const auto pitchClass = note % 12;
        const auto black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        char key = 0;

        if (black)
        {
            // The column already points at the next white key here. From base 0 this gives A = 0,
            // W = 1, S = 2, E = 3, D = 4 and F = 5; R, at column 3, gets no note because no black
            // key lies between 4 and 5.
            key = musTypingBlackKeyRow[column];
        }
        else
        {
            // All ten white letters are used up. From base 0 this skips note 17, after the
            // semicolon has taken 16.
            if (column >= whiteRowLength)
                continue;

            key = musTypingWhiteKeyAltRow[column++];
        }

        keys.SetKeyPressForNote (key, note);
    }

    keyboard->repaint();
}

void MTK::setOctave (int newOctave)
{
    // At either end the limited value equals the present octave, so a further press leaves held
    // notes sounding.
    newOctave = juce::jlimit (minOctave, maxOctave, newOctave);

    // The toolkit finds a key's note from the octave at its release: a held key ends here.
    if (newOctave != octave)
        ReleaseHeldNotes();

    octave = newOctave;
    keyboard->keyboard->SetKeyPressBaseOctave (octave);
    keyboard->repaint();
    keyboardHolder->repaint();
}

void MTK::ChangeByStep (int step)
{
    auto n = GetKeyOffset() + step;

    // Tests the note that the lowest key would really play, with the octave included, and leaves
    // everything unchanged when it is out of range.
    if (n + 12 * octave < 0 || n + 12 * octave > highestLowNote)
        return;

    // Past the top octave the map would fall back an octave: refused.
    if ((n < 0 && octave <= minOctave) || (n > 11 && octave >= maxOctave))
        return;

    // The offset wraps and the octave carries. From offset 11 in octave 5, which plays 71, one
    // step up makes n 12, then 0 in octave 6, which plays 72.
    if (n < 0 || n > 11)
    {
        const auto shift = n < 0 ? -1 : 1;
        n -= 12 * shift;
        setOctave (octave + shift);
        EnsureKeyboardKeysAreVisible();
        repaint();
    }

    SetUpKeyMapping (n);
    EnsureKeyboardKeysAreVisible();
    repaint();
}

void MTK::setVelocity (int newVelocity)
{
    // Zero is excluded, since a note-on with velocity 0 means note-off in MIDI. The slider is not
    // touched here: it either caused the call or is set by the caller, as in Reset and
    // LoadAppProps.
    velocity = juce::jlimit (1, 127, newVelocity);
    keyboard->keyboard->setVelocity ((float) velocity / 127.0f, false);
    velocityAmountLabel->setText (juce::String (velocity), juce::dontSendNotification);
}

void MTK::SendPitchBendMessage (float bend)
{
    auto* receiver = keyboard->midiMessageListener;

    if (receiver == nullptr)
        return;

    // Maps -1 to 1 onto the 14-bit wheel range: -1 gives 0 and 0 gives the centre 8192. A bend of
    // 1 gives 16384, one too many, which the limit turns into 16383.
    const auto v = juce::jlimit (0, 16383, (int) ((1.0f + bend) * 8192.0f));
    auto message = juce::MidiMessage::pitchWheel (1, v);
    receiver->OnMidiMessage (message);
    // A notification would reach sliderValueChanged, which would take a value halfway through a
    // glide as the new target and stop the timer.
    bendSlider->setValue (bend, juce::dontSendNotification);
    bendSlider->repaint();
}

void MTK::SendModulationMessage (float amount)
{
    auto* receiver = keyboard->midiMessageListener;

    // Repeated values are not sent again. A value that finds no receiver is not remembered either,
    // so the same amount can still be sent later.
    if (amount == lastModulation || receiver == nullptr)
        return;

    // Controller 1 on channel 1 is the modulation wheel. The product is truncated, so 0.55 gives
    // 69 and 1.0 gives 127.
    auto message = juce::MidiMessage::controllerEvent (1, 1, ((int) (127.0f * amount)) & 0x7f);
    receiver->OnMidiMessage (message);
    lastModulation = amount;
    modSlider->setValue (amount, juce::dontSendNotification);
    modSlider->repaint();
}

bool MTK::GetSustain() const
{
    return keyboard->keyboard->sustain;
}

void MTK::SetSustain (bool on)
{
    if (GetSustain() == on)
        return;

    keyboard->SetSustain (on);
    setSustainImages (on, 0.4f);
    sustainButton->repaint();
}

void MTK::setSustainImages (bool on, float alphaThreshold)
{
    setArt (*sustainButton, on ? "sustainon" : "sustainoff", false, alphaThreshold);
}

void MTK::forgetKeyStates()
{
    // Leaves one "up" state for each handled key. A key still held at this moment therefore counts
    // as newly pressed at the next key change.
    handledKeyStates.clearQuick();
    handledKeyStates.insertMultiple (0, false, handledKeys.size());
}

void MTK::Reset()
{
    setVelocity (90);
    // With offset 0, octave 5 puts the A key on note 60.
    octave = 5;
    SetUpKeyMapping (0);
    keyboard->keyboard->SetKeyPressBaseOctave (octave);
    keyboard->repaint();
    // The sliders notify later, and sliderValueChanged then sends the modulation and bend
    // messages. A slider that already has its value does not notify, so nothing is sent for it.
    velocitySlider->setValue (90.0, juce::sendNotificationAsync);
    modSlider->setValue (0.0, juce::sendNotificationAsync);
    bendSlider->setValue (0.0, juce::sendNotificationAsync);
    SetSustain (false);
    forgetKeyStates();
    EnsureKeyboardKeysAreVisible();
    repaint();
}

//==============================================================================
bool MTK::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (keyboard->keyboard->keyPressed (key))
        return true;

    // The listed keys are only claimed here, so that they go no further; their effects come from
    // keyStateChanged.
    return handledKeys.contains (key);
}

bool MTK::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (hiddenForDialog)
        return false;

    // Note keys come first. When the drawn keyboard uses a change, the list below is not checked,
    // but a change missed that way still differs from its stored state and is found at the next
    // call.
    if (keyboard->keyboard->keyStateChanged (isKeyDown))
        return true;

    if (handledKeyStates.size() != handledKeys.size())
        forgetKeyStates();

    bool changed = false;

    for (int i = handledKeys.size(); --i >= 0;)
    {
        // The callback does not say which key changed, so each one is compared with its last known
        // state. The check includes the modifiers, which is what tells Tab from Shift+Tab.
        const auto down = handledKeys.getReference (i).isCurrentlyDown();

        if (down == handledKeyStates[i])
            continue;

        handledKeyStates.set (i, down);
        changed = true;

        if (isBendUp (i) || isBendDown (i))
        {
            // A release always aims at the centre, so the bend springs back like a wheel.
            const auto target = ! down ? 0.0f : isBendUp (i) ? 1.0f : -1.0f;

            if (target != bendTarget)
            {
                // The glide goes on from the present bendPosition, so a new target in the middle
                // of one causes no jump.
                stopTimer();
                bendTarget = target;
                startTimer (10);
            }
        }
        else if (i >= firstDigitKey && i < firstDigitKey + 10)
        {
            // One amount for each digit: key 5 is at position 11, so it takes entry 5, which is
            // 0.55. Only a press sends, so the amount stays after the key is released.
            static constexpr float amounts[] { 0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 1.0f };

            if (down)
                SendModulationMessage (amounts[i - firstDigitKey]);
        }
        else if (i == octaveDownKey || i == octaveUpKey)
        {
            if (down)
            {
                setOctave (octave + (i == octaveUpKey ? 1 : -1));
                EnsureKeyboardKeysAreVisible();
                repaint();
            }
        }
        else if (i == stepDownKey || i == stepUpKey)
        {
            if (down)
                ChangeByStep (i == stepUpKey ? 1 : -1);
        }
        else if (i == tabKey)
        {
            // Plain Tab works like a pedal, on while held, but has no effect while the lock is
            // set.
            if (! sustainLocked)
                SetSustain (down);
        }
        else if (i == shiftTabKey)
        {
            if (down)
            {
                // Each press switches the sustain over, and the lock follows the new state, so a
                // second press also unlocks.
                SetSustain (! GetSustain());
                sustainLocked = GetSustain();
            }
        }
    }

    return changed;
}

void MTK::timerCallback()
{
    // At one step of 0.05 every 10 ms, a bend from the centre to either end takes about 20 ticks,
    // or 0.2 seconds.
    bendPosition = juce::jlimit (-1.0f, 1.0f, bendPosition + (bendTarget > bendPosition ? 0.05f : -0.05f));

    // Less than a step from the target, the position is set to it exactly. Otherwise it would
    // swing around the target and the timer would never stop.
    if (std::abs (bendTarget - bendPosition) < 0.05f)
    {
        bendPosition = bendTarget;
        stopTimer();
    }

    SendPitchBendMessage (bendPosition);
}

//==============================================================================
void MTK::buttonClicked (juce::Button* button)
{
    if (button == sustainButton.get())
        SetSustain (! GetSustain());
    else if (button == resetButton.get())
        Reset();
    else if (button == octaveDownButton.get() || button == octaveUpButton.get())
    {
        setOctave (octave + (button == octaveUpButton.get() ? 1 : -1));
        EnsureKeyboardKeysAreVisible();
        repaint();
    }
    else if (button == stepDownButton.get() || button == stepUpButton.get())
        ChangeByStep (button == stepUpButton.get() ? 1 : -1);
    else if (button == tabButtonClose.get() && controlsPanel->isVisible())
        setControlsShowing (false);
    else if (button == tabButtonExpand.get() && ! controlsPanel->isVisible())
        setControlsShowing (true);
}

void MTK::setControlsShowing (bool showing)
{
    controlsPanel->setVisible (showing);
    collapsedStrip->setVisible (! showing);
    // Called directly, because the window's own size has not changed and JUCE would not ask for a
    // new layout.
    resized();
}

void MTK::sliderValueChanged (juce::Slider* slider)
{
    if (slider == velocitySlider.get())
    {
        setVelocity ((int) slider->getValue());
    }
    else if (slider == bendSlider.get())
    {
        const auto value = juce::jlimit (-1.0f, 1.0f, (float) slider->getValue());

        // A value equal to the target is ignored, so a glide already on its way there can finish.
        // Any other value takes over at once, without a glide.
        if (value != bendTarget)
        {
            stopTimer();
            bendPosition = bendTarget = value;
            SendPitchBendMessage (value);
        }
    }
    else if (slider == modSlider.get())
    {
        SendModulationMessage ((float) slider->getValue());
    }
}

void MTK::sliderDragEnded (juce::Slider* slider)
{
    // The bend slider returns to the centre when let go. The notification is needed here, since it
    // is what sends the centred bend.
    if (slider == bendSlider.get())
        bendSlider->setValue (0.0, juce::sendNotificationAsync);
}

//==============================================================================
void MTK::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff4d4e4e));
}

void MTK::resized()
{
    // Guards against a layout before the frame and its children have been built.
    if (keyboardFrame == nullptr)
        return;

    const auto collapsed = collapsedStrip->isVisible();
    const auto frameX = collapsed ? tabButtonClose->getRight() : controlsPanel->getWidth();
    controlsDivider->setBounds (frameX, 0, 1, controlsPanel->getHeight());

    // Collapsed, the frame starts at the right edge of the tab button, 3 + 15 = 18; otherwise it
    // starts at 163, past the panel of 150 and a gap. The 10 taken from the width is the right
    // margin.
    const auto frameLeft = collapsed ? tabButtonClose->getRight() : 163;
    keyboardFrame->setBounds (frameLeft, keyboardFrame->getY(), juce::jmax (0, getWidth() - frameLeft - 10), keyboardFrame->getHeight());
    const auto frameWidth = keyboardFrame->getWidth();
    rightCap->setTopLeftPosition (frameWidth - kCapWidth, 0);

    const auto oldX = keyboardViewport->getViewPositionX();
    const auto oldVisible = keyboardViewport->getViewWidth();
    keyboardViewport->setSize (juce::jmax (0, frameWidth - 2 * kCapWidth), keyboardViewport->getHeight());
    const auto newVisible = keyboardViewport->getViewWidth();

    // While every key fits there is nothing to scroll, and no proportion to keep.
    auto newX = 0;

    // Keeps the same share of the scrollable distance. If the keys took 1000 pixels, a view of 400
    // at position 300 would be halfway along 600; widened to 600 it would move to 200, halfway
    // along 400.
    if (kKeyboardWidth - oldVisible > 0 && kKeyboardWidth - newVisible > 0)
        newX = juce::jmax (0, juce::roundToInt ((double) oldX / (kKeyboardWidth - oldVisible) * (kKeyboardWidth - newVisible)));

    keyboardViewport->setViewPosition (newX, 0);

    const auto frame = keyboardFrame->getBounds();
    keyboardScrollBar->setBounds (frame.getX() + kCapWidth, frame.getBottom() + 2, juce::jmax (0, frame.getWidth() - 2 * kCapWidth), 10);
    keyboardScrollBar->setCurrentRange (keyboardViewport->getViewPositionX(), keyboardViewport->getViewWidth(), juce::sendNotificationAsync);
}

void MTK::showViewAt (int x)
{
    keyboardViewport->setViewPosition (x, 0);
    // The position is read back because the viewport limits it to the ends of the keyboard; the
    // scroll bar then shows where the view really is.
    keyboardScrollBar->setCurrentRangeStart (keyboardViewport->getViewPositionX(), juce::sendNotificationAsync);
}

void MTK::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto step = kKeyWidth;
    // Each wheel event moves the view by one key width, however large its delta; a negative delta
    // moves it to the right.
    showViewAt (keyboardViewport->getViewPositionX() + (wheel.deltaY < 0.0f ? step : -step));
}

void MTK::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    keyboardViewport->setViewPosition ((int) newRangeStart, 0);
}

void MTK::EnsureKeyboardKeysAreVisible()
{
    // The limited span is used, since only notes from 0 to 127 have a drawn key.
    const auto span = mappedKeySpan (octave, true);
    auto& keys = *keyboard->keyboard;
    const auto lowKey = keys.getRectangleForKey (span.getStart());
    const auto highKey = keys.getRectangleForKey (span.getEnd());
    const auto left = (int) lowKey.getX();
    const auto right = (int) juce::jmax (lowKey.getRight(), highKey.getRight());
    const auto visible = keyboardViewport->getViewWidth();
    // The room left on each side when the mapped keys stand in the middle of the view. A view of
    // 600 and keys from 400 to 640 give 300 - 120 = 180.
    const auto margin = visible / 2 - (right - left) / 2;
    const auto viewX = keyboardViewport->getViewPositionX();

    // The view moves only when mapped keys lie outside it, and then centres them. With the numbers
    // above and the view at 700, it goes to 220, leaving 180 pixels on both sides. The limits keep
    // it within the keyboard.
    if (viewX > left)
        showViewAt (juce::jmax (0, left - margin));
    else if (right > viewX + visible)
        showViewAt (juce::jmin (kKeyboardWidth - visible, right - visible + margin));
}

//==============================================================================
void MTK::SaveAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    file->setValue (MTK_RECT_KEY, dialogRect.toString());
    file->setValue (MTK_CONTENT_RECT_KEY, juce::Rectangle<int> (0, 0, getWidth(), getHeight()).toString());
    file->setValue (MTK_SHOWING_KEY, IsShowing());
    file->setValue (MTK_OCTAVE_KEY, octave);
    file->setValue (MTK_SCROLL_X_KEY, keyboardViewport->getViewPositionX());
    // Offset and octave are stored apart, so the offset is only the position within an octave.
    file->setValue (MTK_KEY_OFFSET_KEY, GetKeyOffset());
    file->setValue (MTK_VELOCITY_KEY, velocity);
    file->setValue (MTK_CONTROLS_SHOWING_KEY, controlsPanel->isVisible());
    file->setValue (MTK_LAST_ZOOM_KEY, lastZoom);
}

void MTK::LoadAppProps (juce::PropertiesFile* file)
{
    if (file == nullptr)
        return;

    // Stored values come from a file anyone may edit: each is kept within what the window can show.
    if (const auto text = file->getValue (MTK_CONTENT_RECT_KEY); text.isNotEmpty())
    {
        const auto content = juce::Rectangle<int>::fromString (text);

        if (content.getWidth() > 0)
            setSize (juce::jlimit (kMinWidth, kMaxWidth, content.getWidth()), kHeight);
    }

    if (const auto text = file->getValue (MTK_RECT_KEY); text.isNotEmpty())
        dialogRect = juce::Rectangle<int>::fromString (text);

    const auto showing = file->getBoolValue (MTK_SHOWING_KEY, false);

    setOctave (file->getIntValue (MTK_OCTAVE_KEY, octave));
    setVelocity (file->getIntValue (MTK_VELOCITY_KEY, velocity));
    // The octave carries whole steps of twelve, so only 0 to 11 makes sense as an offset.
    SetUpKeyMapping (juce::jlimit (0, 11, file->getIntValue (MTK_KEY_OFFSET_KEY, 0)));
    keyboard->keyboard->SetKeyPressBaseOctave (octave);
    keyboard->repaint();

    velocitySlider->setValue (velocity, juce::sendNotificationAsync);
    modSlider->setValue (0.0, juce::sendNotificationAsync);
    bendSlider->setValue (0.0, juce::sendNotificationAsync);
    SetSustain (false);

    // Loaded before the window is shown, because Show compares it with the rack's zoom to decide
    // whether the loaded place still applies.
    lastZoom = file->getIntValue (MTK_LAST_ZOOM_KEY, 100);

    const auto controls = file->getBoolValue (MTK_CONTROLS_SHOWING_KEY, true);

    if (controls != controlsPanel->isVisible())
        setControlsShowing (controls);

    if (showing)
    {
        // Showing waits for the message loop. Until then the flag keeps recordPlacement from
        // replacing the loaded rectangle, and the pending update makes IsShowing true. A call to
        // Hide in the meantime cancels the restore.
        restoringFromSettings = true;
        triggerAsyncUpdate();
    }
}
