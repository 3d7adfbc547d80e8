// The list engine's records: texts cut to the list's limit in blocks of the least
// size, the chain of live lists, disposal, the finders' depth-first order, copies,
// removal and insertion anywhere in the tree, and the lines rebuilt after a delete.
#include "tests/forms/lists/ListFixture.h"

#include "framework/memory/LastError.h"
#include "toolbox/TextEdit.h"

#include <gtest/gtest.h>

namespace {

using namespace listtest;

using ListContexts = ListFixture;

// Each text goes in twice, once when the item is made and once as a later change, and both must
// end with the same text and block size. That keeps the two ways of writing a text to one rule.
TEST_F(ListContexts, TextsAreCutToTheLimitAndTheBlockFitsTheText)
{
    struct Case {
        const char* what;
        int16_t limit;
        std::string text;
        bool doubleByte;
        size_t kept;
    };
    const std::string a29(29, 'a'), a30(30, 'a'), a31(31, 'a');
    // The limit counts bytes, but a character is not split: 30 letters and a two-byte character
    // make 32 bytes, and cutting at 31 would keep half of it, so 30 are kept. With 29 letters the
    // character ends exactly at byte 31 and stays, and the b after it goes. Read as single bytes,
    // the first of these texts keeps 31.
    const Case cases[] = {
        { "exactly the limit", 31, a31, false, 31 },
        { "one over the limit", 31, a31 + "b", false, 31 },
        { "far over the limit", 31, std::string(200, 'x'), false, 31 },
        { "a two-byte character across the cut", 31, a30 + "\x82\xA0", true, 30 },
        { "a two-byte character before the cut", 31, a29 + "\x82\xA0" + "b", true, 31 },
        { "the same bytes as single-byte text", 31, a30 + "\x82\xA0", false, 31 },
        { "no limit below 255", 255, std::string(255, 'y'), false, 255 },
        { "an empty text", 31, "", false, 0 },
    };
    for (const Case& c : cases) {
        if (c.doubleByte)
            UseDoubleByteText();
        ListContext* list = NewList(c.limit);
        ListItemHandle item = Add(list, c.text);
        ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(Text(item), c.text.substr(0, c.kept)) << c.what;
        // The block is sized by the text that was kept, not by the text that was passed: 200
        // letters cut to 31 take the same block as 31 letters.
        EXPECT_EQ(TbHandleGetSize(reinterpret_cast<Handle>(item)), ListItemBlockSize(int32_t(c.kept))) << c.what;
        // A text given later is cut by the same rule.
        ListItemHandle later = Add(list, "seed");
        ASSERT_TRUE(SetListItemText(list, later, P(c.text).s)) << c.what;
        EXPECT_EQ(Text(later), Text(item)) << c.what;
        EXPECT_EQ(TbHandleGetSize(reinterpret_cast<Handle>(later)), ListItemBlockSize(int32_t(c.kept))) << c.what;
        // Put back after each case because the service is global: the case with the same bytes as
        // single-byte text comes right after two that turned double-byte text on.
        gIndexedStringServices.DoubleByteScript = [] { return false; };
    }
}

TEST_F(ListContexts, AnItemBlockGrowsPastThirtyFiveCharactersAndShrinksBack)
{
    ListContext* list = NewList(255);
    ListItemHandle item = Add(list, "x");
    const auto size = [&] { return TbHandleGetSize(reinterpret_cast<Handle>(item)); };
    const int32_t least = size();
    // A text of one character already takes the least block, the header and one byte plus room for
    // 35 characters. Up to 35 the size stays the same, at 36 it is one byte more, and a short text
    // set later brings it back down.
    EXPECT_EQ(least, kListItemHeader + 1 + 35);
    ASSERT_TRUE(SetListItemText(list, item, P(std::string(35, 'm')).s));
    EXPECT_EQ(size(), least) << "35 characters fit the least block";
    ASSERT_TRUE(SetListItemText(list, item, P(std::string(36, 'm')).s));
    EXPECT_EQ(size(), least + 1) << "the 36th character takes one byte more";
    ASSERT_TRUE(SetListItemText(list, item, P("short").s));
    EXPECT_EQ(size(), least);
}

TEST_F(ListContexts, ABlockThatCannotGrowKeepsItsTextAndTheErrorIsLeft)
{
    ListContext* list = NewList(255);
    ListItemHandle item = Add(list, "kept");
    Handle block = reinterpret_cast<Handle>(item);
    // The block must really have to grow for this test to mean anything. With spare capacity for
    // 255 characters, the text could be written in place and the lock would not matter.
    ASSERT_LT(TbHandleGetCapacity(block), ListItemBlockSize(255));
    // A locked block may not move, so the request for more room fails. The old text and the size
    // for its 4 characters must both survive, which means that the block is enlarged before any of
    // the new text is written.
    TbHandleLock(block);
    EXPECT_FALSE(SetListItemText(list, item, P(std::string(255, 'w')).s));
    EXPECT_EQ(LastError(), -108);
    TbHandleUnlock(block);
    EXPECT_EQ(Text(item), "kept");
    EXPECT_EQ(TbHandleGetSize(block), ListItemBlockSize(4));
}

TEST_F(ListContexts, AnItemThatCannotBeMadeChangesNothing)
{
    ListContext* list = NewList();
    Add(list, "one");
    // Adding "one" marked the list as changed, so the mark is cleared first; otherwise the check
    // at the end could not tell whether the failed addition had set it.
    list->dirty = 0;
    const uint64_t budget = TbArenaGetBudget();
    // With the budget set to what is already in use, the next allocation fails. It is put back
    // right after the single call, so the checks below and later tests can allocate again.
    TbArenaSetBudget(TbArenaBytesInUse());
    ListItemHandle item = Add(list, std::string(200, 'q'));
    TbArenaSetBudget(budget);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(RootTexts(list), std::vector<std::string> { "one" });
    EXPECT_EQ(list->dirty, 0);
}

TEST_F(ListContexts, InitialisingWritesItsValuesAndKeepsTheRest)
{
    ListContext ctx;
    // Values are put in before the call to separate two groups of fields. The colour must be
    // overwritten, while the line height and the rectangle must come through unchanged.
    ctx.minLineHeight = 20;
    ctx.boundsRect = TbRect { 1, 2, 3, 4 };
    ctx.foreColor = 0x123456;
    TheListDefaults().fontSize = 9;
    ASSERT_EQ(InitListContext(&ctx, 1, 64), &ctx);
    // The shared defaults are reset before the checks. Finding 9 in ctx.fontSize afterwards shows
    // that the value was copied when the list was initialised and is not looked up later.
    TheListDefaults() = ListDefaults {};
    EXPECT_EQ(ctx.magic, kListMagic);
    EXPECT_EQ(ctx.kind, kListScrolling);
    EXPECT_EQ(ctx.foreColor, 0);
    EXPECT_EQ(ctx.backColor, -4);
    EXPECT_EQ(ctx.textLimit, 64);
    EXPECT_EQ(ctx.centreSelection, 1);
    EXPECT_EQ(ctx.fontSize, 9);
    EXPECT_EQ(ctx.okButtonItem, 1);
    EXPECT_EQ(ctx.auxButtonItem, 3);
    EXPECT_EQ(ctx.expandButtonItem, 2);
    EXPECT_EQ(ctx.dblClickToggles, 1);
    EXPECT_EQ(ctx.minLineHeight, 20) << "not the initialiser's";
    EXPECT_EQ(ctx.boundsRect.right, 4);
    EXPECT_EQ(FirstLiveList(), &ctx) << "newest first";
    // A second initialisation keeps one entry in the chain and frees the items.
    ListContext* other = NewList();
    Add(&ctx, "gone");
    // Taken after the item is added, and no lines have been built, so the fall by exactly one is
    // the block of "gone".
    const uint32_t handles = TbHandleCountLive();
    InitListContext(&ctx, 0, 31);
    EXPECT_EQ(TbHandleCountLive(), handles - 1);
    EXPECT_EQ(ctx.firstItem, nullptr);
    int live = 0;
    // Initialising a live list again must not enter it twice. With the chain other, ctx, putting
    // ctx in front without taking it out first would make ctx point to other and other back to
    // ctx, and a walk like this one would not end.
    for (ListContext* l = FirstLiveList(); l; l = l->nextList)
        live += l == &ctx;
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(IsLiveList(other));
    // The record is a local variable, so it has to leave the chain of live lists before the
    // function returns; otherwise the chain would point into a dead stack frame.
    EXPECT_TRUE(DisposeList(&ctx));
}

TEST_F(ListContexts, OnlyALiveListIsDisposedAndDisposingFreesItsWholeTree)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "a");
    AddBelow(list, AddBelow(list, a, "a1"), "a1a");
    Add(list, "b");
    // Building the lines allocates one more handle, which makes five with a, a1, a1a and b. The
    // two lower items have no line while a is shut, so disposal has to go through the tree of
    // items and not through the lines.
    Lines(list);
    const uint32_t before = TbHandleCountLive();
    ASSERT_TRUE(DisposeList(list));
    EXPECT_EQ(TbHandleCountLive(), before - 5) << "four items and the lines";
    EXPECT_FALSE(IsLiveList(list));
    // Disposing empties the record and clears its magic but does not free the record itself. That
    // is why its fields can be read here and why it can be initialised again further down.
    EXPECT_EQ(list->magic, 0u);
    EXPECT_EQ(list->firstItem, nullptr);
    EXPECT_EQ(list->lastItem, nullptr);

    ListContext never;
    const uint32_t after = TbHandleCountLive();
    struct Case {
        const char* what;
        ListContext* ctx;
    };
    // The same answers are expected of three kinds of dead list. Each entry point has to check
    // that the list is live before it touches it: disposing says false, making or finding an item
    // gives null, and the count is 0.
    for (const Case& c : { Case { "disposed before", list }, Case { "never initialised", &never }, Case { "null", nullptr } }) {
        EXPECT_FALSE(DisposeList(c.ctx)) << c.what;
        EXPECT_FALSE(IsLiveList(c.ctx)) << c.what;
        EXPECT_EQ(TbHandleCountLive(), after) << c.what << ": nothing freed";
        EXPECT_EQ(NewListItem(c.ctx, P("x").s, 0, 0, 0, nullptr, 0, 0, 0), nullptr) << c.what;
        EXPECT_EQ(FindListItemByNumber(c.ctx, 0), nullptr) << c.what;
        EXPECT_EQ(CountListItems(c.ctx), 0) << c.what;
    }
    // The record can be used again.
    InitListContext(list, 0, 31);
    Add(list, "again");
    EXPECT_EQ(RootTexts(list), std::vector<std::string> { "again" });
}

