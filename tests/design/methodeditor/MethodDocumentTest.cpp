// The method document over the real line parser and detokeniser: the line table kept
// whole through edit scripts, the text kept as the tokeniser renders it, marker runs
// kept and stepped over, the block check's messages, word breaks with and without the
// word table, saving and loading through a structure resource file (the window
// rectangle beside it, refusals and write errors), exports read back from their files,
// and a long method printed to PDF and read back with pdftotext.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/WordBreak.h"

#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/graphics/VPrintSession.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "host/Printing.h"
#include "language/code/MethodParser.h"
#include "language/code/TokensToText.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoFileIO.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "tests/host/PrintingFixture.h"
#include "tests/language/code/MethodTextFixture.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using codetest::Wide;

constexpr char16_t kCR = 13;

// Gives the expected text of one line by parsing it and turning its tokens back into text. The
// marker runs stay in the result, so it can be compared with a document's text unit for unit. Pass
// a single line without its CR.
std::u16string Rendered(const std::string& text)
{
    CParser parser;
    parser.ParseLine(nullptr, Wide(text), nullptr);
    std::u16string out;
    parser.TokensToText(out, nullptr, true);
    return out;
}

// Gives the visible text alone: marker runs go and each CR shows as '|'. Offsets into this string
// are not offsets into the document, whose runs also take up units, so tests that need a document
// position walk there with NextPosition.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == kCR ? '|' : char(MacCharacterOf(c));
    return out;
}

std::u16string ListText(int16_t list, int16_t item)
{
    // The item arrives as a Pascal string: byte 0 is the length and the characters start at byte
    // 1. 256 bytes hold the longest one, and the zeroed buffer reads as an empty string if nothing
    // is written.
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += IntlMgr()->MacCharToUni(p[i]);
    return out;
}

// Every rule the line table keeps, checked against the text.
void ExpectWholeLineTable(const ME_Document& doc, const std::string& step)
{
    const VME_LineArray& lines = doc.Lines();
    const std::u16string& text = doc.Text();
    // A failed assertion here leaves only this helper. The calling test goes on with its next
    // step.
    ASSERT_FALSE(lines.empty()) << step;
    EXPECT_EQ(lines[0].start, 0) << step;
    int32_t level = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t start = lines[i].start;
        // A line ends where the next one starts, so its CR belongs to it. The last line has no
        // successor and ends with the text.
        const int32_t end = i + 1 < lines.size() ? lines[i + 1].start : int32_t(text.size());
        // The last line may be empty, with its start equal to the text's size, so its bound is one
        // higher. Any other line holds at least its CR and must start strictly before the next.
        ASSERT_LT(start, i + 1 < lines.size() ? end : end + 1) << step << ": starts increase at " << i;
        const std::u16string line = text.substr(size_t(start), size_t(end - start));
        if (i + 1 < lines.size()) {
            ASSERT_FALSE(line.empty()) << step;
            EXPECT_EQ(line.back(), kCR) << step << ": line " << i << " ends with its CR";
        } else {
            EXPECT_TRUE(line.empty() || line.back() != kCR) << step << ": the last line has no CR";
        }
        // No CR inside a line outside a marker run, and every run whole.
        const std::u16string body = i + 1 < lines.size() ? line.substr(0, line.size() - 1) : line;
        for (size_t p = 0; p < body.size();) {
            // A unit of 4 or less opens a run: the code n, then n units, then n again, n + 2 in
            // all. Code 2, for example, takes four units. The run is skipped as a whole because
            // the units inside it are not text, and one of them may equal 13.
            if (body[p] <= 4) {
                const size_t n = body[p] + 2u;
                ASSERT_LE(p + n, body.size()) << step << ": a run cut at line " << i;
                EXPECT_EQ(body[p + n - 1], body[p]) << step << ": a run closed by its code";
                p += n;
                continue;
            }
            EXPECT_NE(body[p], kCR) << step << ": a CR inside line " << i;
            ++p;
        }
        // Each line is parsed alone with a fresh parser, so kind, header and rendering must follow
        // from that line's own text. Only the indentation depends on the lines above.
        CParser parser;
        parser.ParseLine(nullptr, body, nullptr);
        EXPECT_EQ(lines[i].kind, parser.FirstTokenKind()) << step << ": kind of line " << i;
        EXPECT_EQ(lines[i].header, OpensBlock(lines[i].kind) ? 1 : 0) << step << ": header of line " << i;
        std::u16string again;
        parser.TokensToText(again, nullptr, true);
        // Only the visible text is compared here; the loop above has already checked the form of
        // the runs.
        EXPECT_EQ(Plain(body), Plain(again)) << step << ": line " << i << " is the tokeniser's rendering";
        // The indentation takes two steps: the first change applies to the line itself, the second
        // to the lines after it. A closer therefore moves back before its own indent is recorded,
        // while an opener moves only what follows. Both steps stop at 0, so surplus closers leave
        // no debt for later blocks.
        level = std::max(0, level + IndentDelta(1, lines[i].kind));
        EXPECT_EQ(lines[i].indent, level) << step << ": indent of line " << i;
        level = std::max(0, level + IndentDelta(0, lines[i].kind));
    }
}

