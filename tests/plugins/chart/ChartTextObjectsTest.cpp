// Text objects: reference runs kept whole while typing and deleting, the length
// limit of a paste, the height that follows the text, the stored text a copy is made
// from; the text edit calls: the record's own port after drawing anywhere, and
// hidden changes that keep line breaks.
#include "plugins/chart/ChartTextObjects.h"

#include "framework/graphics/PictRenderer.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextEdit.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Drives text objects through the calls a user's typing would reach, and checks the text,
// reference runs, bounds, undo data and pixels that result. The fixture owns a document, a host
// and a 300 by 200 port. Edited adds a text object and opens it for editing, after which the
// editing calls take only the document and act on that object. Tests that check drawing close the
// edit first, while those on typing leave it to the teardown. Run positions count characters from
// 1, but the caret counts the characters before it, from 0.
constexpr int32_t kPt = 1024;

ChartDocument Document()
{
    ChartDocument doc {};
    ChartResetView(doc);
    return doc;
}

class ChartTextObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ChartInstallTextObjects(); }
    // The edit is closed before the objects go, so that no open edit refers to a disposed one.
    // Several tests have closed it already, so the call must also work with none open. The height
    // hook is shared by the whole program and is cleared so that it does not outlast the fixture.
    void TearDown() override
    {
        ChartEndTextEdit(doc);
        Handle list = ChartHandleOf(doc.objects);
        ChartDisposeObjectList(doc, &list);
        TheChartDocumentHooks().TextHeight = nullptr;
    }
    // A text object being edited, in a 200-pixel wide box at (10, 10).
    Handle Edited(const std::string& text, int width = 200)
    {
        // The record is made 200 wide whatever width is asked for; the requested width goes into
        // the object's bounds below.
        TbTextEdit* edit = ChartTENew(TbRect { 0, 0, 20, 200 }, TbRect { 0, 0, 20, 200 });
        EXPECT_NE(edit, nullptr);
        TbTextEditReplaceText(edit, text.data(), int32_t(text.size()));
        Handle object = nullptr;
        // EXPECT is used and not ASSERT, because ASSERT returns without a value and cannot be used
        // in a function that returns a Handle.
        EXPECT_EQ(ChartNewTextObject(doc, ChartDocRect { -10 * kPt, 10 * kPt, -30 * kPt, (10 + width) * kPt }, edit, &object), 0);
        EXPECT_EQ(ChartAddObject(doc, object), 0);
        EXPECT_TRUE(ChartBeginTextEdit(doc, object));
        return object;
    }
    ChartDocument doc = Document();
    charttest::FakeChartHost host;
    formtest::RecordingPort port { 300, 200 };
};

ChartTextRun RefRun(int16_t first, int16_t length, const std::string& reference)
{
    ChartTextRun r;
    r.first = first;
    r.length = length;
    r.reference = reference;
    return r;
}

