#pragma once

#include "ui/foundation/SafeDialogColourIds.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SafeBackground;

/** The frame every dialog is shown in: a child of the plug-in window rather than a window of its
    own, since a host may not allow one. It has a title bar to move it by, a close button, an
    optional dimming layer and optional resizing by three edges, and tells the rack view when a
    modal frame opens and closes. Message thread only. */
class SafeDialog : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ComponentListener,
                   public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = SafeDialogColourIds::backgroundColourId,
        titleBarColourId   = SafeDialogColourIds::titleBarColourId,
        titleTextColourId  = SafeDialogColourIds::titleTextColourId
    };

    enum Mouse_Location
    {
        Mouse_None = 0,
        Mouse_TitleBar,
        Mouse_BottomRight,
        Mouse_LeftEdge,
        Mouse_RightEdge,
        Mouse_BottomEdge
    };

    SafeDialog (bool modal, bool trackContentSize, bool resizable);
    ~SafeDialog() override;

    /** Shows content centred over the window that holds hint. */
    void ShowCentered (juce::Component* hint, juce::Component* content, juce::String title, juce::String dialogId);

    /** Shows content at area, given in hint's coordinates. */
    void ShowAt (juce::Component* hint, juce::Component* content, juce::String title,
                 juce::Rectangle<int> area, juce::String dialogId);

    /** Hides the frame without deleting it; it can be shown again. Closing a closed frame does nothing. */
    void CloseDialog();

    /** Moves the frame fully (whole) or at least partly into the visible part of its parent. */
    void EnsureVisible (bool whole);

    /** Shows a window that remembers where it was: content goes into frame (made, modeless, on
        first use) at bounds, or centred over hint while bounds is empty, kept wholly in view;
        bounds then holds where the frame is. The title is the translated dialog id. */
    static void ShowRemembered (std::unique_ptr<SafeDialog>& frame, juce::Component* hint, juce::Component* content,
                                const juce::String& dialogId, juce::Rectangle<int>& bounds);

    /** Re-fits background and frame to the parent's size and zoom. */
    void UpdateForDefChange (bool recentre);

    /** The rack view under root, as the broadcaster the frame announces itself through. */
    static juce::ActionBroadcaster* GetCabinetMgr (juce::Component* root);

    void SetCursorForLocation (Mouse_Location location);

    /** What a point in frame coordinates is over. */
    Mouse_Location locationAt (juce::Point<int> position);

    /** True between a showing and its closing. */
    bool isShown() const noexcept                        { return shown; }

    /** True while the frame waits for its listener; deleting it then is left to later. */
    bool isInListenerCall() const noexcept               { return listenerCalls > 0; }

    const juce::String& getDialogId() const noexcept     { return dialogId; }
    const juce::String& getTitle() const noexcept        { return title; }
    juce::Component* getContent() const noexcept        { return content.getComponent(); }
    juce::Component* getDialogParent() const noexcept    { return parent.getComponent(); }
    SafeBackground* getBackground() const noexcept       { return background.get(); }
    juce::ImageButton* getCloseButton() const noexcept   { return closeButton.get(); }
    Mouse_Location getMouseLocation() const noexcept     { return mouseLocation; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    const int titleBarHeight = 29;
    const int edgeSize = 6;
    const int borderSize = 1;
    const bool modal;
    const bool resizable;
    const bool trackContentSize;

    /** Told the frame's events; not owned; a deleted listener counts as none. */
    juce::WeakReference<SafeDialogListener> listener;

private:
    std::unique_ptr<SafeBackground> background;
    juce::String title;
    std::unique_ptr<juce::ImageButton> closeButton;
    juce::Point<int> dragStartPos;
    juce::Rectangle<int> dragStartBounds;
    juce::String dialogId;
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> parent;
    bool centred = false;
    bool shown = false;
    int listenerCalls = 0;
    juce::Component::SafePointer<juce::Component> previousFocus;
    Mouse_Location mouseLocation = Mouse_None;

    juce::Point<int> visibleArea() const;
    void broadcast (const juce::String& message);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialog)
};
