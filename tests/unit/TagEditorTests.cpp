/*
 * Opens a real tag editor over a catalog of three items and reads the outcome back from the
 * catalog. A test shows the editor for some item ids, works its text field, category box and
 * buttons, and pumps the message loop until the dialog is gone before it checks what was stored.
 * The items live in the catalog of the ZephrinWeb singleton, so the fixture fills it before a test
 * and deletes the singletons after it. The editor is handed copies of the items, so results are
 * fetched again by id.
 */
#include "core/ZephrinConstants.h"
#include "library/TagEditor.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

// The tag editor over a parent component: the user's own tags and category reach the items, the
// catalog's category list and "customtags.xml" on OK, and nothing at all on Cancel or Escape.

namespace
{
class TagEditorWindow : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so everything made here lives
        // within its lifetime.
        TempFoldersTest::SetUp();
        window.setLookAndFeel (ZephrinLookAndFeel::Init());
        window.setBounds (0, 0, 700, 500);

        // Items 1 and 2 share a category but differ in tags, and 3 has another category and no
        // tags. Pairs of them give the editor a common or a mixed value to show.
        add ("1", "com.a.One", "Filters", "warm");
        add ("2", "com.b.Two", "Filters", "bright");
        add ("3", "com.c.Three", "Keys", "");
        catalog().categories = { "Filters", "Keys" };
        editor = std::make_unique<TagEditor> (nullptr);
    }

    void TearDown() override
    {
        // The editor goes first, while the window and singletons still exist. The window then lets
        // go of its look-and-feel before that is deleted, because a JUCE look-and-feel must not be
        // destroyed while a component still uses it.
        editor.reset();
        window.setLookAndFeel (nullptr);
        ZephrinWeb::deleteInstance();
        ZephrinLookAndFeel::deleteInstance();
        SVNCache::deleteInstance();
        TempFoldersTest::TearDown();
    }

    static Catalog& catalog()  { return *ZephrinWeb::getInstance()->catalog; }

    static void add (const juce::String& id, const juce::String& package, const juce::String& category, const juce::String& tags)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Item " + id;
        item.productType = "modules";
        item.modulePackageName = package;
        item.category = category;
        item.metaTags = tags;
        catalog().InsertItem (item);
    }

    // Gives a copy of the item as the catalog holds it now. Changing the copy does nothing until
    // it is passed to UpdateItem.
    static TCatItem get (const juce::String& id)
    {
        TCatItem item;
        catalog().GetItemByID (id, item);
        return item;
    }

    static juce::Array<TCatItem> items (std::initializer_list<const char*> ids)
    {
        juce::Array<TCatItem> list;

        for (auto* id : ids)
            list.add (get (id));

        return list;
    }

    juce::File tagsFile()
    {
        // A juce::File is just a path, so asking for it does not create customtags.xml, and a test
        // can check that the file is absent.
        return juce::File (catalog().GetLocalProductFolder ("Settings", false)).getChildFile ("customtags.xml");
    }

    /** Shows the editor and waits for the box's own notification of the shown category. */
    void show (std::initializer_list<const char*> ids)
    {
        editor->Show (&window, items (ids));
        // A failed ASSERT leaves this helper but not the calling test. The null check comes first,
        // so a dialog that was not made is not dereferenced.
        ASSERT_TRUE (editor->dialog != nullptr && editor->dialog->isShown());
        pumpMessages (50);
    }

    juce::StringArray boxEntries()
    {
        juce::StringArray entries;

        for (int i = 0; i < editor->categoryBox->getNumItems(); ++i)
            entries.add (editor->categoryBox->getItemText (i));

        return entries;
    }

    // Declared before the editor, so it outlives it when the members are destroyed in reverse
    // order.
    juce::Component window;
    std::unique_ptr<TagEditor> editor;
};

TEST_F (TagEditorWindow, OneItemShowsItsOwnValuesAndTheCatalogsCategories)
{
    show ({ "1" });

    EXPECT_EQ (editor->tagsEditor->getText(), "warm");
    EXPECT_EQ (editor->categoryBox->getText(), "Filters");
    // "Filters" heads the catalog's list and so takes the first category id. The two fixed entries
    // above it have ids of their own.
    EXPECT_EQ (editor->categoryBox->getSelectedId(), TagEditor::firstCategoryId);
    EXPECT_EQ (boxEntries(), juce::StringArray ({ "Create New Category...", "Default Category", "Filters", "Keys" }));
    EXPECT_EQ (editor->dialog->getTitle(), "Tag Editor");
    EXPECT_EQ (editor->dialog->getDialogId(), "edit_tag");
    EXPECT_EQ (editor->getBounds().getWidth(), 415);
    EXPECT_EQ (editor->getBounds().getHeight(), 285);
}

