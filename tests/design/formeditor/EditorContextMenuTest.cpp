// The form editor's context menu over the shipped menus and scripted pop-ups: the item
// tables, the menu a click on empty space or on a selection gets with its items' states,
// the user-mode menus without the design-only actions, choices that reach the editor
// (magnetism, a layer, the stacking order, a field object's field, a variable's choice
// list, a template, the user-mode display items), and the temporary submenus gone
// afterwards.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorContextMenu.h"
#include "design/explorer/DesignServices.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ImageObject.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "app/GlobalInit.h"
#include "engine/database/ChoiceListDirectory.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "support/resources/FormResources.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace editingpage;

class EditorContextMenuTest : public EditingTest {
protected:
    void TearDown() override
    {
        // A pop-up choice that a test scripted but never used would otherwise answer the first
        // pop-up of the next test. The base teardown has to be called by hand because this
        // override replaces it.
        TbMenuPopUpScriptClear();
        EditingTest::TearDown();
    }
};

// Builds the click given to ContextMenu in these tests. The point stays at 50, 50 and the tests
// steer the menu through the selection instead: an object at 10 to 20 still gets the selection
// menu if it is selected.
TbEventRecord ControlClick(uint16_t modifiers = kModifierControl)
{
    TbEventRecord e {};
    e.what = kEventMouseDown;
    e.where = TbPoint { 50, 50 };
    e.modifiers = modifiers;
    e.message = 1;
    return e;
}

TEST_F(EditorContextMenuTest, TheItemTablesMapItemsToActionsAndBack)
{
    struct Case {
        int16_t menu, item, action;
    };
    // The same action sits at different places in different menus, magnetism at item 11 of 554 but
    // item 9 of 558, so a test must look an item up by its menu. The last row checks that an id
    // such as 100 gives no action.
    const Case cases[] = {
        { 554, 1, kContextPropertyList }, { 554, 4, kContextNothing },  { 554, 5, kContextCut },
        { 554, 11, kContextMagnetism },   { 555, 11, kContextLayers },  { 555, 13, kContextAppearanceState },
        { 555, 17, kContextNothing },     { 555, 20, kContextOwn },     { 558, 2, kContextNothing },
        { 558, 3, kContextCut },          { 558, 9, kContextMagnetism }, { 559, 13, kContextAlign },
        { 559, 15, kContextSimilar },     { 100, 1, kContextNothing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menu) + " item " + std::to_string(c.item));
        EXPECT_EQ(ContextMenuAction(c.menu, c.item), c.action);
        // Several items share kContextNothing, such as 4 in menu 554 and 17 in menu 555, so there
        // is no single item to map it back to.
        if (c.action != kContextNothing) {
            EXPECT_EQ(ContextMenuItem(c.menu, c.action), c.item);
        }
    }
    // The user-mode menus never offer the layer palette, the object's method or templates.
    for (int16_t menu : { kUserContextEmptyMenu, kUserContextSelectionMenu })
        for (int16_t action : { kContextLayerPalette, kContextMethodOrForm, kContextTemplate, kContextOwn })
            EXPECT_EQ(ContextMenuItem(menu, action), 0) << menu << " " << action;
}

TEST_F(EditorContextMenuTest, OnEmptySpaceFormPropertiesPasteUndoAndMagnetismAreOfferedButNotCutOrCopy)
{
    Page page;
    // The object is there but not selected: the empty-space menu depends on nothing being selected
    // and not on the page being empty.
    page.Add("a", { 10, 10, 20, 20 });
    // The setting is not part of the page, so it is put at a known value before the mark on item
    // 11 is checked.
    SetFormEditorSetting(kMagnetismSetting, 1);
    ContextMenuBuild b;
    ASSERT_TRUE(BuildContextMenu(*page.editor, b)) << "the shipped 'MENU' 554 is missing";
    EXPECT_EQ(b.menuId, kContextEmptyMenu);
    EXPECT_FALSE(TbMenuItemIsEnabled(b.menu, 5)) << "cut";
    EXPECT_FALSE(TbMenuItemIsEnabled(b.menu, 6)) << "copy";
    EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, 2)) << "form properties on an editable form";
    EXPECT_FALSE(TbMenuItemIsEnabled(b.menu, 8)) << "nothing to undo";
    EXPECT_NE(TbMenuItemGetMark(b.menu, 11), 0) << "magnetism is on";
    // This build was for looking at the item states. ContextMenu below is called without it and
    // takes its choice from the pop-up script.
    DisposeContextMenu(b);

    // Chosen, magnetism goes off; a disabled cut chosen does nothing.
    TbMenuPopUpScriptItem(11);
    // True means the click was taken as a context click, whatever came of the choice. The disabled
    // cut below returns true as well, though it changes nothing.
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(FormEditorSetting(kMagnetismSetting, 1), 0);
    TbMenuPopUpScriptItem(5);
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(page.Chain(), "a");
    // A click without the control modifier is no context click.
    EXPECT_FALSE(page.editor->ContextMenu(ControlClick(kModifierShift)));
    // The choice of item 11 above switched magnetism off, and the setting outlives the page, so it
    // is switched on again for the tests that follow.
    SetFormEditorSetting(kMagnetismSetting, 1);
}

