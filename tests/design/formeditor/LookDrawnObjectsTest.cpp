// Objects with an appearance drawn in the form editor by the form's look: each kind
// shows, at its bounds, the very pixels the look draws for its interface object on a
// port of the same place, and the look an object draws with is its own, else its
// editor's, else the default one.
#include "app/ToolboxStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/VI_Manager.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "host/Gdi.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace appearance;

namespace {

// Checks look drawing by painting the same thing twice and comparing pixels. One canvas gets a
// layout object drawn through its own Draw, the other gets a hand-filled VIObj drawn through a
// temporary port on that canvas's surface, and both start from the same ground colour, so a
// differing pixel comes from the drawing. The second test paints nothing and compares the handler
// pointers that DrawingLook returns. Both tests rely on the fixture, which opens the resource
// files and creates the look manager that hands out the handlers.
constexpr int kWidth = 220, kHeight = 120;
// Changed counts a pixel as drawn when it differs from this colour, so Canvas must fill with
// exactly this value.
const uint32_t kGround = gdi::RGB(0x30, 0x60, 0x90);
// The object's bounds on the canvas: (30, 20)-(180, 60).
constexpr TbRect kBounds { 20, 30, 60, 180 };

std::unique_ptr<VOffscreenPainter> Canvas()
{
    auto p = std::make_unique<VOffscreenPainter>(kWidth, kHeight, 32);
    p->SetFillRGBColor(kGround);
    p->PaintRect(0, 0, kWidth, kHeight);
    return p;
}

// The interface object drawn by `look` straight on a port over the canvas's pixels.
void DrawOnPort(VOffscreenPainter& canvas, VIObj& object)
{
    // The port draws on the canvas's own cairo surface, so the result is read back with the
    // canvas's GetPixel. A null surface ends only this helper; the calling test goes on to its
    // comparisons.
    cairo_surface_t* surface = gdi::GetDCSurface(canvas.GetDC());
    ASSERT_NE(surface, nullptr);
    // Cairo needs pending drawing flushed before a surface is touched by other means, and marked
    // dirty afterwards so that it drops what it had cached.
    cairo_surface_flush(surface);
    // The port is a local variable, so the earlier current port is put back before returning;
    // otherwise later drawing could refer to a port that no longer exists.
    TbPort* saved = TbPortCurrent();
    TbPort port;
    TbPortOpen(&port);
    TbPortAttachSurface(&port, surface);
    object.ApplyFont();
    object.Draw();
    TbPortClose(&port);
    TbPortSetCurrent(saved);
    cairo_surface_mark_dirty(surface);
}

// Fills in what the look needs to draw: kind, class, border, flags, bounds and handler. Colours,
// title and font are left to the caller.
void Expect(VIObj& o, int16_t drawingClass, uint8_t kind, const TbRect& rect, int16_t border, VI_Handler* look)
{
    o.Record().kind = kind;
    o.Record().drawingClass = drawingClass;
    o.Record().borderStyle = border;
    o.Record().flags = kVIEnabled | kVIActive;
    o.SetBounds(rect);
    o.look = look;
}

// Builds a length-prefixed string: "OK" becomes the bytes 2, 'O', 'K'. The text may have at most
// 255 bytes, the limit of both the length byte and the 256-byte buffer.
void Title(VIObj& o, const std::string& text)
{
    uint8_t t[256] = { uint8_t(text.size()) };
    std::memcpy(t + 1, text.data(), text.size());
    o.SetTitle(t);
}

// Pixels that differ between the two canvases inside (l, t, r, b); `ring` leaves out
// the inside of the bounds, where the editor draws its own label and fill, and keeps
// the frame the look draws round them.
int Differences(VPainter& a, VPainter& b, int l, int t, int r, int bottom, bool ring)
{
    int n = 0;
    for (int v = t; v < bottom; ++v)
        for (int u = l; u < r; ++u) {
            // Right and bottom are exclusive, as in the loops. With the test's margin of 4 the
            // area is 158 by 48, or 7584 pixels; leaving out the 150 by 40 inside keeps 1584 of
            // them.
            if (ring && u >= kBounds.left && u < kBounds.right && v >= kBounds.top && v < kBounds.bottom)
                continue;
            n += a.GetPixel(u, v) != b.GetPixel(u, v);
        }
    return n;
}

int Changed(VPainter& a, int l, int t, int r, int b)
{
    int n = 0;
    for (int v = t; v < b; ++v)
        for (int u = l; u < r; ++u)
            n += a.GetPixel(u, v) != kGround;
    return n;
}

// The look manager is created last and destroyed first, while the resource files are still open.
// When an ASSERT in SetUp fails, googletest skips the test body but still runs TearDown, so the
// file numbers start as kTbResNoFile and are checked before closing.
class LookDrawnObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ASSERT_NE(fFramework, kTbResNoFile);
        RegisterLayoutObjectKinds();
        CreateLookManager();
    }
    void TearDown() override
    {
        DestroyLookManager();
        if (fFramework != kTbResNoFile)
            TbResFileClose(fFramework);
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile, fFramework = kTbResNoFile;
};

