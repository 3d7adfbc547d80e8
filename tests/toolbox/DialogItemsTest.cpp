// The least dialog record and the least text-edit insertion.
#include "toolbox/DialogItems.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEditInsert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Same(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(DialogItemsTest, GetSetAndCount)
{
    TbDialog dialog;
    EXPECT_EQ(TbDialogItemCount(&dialog), 0);
    // Append returns the number of the new item, and items count from 1.
    EXPECT_EQ(TbDialogItemAppend(&dialog, kTbItemButton, nullptr, {10, 10, 30, 80}), 1);
    EXPECT_EQ(TbDialogItemAppend(&dialog, kTbItemStaticText, nullptr, {40, 10, 60, 200}), 2);
    EXPECT_EQ(TbDialogItemCount(&dialog), 2);
    EXPECT_EQ(TbDialogItemCount(nullptr), 0);

    int marker = 0;
    // The address of a local serves as a recognizable handle value. The test just compares it and
    // never follows it, so no real memory block is needed.
    Handle handle = reinterpret_cast<Handle>(&marker);
    ASSERT_TRUE(TbDialogItemSet(&dialog, 2, kTbItemEditText, handle, {1, 2, 3, 4}));
    int16_t kind = 0;
    Handle got = nullptr;
    TbRect rect{};
    ASSERT_TRUE(TbDialogItemGet(&dialog, 2, &kind, &got, &rect));
    EXPECT_EQ(kind, kTbItemEditText);
    EXPECT_EQ(got, handle);
    EXPECT_TRUE(Same(rect, {1, 2, 3, 4}));

    // Items that do not exist leave the outs alone.
    for (int16_t item : {int16_t(0), int16_t(-1), int16_t(3)}) {
        // 99 is a marker no call here would write: if it is still there after the failed get, the
        // out parameter was not touched. The numbers tried lie on both sides of the valid range 1
        // to 2.
        kind = 99;
        EXPECT_FALSE(TbDialogItemGet(&dialog, item, &kind, nullptr, nullptr)) << item;
        EXPECT_EQ(kind, 99);
        EXPECT_FALSE(TbDialogItemSet(&dialog, item, 0, nullptr, {})) << item;
        EXPECT_FALSE(TbDialogItemInvalidate(&dialog, item)) << item;
    }
    EXPECT_FALSE(TbDialogItemGet(nullptr, 1, &kind, nullptr, nullptr));
}

TEST(DialogItemsTest, InvalidationSkipsEmptyAreas)
{
    TbDialog dialog;
    TbDialogItemAppend(&dialog, kTbItemUser, nullptr, {5, 5, 15, 25});
    TbDialogItemAppend(&dialog, kTbItemUser, nullptr, {5, 5, 5, 25}); // empty
    EXPECT_TRUE(TbDialogItemInvalidate(&dialog, 1));
    // The result tells whether the item exists, not whether an area was recorded: item 2 has top
    // equal to bottom, so the call succeeds and the list still holds one rectangle.
    EXPECT_TRUE(TbDialogItemInvalidate(&dialog, 2));
    ASSERT_EQ(dialog.invalidAreas.size(), 1u);
    EXPECT_TRUE(Same(dialog.invalidAreas[0], {5, 5, 15, 25}));
    EXPECT_TRUE(dialog.erasedAreas.empty());
}

TEST(DialogItemsTest, ControlKinds)
{
    struct Case {
        int16_t kind;
        bool control;
    };
    // The disabled flag is added onto the kind, so the check has to look past it: a disabled check
    // box is still a control, and a disabled static text still is not.
    for (const Case& c : std::vector<Case>{{kTbItemUser, false},
                                           {kTbItemButton, true},
                                           {kTbItemResourceControl, true},
                                           {int16_t(kTbItemCheckBox + kTbItemDisabled), true},
                                           {kTbItemStaticText, false},
                                           {int16_t(kTbItemStaticText + kTbItemDisabled), false}})
        EXPECT_EQ(TbDialogItemIsControl(c.kind), c.control) << c.kind;
}

// The length comes from the size of the handle, not from a terminating zero, so a text that shrank
// without its handle being resized would show its leftover bytes here.
std::string TextOf(const TbTextEdit* edit)
{
    return std::string(*edit->text, size_t(TbHandleGetSize(edit->text)));
}

TEST(TextEditInsertTest, ReplacesTheSelectionAndMovesPastIt)
{
    struct Case {
        const char* text;
        int32_t start, end;
        const char* insert;
        const char* result;
        int32_t caret;
    };
    // The caret ends at the lower end of the selection plus the inserted length. For the reversed
    // selection 4 to 1, "EY" replaces "ell" and the caret is 1 + 2 = 3. For 2 to 99 the end is cut
    // to 5, the insert starts at 2, and the caret is 2 + 4 = 6.
    const std::vector<Case> cases = {
        {"hello", 5, 5, " world", "hello world", 11}, // at the end
        {"hello", 0, 0, ">", ">hello", 1},            // at the start
        {"hello", 1, 4, "ipp", "hippo", 4},           // same length
        {"hello", 1, 4, "", "ho", 1},                 // deletion
        {"hello", 4, 1, "EY", "hEYo", 3},             // reversed selection
        {"hello", 2, 99, "LLO!", "heLLO!", 6},        // selection past the end is clamped
        {"", 0, 0, "abc", "abc", 3},
        {"a long text", 0, 11, "x", "x", 1},          // shrinking
    };
    for (const Case& c : cases) {
        TbTextEdit* edit = TbTextEditNew(c.text, int32_t(strlen(c.text)));
        ASSERT_NE(edit, nullptr);
        // The selection is written straight into the record, so reversed and oversized ranges
        // reach the insertion just as the table gives them.
        edit->selStart = c.start;
        edit->selEnd = c.end;
        EXPECT_EQ(TbTextEditInsert(edit, c.insert, int32_t(strlen(c.insert))), noErr) << c.text;
        EXPECT_EQ(TextOf(edit), c.result);
        EXPECT_EQ(edit->selStart, c.caret) << c.result;
        // Both ends must meet at the caret, leaving an empty selection behind the inserted text.
        EXPECT_EQ(edit->selEnd, c.caret) << c.result;
        TbTextEditDispose(edit);
    }
}

TEST(TextEditInsertTest, BadArgumentsChangeNothing)
{
    TbTextEdit* edit = TbTextEditNew("abc", 3);
    ASSERT_NE(edit, nullptr);
    edit->selStart = 1;
    edit->selEnd = 2;
    // Each bad argument is tried with a selection of one character, so an insertion that went
    // ahead regardless would change the text or the selection checked below.
    EXPECT_EQ(TbTextEditInsert(nullptr, "x", 1), paramErr);
    EXPECT_EQ(TbTextEditInsert(edit, nullptr, 1), paramErr);
    EXPECT_EQ(TbTextEditInsert(edit, "x", -1), paramErr);
    EXPECT_EQ(TextOf(edit), "abc");
    EXPECT_EQ(edit->selStart, 1);
    // The record's own bytes may be inserted into it.
    EXPECT_EQ(TbTextEditInsert(edit, *edit->text, 3), noErr);
    // The "b" at 1 to 2 is replaced by "abc", giving "a" + "abc" + "c". The source lies inside the
    // block that grows from 3 to 5 bytes, so the insertion must not lose those bytes when it
    // resizes or shifts the text.
    EXPECT_EQ(TextOf(edit), "aabcc");
    TbTextEditDispose(edit);
}

} // namespace