TEST_F(EditorContextMenuTest, OnASelectionTheLayerAndStackingSubmenusActAndGoAfterwards)
{
    Page page;
    page.Add("a", { 10, 10, 20, 20 }, true);
    page.Add("b", { 10, 30, 20, 40 });
    ContextMenuBuild b;
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    EXPECT_EQ(b.menuId, kContextSelectionMenu);
    EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, 5)) << "cut";
    EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, ContextMenuItem(kContextSelectionMenu, kContextAppearance)))
        << "a rectangle takes appearances";
    ASSERT_NE(b.layerMenuId, 0);
    TbMenu* layers = TbMenuFindSubmenu(b.layerMenuId);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(TbMenuItemCount(layers), kLayerCount);
    // Menu items count from 1 and layers from 0, so layer n is checked at item n + 1.
    EXPECT_NE(TbMenuItemGetMark(layers, int16_t(page.Find("a")->Layer() + 1)), 0) << "the object's layer checked";
    // The id is kept because the build is disposed of before the pop-up is scripted. The script
    // relies on the next build giving its layer submenu this same id.
    const int16_t layerId = b.layerMenuId;
    DisposeContextMenu(b);
    // Submenus are found by id in a shared list, so one left behind would still be found after its
    // menu was gone.
    EXPECT_EQ(TbMenuFindSubmenu(layerId), nullptr);
    EXPECT_EQ(TbMenuFindSubmenu(kStackingMenu), nullptr);

    // Item 3 is layer 2, by the same offset of one as the check mark above.
    TbMenuPopUpScriptSubmenuItem(layerId, 3);
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(page.Find("a")->Layer(), 2);
    // The stacking submenu has a fixed id and needs none from the build. The front is the end of
    // the chain, so moving "a" there turns "ab" into "ba".
    TbMenuPopUpScriptSubmenuItem(kStackingMenu, 1);
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(page.Chain(), "ba") << "brought to the front";
    EXPECT_EQ(TbMenuFindSubmenu(kStackingMenu), nullptr) << "the fixed submenu is removed after the pop-up";
    // Undo takes back the newest step, the stacking change. The layer chosen before it is an
    // earlier step and is not looked at again.
    TbMenuPopUpScriptItem(ContextMenuItem(kContextSelectionMenu, kContextUndo));
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(page.Chain(), "ab") << "undo";
}

TEST_F(EditorContextMenuTest, AFieldObjectsSubmenuOffersItsTablesFieldsWithSubtablesAndBlobsDisabled)
{
    // The table list is shared by the whole process, so the test works on the real one and keeps a
    // copy to put back at the end.
    std::vector<TableEntry>& tables = TableEntries();
    const std::vector<TableEntry> kept = tables;
    tables.assign(1, TableEntry {});
    // Fields are numbered from 1 in this order: 1 alpha, 2 subtable, 3 blob, 4 long. The enabled
    // states and the choices below follow these numbers.
    tables[0].fieldArray = NewFieldArray(1, { FieldDesc { kFieldAlpha }, FieldDesc { kFieldSubtable }, FieldDesc { kFieldBlob },
                                              FieldDesc { kFieldLongValue } });
    ASSERT_NE(tables[0].fieldArray, nullptr);
    {
        // The inner block ends the page and its field object before the field array they refer to
        // is disposed of.
        Page page;
        auto* field = page.Add<FieldObject>("f", { 10, 10, 30, 100 }, true);
        // Table numbers start at 1, so table 1 is tables[0].
        field->fTableNumber = 1;
        field->fFieldNumber = 1;
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        const int16_t own = ContextMenuItem(kContextSelectionMenu, kContextOwn);
        EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, own));
        // Menu texts come back length-prefixed; 256 bytes hold the length and the longest text it
        // can describe, 255 characters.
        uint8_t text[256] = { 0 };
        TbMenuItemGetText(b.menu, own, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Field") << "item 6 of the shipped 'STR#' 551";
        ASSERT_NE(b.fieldMenuId, 0);
        TbMenu* fields = TbMenuFindSubmenu(b.fieldMenuId);
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(TbMenuItemCount(fields), 4);
        // Indexed from 0 while the items count from 1, hence f - 1: items 1 and 4 can be chosen, 2
        // and 3 are dimmed.
        const bool enabled[] = { true, false, false, true };
        for (int16_t f = 1; f <= 4; ++f)
            EXPECT_EQ(TbMenuItemIsEnabled(fields, f), enabled[f - 1]) << f;
        EXPECT_NE(TbMenuItemGetMark(fields, 1), 0) << "its own field checked";
        EXPECT_EQ(TbMenuItemGetMark(fields, 4), 0);
        const int16_t id = b.fieldMenuId;
        DisposeContextMenu(b);

        // Item numbers equal field numbers here, so item 4 makes the object show field 4.
        TbMenuPopUpScriptSubmenuItem(id, 4);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(field->fFieldNumber, 4);
        EXPECT_TRUE(page.editor->modified);
        // Field 4 was set just before, so a subtable wrongly accepted would show as a 2.
        TbMenuPopUpScriptSubmenuItem(id, 2);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(field->fFieldNumber, 4) << "a subtable is not taken";

        // A rectangle has no item of its own.
        page.Select("");
        // The field object was deselected first, so the rectangle is the whole selection and
        // decides the state of the object's own item.
        page.Add("r", { 50, 10, 60, 20 }, true);
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_FALSE(TbMenuItemIsEnabled(b.menu, own));
        DisposeContextMenu(b);
    }
    // Disposed of while tables[0] still holds the pointer; putting the old list back first would
    // lose it.
    DisposeFieldArray(tables[0].fieldArray);
    tables = kept;
}