// Turns the dialog echo off for the length of a test and makes the word break object forget what
// it holds both before and after. Without that, a word table found by one test could decide the
// answers of the next. The base fixture is set up first and torn down last, so both steps run
// inside its lifetime.
class MethodDocumentTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        TheWordBreak().Forget();
    }
    void TearDown() override
    {
        DialogSetEcho(true);
        TheWordBreak().Forget();
        MethodTextFixture::TearDown();
    }
};

// ---- The line table

TEST_F(MethodDocumentTest, TheLineTableStaysWholeThroughEditScripts)
{
    // One edit of a script. The label appears in each failure message of the line table check,
    // which is how a broken rule is traced to the edit that caused it.
    struct Step {
        const char* what;
        std::function<void(ME_Document&)> run;
    };
    // Positions count units of the stored text, marker runs included. A negative one means the end
    // of the text, and one past the end is brought back to it. Position and text are captured by
    // value because the returned edit runs long after this call has ended.
    auto typeAt = [](int32_t pos, const std::string& text) {
        return [pos, text](ME_Document& d) {
            const int32_t at = pos < 0 ? int32_t(d.Text().size()) : std::min(pos, int32_t(d.Text().size()));
            d.SetSelection(at, at);
            d.TypeText(Wide(text));
        };
    };
    // The end of the selection is limited to the text's size, so a count such as 100000 simply
    // means everything from the given position. The start is not limited and must lie within the
    // text.
    auto erase = [](int32_t from, int32_t count) {
        return [from, count](ME_Document& d) {
            d.SetSelection(from, std::min(from + count, int32_t(d.Text().size())));
            d.DeleteSelection();
        };
    };
    // The steps of a script build on each other: each edits the text the one before left behind,
    // so changing or moving a step changes what the later positions hit. Each script begins with a
    // new document.
    const std::vector<std::vector<Step>> scripts = {
        {
            { "type a line", typeAt(0, "vA:=1") },
            { "a CR at the very end", typeAt(-1, "\r") },
            { "type on the empty last line", typeAt(-1, "If(vA=1)\rvA:=2\rEnd if") },
            { "a CR in the middle of a line", typeAt(3, "\r") },
            { "delete across line starts", erase(1, 12) },
            { "delete everything", erase(0, 100000) },
        },
        {
            { "paste several lines", [](ME_Document& d) { d.PasteText(Wide("Case of\n: (1=1)\nvB:=3\r\nElse\nEnd case")); } },
            { "join two lines", erase(8, 3) },
            { "type in the middle", typeAt(5, "xy") },
            { "type a CR at the start", typeAt(0, "\r\r") },
            { "a CR at the very end", typeAt(-1, "\r") },
            { "delete the last CR", [](ME_Document& d) {
                 const int32_t n = int32_t(d.Text().size());
                 d.SetSelection(n - 1, n);
                 d.DeleteSelection();
             } },
        },
        {
            { "raw deletion of whole line starts", [](ME_Document& d) {
                 d.PasteText(Wide("vA:=1\rvB:=2\rvC:=3\rvD:=4"));
                 // Both starts are read before the deletion, which removes one of them and moves
                 // the other.
                 const int32_t third = d.Lines()[2].start, fourth = d.Lines()[3].start;
                 int32_t s, e;
                 d.LineRange(0, &s, &e);
                 const int32_t from = e - 1;
                 d.DeleteRange(from, third - from);
                 ASSERT_EQ(d.LineCount(), 2) << "the starts of lines 2 and 3 went";
                 EXPECT_EQ(d.Lines()[1].start, fourth - (third - from)) << "later starts moved back by the count";
                 // DeleteRange is the raw edit, so indentation and rendering are brought up to
                 // date by hand before the table check that follows the step.
                 d.RecomputeIndentation();
                 // The joined line is as raw as DeleteRange left it: render it.
                 d.ReformatLine(0);
             } },
        },
    };
    for (const auto& script : scripts) {
        ME_Document doc;
        // Even an empty document has one line, starting at 0.
        ExpectWholeLineTable(doc, "empty");
        for (const Step& step : script) {
            step.run(doc);
            ExpectWholeLineTable(doc, step.what);
        }
    }
}

