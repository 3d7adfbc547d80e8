// The lines of the picture list drawn by their own routine into an offscreen port: the
// number right-aligned in its column whatever its width, the name after the column and
// cut to the line, the icon pushing both right, the selection's colours, and the text
// kept in the middle of the line whatever its height.
#include "design/toolkit/PictureListLines.h"

#include "forms/appearance/VI_Manager.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/windows/IconCaches.h"
#include "framework/graphics/VLookHandler.h"
#include "tests/forms/fixtures/MemoryResources.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One call of the port's text routine. The pen is where the text starts, so pen.h + width is its
// right edge and pen.v its baseline.
struct Drawn {
    std::string text;
    TbPoint pen;
    int16_t width;
};
// The hooks are plain functions with no context argument, so what they see goes into globals; Draw
// empties these two first, so they hold the last drawing alone.
std::vector<Drawn> gTexts;
std::vector<TbRect> gPictures;
TbDrawingRoutines gStandard;

// The pen is read before the standard routine runs, so the record has the start of the text. The
// call is then passed on, because some tests look at the pixels too.
void RecordText(const char* text, int16_t count)
{
    gTexts.push_back({ std::string(text, size_t(count)), TbPortCurrent()->penLocation,
                       TbTextMeasureBytes(text, 0, count) });
    gStandard.text(text, count);
}
// Keeps the destination and paints nothing, so an icon shows in gPictures but leaves no pixels in
// the port.
void RecordPicture(Handle, const TbRect& dest) { gPictures.push_back(dest); }

// Keeps the high byte of each 16-bit channel, in the form PortPixel is compared with: red 0x3131,
// green 0x6A6A and blue 0xC5C5 give 0x316AC5.
uint32_t Rgb(const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8); }

// Draws one list into a port of its own. A test appends items with Add, lays them out with Place,
// runs Draw to fill the records, and asks DrawnOn for the texts of one line.
class PictureListLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        PurgeIconCache(0);
        TbPortGetCurrent(&savedPort_);
        ASSERT_EQ(TbPortOpenSized(&port_, 300, 400), noErr);
        TbDrawingRoutinesDefault(&gStandard);
        // A copy of the standard routines with the text entry alone replaced, so everything else
        // is still drawn as usual. gStandard must be filled before this, as RecordText also calls
        // through it.
        routines_ = gStandard;
        routines_.text = RecordText;
        InitListContext(&list_, 0, 31);
        savedDrawer_ = TbPictureDrawerSet(RecordPicture);
    }
    void TearDown() override
    {
        TbPictureDrawerSet(savedDrawer_);
        DisposeList(&list_);
        PurgeIconCache(0);
        TbPortClose(&port_);
        // port_ is a member of the fixture, so the current port must not be left pointing at it
        // once the test is over.
        TbPortSetCurrent(savedPort_);
    }
    ListItemHandle Add(const std::string& name, int16_t number, int32_t iconId = 0)
    {
        // A Pascal string: the length byte, then the characters, so "Apple" becomes 5 followed by
        // its five letters. The length has to fit one byte, which limits a name to 255 characters.
        Str255 text {};
        text[0] = uint8_t(name.size());
        std::memcpy(text + 1, name.data(), name.size());
        ListItemHandle item = AppendListItem(&list_, text, number, 0, number, DrawListItemWithIcon, 0, 0, 0,
                                             &list_.firstItem, &list_.lastItem);
        (**item).iconId = iconId;
        return item;
    }
    // The list laid out `width` pixels wide with lines `lineHeight` high.
    void Place(int16_t width, int16_t lineHeight = 0)
    {
        list_.active = 1;
        list_.lineHeight = lineHeight;
        // The list is set up twice. The bottom is worked out from lineHeight as it stands after
        // the first call, so a height settled there is counted; with 20 the bottom becomes 12 + 6
        // * 20 = 132, and the second call lays the list out in that rectangle.
        list_.boundsRect = TbRect { 10, 10, 12, int16_t(10 + width) };
        SetupList(&list_, 0, nullptr, nullptr, 0, nullptr);
        list_.boundsRect.bottom = int16_t(12 + 6 * list_.lineHeight);
        SetupList(&list_, 0, nullptr, nullptr, 0, nullptr);
    }
    // What line `line` drew: its number and its name.
    std::vector<Drawn> DrawnOn(int16_t line)
    {
        // A text belongs to the line its baseline falls in. The top is excluded and the bottom
        // included, so a baseline exactly on a shared border counts for the upper line. Drawing
        // order is kept, and the tests rely on it: the number is element 0, the name element 1.
        TbRect area {};
        GetListLineTextRect(&list_, line, &area);
        std::vector<Drawn> on;
        for (const Drawn& d : gTexts)
            if (d.pen.v > area.top && d.pen.v <= area.bottom)
                on.push_back(d);
        return on;
    }
    void Draw()
    {
        gTexts.clear();
        gPictures.clear();
        // The recording routines are installed for DrawList alone, so text drawn at other times is
        // not recorded.
        port_.routines = &routines_;
        DrawList(&list_);
        port_.routines = nullptr;
    }

    TbPort port_ {};
    TbPort* savedPort_ = nullptr;
    TbDrawingRoutines routines_ {};
    TbPictureDrawer savedDrawer_ = nullptr;
    ListContext list_ {};
};