// The object's method item on a single subform opens the form it shows, with Shift
// its list form, by name in the subform's table, as an Option-click on it does; a name
// the table lacks beeps.
TEST_F(EditorContextMenuTest, OnASubformTheMethodItemAndAnOptionClickOpenItsFormOrWithShiftItsListForm)
{
    std::vector<TableEntry>& tables = TableEntries();
    const std::vector<TableEntry> kept = tables;
    std::vector<Handle>& lists = TheDatabaseContext().formLists;
    const std::vector<Handle> keptLists = lists;
    tables.assign(1, TableEntry {});
    tables[0].fieldArray = NewFieldArray(1, { FieldDesc { kFieldAlpha } });
    // Lays out a form list by hand: a head that begins with the 16-bit count, then fixed-size
    // entries, each a length-prefixed name with its form id at kFormEntryIdOffset. The zeroed
    // handle leaves the bytes not written here at 0.
    Handle list = TbHandleNewZeroed(kFormListHead + 2 * kFormListEntrySize);
    const int16_t count = 2, ids[2] = { 7, 9 };
    const char* names[2] = { "Detail", "Rows" };
    std::memcpy(*list, &count, 2);
    // Entry i starts at the head plus i entry sizes, which gives "Detail" the id 7 and "Rows" the
    // id 9. Those ids are what OpenForm should receive.
    for (int i = 0; i < 2; ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * i;
        entry[0] = uint8_t(std::strlen(names[i]));
        std::memcpy(entry + 1, names[i], entry[0]);
        std::memcpy(entry + kFormEntryIdOffset, &ids[i], 2);
    }
    lists.assign(1, list);
    std::vector<std::pair<int16_t, int16_t>> opened;
    const auto keptOpen = TheDesignServices().OpenForm;
    const auto keptList = TheFormResourceServices().TableFormList;
    // Table 1 alone has a list. The lambda holds the raw handle, so it must be replaced before the
    // handle is disposed of.
    TheFormResourceServices().TableFormList = [list](int16_t table) { return table == 1 ? list : nullptr; };
    // Records each request in place of opening a window. It refers to the local vector, so it too
    // must be taken out before the test returns.
    TheDesignServices().OpenForm = [&](int16_t table, int16_t form, const std::string&) {
        opened.emplace_back(table, form);
        return true;
    };
    {
        Page page;
        auto* sub = page.Add<SubFormObject>("s", { 10, 10, 100, 200 }, true);
        sub->fTable = 1;
        // Writes a length-prefixed name straight into a field of the subform, without a
        // terminator.
        auto name = [](uint8_t* to, const char* text) {
            to[0] = uint8_t(std::strlen(text));
            std::memcpy(to + 1, text, to[0]);
        };
        name(sub->fDetailForm, "Detail");
        name(sub->fListForm, "Rows");
        const int16_t item = ContextMenuItem(kContextSelectionMenu, kContextMethodOrForm);
        TbMenuPopUpScriptItem(item);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        TbMenuPopUpScriptItem(item);
        // Control makes it a context click and Shift turns the choice to the list form, so both
        // bits are needed.
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick(kModifierControl | kModifierShift)));
        // "Detail" resolves to form 7 and, with Shift, "Rows" to form 9, both in table 1.
        // Comparing the whole vector also shows that each click opened exactly one form.
        EXPECT_EQ(opened, (std::vector<std::pair<int16_t, int16_t>> { { 1, 7 }, { 1, 9 } }));
        EXPECT_EQ(page.editor->beeps, 0);
        // The object's own item opens the other form: the list form, with Shift the detail.
        const int16_t own = ContextMenuItem(kContextSelectionMenu, kContextOwn);
        TbMenuPopUpScriptItem(own);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        TbMenuPopUpScriptItem(own);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick(kModifierControl | kModifierShift)));
        // The vector still holds the first two entries. The own item adds 9 and then 7, the
        // reverse of the method item.
        EXPECT_EQ(opened, (std::vector<std::pair<int16_t, int16_t>> { { 1, 7 }, { 1, 9 }, { 1, 9 }, { 1, 7 } }));
        // An Option-click on the subform opens them too, leaving the selection alone.
        opened.clear();
        // The casts give both elements one type, which the braced list needs: combining two
        // modifiers with | gives an int.
        for (const uint16_t modifiers : { uint16_t(kModifierOption), uint16_t(kModifierOption | kModifierShift) }) {
            TbEventRecord click {};
            click.what = kEventMouseDown;
            click.message = 1;
            click.modifiers = modifiers;
            click.when = 1000;
            // MouseDown gets a window point, so the form point 50, 50, which lies inside the
            // subform, is converted first.
            EXPECT_TRUE(page.editor->MouseDown(page.editor->FormToWindow(TbPoint { 50, 50 }), click));
        }
        EXPECT_EQ(opened, (std::vector<std::pair<int16_t, int16_t>> { { 1, 7 }, { 1, 9 } }));
        EXPECT_EQ(sub->fSelected, 1) << "no band chose anew";
        // Fixes the count at 2 whatever the Option-clicks did, so the size check below speaks for
        // the missing name alone.
        opened.resize(2);
        name(sub->fDetailForm, "Gone");
        TbMenuPopUpScriptItem(item);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(opened.size(), 2u) << "no such form: nothing opened";
        // The count was 0 after the earlier choices, so the single beep belongs to the name that
        // is not in the list.
        EXPECT_EQ(page.editor->beeps, 1);
    }
    // Both services go back before the list is disposed of, since the replacement for
    // TableFormList still holds that handle.
    TheDesignServices().OpenForm = keptOpen;
    TheFormResourceServices().TableFormList = keptList;
    TbHandleDispose(list);
    lists = keptLists;
    DisposeFieldArray(tables[0].fieldArray);
    tables = kept;
}

