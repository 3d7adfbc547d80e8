// The lines of a selection's list: which line a point falls on for the form's band
// geometry (none for the header, past the last record, or a zero line height), the
// highlighting modes, and the arrow keys that move the highlight, over a real table
// of five records.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/entry/StandardActions.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// Start and stop functions in pairs. The tests hand this list to RunInNewProcess, so the engine
// core, the language, the form runtime and the record entry are up before a test body touches a
// list.
const std::vector<UpperLayer> kEntryLayers = { { StartEngineCore, StopEngineCore },
                                               { StartLanguageRuntime, ReleaseLanguageGlobals },
                                               { StartFormRuntime, StopFormRuntime },
                                               { StartRecordEntry, StopRecordEntry } };

void MakeFiveRecords()
{
    for (int32_t i = 0; i < 5; ++i)
        SaveStoredLong(-1, i);
    SelectAllRecords(1);
}

// The lines highlighted among the five, as "#" and ".".
std::string Marks(const VFormListContext& list)
{
    std::string marks;
    for (int32_t line = 0; line < 5; ++line)
        marks += list.IsHighlighted(line) ? '#' : '.';
    return marks;
}

class ListEntryTest : public DatabaseRunFixture {};

TEST_F(ListEntryTest, PointsFallOnTheDetailLineOfTheirRecordOrOnNone)
{
    MakeStructure();
    // The body runs in another process, so it reports its results by name as text and the
    // expectations stand in the parent, on what came back.
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            MakeFiveRecords();
            // Break and end lines of 0 lie on the detail line; a window height of 0 is
            // the default content.
            struct Case {
                const char* what;
                int16_t header, detail, v;
                int32_t line;
                int16_t breakLine = 0, end = 0, height = 0;
                int32_t visible = -1; // lines meeting the detail area, -1 not checked
            };
            // A line is (v - header) / (detail - header). With 20 and 40, v 119 gives 99 / 20 = 4,
            // while v 120 gives 5, past the last of five records, hence -1. The bands take end -
            // detail off the window's bottom: a height of 50 with detail 10 and end 30 leaves 30
            // pixels, three lines of 10, with the break band at 30 to 39 and the end band at 40 to
            // 49. A height of 55 leaves 35, so a fourth line shows in part and still takes the
            // point at 33.
            const Case cases[] = {
                { "first line", 20, 40, 25, 0 },
                { "second line's top", 20, 40, 40, 1 },
                { "last record", 20, 40, 20 + 4 * 20 + 19, 4 },
                { "below the last record", 20, 40, 20 + 5 * 20, -1 },
                { "the header", 20, 40, 19, -1 },
                { "detail line of 1 pixel", 0, 1, 3, 3 },
                { "zero line height", 20, 20, 25, -1 },
                { "last line above the break band", 0, 10, 25, 2, 20, 30, 50, 3 },
                { "the break band", 0, 10, 35, -1, 20, 30, 50, 3 },
                { "the end band", 0, 10, 45, -1, 20, 30, 50, 3 },
                { "a part line above the bands", 0, 10, 33, 3, 20, 30, 55, 4 },
                { "a window shorter than the bands", 0, 10, 5, -1, 20, 30, 15, 0 },
            };
            std::string failures;
            for (const Case& c : cases) {
                // A new list for each case keeps a content height set for one case from reaching
                // the next.
                saisierec_list list(TableEntryOf(1)->fieldArray);
                // The order of the members is end, header, detail, break. A case without bands
                // passes the detail line for the end and the break, which gives both bands no
                // height.
                list.SetListLines(ListLines { c.end ? c.end : c.detail, c.header, c.detail,
                                              c.breakLine ? c.breakLine : c.detail });
                if (c.height)
                    list.SetWindowContentHeight(c.height);
                if (c.visible >= 0 && list.VisibleLineCount() != c.visible)
                    failures += std::string(c.what) + ": " + std::to_string(list.VisibleLineCount()) + " lines; ";
                // The vertical coordinate comes first in the point; the horizontal one stays at 50
                // because only the height picks the line.
                const int32_t line = list.LineAtPoint(TbPoint { c.v, 50 });
                if (line != c.line)
                    failures += std::string(c.what) + ": " + std::to_string(line) + "; ";
                // The line height must be zero exactly when header and detail coincide, and in no
                // other case.
                if ((list.LineHeight() == 0) != (c.header == c.detail))
                    failures += std::string(c.what) + ": height " + std::to_string(list.LineHeight()) + "; ";
                if (c.header == c.detail && list.VisibleLineCount() != 0)
                    failures += std::string(c.what) + ": lines shown; ";
            }
            testsupport::ChildReport("failures", failures);
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("failures"), "");
}

