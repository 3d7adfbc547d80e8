// Lists shown under an item of another list: each list keeps its own expansion and
// levels, the owner's new items reach the host, a link to a list that is gone is
// cleared (never followed), the host disposes what it owns, and no list keeps a line
// of an item another list freed.
#include "tests/forms/lists/ListFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace listtest;

// owner: x (x1 below it), y. host: h1, h2; h2 shows owner's items.
class LinkedLists : public ListFixture {
protected:
    void Build(bool hostOwnsOwner)
    {
        owner = NewRecordList(hostOwnsOwner);
        x = Add(owner, "x");
        x1 = AddBelow(owner, x, "x1");
        y = Add(owner, "y");
        host = NewList();
        h1 = Add(host, "h1");
        h2 = Add(host, "h2");
        ASSERT_TRUE(LinkList(owner, host));
    }
    ListContext* owner = nullptr;
    ListContext* host = nullptr;
    ListItemHandle x = nullptr, x1 = nullptr, y = nullptr, h1 = nullptr, h2 = nullptr;
};

TEST_F(LinkedLists, EachListKeepsItsOwnExpansionAndLevels)
{
    Build(false);
    EXPECT_EQ((**h2).linkedList, owner);
    EXPECT_EQ(SublistOf(h2), x);
    EXPECT_TRUE(IsItemExpanded(h1, host)) << "the host's first root item";
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0" }));
    SetItemExpanded(h2, host, true);
    SetItemExpanded(x, host, true);
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0", "x/1", "x1/2", "y/1" }));
    EXPECT_FALSE(IsItemExpanded(x, owner));
    EXPECT_EQ(Lines(owner), (std::vector<std::string> { "x/0", "y/0" }));
    EXPECT_EQ(host->dirty, 1) << "rebuilding the owner marks its hosts";
    EXPECT_EQ(Lines(host)[2], "x/1") << "the host's level of x is its own";
    // An item the owner gains shows in the host with the host's own state.
    ListItemHandle z = Add(owner, "z");
    SetItemExpanded(z, host, true);
    EXPECT_FALSE(IsItemExpanded(z, owner));
    EXPECT_EQ(Lines(host).back(), "z/1");
    EXPECT_EQ(CountListItems(host), 5) << "two roots and the three of the list shown";
    EXPECT_EQ(CountListItems(owner), 3);
    EXPECT_EQ(Text(FindListItemByNumber(host, 0)), "h1");
    (**x1).number = 8;
    EXPECT_EQ(FindListItemByNumber(host, 8), x1) << "finders go through the link";
}

TEST_F(LinkedLists, AHiddenLastItemGivesItsPlaceToTheListItShows)
{
    Build(false);
    (**h2).hidden = 1;
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "x/0", "y/0" }));
}

TEST_F(LinkedLists, ALinkToAListThatIsGoneIsClearedAndNeverFollowed)
{
    struct Case {
        const char* what;
        bool ownerForgetsHost; // cleared, the owner no longer knows who shows it
    };
    for (const Case& c : { Case { "a host the owner knows", false }, Case { "a host the owner forgot", true } }) {
        Build(false);
        SetItemExpanded(h2, host, true);
        if (c.ownerForgetsHost) {
            ClearList(owner);
            Add(owner, "x2");
            EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0", "x2/1" })) << c.what;
            ASSERT_EQ((**h2).sublist, owner->firstItem) << c.what;
        } else {
            Lines(host);
        }
        ASSERT_TRUE(DisposeList(owner)) << c.what;
        EXPECT_EQ(SublistOf(h2), nullptr) << c.what;
        EXPECT_EQ((**h2).linkedList, nullptr) << c.what;
        EXPECT_EQ((**h2).sublist, nullptr) << c.what;
        EXPECT_EQ(CountListItems(host), 2) << c.what;
        EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0" })) << c.what;
        DisposeList(host);
    }
}

