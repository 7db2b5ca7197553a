#pragma once

#include "store/WebStatusNoticeWindow.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZephrinWeb;

/** Follows one order of the web client in an in-window dialog: the products ordered, the
    result and the store's result text; marks bought products owned and queues their downloads.
    A status strip runs along its bottom while it is shown. Message thread only. */
class PurchasingDialog : public juce::Component,
                         public juce::ActionListener,
                         public SafeDialogListener,
                         public juce::Button::Listener
{
public:
    PurchasingDialog();
    ~PurchasingDialog() override;

    /** Starts following an order of that total in US cents (0: free products) over the parent. */
    void Show (juce::int64 mode, juce::Component* parent);

    void mouseMove (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    bool OnDialogClose (juce::String id) override;
    void buttonClicked (juce::Button* button) override;

    /** The hosting frame, made by the first Show. */
    SafeDialog* GetDialog() const noexcept            { return frame.get(); }
    WebStatusNoticeWindow* GetStrip() const noexcept  { return strip.get(); }
    bool IsFinished() const noexcept                  { return finished; }

    juce::Label status { "Status" };
    juce::TextEditor products { "Products We Are Buying" };
    juce::Label resultLabel { "Result Label" };
    juce::Label results { "Status Results" };
    juce::TextButton closeButton { "Close" };

    static constexpr int kWidth = 360;
    static constexpr int kHeight = 290;

private:
    void stopListening();
    void finish (const juce::String& statusText, const juce::String& orderIDs);

    juce::int64 mode = 0;
    bool finished = false;
    std::unique_ptr<SafeDialog> frame;
    std::unique_ptr<WebStatusNoticeWindow> strip;
    ZephrinWeb* listenedWeb = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PurchasingDialog)
};