TEST_F(ChartTextObjectsTest, TypingBesideAReferenceNeverEntersItAndBackspaceTakesItWhole)
{
    Handle o = Edited("Sum: REF end");
    ASSERT_EQ(ChartSetTextRuns(o, { RefRun(6, 3, "REF") }), 0);
    struct Case {
        int32_t caret;
        std::string text;
        int16_t first;
    };
    // The caret inside the reference goes to its nearer end.
    for (const Case& c : { Case { 6, "Sum: xREF end", 7 }, Case { 7, "Sum: REFx end", 6 } }) {
        // The text is put back for each case by replacing all of it, and the run is set again
        // afterwards because the replacement does not restore it.
        ChartTextSelect(doc, 0, 0);
        ChartTextSelectAll(doc);
        ChartTextInsert(doc, "Sum: REF end");
        ChartSetTextRuns(o, { RefRun(6, 3, "REF") });
        // REF lies between carets 5 and 8. Caret 6 is nearer to 5, so the x goes in front and the
        // run moves from 6 to 7. Caret 7 is nearer to 8, so the x goes behind and the run stays at
        // 6.
        ChartTextSelect(doc, c.caret, c.caret);
        ASSERT_TRUE(ChartTextTypeKey(doc, 'x'));
        EXPECT_EQ(ChartTextOf(doc, o), c.text) << c.caret;
        const std::vector<ChartTextRun> runs = ChartTextRuns(o);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].first, c.first);
        EXPECT_EQ(runs[0].length, 3);
        EXPECT_EQ(runs[0].reference, "REF");
    }
    // A second reference after the first, then backspace right after the first.
    ChartSetTextRuns(o, { RefRun(6, 3, "REF"), RefRun(11, 3, "end") });
    // The text is now "Sum: REFx end" from the last case, and caret 8 is right behind REF.
    // Backspace (key 8) removes all three letters at once, and the later run moves from 11 to 8.
    ChartTextSelect(doc, 8, 8);
    ASSERT_TRUE(ChartTextTypeKey(doc, 8));
    EXPECT_EQ(ChartTextOf(doc, o), "Sum: x end");
    std::vector<ChartTextRun> runs = ChartTextRuns(o);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 8) << "the later run moved back by the deleted length";
    EXPECT_EQ(runs[0].reference, "end");

    // A field's reference inserted at the caret shows its reference text.
    uint8_t reference[256] = {};
    // The reference is a string with its length in the first byte, so the text starts at the
    // second.
    ChartFieldReference(1, 2, reference);
    ChartTextSelect(doc, 0, 0);
    ASSERT_EQ(ChartInsertFieldReference(doc, 1, 2), 0);
    runs = ChartTextRuns(o);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 1);
    EXPECT_EQ(runs[0].reference, std::string(reinterpret_cast<const char*>(reference + 1), reference[0]));
    // The insertion at the front pushes the remaining run along by the reference's length, from 8.
    EXPECT_EQ(runs[1].first, 8 + reference[0]);

    // The object's stored text is what a copy is made from.
    Handle copy = nullptr;
    ASSERT_EQ(ChartDuplicateTextObject(doc, o, &copy), 0);
    EXPECT_EQ(ChartTextOf(doc, copy), ChartTextOf(doc, o));
    EXPECT_EQ(ChartTextRuns(copy).size(), 2u);
    // The copy was never added to the document, so the teardown would not reach it.
    ChartDisposeObject(doc, &copy);
}

TEST_F(ChartTextObjectsTest, APastePastTheLimitBeepsAndChangesNothing)
{
    // The text is 32,754 characters long, put directly into the record and not through the insert
    // call that checks the limit.
    Handle o = Edited(std::string(32748, 'a') + "bcdefg");
    // Six characters copied and pasted at the end: 32,760 in all, past the toolbox's
    // own limit and allowed.
    ChartTextSelect(doc, 32748, 32754);
    ASSERT_TRUE(ChartTextCopy(doc));
    ChartTextSelect(doc, 32754, 32754);
    ASSERT_TRUE(ChartTextPaste(doc));
    EXPECT_EQ(ChartTextOf(doc, o).size(), 32760u);
    ChartTextSelect(doc, 32760, 32760);
    // The beep count runs on for the whole program, so the test compares it with its value just
    // before the refused insertion.
    const uint32_t beeps = TbBeepCount();
    // At 32,760 even one more character is refused. The limit is inclusive, as the paste that
    // reached it was accepted.
    EXPECT_FALSE(ChartTextInsert(doc, "z"));
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EXPECT_EQ(TbBeepLastDuration(), 2);
    EXPECT_FALSE(ChartTextPaste(doc));
    EXPECT_EQ(ChartTextOf(doc, o).size(), 32760u) << "nothing changed";
}

TEST_F(ChartTextObjectsTest, TheHeightFollowsTheTextDownwardAndTheTopStays)
{
    Handle o = Edited("one", 60);
    // Taken as a copy, since the typing below changes the object's bounds. With v running upward,
    // a box that grows downward gets a smaller bottom.
    const ChartDocRect before = ChartObjectOf(o)->bounds;
    EXPECT_LT(before.bottom, before.top);
    for (int i = 0; i < 6; ++i)
        ChartTextInsert(doc, " more words");
    const ChartDocRect after = ChartObjectOf(o)->bounds;
    EXPECT_EQ(after.top, before.top);
    EXPECT_LT(after.bottom, before.bottom - 20 * kPt) << "lines were added below";
    // With a fixed height the bottom stays where it is.
    ChartObjectOf(o)->flags |= kChartFlagFixedHeight;
    ChartTextInsert(doc, " and more and more words");
    EXPECT_EQ(ChartObjectOf(o)->bounds.bottom, after.bottom);
}

