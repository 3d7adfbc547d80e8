// The chart document's edit commands through its Edit menu: copy puts a picture that
// carries the objects on the scrap (and a single text object's text), paste gives the
// objects back while the scrap is the one copied and takes another program's text or
// picture once it changed, cut and clear remove the selection, and duplicate steps
// its copies and stays on the original at the document's edge.
#include "plugins/chart/ChartClipboard.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartTextObjects.h"
#include "tests/plugins/chart/ChartCommandFixture.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace charttest;

constexpr ResType kPict = 0x50494354;

class ChartClipboardTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallMenus();
        ChartLoadMenus();
        document = NewDocument();
        TbScrapClear();
    }
    int32_t Box(int left, int top, int right, int bottom)
    {
        Run(60, { I32(document), Real(left), Real(top), Real(right), Real(bottom), Real(0) });
        return Result32();
    }
    int32_t Text(const std::string& text)
    {
        // The text goes as a handle of its characters.
        Handle h = TbHandleNew(int32_t(text.size()));
        std::memcpy(*h, text.data(), text.size());
        Run(58, { I32(document), Real(10), Real(10), Real(200), Real(40), I32(ChartHandleValue(h)) });
        TbHandleDispose(h);
        return Result32();
    }
    void Select(int32_t id) { Run(75, { I32(document), I32(id), I16(1) }); }
    int16_t Edit(int16_t item)
    {
        ChartRunMenuCommand(Doc(document), 3, item);
        return ChartLastMenuError();
    }
    Handle List() { return ChartHandleOf(Doc(document).objects); }
    int16_t Count() { return ChartHandleListCount(List()); }
    const ChartObject* Object(int16_t i) { return ChartObjectOf(ChartHandleListEntry(List(), i)); }
    int32_t ScrapLength(ResType type)
    {
        Handle h = TbHandleNew(0);
        const int32_t n = TbScrapGet(h, type, nullptr);
        TbHandleDispose(h);
        return n;
    }

    int32_t document = 0;
};

TEST_F(ChartClipboardTest, CopiedObjectsComeBackAsObjectsWhileTheScrapIsTheirs)
{
    const int32_t a = Box(10, 10, 60, 40), b = Box(100, 10, 150, 40);
    Select(a);
    Select(b);
    ASSERT_EQ(0, Edit(4));
    EXPECT_GT(ScrapLength(kPict), 10);
    EXPECT_LE(ScrapLength(kChartScrapText), 0) << "two objects give no text";
    Handle scrap = TbHandleNew(0);
    TbScrapGet(scrap, kPict, nullptr);
    EXPECT_GE(ChartFindDocumentBlock(scrap), 10) << "the picture carries the objects";
    TbHandleDispose(scrap);

    ASSERT_EQ(0, Edit(5));
    ASSERT_EQ(4, Count());
    EXPECT_EQ(kChartObjRect, Object(3)->kind);
    EXPECT_EQ(kChartObjRect, Object(4)->kind);
    EXPECT_EQ(Object(1)->bounds.right - Object(1)->bounds.left, Object(3)->bounds.right - Object(3)->bounds.left);
    EXPECT_EQ(kChartLastEditPaste, Doc(document).lastEditCommand);
    EXPECT_EQ(2, ChartSelectionCount(Doc(document))) << "the pasted objects are the selection";
    EXPECT_EQ(1, Doc(document).changed);

    // The same picture put by another program: the scrap changed, so the objects come
    // from the picture's block, their values held until confirmed.
    Handle again = TbHandleNew(0);
    ASSERT_EQ(0, Edit(4));
    const int32_t length = TbScrapGet(again, kPict, nullptr);
    TbScrapClear();
    ASSERT_EQ(0, TbScrapPut(length, kPict, *again));
    TbHandleDispose(again);
    EXPECT_EQ(nullptr, ChartPrivateScrap());
    ASSERT_EQ(0, Edit(5));
    EXPECT_EQ(6, Count());
    EXPECT_EQ(kChartObjRect, Object(6)->kind);
    EXPECT_EQ(1, Doc(document).formulasHeld);
}