TEST_F(PictureListLines, NumbersEndTogetherAndNamesStartAfterTheColumn)
{
    // One digit, five digits, a minus sign and zero give numbers of different widths; zero is
    // expected to be drawn as "0", not left blank. Line n shows cases[n - 1].
    struct Case {
        const char* name;
        int16_t number;
    } const cases[] = { { "Apple", 7 }, { "Pear", 12345 }, { "Fig", -2 }, { "Zeta", 0 } };
    for (const Case& c : cases)
        Add(c.name, c.number);
    Place(220);
    Draw();
    int16_t numberEnd = -1, nameStart = -1;
    for (int16_t line = 1; line <= int16_t(std::size(cases)); ++line) {
        const std::vector<Drawn> on = DrawnOn(line);
        ASSERT_EQ(on.size(), 2u) << "line " << line;
        EXPECT_EQ(on[0].text, std::to_string(cases[line - 1].number));
        EXPECT_EQ(on[1].text, cases[line - 1].name);
        // The first line supplies the reference positions, and the later lines are held against
        // it.
        if (numberEnd < 0) {
            numberEnd = int16_t(on[0].pen.h + on[0].width);
            nameStart = on[1].pen.h;
        }
        EXPECT_EQ(on[0].pen.h + on[0].width, numberEnd) << "right-aligned: line " << line;
        EXPECT_EQ(on[1].pen.h, nameStart) << "the names in one column: line " << line;
        EXPECT_EQ(on[0].pen.v, on[1].pen.v) << "one baseline: line " << line;
    }
    // Length byte 6, then six characters, as many as -32768, the longest int16_t, needs. The hex
    // escape ends at the minus sign because that is not a hex digit.
    static const uint8_t kWidest[] = "\x06-99999";
    // Measuring uses the current port's font, so the list's own font and size must be set before
    // the width is taken.
    TbTextSetFont(list_.fontNumber);
    TbTextSetSize(list_.fontSize);
    EXPECT_GE(numberEnd - (list_.linesRect.left + 2), TbTextMeasurePascal(kWidest)) << "room for the widest number";
    EXPECT_LT(numberEnd, nameStart);
}