TEST_F(ChartTextObjectsTest, TheRecordDrawsIntoWindowAndPictureAndKeepsItsOwnPort)
{
    // Replaying a picture goes through an exchangeable drawer, so PictDraw is put in for this test
    // and the former one is restored at the end.
    const TbPictureDrawer previous = TbPictureDrawerSet(PictDraw);
    Handle o = Edited("Hello");
    ChartEndTextEdit(doc);
    TbTextEdit* edit = ChartTextRecord(doc, o);
    ASSERT_NE(edit, nullptr);
    // Drawing may send the record's output elsewhere for a while. Its own port is noted here and
    // must be back after the window drawing and again after the picture is made.
    TbPort* own = edit->port;
    ChartDrawObject(doc, o);
    EXPECT_EQ(edit->port, own);
    int inked = 0;
    for (int16_t v = 10; v < 30; ++v)
        for (int16_t h = 10; h < 60; ++h)
            inked += port.Pixel(h, v) != 0xFFFFFFu;
    EXPECT_GT(inked, 10) << "the text is on the window";

    Handle list = ChartHandleOf(doc.objects);
    Handle picture = ChartMakePicture(doc, list);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(edit->port, own);
    // A second port receives the replay, so its calls come from the picture alone and not from the
    // window drawing above.
    formtest::RecordingPort back(300, 200);
    TbRect frame;
    // A picture starts with a 2-byte size followed by its 8-byte frame. Drawing it into that same
    // frame replays it without scaling.
    std::memcpy(&frame, *picture + 2, 8);
    TbPictureDraw(picture, frame);
    std::string texts;
    std::vector<int16_t> comments;
    for (const formtest::DrawCall& c : back.Calls()) {
        // The pieces are joined because a text may be recorded in more than one call.
        if (c.what == "text")
            texts += c.text;
        if (c.what == "comment")
            comments.push_back(c.verb);
    }
    EXPECT_EQ(texts, "Hello");
    ASSERT_GE(comments.size(), 2u);
    EXPECT_EQ(comments.front(), kChartCommentTextBegin);
    EXPECT_EQ(comments.back(), kChartCommentTextEnd);
    TbHandleDispose(picture);
    TbPictureDrawerSet(previous);
}

TEST_F(ChartTextObjectsTest, AHiddenStyleChangeDrawsNothingAndBreaksLinesAsAVisibleOne)
{
    const std::string text = "a few words that wrap over several lines of a narrow box";
    TbTextEdit* edits[2] = {};
    for (TbTextEdit*& e : edits) {
        e = ChartTENew(TbRect { 10, 10, 40, 90 }, TbRect { 10, 10, 40, 90 });
        ChartTESetText(e, text.data(), int32_t(text.size()));
    }
    TbTextStyle big;
    big.size = 20;
    // Anything drawn while the two records were set up is cleared, so the ink counted below can
    // only come from the hidden change.
    port.Clear();
    ChartTEApplyStyle(doc, false, true, edits[0], kTbStyleSize, big);
    int inked = 0;
    for (int16_t v = 0; v < 200; ++v)
        for (int16_t h = 0; h < 300; ++h)
            inked += port.Pixel(h, v) != 0xFFFFFFu;
    EXPECT_EQ(inked, 0) << "a hidden change draws nothing";
    // The rectangles must be unchanged afterwards, as the line breaks and later drawing depend on
    // them.
    EXPECT_TRUE(TbRectEqual(edits[0]->destRect, TbRect { 10, 10, 40, 90 })) << "its rectangles are back";
    ChartTEApplyStyle(doc, true, true, edits[1], kTbStyleSize, big);
    // The visible change on the second, identical record is the yardstick: equal heights mean that
    // both were broken into as many lines.
    EXPECT_EQ(ChartTEGetHeight(edits[0]), ChartTEGetHeight(edits[1]));
    EXPECT_GT(ChartTEGetHeight(edits[0]), 3 * 20) << "the lines broke at the new size";
    const ChartTextStyleSummary summary = ChartTEStyleOf(edits[0], true);
    EXPECT_EQ(summary.size, 20);
    for (TbTextEdit*& e : edits)
        ChartTEDispose(&e);
}

} // namespace

