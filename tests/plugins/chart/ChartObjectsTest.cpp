// The object list of a chart document: making and numbering objects, scaling them to
// new bounds, and the arranging commands (front and back, forward and backward,
// group, ungroup) with their undo data.
#include "plugins/chart/ChartObjects.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests run against one document that starts out value-initialised. The hooks are shared by the
// whole program, so they are reset both before and after a test; otherwise a lambda set here would
// still be called by tests of other fixtures.
class ChartObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartResetView(doc_);
        TheChartDocumentHooks() = ChartDocumentHooks {};
        // The hook owns the undo data it is handed: it notes the kind, releases what nothing else
        // can reach any more, then disposes of the list itself.
        TheChartDocumentHooks().RecordUndo = [](ChartDocument& doc, int16_t kind, Handle data) {
            Undo().push_back(kind);
            // Undo data no one keeps: the groups that left the list go with it.
            Handle now = ChartHandleOf(doc.objects);
            // Handle lists count from 1 and include their last index, here and in the rest of the
            // tests.
            for (int16_t i = 1; i <= ChartHandleListCount(data); ++i) {
                Handle h = ChartHandleListEntry(data, i);
                bool listed = false;
                for (int16_t j = 1; j <= ChartHandleListCount(now); ++j)
                    listed = listed || ChartHandleListEntry(now, j) == h;
                // Only groups are released here. The members of a group taken apart are back in
                // the document's list and must stay alive.
                if (!listed && ChartObjectOf(h) != nullptr && ChartObjectOf(h)->kind == kChartObjGroup) {
                    // The member list goes first because its handle is read out of the group,
                    // which the next call disposes of.
                    ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members));
                    ChartDisposeHandle(h);
                }
            }
            ChartDisposeHandle(data);
        };
        // The record is static and outlives a test, so without this a test would see the kinds
        // left by the one before.
        Undo().clear();
    }
    void TearDown() override
    {
        Handle list = ChartHandleOf(doc_.objects);
        ChartDisposeObjectList(doc_, &list);
        Handle selection = ChartHandleOf(doc_.selection);
        // The selection is itself a group object with a member list. Just those two blocks are
        // released, because the selected objects belong to the document's list and went with it
        // above.
        if (ChartObjectOf(selection) != nullptr) {
            ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members));
            ChartDisposeHandle(selection);
        }
        TheChartDocumentHooks() = ChartDocumentHooks {};
    }
    // Static, so the hook's lambda can reach it without capturing the fixture.
    static std::vector<int16_t>& Undo()
    {
        static std::vector<int16_t> kinds;
        return kinds;
    }

    // Makes a detached square of 1024 units. The caller must add it to the document or dispose of
    // it. Bounds run top, left, bottom, right, and v grows upwards, so a top of 0 goes with a
    // bottom of -1024.
    Handle Rect(int32_t left)
    {
        Handle h = nullptr;
        EXPECT_EQ(ChartNewObject(doc_, kChartObjRect, &h), 0);
        ChartObjectOf(h)->bounds = ChartDocRect { 0, left, -1024, left + 1024 };
        return h;
    }
    // The list as the objects' ids, first to last.
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        Handle list = ChartHandleOf(doc_.objects);
        for (int16_t i = 1; i <= ChartHandleListCount(list); ++i)
            ids.push_back(ChartObjectOf(ChartHandleListEntry(list, i))->id);
        return ids;
    }
    // Looks up a position, not an id: after an arranging command the same index can name another
    // object.
    Handle At(int16_t index) { return ChartHandleListEntry(ChartHandleOf(doc_.objects), index); }
    // Adds to the selection and leaves what was selected before; takes positions in the list as it
    // stands now.
    void Select(std::initializer_list<int16_t> indexes)
    {
        for (int16_t i : indexes)
            ChartSelectObject(doc_, At(i), true);
    }

    ChartDocument doc_ {};
};

