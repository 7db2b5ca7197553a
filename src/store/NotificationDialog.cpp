#include "store/NotificationDialog.h"

#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "ui/foundation/UrlOpener.h"

const juce::String NotificationDialog::dialogId { "notificationDlg" };

namespace
{
    /** The blank item that stands for a notification in the picture requests. */
    TCatItem notificationItem()
    {
        TCatItem item;
        item.name = "notification_image";
        return item;
    }
}

NotificationDialog::NotificationDialog (ZephrinObjects* objects)
    : context (objects)
{
    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (false);
    description.setReadOnly (true);
    description.setScrollbarsShown (false);
    description.setCaretVisible (false);
    description.setPopupMenuEnabled (false);
    description.setBorder (juce::BorderSize<int> (0));
    description.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    description.setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    description.setColour (juce::CaretComponent::caretColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    description.setBounds (8, 120, 440, 80);
    addAndMakeVisible (description);
    setSize (600, 400);
}

NotificationDialog::~NotificationDialog()
{
    stopListening();

    // The frame holds this dialog as its content: it goes first.
    frame.reset();
    imageView.reset();
}

void NotificationDialog::stopListening()
{
    // A dialog that outlives the last interface must not bring the client back.
    if (ZephrinWeb::refCount > 0 && ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);
}

bool NotificationDialog::loadImage()
{
    auto* web = ZephrinWeb::getInstance();

    if (web->catalog == nullptr)
        return false;

    auto item = notificationItem();
    return web->catalog->GetImage (item, notification.imageID, image, false, false) && image.isValid();
}

void NotificationDialog::DoNotification (juce::Component* parent, ZephrinWeb::TNotification& shown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Asked again while this one's picture is on its way (the window's first show and a new list
    // both ask): its picture is asked for once.
    if (shown.id.isNotEmpty() && shown.id == notification.id && ! IsShown() && parentComponent == parent)
        return;

    parentComponent = parent;
    notification = shown;

    // No picture can ever come for an id the cache cannot name.
    if (! Catalog::IsPlainImageId (notification.imageID))
    {
        dropAndShowNext();
        return;
    }

    // One request for a missing picture: the cache is looked at without asking for it.
    if (loadImage())
    {
        ShowDialog();
        return;
    }

    auto* web = ZephrinWeb::getInstance();
    auto item = notificationItem();
    web->DownloadImage (notification.imageID, item);
    web->addActionListener (this);
}

void NotificationDialog::actionListenerCallback (const juce::String& message)
{
    const auto unusable = message.startsWith (ZephrinWeb::kImageUnusable);

    if (! unusable && ! message.contains (ZM_IMAGE_DOWNLOADED))
        return;

    const auto& prefix = unusable ? ZephrinWeb::kImageUnusable : ZM_IMAGE_DOWNLOADED;

    if (message.fromFirstOccurrenceOf (prefix, false, false).trim() != notification.imageID)
        return;

    stopListening();

    if (! unusable && loadImage())
    {
        ShowDialog();
        return;
    }

    juce::Logger::writeToLog ("Image donnloaded - but problem loading it?");
    dropAndShowNext();
}

void NotificationDialog::dropAndShowNext()
{
    // Left first in the list, it would stand before every later notification for ever. It was
    // never seen, so it gets no read mark.
    auto* web = ZephrinWeb::getInstance();
    web->DropNotification (notification.id);
    auto unread = web->GetNotifications();

    if (! unread.isEmpty() && parentComponent != nullptr)
        DoNotification (parentComponent.getComponent(), unread.getReference (0));
}

void NotificationDialog::ShowDialog()
{
    if (! image.isValid() || parentComponent == nullptr)
        return;

    const auto w = image.getWidth();
    const auto h = image.getHeight();

    if (imageView != nullptr)
        imageView->removeMouseListener (this);

    imageView = std::make_unique<juce::ImageComponent>();
    imageView->setImage (image);
    imageView->setBounds (5, 5, w, h);
    imageView->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*imageView);
    imageView->addMouseListener (this, false);

    auto height = h;

    if (notification.body.isNotEmpty())
    {
        description.setText (notification.body, false);
        juce::AttributedString text;
        text.append (notification.body, juce::Font());
        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (text, (float) w);
        const auto t = (int) layout.getHeight();
        description.setBounds (5, h + 10, w, t + 15);
        description.setVisible (true);
        height = h + t + 25;
    }
    else
    {
        description.setVisible (false);
    }

    setSize (w + 10, height);

    // The new frame takes the dialog over before the old one goes.
    auto previous = std::move (frame);
    frame = std::make_unique<SafeDialog> (true, false, false);
    frame->listener = this;
    frame->ShowCentered (parentComponent.getComponent(), this, notification.title, dialogId);
    previous.reset();

    ZephrinWeb::getInstance()->SetNotificationSeen (notification.id);
}

bool NotificationDialog::IsShown() const
{
    return frame != nullptr && frame->isShown();
}

void NotificationDialog::mouseUp (const juce::MouseEvent& e)
{
    // Only a release on the picture opens the link; the dialog stays open either way. Links
    // other than http and https are not opened.
    if (imageView != nullptr && e.eventComponent == imageView.get())
        UrlOpener::OpenUrl (notification.link);
}

void NotificationDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void NotificationDialog::resized()
{
}

bool NotificationDialog::OnDialogClose (juce::String)
{
    stopListening();
    return true;
}