TEST_F(ListEntryTest, HighlightingFollowsTheModeAndTheArrowsMoveIt)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            MakeFiveRecords();
            for (int16_t mode : { 0, 1, 2 }) {
                saisierec_list list(TableEntryOf(1)->fieldArray);
                list.SetListLines(ListLines { 40, 20, 40, 40 });
                // The mode is set before the first highlighting call, because the same calls give
                // different lines in each mode.
                list.highlightMode_ = mode;
                const std::string m = std::to_string(mode);
                list.HighlightOnly(1);
                list.ExtendHighlightTo(3);
                testsupport::ChildReport("extend" + m, Marks(list));
                list.ToggleHighlight(2);
                testsupport::ChildReport("toggle" + m, Marks(list));
                // Arrows: down from the current line, up past the first stays there.
                TbEventRecord key {};
                key.what = kEventKeyDown;
                key.message = 0x1F;
                TheEntryHandlers().ListKey(list, key);
                testsupport::ChildReport("down" + m, Marks(list) + " " + std::to_string(list.currentLine_));
                key.message = 0x1E;
                for (int i = 0; i < 6; ++i)
                    TheEntryHandlers().ListKey(list, key);
                testsupport::ChildReport("up" + m, Marks(list) + " " + std::to_string(list.currentLine_));
                testsupport::ChildReport("position" + m, int64_t(SelectionOf(1)->position));
                testsupport::ChildReport("listPart" + m, TheEntryHandlers().HasListPart(list));
            }
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("extend0"), ".....") << "mode 0 highlights nothing";
    EXPECT_EQ(run.Text("extend1"), "...#.") << "mode 1 keeps one line highlighted";
    EXPECT_EQ(run.Text("toggle1"), "..#..");
    EXPECT_EQ(run.Text("extend2"), ".###.");
    EXPECT_EQ(run.Text("toggle2"), ".#.#.");
    EXPECT_EQ(run.Text("down1"), "...#. 3") << "down from the line last clicked";
    EXPECT_EQ(run.Text("down2"), "...#. 3");
    EXPECT_EQ(run.Text("up2"), "#.... 0");
    EXPECT_EQ(run.Text("up0"), "..... 2") << "without highlighting the arrows scroll and the line stays";
    EXPECT_EQ(run.Int("position2"), 0);
    EXPECT_TRUE(run.Bool("listPart2"));
}

// The list's actions: adding wants the entry enabled, the actions on lines want a
// highlighted line as well.
TEST_F(ListEntryTest, TheListsActionsFollowTheEntryAndTheHighlight)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            MakeFiveRecords();
            struct Case {
                const char* name;
                uint8_t enabled;
                int32_t highlighted;
            };
            for (const Case& c : { Case { "none", 1, -1 }, Case { "one", 1, 2 }, Case { "shown only", 0, 2 } }) {
                saisierec_list list(TableEntryOf(1)->fieldArray);
                list.SetListLines(ListLines { 40, 20, 40, 40 });
                list.entryEnabled_ = c.enabled;
                list.HighlightOnly(c.highlighted);
                // The array is indexed by action number, so 34 entries are needed for action 33,
                // the highest one read.
                uint8_t states[34] = {};
                ComputeActionStates(list, states);
                std::string marks;
                // A state other than 0 or 1 becomes "?", so it fails the comparison instead of
                // passing for disabled.
                for (int action : { 12, 13, 14, 28, 29, 30, 33 })
                    marks += states[action] == 1 ? '+' : states[action] == 0 ? '-' : '?';
                testsupport::ChildReport(c.name, marks);
            }
        },
        kEntryLayers);
    // 12 13 14 28 29 30 33
    EXPECT_EQ(run.Text("none"), "--++--+");
    // Against the case without a highlight, actions 12, 13, 29 and 30 have turned on; 14, 28 and
    // 33 were on already, since they need only the enabled entry.
    EXPECT_EQ(run.Text("one"), "+++++++");
    EXPECT_EQ(run.Text("shown only"), "-------");
}

