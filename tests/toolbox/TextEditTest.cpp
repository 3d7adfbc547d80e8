/*
 * Takes the plain edit record through cut, copy, paste, typing and undo, checking text, selection
 * and clipboard after the steps. The clipboard is the shared scrap, so the tests clear it and put
 * known text there before they rely on it. Each record is disposed of by the test that made it.
 */
#include "toolbox/TextEdit.h"

#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TextOf(const TbTextEdit* edit)
{
    return std::string(*edit->text, size_t(TbHandleGetSize(edit->text)));
}

std::string ScrapText()
{
    int32_t offset = 0;
    Handle h = TbHandleNew(0);
    int32_t length = TbScrapGet(h, "TEXT"_os, &offset);
    // An error code and an empty item both come out as an empty string, so this helper cannot tell
    // them apart.
    std::string text = length > 0 ? std::string(*h, size_t(length)) : std::string();
    TbHandleDispose(h);
    return text;
}

struct Case {
    const char* name;
    int32_t start, end;
    bool cut;
    const char* text;  // the record's text afterwards
    const char* scrap; // the clipboard's 'TEXT' afterwards
    int32_t selStart, selEnd;
};

TEST(TextEdit, CutAndCopyPutTheSelectionOnTheScrap)
{
    // All cases start from "abcdefg" with "old" on the scrap, so an untouched scrap shows. Cutting
    // 2 to 5 takes "cde" and leaves the caret at 2; the end 100 is brought back to 7, so "efg" is
    // taken.
    const Case cases[] = {
        { "copy", 2, 5, false, "abcdefg", "cde", 2, 5 },
        { "cut", 2, 5, true, "abfg", "cde", 2, 2 },
        { "reversed selection is ordered", 5, 2, true, "abfg", "cde", 2, 2 },
        { "selection past the end is clamped", 4, 100, true, "abcd", "efg", 4, 4 },
        { "empty selection leaves the scrap alone", 3, 3, true, "abcdefg", "old", 3, 3 },
    };
    for (const Case& c : cases) {
        TbScrapClear();
        ASSERT_EQ(TbScrapPut(3, "TEXT"_os, "old"), noErr);
        TbTextEdit* edit = TbTextEditNew("abcdefg", 7);
        ASSERT_NE(edit, nullptr);
        TbTextEditSetSelection(edit, c.start, c.end);
        // An empty selection is no error either: it answers noErr and changes nothing.
        EXPECT_EQ(c.cut ? TbTextEditCutToClipboard(edit) : TbTextEditCopyToClipboard(edit), noErr) << c.name;
        EXPECT_EQ(TextOf(edit), c.text) << c.name;
        EXPECT_EQ(ScrapText(), c.scrap) << c.name;
        EXPECT_EQ(edit->selStart, c.selStart) << c.name;
        EXPECT_EQ(edit->selEnd, c.selEnd) << c.name;
        TbTextEditDispose(edit);
    }
}

TEST(TextEdit, ExportHandsTheRecordsOwnScrapBack)
{
    TbTextEdit* edit = TbTextEditNew("hello", 5);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TbTextEditScrapExport(edit), noErr); // nothing cut yet: nothing handed over
    TbTextEditSetSelection(edit, 0, 4);
    ASSERT_EQ(TbTextEditCopyToClipboard(edit), noErr);
    // Copying also keeps the text in the record, so it survives this clear and the export can put
    // "hell" back.
    TbScrapClear();
    EXPECT_EQ(ScrapText(), "");
    EXPECT_EQ(TbTextEditScrapExport(edit), noErr);
    EXPECT_EQ(ScrapText(), "hell");
    TbTextEditDispose(edit);

    EXPECT_EQ(TbTextEditCutToClipboard(nullptr), paramErr);
    EXPECT_EQ(TbTextEditScrapExport(nullptr), paramErr);
    // Null text with a positive length gives no record, so there is nothing to dispose of.
    EXPECT_EQ(TbTextEditNew(nullptr, 3), nullptr);
}

} // namespace

TEST(TextEdit, TypingAndPastingStayWithinTheLimitAndUndoSwapsTheLastChange)
{
    const std::string full(size_t(kTbTextEditMaxBytes), 'x');
    TbTextEdit* edit = TbTextEditNew(full.data(), int32_t(full.size()));
    ASSERT_NE(nullptr, edit);
    TbTextEditSetSelection(edit, 10, 10);
    const uint32_t beeps = TbBeepCount();
    EXPECT_EQ(-1, TbTextEditKey(edit, 'a'));
    EXPECT_EQ(beeps + 1, TbBeepCount());
    EXPECT_EQ(full, TextOf(edit));
    // An over-limit paste does nothing; a paste that fits replaces the selection.
    TbScrapClear();
    ASSERT_EQ(noErr, TbScrapPut(3, "TEXT"_os, "abc"));
    EXPECT_EQ(-1, TbTextEditPaste(edit));
    EXPECT_EQ(full, TextOf(edit));
    // Selecting three bytes makes room for the three pasted ones, so the length stays at the
    // limit.
    TbTextEditSetSelection(edit, 0, 3);
    EXPECT_EQ(noErr, TbTextEditPaste(edit));
    EXPECT_EQ("abc" + full.substr(3), TextOf(edit));
    TbTextEditDispose(edit);

    edit = TbTextEditNew("one", 3);
    TbTextEditSetSelection(edit, 3, 3);
    TbTextEditKey(edit, '!');
    EXPECT_EQ("one!", TextOf(edit));
    // Two backspaces take "one!" to "one" and then "on". Undo goes back over the last one only, to
    // "one" and not "one!".
    TbTextEditKey(edit, 8);
    TbTextEditKey(edit, 8);
    EXPECT_EQ("on", TextOf(edit));
    EXPECT_TRUE(TbTextEditUndo(edit));
    EXPECT_EQ("one", TextOf(edit));
    EXPECT_TRUE(TbTextEditUndo(edit)); // the second undo gives the change back
    EXPECT_EQ("on", TextOf(edit));
    EXPECT_EQ(2, edit->selStart);
    TbTextEditDispose(edit);
    // Leaves no "abc" on the shared scrap for later tests.
    TbScrapClear();
}
