// Static texts with a style sheet: its font in the text, the runtime record and the
// line height; a new sheet or a sheet whose lines changed since the form was written
// keeps the text's number of lines; the editor's value mode shows a text's list
// reference and angle-bracket references resolved, never changing the stored text.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/TextObject.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/windows/TextReferences.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

class StaticTextStyleSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
    }
    void TearDown() override
    {
        TheTextReferenceResolver() = nullptr;
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(StaticTextStyleSheetsTest, ANewSheetKeepsTheTextsLinesAndTextAttributesLeaveIt)
{
    LayoutEditor e;
    TextObject t(&e);
    t.InitDefaults();
    t.fSize = 30;
    int16_t before = 0;
    t.GetLineHeight(&before, nullptr);
    const int16_t now = StyleSheetLineHeight(1);
    ASSERT_GT(before, 0);
    ASSERT_GT(now, 0);
    ASSERT_NE(before, now) << "30 points measure other than the sheet";
    t.fBounds = TbRect { 0, 0, int16_t(3 * before + 2), 100 };
    t.SetStyleSheet(1);
    EXPECT_EQ(t.fStyleSheet, 1);
    EXPECT_EQ(t.fBounds.bottom, 3 * now + 2) << "three lines and the pixels below them";

    t.SetTextAttributes(1, 11, 14, 1);
    EXPECT_EQ(t.fStyleSheet, -1);
    EXPECT_EQ(t.fJustification, 11);
    EXPECT_EQ(t.fSize, 14);
    EXPECT_EQ(t.fStyle, 1);
    int16_t font = 0, size = 0, style = 0;
    t.ShownFont(&font, &size, &style);
    EXPECT_EQ(size, 14) << "without a sheet its own size";
}

TEST_F(StaticTextStyleSheetsTest, ReadingATextOfASheetWhoseLinesChangedKeepsItsLines)
{
    LayoutEditor w;
    w.fPages.lastPage = 1;
    w.fPages.pages.assign(2, { nullptr, nullptr });
    auto* t = new TextObject(&w);
    t->InitDefaults();
    t->fStyleSheet = 1;
    t->fBounds = TbRect { 10, 10, 34, 100 };
    w.fPages.pages[1] = { t, t };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(w.Save(h));
    Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    std::vector<Chunk> chunks = ChunksOf(bytes);
    bool patched = false;
    for (Chunk& c : chunks) {
        int16_t sheet = 0;
        if (c.id == "FONT" && c.body.size() >= 12 && (std::memcpy(&sheet, c.body.data() + 8, 2), sheet == 1)) {
            const int16_t twelve = 12;
            std::memcpy(c.body.data() + 10, &twelve, 2);
            patched = true;
        }
    }
    ASSERT_TRUE(patched) << "the form stores the sheet's line height with the text's attributes";
    const int16_t now = StyleSheetLineHeight(1);
    Handle in = HandleOf(FormOf(chunks));
    LayoutEditor e;
    ASSERT_EQ(e.LoadForm(in), 0);
    TbHandleDispose(in);
    auto* r = dynamic_cast<TextObject*>(e.fPages.pages[1].first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fBounds.bottom - r->fBounds.top, 2 * now) << "two lines of 12 become two lines of " << now;
}

TEST_F(StaticTextStyleSheetsTest, TheValueModeShowsReferencesResolved)
{
    TheTextReferenceResolver() = [](const TextReference& ref, int16_t) {
        TextReferenceValue v;
        v.found = ref.name == "vCity";
        v.text = "Lyon";
        return v;
    };
    LayoutEditor e;
    TextObject list(&e), tagged(&e);
    list.SetText(":130,5", 6);
    tagged.SetText("At <vCity>", 10);
    e.displayItemMode = 0;
    EXPECT_EQ(list.ShownText(), ":130,5");
    EXPECT_EQ(tagged.ShownText(), "At <vCity>");
    e.displayItemMode = 1;
    EXPECT_EQ(list.ShownText(), "Check Box");
    EXPECT_EQ(tagged.ShownText(), "At Lyon");
    EXPECT_EQ(tagged.Text(), "At <vCity>") << "the stored text stays";
}

} // namespace
