// A list-box font that names a style sheet of the structure's loaded set takes the
// sheet's font, size and face (a face bit it has already stays), and a header read from
// its stream does the same.
#include "tests/forms/listbox/GridStreams.h"
#include "tests/forms/runtime/FormFixture.h"

#include "app/ProgramEntry.h"
#include "forms/listbox/VGridColumn.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace formtest;

// One sheet, in host order as the byte-order layer hands the set over.
Handle OneSheet(int16_t id, const std::string& font, uint8_t size, uint8_t face)
{
    // Zeroed memory leaves every byte not set below at 0, including the font blocks of any other
    // platform.
    Handle h = TbHandleNewZeroed(kStyleSheetHeader + kStyleSheetEntrySize);
    const int16_t count = 1, format = 1;
    std::memcpy(*h, &count, 2);
    std::memcpy(*h + 2, &format, 2);
    uint8_t* e = reinterpret_cast<uint8_t*>(*h) + kStyleSheetHeader;
    // The name is a length byte followed by its characters: 5, then the five letters of "Title"
    // without a terminator.
    e[0] = 5;
    std::memcpy(e + 1, "Title", 5);
    std::memcpy(e + 32, &id, 2);
    // Only the block StyleSheetPlatformBlock() picks is filled. The font name starts at b[1] and
    // the size sits at b[66], so a name may take at most 65 bytes.
    uint8_t* b = e + 36 + kStyleSheetBlockSize * StyleSheetPlatformBlock();
    b[0] = uint8_t(font.size());
    std::memcpy(b + 1, font.data(), font.size());
    b[66] = size;
    b[67] = face;
    return h;
}

class GridStyleSheet : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        CreateMemoryMgr(); // for the handle streams
        ForgetStyleSheets();
        // ProgramEntry() hands out shared state, so the folder is kept before it is cleared and
        // TearDown puts it back.
        savedFolder_ = ProgramEntry().programFolder;
        ProgramEntry().programFolder.clear();
        // The resource has to be in place before LoadStyleSheets runs.
        Replace("Stlx"_os, kStyleSheetResource, OneSheet(7, "Helvetica", 14, 1));
        ASSERT_FALSE(LoadStyleSheets());
        const uint8_t name[] = { 9, 'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a' };
        TbFontGetNumberByName(name, &helvetica_);
        // The cases below start from font 1, so a sheet font numbered 1 would never be reported as
        // a font change.
        ASSERT_GT(helvetica_, 1) << "the font table knows the sheet's font";
    }
    void TearDown() override
    {
        ForgetStyleSheets();
        ProgramEntry().programFolder = savedFolder_;
        FormFixture::TearDown();
    }
    int16_t helvetica_ = -1;
    std::string savedFolder_;
};

TEST_F(GridStyleSheet, AFontOfAKnownSheetTakesItsFontSizeAndFace)
{
    struct Case {
        const char* what;
        int16_t fontNumber, size;
        uint8_t style;
        // The mask MergeStyleSheet returns, holding only the parts that really changed. In the
        // third case size 14 already equals the sheet's, so no size bit is set, while face 2 gains
        // bold: 2 | 1 = 3.
        int32_t changed;
        uint8_t styleAfter;
    } cases[] = {
        { "everything from the sheet", 1, 9, 0, kGridFontNumber | kGridFontSize | kGridFontBold, 1 },
        { "bold already: only the font and size", 1, 9, 1, kGridFontNumber | kGridFontSize, 1 },
        { "the sheet's face is added to italic", 1, 14, 2, kGridFontNumber | kGridFontBold, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VGridFont f;
        f.styleSheet = 7;
        f.fontNumber = c.fontNumber;
        f.size = c.size;
        f.style = c.style;
        EXPECT_EQ(f.MergeStyleSheet(), c.changed);
        EXPECT_EQ(f.fontNumber, helvetica_);
        EXPECT_EQ(f.size, 14);
        EXPECT_EQ(f.style, c.styleAfter);
        EXPECT_EQ(f.MergeStyleSheet(), 0) << "merged again: nothing changes";
    }
}

TEST_F(GridStyleSheet, AHeaderReadFromItsStreamTakesTheSheetsFont)
{
    VGridFont stored;
    stored.styleSheet = 7;
    // Size 9 and face 4 differ from the sheet's 14 and 1, so values that came back unmerged would
    // fail the checks below.
    stored.fontNumber = 20;
    stored.size = 9;
    stored.style = 4;
    VGridHeader header(nullptr);
    header.SetFont(stored, kGridAllParts);
    const std::vector<uint8_t> bytes = gridtest::Streamed(header);
    VGridHeader back(nullptr);
    ASSERT_EQ(gridtest::Unstream(back, bytes), 0);
    // GetFont returns a pointer, so the test must stop here on null before the lines below follow
    // it.
    ASSERT_NE(back.GetFont(), nullptr);
    EXPECT_EQ(back.GetFont()->styleSheet, 7);
    EXPECT_EQ(back.GetFont()->fontNumber, helvetica_);
    EXPECT_EQ(back.GetFont()->size, 14);
    EXPECT_EQ(back.GetFont()->style, 4 | 1) << "its underline kept, the sheet's bold added";
}

} // namespace