TEST_F(LinkedLists, DisposingTheHostDisposesTheListsItOwns)
{
    Build(true);
    ListContext* second = NewList();
    Add(second, "s1");
    second->itemsNotOwned = 1;
    ASSERT_TRUE(LinkList(owner, second));
    ASSERT_TRUE(DisposeList(host));
    EXPECT_FALSE(IsLiveList(owner));
    EXPECT_EQ(SublistOf(second->lastItem), nullptr) << "the other host no longer shows it";
    EXPECT_EQ(Lines(second), (std::vector<std::string> { "s1/0" }));
}

TEST_F(LinkedLists, AHostThatDoesNotOwnItsItemsLeavesTheLinkedListAlone)
{
    Build(false);
    host->itemsNotOwned = 1;
    ASSERT_TRUE(DisposeList(host));
    EXPECT_TRUE(IsLiveList(owner));
    EXPECT_EQ(Lines(owner), (std::vector<std::string> { "x/0", "y/0" }));
}

TEST_F(LinkedLists, LinksThatWouldShowAListInsideItselfAreRefused)
{
    Build(false);
    ListContext* empty = NewList();
    ListContext dead;
    struct Case {
        const char* what;
        ListContext* owner;
        ListContext* host;
    };
    const Case cases[] = {
        { "a list under itself", host, host },
        { "the host under the list it shows", host, owner },
        { "a host without items", owner, empty },
        { "a dead owner", &dead, host },
        { "a dead host", owner, &dead },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(LinkList(c.owner, c.host)) << c.what;
    EXPECT_EQ((**owner->lastItem).linkedList, nullptr);
    // Shown already through h2, the owner cannot be shown again under h3...
    ListItemHandle h3 = Add(host, "h3");
    EXPECT_FALSE(LinkList(owner, host));
    EXPECT_EQ((**h3).linkedList, nullptr);
    // ...but the item that shows it may be linked again.
    RemoveListItem(host, h3, 0);
    ASSERT_EQ(host->lastItem, h2);
    EXPECT_TRUE(LinkList(owner, host));
    UnlinkList(host);
    EXPECT_EQ((**h2).linkedList, nullptr);
    EXPECT_EQ(host->states, nullptr);
    EXPECT_TRUE(owner->linkedLists == nullptr || TbHandleGetSize(owner->linkedLists) == 0);
}

TEST_F(LinkedLists, ChangesThroughTheHostReachTheOwnersChain)
{
    Build(false);
    SetItemExpanded(h2, host, true);
    ListItemHandle n = NewListItem(host, P("n").s, 0, 0, 0, nullptr, 0, 0, 0);
    ASSERT_TRUE(InsertListItemBefore(host, x, n));
    EXPECT_EQ(owner->firstItem, n);
    EXPECT_EQ(Lines(owner), (std::vector<std::string> { "n/0", "x/0", "y/0" }));
    ASSERT_TRUE(RemoveListItem(host, y, 0));
    EXPECT_EQ(owner->lastItem, x) << "the owner's last item follows";
    EXPECT_EQ(owner->dirty, 1);
    ASSERT_TRUE(RemoveListItem(host, n, 0));
    EXPECT_EQ(owner->firstItem, x);
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0", "x/1" }));
}

TEST_F(LinkedLists, NoListKeepsALineOfAnItemAnotherListFreed)
{
    Build(false);
    SetItemExpanded(h2, host, true);
    ASSERT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0", "x/1", "y/1" }));
    Lines(owner);
    host->dirty = 0;
    ASSERT_TRUE(DeleteListItem(owner, y));
    EXPECT_EQ(host->dirty, 1);
    EXPECT_EQ(ItemAtLine(host, 4), nullptr) << "the line of the freed item holds nothing";
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "h1/0", "h2/0", "x/1" }));
    // Its state entry went with it, so a new block in its place cannot take it over.
    ASSERT_NE(host->states, nullptr);
    const auto* state = reinterpret_cast<const ListItemState*>(*host->states);
    const int32_t entries = TbHandleGetSize(host->states) / int32_t(sizeof(ListItemState));
    for (int32_t i = 0; i < entries; ++i)
        EXPECT_NE(state[i].item, y);
    EXPECT_EQ(entries, 4) << "h1, h2, x and x1";
}

} // namespace
