// Marking, deleting and moving the items of a hierarchical list, over a small list
// engine in the test: every item expanded, lines in tree order.
#include "language/code/ListItems.h"

#include "language/services/ListServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The links are plain pointers and own nothing. Nodes belong to the store of the List that parsed
// them, so an item taken out of the chains can still be read afterwards.
struct Item {
    int16_t mark = 0;
    Item* next = nullptr;
    Item* sub = nullptr;
    std::string name;
};

// Holds the same items in two views: the tree, reached through first, next and sub, and lines, the
// flat order in which a line number is looked up. Changing links leaves lines stale until Refresh
// runs.
struct List {
    Item* first = nullptr;
    Item* last = nullptr;
    // Line numbers count from 1, so 0 stands for no current line.
    int32_t current = 0;
    bool rebuilding = false;
    int changed = 0;
    std::vector<Item*> lines;
    std::vector<std::unique_ptr<Item>> store;
    std::vector<std::string> disposed;

    void Lay(Item* chain)
    {
        for (Item* i = chain; i; i = i->next) {
            lines.push_back(i);
            Lay(i->sub);
        }
    }
    void Refresh()
    {
        // Lay appends, so without the clear a second layout would list the items twice.
        lines.clear();
        Lay(first);
    }
    // "a b(c d) e": top-level items, sub-items between parentheses.
    Item* Parse(const std::string& text, size_t& at)
    {
        Item* head = nullptr;
        Item* tail = nullptr;
        // A closing parenthesis ends this level but is left unread. The caller that opened the
        // level steps over it.
        while (at < text.size() && text[at] != ')') {
            if (text[at] == ' ') {
                ++at;
                continue;
            }
            store.push_back(std::make_unique<Item>());
            Item* item = store.back().get();
            // A name is a run of letters. The text must hold nothing but letters, spaces and
            // balanced parentheses, because no branch steps over other characters.
            while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
                item->name += text[at++];
            if (at < text.size() && text[at] == '(') {
                ++at;
                item->sub = Parse(text, at);
                ++at;
            }
            (tail ? tail->next : head) = item;
            tail = item;
        }
        // Nested calls get the same reference, so this holds at inner levels too. The outermost
        // call finishes last and its tail wins: for "a b(c d) e" last is first set to d and then
        // to e.
        if (&text == &shape)
            last = tail;
        return head;
    }
    explicit List(const std::string& text) : shape(text)
    {
        size_t at = 0;
        // Parses the member, not the argument, since Parse compares addresses with shape before it
        // sets last.
        first = Parse(shape, at);
        Refresh();
    }
    // The reverse of Parse. It follows the links and not lines, so a broken chain shows up even
    // when the layout is stale.
    std::string Shape(Item* chain) const
    {
        std::string s;
        for (Item* i = chain; i; i = i->next) {
            s += (s.empty() ? "" : " ") + i->name;
            if (i->sub)
                s += "(" + Shape(i->sub) + ")";
        }
        return s;
    }
    // One digit per line in line order, which stays readable while marks are below 10.
    std::string Marks() const
    {
        std::string s;
        for (Item* i : lines)
            s += std::to_string(i->mark);
        return s;
    }
    const std::string shape;
};

class ListItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service table is global. It is copied here and put back in TearDown, so that other
        // tests don't run on these lambdas.
        saved = gHierListServices;
        HierListServices& s = gHierListServices;
        s.FirstItem = [](void* l) -> void* { return static_cast<List*>(l)->first; };
        s.SetFirstItem = [](void* l, void* i) { static_cast<List*>(l)->first = static_cast<Item*>(i); };
        s.LastItem = [](void* l) -> void* { return static_cast<List*>(l)->last; };
        s.SetLastItem = [](void* l, void* i) { static_cast<List*>(l)->last = static_cast<Item*>(i); };
        s.NextItem = [](void* i) -> void* { return static_cast<Item*>(i)->next; };
        s.SetNextItem = [](void* i, void* n) { static_cast<Item*>(i)->next = static_cast<Item*>(n); };
        s.SubItems = [](void* i) -> void* { return static_cast<Item*>(i)->sub; };
        s.SetSubItems = [](void* i, void* n) { static_cast<Item*>(i)->sub = static_cast<Item*>(n); };
        s.ItemMark = [](void* i) { return static_cast<Item*>(i)->mark; };
        s.SetItemMark = [](void* i, int16_t m) { static_cast<Item*>(i)->mark = m; };
        s.IsRebuilding = [](void* l) { return static_cast<List*>(l)->rebuilding; };
        s.ItemAtLine = [](void* l, int32_t line) -> void* {
            auto& lines = static_cast<List*>(l)->lines;
            return line >= 1 && line <= int32_t(lines.size()) ? lines[size_t(line - 1)] : nullptr;
        };
        s.LineCount = [](void* l) { return int32_t(static_cast<List*>(l)->lines.size()); };
        s.CurrentLine = [](void* l) { return static_cast<List*>(l)->current; };
        s.SetCurrentLine = [](void* l, int32_t line) { static_cast<List*>(l)->current = line; };
        s.Refresh = [](void* l) { static_cast<List*>(l)->Refresh(); };
        // Counts the calls, so a test can tell one notification from none or from several.
        s.MarkChanged = [](void* l) { ++static_cast<List*>(l)->changed; };
    }
    void TearDown() override { gHierListServices = saved; }
    HierListServices saved;
};