TEST_F(EditorContextMenuTest, TheUserModeEditorGetsItsOwnMenus)
{
    Page page;
    // The menu pair depends on the editor's mode and the selection chooses within the pair; the
    // same object "a" gives first one menu and then the other.
    page.editor->SetUserFormMode(true);
    page.Add("a", { 10, 10, 20, 20 });
    ContextMenuBuild b;
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    EXPECT_EQ(b.menuId, kUserContextEmptyMenu);
    DisposeContextMenu(b);
    page.Select("a");
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    EXPECT_EQ(b.menuId, kUserContextSelectionMenu);
    // Pins the length of the whole menu, so an item gained or lost shows even if its table was not
    // changed.
    EXPECT_EQ(TbMenuItemCount(b.menu), 15);
    DisposeContextMenu(b);
}

TEST_F(EditorContextMenuTest, AVariablesChoiceListSubmenuOffersNoneTheListsByNameAndTheirEditor)
{
    // The manager has to exist before the structure file is created, and at the end the file is
    // closed before the manager goes.
    InitPseudoResManager();
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Base.7QR").string();
    const int16_t structure = PseudoCreateResFileByPath(path.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
    ASSERT_GT(structure, 0);
    // PseudoAddResource below names no file, so the structure is made the current one first to
    // receive the directory.
    PseudoUseResFile(structure);
    // The structure's lists: "Zeta" list 12, then "Alpha" list 4.
    const int16_t zeta = 12, alpha = 4, two = 2;
    // The directory is written byte by byte: the count at offset 0, then entries of 34 bytes from
    // offset 6, each a length-prefixed name with the list's number at kListEntryNumberAt.
    std::string directory(size_t(ChoiceDirectorySize(2)), '\0');
    std::memcpy(directory.data(), &two, 2);
    directory[6] = 4;
    std::memcpy(directory.data() + 7, "Zeta", 4);
    std::memcpy(directory.data() + 6 + kListEntryNumberAt, &zeta, 2);
    // The second entry starts 34 bytes after the first, at offset 40, with its characters from 41.
    directory[6 + 34] = 5;
    std::memcpy(directory.data() + 7 + 34, "Alpha", 5);
    std::memcpy(directory.data() + 6 + 34 + kListEntryNumberAt, &alpha, 2);
    Handle h = TbHandleNew(int32_t(directory.size()));
    std::memcpy(*h, directory.data(), directory.size());
    ASSERT_EQ(PseudoAddResource(h, kChoiceDirectoryType, 0), noErr);
    {
        Page page;
        auto* v = page.Add<VarObject>("v", { 10, 10, 30, 100 }, true);
        // The variable refers to a list by its number, 12, and not by its place in the directory
        // or the menu.
        v->SetChoiceList(zeta);
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        const int16_t own = ContextMenuItem(kContextSelectionMenu, kContextOwn);
        uint8_t text[256] = { 0 };
        TbMenuItemGetText(b.menu, own, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Choice List");
        EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, own));
        ASSERT_NE(b.choiceMenuId, 0);
        TbMenu* lists = TbMenuFindSubmenu(b.choiceMenuId);
        ASSERT_NE(lists, nullptr);
        std::vector<std::string> items;
        for (int16_t i = 1; i <= TbMenuItemCount(lists); ++i) {
            TbMenuItemGetText(lists, i, text);
            items.emplace_back(reinterpret_cast<char*>(text + 1), text[0]);
        }
        // The lists appear by name and not as stored: "Zeta" comes first in the directory but
        // third in the menu. The item chosen must therefore be mapped back to the list's number.
        EXPECT_EQ(items, (std::vector<std::string> { "None", "Alpha", "Zeta", "-", "Edit Choice Lists..." }));
        EXPECT_NE(TbMenuItemGetMark(lists, 3), 0) << "the variable's list checked";
        EXPECT_EQ(TbMenuItemGetMark(lists, 1), 0);
        const int16_t listsId = b.choiceMenuId;
        DisposeContextMenu(b);
        EXPECT_EQ(TbMenuFindSubmenu(listsId), nullptr);

        // Alpha chosen, undone, then none.
        TbMenuPopUpScriptSubmenuItem(listsId, 2);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(v->GetChoiceList(), alpha);
        EXPECT_TRUE(page.editor->modified);
        page.editor->Undo().Undo(*page.editor, false);
        EXPECT_EQ(v->GetChoiceList(), zeta) << "one undo step gives the old list back";
        TbMenuPopUpScriptSubmenuItem(listsId, 1);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        // "None" is stored as -1 and not as a list number.
        EXPECT_EQ(v->GetChoiceList(), -1);

        // A locked form shows the lists but takes no choice.
        page.editor->editable = false;
        // Item 3 is "Zeta", so a choice wrongly accepted would show as 12 in place of -1.
        TbMenuPopUpScriptSubmenuItem(listsId, 3);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(v->GetChoiceList(), -1);

        // A static text has no list; the user-mode editor has no own item.
        page.editor->editable = true;
        // Deselected so that the text added next is the whole selection.
        v->fSelected = 0;
        page.Add<TextObject>("t", { 40, 10, 60, 100 }, true);
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_EQ(b.choiceMenuId, 0);
        DisposeContextMenu(b);
    }
    // The inner block has ended, so the page is gone before the structure its choice lists came
    // from is closed.
    PseudoCloseResFile(structure, false);
    DisposePseudoResManager();
}