TEST_F(PictureListLines, ANameTooLongIsCutToTheLineAndNothingIsDrawnPastIt)
{
    const std::string longName = "A name of a picture running on";
    Add(longName, 3);
    Add("Short", 4);
    Place(120);
    Draw();
    const std::vector<Drawn> on = DrawnOn(1);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_FALSE(on[1].text.empty());
    EXPECT_LT(on[1].text.size(), longName.size()) << "cut";
    const std::vector<Drawn> shortLine = DrawnOn(2);
    ASSERT_EQ(shortLine.size(), 2u);
    EXPECT_EQ(shortLine[1].text, "Short") << "a name that fits is whole";
    // However narrow the list, what is drawn of a name is its beginning and ends inside
    // the line; with no room left none of it is drawn.
    for (int16_t width : { int16_t(200), int16_t(120), int16_t(70), int16_t(40), int16_t(16) }) {
        // The same items are laid out again at each width, so the name alone has to give way.
        Place(width);
        Draw();
        TbRect area {};
        GetListLineTextRect(&list_, 1, &area);
        for (const Drawn& d : DrawnOn(1)) {
            // The number is passed over, so the checks below see only the name. When no name is
            // drawn the loop has nothing to check, but a text call with zero characters would fail
            // the next line.
            if (d.text == "3")
                continue;
            EXPECT_FALSE(d.text.empty()) << width;
            EXPECT_EQ(longName.compare(0, d.text.size(), d.text), 0) << width << ": " << d.text;
            EXPECT_LE(d.pen.h + d.width, area.right - 2) << width;
        }
    }
}

TEST_F(PictureListLines, AnIconStandsAtTheLeftCentredAndPushesTheTextRight)
{
    formtest::MemoryResources store;
    Handle picture = TbHandleNewZeroed(12);
    // A picture's header: the size 12, then the frame as top 0, left 0, bottom 10, right 24, so 24
    // wide and 10 high. These are 10 bytes; the last two of the handle stay zero.
    const int16_t frame[5] = { 12, 0, 0, 10, 24 };
    std::memcpy(*picture, frame, sizeof frame);
    store.Put("PICT"_os, 301, picture);
    Add("Plain", 1);
    Add("Pictured", 2, kListOwnPictId + 301);
    // No picture 302 is put in the store, so this item has an icon number with nothing behind it.
    Add("Missing", 3, kListOwnPictId + 302);
    Place(240, 20);
    Draw();
    ASSERT_EQ(gPictures.size(), 1u) << "only the item whose picture exists";
    TbRect pictured {};
    GetListLineTextRect(&list_, 2, &pictured);
    const TbRect at = gPictures[0];
    EXPECT_EQ(at.left, pictured.left + 2);
    EXPECT_EQ(at.right - at.left, 24);
    EXPECT_EQ(at.bottom - at.top, 10);
    // An odd number of spare pixels cannot be halved: 9 split as 4 and 5 still passes.
    EXPECT_LE(std::abs((at.top - pictured.top) - (pictured.bottom - at.bottom)), 1) << "centred in the line";
    const std::vector<Drawn> plain = DrawnOn(1), icon = DrawnOn(2), missing = DrawnOn(3);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(icon.size(), 2u);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_GE(icon[0].pen.h, at.right) << "the number after the icon";
    // The number's shift is taken at its right end, since "1" and "2" may differ in width and so
    // start at different places even when aligned.
    EXPECT_EQ(icon[1].pen.h - plain[1].pen.h, icon[0].pen.h + icon[0].width - (plain[0].pen.h + plain[0].width))
        << "the number and the name move together";
    EXPECT_GT(icon[1].pen.h, plain[1].pen.h);
    EXPECT_EQ(missing[1].pen.h, plain[1].pen.h) << "a missing picture takes no room";
}