// Twelve records in a content of four whole lines and a part: the keys, the wheel and
// the scrolls keep the current line in view and the first shown line in its range.
TEST_F(ListEntryTest, ScrollingKeepsTheLinesInRangeAndTheCurrentLineInView)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (int32_t i = 0; i < 12; ++i)
                SaveStoredLong(-1, i);
            SelectAllRecords(1);
            // The steps run in order on one list, so each expectation builds on the first shown
            // and current line left by the step before. A step moved or removed changes those
            // after it.
            struct Step {
                const char* what;
                char key;     // a key of the list, or 0
                int32_t to;   // without a key: wheel notches when `wheel`, else a line to scroll to
                bool wheel;
                int32_t first, current;
            };
            const Step steps[] = {
                { "scroll past the end", 0, 100, false, 8, -1 },
                { "scroll before the start", 0, -5, false, 0, -1 },
                { "end scrolls only", 0x04, 0, false, 8, -1 },
                { "home scrolls only", 0x01, 0, false, 0, -1 },
                { "page down", 0x0C, 0, false, 3, -1 },
                { "page down again", 0x0C, 0, false, 6, -1 },
                { "page up", 0x0B, 0, false, 3, -1 },
                { "down with nothing current: the first line", 0x1F, 0, false, 0, 0 },
                { "down", 0x1F, 0, false, 0, 1 },
                { "down once more", 0x1F, 0, false, 0, 2 },
                { "down to the last whole line", 0x1F, 0, false, 0, 3 },
                { "down onto the part line", 0x1F, 0, false, 1, 4 },
                { "wheel toward the user", 0, -1, true, 4, 4 },
                { "wheel away, past the start", 0, 5, true, 0, 4 },
                { "end", 0x04, 0, false, 8, 4 },
                { "up from a line out of view", 0x1E, 0, false, 3, 3 },
            };
            saisierec_list list(TableEntryOf(1)->fieldArray);
            list.SetListLines(ListLines { 40, 20, 40, 40 });
            // The header takes 20 of the 110 pixels; the other 90 hold four lines of 20 and half
            // of a fifth.
            list.SetWindowContentHeight(20 + 4 * 20 + 10);
            std::string failures;
            for (const Step& s : steps) {
                if (s.key) {
                    TbEventRecord key {};
                    key.what = kEventKeyDown;
                    key.message = uint8_t(s.key);
                    TheEntryHandlers().ListKey(list, key);
                } else if (s.wheel) {
                    list.ScrollByWheel(s.to);
                } else {
                    list.ScrollLinesTo(s.to);
                }
                if (list.FirstShown() != s.first || list.currentLine_ != s.current)
                    failures += std::string(s.what) + ": " + std::to_string(list.FirstShown()) + " " +
                                std::to_string(list.currentLine_) + "; ";
            }
            testsupport::ChildReport("failures", failures);
            // FullLineCount leaves out the partly visible line, so 90 / 20 gives 4.
            testsupport::ChildReport("whole", int64_t(list.FullLineCount()));
            // No line height: nothing scrolls.
            saisierec_list flat(TableEntryOf(1)->fieldArray);
            flat.SetListLines(ListLines { 20, 20, 20, 20 });
            flat.ScrollLinesTo(5);
            flat.ScrollByWheel(-2);
            testsupport::ChildReport("flat", int64_t(flat.FirstShown()));
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("failures"), "");
    EXPECT_EQ(run.Int("whole"), 4);
    EXPECT_EQ(run.Int("flat"), 0);
}