TEST_F(EditorContextMenuTest, StoreAsTemplateKeepsTheClickedObjectsLookInTheProgramsOverlay)
{
    testsupport::TempDir dir;
    const std::string overlay = (dir.path() / "Res7Q.RSR").string();
    // Points the overlay into the test's own folder, so the templates are written there and not
    // beside the shipped resources.
    SetProgramOverlayPath(overlay);
    // Templates are also held in memory; clearing them first means that those found later come
    // from this test.
    ClearObjectTemplates();
    {
        Page page;
        auto* rect = page.Add("r", { 10, 10, 40, 40 }, true);
        // A distinctive colour to look for when the template is read back.
        rect->fBackColor = 0x00AA00;
        // A locked form gives its objects as templates too.
        page.editor->editable = false;
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        const int16_t item = ContextMenuItem(kContextSelectionMenu, kContextTemplate);
        EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, item));
        DisposeContextMenu(b);
        TbMenuPopUpScriptItem(item);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(page.editor->beeps, 0);
        // Storing a template writes to the overlay, so it needs no editable form and leaves the
        // modified flag alone.
        EXPECT_FALSE(page.editor->modified) << "the form itself is not changed";
    }
    // With the templates in memory dropped and the program's files closed, what is found below
    // must have come from the file on disk.
    ClearObjectTemplates();
    CloseProgramResourceFiles();
    const int16_t file = TbResFileOpenByName(overlay, kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "the templates were written to the overlay";
    EXPECT_EQ(LoadObjectTemplates(), 0);
    // Belongs to no editor and serves to find the template slot for rectangles.
    RectObject probe(nullptr);
    const LayoutObject* back = TemplateAt(TemplateSlotOf(probe));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fBackColor, 0x00AA00);
    TbResFileClose(file);
    ClearObjectTemplates();
    SetProgramOverlayPath("");
}

