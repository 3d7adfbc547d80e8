// Picture menus and buttons (their title parameters, clicks, automatic steps and the cell
// they draw) and the picture services (transparent white, the look's greys, the
// palette picture), drawn into a port and read back.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/PictureDrawing.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormObject_PictureMenu.h"
#include "framework/graphics/GraphicsStart.h"
#include "host/SystemColors.h"
#include "language/code/StructureHelpers.h"
#include "support/services/DrawingHelperServices.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include "tests/forms/fixtures/ScriptedMouse.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace formtest;
using namespace formrec;

namespace {

// A picture of one bits rectangle (32 bits a pixel, unpacked rows), pixels row by row
// as 0xRRGGBB.
Handle BitsPicture(int16_t width, int16_t height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> b(10, 0);
    const int16_t header[5] = { 0, 0, 0, height, width };
    // The frame is copied in the machine's own byte order, while everything after it is written
    // high byte first.
    std::memcpy(b.data(), header, 10);
    auto w16 = [&](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto w32 = [&](uint32_t v) {
        w16(v >> 16);
        w16(v & 0xFFFF);
    };
    auto rect = [&](int16_t t, int16_t l, int16_t bo, int16_t r) {
        w16(uint16_t(t));
        w16(uint16_t(l));
        w16(uint16_t(bo));
        w16(uint16_t(r));
    };
    w16(0x0011);
    w16(0x02FF);
    w16(0x0C00);
    for (int i = 0; i < 12; ++i)
        w16(i < 2 ? 0xFFFF : 0);
    w16(0x009A);
    // Only the direct form has these four bytes; the indexed one goes straight on to its row size.
    w32(0xFF);
    // Four bytes a pixel, with the top bit set beside the count: a width of 12 gives 0x8030. The
    // width must stay small enough for the count not to run into that bit.
    w16(0x8000 | uint16_t(width * 4));
    rect(0, 0, height, width);
    w16(0);          // version
    w16(1);          // pack type 1: unpacked
    w32(0);          // pack size
    w32(0x00480000); // resolutions
    w32(0x00480000);
    w16(16); // pixel type
    w16(32); // pixel size
    w16(3);  // components
    w16(8);
    w32(0);
    w32(0);
    w32(0);
    // Source and destination are both the whole frame, so the picture itself does not scale its
    // bits.
    rect(0, 0, height, width);
    rect(0, 0, height, width);
    w16(0); // copy mode
    // Nothing compares the number of pixels with width * height; the caller has to pass exactly
    // that many, or the rows will not fit the declared size.
    for (uint32_t p : pixels)
        w32(p & 0xFFFFFF);
    // Everything so far was added two or four bytes at a time after ten, so the length is even
    // here; the same test matters for the one-byte pixels of the indexed picture.
    if (b.size() & 1)
        b.push_back(0);
    w16(0x00FF);
    // The new handle belongs to the caller, who disposes of it or hands it on as a resource.
    Handle h = TbHandleNew(int32_t(b.size()));
    std::memcpy(*h, b.data(), b.size());
    return h;
}

// A picture of one indexed bits rectangle: 8 bits a pixel, its colour table given.
Handle IndexedPicture(int16_t width, int16_t height, const std::vector<RGBColor>& table,
    const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> b(10, 0);
    const int16_t header[5] = { 0, 0, 0, height, width };
    std::memcpy(b.data(), header, 10);
    auto w16 = [&](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto w32 = [&](uint32_t v) {
        w16(v >> 16);
        w16(v & 0xFFFF);
    };
    auto rect = [&](int16_t t, int16_t l, int16_t bo, int16_t r) {
        w16(uint16_t(t));
        w16(uint16_t(l));
        w16(uint16_t(bo));
        w16(uint16_t(r));
    };
    w16(0x0011);
    w16(0x02FF);
    w16(0x0C00);
    for (int i = 0; i < 12; ++i)
        w16(i < 2 ? 0xFFFF : 0);
    w16(0x0098);
    // One byte a pixel, so the width is the row size. The rows below are written unpacked, which
    // the picture format accepts for this kind of bits only while a row is shorter than eight
    // bytes; a wider picture would need packed rows.
    w16(0x8000 | uint16_t(width));
    rect(0, 0, height, width);
    w16(0);
    w16(0);
    w32(0);
    w32(0x00480000);
    w32(0x00480000);
    w16(0);
    w16(8);
    w16(1);
    w16(8);
    w32(0);
    w32(0);
    w32(0);
    w32(0); // table seed
    w16(0); // flags
    // The table's size is stored as its last index, 1 for two colours. An empty table would wrap
    // round to 0xFFFF, so at least one colour is needed.
    w16(uint16_t(table.size() - 1));
    for (size_t i = 0; i < table.size(); ++i) {
        // Each colour is preceded by its own index, so a pixel byte n picks table[n].
        w16(uint16_t(i));
        w16(table[i].red);
        w16(table[i].green);
        w16(table[i].blue);
    }
    rect(0, 0, height, width);
    rect(0, 0, height, width);
    w16(0);
    for (uint8_t p : pixels)
        b.push_back(p);
    // An odd number of pixels leaves the length odd; the extra byte puts the closing word on an
    // even offset.
    if (b.size() & 1)
        b.push_back(0);
    w16(0x00FF);
    Handle h = TbHandleNew(int32_t(b.size()));
    std::memcpy(*h, b.data(), b.size());
    return h;
}

// An offscreen port of the size, filled with a colour, current while it lives.
class Canvas {
public:
    Canvas(int16_t w, int16_t h, uint32_t fill = 0xFFFFFF)
    {
        TbOffscreenNew(&world_, 32, TbRect { 0, 0, h, w }, 0);
        // An ordinary port over the world's pixels: offscreen worlds skip the services.
        TbPortOpen(&port_);
        // Both ports now share one surface: the world supplies the pixels and the ordinary port
        // does the drawing.
        TbPortAttachSurface(&port_, world_->surface);
        // Drawing goes to the current port, so a canvas has to be made before the call whose
        // result it is to catch.
        TbPortSetCurrent(&port_);
        cairo_t* cr = cairo_create(port_.surface);
        // Bytes become fractions of 255 and come back unchanged: 0x12 goes in as 18 / 255 and At
        // reads 0x12 again. The tests rely on this when they look for untouched background.
        cairo_set_source_rgb(cr, ((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(port_.surface);
    }
    ~Canvas()
    {
        // The port that borrows the surface is closed before the world that supplied it.
        TbPortClose(&port_);
        TbOffscreenDispose(world_);
    }
    // Takes x first, unlike the rectangles, which begin with the top. The answer is 0xRRGGBB.
    uint32_t At(int x, int y)
    {
        // Cairo may still hold drawing back, so it is flushed before the pixels are read directly.
        cairo_surface_flush(port_.surface);
        const uint8_t* data = cairo_image_surface_get_data(port_.surface);
        const int stride = cairo_image_surface_get_stride(port_.surface);
        // The stride counts bytes, so the row is found before the cast to 32-bit pixels; the mask
        // drops the unused top byte.
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
    TbPort* Port() { return &port_; }

private:
    TbPort* world_ = nullptr;
    TbPort port_;
};

// Keeps the high byte of each 16-bit component, 0xC000 becoming 0xC0, so colours that differ only
// in their low bytes compare equal.
uint32_t Rgb(const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

class PictureObjects : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        StartGraphics();
    }
    void TearDown() override
    {
        // The form's objects must be let go while graphics are still running, so the context is
        // dropped here and not left to the base fixture.
        context_.reset();
        StopGraphics();
        ControlFixture::TearDown();
    }
    // Loads a form whose only object is the picture control and keeps a pointer to it. A test may
    // call this repeatedly; the pointer then refers to the latest form's object.
    void LoadPictureObject(int16_t subtype, const char* title, TbRect rect = { 0, 0, 20, 20 })
    {
        SetVar("vPic", 0);
        const std::string t = title;
        // The title is written straight into the object's record, as a length byte and then the
        // characters, before the control is fetched below. It can therefore have at most 255
        // characters.
        Load({ Active(subtype, "pic", "vPic", rect) }, [t](Handle form) {
            Handle h = FindObjectByName(form, PString("pic"));
            (*h)[kActiveControl.text] = char(t.size());
            std::memcpy(*h + kActiveControl.text + 1, t.data(), t.size());
        });
        object_ = dynamic_cast<VFormObject_PictureMenuButtonBase*>(Control("pic"));
        ASSERT_NE(object_, nullptr) << "subtypes 17 and 27 have their own class";
    }
    // Not owned by the fixture, and of no use once the context has been reset.
    VFormObject_PictureMenuButtonBase* object_ = nullptr;
};

TEST_F(PictureObjects, TheTitlesParametersAreReadByPosition)
{
    Handle stored = MakePalettePicture(0, 0);
    // Titles that contain "?7" find the picture under this number.
    Replace("PICT"_os, 7, stored);
    struct Case {
        const char* title;
        // Decides how the parts after the picture are read. A menu takes two options and then the
        // flags, so "1;2;9" ends in flags 9; a button takes the flags and then the interval, so
        // "5;30" means flags 5 and interval 30.
        bool menu;
        int32_t columns, rows, option1, option2, flags, interval;
        bool picture;
        // A third part without a resource prefix names a variable. Its picture is not fetched at
        // this stage, so those rows expect none.
        const char* variable;
    };
    const Case cases[] = {
        { "3;2", false, 3, 2, 0, 0, 0, 0, false, "" },
        { "4;1;:31999", false, 4, 1, 0, 0, 0, 0, false, "" }, // the resource is missing
        { "2;2;?7;5;-10", false, 2, 2, 0, 0, 5, 0, true, "" }, // a negative interval counts as 0
        { "2;2;?7;5;30", false, 2, 2, 0, 0, 5, 30, true, "" },
        { "2;3;?7;1;2;9", true, 2, 3, 1, 2, 9, 0, true, "" },
        { "2;3;?7;1;2", true, 2, 3, 1, 2, 0, 0, true, "" },
        { "1;1;vPal", false, 1, 1, 0, 0, 0, 0, false, "vPal" },
        { "1;1;\xD7vPal", false, 1, 1, 0, 0, 0, 0, false, "vPal" }, // the prefix of item 39 goes
        { ";;", false, 0, 0, 0, 0, 0, 0, false, "" },
        { "", false, 0, 0, 0, 0, 0, 0, false, "" },
    };
    for (const Case& c : cases) {
        VPictureButtonInfoBlock block(PString(c.title), c.menu);
        // Set even for an empty title: it says that the parameters were read, not that they were
        // useful.
        EXPECT_EQ(block.parsed, 1);
        EXPECT_EQ(block.columns, c.columns) << c.title;
        EXPECT_EQ(block.rows, c.rows) << c.title;
        EXPECT_EQ(block.menuOption1, c.option1) << c.title;
        EXPECT_EQ(block.menuOption2, c.option2) << c.title;
        EXPECT_EQ(block.flags, c.flags) << c.title;
        EXPECT_EQ(block.interval, c.interval) << c.title;
        EXPECT_EQ(block.picture != nullptr, c.picture) << c.title;
        // The name is stored with its length in byte 0 and the characters from byte 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.variableName + 1), block.variableName[0]),
            c.variable)
            << c.title;
        if (block.picture) {
            EXPECT_NE(block.picture, stored) << "the block keeps a copy of its own";
        }
    }
}

TEST_F(PictureObjects, TheNumberOfFramesLeavesOutTheMarkedCells)
{
    // Columns times rows, less one for each of the flags 16 and 128: 4 * 2 is 8, and 144, which
    // holds both, leaves 6. The count does not fall below 1, as "1;1;;144" (1 - 2) and "0;0" show.
    // The empty third part keeps the flags in fourth place.
    const std::pair<const char*, int32_t> cases[] = { { "4;2", 8 }, { "4;2;;128", 7 }, { "4;2;;16", 7 },
        { "4;2;;144", 6 }, { "1;1;;144", 1 }, { "0;0", 1 } };
    for (const auto& [title, frames] : cases)
        EXPECT_EQ(VPictureButtonInfoBlock(PString(title), false).FrameCount(), frames) << title;
}

TEST_F(PictureObjects, AClickStepsTheButtonAndFlag32BringsItBack)
{
    LoadPictureObject(kCtlPictureButton, "2;2");
    // Four cells give the values 0 to 3. The button starts at 0, so the fourth click wraps round
    // and the fifth reaches 1 again.
    const std::vector<int32_t> expected { 1, 2, 3, 0, 1 };
    for (int32_t v : expected) {
        object_->Click(TbPoint { 5, 5 }, false);
        EXPECT_EQ(object_->GetValueAsLong(), v);
    }
    EXPECT_EQ(order_.size(), expected.size()) << "each step runs the object's event";
    // The title changed at run time is read again at once.
    EXPECT_TRUE(object_->SetTextP(PString("3;1;;32")));
    EXPECT_EQ(object_->Block().columns, 3);
    EXPECT_EQ(object_->Block().rows, 1);
    object_->Click(TbPoint { 5, 5 }, false);
    EXPECT_EQ(object_->GetValueAsLong(), 0) << "flag 32: back to picture 0 after the event";
}

TEST_F(PictureObjects, AButtonWithAnIntervalStepsByItselfAsTheTicksPass)
{
    ScriptedMouse mouse({});
    // The clock is set before the object is loaded, so the interval is counted from a known time
    // and moves on only when the test says so.
    mouse.Clock().Set(1000000000);
    // The fourth part is the flags, 0 here; the fifth is the interval of 10 ticks.
    LoadPictureObject(kCtlPictureButton, "3;1;;0;10");
    object_->Idle();
    EXPECT_EQ(object_->GetValueAsLong(), 0) << "not yet";
    mouse.AdvanceTicks(10);
    object_->Idle();
    EXPECT_EQ(object_->GetValueAsLong(), 1);
    // The interval runs from the last step, so nine ticks are too few and the value stays 1. The
    // single tick after them completes ten and gives 2, and ten more wrap round to 0.
    mouse.AdvanceTicks(9);
    object_->Idle();
    EXPECT_EQ(object_->GetValueAsLong(), 1);
    mouse.AdvanceTicks(1);
    object_->Idle();
    mouse.AdvanceTicks(10);
    object_->Idle();
    EXPECT_EQ(object_->GetValueAsLong(), 0) << "modulo the three frames";
    EXPECT_TRUE(order_.empty()) << "automatic steps run no event";
}

TEST_F(PictureObjects, AMenuTakesTheCellTheTrackerChose)
{
    LoadPictureObject(kCtlPictureMenu, "4;2");
    int16_t answer = 6;
    // The choice of a cell is left to this service. The lambda refers to the local answer, so
    // changing that variable changes what the next click is told.
    TheControlServices().TrackClick = [&](VFormObject_Control&, TbPoint) { return answer; };
    object_->Click(TbPoint { 5, 5 }, false);
    EXPECT_EQ(object_->GetValueAsLong(), 6);
    // Zero means that nothing was chosen: the value stays 6.
    answer = 0;
    object_->Click(TbPoint { 5, 5 }, false);
    answer = 9; // beyond the eight cells
    object_->Click(TbPoint { 5, 5 }, false);
    EXPECT_EQ(object_->GetValueAsLong(), 6);
    // Only the click that gave a valid cell ran the event; the 0 and the 9 ran none.
    EXPECT_EQ(order_.size(), 1u);
}

TEST_F(PictureObjects, TheButtonDrawsTheCellOfItsValueFromAVariableReadAfresh)
{
    // The palette as a 16 x 16 grid: cell n shows palette entry n in its middle.
    LanguageValueRecord v;
    ASSERT_TRUE(MakePictureValue(MakePalettePicture(0, 0), v));
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vPal"), 0)); // the variable takes the value
    // The palette picture is 160 square, so a 16 by 16 grid cuts it into cells of 10 by 10, one
    // for each palette entry.
    LoadPictureObject(kCtlPictureButton, "16;16;vPal", TbRect { 0, 0, 40, 40 });
    ASSERT_EQ(object_->Block().variableName[0], 4);
    LanguageValueRecord check;
    ASSERT_TRUE(GetVariable(kScopeProcess, PString("vPal"), check, 0));
    ASSERT_EQ(check.type, kLvPicture) << "read in place: not the caller's to clear";
    struct Case {
        int32_t value;
        int16_t entry;
    };
    // The value counts cells row by row from 0: 200 lies in row 12, column 8, since 12 * 16 + 8 =
    // 200.
    for (const Case& c : { Case { 0, 0 }, Case { 5, 5 }, Case { 200, 200 }, Case { 255, 255 } }) {
        Canvas canvas(60, 60, 0x123456);
        ASSERT_TRUE(object_->SetLong(c.value));
        object_->DrawWithPainter(nullptr, 0);
        // The title gave only a name, so the picture is there because drawing read the variable.
        ASSERT_NE(object_->Block().picture, nullptr);
        RGBColor want;
        TbPaletteGetEntry(c.entry, &want);
        EXPECT_EQ(canvas.At(20, 20), Rgb(want)) << c.value;
        EXPECT_EQ(canvas.At(50, 50), 0x123456u) << "nothing outside the object";
    }
    // The variable now holds no picture: the button draws none of it.
    SetVar("vPal", 3);
    Canvas canvas(60, 60, 0x123456);
    object_->DrawWithPainter(nullptr, 0);
    EXPECT_EQ(object_->Block().picture, nullptr);
}

TEST_F(PictureObjects, ADisabledButtonShowsItsDisabledCellOrItsCellDimmedAndAGridWithoutCellsAGreyFrame)
{
    LanguageValueRecord v;
    ASSERT_TRUE(MakePictureValue(MakePalettePicture(0, 0), v));
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vPal"), 0));
    RGBColor five, last;
    TbPaletteGetEntry(5, &five);
    TbPaletteGetEntry(255, &last);
    // Looks only at the 40 by 40 pixels of the object, so the rest of the canvas does not count.
    auto count = [](Canvas& canvas, uint32_t colour) {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                n += canvas.At(x, y) == colour ? 1 : 0;
        return n;
    };
    struct Case {
        const char* title;
        bool disabled;
        uint32_t colour; // the colour of the cell shown
        bool dimmed;
    };
    const Case cases[] = {
        { "16;16;vPal", false, Rgb(five), false },
        { "16;16;vPal", true, Rgb(five), true },
        { "16;16;vPal;128", true, Rgb(last), false }, // the last cell is the disabled one
    };
    // Holds the count of the enabled button, against which the dimmed one is measured. The enabled
    // row must therefore stay ahead of the dimmed one in the table.
    int whole = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.disabled ? " disabled" : ""));
        LoadPictureObject(kCtlPictureButton, c.title, TbRect { 0, 0, 40, 40 });
        object_->SetDisabled(c.disabled);
        // The value is 5 in all three rows. With flag 128 the disabled button ignores it and shows
        // cell 255, the last of the 256.
        ASSERT_TRUE(object_->SetLong(5));
        Canvas canvas(60, 60, 0x123456);
        object_->DrawWithPainter(nullptr, 0);
        const int n = count(canvas, c.colour);
        if (!c.disabled)
            whole = n;
        if (c.dimmed) {
            EXPECT_LT(n, whole / 2) << "dimmed, the cell's colour is mostly gone";
            EXPECT_NE(canvas.At(20, 20), 0x123456u) << "yet the cell is drawn";
        } else {
            // A cell has 8 by 8 coloured pixels out of 10 by 10. Stretched to the 40 by 40 object
            // that makes 32 by 32, or 1024, just above the limit.
            EXPECT_GT(n, 1000);
        }
    }
    // No columns means no cells, whatever the rows and the variable say: the frame reaches the
    // left edge and the middle keeps the canvas colour.
    LoadPictureObject(kCtlPictureButton, "0;16;vPal", TbRect { 0, 0, 40, 40 });
    Canvas canvas(60, 60, 0x123456);
    object_->DrawWithPainter(nullptr, 0);
    EXPECT_NE(canvas.At(0, 20), 0x123456u) << "the grey frame";
    EXPECT_EQ(canvas.At(20, 20), 0x123456u) << "no cell inside";
}

TEST_F(PictureObjects, ThePalettePictureIs160SquareWithTheEntriesRowByRow)
{
    Handle picture = MakePalettePicture(0, 0);
    ASSERT_NE(picture, nullptr);
    const TbRect frame = PictureFrameOf(picture);
    EXPECT_EQ(frame.right - frame.left, 160);
    EXPECT_EQ(frame.bottom - frame.top, 160);
    Canvas canvas(160, 160, 0x123456);
    TbPictureDraw(picture, frame);
    for (int16_t entry : { 0, 1, 17, 100, 254, 255 }) {
        RGBColor c;
        TbPaletteGetEntry(entry, &c);
        // Squares lie 10 apart and start one pixel in, so entry 17, in column 1 of row 1, starts
        // at 11, 11. Its colour runs to offset 7, and offset 8 is already the gap.
        const int x = (entry % 16) * 10 + 1, y = (entry / 16) * 10 + 1;
        EXPECT_EQ(canvas.At(x, y), Rgb(c)) << entry;
        EXPECT_EQ(canvas.At(x + 7, y + 7), Rgb(c)) << entry;
        EXPECT_EQ(canvas.At(x + 8, y + 8), 0xFFFFFFu) << "the gap is white";
    }
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
    // The picture belongs to the caller, so the test disposes of it.
    TbHandleDispose(picture);
    Handle bigger = MakePalettePicture(4, 4);
    // With 4 and 4 each of the 16 columns takes 8 pixels instead of 10, so the frame is 128 wide.
    EXPECT_EQ(PictureFrameOf(bigger).right, 128);
    TbHandleDispose(bigger);
}

TEST_F(PictureObjects, GreysMapToTheLooksColours)
{
    auto sys = [](int32_t index) {
        const gdi::COLORREF c = gdi::GetSysColor(index);
        // The system colour keeps red in its lowest byte. Multiplying by 257 repeats a byte in
        // both halves, so 0xFF becomes 0xFFFF and 0xC0 becomes 0xC0C0.
        return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
            uint16_t(((c >> 16) & 0xFF) * 257) };
    };
    const RGBColor face = sys(gdi::COLOR_BTNFACE), shadow = sys(gdi::COLOR_BTNSHADOW);
    struct Case {
        RGBColor in, out;
    };
    // The rows fit rounding to the nearest 0x1000, where 0xC000 becomes the face and 0x4000 the
    // shadow: 0xC7FF + 0x800 still lies below 0xD000, while 0xC800 + 0x800 reaches it. The three
    // components must be exactly equal beforehand; the last row is off by one and stays as it was.
    const Case cases[] = {
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 0xFFFF, 0xFFFF, 0xFFFF }, { 0xFFFF, 0xFFFF, 0xFFFF } },
        { { 0xC000, 0xC000, 0xC000 }, face },
        { { 0xB800, 0xB800, 0xB800 }, face },   // + 2048 reaches 0xC000
        { { 0xC7FF, 0xC7FF, 0xC7FF }, face },
        { { 0xC800, 0xC800, 0xC800 }, { 0xC800, 0xC800, 0xC800 } },
        { { 0xB7FF, 0xB7FF, 0xB7FF }, { 0xB7FF, 0xB7FF, 0xB7FF } },
        { { 0x4444, 0x4444, 0x4444 }, shadow },
        { { 0x3800, 0x3800, 0x3800 }, shadow },
        { { 0x8888, 0x8888, 0x8888 }, { 0x8888, 0x8888, 0x8888 } },
        { { 0xC000, 0xC000, 0xC001 }, { 0xC000, 0xC000, 0xC001 } }, // not a grey
    };
    for (const Case& c : cases) {
        // The mapping changes the colour in place, so it is given a copy and the table row stays
        // usable for the message.
        RGBColor v = c.in;
        MapGreyToLookColor(&v);
        EXPECT_EQ(Rgb(v), Rgb(c.out)) << std::hex << c.in.red << "," << c.in.blue;
    }
}

