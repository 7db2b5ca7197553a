#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZephrinWeb;

/** A 16-pixel strip along the bottom of a parent that tells what the store client does: it turns
    the client's messages into short texts, joins its parent while there is something to show,
    animates dots while work runs and leaves one second after the work ends. It broadcasts
    "WebStatusShow" when it joins the parent and "WebStatusHide" when it leaves, so the parent can
    make room. Message thread only. */
class WebStatusNoticeWindow : public juce::Component,
                              public juce::ActionListener,
                              public juce::MultiTimer,
                              public juce::ComponentListener,
                              public juce::ActionBroadcaster
{
public:
    /** Listens to the web client; joins the parent only when there is something to show. */
    explicit WebStatusNoticeWindow (juce::Component* parent);
    ~WebStatusNoticeWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerID) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** The text as painted: the status, the download percentage, the dots. */
    juce::String GetDisplayText() const;

    enum TimerIds
    {
        dotsTimer = 1,
        hideTimer = 2
    };

    /** What the strip broadcasts when it joins its parent and when it leaves it. */
    static const juce::String kShowMessage, kHideMessage;

    static constexpr int kHeight = 16;
    static constexpr int kDotsIntervalMs = 500;
    static constexpr int kHideDelayMs = 1000;

    juce::String currentMessage;
    juce::String currentDownloadID;
    juce::String statusText;
    int dotCount = 0;
    int percent = 0;
    juce::Component::SafePointer<juce::Component> parentComponent;

private:
    /** lasting: a failure that stays shown, under any later work, until the next try. */
    enum class Kind { work, outcome, brief, lasting };

    /** The status text and kind of a message; false for one the strip does not know. */
    Kind textFor (const juce::String& message);
    juce::String downloadText();
    void show (Kind kind);
    void showLasting();
    void hide();

    juce::String lastingText;

    ZephrinWeb* listenedWeb = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebStatusNoticeWindow)
};