TEST_F(ChartObjectsTest, KindsOutsideOneToNineAreNeverMade)
{
    // Indexed by kind, with 0 at both ends for the two kinds that must be refused.
    const int32_t sizes[] = { 0, 76, 62, 34, 98, 64, 64, 80, 64, 34, 0 };
    for (int32_t kind = 0; kind <= 10; ++kind) {
        EXPECT_EQ(ChartObjectKindSize(kind), sizes[kind]) << kind;
        // Starts as a non-null dummy so that the null check below proves a failed call clears the
        // handle.
        Handle h = reinterpret_cast<Handle>(1);
        const OSErr e = ChartNewObject(doc_, kind, &h);
        if (sizes[kind] == 0) {
            EXPECT_NE(e, 0) << kind;
            EXPECT_EQ(h, nullptr) << kind;
        } else {
            ASSERT_EQ(e, 0) << kind;
            EXPECT_EQ(ChartObjectOf(h)->kind, kind);
            EXPECT_EQ(TbHandleGetSize(h), sizes[kind]);
            ChartDisposeObject(doc_, &h);
            EXPECT_EQ(h, nullptr);
        }
    }
    EXPECT_EQ(ChartObjectKindSize(-3), 0);
    EXPECT_EQ(ChartObjectKindSize(255), 0);
    // What a document read back keeps of the flag word.
    EXPECT_EQ(ChartFlagsAfterRead(0xFFFF), 0x1FED);
    // The value above has bits 1, 4 and 13 to 15 clear. These three flags must lie among them, so
    // a document never comes back with objects selected, being edited or marked.
    EXPECT_EQ(ChartFlagsAfterRead(kChartFlagSelected | kChartFlagEditing | kChartFlagMarked), 0);
    EXPECT_EQ(ChartFlagsAfterRead(kChartFlagLocked | kChartFlagChanged | kChartFlagClosed | kChartFlagFixedHeight),
        kChartFlagLocked | kChartFlagChanged | kChartFlagClosed | kChartFlagFixedHeight);
}

TEST_F(ChartObjectsTest, AddingNumbersAGroupsMembersDepthFirst)
{
    // Takes id 1, so the numbering of the group below starts at 2.
    ASSERT_EQ(ChartAddObject(doc_, Rect(0)), 0);
    // A group of (rect, group of (rect, rect)) made detached, then added.
    Handle inner = nullptr, outer = nullptr, innerList = nullptr, outerList = nullptr;
    ASSERT_EQ(ChartNewObject(doc_, kChartObjGroup, &inner), 0);
    ASSERT_EQ(ChartNewObject(doc_, kChartObjGroup, &outer), 0);
    ASSERT_EQ(ChartNewHandleList(0, &innerList), 0);
    ASSERT_EQ(ChartNewHandleList(0, &outerList), 0);
    ChartAppendToHandleList(Rect(10), innerList);
    ChartAppendToHandleList(Rect(20), innerList);
    // An object stores its list as a value, converted with ChartHandleValue and turned back with
    // ChartHandleOf. The local handle still names the same list, which is why innerList can be
    // read again after the add.
    ChartObjectAs<ChartGroupObject>(inner)->members = ChartHandleValue(innerList);
    ChartAppendToHandleList(Rect(30), outerList);
    ChartAppendToHandleList(inner, outerList);
    ChartObjectAs<ChartGroupObject>(outer)->members = ChartHandleValue(outerList);
    // Ids follow the tree, not the order of creation: outer 2, its first member 3, inner 4, then
    // inner's two members 5 and 6, although those were made first.
    ASSERT_EQ(ChartAddObject(doc_, outer), 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(ChartObjectOf(ChartHandleListEntry(outerList, 1))->id, 3);
    EXPECT_EQ(ChartObjectOf(inner)->id, 4);
    EXPECT_EQ(ChartObjectOf(ChartHandleListEntry(innerList, 1))->id, 5);
    EXPECT_EQ(ChartObjectOf(ChartHandleListEntry(innerList, 2))->id, 6);
    // The counter holds the last id given out, not the next one. Adding 0 hands the macro a plain
    // value, since it takes its arguments by reference.
    EXPECT_EQ(doc_.settings.idCounter + 0, 6);
    // The next object goes on top with the next id.
    ASSERT_EQ(ChartAddObject(doc_, Rect(40)), 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 2, 7 }));
}