TEST_F(PictureObjects, TransparentWhiteLeavesWhatLiesBelowExceptOnThePrintingPort)
{
    // Left column white, right column black.
    Handle picture = BitsPicture(2, 2, { 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000 });
    // Two pixels across 20 make columns of 10, so x = 5 lies in the white one, 15 in the black one
    // and 25 outside the picture.
    const TbRect r { 0, 0, 20, 20 };
    struct Case {
        bool transparent, printing;
        uint32_t left;
    };
    const Case cases[] = { { true, false, 0xFF0000 }, { false, false, 0xFFFFFF }, { true, true, 0xFFFFFF } };
    const DrawingHelperServices saved = TheDrawingHelperServices();
    for (const Case& c : cases) {
        Canvas canvas(30, 30, 0xFF0000);
        TbPort* port = canvas.Port();
        // The lambda refers to locals of this pass of the loop, so it must not be called after it;
        // the saved services are put back once the loop ends.
        TheDrawingHelperServices().PrintingPort = [&]() -> TbPort* { return c.printing ? port : nullptr; };
        DrawPictureTransparentWhite(picture, r, c.transparent);
        EXPECT_EQ(canvas.At(5, 10), c.left) << c.transparent << c.printing;
        EXPECT_EQ(canvas.At(15, 10), 0x000000u);
        EXPECT_EQ(canvas.At(25, 10), 0xFF0000u);
        EXPECT_EQ(port->routines, nullptr) << "the lent routines are taken back";
    }
    TheDrawingHelperServices() = saved;
    // A port with routines of its own gets its bits routine back.
    TbDrawingRoutines own;
    TbDrawingRoutinesDefault(&own);
    // Kept for comparison: the call replaces the bits routine only while it draws.
    const auto bits = own.bits;
    Canvas canvas(30, 30, 0xFF0000);
    canvas.Port()->routines = &own;
    DrawPictureTransparentWhite(picture, r, true);
    EXPECT_EQ(canvas.At(5, 10), 0xFF0000u);
    EXPECT_EQ(own.bits, bits);
    // Detaches the record, a local of this test, before the canvas closes its port.
    canvas.Port()->routines = nullptr;
    TbHandleDispose(picture);
}