TEST_F(ChartClipboardTest, AnotherProgramsTextOrPictureIsPastedAsANewObject)
{
    const int32_t t = Text("Quarterly");
    Select(t);
    ASSERT_EQ(0, Edit(4));
    EXPECT_EQ(9, ScrapLength(kChartScrapText)) << "one text object gives its text too";

    struct Case {
        const char* name;
        ResType type;
        std::vector<uint8_t> bytes;
        int16_t kind;
    } cases[] = {
        { "text", kChartScrapText, { 'H', 'e', 'l', 'l', 'o' }, kChartObjText },
        // A picture with no block: its size word and a 40 x 20 frame.
        { "picture", kPict, { 0, 12, 0, 0, 0, 0, 20, 0, 40, 0, 0, 0xFF }, kChartObjPicture },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        if (c.type == kPict) {
            const int16_t frame[5] = { 12, 0, 0, 20, 40 };
            std::memcpy(bytes.data(), frame, 10);
        }
        TbScrapClear();
        ASSERT_EQ(0, TbScrapPut(int32_t(bytes.size()), c.type, bytes.data()));
        const int16_t before = Count();
        ASSERT_EQ(0, Edit(5));
        ASSERT_EQ(before + 1, Count());
        EXPECT_EQ(c.kind, Object(Count())->kind);
        if (c.kind == kChartObjText)
            EXPECT_EQ("Hello", ChartTextOf(Doc(document), ChartHandleListEntry(List(), Count())));
        else
            EXPECT_EQ(40 * 1024, Object(Count())->bounds.right - Object(Count())->bounds.left);
    }

    // A scrap with nothing usable pastes nothing and tells nothing.
    TbScrapClear();
    const int16_t before = Count();
    EXPECT_EQ(0, Edit(5));
    EXPECT_EQ(before, Count());
}

TEST_F(ChartClipboardTest, CutAndClearRemoveTheSelectionOnly)
{
    const int32_t a = Box(10, 10, 60, 40);
    Box(100, 10, 150, 40);
    EXPECT_EQ(kChartErrNothingSelected, ChartClearObjects(Doc(document)));
    Select(a);
    ASSERT_EQ(0, Edit(3));
    ASSERT_EQ(1, Count());
    EXPECT_EQ(100 * 1024, Object(1)->bounds.left - ChartDocumentRect(Doc(document)).left);
    EXPECT_EQ(kChartLastEditCut, Doc(document).lastEditCommand);
    ASSERT_EQ(0, Edit(5));
    EXPECT_EQ(2, Count()) << "the cut object pasted back";
    ASSERT_EQ(0, Edit(6));
    EXPECT_EQ(1, Count());
}

// Cut and clear are undone and redone from the Edit menu: the objects come back in
// their place with their selection, and go again.
TEST_F(ChartClipboardTest, CutAndClearAreUndoneAndRedone)
{
    const ChartDocumentHooks keep = TheChartDocumentHooks();
    ChartInstallEditing();
    const int32_t a = Box(10, 10, 60, 40), b = Box(100, 10, 150, 40);
    const ChartDocRect aBounds = Object(1)->bounds;
    for (const int16_t item : { int16_t(3), int16_t(6) }) {
        SCOPED_TRACE(item == 3 ? "cut" : "clear");
        Run(75, { I32(document), I32(-1), I16(0) });
        Select(a);
        ASSERT_EQ(0, Edit(item));
        ASSERT_EQ(1, Count());
        ASSERT_EQ(0, Edit(1));
        ASSERT_EQ(2, Count()) << "undone";
        EXPECT_EQ(a, Object(1)->id) << "back in its place in the list";
        EXPECT_EQ(aBounds.left, Object(1)->bounds.left);
        EXPECT_EQ(1, ChartSelectionCount(Doc(document))) << "selected as before";
        ASSERT_EQ(0, Edit(1));
        ASSERT_EQ(1, Count()) << "redone";
        EXPECT_EQ(b, Object(1)->id);
        ASSERT_EQ(0, Edit(1));
        ASSERT_EQ(2, Count());
    }
    // A new operation ends the waiting one: the objects kept for it stay the document's.
    Run(75, { I32(document), I32(-1), I16(0) });
    Select(b);
    ASSERT_EQ(0, Edit(6));
    ChartEndPendingEdit(Doc(document));
    EXPECT_EQ(1, Count());
    EXPECT_EQ(a, Object(1)->id);
    TheChartDocumentHooks() = keep;
}