// The tags "warm" and "bright" differ, so a placeholder stands in the field, while the shared
// category is shown as it is. OK must not write an untouched placeholder into the items.
TEST_F (TagEditorWindow, DifferingTagsShowVariousAndOkKeepsEachItemsOwn)
{
    show ({ "1", "2" });
    EXPECT_EQ (editor->tagsEditor->getText(), "<<Various>>");
    EXPECT_EQ (editor->categoryBox->getText(), "Filters");

    editor->okButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));

    EXPECT_EQ (get ("1").metaTags, "warm");
    EXPECT_EQ (get ("2").metaTags, "bright");

    // Nobody picked a category here, yet OK records the shown one as the custom category of both
    // items.
    for (auto* id : { "1", "2" })
    {
        EXPECT_EQ (get (id).customCategory, "Filters") << id;
        EXPECT_EQ (get (id).serverCategory, "Filters") << id << ": the store's category is recorded first";
    }

    const auto saved = catalog().GetCustomTagsCategories();
    ASSERT_EQ (saved.getNumChildren(), 2) << saved.toXmlString();
    EXPECT_EQ (saved.getChild (0)["tag"].toString(), "warm");
    EXPECT_EQ (saved.getChild (1)["customCategory"].toString(), "Filters");

    // Item 1 is in Filters and item 3 in Keys, so now the category is the mixed value.
    show ({ "1", "3" });
    EXPECT_EQ (editor->categoryBox->getText(), "<<Various>>");
    EXPECT_EQ (editor->categoryBox->getSelectedId(), 0) << "shown, not selected";
}

TEST_F (TagEditorWindow, TypingIntoVariousStartsFromAnEmptyField)
{
    show ({ "1", "2" });
    auto& field = *editor->tagsEditor;
    // With the caret behind the placeholder, the typed text would be appended to it if the field
    // did not empty itself.
    field.setCaretPosition (field.getTotalNumChars());

    // Each key as the field takes it: inserted, then announced on the message loop.
    for (auto c : juce::String ("xwarm pad"))
    {
        field.keyPressed (juce::KeyPress (c, {}, c));
        pumpMessages (5);
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.getText() == "warm pad"; }))
        << field.getText() << ": the first character is lost with the placeholder";

    editor->okButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));
    // Text that was really typed replaces the tags of both items, unlike the untouched
    // placeholder.
    EXPECT_EQ (get ("1").metaTags, "warm pad");
    EXPECT_EQ (get ("2").metaTags, "warm pad");
}

TEST_F (TagEditorWindow, DefaultCategoryRestoresTheStoresOne)
{
    struct Case
    {
        const char* what;
        juce::String category, serverCategory, customCategory;
        juce::String expectedCategory, expectedServer;
    };

    // In the first row "Pads" gives way to the recorded "Keys". In the second nothing is recorded,
    // so "Bass" stays and becomes the recorded store category as well.
    const Case cases[] = {
        { "a recorded store category comes back", "Pads", "Keys", "Pads", "Keys", "Keys" },
        { "none recorded: the current one is kept and recorded", "Bass", "", "Bass", "Bass", "Bass" },
        { "no category at all: nothing changes", "", "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same item serves the three rows, so all its category fields are overwritten and
        // nothing carries over from the row before.
        auto item = get ("1");
        item.category = c.category;
        item.serverCategory = c.serverCategory;
        item.customCategory = c.customCategory;
        catalog().UpdateItem (item, false);

        show ({ "1" });
        // The synchronous notification runs the box's change handling before OK is clicked.
        editor->categoryBox->setSelectedId (TagEditor::defaultCategoryId, juce::sendNotificationSync);
        editor->okButton->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));

        EXPECT_EQ (get ("1").category, c.expectedCategory);
        EXPECT_EQ (get ("1").serverCategory, c.expectedServer);
        EXPECT_EQ (get ("1").customCategory, "");
    }
}

