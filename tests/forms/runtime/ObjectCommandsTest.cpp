// The commands on form objects named by a reference: rectangles, moves, selections,
// alignment and list boxes, on the given form or the current entry form.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/services/FormRuntimeServices.h"

#include <gtest/gtest.h>

using namespace formtest;
using namespace formrec;

namespace {

// Runs the commands that find form objects by name against a small loaded form, and checks their
// answers and the rectangles left behind. Before each test the fixture loads two entry areas and
// one list box and keeps a copy of the shared list box operations, which teardown puts back so
// that a test may replace them. Most commands go through ForEachObjectByRef, which hands a small
// operation its input and output pointers for the matching objects. The tests pass the fixture's
// context, except for the last, which passes null and makes that context the current entry form.
class ObjectCommands : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        savedLists_ = TheListBoxOperations();
        // The selection test depends on this text: it selects the first two of its five
        // characters.
        SetText("vText", "hello");
        SetVar("vOther", 0);
        ObjectDesc list;
        list.kind = kKindListBox;
        list.name = "list";
        // Rectangles are written top, left, bottom, right: this one starts 100 down and 10 across,
        // below both entry areas.
        list.rect = { 100, 10, 200, 200 };
        Load({ Active(0, "entry", "vText", { 10, 10, 30, 110 }), Active(1, "other", "vOther", { 40, 50, 60, 150 }),
            list });
    }
    void TearDown() override
    {
        // The list box test installs a lambda that refers to a local of its own, so the operations
        // must not stay in place once the test body has ended.
        TheListBoxOperations() = savedLists_;
        ControlFixture::TearDown();
    }
    // Looks the object up afresh on each call, so it shows the rectangle as the last command left
    // it.
    TbRect RectOf(const char* name) { return Rect(FindObjectByName(context_->Form(), PString(name))); }
    ListBoxOperations savedLists_;
};