TEST_F(ChartObjectsTest, ArrangingTheSelection)
{
    for (int i = 0; i < 5; ++i)
        ChartAddObject(doc_, Rect(i * 2048));
    // Already on top: nothing moves and no undo is recorded.
    Select({ 5 });
    // The flag picks the direction: true is towards the front, which is the end of the list, and
    // false towards the back.
    EXPECT_FALSE(ChartBringToFront(doc_, true));
    EXPECT_TRUE(Undo().empty());
    // 2 and 4 to the front keep their order; then to the back.
    ChartSelectObject(doc_, At(5), false);
    // Positions still equal ids here, since the refused command left the order alone.
    Select({ 2, 4 });
    EXPECT_TRUE(ChartBringToFront(doc_, true));
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 3, 5, 2, 4 }));
    // The selection stays with the objects: 2 and 4 now stand at positions 4 and 5 and move from
    // there.
    EXPECT_TRUE(ChartBringToFront(doc_, false));
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 2, 4, 1, 3, 5 }));
    // Forward: each run of selected objects moves one place as a block.
    EXPECT_TRUE(ChartBringForward(doc_, true));
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 2, 4, 3, 5 }));
    // Moves the block 2, 4 back over object 1, undoing the step before.
    EXPECT_TRUE(ChartBringForward(doc_, false));
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 2, 4, 1, 3, 5 }));
    EXPECT_FALSE(ChartBringForward(doc_, false)) << "already at the back";
    // Four commands changed the list and two were refused, so there are four entries. Moving to
    // the back is recorded under the same kind as moving to the front.
    EXPECT_EQ(Undo(), (std::vector<int16_t> { kChartUndoToFront, kChartUndoToFront, kChartUndoForward, kChartUndoForward }));
    // The selection bits are saved when an arranging command begins.
    EXPECT_NE(ChartObjectOf(At(1))->flags & kChartFlagSavedSelected, 0);
    // Position 3 holds object 1, which was not selected; position 1 above holds object 2, which
    // was.
    EXPECT_EQ(ChartObjectOf(At(3))->flags & kChartFlagSavedSelected, 0);
}

TEST_F(ChartObjectsTest, GroupingAndUngrouping)
{
    for (int i = 0; i < 4; ++i)
        ChartAddObject(doc_, Rect(i * 2048));
    Select({ 2 });
    EXPECT_FALSE(ChartGroupSelection(doc_)) << "one object is no group";
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 2, 3, 4 }));
    // Two that are not neighbours: the group takes the lower one's place.
    Select({ 4 });
    ASSERT_TRUE(ChartGroupSelection(doc_));
    // The group gets a new id, 5, and stands where object 2 stood; object 4 leaves the top level.
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 5, 3 }));
    Handle group = At(2);
    const ChartObject* g = ChartObjectOf(group);
    EXPECT_EQ(g->kind, kChartObjGroup);
    EXPECT_NE(g->flags & kChartFlagSelected, 0);
    EXPECT_EQ(g->bounds.left, 2048);
    // The group's bounds enclose its members: object 4 starts at 3 * 2048 and is 1024 wide, so its
    // right edge is 7168, the same as 8192 - 1024.
    EXPECT_EQ(g->bounds.right, 4 * 2048 - 1024);
    // The group replaces its two members in the selection.
    EXPECT_EQ(ChartSelectionCount(doc_), 1);
    EXPECT_EQ(ChartHandleListCount(ChartHandleOf(ChartObjectAs<ChartGroupObject>(group)->members)), 2);

    // Ungroup takes the marked groups apart; a selected group's members stay selected.
    ChartObjectOf(group)->flags |= kChartFlagMarked;
    ASSERT_TRUE(ChartUngroup(doc_));
    // The members fill the group's place side by side, so object 4 now comes before 3 and the
    // order from before grouping is not restored.
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 2, 4, 3 }));
    EXPECT_NE(ChartObjectOf(At(2))->flags & kChartFlagSelected, 0);
    EXPECT_NE(ChartObjectOf(At(3))->flags & kChartFlagSelected, 0);
    EXPECT_EQ(ChartSelectionCount(doc_), 2);
    EXPECT_EQ(Undo(), (std::vector<int16_t> { kChartUndoGroup, kChartUndoUngroup }));
    // The two members are still selected, which shows that ungrouping goes by the mark and not by
    // the selection.
    EXPECT_FALSE(ChartUngroup(doc_)) << "nothing marked";
}