// Pasted objects go over the selection there was, else where the view was last
// clicked; a pasted text keeps the style runs it came with.
TEST_F(ChartClipboardTest, APasteGoesOverTheSelectionOrTheLastClickAndKeepsItsStyles)
{
    ChartDocument& doc = Doc(document);
    auto centreOf = [](const ChartDocRect& r) {
        return ChartDocPoint { int32_t((int64_t(r.top) + r.bottom) / 2), int32_t((int64_t(r.left) + r.right) / 2) };
    };
    const int32_t a = Box(10, 10, 60, 40), b = Box(200, 100, 300, 200);
    Select(a);
    ASSERT_EQ(0, Edit(4));
    Run(75, { I32(document), I32(-1), I16(0) });
    Select(b);
    const ChartDocPoint overB = centreOf(Object(2)->bounds);
    ASSERT_EQ(0, Edit(5));
    ASSERT_EQ(3, Count());
    EXPECT_EQ(overB.h, centreOf(Object(3)->bounds).h) << "over the selection";
    EXPECT_EQ(overB.v, centreOf(Object(3)->bounds).v);

    // No selection: from the last click in the view.
    Run(75, { I32(document), I32(-1), I16(0) });
    ChartGlobals* g = TheChartGlobals();
    ASSERT_NE(nullptr, g);
    const TbPoint click { int16_t(doc.visibleBounds.top + 20), int16_t(doc.visibleBounds.left + 30) };
    g->lastClickTime = 1;
    g->lastClickV = click.v;
    g->lastClickH = click.h;
    ASSERT_EQ(0, Edit(5));
    const ChartDocPoint corner = ChartWindowToDocPoint(doc, click);
    EXPECT_EQ(corner.h + 0x36000 / 2, centreOf(Object(Count())->bounds).h) << "the square from the click";
    EXPECT_EQ(corner.v - 0x36000 / 2, centreOf(Object(Count())->bounds).v);

    // Another program's styled text: its bold run is kept.
    TbTextEdit* source = TbTextEditCreateStyled(TbRect { 0, 0, 100, 300 }, TbRect { 0, 0, 100, 300 });
    ASSERT_NE(nullptr, source);
    ASSERT_EQ(0, TbTextEditReplaceText(source, "Bold", 4));
    TbTextEditSelectRange(source, 0, 4);
    TbTextStyle bold {};
    bold.face = 1;
    TbTextEditApplyStyle(source, kTbStyleFace, bold);
    Handle styles = TbTextEditGetStyleTable(source, 0, 4);
    ASSERT_NE(nullptr, styles);
    TbScrapClear();
    ASSERT_EQ(0, TbScrapPut(4, kChartScrapText, "Bold"));
    ASSERT_EQ(0, TbScrapPut(TbHandleGetSize(styles), 0x7374796C, *styles));
    TbHandleDispose(styles);
    TbTextEditFree(source);
    ASSERT_EQ(0, Edit(5));
    Handle pasted = ChartHandleListEntry(List(), Count());
    ASSERT_EQ(kChartObjText, ChartObjectOf(pasted)->kind);
    EXPECT_EQ("Bold", ChartTextOf(doc, pasted));
    TbTextEdit* edit = ChartTextRecord(doc, pasted);
    ASSERT_NE(nullptr, edit);
    const ChartTextStyleSummary style = ChartTEStyleOf(edit, true);
    EXPECT_EQ(1, style.facesCommon & 1) << "bold, as it came";
}

TEST_F(ChartClipboardTest, DuplicatesStepEvenlyAndStayOnTheOriginalAtTheEdge)
{
    Run(107, { I32(document), Real(400), Real(300) });
    const ChartDocRect area = ChartDocumentRect(Doc(document));
    const int32_t a = Box(10, 10, 60, 40);
    Select(a);
    ASSERT_EQ(0, Edit(7));
    ASSERT_EQ(0, Edit(7));
    ASSERT_EQ(3, Count());
    for (int16_t i = 2; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Object(i - 1)->bounds.left + kChartDuplicateStep, Object(i)->bounds.left);
        EXPECT_EQ(Object(i - 1)->bounds.top - kChartDuplicateStep, Object(i)->bounds.top);
    }
    EXPECT_EQ(1, ChartSelectionCount(Doc(document)));
    EXPECT_EQ(kChartLastEditPaste, Doc(document).lastEditCommand);

    // An object in the bottom-right corner: no step fits, one beep, the copy on top.
    const int32_t corner = Box(396, 296, 400, 300);
    Run(75, { I32(document), I32(-1), I16(0) });
    Select(corner);
    ASSERT_EQ(0, Doc(document).duplicating) << "a new selection ends the run";
    ASSERT_EQ(kChartObjRect, Object(Count())->kind);
    const uint32_t beeps = TbBeepCount();
    ASSERT_EQ(0, Edit(7));
    EXPECT_EQ(beeps + 1, TbBeepCount());
    const ChartObject* original = Object(int16_t(Count() - 1));
    const ChartObject* copy = Object(Count());
    EXPECT_EQ(original->bounds.left, copy->bounds.left);
    EXPECT_EQ(original->bounds.top, copy->bounds.top);
    EXPECT_EQ(area.right, copy->bounds.right);
    // Repeated, the remembered offset is zero: the next copy stays too, without a beep.
    ASSERT_EQ(0, Edit(7));
    EXPECT_EQ(beeps + 1, TbBeepCount());
    EXPECT_EQ(copy->bounds.left, Object(Count())->bounds.left);
}

} // namespace