TEST_F(EditorContextMenuTest, TheUserModeDisplaySubmenuShowsAndSwitchesTheDisplayItems)
{
    Page page;
    page.editor->SetUserFormMode(true);
    // Starts with the rulers off, so the first pass switches them on and the second, with a
    // selection, switches them off: both directions and both menus are covered. The cast is there
    // because ~ and & work on int.
    page.editor->displayOptions = uint8_t(page.editor->displayOptions & ~kDisplayRulers);
    for (bool selected : { false, true }) {
        SCOPED_TRACE(selected ? "a selection" : "nothing selected");
        if (selected)
            page.Add("a", { 10, 10, 20, 20 }, true);
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        ASSERT_NE(b.displayMenuId, 0);
        TbMenu* display = TbMenuFindSubmenu(b.displayMenuId);
        ASSERT_NE(display, nullptr);
        // Item n runs the Display menu's item n + 1: item 4 the rulers.
        uint8_t text[256] = { 0 };
        TbMenuItemGetText(display, 4, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Rulers");
        // The mark must agree with the option bit on each pass, unmarked on the first and marked
        // on the second.
        EXPECT_EQ(TbMenuItemGetMark(display, 4) != 0, (page.editor->displayOptions & kDisplayRulers) != 0);
        const int16_t id = b.displayMenuId;
        const bool before = (page.editor->displayOptions & kDisplayRulers) != 0;
        DisposeContextMenu(b);
        EXPECT_EQ(TbMenuFindSubmenu(id), nullptr);
        TbMenuPopUpScriptSubmenuItem(id, 4);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_NE((page.editor->displayOptions & kDisplayRulers) != 0, before) << "the rulers switched";
    }
    // The design editor's menus have no display submenu.
    page.editor->SetUserFormMode(false);
    ContextMenuBuild b;
    // The object added in the second pass is still selected, so this is the design editor's
    // selection menu.
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    EXPECT_EQ(b.displayMenuId, 0);
    DisposeContextMenu(b);
}

std::vector<std::string> ItemTexts(TbMenu* menu)
{
    std::vector<std::string> items;
    uint8_t text[256] = { 0 };
    // A null menu gives an empty list, so a missing submenu shows as a failed comparison and not
    // as a crash.
    for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i) {
        TbMenuItemGetText(menu, i, text);
        items.emplace_back(reinterpret_cast<char*>(text + 1), text[0]);
    }
    return items;
}