TEST_F(MethodDocumentTest, ACrTypedAtTheEndKeepsAnEmptyLastLine)
{
    ME_Document doc;
    doc.TypeText(u"vA:=1");
    doc.TypeText(std::u16string(1, kCR));
    ASSERT_EQ(doc.LineCount(), 2);
    EXPECT_EQ(doc.LineText(1), u"");
    EXPECT_EQ(doc.Selection().start, int32_t(doc.Text().size())) << "the caret on the new line";
    EXPECT_TRUE(doc.IsDirty());
}

// ---- Normalised text

TEST_F(MethodDocumentTest, TypedTextIsKeptAsTheTokeniserRendersIt)
{
    // The kind expected is that of the line's first token. The header flag is set for kinds that
    // open a block, so "end if" has a kind of its own but is no header.
    struct Case {
        const char* typed;
        uint8_t kind;
        bool header;
    };
    const Case cases[] = {
        { "vA   :=   1 + 2", kTokProcessVariable, false },
        { "if (vA=1)", kTokIf, true },
        { "  end if", kTokEndIf, false },
        { "case of", kTokCase, true },
        { "`  a comment", kTokComment, false },
        { "", kTokEnd, false },
    };
    for (const Case& c : cases) {
        ME_Document doc;
        doc.TypeText(Wide(c.typed));
        // Compared with the marker runs included, so the document must store exactly what the
        // parser and detokeniser give for the same input.
        EXPECT_EQ(doc.Text(), Rendered(c.typed)) << c.typed;
        EXPECT_EQ(doc.Lines()[0].kind, c.kind) << c.typed;
        EXPECT_EQ(doc.Lines()[0].header, c.header ? 1 : 0) << c.typed;
        EXPECT_EQ(doc.Selection().start, int32_t(doc.Text().size())) << c.typed << ": the caret after the line";
    }
    // Indentation follows the kinds; a closer after too few openers stays at 0.
    ME_Document doc;
    doc.PasteText(Wide("End if\rIf(vA=1)\rCase of\r:(vA=2)\rvB:=1\rEnd case\rElse\rvB:=2\rEnd if"));
    std::vector<int16_t> indents;
    for (const ME_LineRecord& r : doc.Lines())
        indents.push_back(r.indent);
    // The leading End if would go below 0 and is held there, so the If after it starts at 0 as
    // well. Case of is then at 1, its branch at 2 and the branch's body at 3. End case falls back
    // two levels to 1, Else returns to the If's 0, its body is at 1 and the last End if at 0.
    EXPECT_EQ(indents, (std::vector<int16_t> { 0, 0, 1, 2, 3, 1, 0, 1, 0 }));
}

