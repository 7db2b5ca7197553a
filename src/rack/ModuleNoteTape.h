#pragma once

#include "rack/TapeStuff.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class Module;

/** A strip of label or masking tape stuck on a module, carrying one line of text. The user moves
    it, stretches its ends, edits its text and style and removes it through its menu; every user
    change is one undo step. Undo and redo re-create tapes, so other code finds a tape by its
    tapeID, never by pointer. Message thread only. */
class ModuleNoteTape : public juce::Component,
                       public juce::Label::Listener,
                       public juce::TextEditor::Listener
{
public:
    /** One style: the font, the colours and the three pictures of the tape. */
    struct _noteStuff
    {
        juce::Font font;
        int fontHeight = 15;
        juce::Colour textColour { juce::Colours::white };
        juce::Colour highlightColour { juce::Colours::yellow };
        const char* leftData = nullptr;
        const char* middleData = nullptr;
        const char* rightData = nullptr;
        int leftSize = 0;
        int middleSize = 0;
        int rightSize = 0;
    };

    static constexpr int kTapeHeight = 19;
    static constexpr int kMinTapeWidth = 40;
    static constexpr int kMaxNewTapeWidth = 90;

    /** Menu ids of the tape's menu; a style's id is kFirstStyleId plus its index. */
    enum MenuIds
    {
        kMenuEdit = 1,
        kMenuRemove = 4,
        kMenuRemoveAll = 5,
        kFirstStyleId = 1000
    };

    /** The typeface names of the two tape fonts, each mapped to an embedded face. */
    static const char* const kLabelFontName;
    static const char* const kHandwritingFontName;

    ModuleNoteTape (Module* module, juce::String text);
    ~ModuleNoteTape() override;

    /** Applies a style by name; unknown names and the current style change nothing. */
    void SetStyle (juce::String name, bool withUndo);

    void FillTapeStuff (TapeStuff& stuff) const;
    TapeStuff GetTapeStuff() const;

    void LoadFromPresetTree (juce::ValueTree& node);
    void SaveToPresetTree (juce::ValueTree& node);

    /** The tape menu as it is shown. */
    juce::PopupMenu BuildMenu() const;

    /** Opens the label's text editor. */
    void ShowEditor();

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    juce::Label label;
    juce::WeakReference<Module> module;
    juce::Rectangle<int> dragStartBounds;
    juce::Rectangle<int> editStartBounds;
    bool dragging = false;
    int dragZone = 0;
    bool mouseOver = false;
    juce::String text;
    int tapeID = 0;
    juce::String styleName;
    juce::StringArray styleNames;
    std::map<juce::String, _noteStuff> styles;
    juce::Image leftImage, rightImage, middleImage;

    /** The next tape's id; process-wide. */
    static int tapeIDGenerator;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModuleNoteTape)

private:
    void buildStyles();
    void beginEditTransaction();
    void recordChange (const TapeStuff& before);
    int textWidth (const juce::Font& font, const juce::String& s) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleNoteTape)
};