std::string ItemText(TbMenu* menu, int16_t item)
{
    uint8_t text[256] = { 0 };
    TbMenuItemGetText(menu, item, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// The appearance submenu: the six appearances of the shipped list, the object's own
// checked; an editable object (whose look draws it) has the look's own as well; a
// group takes none and a locked form takes no choice. A choice is one undo step.
TEST_F(EditorContextMenuTest, TheAppearanceSubmenuOffersTheAppearancesAnObjectTakes)
{
    // The order matters: an appearance's value is its place counted from 0, so "None" is 0,
    // "Shadow" 2 and the added "Look's Own" 6.
    const std::vector<std::string> six = { "None", "Plain", "Shadow", "Raised", "Sunken", "Etched" };
    std::vector<std::string> seven = six;
    seven.push_back("Look's Own");
    enum Kind { kRect, kVariable, kGroup };
    struct Case {
        const char* what;
        Kind kind;
        bool editable;
        int16_t appearance;
        std::vector<std::string> items;
        bool enabled;
    };
    const Case cases[] = {
        { "a rectangle", kRect, true, 2, six, true },
        { "a variable", kVariable, true, 6, seven, true },
        { "a group", kGroup, true, 0, six, false },
        { "a locked form", kRect, false, 0, six, false },
    };
    const int16_t at = ContextMenuItem(kContextSelectionMenu, kContextAppearance);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.editor->editable = c.editable;
        // The casts give the two rectangle and variable branches a common type, since ?: does not
        // find a shared base class by itself.
        LayoutObject* o = c.kind == kRect       ? static_cast<LayoutObject*>(page.Add("o", { 10, 10, 40, 40 }, true))
                          : c.kind == kVariable ? static_cast<LayoutObject*>(page.Add<VarObject>("o", { 10, 10, 40, 40 }, true))
                                                : page.Add<GroupObject>("o", { 10, 10, 40, 40 }, true);
        o->fAppearance = c.appearance;
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_EQ(TbMenuItemIsEnabled(b.menu, at), c.enabled);
        // The submenu is built even where the item is dimmed, so its texts and mark are checked
        // for the group and the locked form too.
        ASSERT_NE(b.appearanceMenuId, 0);
        TbMenu* appearances = TbMenuFindSubmenu(b.appearanceMenuId);
        EXPECT_EQ(ItemTexts(appearances), c.items) << "items 27 to 32 (and 78) of the shipped 'STR#' 803";
        // Every item is compared, so a second mark would fail as well as a missing one. Appearance
        // 2 must be marked at item 3.
        for (int16_t i = 1; i <= TbMenuItemCount(appearances); ++i)
            EXPECT_EQ(TbMenuItemGetMark(appearances, i) != 0, i == c.appearance + 1) << i;
        const int16_t id = b.appearanceMenuId;
        DisposeContextMenu(b);
        EXPECT_EQ(TbMenuFindSubmenu(id), nullptr);

        // The last item chosen (a dimmed submenu gives no choice); undone, the old
        // appearance is back.
        TbMenuPopUpScriptSubmenuItem(id, int16_t(c.items.size()));
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        const int16_t wanted = c.enabled ? int16_t(c.items.size() - 1) : c.appearance;
        EXPECT_EQ(o->fAppearance, wanted);
        EXPECT_EQ(page.editor->modified, c.enabled);
        if (c.enabled) {
            // One call has to restore the old value, so a choice that took two undo steps would
            // fail here.
            page.editor->Undo().Undo(*page.editor, false);
            EXPECT_EQ(o->fAppearance, c.appearance);
        }
        if (!c.editable) {
            // Calls the editor directly, past the dimmed menu. The scripted choice above made no
            // sound, so this call accounts for the one beep.
            EXPECT_FALSE(page.editor->SetAppearanceOfSelection(2));
            EXPECT_EQ(page.editor->beeps, 1) << "a locked form refuses with a beep";
            EXPECT_EQ(o->fAppearance, c.appearance);
        }
    }
}

// The variant tables: buttons every item of 'STR#' 131 but 16 and 31, lists the
// standard and item 16 (variant 15); variant 15 counts as the second entry.
TEST_F(EditorContextMenuTest, TheVariantTableOfASubKind)
{
    struct Case {
        int32_t subKind;
        size_t entries;
        VariantEntry second, last;
    };
    // In the filled tables the value is the item less one. Items 1 to 34 without 16 and 31 make
    // the 32 entries of the first row, ending at item 34 with value 33.
    const Case cases[] = {
        { 2, 32, { 2, 1 }, { 34, 33 } },  { 28, 32, { 2, 1 }, { 34, 33 } }, { 18, 32, { 2, 1 }, { 34, 33 } },
        { 5, 2, { 16, 15 }, { 16, 15 } }, { 16, 2, { 16, 15 }, { 16, 15 } }, { 23, 2, { 16, 15 }, { 16, 15 } },
        { 0, 0, {}, {} },                 { 4, 0, {}, {} },                   { 12, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sub-kind " + std::to_string(c.subKind));
        const std::vector<VariantEntry> table = VariantTable(c.subKind);
        ASSERT_EQ(table.size(), c.entries);
        // An empty table is the whole answer for these sub-kinds, and there is no first or last
        // entry to read.
        if (table.empty())
            continue;
        EXPECT_EQ(table[0].item, 1);
        EXPECT_EQ(table[0].value, 0);
        EXPECT_EQ(table[1].item, c.second.item);
        EXPECT_EQ(table[1].value, c.second.value);
        EXPECT_EQ(table.back().item, c.last.item);
        EXPECT_EQ(table.back().value, c.last.value);
        for (const VariantEntry& e : table)
            EXPECT_TRUE(e.item != 31 && (e.item != 16 || c.entries == 2)) << e.item;
        // Holds for both tables: in the short one value 15 really is the second entry, while the
        // long one leaves out item 16 and still answers 2.
        EXPECT_EQ(VariantEntryOf(table, 15), 2);
        EXPECT_EQ(VariantEntryOf(table, 0), 1);
    }
    EXPECT_EQ(VariantEntryOf(VariantTable(2), 17), 17) << "item 18 is the seventeenth entry after item 16 left out";
    // The short table has the values 0 and 15, so value 3 has no entry and gives 0, which no item
    // uses as items count from 1.
    EXPECT_EQ(VariantEntryOf(VariantTable(5), 3), 0);
}

// A single button or list gets its variants as a last item: the shipped names, its
// own checked; a choice sets the variant as one undo step; a rectangle or an enterable
// variable gets none, two variables none either.
TEST_F(EditorContextMenuTest, AVariablesVariantListSetsItsVariant)
{
    Page page;
    auto* tabs = page.Add<VarObject>("t", { 10, 10, 40, 200 }, true);
    tabs->fSubKind = 16;
    tabs->fSubSubtype = 15;
    ContextMenuBuild b;
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    ASSERT_NE(b.variantMenuId, 0);
    // The variant item is added at the end of the menu, so it is found by the count and not
    // through ContextMenuItem.
    const int16_t last = TbMenuItemCount(b.menu);
    EXPECT_EQ(ItemText(b.menu, last), "Variant") << "item 11 of the shipped 'STR#' 551";
    EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, last));
    TbMenu* variants = TbMenuFindSubmenu(b.variantMenuId);
    EXPECT_EQ(ItemTexts(variants), (std::vector<std::string> { "Standard", "Alternate" }));
    EXPECT_NE(TbMenuItemGetMark(variants, 2), 0) << "variant 15 is the second entry";
    const int16_t id = b.variantMenuId;
    DisposeContextMenu(b);
    EXPECT_EQ(TbMenuFindSubmenu(id), nullptr);

    // Entry 1 has the value 0, so the choice takes the variant from 15 to 0 and the undo must
    // bring back 15.
    TbMenuPopUpScriptSubmenuItem(id, 1);
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(tabs->fSubSubtype, 0);
    EXPECT_TRUE(page.editor->modified);
    page.editor->Undo().Undo(*page.editor, false);
    EXPECT_EQ(tabs->fSubSubtype, 15) << "one undo step";

    // A button: its long list, the twentieth entry is variant 20 (item 21).
    tabs->fSubKind = 2;
    tabs->fSubSubtype = 20;
    ASSERT_TRUE(BuildContextMenu(*page.editor, b));
    variants = TbMenuFindSubmenu(b.variantMenuId);
    ASSERT_EQ(TbMenuItemCount(variants), 32);
    EXPECT_EQ(ItemText(variants, 20), "Variant 20");
    EXPECT_NE(TbMenuItemGetMark(variants, 20), 0);
    const int16_t buttonId = b.variantMenuId;
    DisposeContextMenu(b);
    // Entry 32 is item 34, whose value is 33; the two items left out, 16 and 31, make the
    // difference between entry and item.
    TbMenuPopUpScriptSubmenuItem(buttonId, 32);
    EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
    EXPECT_EQ(tabs->fSubSubtype, 33);

    // None for an enterable variable, a rectangle, or two objects.
    struct None {
        const char* what;
        int32_t subKind;
        bool withRect;
    };
    // In the second case sub-kind 2 on its own would get variants, so the second selected object
    // is the one reason for having none.
    const None nones[] = { { "an enterable variable", 0, false }, { "two objects", 2, true } };
    for (const None& n : nones) {
        SCOPED_TRACE(n.what);
        tabs->fSubKind = n.subKind;
        if (n.withRect)
            page.Add("r", { 50, 10, 60, 20 }, true);
        // A fresh copy of the shipped menu gives the count to compare with, so an appended item
        // shows even if its id were 0.
        TbMenu* shipped = TbMenuGetResource(kContextSelectionMenu);
        const int16_t before = TbMenuItemCount(shipped);
        TbMenuDispose(shipped);
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_EQ(b.variantMenuId, 0);
        EXPECT_EQ(TbMenuItemCount(b.menu), before);
        DisposeContextMenu(b);
    }
}

