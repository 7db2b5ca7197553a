#pragma once

#include "store/ZephrinWeb.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** One of the store's notifications for the user, shown inside the plug-in window: its picture
    with its text below, titled with the notification's title. A click on the picture opens the
    notification's link; showing it marks it read on the store. The picture comes from the
    catalog's picture cache, fetched first when it is not there. Message thread only. */
class NotificationDialog : public juce::Component,
                           public SafeDialogListener,
                           public juce::TextEditor::Listener,
                           public juce::ActionListener
{
public:
    explicit NotificationDialog (ZephrinObjects* context);
    ~NotificationDialog() override;

    /** Takes the notification and shows it over the parent now, or once its picture arrived. */
    void DoNotification (juce::Component* parent, ZephrinWeb::TNotification& notification);

    /** Lays the dialog out for the notification and its picture and shows it; nothing without a
        picture. */
    void ShowDialog();

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool OnDialogClose (juce::String id) override;

    /** While it waits for its picture: the web client's "downloaded_image_" of that picture, or
        its "unusable_image_" when the bytes that came are no picture. */
    void actionListenerCallback (const juce::String& message) override;

    /** Whether the frame is on screen. */
    bool IsShown() const;

    ZephrinObjects* const context;
    ZephrinWeb::TNotification notification;
    std::unique_ptr<SafeDialog> frame;
    std::unique_ptr<juce::ImageComponent> imageView;
    juce::Image image;
    juce::Component::SafePointer<juce::Component> parentComponent;
    juce::TextEditor description { "description" };

    static const juce::String dialogId;

private:
    /** Loads the picture from the cache into image; false when it is missing or no picture. */
    bool loadImage();
    void stopListening();
    /** The notification can never be shown: drops it, unmarked, and goes on with the next. */
    void dropAndShowNext();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationDialog)
};