TEST_F (TagEditorWindow, ANewCategoryIsAppliedAndListedNextTimeUnlessBundles)
{
    // The second round starts from the first one's result, with item 3 in "Pads". Both names are
    // applied to the item, but the box leaves "Bundles" out of its list.
    for (const juce::String name : { "Pads", "Bundles" })
    {
        SCOPED_TRACE (name);
        show ({ "3" });
        editor->categoryBox->setSelectedId (TagEditor::newCategoryId, juce::sendNotificationSync);
        ASSERT_TRUE (editor->msgDialog->isOpen()) << "the name is asked for";
        ASSERT_NE (editor->msgDialog->getTextEditor(), nullptr);
        editor->msgDialog->getTextEditor()->setText (name);
        editor->msgDialog->getButton (SafeMsgDialog::OKButton)->triggerClick();
        // The answer to the question reaches the box through the message loop, so OK has to wait
        // for it.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->categoryBox->getText() == name; }));

        editor->okButton->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));
        EXPECT_EQ (get ("3").category, name);
        EXPECT_EQ (get ("3").customCategory, name);

        // Item 1 is shown just to read the rebuilt list, and Cancel leaves it as it was.
        show ({ "1" });
        juce::StringArray expected { "Create New Category...", "Default Category", "Filters" };

        // In the second round three entries remain: item 3 has left "Pads", and "Bundles" is not
        // listed.
        if (name != "Bundles")
            expected.add (name);

        EXPECT_EQ (boxEntries(), expected) << "rebuilt from the items; Keys went with item 3's change";
        editor->cancelButton->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));
    }

    show ({ "3" });
    editor->categoryBox->setSelectedId (TagEditor::newCategoryId, juce::sendNotificationSync);
    ASSERT_TRUE (editor->msgDialog->isOpen());
    editor->msgDialog->getButton (SafeMsgDialog::OKButton)->triggerClick();
    // Nothing is expected to change, so there is no condition to wait for and a fixed time is
    // pumped instead.
    pumpMessages (50);
    EXPECT_EQ (editor->categoryBox->getSelectedId(), TagEditor::newCategoryId) << "an empty name changes nothing";
    // The box still stands on the entry that asks for a name. OK must not store that entry's text
    // as a category.
    editor->okButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));
    EXPECT_EQ (get ("3").category, "Bundles") << "the question left open keeps the category";
}

TEST_F (TagEditorWindow, CancelAndEscapeChangeNothing)
{
    // Copies taken by value, so later changes in the catalog do not reach them.
    const auto before = catalog().items;
    const auto categories = catalog().categories;

    // Escape is checked through the shortcut registered on the button. The loop below then clicks
    // Cancel and the close button.
    EXPECT_TRUE (editor->cancelButton->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey))) << "Escape is Cancel";
    EXPECT_TRUE (editor->okButton->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));

    for (const juce::String way : { "Cancel", "close button" })
    {
        SCOPED_TRACE (way);
        show ({ "1", "2" });
        // Both fields are changed first, so a way of closing that saved anything would show in the
        // items.
        editor->tagsEditor->setText ("changed", true);
        editor->categoryBox->setText ("Elsewhere", juce::sendNotificationSync);

        if (way == "Cancel")
            editor->cancelButton->triggerClick();
        else
            editor->dialog->getCloseButton()->triggerClick();

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! editor->dialog->isShown(); }));

        for (int i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ (catalog().items[i].metaTags, before[i].metaTags);
            EXPECT_EQ (catalog().items[i].category, before[i].category);
            EXPECT_EQ (catalog().items[i].customCategory, before[i].customCategory);
        }

        EXPECT_EQ (catalog().categories, categories);
        EXPECT_FALSE (tagsFile().exists());
    }
}

TEST_F (TagEditorWindow, LooksAsDesigned)
{
    show ({ "1", "2" });
    editor->categoryBox->setText ("Filters", juce::dontSendNotification);
    pumpMessages (100);

    // The image starts out transparent, so a background left unpainted would fail the pixel check
    // below.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    {
        // The inner block ends the graphics context before the image is written and read, so that
        // drawing is finished by then.
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    const auto file = testArtefactsFolder().getChildFile ("tag-editor.png");
    // juce::FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff282828u) << "the dialog's own fill";
    EXPECT_EQ (editor->tagsEditor->getText(), "<<Various>>");
}

} // namespace
