// The List Editor over a structure file of its own: which controls a state enables,
// items made, moved and changed, icon references, the list editable flag carried into
// the saved record when the designer switches lists, deletion without saving, and what
// it stored read back after the file is reopened.
#include "forms/lists/ListEditor.h"

#include "forms/lists/ChoiceLists.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// hasChildren is worked out from i.children, the moved-to member, because the parameter has been
// emptied by the move. An item given no children gets hasChildren false, so the flag and the
// vector agree in the lists built here.
ChoiceItem Item(const char* text, std::vector<ChoiceItem> children = {})
{
    ChoiceItem i;
    i.text = text;
    i.children = std::move(children);
    i.hasChildren = !i.children.empty();
    return i;
}

// Each test gets a temporary directory and a new structure file in it, so list ids and counts
// start afresh. Tests that check what was stored call Reopen and read the records again.
class ListEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadChoiceListTemplates();
        path = (dir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        // A failure here skips the test body, but gtest still runs TearDown, which is why TearDown
        // closes the file only when ref is above 0.
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        DialogScript().Reset();
    }
    void TearDown() override
    {
        // The editor and the open lists go first, while the file and the resource manager they
        // work on still exist; the manager goes after the file.
        CloseListEditor();
        ReleaseOpenChoiceLists();
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
        DialogScript().Reset();
    }
    // Closes and opens the file by its path, so that later reads come from the file and not from
    // records still in memory. ref takes the new number for TearDown. A failed assertion returns
    // from this helper only; the calling test goes on.
    void Reopen()
    {
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    // "Animals" (Cat with Kitten below it, Dog) and "Birds" (Owl), by name order.
    void MakeLists()
    {
        ChoiceList animals;
        animals.items = { Item("Cat", { Item("Kitten") }), Item("Dog") };
        ChoiceList birds;
        birds.items = { Item("Owl") };
        // Names are Pascal strings: the length byte comes first, 7 for Animals and 5 for Birds,
        // and has to be changed together with the letters.
        const uint8_t a[] = { 7, 'A', 'n', 'i', 'm', 'a', 'l', 's' };
        const uint8_t b[] = { 5, 'B', 'i', 'r', 'd', 's' };
        animalsNumber = birdsNumber = 0;
        // Birds is added before Animals on purpose of the checks: a list of rows that begins with
        // Animals then shows name order and not the order of creation.
        ASSERT_GT(AddChoiceListRecord(birds, b, &birdsNumber), 0);
        ASSERT_GT(AddChoiceListRecord(animals, a, &animalsNumber), 0);
    }
    // Every row ends in a bar, so an item without text still shows: "|" is an empty top item and "
    // |" an empty sub-item, whose two spaces of indent come from ItemRows.
    std::string Rows(const ListEditor& e)
    {
        std::string out;
        for (const std::string& r : e.ItemRows())
            out += r + "|";
        return out;
    }

    testsupport::TempDir dir;
    std::string path;
    int16_t ref = 0;
    int16_t animalsNumber = 0, birdsNumber = 0;
};

