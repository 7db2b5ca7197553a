#pragma once

#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The in-window dialog that gives library products the user's own search terms and category.
    A library tab keeps one and shows it for the selected items; nothing reaches the catalog or
    "customtags.xml" before OK. Message thread only. */
class TagEditor : public juce::Component,
                  public SafeDialogListener,
                  public juce::TextEditor::Listener,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener
{
public:
    explicit TagEditor (ZephrinObjects* objects);
    ~TagEditor() override;

    /** Shows the items' common tags and category ("<<Various>>" where they differ) centred over
        parent. */
    void Show (juce::Component* parent, juce::Array<TCatItem> items);

    void paint (juce::Graphics& g) override;
    void resized() override  {}
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Writes the values into the items, the catalog and "customtags.xml", rebuilds the Modules
        tab and closes. */
    void OnOk();

    static constexpr int newCategoryId = 1;
    static constexpr int defaultCategoryId = 2;
    static constexpr int firstCategoryId = 3;

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<SafeDialog> dialog;
    std::unique_ptr<SafeMsgDialog> msgDialog;
    juce::Array<TCatItem> items;

    /** Set once the "<<Various>>" placeholder has been cleared from the tags field. */
    bool bPlaceholderCleared = false;
    juce::String lastTagText;

    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextEditor> tagsEditor;
    std::unique_ptr<juce::Label> categoryLabel;
    std::unique_ptr<juce::Label> tagsLabel;
    std::unique_ptr<juce::ComboBox> categoryBox;
    std::unique_ptr<juce::TextButton> cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagEditor)
};
