/*
 * Asks the user a question in one of five forms and passes the answer to the client. The show
 * functions lead to showForm, which prepares the text field or list, measures the box, fills the
 * reused buttons and lets ShowInDialog put the box into a new modal SafeDialog. A button answers
 * through buttonClicked, the frame's close button through OnDialogClose. During either call the
 * client may delete the box or show its next question in it, so both check a weak reference and
 * the showings count before they go on.
 */
#include "ui/foundation/SafeMsgDialog.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/EmbeddedPicture.h"
#include "ui/foundation/StringListModel.h"

#include "LookAndFeelData.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int iconSize = 46;
/** The list's height is counted in rows of this height, so it shows whole rows. */
constexpr int listRowHeight = 24;

juce::Image iconImage (SafeMsgDialog::AlertIconType type)
{
    using namespace LookAndFeelData;

    switch (type)
    {
        case SafeMsgDialog::QuestionIcon: return EmbeddedPicture::fromSvg (msgquestion_svg, msgquestion_svgSize, iconSize, iconSize);
        case SafeMsgDialog::WarningIcon:  return EmbeddedPicture::fromSvg (msgwarning_svg, msgwarning_svgSize, iconSize, iconSize);
        case SafeMsgDialog::InfoIcon:     return EmbeddedPicture::fromSvg (msginfo_svg, msginfo_svgSize, iconSize, iconSize);
        case SafeMsgDialog::NoIcon:
        default:                          return {};
    }
}

/** The box's own focus order, whose default is the box's chosen component. */
class BoxTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit BoxTraverser (SafeMsgDialog& b) : box (&b) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        // Reached from the frame's traverser too, because the box is the frame's content and a
        // focus container.
        return box != nullptr ? box->getDefaultComponent (parent) : nullptr;
    }

private:
    juce::WeakReference<SafeMsgDialog> box;
};
}