namespace {

TEST_F(ChartTextObjectsTest, ARotatedTextIsDrawnTurnedThroughItsKeptImage)
{
    Handle o = Edited("Turned text", 100);
    ChartEndTextEdit(doc);
    // With a fixed height the bottom set next stays at row 30 and is not refitted to the text.
    ChartObjectOf(o)->flags |= kChartFlagFixedHeight;
    ChartObjectOf(o)->bounds.bottom = -30 * kPt;
    ChartObjectOf(o)->angle = 90;
    ChartDrawObject(doc, o);
    // The box (10, 10)-(110, 30) turned about its centre (60, 20): 20 wide, 100 high.
    int inTurned = 0, inUnturnedOnly = 0;
    // Turned, the box covers columns 50 to 69 and rows -10 - 20 to 70, of which the part above row
    // 0 is off the port. Ink in the columns both positions share counts as turned, so the second
    // counter catches only text left in the old place.
    for (int16_t v = 0; v < 80; ++v)
        for (int16_t h = 0; h < 130; ++h) {
            const bool ink = port.Pixel(h, v) != 0xFFFFFFu;
            if (h >= 50 && h < 70)
                inTurned += ink;
            else if (h >= 10 && h < 110 && v >= 10 && v < 30)
                inUnturnedOnly += ink;
        }
    EXPECT_GT(inTurned, 20);
    EXPECT_EQ(inUnturnedOnly, 0);
    ChartImageDescriptor kept {};
    // The descriptor of the kept image directly follows the common object part of the record, and
    // is read only after drawing has filled it.
    std::memcpy(&kept, *o + sizeof(ChartObject), sizeof kept);
    EXPECT_NE(kept.image, 0) << "the image is kept";
}

} // namespace

namespace {

// The list is static so that the undo hook, a lambda that captures nothing, can reach it. It
// outlives a test and must be cleared before use.
std::vector<std::pair<int16_t, std::string>>& Undos()
{
    static std::vector<std::pair<int16_t, std::string>> undos;
    return undos;
}

TEST_F(ChartTextObjectsTest, TypingOpensOneUndoStepPerSelectionAndAStyleChangeAnother)
{
    Undos().clear();
    // The hook receives the handle to keep, so it copies the bytes out and then disposes it. The
    // data may be null, which is noted as an empty string.
    TheChartDocumentHooks().RecordUndo = [](ChartDocument&, int16_t kind, Handle data) {
        std::string bytes;
        if (data != nullptr && *data != nullptr)
            bytes.assign(*data, *data + TbHandleGetSize(data));
        Undos().emplace_back(kind, bytes);
        ChartDisposeHandle(data);
    };
    Handle o = Edited("abcdef");
    ChartTextSelect(doc, 1, 3);
    ASSERT_TRUE(ChartTextTypeKey(doc, 'X'));
    // Y follows X with no new selection between them, so it joins the step that X opened. Moving
    // the caret for Z starts another.
    ASSERT_TRUE(ChartTextTypeKey(doc, 'Y'));
    ChartTextSelect(doc, 0, 0);
    ASSERT_TRUE(ChartTextTypeKey(doc, 'Z'));
    EXPECT_EQ(ChartTextOf(doc, o), "ZaXYdef");
    ChartTextSelect(doc, 0, 2);
    TbTextStyle bold;
    bold.face = 1;
    ChartTextApplyStyle(doc, kTbStyleFace, bold);
    // The hook is removed before the first assertion that could leave the test early.
    TheChartDocumentHooks().RecordUndo = nullptr;
    ASSERT_EQ(Undos().size(), 3u);
    EXPECT_EQ(Undos()[0].first, 10);
    // The data is the selection's start (1) and end (3) as 4-byte numbers, then the replaced "bc",
    // 10 bytes in all. The literal is split because b and c are hex digits and would otherwise be
    // read as part of the last \x00.
    EXPECT_EQ(Undos()[0].second, std::string("\x01\x00\x00\x00\x03\x00\x00\x00" "bc", 10)) << "the selection and its text";
    EXPECT_EQ(Undos()[1].first, 10) << "a new selection, a new step";
    // An empty selection replaces no text, so only the two 4-byte positions remain.
    EXPECT_EQ(Undos()[1].second.size(), 8u);
    EXPECT_EQ(Undos()[2].first, 9);
    // The mode goes in as the attribute to ask about, here the face alone, for the selection that
    // was just styled.
    int16_t mode = kTbStyleFace;
    TbTextStyle now;
    TbTextEditContinuousStyle(ChartTextRecord(doc, o), &mode, &now);
    EXPECT_EQ(now.face, 1);
}

} // namespace