TEST_F(ListContexts, ClearingKeepsTheListLiveAndStoresAnOpenEdit)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "a");
    AddBelow(list, a, "a1");
    Lines(list);
    list->selectedLine = 1;
    list->editor = TbTextEditNew("renamed", 7);
    list->lastSelectKey = 9;
    ClearList(list);
    EXPECT_TRUE(IsLiveList(list));
    EXPECT_EQ(list->editor, nullptr);
    // The edit has to end before the items are freed, because its text goes into the item of the
    // selected line. The line number is kept, although the line no longer exists.
    EXPECT_EQ(list->lastEditedLine, 1);
    EXPECT_EQ(list->firstItem, nullptr);
    EXPECT_EQ(list->lastItem, nullptr);
    EXPECT_EQ(list->lines, nullptr);
    EXPECT_EQ(list->lineCount, 0);
    EXPECT_EQ(list->lastSelectKey, 0);
    EXPECT_EQ(list->dirty, 1);
    // With both ends of the chain null, the next item becomes the first one and does not hang from
    // a freed block.
    Add(list, "b");
    EXPECT_EQ(Lines(list), std::vector<std::string> { "b/0" });
}

TEST_F(ListContexts, EndingAnEditStoresItsTextInTheSelectedItemCutToTheLimit)
{
    ListContext* list = NewList(5);
    Add(list, "one");
    Add(list, "two");
    Lines(list);
    list->selectedLine = 2;
    // Without an open editor the call returns with nothing changed, and handled stays 0 although a
    // line is selected.
    EndListItemEdit(list); // not editing: nothing
    EXPECT_EQ(list->handled, 0);
    list->editor = TbTextEditNew("changed", 7);
    EndListItemEdit(list);
    EXPECT_EQ(RootTexts(list), (std::vector<std::string> { "one", "chang" }));
    EXPECT_EQ(list->lastEditedLine, 2);
    EXPECT_EQ(list->handled, 1);
    EXPECT_FALSE(IsEditingList(list));
}