SafeMsgDialog::SafeMsgDialog (SafeDialogListener* listenerClient, juce::Component* parent)
    : client (listenerClient),
      parentComponent (parent)
{
    // Three buttons serve all the forms; showForm gives them texts, keys and ids for each showing,
    // counting from the right.
    for (int i = 0; i < 3; ++i)
    {
        auto* button = buttons.add (std::make_unique<juce::TextButton>());
        button->setExplicitFocusOrder (i);
        button->setWantsKeyboardFocus (true);
        button->addListener (this);
        addChildComponent (*button);
    }

    messageLabel.setJustificationType (juce::Justification::topLeft);
    // The label is sized to the measured text: a border would narrow its text area and wrap it early.
    messageLabel.setBorderSize ({});
    messageLabel.getProperties().set ("multiLine", "on");
    messageLabel.setWantsKeyboardFocus (false);
    addAndMakeVisible (messageLabel);

    checkBox.setSize (500, 24);
    addChildComponent (checkBox);

    icon.setWantsKeyboardFocus (false);
    addAndMakeVisible (icon);

    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

SafeMsgDialog::~SafeMsgDialog()
{
    // Frames and boxes calling in from here on find no listener.
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();
    textEditor.reset();
    // The frame holds the box as its content, so it has to let go of it before the box itself is
    // gone.
    retireFrame();
    listBox.reset();
    listModel.reset();
}

void SafeMsgDialog::showMessageBox (juce::String dialogId, AlertIconType type, const juce::String& title, const juce::String& message,
                                    const juce::String& buttonText, juce::var data)
{
    showForm (Form::message, dialogId, type, title, message, data, { buttonText });
}

void SafeMsgDialog::showYesNoBox (juce::String dialogId, AlertIconType type, const juce::String& title, const juce::String& message,
                                  const juce::String& yesText, const juce::String& noText, juce::var data)
{
    showForm (Form::yesNo, dialogId, type, title, message, data, { yesText, noText });
}

void SafeMsgDialog::showYesNoCancelBox (juce::String dialogId, AlertIconType, const juce::String& title, const juce::String& message,
                                        const juce::String& yesText, const juce::String& noText, const juce::String& cancelText,
                                        juce::var data)
{
    // The type passed in is not used: this form shows the question icon whatever the caller asks.
    showForm (Form::yesNoCancel, dialogId, QuestionIcon, title, message, data, { yesText, noText, cancelText });
}

void SafeMsgDialog::showGetTextBox (juce::String dialogId, AlertIconType type, const juce::String& title, const juce::String& message,
                                    const juce::String& initialText, juce::var data, juce::String okText)
{
    showForm (Form::getText, dialogId, type, title, message, data, { okText, initialText });
}

void SafeMsgDialog::showListChoice (juce::String dialogId, AlertIconType type, const juce::String& title, const juce::String& message,
                                    const juce::StringArray& items, juce::var data, juce::String okText)
{
    // The list must exist before showForm measures the box, and showForm keeps it for this form
    // alone.
    prepareList (items);
    showForm (Form::listChoice, dialogId, type, title, message, data, { okText });
}

void SafeMsgDialog::showForm (Form form, juce::String dialogId, AlertIconType type, const juce::String& title,
                              const juce::String& message, juce::var data, juce::StringArray texts)
{
    JUCE_ASSERT_MESSAGE_THREAD

    userData = data;
    SetIcon (type);
    messageLabel.setText (message, juce::dontSendNotification);

    for (auto* button : buttons)
        button->setVisible (false);

    // The layout and GetTextResult go by which parts exist, so those of an earlier form are
    // dropped.
    if (form == Form::getText)
        prepareTextField (texts[1]);
    else if (form != Form::listChoice)
        listModel.reset(), listBox.reset(), textEditor.reset();
    else
        textEditor.reset();

    UpdateCommonStuff();

    // An empty text falls back to the translated default, a key of 0 means no shortcut, and index
    // is the answer the client receives.
    struct ButtonForm { juce::String text; juce::String fallback; int key; int index; };
    std::vector<ButtonForm> row;  // right to left

    switch (form)
    {
        case Form::message:     row = { { texts[0], MSGDLG_OK, 'O', OKButton } }; break;
        case Form::yesNo:       row = { { texts[1], MSGDLG_NO, 'N', NoButton }, { texts[0], MSGDLG_YES, 'Y', YesButton } }; break;
        case Form::yesNoCancel: row = { { texts[2], MSGDLG_CANCEL, 'C', CancelButton }, { texts[1], MSGDLG_NO, 'N', NoButton },
                                        { texts[0], MSGDLG_YES, 'Y', YesButton } }; break;
        case Form::getText:
        case Form::listChoice:  row = { { {}, MSGDLG_CANCEL, 0, CancelButton }, { texts[0], MSGDLG_OK, juce::KeyPress::returnKey, OKButton } }; break;
    }

    const auto w = getWidth();

    for (int i = 0; i < (int) row.size(); ++i)
    {
        auto& b = *buttons[i];
        const auto& f = row[(size_t) i];
        const auto text = f.text.isNotEmpty() ? f.text : juce::translate (f.fallback);

        if (b.getButtonText() != text)
            b.setButtonText (text);

        // The buttons are reused, and a key left from an earlier form would still answer.
        b.clearShortcuts();

        if (f.key != 0)
            b.addShortcut (juce::KeyPress (f.key));

        b.setComponentID (juce::String (f.index));
        b.setVisible (true);
        addChildComponent (b);

        // A single button is centred; otherwise the first sits at the right and the rest go
        // leftwards. With w 300 and, say, a margin of 10 and a button width of 80, x is 210, then
        // 120.
        const auto x = form == Form::message ? w / 2 - buttonWidth / 2
                                             : w - margin - buttonWidth - i * (buttonWidth + margin);
        b.setBounds (x, buttonsY + margin, buttonWidth, buttonHeight);
    }

    // In the yes/no forms the default is the rightmost button, No or Cancel, not Yes.
    if (form == Form::getText)
        defaultFocus = textEditor.get();
    else if (form == Form::listChoice)
        defaultFocus = listBox.get();
    else
        defaultFocus = buttons[0];

    ShowInDialog (title, dialogId);

    // Selecting the text and refreshing the list wait for the message loop, when the box is laid
    // out in its frame.
    if (form == Form::getText || form == Form::listChoice)
        triggerAsyncUpdate();
}

void SafeMsgDialog::prepareTextField (const juce::String& initialText)
{
    listBox.reset();
    listModel.reset();

    if (textEditor == nullptr)
        textEditor = std::make_unique<juce::TextEditor> (MSGDLG_TEXT_INPUT_NAME);

    textEditor->setMultiLine (false, true);
    textEditor->setReturnKeyStartsNewLine (false);
    textEditor->setReadOnly (false);
    textEditor->setCaretVisible (true);
    textEditor->setPopupMenuEnabled (true);
    // Return and Escape pass through the field, so Return reaches the OK button's shortcut and
    // Escape the frame's close button.
    textEditor->setEscapeAndReturnKeysConsumed (false);
    textEditor->setText (initialText, true);
    textEditor->setVisible (true);
    addChildComponent (*textEditor);
}

void SafeMsgDialog::prepareList (const juce::StringArray& items)
{
    auto model = std::make_unique<StringListModel> (items);
    // Return in the list answers as the OK button does.
    model->onReturnKey = [this]
    {
        // The button is looked up at the key press, as showForm sets the ids later. triggerClick
        // answers through the message loop, so the list is not destroyed inside its own key
        // handler.
        if (auto* ok = getButton (OKButton))
            ok->triggerClick();
    };

    // The list takes the new model before the move below destroys the old one, so it is not left
    // with a deleted model.
    if (listBox != nullptr)
        listBox->setModel (model.get());
    else
        listBox = std::make_unique<juce::ListBox> (MSGDLG_LIST_NAME, model.get());

    listModel = std::move (model);
    listBox->setRowHeight (listRowHeight);
    listBox->updateContent();
    // Not laid out yet: scrolling to show row 0 in no height would leave it scrolled past.
    listBox->selectRow (0, true, true);
    listBox->setVerticalPosition (0.0);
    listBox->setVisible (true);
    addChildComponent (*listBox);
}

void SafeMsgDialog::SetIcon (AlertIconType type)
{
    iconType = type;
    const auto image = iconImage (type);
    icon.setImage (image);

    // Without an icon the size is 0 by 0, and the text moves left to fill its place.
    if (image.isValid())
        icon.setSize (image.getWidth(), image.getHeight());
    else
        icon.setSize (0, 0);
}

void SafeMsgDialog::UpdateCommonStuff()
{
    juce::AttributedString text;
    text.append (messageLabel.getText(), getLookAndFeel().getLabelFont (messageLabel));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, dialogWidth);
    // Rounded up: a width cut below the text's own wraps its last word.
    const auto tw = (int) std::ceil (layout.getWidth());
    const auto th = (int) layout.getHeight();

    messageLabel.setSize (tw, juce::jmax (th + 3 * margin, 40));
    icon.setTopLeftPosition (margin, margin);
    messageLabel.setTopLeftPosition (icon.getRight() + margin, margin);

    auto y = messageLabel.getBottom() + margin;
    auto w = juce::jmax (messageLabel.getX() + margin + messageLabel.getWidth(), 120);

    if (textEditor != nullptr)
    {
        w = juce::jmax (w, 250);
        textEditor->setBounds (margin + icon.getRight(), y, w - 2 * margin - icon.getRight(), 24);
        y += textEditor->getHeight();
    }

    if (listBox != nullptr && listModel != nullptr)
    {
        w = juce::jmax (w, 250);
        // Two to six rows high: one item gives 48 pixels, four give 96, and twenty give 144 and
        // scroll.
        listBox->setBounds (icon.getRight() + margin, y, w - 3 * margin - icon.getRight(),
                            listRowHeight * juce::jlimit (2, 6, listModel->strings.size()));
        y += listBox->getHeight();
    }

    // showForm places the buttons one margin below this line, and h below reserves that room.
    buttonsY = y;
    auto h = y + margin + buttonHeight + margin;

    if (checkBox.isVisible())
    {
        checkBox.setTopLeftPosition (margin, y + margin + buttonHeight);
        h = y + margin + buttonHeight + checkBox.getHeight() + margin;
    }

    // The frame does not track the box's size, so this must be final before ShowInDialog reads it.
    setSize (w, juce::jmax (h, 80));
}

