/*
 * Runs one log-in attempt at a time between the two text fields and the web client. Show registers
 * this window as the client's listener and opens a frame around it; each edit then decides afresh
 * whether the login button may be pressed. A press hands over the credentials and locks the fields
 * until a message from the client unlocks them, after which the frame closes or a failure box
 * opens. The frame is owned here, while the public dialog pointer only follows it and turns null
 * when it is deleted.
 */
#include "store/LoginWindow.h"

#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/UrlOpener.h"

namespace
{
    const juce::Colour background { 40, 40, 40 };
    const juce::Colour linkColour { 232, 229, 50 };

    /** The product's mark, drawn at the picture's size. */
    juce::Image makeLogo (int width, int height)
    {
        // The image starts cleared, so the corners outside the rounded rectangle stay transparent.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        const auto area = image.getBounds().toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2a36), area.getTopLeft(),
                                                 juce::Colour (0xff3b1f3f), area.getBottomRight(), false));
        g.fillRoundedRectangle (area, 12.0f);

        g.setColour (linkColour.withAlpha (0.85f));
        juce::Path wave;
        wave.startNewSubPath (16.0f, area.getCentreY() + 34.0f);

        // A sine of amplitude 14, one wave about every 140 pixels. At 368 by 184 it runs from x 16
        // to 352 and swings between y 112 and 140.
        for (float x = 16.0f; x <= area.getWidth() - 16.0f; x += 4.0f)
            wave.lineTo (x, area.getCentreY() + 34.0f + 14.0f * std::sin ((x - 16.0f) * 0.045f));

        g.strokePath (wave, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ("Arial", 40.0f, juce::Font::bold));
        g.drawText ("Zephrin", juce::Rectangle<float> (0.0f, 24.0f, area.getWidth(), 48.0f), juce::Justification::centred);
        g.setFont (juce::Font ("Arial", 18.0f, juce::Font::plain));
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawText ("Zaviviv Store", juce::Rectangle<float> (0.0f, 76.0f, area.getWidth(), 24.0f), juce::Justification::centred);
        return image;
    }

    // Reads the instance pointer without creating a client, so the result can be null and each
    // caller tests it.
    ZephrinWeb* client()
    {
        return ZephrinWeb::mInstance;
    }
}