TEST_F(MethodDocumentTest, TheCaretLandsInsideTheTokenItWasTypedIn)
{
    ME_Document doc;
    doc.TypeText(u"vA:=vLong+1");
    // Type inside "vLong": the caret stays after the typed character.
    const std::u16string plain = WithoutMarkers(doc.Text());
    ASSERT_EQ(Plain(doc.Text()), "vA:=vLong+1");
    int32_t at = 0, visible = 0;
    // Each step passes one visible character, so six steps end after "vA:=vL" wherever the marker
    // runs lie. A fixed offset would depend on their length.
    while (visible < 6) { // after "vA:=vL"
        if (!doc.NextPosition(at))
            break;
        ++visible;
    }
    doc.SetSelection(at, at);
    doc.TypeText(u"x");
    ASSERT_EQ(Plain(doc.Text()), "vA:=vLxong+1");
    const std::u16string before = doc.Text().substr(0, size_t(doc.Selection().start));
    // The line is rendered again after the typing, which may change its runs, so the caret is
    // judged by the visible text before it and not by its offset.
    EXPECT_EQ(Plain(before), "vA:=vLx");
}

TEST_F(MethodDocumentTest, CaretMotionStepsOverARunWithTheCharacterBeforeIt)
{
    ME_Document doc;
    doc.TypeText(u"vA:=1");
    const std::u16string& text = doc.Text();
    // Without a run at the start, the walk below would not show that runs are stepped over.
    ASSERT_LE(text[0], 4) << "the rendering begins with a marker run";
    // Forward from 0 every step lands after one visible character and its runs.
    std::string seen;
    int32_t pos = 0;
    while (doc.NextPosition(pos)) {
        ASSERT_TRUE(pos == int32_t(text.size()) || text[size_t(pos)] > 4 || pos == 0)
            << "never inside or before a run at " << pos;
        // The last visible character before the new position is the one just passed. A step that
        // passed two would lose a letter from the result, and one that stopped short would repeat
        // one.
        seen += Plain(text.substr(0, size_t(pos))).back();
    }
    EXPECT_EQ(seen, "vA:=1");
    // Back the same units.
    std::string back;
    // Records how many visible characters remain before the caret. Starting from the end of five
    // characters, single steps back leave 4, 3, 2, 1 and 0.
    while (doc.PreviousPosition(pos))
        back += char('0' + Plain(text.substr(0, size_t(pos))).size());
    EXPECT_EQ(back, "43210");
    // Typing between a character and the run after it leaves the run whole.
    int32_t afterA = 0;
    doc.NextPosition(afterA);
    doc.NextPosition(afterA);
    doc.SetSelection(afterA, afterA);
    doc.TypeText(u"b");
    EXPECT_EQ(Plain(doc.Text()), "vAb:=1");
    ExpectWholeLineTable(doc, "typed before a run");
}

TEST_F(MethodDocumentTest, AReadOnlyDocumentBeepsAndKeepsItsText)
{
    ME_Document doc;
    doc.TypeText(u"vA:=1");
    const std::u16string text = doc.Text();
    doc.SetEditable(false);
    // The typing above has made the document dirty. Clearing the flag here lets the check below
    // show that the refused edits did not set it again.
    doc.SetDirty(false);
    const uint32_t beeps = TbBeepCount();
    doc.TypeText(u"x");
    doc.PasteText(u"vB:=2");
    doc.SetSelection(0, 3);
    doc.DeleteSelection();
    doc.CheckSyntax();
    EXPECT_EQ(doc.Text(), text);
    EXPECT_FALSE(doc.IsDirty());
    // One beep each for typing, pasting, deleting and the syntax check. Setting a selection is
    // allowed in a read-only document and makes no sound.
    EXPECT_EQ(TbBeepCount(), beeps + 4);
}

// ---- Folding