TEST_F(PictureObjects, InLookColoursTheGreyEntriesOfAnIndexedPictureChange)
{
    // Without a colour table (direct bits) the picture draws as it is.
    Handle direct = BitsPicture(1, 1, { 0xCCCCCC });
    Canvas canvas(10, 10);
    DrawPictureInLookColors(direct, TbRect { 0, 0, 10, 10 });
    EXPECT_EQ(canvas.At(5, 5), 0xCCCCCCu);
    TbHandleDispose(direct);

    // Left the light grey, right a red: only the grey becomes the button face, and the
    // picture's own table is left as it was.
    Handle indexed = IndexedPicture(2, 1, { { 0xC000, 0xC000, 0xC000 }, { 0xFFFF, 0, 0 } }, { 0, 1 });
    const std::vector<uint8_t> before(*indexed, *indexed + TbHandleGetSize(indexed));
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    // Turns the system colour into the 0xRRGGBB that At returns: red and blue change places and
    // green stays where it is.
    const uint32_t faceRgb = (face & 0xFF) << 16 | (face & 0xFF00) | ((face >> 16) & 0xFF);
    Canvas second(20, 10);
    // Twenty wide for two pixels, so x = 5 falls on the grey entry and x = 15 on the red one.
    DrawPictureInLookColors(indexed, TbRect { 0, 0, 10, 20 });
    EXPECT_EQ(second.At(5, 5), faceRgb);
    EXPECT_EQ(second.At(15, 5), 0xFF0000u);
    // The same picture through the ordinary call shows its own grey, so the mapping does not
    // outlast the call that asked for it.
    TbPictureDraw(indexed, TbRect { 0, 0, 10, 20 });
    EXPECT_EQ(second.At(5, 5), 0xC0C0C0u) << "drawn plainly again afterwards";
    EXPECT_EQ(std::vector<uint8_t>(*indexed, *indexed + TbHandleGetSize(indexed)), before);
    TbHandleDispose(indexed);
}

} // namespace

