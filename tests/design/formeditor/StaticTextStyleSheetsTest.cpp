// Static texts with a style sheet: its font in the text, the runtime record and the
// line height; a new sheet or a sheet whose lines changed since the form was written
// keeps the text's number of lines; the editor's value mode shows a text's list
// reference and angle-bracket references resolved, never changing the stored text.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/TextObject.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/windows/TextReferences.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

// Checks how a static text follows its style sheet: when the sheet is set, when a form is read
// back, when the sheets in use change, and how references in the text are shown. The first two
// cases rest on one rule: the height of the text is counted in lines of the old line height and
// rebuilt with the new one. The third builds a style sheet resource in a temporary file and puts
// it in use before the editor reapplies it. The last installs a resolver shared by the whole
// program, which TearDown removes so that it cannot reach another test.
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
    // The height is three lines of the old font plus 2 spare pixels. Setting the sheet must keep
    // both parts: if the old line were 36 and the new one 14, a bottom of 110 would become 3 * 14
    // + 2 = 44.
    t.fBounds = TbRect { 0, 0, int16_t(3 * before + 2), 100 };
    t.SetStyleSheet(1);
    EXPECT_EQ(t.fStyleSheet, 1);
    EXPECT_EQ(t.fBounds.bottom, 3 * now + 2) << "three lines and the pixels below them";

    // Setting attributes directly detaches the text from its sheet, marked by -1; otherwise the
    // sheet's font would go on hiding the size of 14 given here.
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
    // The text is 34 - 10 = 24 pixels high, which is two lines once the stored line height is
    // patched to 12.
    t->fBounds = TbRect { 10, 10, 34, 100 };
    // A page with a single object has it in both slots of its pair.
    w.fPages.pages[1] = { t, t };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(w.Save(h));
    Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    std::vector<Chunk> chunks = ChunksOf(bytes);
    bool patched = false;
    for (Chunk& c : chunks) {
        int16_t sheet = 0;
        // In the body of a FONT chunk the sheet's number is at byte 8 and its line height at byte
        // 10, so 12 bytes must be present before either is touched. The comma expression copies
        // the number out first and then compares it.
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
    // LoadForm returns 0 on success. It finds a stored line height of 12 that differs from the
    // sheet's present one, takes 24 / 12 = 2 lines and gives the text the height of two present
    // lines.
    ASSERT_EQ(e.LoadForm(in), 0);
    TbHandleDispose(in);
    auto* r = dynamic_cast<TextObject*>(e.fPages.pages[1].first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fBounds.bottom - r->fBounds.top, 2 * now) << "two lines of 12 become two lines of " << now;
}