// The object's own item of a tab control opens its set-up (its default values); of a
// picture, the picture library's page of the toolbox window.
TEST_F(EditorContextMenuTest, TheOwnItemOpensAVariablesSetUpOrThePictureLibrary)
{
    std::vector<int16_t> pages;
    const auto kept = TheDesignServices().OpenToolbox;
    // Refers to the local vector, so the old service is put back at the end, while that vector
    // still exists.
    TheDesignServices().OpenToolbox = [&](int16_t page) { pages.push_back(page); };
    const int16_t own = ContextMenuItem(kContextSelectionMenu, kContextOwn);
    {
        Page page;
        auto* tabs = page.Add<VarObject>("t", { 10, 10, 40, 200 }, true);
        tabs->fSubKind = 16;
        ContextMenuBuild b;
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_EQ(ItemText(b.menu, own), "Variable Set-up...");
        EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, own));
        EXPECT_EQ(b.choiceMenuId, 0) << "a tab control has no choice list";
        DisposeContextMenu(b);
        // The answer is queued before the click because the dialog opens and closes inside
        // ContextMenu. The text put in vTexte has two lines parted by a carriage return and comes
        // back from the variable in the same form.
        DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", "One\rTwo" } }));
        TbMenuPopUpScriptItem(own);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        EXPECT_EQ(DefaultStringsText(tabs->DefaultStrings()), "One\rTwo");
        EXPECT_TRUE(page.editor->modified);

        // Deselects the tab control so that the picture alone decides what the own item says and
        // does.
        page.Select("");
        page.Add<ImageObject>("p", { 50, 10, 90, 60 }, true);
        ASSERT_TRUE(BuildContextMenu(*page.editor, b));
        EXPECT_EQ(ItemText(b.menu, own), "Picture Library...");
        EXPECT_TRUE(TbMenuItemIsEnabled(b.menu, own));
        DisposeContextMenu(b);
        TbMenuPopUpScriptItem(own);
        EXPECT_TRUE(page.editor->ContextMenu(ControlClick()));
        // A single entry also shows that the tab control's set-up, chosen earlier, did not open
        // the toolbox.
        EXPECT_EQ(pages, std::vector<int16_t> { 4 });
    }
    TheDesignServices().OpenToolbox = kept;
}

} // namespace