TEST_F(ChartObjectsTest, UngroupingWithoutUndoReleasesTheGroupsOnly)
{
    // With no hook installed, nobody receives the undo data, so the hook's own clean-up of groups
    // does not run in this test.
    TheChartDocumentHooks().RecordUndo = nullptr;
    for (int i = 0; i < 3; ++i)
        ChartAddObject(doc_, Rect(i * 2048));
    Select({ 1, 3 });
    ASSERT_TRUE(ChartGroupSelection(doc_));
    // Grouping 1 and 3 put the group at position 1, ahead of object 2.
    ChartObjectOf(At(1))->flags |= kChartFlagMarked;
    ASSERT_TRUE(ChartUngroup(doc_));
    EXPECT_EQ(Ids(), (std::vector<int32_t> { 1, 3, 2 }));
    // Every member is still a live object (the sanitizer run sees what leaks).
    for (int16_t i = 1; i <= 3; ++i)
        EXPECT_NE(ChartObjectOf(At(i)), nullptr);
}

// An edition's member list follows what the arranging commands do to the objects it
// names, and never keeps one that was released.
TEST_F(ChartObjectsTest, EditionListsFollowTheArrangingCommands)
{
    // Builds the extra info as eight zero bytes, a length byte and the text, so "Gone" gives 13
    // bytes. The lambda returns nothing, as ASSERT_EQ requires, and a failure leaves the lambda
    // only.
    auto name = [](Handle h, const char* text) {
        std::vector<uint8_t> link(8, 0);
        link.push_back(uint8_t(std::strlen(text)));
        link.insert(link.end(), text, text + std::strlen(text));
        ASSERT_EQ(0, ChartSetObjectExtraInfo(h, link));
    };
    // A case starts from objects 1 to 4 and an edition naming 1, 3 and 4. The edition's list is
    // rearranged by its own order, not copied from the document's: moving 1 forward passes 2 in
    // the document but 3 in the edition, giving 3, 1, 4.
    const struct {
        const char* what;
        std::function<void(Handle members)> act;
        std::vector<int32_t> objects, edition;
    } cases[] = {
        { "to front", [this](Handle) { Select({ 1 }); ChartBringToFront(doc_, true); },
          { 2, 3, 4, 1 }, { 3, 4, 1 } },
        { "to back", [this](Handle) { Select({ 4 }); ChartBringToFront(doc_, false); },
          { 4, 1, 2, 3 }, { 4, 1, 3 } },
        { "forward", [this](Handle) { Select({ 1 }); ChartBringForward(doc_, true); },
          { 2, 1, 3, 4 }, { 3, 1, 4 } },
        { "grouped: the group in its members' place",
          [this](Handle) { Select({ 3, 4 }); ChartGroupSelection(doc_); }, { 1, 2, 5 }, { 1, 5 } },
        { "grouped and taken apart again",
          [this](Handle) {
              Select({ 3, 4 });
              ChartGroupSelection(doc_);
              // With 3 and 4 gone from the top level, the new group stands at position 3.
              ChartObjectOf(At(3))->flags |= kChartFlagMarked;
              ChartUngroup(doc_);
          },
          { 1, 2, 3, 4 }, { 1, 3, 4 } },
        { "deleted by name", [this, &name](Handle) { name(At(3), "Gone"); ChartDeleteByName(doc_, reinterpret_cast<const uint8_t*>("\004gone")); },
          { 1, 2, 4 }, { 1, 4 } },
        // A member named inside a group goes from the edition before it is released.
        { "a group member deleted by name",
          [this, &name](Handle members) {
              // Named before grouping, while the object can still be reached by its position in
              // the document.
              name(At(4), "Gone");
              Select({ 3, 4 });
              ChartGroupSelection(doc_);
              // The edition names the group's second member itself.
              Handle inside = ChartHandleListEntry(ChartHandleOf(ChartObjectAs<ChartGroupObject>(At(3))->members), 2);
              // Grouping has already turned the edition into 1, 5. The second entry is then
              // replaced by object 4 inside the group, so deleting that object must leave just 1.
              ASSERT_EQ(0, ChartResizeHandleList(members, 2));
              ChartSetHandleListEntry(members, 2, inside);
              // The name is a length byte, written in octal, followed by the text. It matches
              // "Gone", so case is ignored.
              ChartDeleteByName(doc_, reinterpret_cast<const uint8_t*>("\004gone"));
          },
          { 1, 2, 5 }, { 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand because the cases share one fixture object; TearDown at the end of the
        // loop is its partner.
        SetUp();
        for (int i = 0; i < 4; ++i)
            ChartAddObject(doc_, Rect(i * 2048));
        Handle edition = nullptr, members = nullptr;
        ASSERT_EQ(0, ChartNewEdition(4, &edition));
        ASSERT_EQ(0, ChartNewHandleList(3, &members));
        // Positions equal ids in a fresh document. Object 2 is left out so that the edition's
        // order can differ from the document's.
        const int16_t held[] = { 1, 3, 4 };
        for (int16_t i = 0; i < 3; ++i)
            ChartSetHandleListEntry(members, int16_t(i + 1), At(held[i]));
        // The edition shares this list rather than a copy, so the checks below can read the result
        // through members.
        reinterpret_cast<ChartEdition*>(*edition)->members = ChartHandleValue(members);
        ChartAddEdition(doc_, edition);

        c.act(members);
        EXPECT_EQ(c.objects, Ids());
        std::vector<int32_t> ids;
        for (int16_t i = 1; i <= ChartHandleListCount(members); ++i) {
            const ChartObject* o = ChartObjectOf(ChartHandleListEntry(members, i));
            // Stops before the id is read through a null pointer.
            ASSERT_NE(nullptr, o) << "a member that was released";
            ids.push_back(o->id);
        }
        EXPECT_EQ(c.edition, ids);
        EXPECT_NE(0, reinterpret_cast<ChartEdition*>(*edition)->changed) << "changed editions are marked";
        // Taken out while the objects it names still exist; TearDown releases them next.
        ChartRemoveEdition(doc_, edition);
        TearDown();
        // Starts the next case empty, and leaves nothing from the last case for the framework's
        // own TearDown to release a second time.
        doc_ = ChartDocument {};
    }
}

TEST_F(ChartObjectsTest, NewBoundsScaleLinesAndGroupsAndMovesOffsetEveryPoint)
{
    Handle line = nullptr;
    ASSERT_EQ(ChartNewObject(doc_, kChartObjLine, &line), 0);
    auto* l = ChartObjectAs<ChartLineObject>(line);
    // Points are given as v, then h, so the line runs from the top left corner of its bounds to
    // the bottom right.
    l->head.bounds = ChartDocRect { 1000, 0, 0, 1000 };
    l->first = ChartDocPoint { 1000, 0 };
    l->second = ChartDocPoint { 0, 1000 };
    ChartAddObject(doc_, line);
    // Width grows from 1000 to 4000 and height from 1000 to 2000. The ends keep to their corners:
    // h 0 becomes 1000 and v 1000 becomes 4000, while h 1000 becomes 5000 and v 0 becomes 2000.
    ChartSetObjectBounds(doc_, ChartDocRect { 4000, 1000, 2000, 5000 }, line);
    // Fetched again through the handle, because a pointer into a handle's block need not stay
    // valid across calls that may move it.
    l = ChartObjectAs<ChartLineObject>(line);
    EXPECT_EQ(l->first.h, 1000);
    EXPECT_EQ(l->first.v, 4000);
    EXPECT_EQ(l->second.h, 5000);
    EXPECT_EQ(l->second.v, 2000);
    EXPECT_NE(l->head.flags & kChartFlagChanged, 0);

    // The horizontal offset comes first: h falls by 1000 and v rises by 500, so the second end
    // goes from 2000 to 2500 and the top from 4000 to 4500.
    ChartMoveObjects(doc_, -1000, 500, ChartHandleOf(doc_.objects));
    l = ChartObjectAs<ChartLineObject>(line);
    EXPECT_EQ(l->first.h, 0);
    EXPECT_EQ(l->second.v, 2500);
    EXPECT_EQ(l->head.bounds.top, 4500);
    EXPECT_EQ(l->head.bounds.left, 0);

    // A rectangle keeps the rectangle it is given.
    Handle rect = Rect(0);
    ChartSetObjectBounds(doc_, ChartDocRect { 10, 20, -30, 40 }, rect);
    EXPECT_EQ(ChartObjectOf(rect)->bounds.bottom, -30);
    // This rectangle was never added to the document, so TearDown would not find it.
    ChartDisposeObject(doc_, &rect);
}

} // namespace