TEST_F(LookDrawnObjectsTest, EachKindShowsTheLooksOwnInterfaceObjectAtItsBounds)
{
    LayoutEditor editor;
    VI_Handler* look = TheLookManager()->GetHandler(0);
    ASSERT_NE(look, nullptr);
    // The group's frame is expected one unit in at the top, left and bottom but not at the right:
    // (31, 21)-(180, 59).
    const TbRect inGroup { int16_t(kBounds.top + 1), int16_t(kBounds.left + 1), int16_t(kBounds.bottom - 1),
        kBounds.right };
    // The cases hold functions, so each object is built within its own pass and freed before the
    // next. The lambdas capture by reference, so the editor, look and inGroup must outlive the
    // table.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<LayoutObject>()> make;
        std::function<void(VIObj&)> expected;
        bool ring; // the editor draws a label of its own inside
    };
    const Case cases[] = {
        { "group",
            [&] {
                auto g = std::make_unique<GroupObject>(&editor);
                g->fBounds = kBounds;
                g->fAppearance = 4;
                return std::unique_ptr<LayoutObject>(std::move(g));
            },
            [&](VIObj& o) { Expect(o, kClassBordered, 18, inGroup, 4, look); }, false },
        { "static text's area",
            [&] {
                auto t = std::make_unique<TextObject>(&editor);
                t->InitDefaults();
                t->fBounds = kBounds;
                t->fAppearance = 3;
                t->fFilled = 0;
                return std::unique_ptr<LayoutObject>(std::move(t));
            },
            [&](VIObj& o) { Expect(o, kClassBordered, 5, kBounds, 3, look); }, true },
        { "check box",
            [&] {
                auto v = std::make_unique<VarObject>(&editor);
                v->SetDataType(4, true);
                v->InitDefaults();
                v->fBounds = kBounds;
                return std::unique_ptr<LayoutObject>(std::move(v));
            },
            [&](VIObj& o) {
                // SetKind runs first because the border it leaves in the record is read back as
                // the argument of the next call and so kept; the other cases give a fixed border.
                o.SetKind(4, true);
                Expect(o, kClassCheckBox, 4, kBounds, o.Record().borderStyle, look);
            },
            true },
        { "push button",
            [&] {
                auto v = std::make_unique<VarObject>(&editor);
                v->SetDataType(2, true);
                v->InitDefaults();
                v->fBounds = kBounds;
                return std::unique_ptr<LayoutObject>(std::move(v));
            },
            [&](VIObj& o) { Expect(o, kClassPushButton, 2, kBounds, 0, look); }, true },
        { "entry area with an appearance",
            [&] {
                auto v = std::make_unique<VarObject>(&editor);
                v->SetDataType(0, true);
                v->InitDefaults();
                v->fBounds = kBounds;
                v->fAppearance = 4;
                return std::unique_ptr<LayoutObject>(std::move(v));
            },
            [&](VIObj& o) { Expect(o, kClassBordered, 0, kBounds, 4, look); }, true },
        { "field's entry area",
            [&] {
                auto f = std::make_unique<FieldObject>(&editor);
                f->fBounds = kBounds;
                f->fAppearance = 4;
                return std::unique_ptr<LayoutObject>(std::move(f));
            },
            [&](VIObj& o) { Expect(o, kClassBordered, 0, kBounds, 4, look); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LayoutObject> object = c.make();
        // Both sides get the same two colour values, here and in the record below, so colour
        // cannot cause a difference.
        object->fForeColor = -1;
        object->fBackColor = -2;
        auto drawn = Canvas();
        object->Draw(*drawn, 0, 0);

        auto wanted = Canvas();
        VIObj o;
        c.expected(o);
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        // Only variable objects with a nonzero sub-kind get a title and font, taken from the
        // object itself so that both sides use the same label.
        if (auto* v = dynamic_cast<VarObject*>(object.get()); v && v->fSubKind != 0) {
            Title(o, v->GetLabelText());
            int16_t font = 1, size = 9, style = 0;
            v->ShownFont(&font, &size, &style);
            // The mask keeps the low seven style bits: 0x81 becomes 0x01.
            o.SetFont(font, size, int16_t(style & 0x7F));
        }
        DrawOnPort(*wanted, o);

        // Four pixels of margin give (26, 16)-(184, 64), inside the 220 by 120 canvas, so a frame
        // drawn just outside the bounds is compared too.
        const int l = kBounds.left - 4, t = kBounds.top - 4, r = kBounds.right + 4, b = kBounds.bottom + 4;
        // Two untouched canvases would also match, so the expected drawing must first be shown to
        // have changed something.
        EXPECT_GT(Changed(*wanted, l, t, r, b), 0) << "the look draws nothing for this kind";
        EXPECT_EQ(Differences(*drawn, *wanted, l, t, r, b, c.ring), 0);
    }
}

TEST_F(LookDrawnObjectsTest, TheLookIsTheObjectsOwnElseTheEditorsElseTheDefault)
{
    VI_Manager* manager = TheLookManager();
    LayoutEditor editor;
    RectObject loose(nullptr);
    RectObject placed(&editor);
    struct Case {
        const char* name;
        LayoutObject* object;
        int16_t own, editors;
        VI_Handler* expected;
    };
    // With own look 2 and editor look 5 the object's wins; own 0 or -1 falls through to the
    // editor's. The last case has no editor to ask, so handler 0 is expected.
    const Case cases[] = {
        { "own look", &placed, 2, 5, manager->GetHandler(2) },
        { "the editor's", &placed, 0, 5, manager->GetHandler(5) },
        { "-1 is no look of its own", &placed, -1, 1, manager->GetHandler(1) },
        { "no editor", &loose, 0, 0, manager->GetHandler(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both numbers are set on every pass because the objects and the editor are shared between
        // cases.
        c.object->fLookNumber = c.own;
        editor.SetLook(c.editors);
        EXPECT_EQ(c.object->DrawingLook(), c.expected);
    }
    // Without a manager DrawingLook must give null. The handlers in the table are not used after
    // this point, and TearDown calls the destroy function again.
    DestroyLookManager();
    EXPECT_EQ(placed.DrawingLook(), nullptr);
}

} // namespace