void SafeMsgDialog::ShowInDialog (juce::String title, juce::String dialogId)
{
    // Both characters of a line break become spaces, one for one, so the message adds no line
    // breaks to the log.
    const auto line = MSGDLG_LOG_PREFIX + title + MSGDLG_BODY_SEPARATOR
                      + messageLabel.getText().replaceCharacters ("\r\n", "  ");

    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
    else
        std::cerr << line << std::endl;

    // The old frame lets go of the box before a new one takes it, and the raised count tells a
    // call still waiting for the client that a new question is up.
    retireFrame();
    ++showings;

    frame = std::make_unique<SafeDialog> (true, false, false);
    frame->listener = this;

    if (parentComponent != nullptr)
        frame->ShowCentered (parentComponent, this, title, dialogId);

    if (defaultFocus != nullptr && defaultFocus->isShowing())
        defaultFocus->grabKeyboardFocus();
}

void SafeMsgDialog::retireFrame()
{
    if (frame == nullptr)
        return;

    if (! frame->isInListenerCall())
    {
        frame.reset();
        return;
    }

    // The frame waits in its own call for this box's answer: it is closed now and deleted once
    // that call has returned.
    frame->CloseDialog();
    // callAsync needs a copyable function and a unique_ptr is not copyable, hence the shared
    // holder. The move leaves frame null, so a new frame can be made at once.
    auto pending = std::make_shared<std::unique_ptr<SafeDialog>> (std::move (frame));
    juce::MessageManager::callAsync ([pending] { pending->reset(); });
}

