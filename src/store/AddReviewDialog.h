#pragma once

#include "store/MyImageComponent.h"
#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The form in which the user writes or changes a review of a store product: title, message and
    a five-star rating, sent to the store by Submit. Shown in a frame of its own over the product
    page that owns it; closing the frame keeps the dialog for the next Show. Message thread. */
class AddReviewDialog : public juce::Component,
                        public SafeDialogListener,
                        public juce::TextEditor::Listener,
                        public juce::Button::Listener
{
public:
    explicit AddReviewDialog (ZephrinObjects* objects);
    ~AddReviewDialog() override;

    /** Opens the form for item over parent, filled from an earlier review (or empty and 0). */
    void Show (TCatItem& item, juce::Component* parent, juce::String title, juce::String text, int rating);

    /** Lights the first n + 1 stars and unlights the rest. */
    void UpdateStarControl (int n);

    /** The hints and the Submit button from the fields and the rating. */
    void OnGuiChange();

    /** Sends a complete review and closes the frame; nothing for an incomplete one. */
    void OnSubmit();

    /** The star whose centre is nearest to a point of the strip; a tie goes to the right. */
    static int NearestStar (juce::Point<int> position, const MyImageComponent (&stars)[5]);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool OnDialogClose (juce::String dialogId) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;

    int getRating() const noexcept                 { return rating; }
    SafeDialog* getFrame() const noexcept          { return frame.get(); }
    const TCatItem& getItem() const noexcept       { return item; }

    ZephrinObjects* objects = nullptr;
    MyImageComponent stars[5];

    juce::Component starContainer { "Star Container" };
    juce::TextEditor titleField { "title" };
    juce::TextEditor bodyField { "body" };
    juce::TextButton submit { "Submit" };
    juce::Label titleHint { "Title Label" };
    juce::Label bodyHint { "Body Label" };

    static const juce::String kDialogId;
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 230;

private:
    /** The star index of a component named "star", or -1. */
    static int starIndexOf (juce::Component* c);

    std::unique_ptr<SafeDialog> frame;
    int rating = 0;
    TCatItem item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddReviewDialog)
};