namespace {

TEST_F(PictureObjects, AMaskedPictureLetsWhatLiesUnderItsClearPartShow)
{
    // 'PICT' and 'MASK' 700 of the structure: a 12 x 8 picture, red in its left third and
    // blue after; its mask black (opaque) on the left half and white (clear) on the right.
    std::vector<uint32_t> picture, mask;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            picture.push_back(x < 4 ? 0xFF0000 : 0x0000FF);
            // The mask changes at column 6 and the picture at column 4, so the two edges can be
            // told apart: x = 5 must be blue, past the picture's edge but still within the opaque
            // half.
            mask.push_back(x < 6 ? 0x000000 : 0xFFFFFF);
        }
    // Picture and mask share one number, and both must be in place before the object is loaded,
    // because the block is checked for them before any drawing.
    fResources[{ "PICT"_os, 700 }] = BitsPicture(12, 8, picture);
    fResources[{ "MASK"_os, 700 }] = BitsPicture(12, 8, mask);
    // The object is as large as the picture, 12 by 8, so canvas and picture coordinates agree.
    LoadPictureObject(kCtlPictureButton, "1;1;?700", TbRect { 0, 0, 8, 12 });
    ASSERT_NE(object_->Block().picture, nullptr);
    ASSERT_NE(object_->Block().mask, nullptr);
    Canvas canvas(30, 30, 0x00A000);
    object_->DrawWithPainter(nullptr, 0);
    EXPECT_EQ(canvas.At(1, 3), 0xFF0000u) << "opaque";
    EXPECT_EQ(canvas.At(5, 3), 0x0000FFu) << "opaque";
    EXPECT_EQ(canvas.At(9, 3), 0x00A000u) << "clear";
    EXPECT_EQ(canvas.At(20, 20), 0x00A000u) << "nothing outside the object";
    // Lets the form go while the canvas still exists; left to TearDown, this would happen after
    // the canvas had closed its port.
    context_.reset();
}

} // namespace