// Twelve records, four whole lines and a part: what changes outside the list (the
// selection, the highlighted set, the table's position) is caught up with by the next
// synchronisation, which tells when the list was redrawn for it; the list's own
// highlighting is no news; a requested scroll is done then.
TEST_F(ListEntryTest, TheListCatchesUpWithChangesMadeOutsideItAndRequestedScrolls)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (int32_t i = 0; i < 12; ++i)
                SaveStoredLong(-1, i);
            SelectAllRecords(1);
            // The steps hold plain function pointers, which only lambdas without captures convert
            // to. They reach the list through this static pointer, which is good only while the
            // list below exists.
            static saisierec_list* sList;
            saisierec_list list(TableEntryOf(1)->fieldArray);
            sList = &list;
            list.SetListLines(ListLines { 40, 20, 40, 40 });
            list.SetWindowContentHeight(20 + 4 * 20 + 10);
            list.highlightMode_ = 2;
            struct Step {
                const char* what;
                void (*change)();
                // What Synchronise must return after the change. A scroll or a highlight of the
                // list's own gives false even though the picture differs.
                bool changed;
                int32_t first;
                const char* highlighted; // the highlighted lines, as "#" and "."
            };
            const Step steps[] = {
                { "nothing changed", [] {}, false, 0, "............" },
                { "a scroll to no highlight", [] { sList->RequestScroll(-1, false); }, false, 0, "............" },
                { "a record highlighted by another", [] { sList->Highlighted()->Add(SelectedRecordNumber(9, 1)); },
                  true, 0, ".........#.." },
                { "a scroll to the highlight", [] { sList->RequestScroll(-1, false); }, false, 8, ".........#.." },
                { "a highlight in view stays", [] { sList->RequestScroll(-1, false); }, false, 8, ".........#.." },
                { "line 3 into view", [] { sList->RequestScroll(3, false); }, false, 2, ".........#.." },
                { "line 6 to the top", [] { sList->RequestScroll(6, true); }, false, 5, ".........#.." },
                { "the list's own highlight", [] {
                     sList->ScrollLinesTo(0);
                     sList->HighlightOnly(4);
                 },
                  false, 0, "....#......." },
                { "to the line in part view", [] { sList->RequestScroll(-1, false); }, false, 4, "....#......." },
                { "the first highlighted to the top", [] {
                     sList->ScrollLinesTo(8);
                     sList->RequestScroll(0, true);
                 },
                  false, 4, "....#......." },
                { "records a command highlighted for the user: scrolled to", [] {
                     sList->ScrollLinesTo(0);
                     sList->Highlighted()->Add(SelectedRecordNumber(10, 1));
                     sList->Highlighted()->SetScrollFlag(true);
                 },
                  true, 4, "....#.....#." },
                { "another selection: from the top, nothing highlighted", [] {
                     sList->ScrollLinesTo(6);
                     // Dropping the last record leaves eleven lines, so the expected marks are one
                     // character shorter.
                     std::vector<int32_t> records = SelectionRecords(1);
                     records.pop_back();
                     SetSelectionRecords(1, records);
                 },
                  true, 0, "..........." },
                { "one line follows the position", [] {
                     sList->highlightMode_ = 1;
                     sList->HighlightOnly(1);
                     sList->TakeStamps();
                     SelectionOf(1)->position = 3;
                 },
                  false, 0, "...#......." },
                { "and keeps it over another selection", [] {
                     std::vector<int32_t> records = SelectionRecords(1);
                     records.pop_back();
                     SetSelectionRecords(1, records);
                 },
                  true, 0, "...#......" },
            };
            std::string failures;
            // This first call brings the list level with the selection just made. Without it the
            // step "nothing changed" could report that earlier change.
            list.Synchronise();
            for (const Step& step : steps) {
                step.change();
                const bool changed = list.Synchronise();
                std::string marks;
                // LineCount is used here because the selection shrinks from twelve to eleven and
                // then ten, so the length of the marks checks the count too.
                for (int32_t line = 0; line < list.LineCount(); ++line)
                    marks += list.IsHighlighted(line) ? '#' : '.';
                if (changed != step.changed || list.FirstShown() != step.first || marks != step.highlighted)
                    failures += std::string(step.what) + ": " + (changed ? "changed " : "same ") +
                                std::to_string(list.FirstShown()) + " " + marks + "; ";
            }
            testsupport::ChildReport("failures", failures);
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("failures"), "");
}

// The draw iterator over the selection's records: a line's record is loaded for its
// drawing and gone after it; an empty line below the records loads nothing.
TEST_F(ListEntryTest, TheDrawnLinesLoadTheirRecordsAndReleaseThem)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            MakeFiveRecords();
            saisierec_list list(TableEntryOf(1)->fieldArray);
            VDrawListFormIterator_Table lines(list, 0, 5, false);
            std::string seen;
            for (int32_t line : { 0, 4, 6 }) {
                lines.BeginLine(line);
                const ProcessTableState& state = TableState(1);
                // The table's state is read between BeginLine and EndLine, the only time the
                // line's record should be loaded. "own" means the record number matches the
                // selection at that line, not just that some record is there.
                seen += std::to_string(line) + ":" +
                        (!state.loaded                         ? "none"
                         : state.currentRecord == kRecordNew   ? "empty"
                         : state.currentRecord == SelectedRecordNumber(line, 1) ? "own"
                                                                 : "other");
                lines.EndLine(line);
                // A "+" marks a record still loaded after EndLine, so the expected text has none.
                seen += TableState(1).loaded ? "+ " : " ";
            }
            testsupport::ChildReport("seen", seen);
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("seen"), "0:own 4:own 6:none ");
}

} // namespace