// The sheets changed under an open form: every text using one, on the background
// page, another page and inside a group, takes the sheet's font again; a text of its
// own font keeps it.
TEST_F(StaticTextStyleSheetsTest, ReapplyingTheSheetsReachesEveryPageAndGroupAndLeavesOthers)
{
    // The set in use: sheet 1 in 14 points bold, in host order.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("7q-reapplied-sheets-" + std::to_string(::getpid()));
    // The process id in the name keeps parallel runs apart; a file left by an earlier process with
    // the same id is removed first.
    std::filesystem::remove(file);
    TbResFileCreateByName(file.string());
    // The current resource file is noted before the new one is opened, so that it can be made
    // current again at the end.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName(file.string());
    ASSERT_GE(ref, 0);
    // Room for the header and a single entry, zeroed so that every field not written below is 0.
    Handle sheets = TbHandleNewZeroed(kStyleSheetHeader + kStyleSheetEntrySize);
    const int16_t one = 1;
    std::memcpy(*sheets, &one, 2);
    std::memcpy(*sheets + 2, &one, 2);
    uint8_t* entry = reinterpret_cast<uint8_t*>(*sheets) + kStyleSheetHeader;
    // Names are stored with a leading length byte: 4 and "Body" make the 5 bytes copied, and 9 and
    // "Helvetica" the 10 copied further down.
    std::memcpy(entry, "\4Body", 5);
    std::memcpy(entry + 32, &one, 2);
    // An entry holds one font block per platform from byte 36 on; only the block of the running
    // platform is filled, with the size at its byte 66 and the style at 67.
    uint8_t* block = entry + 36 + kStyleSheetBlockSize * StyleSheetPlatformBlock();
    std::memcpy(block, "\x09Helvetica", 10);
    block[66] = 14;
    block[67] = 1;
    TbResourceAdd(sheets, MakeOSType('S', 't', 'l', 'x'), 3000, reinterpret_cast<const uint8_t*>("\0"));
    // The number is the id under which the resource was just added. The assertions after it make
    // sure that this set really answers for sheet 1 before any text relies on it.
    StyleSheetsOfBlock inUse(3000);
    int16_t font = 0, size = 0;
    uint8_t face = 0;
    ASSERT_NE(GetStyleSheetFont(1, &font, &size, &face), nullptr);
    ASSERT_EQ(size, 14);
    LayoutEditor e;
    e.fPages.lastPage = 2;
    e.fPages.pages.assign(3, { nullptr, nullptr });
    auto text = [&](int16_t sheet) {
        auto* t = new TextObject(&e);
        t->InitDefaults();
        t->fStyleSheet = sheet;
        // Font 99 and 30 points differ from the sheet's values, so a text that was passed over can
        // be told from one that was updated.
        t->fFont = 99;
        t->fSize = 30;
        t->fBounds = TbRect { 10, 10, 40, 100 };
        return t;
    };
    TextObject* background = text(1);
    e.fPages.pages[0] = { background, background };
    TextObject* own = text(-1);
    e.fPages.pages[1] = { own, own };
    auto* group = new GroupObject(&e);
    TextObject* inside = text(1);
    group->SetFirstChild(inside);
    e.fPages.pages[2] = { group, group };
    // The current page holds just the text without a sheet, so both updates must come from pages
    // that are not current.
    e.currentPage = 1;

    // The result counts the updated texts: the background one and the one inside the group, but
    // neither the group itself nor the text with sheet -1.
    EXPECT_EQ(e.ReapplyStyleSheets(), 2);
    for (TextObject* t : { background, inside }) {
        EXPECT_EQ(t->fFont, font);
        EXPECT_EQ(t->fSize, 14);
        EXPECT_EQ(t->fStyle, 1);
        // Unlike SetTextAttributes, reapplying copies the font into the text and leaves it
        // attached to its sheet.
        EXPECT_EQ(t->fStyleSheet, 1);
    }
    EXPECT_EQ(own->fFont, 99);
    EXPECT_EQ(own->fSize, 30);
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);
    std::filesystem::remove(file);
}

TEST_F(StaticTextStyleSheetsTest, TheValueModeShowsReferencesResolved)
{
    TheTextReferenceResolver() = [](const TextReference& ref, int16_t) {
        TextReferenceValue v;
        // Only vCity counts as found, and the sole text this resolver can give is "Lyon"; the
        // "Check Box" expected below therefore comes from the list lookup, not from here.
        v.found = ref.name == "vCity";
        v.text = "Lyon";
        return v;
    };
    LayoutEditor e;
    TextObject list(&e), tagged(&e);
    list.SetText(":130,5", 6);
    tagged.SetText("At <vCity>", 10);
    // The mode is set on the editor after the texts are filled, and ShownText follows it at each
    // call; no text has to be set again.
    e.displayItemMode = 0;
    EXPECT_EQ(list.ShownText(), ":130,5");
    EXPECT_EQ(tagged.ShownText(), "At <vCity>");
    e.displayItemMode = 1;
    EXPECT_EQ(list.ShownText(), "Check Box");
    // Only the bracketed part is replaced; the "At " before it stays.
    EXPECT_EQ(tagged.ShownText(), "At Lyon");
    EXPECT_EQ(tagged.Text(), "At <vCity>") << "the stored text stays";
}

} // namespace