// a (1, data 10)
//   a1 (2, data 20)
//     a1a (3, data 30)
//   a2 (4, data 20)
// b (5, data 20), ref 7
class Finders : public ListFixture {
public:
    // Builds the tree drawn above. Data 20 is given to a1, a2 and b, and ref 7 to a1 and b, so
    // that what a finder returns also shows the order in which it searched.
    void SetUp() override
    {
        ListFixture::SetUp();
        list = NewList();
        a = Add(list, "a", 1, 10);
        a1 = AddBelow(list, a, "a1", 2, 20);
        a1a = AddBelow(list, a1, "a1a", 3, 30);
        a2 = AddBelow(list, a, "a2", 4, 20);
        b = Add(list, "b", 5, 20);
        (**a1).ref = 7;
        (**b).ref = 7;
    }
    ListContext* list = nullptr;
    // Public because tests below form pointers such as &Finders::a1. Each test is a class derived
    // from this one, and C++ does not let a derived class form such a pointer to a protected
    // member through the base's name.
    ListItemHandle a = nullptr, a1 = nullptr, a1a = nullptr, a2 = nullptr, b = nullptr;
};

TEST_F(Finders, SearchDepthFirstWithTheWildcardNumber)
{
    struct Case {
        const char* what;
        ListItemHandle found;
        std::string expected;
    };
    // The order of the search is a, a1, a1a, a2, b. Data 20 is therefore first met at a1; asking
    // for number 4 as well passes over a1, whose number is 2, and stops at a2. Ref 0 has a special
    // meaning unless the last argument asks for a search: the last root item is returned, here b,
    // even though its own ref is 7.
    const Case cases[] = {
        { "data 20, any number: a sublist before the next sibling", FindListItemByData(list, 20, kAnyItemNumber), "a1" },
        { "data 20, number 4", FindListItemByData(list, 20, 4), "a2" },
        { "data 20, number 5", FindListItemByData(list, 20, 5), "b" },
        { "data 20, a number none has", FindListItemByData(list, 20, 9), "(none)" },
        { "data 10, any number: an item before its sublist", FindListItemByData(list, 10, kAnyItemNumber), "a" },
        { "number 3, two levels down", FindListItemByNumber(list, 3), "a1a" },
        { "ref 7: the first in depth-first order", FindListItemByRef(list, 7, 0), "a1" },
        { "ref 0 without searching: the last item", FindListItemByRef(list, 0, 0), "b" },
        { "ref 0 searched: the first with ref 0", FindListItemByRef(list, 0, 1), "a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.found), c.expected) << c.what;
}

TEST_F(Finders, FindingAndExpandingOpensThePathButNotTheItem)
{
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "b/0" }));
    // The number is compared as it stands, and no item has the wildcard's value. Nothing is opened
    // by a search that fails.
    EXPECT_EQ(FindAndExpandByData(list, 30, kAnyItemNumber), nullptr) << "the wildcard is not taken here";
    // Reaching a1a opens a and a1, the items above it, so that it gets a line. Its own state stays
    // shut.
    EXPECT_EQ(FindAndExpandByData(list, 30, 3), a1a);
    EXPECT_TRUE(IsItemExpanded(a, list));
    EXPECT_TRUE(IsItemExpanded(a1, list));
    EXPECT_FALSE(IsItemExpanded(a1a, list));
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "a1/1", "a1a/2", "a2/1", "b/0" }));
    // Collapsing the subtree also shuts a1 below a; opening a again would show a1 without a1a.
    CollapseSubtree(a, list);
    EXPECT_FALSE(IsItemExpanded(a1, list));
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "b/0" }));
}

