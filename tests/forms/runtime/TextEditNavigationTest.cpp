// Caret moves of the toolbox text-edit record: keys with their modifier bits, one after
// the other on one record, and the selection they leave.
#include "forms/runtime/TextEditNavigation.h"

#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One key press: the key's character code and the modifier bits held with it. In the table 28 to
// 31 are left, right, up and down, 1 is home and 4 is end.
struct Key {
    uint8_t code;
    uint16_t modifiers;
};
// Separate bits, so S | C in the table is one key pressed with both modifiers.
constexpr uint16_t S = kNavShift, C = kNavCommand;

// start and end are the selection before the first key, selStart and selEnd the one expected after
// the last. Selections between the keys are not checked.
struct Case {
    const char* name;
    const char* text;
    int32_t start, end;
    std::vector<Key> keys;
    int32_t selStart, selEnd;
};

// Shift moves one end of the selection and keeps the anchor. From 5, three shifted rights give 5
// to 8 and a shifted left takes the moving end back to 7. Shifted up from 5, the second byte of
// its line, reaches 1, the second byte of the line above, which leaves 1 to 5.
TEST(TextEditNavigation, KeysMoveAndGrowTheSelection)
{
    const Case cases[] = {
        { "shift right three times then shift left", "abcdefghij", 5, 5,
            { { 29, S }, { 29, S }, { 29, S }, { 28, S } }, 5, 7 },
        { "shift left from a caret grows to the left", "abcdefghij", 5, 5, { { 28, S }, { 28, S } }, 3, 5 },
        { "shift left then shift right shrinks back", "abcdefghij", 5, 5, { { 28, S }, { 28, S }, { 29, S } }, 4, 5 },
        { "left at the start stays", "abc", 0, 0, { { 28, 0 } }, 0, 0 },
        { "right at the end stays", "abc", 3, 3, { { 29, 0 } }, 3, 3 },
        { "left collapses a selection to its start", "abcdef", 1, 4, { { 28, 0 } }, 1, 1 },
        { "right collapses a selection to its end", "abcdef", 1, 4, { { 29, 0 } }, 4, 4 },
        { "command left to the start of the word, then of the first word", "hello  world", 9, 9,
            { { 28, C } }, 7, 7 },
        { "a second command left passes the two spaces", "hello  world", 9, 9, { { 28, C }, { 28, C } }, 0, 0 },
        { "command right to the end of the word", "hello  world", 1, 1, { { 29, C } }, 5, 5 },
        { "command right skips the spaces first", "hello  world", 5, 5, { { 29, C } }, 12, 12 },
        { "punctuation is a run of its own", "ab..cd", 6, 6, { { 28, C }, { 28, C } }, 2, 2 },
        { "shift command right extends from the anchor", "one two three", 0, 0, { { 29, S | C }, { 29, S | C } },
            0, 7 },
        { "home goes to the line start", "abc\rdef", 5, 5, { { 1, 0 } }, 4, 4 },
        { "command home goes to the text start", "abc\rdef", 5, 5, { { 1, C } }, 0, 0 },
        { "shift home selects back to the line start", "abc\rdef", 6, 6, { { 1, S } }, 4, 6 },
        { "end stops before the next line", "abc\rdef", 1, 1, { { 4, 0 } }, 3, 3 },
        { "end on the last line goes to the end of the text", "abc\rdef", 5, 5, { { 4, 0 } }, 7, 7 },
        { "command end goes to the end of the text", "abc\rdef", 1, 1, { { 4, C } }, 7, 7 },
        { "shift end selects to the line end", "abc\rdef", 1, 1, { { 4, S } }, 1, 3 },
        { "ignored keys leave the selection", "abc", 1, 2, { { 5, 0 }, { 11, S }, { 12, 0 }, { 16, C } }, 1, 2 },
        { "shift up from a caret moves the start", "abc\rdef", 5, 5, { { 30, S } }, 1, 5 },
        { "shift down then moves the start down past nothing", "abc\rdef\rghi", 5, 5, { { 30, S }, { 31, S } }, 5, 5 },
        { "shift down from a caret moves the end", "abc\rdef\rghi", 1, 1, { { 31, S } }, 1, 5 },
    };
    // Each case gets a record of its own, so neither text nor selection carries over to the next
    // one.
    for (const Case& c : cases) {
        const std::string text = c.text;
        TbTextEdit* edit = TbTextEditNew(text.data(), int32_t(text.size()));
        ASSERT_NE(edit, nullptr);
        TbTextEditSetSelection(edit, c.start, c.end);
        // The keys go to the same record one after the other, since the anchor set by the first
        // shifted key decides what the later ones do. The call hands back the record it was given.
        for (const Key& k : c.keys)
            EXPECT_EQ(TextEditNavigationKey(k.code, k.modifiers, edit), edit);
        EXPECT_EQ(edit->selStart, c.selStart) << c.name;
        EXPECT_EQ(edit->selEnd, c.selEnd) << c.name;
        // The anchor outlives a single key call, so it is dropped while the record still exists; a
        // later record at the same address must not inherit it.
        ForgetNavigationAnchor(edit);
        TbTextEditDispose(edit);
    }
}