namespace {

TEST_F(ChartTextObjectsTest, AtAnotherScaleTheTextIsDrawnThroughItsRecordingToTheScale)
{
    const TbPictureDrawer previous = TbPictureDrawerSet(PictDraw);
    Handle o = Edited("Scaled", 100);
    ChartEndTextEdit(doc);
    // Gives the rightmost column with any ink, or -1 on an empty port, so the two drawings can be
    // compared by their reach.
    auto inkRight = [&] {
        int right = -1;
        for (int16_t v = 0; v < 200; ++v)
            for (int16_t h = 0; h < 300; ++h)
                if (port.Pixel(h, v) != 0xFFFFFFu)
                    right = std::max<int>(right, h);
        return right;
    };
    ChartDrawObject(doc, o);
    const int atOne = inkRight();
    ASSERT_GT(atOne, 10);
    // The first drawing has to go, or its ink would be measured together with the second.
    TbRectErase(port.Port()->portRect);
    ChartSetZoom(doc, 2 * 65536);
    ChartDrawObject(doc, o);
    EXPECT_TRUE(port.Count("text") >= 1) << "drawn from its recording";
    // The text starts near column 10, so atOne - 10 is about its width. Asking for only half that
    // width more, where doubling adds all of it, leaves room for glyphs that do not scale exactly:
    // a reach of 50 must pass 70.
    EXPECT_GT(inkRight(), atOne + (atOne - 10) / 2) << "twice as far from the corner";
    TbPictureDrawerSet(previous);
}

} // namespace

namespace {

TEST_F(ChartTextObjectsTest, AWideFrameLiesOutsideTheText)
{
    // The text is empty, so all ink found below belongs to the frame.
    Handle o = Edited("", 100);
    ChartEndTextEdit(doc);
    ChartObjectOf(o)->flags |= kChartFlagFixedHeight;
    ChartObjectOf(o)->bounds.bottom = -40 * kPt;
    struct Case {
        int16_t width;
        int16_t inked, clear; // rows above the text's middle
    };
    // The box is (10, 10)-(110, 40). A 4-point frame grows out by 2 at the top and
    // left, its pen centred there: rows 6 to 9, the text's top row clear. A 1-point
    // frame lies on the box's own edge.
    for (const Case& c : { Case { 4096, 9, 10 }, Case { 1024, 10, 9 } }) {
        // Without this, the 4-point frame of the first case would still cover row 9, which the
        // second expects to be clear.
        TbRectErase(port.Port()->portRect);
        auto* t = ChartObjectAs<ChartTextObject>(o);
        t->frame.kind = 1;
        const int16_t solid = 10000;
        std::memcpy(t->frame.pattern, &solid, 2);
        // The width is in document units: 4096 is 4 points and 1024 is 1 point.
        t->frame.width = c.width;
        ChartDrawObject(doc, o);
        EXPECT_NE(port.Pixel(60, c.inked), 0xFFFFFFu) << c.width;
        EXPECT_EQ(port.Pixel(60, c.clear), 0xFFFFFFu) << c.width;
        // The box starts at 10 in both directions, so the same two numbers serve as columns here.
        // Row 25 is halfway down, clear of the corners.
        EXPECT_NE(port.Pixel(c.inked, 25), 0xFFFFFFu) << c.width << ": the left edge likewise";
        EXPECT_EQ(port.Pixel(c.clear, 25), 0xFFFFFFu) << c.width;
    }
}

} // namespace
