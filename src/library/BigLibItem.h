#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BigLibModel;
class ZephLibrary;

/** One tile of a panel's tile list: picture, name, details, tags, an action button ("Add",
    "Info", a price, "Free" or "In Cart"), a favourite star on the Modules tab and a bar while the
    product downloads, or why its download failed with a "Retry" button. It asks for its picture on its first paint and listens to the web client
    while a picture or (Modules tab) the owned product's file is awaited. */
class BigLibItem : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ActionListener,
                   public juce::Timer
{
public:
    BigLibItem (BigLibModel* model, int row);
    ~BigLibItem() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;

    /** The text the action button shows for the item on a tab type. */
    static juce::String ActionTextFor (const TCatItem& item, int tabType, bool inCart);

    juce::ImageComponent image;
    juce::TextButton actionButton;
    std::unique_ptr<juce::DrawableButton> favoriteButton;
    TCatItem item;
    int row = 0;
    bool bImageRequested = false;
    juce::String shownImageId;
    BigLibModel* model = nullptr;
    juce::Component::SafePointer<ZephLibrary> tab;
    int imageWellWidth = 50;
    std::unique_ptr<juce::ProgressBar> progressBar;
    double downloadProgress = 0.0;
    int downloadPercent = 0;
    /** Why the owned product's current build failed to download or install; empty when it did
        not. The action button then reads "Retry". */
    juce::String downloadFailure;

    /** The line the tile shows for a failed download. */
    static juce::String FailureLine (const juce::String& why);

private:
    void listenToWebClient();
    void stopListeningToWebClient();
    int tabType() const;
    bool isSelected() const;
    /** Shows the failure in place of the bar (empty: the download goes on) and offers a retry. */
    void showDownloadFailure (const juce::String& why);
    /** Asks the catalog to fetch the failed build again and shows the bar. */
    void retryDownload();
    void addProgressBar();

    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigLibItem)
};