TEST(TextEditNavigation, WordsAndLinesOfARecord)
{
    // 18 bytes: the first line has 5 and a return, the second 11 and a return. The return at the
    // end opens an empty third line, which is why 18 counts as a line start.
    const std::string text = "ab cd\rsecond line\r";
    TbTextEdit* edit = TbTextEditNew(text.data(), int32_t(text.size()));
    EXPECT_EQ(TextEditLineStarts(edit), (std::vector<int32_t> { 0, 6, 18 }));
    EXPECT_EQ(LineBoundary(edit, 0, false), 0);
    EXPECT_EQ(LineBoundary(edit, 8, false), 6);
    // With true the answer is the start of the next line, behind the return, not the end of the
    // visible text at 17. The end key stops before that return.
    EXPECT_EQ(LineBoundary(edit, 8, true), 18);
    EXPECT_EQ(LineBoundary(edit, 100, true), 18) << "past the end: the last line start";
    EXPECT_EQ(WordLeft(edit, 0), 0);
    EXPECT_EQ(WordRight(edit, int32_t(text.size())), int32_t(text.size()));
    // Positions outside the text are pulled to its nearest end: -4 gives 0 and 500 gives 18.
    EXPECT_EQ(PreviousCharBoundary(-4, edit), 0);
    EXPECT_EQ(NextCharBoundary(500, edit), int32_t(text.size()));
    TbTextEditDispose(edit);
    // A null record is handed back as null instead of being used.
    EXPECT_EQ(TextEditNavigationKey(28, 0, nullptr), nullptr);
}

// The word a double click takes, in Mac Roman ("\x9A" is o with diaeresis).
TEST(TextEditNavigation, TheWordAroundAPositionIsARunOfWordCharacters)
{
    struct WordCase {
        const char* name;
        const char* text;
        int32_t position, start, end;
    };
    // A position that touches a word counts as part of it: 4 is the space behind "Emmy" and still
    // gives 0 to 4. With no word character on either side, start and end are both the position
    // itself.
    const WordCase cases[] = {
        { "inside the second word", "Emmy Noether", 8, 5, 12 },
        { "at the start of the second word", "Emmy Noether", 5, 5, 12 },
        { "at the end of the first word", "Emmy Noether", 4, 0, 4 },
        { "at the end of the text", "Emmy Noether", 12, 5, 12 },
        { "a letter outside ASCII is a letter", "G\x9Attingen", 3, 0, 9 },
        { "right after it", "G\x9Attingen", 2, 0, 9 },
        { "between two spaces nothing", "ab  cd", 3, 3, 3 },
        { "punctuation ends the word", "one,two", 5, 4, 7 },
        { "an empty text", "", 0, 0, 0 },
        { "a position past the end is the end", "abc", 40, 0, 3 },
    };
    for (const WordCase& c : cases) {
        const std::string text = c.text;
        TbTextEdit* edit = TbTextEditNew(text.data(), int32_t(text.size()));
        ASSERT_NE(edit, nullptr);
        // Values no case expects, so that results left unwritten fail, even in the empty text
        // where 0 and 0 are right.
        int32_t start = -1, end = -1;
        WordAround(edit, c.position, &start, &end);
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
        TbTextEditDispose(edit);
    }
}

TEST(TextEditNavigation, DoubleByteCharactersMoveAsOne)
{
    const auto saved = gIndexedStringServices.DoubleByteScript;
    // Both settings are needed here: the service answers that the script is double-byte, and the
    // call below it selects which script. Both are process-wide and are put back at the end.
    gIndexedStringServices.DoubleByteScript = [] { return true; };
    SetDoubleByteScript(kTbScriptJapanese);
    // "a", a two-byte character, "b".
    const std::string text = "a\x82\xA0" "b";
    TbTextEdit* edit = TbTextEditNew(text.data(), int32_t(text.size()));
    TbTextEditSetSelection(edit, 3, 3);
    TextEditNavigationKey(28, 0, edit);
    EXPECT_EQ(edit->selStart, 1) << "left from behind the two-byte character moves two bytes";
    TextEditNavigationKey(29, 0, edit);
    EXPECT_EQ(edit->selStart, 3) << "right over it moves two bytes";
    // Position 2 lies between the two bytes of the character, and the answer is the position of
    // its first byte.
    EXPECT_EQ(PreviousCharBoundary(2, edit), 1);
    ForgetNavigationAnchor(edit);
    TbTextEditDispose(edit);
    // The checks above are EXPECTs, so this part is reached even when one fails and the tests that
    // follow get single-byte text again.
    gIndexedStringServices.DoubleByteScript = saved;
    SetDoubleByteScript(kTbScriptRoman);
}

} // namespace