bool SafeMsgDialog::isOpen() const noexcept
{
    return frame != nullptr && frame->isShown();
}

juce::TextButton* SafeMsgDialog::getButton (int index) const
{
    // A hidden button may keep the id of an earlier form, so just the visible ones count.
    for (auto* b : buttons)
        if (b->isVisible() && b->getComponentID() == juce::String (index))
            return b;

    return nullptr;
}

// To be read while the client is being asked: cleanUp removes the field and the list once the box
// closes. The field comes before the list, and no selected row gives an empty string.
juce::String SafeMsgDialog::GetTextResult()
{
    if (textEditor != nullptr)
        return textEditor->getText();

    if (listBox != nullptr && listModel != nullptr)
    {
        const auto row = listBox->getSelectedRow();

        if (juce::isPositiveAndBelow (row, listModel->strings.size()))
            return listModel->strings[row];
    }

    return {};
}

// A missing list and an empty selection both give -1.
int SafeMsgDialog::GetListboxSelectedRow()
{
    return listBox != nullptr ? listBox->getSelectedRow() : -1;
}

void SafeMsgDialog::buttonClicked (juce::Button* button)
{
    const auto index = button->getComponentID().getTrailingIntValue();
    auto* listener = client.get();

    if (listener == nullptr || frame == nullptr)
        return;

    // Kept locally, since ShowInDialog raises showings if the client asks its next question during
    // the call.
    const auto showing = showings;
    juce::WeakReference<SafeMsgDialog> self (this);
    const auto mayClose = listener->OnSafeMsgButtonClicked (frame->getDialogId(), index);

    // The client may have deleted this box, or shown its next question in it.
    if (self == nullptr || showing != showings || ! mayClose)
        return;

    if (frame != nullptr)
        frame->CloseDialog();

    cleanUp();
}

bool SafeMsgDialog::OnDialogClose (juce::String)
{
    if (auto* listener = client.get(); listener != nullptr && frame != nullptr)
    {
        const auto showing = showings;
        juce::WeakReference<SafeMsgDialog> self (this);
        const auto mayClose = listener->OnDialogClose (frame->getDialogId());

        // False keeps the calling frame from closing itself; if a new question came up,
        // retireFrame has already closed it.
        if (self == nullptr || showing != showings || ! mayClose)
            return false;
    }

    cleanUp();
    return true;
}

// The message, icon and buttons stay for the next showForm to overwrite; defaultFocus becomes null
// by itself when its field or list goes.
void SafeMsgDialog::cleanUp()
{
    textEditor.reset();
    listBox.reset();
    listModel.reset();
    checkBox.setVisible (false);
    buttonsY = 0;
}

juce::Component* SafeMsgDialog::getDefaultComponent (juce::Component*)
{
    return defaultFocus.getComponent();
}

std::unique_ptr<juce::ComponentTraverser> SafeMsgDialog::createKeyboardFocusTraverser()
{
    return std::make_unique<BoxTraverser> (*this);
}

void SafeMsgDialog::handleAsyncUpdate()
{
    // Neither part is left if the box closed before this came, and then nothing happens.
    if (textEditor != nullptr)
    {
        textEditor->grabKeyboardFocus();
        // All of it selected, with the caret at its end.
        textEditor->setCaretPosition (0);
        textEditor->moveCaretToEnd (true);
    }
    else if (listBox != nullptr)
    {
        listBox->updateContent();
    }
}