TEST_F(ListItemsTest, MarksAreNumberedAndCloseUpWhenOneIsTaken)
{
    List list("a b(c d) e");
    const int32_t order[] = { 4, 1, 5, 3 }; // d, a, e, c in the order marked
    for (int32_t i = 0; i < 4; ++i) {
        list.current = order[i];
        // The answer is the number of marked items after the toggle, which here equals the mark
        // just given: d gets 1, a 2, e 3 and c 4. In line order that reads 20413, with 0 for the
        // unmarked b.
        EXPECT_EQ(i + 1, ToggleCurrentItemMark(&list));
    }
    EXPECT_EQ("20413", list.Marks());
    list.current = 1; // a loses mark 2: e and c move down
    EXPECT_EQ(3, ToggleCurrentItemMark(&list));
    EXPECT_EQ("00312", list.Marks());
    EXPECT_EQ(3, CountItemsWithMark(&list)) << "marks inside sub-items count";
    // While the list is rebuilding the count is 0, but the marks stay. The toggle further down
    // still answers 3.
    list.rebuilding = true;
    EXPECT_EQ(0, CountItemsWithMark(&list));
    list.rebuilding = false;
    list.current = 9;
    EXPECT_EQ(3, ToggleCurrentItemMark(&list)) << "no item at the line";
    ClearItemMarks(&list);
    EXPECT_EQ("00000", list.Marks());
}

TEST_F(ListItemsTest, ItemsAreUnlinkedThroughSubItemsAndTheLastPointerRepaired)
{
    struct Case {
        int32_t line;
        const char* after;
        const char* last;
    } cases[] = {
        { 1, "b(c d) e", "e" },  // the first item
        { 3, "a b(d) e", "e" },  // first of a sub-list
        { 4, "a b(c) e", "e" },  // last of a sub-list
        { 2, "a e", "e" },       // with its sub-items
        { 5, "a b(c d)", "b" },  // the last item
    };
    for (const Case& c : cases) {
        List list("a b(c d) e");
        list.current = 5;
        // Fetched before the deletion, because the line numbers are laid out anew by it.
        Item* gone = list.lines[size_t(c.line - 1)];
        ASSERT_TRUE(DeleteListItem(&list, c.line, true)) << c.line;
        EXPECT_EQ(c.after, list.Shape(list.first)) << c.line;
        ASSERT_NE(list.last, nullptr);
        // The last pointer belongs to the top level. With e deleted it must name b, although d,
        // inside b, is the last line shown.
        EXPECT_EQ(c.last, list.last->name) << c.line;
        // A removed item must not keep a link into the list it left.
        EXPECT_EQ(nullptr, gone->next);
        EXPECT_EQ(int32_t(list.lines.size()) < 5 ? 0 : 5, list.current) << "the current line fell off the end";
    }
    List list("a b");
    EXPECT_FALSE(DeleteListItem(&list, 3, true)) << "no such line";
    Item stray;
    EXPECT_FALSE(RemoveListItem(&list, &stray)) << "not in the list";
    EXPECT_EQ("a b", list.Shape(list.first));
}

TEST_F(ListItemsTest, ItemsMoveToTheEndOutOrInFrontOfATarget)
{
    struct Case {
        int32_t line, target;
        const char* after;
        bool moved;
    } cases[] = {
        { 1, kMoveToEnd, "b(c d) e a", true },
        { 4, kMoveToEnd, "a b(c) e d", true },
        { 5, 1, "e a b(c d)", true },   // in front of the first
        { 1, 4, "b(c a d) e", true },   // into a sub-list after c
        { 5, 3, "a b(e c d)", true },   // at the head of a sub-list
        { 2, 3, "a b(c d) e", false },  // into its own sub-items
        { 2, 2, "a b(c d) e", false },
        { 1, 9, "a b(c d) e", false },  // no target line
    };
    for (const Case& c : cases) {
        List list("a b(c d) e");
        list.current = 2;
        EXPECT_EQ(c.moved, MoveListItem(&list, c.line, c.target, nullptr)) << c.line << " to " << c.target;
        EXPECT_EQ(c.after, list.Shape(list.first)) << c.line << " to " << c.target;
        // A refused move must leave no trace: no change is reported and the current line stays at
        // 2, while a move that succeeds resets it to 0.
        EXPECT_EQ(c.moved ? 1 : 0, list.changed);
        EXPECT_EQ(c.moved ? 0 : 2, list.current);
        EXPECT_EQ(5u, list.lines.size()) << "the lines are laid out again";
    }
    List list("a b(c d) e");
    void* removed = nullptr;
    // Moving out hands the unlinked item to the caller through the last argument. Its sub-items go
    // with it, so b takes c and d along and two lines remain.
    ASSERT_TRUE(MoveListItem(&list, 2, kMoveOut, &removed));
    EXPECT_EQ("b", static_cast<Item*>(removed)->name);
    EXPECT_EQ("a e", list.Shape(list.first));
    ASSERT_TRUE(MoveListItem(&list, 2, kMoveToEnd, nullptr));
    EXPECT_EQ("a e", list.Shape(list.first));
    EXPECT_EQ("e", list.last->name);
}

} // namespace