TEST_F(Finders, CountsRootItemsOnly)
{
    EXPECT_EQ(CountListItems(list), 2) << "plain sublists do not count";
}

TEST_F(Finders, DeletingTheLastRootItemLetsTheNextAppendFollowTheNewLast)
{
    Lines(list);
    list->selectedLine = 2;
    ASSERT_TRUE(DeleteListItem(list, b));
    // The last item has to move back to a when b is freed. The append that follows links its item
    // to the last one, and with the old value it would write into a freed block.
    EXPECT_EQ(list->lastItem, a);
    EXPECT_EQ(list->lineCount, 1);
    // After the delete one line is left, so a selection of 2 would point past the end. It is
    // lowered at once, before the lines are asked for again.
    EXPECT_EQ(list->selectedLine, 1) << "lowered to the last line";
    Add(list, "c");
    EXPECT_EQ(RootTexts(list), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "c/0" }));
}

TEST_F(Finders, RemovingOrDeletingAnywhereKeepsTheTreeWhole)
{
    struct Case {
        const char* what;
        // A pointer to a member and not a handle, because the tree is rebuilt for each case: a
        // handle stored in the table would belong to a tree that has since been torn down.
        ListItemHandle Finders::*item;
        std::vector<std::string> lines; // everything expanded
    };
    const Case cases[] = {
        { "a sublist's head", &Finders::a1, { "a/0", "a2/1", "b/0" } },
        { "a sublist's last", &Finders::a2, { "a/0", "a1/1", "a1a/2", "b/0" } },
        { "the root head", &Finders::a, { "b/0" } },
    };
    for (const Case& c : cases) {
        // The case starts from a new tree. Calling the two in this order keeps them paired with
        // the SetUp that gtest runs before the test and the TearDown it runs after.
        TearDown();
        SetUp();
        SetItemExpanded(a, list, true);
        SetItemExpanded(a1, list, true);
        // An item takes its sublist with it: without a1 there is no a1a either, and without a just
        // b is left. In none of the cases is b removed, so it must stay the last item.
        ASSERT_TRUE(RemoveListItem(list, this->*c.item, 0)) << c.what;
        EXPECT_EQ(Lines(list), c.lines) << c.what;
        EXPECT_EQ(list->lastItem, b) << c.what;
    }
    ListItemHandle loose = NewListItem(list, P("loose").s, 0, 0, 0, nullptr, 0, 0, 0);
    EXPECT_FALSE(RemoveListItem(list, loose, 0)) << "not in the tree";
    EXPECT_FALSE(DeleteListItem(list, loose));
    // Both refusals leave the loose item as it was. It hangs in no tree, so disposing the list
    // would not reach it and it is freed by hand.
    FreeUnlinkedItems(list, loose);
    list->selectedLine = 0;
    DeleteSelectedListItem(list);
    EXPECT_EQ(RootTexts(list), std::vector<std::string> { "b" }) << "no selection, nothing deleted";
}

