// After the program's real start the language's hierarchical-list helpers work on the
// list engine's own lists: marks, moves and deletes go through the engine's items and
// its lines, and the window an event aims at comes from the list layer.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/appearance/AIcon.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/services/AppearanceServices.h"
#include "forms/windows/IconCaches.h"
#include "language/code/ListItems.h"
#include "support/services/CodeServices.h"
#include "support/services/ListServices.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"

#include "app/ProgramMain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

using ProgramListsTest = DatabaseRunFixture;

// The text becomes a length-prefixed string, and the addresses of the list's own first and last
// pointers go along so that the append can link the new item at the end of the root chain. The
// list must have been through InitListContext before this.
ListItemHandle Add(ListContext* list, const char* text)
{
    Str255 s;
    // One byte holds the length, so a text of 256 characters or more would wrap; the tests pass
    // single letters.
    s[0] = uint8_t(std::strlen(text));
    std::memcpy(s + 1, text, s[0]);
    return AppendListItem(list, s, 0, 0, 0, nullptr, 0, 0, 0, &list->firstItem, &list->lastItem);
}

// Follows only the next links from the first item, so items in a sublist never appear. Names are
// joined by a space and a non-zero annotation is added after "#", as in "a b#1 c"; an empty list
// gives an empty string.
std::string Roots(ListContext* list)
{
    std::string out;
    for (ListItemHandle h = list->firstItem; h; h = (**h).next) {
        Str255 text;
        GetListItemText(h, text);
        out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(text + 1), text[0]);
        if ((**h).annotation)
            out += "#" + std::to_string((**h).annotation);
    }
    return out;
}

TEST_F(ProgramListsTest, TheLanguagesListHelpersWorkOnTheEnginesLists)
{
    newDatabase = true;
    std::vector<std::string> steps;
    int32_t marked = 0;
    bool nullEventHasNoWindow = false;
    uint32_t handlesBefore = 0, handlesAfter = 0;
    Run(
        [&] {
            // Counted before the list exists and again after DisposeList, so that any handle lost
            // by an append, a move or the delete shows as a difference.
            handlesBefore = TbHandleCountLive();
            ListContext list;
            InitListContext(&list, 0, 255);
            ListItemHandle a = Add(&list, "a");
            // A separate first and last pair builds a chain outside the list's roots; hung on "a"
            // as its sublist, "a1" is there to be freed with its parent.
            ListItemHandle first = nullptr, last = nullptr;
            Str255 sub = { 2, 'a', '1' };
            AppendListItem(&list, sub, 0, 0, 0, nullptr, 0, 0, 0, &first, &last);
            (**a).sublist = first;
            Add(&list, "b");
            Add(&list, "c");
            list.selectedLine = 2;
            marked = ToggleCurrentItemMark(&list);
            steps.push_back(Roots(&list));
            MoveListItem(&list, 3, 1, nullptr);
            steps.push_back(Roots(&list));
            DeleteListItem(static_cast<void*>(&list), 2, true);
            steps.push_back(Roots(&list) + " lines " + std::to_string(list.lineCount));
            ClearItemMarks(&list);
            steps.push_back(Roots(&list));
            DisposeList(&list);
            handlesAfter = TbHandleCountLive();
            TbEventRecord none {};
            nullEventHasNoWindow = TheListServices().EventTargetWindow(&none) == nullptr;
        },
        ProgramLayers());
    // Must stay fatal: had the body not run, both handle counts would still be 0 and compare
    // equal.
    ASSERT_TRUE(gOpenSeen);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(steps, (std::vector<std::string> { "a b#1 c", "c a b#1", "c b#1 lines 2", "c b" }));
    EXPECT_EQ(handlesAfter, handlesBefore) << "the deleted item and its sub-item were freed";
    EXPECT_TRUE(nullEventHasNoWindow);
}

// The program's start opens its own files and fills the item icons of the looks' tabs
// and the memory-shortage path's release of the icon cache with the list engine's.
TEST_F(ProgramListsTest, TheStartedProgramDrawsListIconsFromItsFilesAndPurgesThemWhenMemoryRunsShort)
{
    newDatabase = true;
    int16_t width = 0, height = 0, expanderWidth = 0;
    // Both flags start as the opposite of what is expected, so neither check can pass unless the
    // body assigns them.
    bool loadedBefore = false, loadedAfter = true;
    int32_t freed = 0;
    Run(
        [&] {
            TheAppearanceServices().GetItemIconSize(kDisclosureExpander, &width, &height);
            ListContext list;
            InitListContext(&list, 0, 255);
            Add(&list, "a");
            list.disclosureStyle = kListDisclosureTriangles;
            list.boundsRect = TbRect { 0, 0, 100, 100 };
            SetupList(&list, 0, nullptr, nullptr, 0, nullptr);
            // Read before DisposeList, while the list is still set up; the expected 13 is four
            // more than the icon's own width of 9.
            expanderWidth = list.triangleWidth;
            DisposeList(&list);
            loadedBefore = TheIconList().Array().Find(kDisclosureExpander) != nullptr
                && TheIconList().Array().Find(kDisclosureExpander)->resource != nullptr;
            freed = gCodeServices.ReleaseIconCache(0);
            // Looked up afresh, because the release may drop the entry or only its resource;
            // either one counts as no longer loaded.
            const auto* entry = TheIconList().Array().Find(kDisclosureExpander);
            loadedAfter = entry != nullptr && entry->resource != nullptr;
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    EXPECT_EQ(width, 9) << "the shipped disclosure triangle";
    EXPECT_EQ(height, 9);
    EXPECT_EQ(expanderWidth, 13);
    EXPECT_TRUE(loadedBefore) << "kept in the cache though unused";
    EXPECT_GT(freed, 0);
    EXPECT_FALSE(loadedAfter);
}

} // namespace