TEST_F(MethodDocumentTest, AFoldedBlockHidesWhatItEnclosesAndNothingStaysHiddenWithoutIt)
{
    ME_Document doc;
    doc.PasteText(u"If(vA=1)\rvB:=1\rIf(vB=1)\rvC:=1\rEnd if\rEnd if\rvD:=1");
    auto shown = [&] {
        std::string out;
        for (const ME_LineRecord& r : doc.Lines())
            out += r.visible ? '1' : '0';
        return out;
    };
    ASSERT_EQ(shown(), "1111111");
    doc.ToggleFold(2, false);
    EXPECT_EQ(shown(), "1110111");
    doc.ToggleFold(0, false);
    EXPECT_EQ(shown(), "1000011") << "the closer stays at the header's level";
    int32_t s, e;
    doc.FoldedLineRange(0, &s, &e);
    EXPECT_EQ(e, doc.Lines()[5].start) << "a collapsed header and its block act as one line";
    doc.ToggleFold(0, false);
    EXPECT_EQ(shown(), "1110111") << "the inner block stays collapsed";
    doc.ToggleFold(0, false);
    doc.RevealLine(3);
    EXPECT_EQ(shown(), "1111111") << "every header above the line is expanded";
    // With true, the toggle also acts on the headers inside. The first call collapses both and the
    // second expands both; an inner header left behind would give 1110111.
    doc.ToggleFold(0, true);
    doc.ToggleFold(0, true);
    EXPECT_EQ(shown(), "1111111") << "deep: the nested header follows";

    // A caret on a hidden line goes to the start when the top level collapses.
    doc.SetSelection(doc.Lines()[3].start, doc.Lines()[3].start);
    doc.CollapseTopLevel();
    EXPECT_EQ(shown(), "1000011");
    EXPECT_EQ(doc.Selection().start, 0);
    // The header loses its opener while collapsed: its block is shown again.
    doc.SetSelection(0, int32_t(doc.LineText(0).size()));
    doc.TypeText(u"vA:=1");
    EXPECT_EQ(doc.Lines()[0].header, 0);
    EXPECT_EQ(shown(), "1111111");
    doc.ExpandAll();
    EXPECT_EQ(doc.VisibleLineCount(), 7);
}

// ---- The block check