TEST_F(Finders, InsertingBeforeAnItemPutsTheNewOneInItsPlace)
{
    struct Case {
        const char* what;
        ListItemHandle Finders::*target;
        bool inserted;
        std::vector<std::string> lines;
    };
    // Placing n before a head means that the owner of the chain, the list or the parent item, must
    // now point to n. Elsewhere it is the previous sibling's link that changes. The new item takes
    // the level of its target, 0 at the root and 1 below a.
    const Case cases[] = {
        { "before the root head", &Finders::a, true, { "n/0", "a/0", "a1/1", "a1a/2", "a2/1", "b/0" } },
        { "before a sublist's head", &Finders::a1, true, { "a/0", "n/1", "a1/1", "a1a/2", "a2/1", "b/0" } },
        { "in the middle of a sublist", &Finders::a2, true, { "a/0", "a1/1", "a1a/2", "n/1", "a2/1", "b/0" } },
        { "before the last root item", &Finders::b, true, { "a/0", "a1/1", "a1a/2", "a2/1", "n/0", "b/0" } },
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        SetItemExpanded(a, list, true);
        SetItemExpanded(a1, list, true);
        ListItemHandle n = NewListItem(list, P("n").s, 0, 0, 0, nullptr, 0, 0, 0);
        ASSERT_EQ(InsertListItemBefore(list, this->*c.target, n), c.inserted) << c.what;
        EXPECT_EQ(Lines(list), c.lines) << c.what;
        EXPECT_EQ(list->lastItem, b) << c.what;
        // A second insertion of n is refused: linking an item that already has siblings into
        // another chain would cut or cross the first one.
        EXPECT_FALSE(InsertListItemBefore(list, a1a, n)) << c.what << ": an item already in the tree";
    }
    ListContext* other = NewList();
    ListItemHandle elsewhere = Add(other, "elsewhere");
    ListItemHandle n = NewListItem(list, P("n").s, 0, 0, 0, nullptr, 0, 0, 0);
    EXPECT_FALSE(InsertListItemBefore(list, elsewhere, n)) << "a target outside the tree";
    // The link of n is still null, so the target was looked for before n was changed. As n got
    // into no tree, it is freed separately.
    EXPECT_EQ((**n).next, nullptr);
    FreeUnlinkedItems(list, n);
}