TEST_F(PictureListLines, TheSelectedLineTakesTheHighlightAndTheLooksTextColour)
{
    Add("WWWW", 88);
    // Both lines carry the same text and number, so the selection is what sets them apart.
    Add("WWWW", 88);
    Place(200);
    list_.selectedLine = 2;
    // With the looks set up the colours are the look's 30 and 28; without, the list
    // engine's own selection colours.
    for (bool looks : { true, false }) {
        if (looks) {
            InitLookHandlers();
            appearance::CreateLookManager();
        }
        // The look colours are set on and read back from the current port, so port_ is made
        // current again after the looks are set up.
        TbPortSetCurrent(&port_);
        uint32_t highlight = 0x316AC5u, text = 0xFFFFFFu;
        if (looks) {
            appearance::SetLookBackColor(30, nullptr);
            RGBColor back {};
            TbBackColorGet(&back);
            appearance::SetLookForeColor(28, nullptr);
            RGBColor fore {};
            TbForeColorGet(&fore);
            highlight = Rgb(back);
            text = Rgb(fore);
        }
        Draw();
        // The pixels are already in the port, so the looks can go before the checks. That way an
        // ASSERT that leaves the test early does not leave them set up, and the second pass starts
        // without them.
        if (looks) {
            appearance::DestroyLookManager();
            ReleaseLookHandlers();
        }
        // With equal colours the text could not be told from its ground, and the counts below
        // would mean nothing.
        ASSERT_NE(highlight, text);
        struct Case {
            int16_t line;
            bool selected;
        } const cases[] = { { 1, false }, { 2, true } };
        for (const Case& c : cases) {
            TbRect area {};
            GetListLineTextRect(&list_, c.line, &area);
            const int middle = (area.top + area.bottom) / 2;
            const uint32_t ground = c.selected ? highlight : 0xFFFFFFu;
            EXPECT_EQ(porttest::PortPixel(port_, area.right - 3, middle), ground) << "line " << c.line << " looks " << looks;
            const std::vector<Drawn> on = DrawnOn(c.line);
            ASSERT_EQ(on.size(), 2u);
            // The first counts pixels of exactly the text colour, the second every pixel that
            // differs from the ground, blended edges included.
            int inTextColour = 0, inked = 0;
            for (int v = area.top; v < area.bottom; ++v)
                for (int h = on[1].pen.h; h < on[1].pen.h + on[1].width; ++h) {
                    const uint32_t p = porttest::PortPixel(port_, h, v);
                    inTextColour += p == text;
                    inked += p != ground;
                }
            EXPECT_GT(inked, 0) << "the name is drawn: line " << c.line << " looks " << looks;
            if (c.selected) {
                EXPECT_GT(inTextColour, 0) << "in the selection's text colour, looks " << looks;
            } else if (text != 0xFFFFFFu) {
                EXPECT_EQ(inTextColour, 0) << "an unselected line keeps the list's colour";
            }
        }
    }
}

TEST_F(PictureListLines, TheTextStaysInTheMiddleOfTheLine)
{
    Add("Middle", 5);
    std::vector<int> gaps;
    for (int16_t height : { int16_t(16), int16_t(36) }) {
        Place(200, height);
        Draw();
        TbRect area {};
        GetListLineTextRect(&list_, 1, &area);
        const std::vector<Drawn> on = DrawnOn(1);
        ASSERT_EQ(on.size(), 2u);
        int top = -1, bottom = -1;
        for (int v = area.top; v < area.bottom; ++v)
            for (int h = on[1].pen.h; h < on[1].pen.h + on[1].width; ++h)
                if (porttest::PortPixel(port_, h, v) != 0xFFFFFFu) {
                    // Rows are scanned downwards, so top keeps the first row with ink and bottom
                    // ends as the last.
                    if (top < 0)
                        top = v;
                    bottom = v;
                }
        // top is still -1 if nothing was inked, and a gap computed from that would be meaningless.
        ASSERT_GE(top, 0) << height;
        // Space above the ink less space below it; area.bottom is just past the last row. With a
        // line from 0 to 16 and ink on rows 4 to 12, that is 4 - (15 - 12) = 1.
        gaps.push_back((top - area.top) - (area.bottom - 1 - bottom));
    }
    // Whatever the font, the ink sits as far from the middle in a tall line as in a low
    // one (within the rounding of a half pixel each way).
    EXPECT_LE(std::abs(gaps[1] - gaps[0]), 1) << gaps[0] << " " << gaps[1];
}

} // namespace