// Compares raw bytes, which works as long as TbRect is plain data without padding.
bool SameRect(const TbRect& a, const TbRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ObjectCommands, TheRectangleOfTheMatchesAndTheEmptyOneForNone)
{
    struct Case {
        const char* name;
        TbRect expected;
    };
    const Case cases[] = {
        { "entry", { 10, 10, 30, 110 } },
        { "other", { 40, 50, 60, 150 } },
        { "ENTRY", { 10, 10, 30, 110 } }, // names compare without case
        { "nothing", { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        // Starts from nonzero values, so the row without a match shows that the command writes
        // zeros and does not just leave the rectangle alone.
        TbRect r { 1, 2, 3, 4 };
        GetObjectsRectByRef(context_.get(), nullptr, PString(c.name), &r);
        EXPECT_TRUE(SameRect(r, c.expected)) << c.name;
    }
    // The union grows over every match.
    TbRect r { 32767, 32767, -32767, -32767 };
    // The starting rectangle is inside out, so the first object sets all four sides. The last
    // argument carries the result from one call to the next: top and left stay 10 from "entry",
    // bottom 60 and right 150 come from "other".
    for (const char* n : { "entry", "other" })
        ForEachObjectByRef(context_.get(), nullptr, PString(n), UnionObjectRect, nullptr, nullptr, &r);
    EXPECT_TRUE(SameRect(r, TbRect { 10, 10, 60, 150 }));
}

TEST_F(ObjectCommands, MovesAreRelativeOffsetsOrAnAbsoluteRectangle)
{
    struct Case {
        // For a relative move the four members mean down, right, added height and added width; for
        // an absolute one they are the new rectangle itself.
        TbRect offsets;
        bool absolute;
        TbRect expected;
        bool moved;
    };
    // The rows build on one another, each starting from the rectangle the row before left, so
    // their order matters. In the second, right goes from 110 to 110 - 5 + 20 = 125, because the
    // shift and the extra width both apply to it.
    const Case cases[] = {
        { { 10, 0, 0, 0 }, false, { 20, 10, 40, 110 }, true },   // down 10, same size
        { { 0, -5, 0, 20 }, false, { 20, 5, 40, 125 }, true },   // left 5, 20 wider
        { { 0, 0, 5, 0 }, false, { 20, 5, 45, 125 }, true },     // 5 taller
        { { 0, 0, 0, 0 }, false, { 20, 5, 45, 125 }, false },    // nothing changes
        { { 1, 2, 3, 4 }, true, { 1, 2, 3, 4 }, true },
        { { 1, 2, 3, 4 }, true, { 1, 2, 3, 4 }, false },
    };
    for (const Case& c : cases) {
        // The result says whether a rectangle really changed: the last row asks for the place the
        // object already has and gets false.
        EXPECT_EQ(MoveObjectsByRef(context_.get(), nullptr, PString("entry"), c.offsets, c.absolute), c.moved);
        EXPECT_TRUE(SameRect(RectOf("entry"), c.expected)) << c.offsets.top << "," << c.offsets.left;
    }
    EXPECT_FALSE(MoveObjectsByRef(context_.get(), nullptr, PString("nothing"), { 10, 0, 0, 0 }, false));
    EXPECT_TRUE(SameRect(RectOf("other"), TbRect { 40, 50, 60, 150 }));
}

TEST_F(ObjectCommands, TheSelectionReadsOneBasedAndOnePastTheEnd)
{
    VFormObject_Control* entry = Control("entry");
    // The selection operations work on the editor, which the object has only while it is being
    // entered.
    entry->BeginEntry(0);
    ASSERT_NE(entry->ClassicEditor(), nullptr);
    // Start and end go in as offsets from 0, here the characters "he". They read back one higher,
    // as 1 and 3, so the end names the position after the last selected character.
    const int16_t wanted[2] = { 0, 2 };
    ForEachObjectByRef(context_.get(), nullptr, PString("entry"), SelectObjectText, wanted, nullptr, nullptr);
    int32_t positions[2] = { -1, -1 }, found = 0;
    ForEachObjectByRef(context_.get(), nullptr, PString("entry"), GetObjectSelection, nullptr, &found, positions);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[1], 3);
    entry->EndEntry(false);
    // An object without an editor answers nothing.
    found = 0;
    // The count was left at 1 above, so it is cleared first; this object was never entered, and
    // the operation leaves the count at 0.
    ForEachObjectByRef(context_.get(), nullptr, PString("other"), GetObjectSelection, nullptr, &found, positions);
    EXPECT_EQ(found, 0);
}

TEST_F(ObjectCommands, AlignmentCodesMapToTheLanguagesNumbers)
{
    // Pairs of stored code and expected number. Code 5 has no number, so the operation must leave
    // the value at the 77 it was preset to.
    const std::pair<int16_t, int32_t> cases[] = { { 0, 1 }, { 8, 2 }, { 9, 4 }, { 11, 3 }, { 5, 77 } };
    for (const auto& [code, expected] : cases) {
        Control("entry")->SetAlignment(code);
        int32_t value = 77;
        ForEachObjectByRef(context_.get(), nullptr, PString("entry"), GetObjectAlignment, nullptr, &value, nullptr);
        EXPECT_EQ(value, expected) << code;
    }
}

TEST_F(ObjectCommands, ListBoxCommandsReachOnlyMatchingListBoxes)
{
    std::vector<std::string> calls;
    TheListBoxOperations().SetColumnWidth = [&](Handle, int16_t w, const VFormObjectRef&) { calls.push_back("width " + std::to_string(w)); };
    TheListBoxOperations().GetColumnWidth = [](Handle, const VFormObjectRef&) -> int32_t { return 42; };
    // Echoes the kind it receives, so reading back 2 proves that the argument was passed through;
    // the 9 proves the same for the second pointer.
    TheListBoxOperations().GetPair = [](Handle, int16_t kind, int32_t* a, int32_t* b, const VFormObjectRef&) {
        *a = kind;
        *b = 9;
    };
    ListBoxSetColumnWidth(context_.get(), nullptr, PString("list"), 80);
    // The name matches an object of the wrong kind, so the operation is not called and 90 is never
    // recorded.
    ListBoxSetColumnWidth(context_.get(), nullptr, PString("entry"), 90);
    EXPECT_EQ(calls, std::vector<std::string> { "width 80" }) << "an entry area is no list box";
    EXPECT_EQ(ListBoxGetColumnWidth(context_.get(), nullptr, PString("list")), 42);
    int32_t a = -1, b = -1;
    ListBoxGetPair(context_.get(), nullptr, PString("list"), 2, &a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 9);
    // No match: the queries answer 0 without asking the list boxes.
    EXPECT_EQ(ListBoxGetColumnWidth(context_.get(), nullptr, PString("nothing")), 0);
    // Both variables still hold 2 and 9 from the call before, so the zeros must be written by this
    // one.
    ListBoxGetPair(context_.get(), nullptr, PString("nothing"), 1, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(FindListBoxByRef(context_.get(), nullptr, PString("nothing")), nullptr);
}

TEST_F(ObjectCommands, WithoutAContextTheCurrentEntryFormIsWalkedAndWithNeitherNothing)
{
    TbRect r;
    GetObjectsRectByRef(nullptr, nullptr, PString("entry"), &r);
    EXPECT_TRUE(SameRect(r, TbRect { 0, 0, 0, 0 }));
    // The services are shared by the whole process. The checks below do not leave the test when
    // they fail, so the copy is put back in any case.
    const FormRuntimeServices saved = TheFormRuntimeServices();
    VFormContext* current = context_.get();
    TheFormRuntimeServices().CurrentEntryForm = [current] { return current; };
    GetObjectsRectByRef(nullptr, nullptr, PString("entry"), &r);
    EXPECT_TRUE(SameRect(r, TbRect { 10, 10, 30, 110 }));
    // The operation called on each object gets whether it is on the page shown.
    std::vector<std::string> seen;
    // Bundles the callback with the argument 5 to hand on; an object on the page shown is recorded
    // as "1:5".
    const ObjectOperation op { [&](VFormObject&, bool onPage, int32_t arg) {
                                  seen.push_back(std::to_string(onPage) + ":" + std::to_string(arg));
                              },
        5 };
    ForEachObjectByRef(nullptr, nullptr, PString("other"), CallObjectOperation, &op, nullptr, nullptr);
    EXPECT_EQ(seen, std::vector<std::string> { "1:5" });
    TheFormRuntimeServices() = saved;
}

} // namespace