TEST_F(MethodDocumentTest, CheckSyntaxNamesTheFirstBlockProblemAndSelectsItsLine)
{
    struct Case {
        const char* text;
        int16_t item;  // 0: no problem
        uint8_t first, second;
        int32_t line;  // 1-based
    };
    // Item 13 answers a closer or a branch whose opener is missing and names the opener: End if
    // after a plain line gives If. Item 14 names the closer still due, as when While meets End if.
    // Item 15 names both blocks an Else may belong to. A block left open is reported on the last
    // line, so the For case gives 2, and Repeat with two wrong closers reports just the first.
    const Case cases[] = {
        { "If(vA=1)\rvB:=1\rEnd if", 0, 0, 0, 0 },
        { "vA:=1\rEnd if", 13, kTokIf, 0, 2 },
        { "While(vA=1)\rEnd if", 14, kTokEndWhile, 0, 2 },
        { "vA:=1\rElse", 15, kTokIf, kTokCase, 2 },
        { "If(vA=1)\r:(vA=2)\rEnd if", 13, kTokCase, 0, 2 },
        { "For(vI;1;2)\rvA:=1", 14, kTokEndFor, 0, 2 },
        { "Repeat\rEnd if\rEnd while", 14, kTokUntil, 0, 2 },
        { "Case of\r:(vA=1)\rElse\rEnd case", 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        ME_Document doc;
        doc.PasteText(Wide(c.text));
        // The caret starts at the top, away from the problem lines, so the selection found later
        // is the work of the check.
        doc.SetSelection(0, 0);
        doc.CheckSyntax();
        if (c.item == 0) {
            EXPECT_EQ(doc.ErrorText(), u"") << c.text;
            continue;
        }
        // The expected message is built from the same string lists the program uses, so the test
        // holds whatever the wording, as long as the placeholders are there.
        std::u16string expected = ListText(kListCodeProblems, c.item);
        // Leads from a token kind to its item in the keyword list. The lookup with at() throws for
        // a kind without a row, so a case that names another keyword needs its row here.
        static const std::map<uint8_t, int16_t> keyword = {
            { 16, 1 }, { 17, 2 }, { 18, 3 }, { 14, 4 }, { 15, 5 }, { 19, 6 },
            { 20, 7 }, { 21, 8 }, { 29, 9 }, { 30, 10 }, { 31, 11 }, { 32, 12 },
        };
        const size_t p1 = expected.find(u"%1");
        ASSERT_NE(p1, std::u16string::npos) << "item " << c.item << " has its placeholder";
        expected.replace(p1, 2, ListText(kListKeywords, keyword.at(c.first)));
        if (c.second) {
            // Searched for only after the first replacement, which can move the second placeholder
            // when the keyword is not two characters long.
            const size_t p2 = expected.find(u"%2");
            ASSERT_NE(p2, std::u16string::npos);
            expected.replace(p2, 2, ListText(kListKeywords, keyword.at(c.second)));
        }
        EXPECT_EQ(Plain(doc.ErrorText()), Plain(expected)) << c.text;
        int32_t s, e;
        doc.LineRange(c.line - 1, &s, &e);
        EXPECT_EQ(doc.Selection().start, s) << c.text << ": the line of the problem is selected";
        // The selection covers the text of the line without its CR.
        EXPECT_EQ(doc.Selection().end, s + int32_t(doc.LineText(c.line - 1).size())) << c.text;
    }
}

TEST_F(MethodDocumentTest, CheckSyntaxRendersEveryLineAgain)
{
    ME_Document doc;
    doc.PasteText(u"vA:=1\rvB:=2");
    // A raw replacement leaves text the tokeniser did not render.
    doc.ReplaceLines(0, 1, u"vA   :=   1\r");
    // Shows that the raw text really is in the document. Had it been rendered already, the check
    // below would have nothing to repair.
    ASSERT_EQ(Plain(doc.LineText(0)), "vA   :=   1");
    doc.CheckSyntax();
    EXPECT_EQ(doc.LineText(0), Rendered("vA:=1"));
    ExpectWholeLineTable(doc, "after the check");
}

// ---- Word breaks

TEST_F(MethodDocumentTest, WordBreaksOfTheByteClassifierAndTheWordTable)
{
    // The table must be found first, because the ideographic space below is a break only by its
    // entry there.
    ASSERT_NE(TbResourceGet(kWordTableType, kWordTableId), nullptr) << "'UchA' 1000 is shipped";
    struct Case {
        char16_t c;
        bool breaks;
    };
    // The one-byte characters, é and the em dash among them, are decided by the byte classifier;
    // the rest depend on the word table.
    const Case cases[] = {
        { u'a', false }, { u'Z', false }, { u'7', false }, { u'_', false }, { u' ', true }, { 13, true },
        { u'+', true }, { u'(', true }, { 0x00E9, false } /* é, one byte */, { 0x0416, false } /* Cyrillic */,
        { 0x4E2D, false } /* CJK */, { 0x2014, true } /* em dash: one byte, a break */, { 0x3000, true } /* ideographic space */,
    };
    for (const Case& c : cases)
        EXPECT_EQ(TheWordBreak().IsBreak(c.c), c.breaks) << std::hex << int(c.c);

    // Without the table no character outside the one-byte range breaks a word: the
    // search starts below the program's resource file.
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(fResFiles.front());
    ASSERT_EQ(TbResourceGet(kWordTableType, kWordTableId), nullptr);
    // A new object is used because the shared one may already hold the table from the cases above.
    // It is made after the switch of file, so it cannot find the table either.
    CStaticWordBreak bare;
    // The same character breaks a word in the cases above, so the table alone makes the
    // difference.
    EXPECT_FALSE(bare.IsBreak(0x3000));
    EXPECT_FALSE(bare.IsBreak(0x2603));
    EXPECT_TRUE(bare.IsBreak(u' '));
    EXPECT_FALSE(bare.IsBreak(u'q'));
    TbResFileSetCurrent(saved);
}

TEST_F(MethodDocumentTest, WordMotionTakesAngleBracketPairsAsWordCharacters)
{
    ME_Document doc;
    doc.TypeText(u"vA:=(vLeft<>vRight)+vB");
    const std::string plain = Plain(doc.Text());
    ASSERT_EQ(plain, "vA:=(vLeft<>vRight)+vB");
    // From inside "vLeft" the word runs to the end of "vRight".
    int32_t pos = 0;
    // Seven visible characters, "vA:=(vL", put the position inside the first name. The two
    // searches then run outwards from there and stop at the parentheses, passing over the pair
    // "<>".
    for (int i = 0; i < 7; ++i)
        doc.NextPosition(pos);
    int32_t end = pos, start = pos;
    doc.WordEndAfter(end, true);
    doc.WordStartBefore(start, true);
    EXPECT_EQ(Plain(doc.Text().substr(size_t(start), size_t(end - start))), "vLeft<>vRight");
    // A '<' followed by anything else breaks.
    ME_Document other;
    other.TypeText(u"vA:=Num(vLeft<vRight)");
    ASSERT_EQ(Plain(other.Text()), "vA:=Num(vLeft<vRight)");
    pos = 0;
    // Ten visible characters, "vA:=Num(vL", leave "eft" before the '<'. The 'v' after it makes no
    // pair, so the word ends there.
    for (int i = 0; i < 10; ++i)
        other.NextPosition(pos);
    end = pos;
    other.WordEndAfter(end, true);
    EXPECT_EQ(Plain(other.Text().substr(size_t(pos), size_t(end - pos))), "eft");
}

TEST_F(MethodDocumentTest, FindSkipsRunsAndHonoursWholeWordsAndDirection)
{
    ME_Document doc;
    doc.PasteText(u"vTotal:=vTotal+1\rvA:=vTotals");
    struct Case {
        const char* pattern;
        int16_t direction;
        bool wholeWord;
        int16_t mode;
        int32_t fromLine; // start at that line's start (-1: the text's end)
        const char* before; // the visible text before the match, "" none found
    };
    const Case cases[] = {
        { ":=vtotal", 1, false, 0, 0, "vTotal" },
        { ":=vtotal", 1, false, 1, 0, "" },
        { "vTotal", 1, true, 0, 1, "" },
        { "vTotal", 1, false, 0, 1, "vTotal:=vTotal+1|vA:=" },
        { "vTotal", -1, true, 0, -1, "vTotal:=" },
        { "1|vA", 1, false, 0, 0, "vTotal:=vTotal+" },
    };
    for (const Case& c : cases) {
        std::u16string pattern = Wide(c.pattern);
        // In a pattern '|' stands for a CR, as in the output of Plain, which lets the last case
        // match across two lines.
        for (char16_t& ch : pattern)
            if (ch == u'|')
                ch = kCR;
        // The start goes in as the place to search from and comes back as the start of the match,
        // so it is set afresh for each case.
        int32_t start = c.fromLine < 0 ? int32_t(doc.Text().size()) : doc.Lines()[size_t(c.fromLine)].start, end = 0;
        const bool found = doc.Find(pattern, c.direction, c.wholeWord, c.mode, start, end);
        // An empty text before the match means that none is expected, so this table cannot
        // describe a match at the very start of the document.
        ASSERT_EQ(found, *c.before != 0) << c.pattern;
        if (!found)
            continue;
        EXPECT_EQ(Plain(doc.Text().substr(0, size_t(start))), c.before) << c.pattern;
        // The range found may also contain marker runs, so its visible length is compared with the
        // pattern's length.
        EXPECT_EQ(Plain(doc.Text().substr(size_t(start), size_t(end - start))).size(), std::string(c.pattern).size())
            << c.pattern;
    }
    EXPECT_TRUE(doc.SelectFirst(u"vA"));
    EXPECT_EQ(Plain(doc.SelectionWideText()), "vA");
}

} // namespace