TEST_F(Finders, ACopyHasItsOwnBlocksAndTheSameTree)
{
    ListContext* copy = NewList();
    // Gives the target an item beforehand, to show that copying replaces what the target holds and
    // does not add to it.
    Add(copy, "replaced");
    ASSERT_TRUE(CopyListItems(list, copy));
    EXPECT_EQ(RootTexts(copy), (std::vector<std::string> { "a", "b" }));
    // The last item must be the copy's own block. A pointer carried over from the source would
    // send the next append into the other list.
    EXPECT_EQ(copy->lastItem, LastRootItem(copy));
    ListItemHandle copiedA1a = FindListItemByNumber(copy, 3);
    ASSERT_NE(copiedA1a, nullptr);
    EXPECT_NE(copiedA1a, a1a);
    EXPECT_EQ(Text(copiedA1a), "a1a");
    EXPECT_NE(FindListItemByData(copy, 20, 4), nullptr);
    // Changing the copy leaves the original alone.
    SetListItemText(copy, copiedA1a, P("changed").s);
    EXPECT_EQ(Text(a1a), "a1a");
    // A list copied onto itself keeps its items.
    ASSERT_TRUE(CopyListItems(list, list));
    EXPECT_EQ(Text(FindListItemByNumber(list, 3)), "a1a");
    EXPECT_FALSE(CopyListItems(list, nullptr));
    EXPECT_EQ(CloneItemTree(nullptr), nullptr);
}

TEST_F(Finders, LinesNeighboursAndTheSelectedItem)
{
    SetItemExpanded(a, list, true);
    ASSERT_EQ(Lines(list), (std::vector<std::string> { "a/0", "a1/1", "a2/1", "b/0" }));
    // Parents, levels and the sublist marks are read after Lines has run. The chain a, b has the
    // mark because a has a sublist, and the chain a1, a2 because a1 has one, even though a1 is
    // shut.
    EXPECT_EQ((**a1).parent, a);
    EXPECT_EQ((**a).chainHasSublists, 1);
    EXPECT_EQ((**a1).chainHasSublists, 1) << "a1 has a sublist of its own";
    EXPECT_EQ(list->hasHierarchy, 1);
    EXPECT_EQ(LineOfItem(list, a2), 3);
    // Lines are numbered from 1, which leaves 0 free to say that an item has no line.
    EXPECT_EQ(LineOfItem(list, a1a), 0) << "inside a collapsed item";
    struct Case {
        int16_t selected;
        std::string item, neighbour;
    };
    for (const Case& c : { Case { 1, "a", "a1" }, Case { 4, "b", "a2" }, Case { 0, "(none)", "(none)" },
             Case { 9, "(none)", "(none)" } }) {
        list->selectedLine = c.selected;
        EXPECT_EQ(Text(GetSelectedListItem(list)), c.item) << c.selected;
        EXPECT_EQ(Text(NeighbourOfSelection(list)), c.neighbour) << c.selected;
    }
    EXPECT_EQ(ItemAtLine(list, 0), nullptr);
    EXPECT_EQ(ItemAtLine(list, 5), nullptr);
    // A pop-up list shows every sublist.
    SetItemExpanded(a, list, false);
    list->kind = kListPopUp;
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "a1/1", "a1a/2", "a2/1", "b/0" }));
    // A hidden item gets no line.
    (**a1).hidden = 1;
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "a/0", "a2/1", "b/0" }));
}

TEST_F(Finders, ColoursFollowTheItemOrTheList)
{
    Lines(list);
    list->foreColor = 0x112233;
    SetItemColour(b, list, 0xFF0000);
    EXPECT_EQ(ItemColourAt(list, nullptr, 2), 0xFF0000);
    EXPECT_EQ(ItemColourAt(list, nullptr, 1), 0x112233) << "-1 takes the list's colour";
    EXPECT_EQ(ItemColourAt(list, nullptr, 7), 0x112233) << "no item on the line";
    // Without an item the answers are the neutral ones: -1 for the list's own colour, level 0, and
    // not expanded.
    EXPECT_EQ(GetItemColour(nullptr, list), -1);
    EXPECT_EQ(GetItemLevel(nullptr, list), 0);
    EXPECT_FALSE(IsItemExpanded(nullptr, list));
}

} // namespace