LoginWindow::LoginWindow()
    : msgDialog (this, this),
      createAccountButton (TRANS ("Create Account...")),
      loginButton ("Login"),
      resetLink (TRANS ("Forgot your password?"), {})
{
    picture.setName ("Image");
    picture.setImage (makeLogo (368, 184));
    addAndMakeVisible (picture);
    picture.setBounds (16, 8, 368, 184);

    for (auto* label : { &emailLabel, &passwordLabel })
    {
        label->setFont (juce::Font (15.0f, juce::Font::bold));
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (label);
    }

    emailLabel.setName ("Email Label");
    emailLabel.setText (TRANS ("Email:"), juce::dontSendNotification);
    emailLabel.setBounds (16, 216, 104, 24);
    passwordLabel.setName ("Password Label");
    passwordLabel.setText (TRANS ("Password:"), juce::dontSendNotification);
    passwordLabel.setBounds (16, 248, 104, 24);

    emailEditor.setName ("Email");
    passwordEditor.setName ("Password");
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) '*');

    for (auto* editor : { &emailEditor, &passwordEditor })
    {
        editor->setMultiLine (false);
        // Return still reaches textEditorReturnKeyPressed, then travels on to this window's
        // keyPressed, which leaves the click to the editor that has the focus.
        editor->setEscapeAndReturnKeysConsumed (false);
        editor->addListener (this);
        addAndMakeVisible (editor);
    }

    emailEditor.setBounds (128, 216, 256, 24);
    passwordEditor.setBounds (128, 248, 256, 24);

    resetLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    resetLink.setBounds (86, 277, 216, 20);
    addAndMakeVisible (resetLink);

    createAccountButton.setName ("Create Account Button");
    createAccountButton.setBounds (16, 304, 150, 24);
    loginButton.setName ("Login");
    loginButton.setBounds (312, 304, 70, 24);

    for (auto* button : { &createAccountButton, &loginButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (400, 350);
    // Both fields are empty here, so this leaves the login button disabled and gives the link its
    // first address.
    updateControls();
}

LoginWindow::~LoginWindow()
{
    // Weak references to the listener turn null before the frame is closed below.
    SafeDialogListener::masterReference.clear();

    if (auto* web = client())
        web->removeActionListener (this);

    if (frame != nullptr)
        frame->CloseDialog();

    // The frame is deleted while its content, this window, is still whole.
    frame.reset();
}

juce::String LoginWindow::ResetPageFor (const juce::String& email)
{
    const auto site = client() != nullptr ? client()->GetWebSiteURL() : juce::String();
    return site + "/password/reset?email=" + juce::URL::addEscapeChars (email, true);
}

void LoginWindow::Show (juce::Component* parent)
{
    parentComponent = parent;

    // An earlier frame goes before the registration below, because OnDialogClose takes the
    // listener off again.
    if (frame != nullptr)
    {
        frame->CloseDialog();
        frame.reset();
    }

    if (auto* web = client())
    {
        web->removeActionListener (this);
        web->addActionListener (this);
        // The false keeps the editor from reporting a change; the controls are refreshed once both
        // fields have their new contents.
        emailEditor.setText (web->GetZephWebVars().username, false);
    }

    emailEditor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // The colour id governs text entered later, so the name already in the field is recoloured
    // separately.
    emailEditor.applyColourToAllText (juce::Colours::black);
    passwordEditor.clear();
    // Unlocks fields that an unfinished attempt may have left disabled.
    setWaiting (false);
    updateControls();

    // With no parent the fields and the registration are ready, but no frame exists and IsShown
    // stays false.
    if (parent == nullptr)
        return;

    frame = std::make_unique<SafeDialog> (true, false, false);
    dialog = frame.get();
    frame->listener = this;
    frame->ShowCentered (parent, this, "Login", "login");
    // Focus can be taken only by a component that is showing, so this follows ShowCentered.
    emailEditor.grabKeyboardFocus();
}

bool LoginWindow::IsShown() const
{
    // A closed frame is kept until the next Show or the destructor, so a non-null pointer alone
    // does not mean it is visible.
    return frame != nullptr && frame->isShown();
}

bool LoginWindow::IsAcceptableEmail (const juce::String& text)
{
    const auto at = text.indexOfChar ('@');
    const auto lastDot = text.lastIndexOfChar ('.');
    return at > 0 && lastDot >= at + 2 && ! text.endsWithChar ('.');
}

void LoginWindow::updateControls()
{
    const auto email = emailEditor.getText();
    // The e-mail field's enabled state stands for "not waiting", so a refresh during an attempt
    // cannot bring the button back.
    loginButton.setEnabled (IsAcceptableEmail (email) && passwordEditor.getText().length() >= 5
                            && emailEditor.isEnabled());
    const auto page = ResetPageFor (email);
    resetLink.setAddress (page);
    resetLink.setTooltip (page);
}

void LoginWindow::setWaiting (bool waiting)
{
    // The fields change first because updateControls reads the e-mail field's state; the other
    // order would leave the button disabled after a wait.
    emailEditor.setEnabled (! waiting);
    passwordEditor.setEnabled (! waiting);

    if (waiting)
        loginButton.setEnabled (false);
    else
        updateControls();
}

void LoginWindow::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void LoginWindow::resized()
{
}

bool LoginWindow::OnDialogClose (juce::String id)
{
    if (id == "login")
        if (auto* web = client())
        {
            // Removed first, so the closing message sent below does not come back to this window.
            web->removeActionListener (this);

            // Closing counts as giving up only when there is no session and no attempt still
            // running.
            if (! web->IsLoggedIn() && ! web->IsLoggingIn())
                web->sendActionMessage (ZW_LOGIN_WINDOW_CLOSED);
        }

    return true;
}

bool LoginWindow::OnSafeMsgButtonClicked (juce::String, int)
{
    return true;
}

void LoginWindow::textEditorTextChanged (juce::TextEditor&)
{
    updateControls();
}

void LoginWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // triggerClick posts the click for later, so buttonClicked tests the button's state again when
    // it arrives.
    if (loginButton.isEnabled())
        loginButton.triggerClick();
}

bool LoginWindow::keyPressed (const juce::KeyPress& key)
{
    // Return presses "Login" only when it reaches the window from its own focus: a button
    // shortcut would hear every Return of the plug-in window, the failure box's included.
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The editors press it themselves when they pass Return on.
    if (focused != &emailEditor && focused != &passwordEditor && loginButton.isEnabled())
        loginButton.triggerClick();

    // Return is used up even while the login button is disabled, so it goes no further up.
    return true;
}

void LoginWindow::buttonClicked (juce::Button* button)
{
    auto* web = client();

    if (web == nullptr)
        return;

    if (button == &createAccountButton)
    {
        UrlOpener::OpenUrl (web->GetBaseURL() + "/register");
    }
    else if (button == &loginButton && loginButton.isEnabled() && ! msgDialog.isOpen())
    {
        // Case and outer spaces are dropped from the e-mail, while the password goes out exactly
        // as typed.
        const auto email = emailEditor.getText().toLowerCase().trim();
        const auto password = passwordEditor.getText();
        web->LogIn (nullptr, email, password);
        setWaiting (true);
    }
}

void LoginWindow::actionListenerCallback (const juce::String& message)
{
    // Unlocked before the outcome is read, so the fields are ready for another try behind either
    // failure box.
    setWaiting (false);

    if (message == ZW_RESULT_LOGGED_IN)
    {
        if (frame != nullptr)
            frame->CloseDialog();
    }
    else if (message == ZW_RESULT_LOGIN_FAILED)
    {
        msgDialog.showMessageBox ("login-failed", SafeMsgDialog::WarningIcon, TRANS ("Login Failed"),
                                  TRANS ("There was a problem logging in.  Please double check your email and password and try again."),
                                  {}, {});
    }
    else if (message == ZW_RESULT_NO_INTERNET)
    {
        msgDialog.showMessageBox ("no-internet", SafeMsgDialog::WarningIcon, TRANS ("Internet Issue"),
                                  TRANS ("There was a problem logging in.  Please make sure you have an internet connection and that there aren't any firewalls blocking the software and try again."),
                                  {}, {});
    }
}