TEST_F(ListEditorTest, ControlsAreEnabledByWhatIsSelected)
{
    // The order here gives the positions in Case::enabled. "1001100" therefore means that
    // bnewitem, bsort and bdellist are enabled and the other four are dimmed.
    const char* const kControls[] = { "bnewitem", "bnewson", "bdelitem", "bsort", "bdellist", "cbold", "iconID" };
    struct Case {
        const char* what;
        bool lists;
        int32_t item;
        const char* enabled; // one character per control above
    };
    const Case cases[] = {
        { "no list at all", false, 0, "0000000" },
        { "a list, no item", true, 0, "1001100" },
        { "a list and an item", true, 1, "1111111" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run in order over one file: the first needs it empty, the second makes the
        // lists and the third finds them there, so the lists are made once.
        if (c.lists && ChoiceListCount() == 0)
            MakeLists();
        ListEditor e;
        // No list is named, yet the second case expects bdellist to be enabled, so the editor has
        // to pick a list by itself when there is one.
        e.Open(0, false);
        e.SelectItem(c.item);
        std::string got;
        for (const char* name : kControls)
            got += e.Enabled(name) ? '1' : '0';
        EXPECT_EQ(got, c.enabled);
        // The commands of dimmed buttons do nothing.
        const std::string before = Rows(e);
        for (int32_t command : { kListEditorNewItem, kListEditorNewSubItem, kListEditorDeleteItem, kListEditorSortItems })
            if (!e.CommandEnabled(command)) {
                EXPECT_FALSE(e.RunCommand(command, false)) << std::hex << command;
            }
        EXPECT_EQ(Rows(e), before);
    }
}

TEST_F(ListEditorTest, ItemsAreAddedDeletedAndSortedWhereTheSelectionSays)
{
    MakeLists();
    ListEditor e;
    e.Open(animalsNumber, false);
    ASSERT_EQ(Rows(e), "Cat|  Kitten|Dog|");
    e.SelectItem(2);
    ASSERT_TRUE(e.RunCommand(kListEditorNewItem, false));
    EXPECT_EQ(Rows(e), "Cat|  Kitten|  |Dog|") << "after the selected item, at its level";
    EXPECT_EQ(e.SelectedItemLine(), 3);
    ASSERT_TRUE(e.SetItemText("Puppy"));
    e.SelectItem(4);
    ASSERT_TRUE(e.RunCommand(kListEditorNewSubItem, false));
    EXPECT_EQ(Rows(e), "Cat|  Kitten|  Puppy|Dog|  |") << "the first child of the selected item";
    ASSERT_TRUE(e.RunCommand(kListEditorDeleteItem, false));
    e.SelectItem(1);
    ASSERT_TRUE(e.RunCommand(kListEditorDeleteItem, false));
    EXPECT_EQ(Rows(e), "Dog|") << "an item goes with its sub-items";
    e.SelectItem(0);
    ASSERT_TRUE(e.NewItem(false));
    EXPECT_EQ(Rows(e), "|Dog|") << "without a selection, at the front";
    e.SetItemText("Ant");
    // The rows are Ant, Dog before the sort, already ascending, so only a descending sort can give
    // the expected order.
    ASSERT_TRUE(e.RunCommand(kListEditorSortItems, true));
    EXPECT_EQ(Rows(e), "Dog|Ant|") << "Shift sorts descending";
}

TEST_F(ListEditorTest, ItemPropertiesAndIconReferencesAreStored)
{
    MakeLists();
    {
        ListEditor e;
        e.Open(animalsNumber, false);
        e.SelectItem(3);
        // The second argument decides the kind of reference: with true 12 is stored as 0x20000 +
        // 12 = 0x2000C, with false as plain 12.
        ASSERT_TRUE(e.SetItemIcon(12, true));
        EXPECT_EQ(e.SelectedItem()->icon, 0x2000C);
        ASSERT_TRUE(e.SetItemIcon(12, false));
        EXPECT_EQ(e.SelectedItem()->icon, 12);
        // 70000 is above 65535, so a reference cut to 16 bits would not come back equal.
        ASSERT_TRUE(e.SetItemRef(70000));
        ASSERT_TRUE(e.SetItemBold(true));
        ASSERT_TRUE(e.SetItemItalic(true));
        // Bold is cleared after italic was set, and the style read back must be 2: clearing one
        // style may not touch the other.
        ASSERT_TRUE(e.SetItemBold(false));
        ASSERT_TRUE(e.SetItemEditable(true));
        ASSERT_TRUE(e.DropPicture(1, 7));
        ASSERT_TRUE(e.SetMinHeight(22));
        e.Close();
    }
    Reopen();
    ChoiceList read;
    ASSERT_EQ(noErr, ReadChoiceList(animalsNumber, read));
    ASSERT_EQ(read.items.size(), 2u);
    const ChoiceItem& dog = read.items[1];
    EXPECT_EQ(dog.icon, 12);
    EXPECT_EQ(dog.ref, 70000);
    EXPECT_EQ(dog.style, 2) << "italic only";
    EXPECT_EQ(dog.editable, 1);
    EXPECT_EQ(read.items[0].icon, 0x20007) << "a library picture dropped on the line";
    EXPECT_EQ(read.minLineHeight, 22);
}

TEST_F(ListEditorTest, ADroppedItemMovesBeforeTheDropLineButNeverIntoItself)
{
    MakeLists();
    struct Case {
        const char* what;
        int32_t from, on;
        bool moved;
        const char* rows;
    };
    const Case cases[] = {
        { "onto its own sub-item", 1, 2, false, "Cat|  Kitten|Dog|" },
        { "onto itself", 3, 3, false, "Cat|  Kitten|Dog|" },
        { "below the last line, being the last line", 3, 4, false, "Cat|  Kitten|Dog|" },
        { "a sub-item before a top item", 2, 1, true, "Kitten|Cat|Dog|" },
        { "before a sub-item, at its level", 3, 2, true, "Cat|  Dog|  Kitten|" },
        { "below the last line", 1, 4, true, "Dog|Cat|  Kitten|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListEditor e;
        e.Open(animalsNumber, false);
        const uint32_t beeps = TbBeepCount();
        EXPECT_EQ(e.DropItem(c.from, c.on), c.moved);
        EXPECT_EQ(Rows(e), c.rows);
        if (c.from == 1 && c.on == 2) {
            EXPECT_EQ(TbBeepCount(), beeps + 1) << "a drop into itself beeps";
        }
        // Nothing is saved: the next case starts from the stored list.
        e.SelectList(0);
        ChoiceList stored;
        ReadChoiceList(animalsNumber, stored);
        // Leaving the list with SelectList(0) has stored the moved rows. A second editor shows
        // that, and then the original items are written back, since every case expects to start
        // from Cat, Kitten, Dog.
        if (c.moved) {
            ListEditor again;
            again.Open(animalsNumber, false);
            EXPECT_EQ(Rows(again), c.rows) << "switching away saved the move";
            ChoiceList original;
            original.items = { Item("Cat", { Item("Kitten") }), Item("Dog") };
            ASSERT_EQ(noErr, WriteChoiceList(animalsNumber, original));
        }
    }
}

TEST_F(ListEditorTest, SwitchingListsSavesTheFirstWithTheEditableFlagAsToggled)
{
    MakeLists();
    {
        ListEditor e;
        e.Open(animalsNumber, false);
        ASSERT_EQ(e.ListRows(), (std::vector<std::string> { "Animals", "Birds" })) << "sorted by name";
        EXPECT_FALSE(e.ListEditableFlag());
        ASSERT_TRUE(e.RunCommand(kListEditorListEditable, false));
        EXPECT_TRUE(e.ListEditableFlag());
        e.SelectList(2);
        EXPECT_EQ(e.EditedList(), birdsNumber);
        EXPECT_FALSE(e.ListEditableFlag()) << "the flag of the list now edited";
        EXPECT_EQ(Rows(e), "Owl|");
        e.Close();
    }
    Reopen();
    ChoiceList animals, birds;
    ASSERT_EQ(noErr, ReadChoiceList(animalsNumber, animals));
    ASSERT_EQ(noErr, ReadChoiceList(birdsNumber, birds));
    EXPECT_EQ(animals.editable, 1);
    EXPECT_EQ(birds.editable, 0);
    EXPECT_EQ(animals.items.size(), 2u);
}

TEST_F(ListEditorTest, ListsAreCreatedRenamedAndDeletedWithoutSavingTheDeletedOne)
{
    MakeLists();
    ListEditor e;
    e.Open(birdsNumber, false);
    ASSERT_TRUE(e.RunCommand(kListEditorNewList, false));
    EXPECT_EQ(e.ListRows(), (std::vector<std::string> { "", "Animals", "Birds" }));
    EXPECT_EQ(e.SelectedListLine(), 1) << "the new list is selected, its name to be typed";
    EXPECT_NE(e.EditedList(), 0);
    EXPECT_TRUE(e.Items().items.empty());
    ASSERT_TRUE(e.RenameSelectedList("Cats"));
    EXPECT_EQ(e.ListRows(), (std::vector<std::string> { "Animals", "Birds", "Cats" }));
    EXPECT_EQ(e.SelectedListLine(), 3) << "the renamed list stays selected";

    // Refused: nothing goes.
    e.SelectList(1);
    // Gives Animals a change that is not yet saved, so the editor has something it could wrongly
    // write back once the list is deleted.
    ASSERT_TRUE(e.NewItem(false));
    // The answer is queued before the command runs, because the command asks its question and
    // takes the answer within the one call.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(e.RunCommand(kListEditorDeleteList, false));
    EXPECT_EQ(ChoiceListCount(), 3);
    // Accepted: the edited list goes unsaved, the others stay.
    DialogScript().Push(DialogScriptStep::Form("areyousur", {}, "OK"));
    EXPECT_TRUE(e.RunCommand(kListEditorDeleteList, false));
    EXPECT_EQ(e.EditedList(), 0);
    EXPECT_EQ(e.ListRows(), (std::vector<std::string> { "Birds", "Cats" }));
    EXPECT_EQ(FindChoiceListById(animalsNumber), 0);
    // Looks for the record itself, beyond the list index checked above: a late save of the edited
    // items would have made it again under the old id.
    EXPECT_EQ(PseudoGetResource(kChoiceListType, animalsNumber, true), nullptr) << "not written back after the deletion";
    Reopen();
    EXPECT_EQ(ChoiceListCount(), 2);
}

} // namespace
