// The navigation palette of an entry form: which forms get it, where it puts the form,
// which of its controls react on which record, and what its record numbers show.
#include "tests/forms/entry/EntryFixture.h"

#include "app/ToolboxStart.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/NavigationPalette.h"
#include "forms/runtime/StaticObjects.h"
#include "framework/graphics/PictRenderer.h"
#include "toolbox/Ports.h"

#include <cairo.h>
#include <cstring>
#include "forms/runtime/VFormObject_Control.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace entrytest;

class NavigationPaletteTest : public EntryFixture {
protected:
    saisierec& ShowWith(const std::vector<formtest::ObjectDesc>& objects)
    {
        AddForm(1, [objects] { return MakeForm({ {}, objects }, Events({ 1 })); });
        return Show(1);
    }
    static ANvPictureButton* ButtonOf(ANavigator& palette, int action)
    {
        for (const auto& c : palette.Controls())
            if (auto* b = dynamic_cast<ANvPictureButton*>(c.get()); b && b->Action() == action)
                return b;
        return nullptr;
    }
    static TbEventRecord ClickAt(TbPoint p)
    {
        TbEventRecord e {};
        e.what = kEventMouseDown;
        e.where = p;
        return e;
    }
};

TEST_F(NavigationPaletteTest, OnlyAFormWithoutButtonsOfItsOwnGetsOne)
{
    struct Case {
        const char* name;
        formtest::ObjectDesc object;
        int how; // 0 plain, 1 no mandatory check, 2 a dialog
        bool palette;
    };
    const Case cases[] = {
        { "fields only", { .kind = 1, .name = "f" }, 0, true },
        { "a button (subtype 2)", { .kind = 9, .name = "b", .subtype = 2 }, 0, false },
        { "an active object of subtype 28", { .kind = 9, .name = "b", .subtype = 28 }, 0, false },
        { "an active object of another subtype", { .kind = 9, .name = "b", .subtype = 3 }, 0, true },
        { "an object of kind 11", { .kind = 11, .name = "s" }, 0, false },
        { "without the mandatory check", { .kind = 1, .name = "f" }, 1, false },
        { "a dialog", { .kind = 1, .name = "f" }, 2, false },
    };
    static int sDialog;
    for (const Case& c : cases) {
        saisierec& context = ShowWith({ c.object });
        context.noMandatoryCheck_ = c.how == 1;
        if (c.how == 2)
            context.dialog_ = &sDialog;
        AttachNavigationPalette(context);
        ANavigator* palette = NavigationPaletteOf(context);
        EXPECT_EQ(palette != nullptr, c.palette) << c.name;
        if (palette) {
            EXPECT_EQ(palette->Width(), 78) << c.name;
            EXPECT_GT(palette->Height(), 272) << c.name << ": below the delete button";
        }
        context.dialog_ = nullptr;
        contexts_.clear();
    }
}

// Three records in the selection: the arrows that cannot move are disabled and do not
// react; the decoration between the arrows never does; a new record shows no position
// but still the count.
TEST_F(NavigationPaletteTest, TheArrowsFollowThePositionInTheSelection)
{
    ASSERT_TRUE(AllocateProcessSelections(CurrentProcessNumber()));
    TableSelection* selection = SelectionOf(1);
    ASSERT_NE(selection, nullptr);
    struct Case {
        const char* name;
        int32_t record, position;
        std::string enabled; // actions 3 next, 4 previous, 5 first, 6 last
        int32_t shownPosition;
    };
    const Case cases[] = {
        { "the first record", 10, 0, "1001", 1 },
        { "the middle record", 11, 1, "1111", 2 },
        { "the last record", 12, 2, "0110", 3 },
        { "a new record", kEntryNewRecord, 0, "0000", kEntryNewRecord },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowWith({ { .kind = 1, .name = "f" } });
        selection->count = 3;
        selection->position = c.position;
        context.recordNumber_ = c.record;
        AttachNavigationPalette(context);
        ANavigator* palette = NavigationPaletteOf(context);
        ASSERT_NE(palette, nullptr) << c.name;
        std::string enabled;
        for (int action : { 3, 4, 5, 6 }) {
            ANvPictureButton* b = ButtonOf(*palette, action);
            ASSERT_NE(b, nullptr) << action;
            enabled += b->Enabled() ? '1' : '0';
            const TbRect f = b->Frame();
            const int16_t got = palette->ClickInPalette(ClickAt({ int16_t(f.top + 2), int16_t(f.left + 2) }));
            EXPECT_EQ(got, b->Enabled() ? action : 0) << c.name << ", action " << action;
        }
        EXPECT_EQ(enabled, c.enabled) << c.name;
        ANvPictureButton* decoration = ButtonOf(*palette, 0);
        ASSERT_NE(decoration, nullptr);
        const TbRect d = decoration->Frame();
        EXPECT_EQ(palette->ClickInPalette(ClickAt({ int16_t(d.top + 8), int16_t(d.left + 8) })), 0) << c.name;
        std::vector<int32_t> shown;
        for (const auto& control : palette->Controls())
            if (auto* n = dynamic_cast<ANvRecordNumber*>(control.get()))
                shown.push_back(n->Shown(context));
        EXPECT_EQ(shown, (std::vector<int32_t> { c.shownPosition, 3 })) << c.name;
        contexts_.clear();
    }
}

// A move to another record asks for a redraw of the position only.
TEST_F(NavigationPaletteTest, APositionChangeAsksForARedraw)
{
    ASSERT_TRUE(AllocateProcessSelections(CurrentProcessNumber()));
    TableSelection* selection = SelectionOf(1);
    selection->count = 3;
    selection->position = 1;
    saisierec& context = ShowWith({ { .kind = 1, .name = "f" } });
    context.recordNumber_ = 11;
    AttachNavigationPalette(context);
    ANavigator* palette = NavigationPaletteOf(context);
    ASSERT_NE(palette, nullptr);
    palette->DrawPalette();
    EXPECT_FALSE(palette->UpdatePaletteStates(true)) << "drawn as it is";
    selection->count = 4;
    EXPECT_FALSE(palette->UpdatePaletteStates(true)) << "the count never asks by itself";
    selection->position = 3;
    EXPECT_TRUE(palette->UpdatePaletteStates(true)) << "the position and the next arrows changed";
    palette->DrawPalette();
    EXPECT_FALSE(palette->UpdatePaletteStates(true));
}

// The palette made for each kind of context: a list's one button, a dialog's two, query
// by form's two, a record page's arrows; the text buttons are as wide as the wider
// text + 40 at the left of a palette 20 wider, one under the other.
TEST_F(NavigationPaletteTest, EachKindOfContextGetsItsPalette)
{
    const int16_t file = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "Framework.RSR is shipped";
    struct Button {
        int16_t top;
        uint8_t action;
        const char* title;
    };
    struct Case {
        const char* name;
        int how; // 0 a record page, 1 a list, 2 a dialog, 3 query by form
        std::vector<Button> buttons;
        std::vector<std::pair<int16_t, int16_t>> widths; // the string list items measured
    };
    const Case cases[] = {
        { "a list", 1, { { 10, 2, "Send" } }, { { 26, 4 } } },
        { "a dialog", 2, { { 10, 2, "OK" }, { 40, 1, "Cancel" } }, { { 28, 1 }, { 28, 2 } } },
        { "query by form", 3, { { 10, 2, "Query" }, { 40, 1, "Cancel" } }, { { 151, 1 }, { 32, 2 } } },
        { "a record page", 0, {}, {} },
    };
    static int sDialog;
    for (const Case& c : cases) {
        saisierec& context = ShowWith({ { .kind = 1, .name = "f" } });
        context.SetListMode(c.how == 1);
        context.dialog_ = c.how == 2 ? &sDialog : nullptr;
        context.queryMode_ = c.how == 3;
        std::unique_ptr<ANavigator> palette(MakeNavigationPalette(context));
        ASSERT_NE(palette, nullptr) << c.name;
        EXPECT_EQ(palette->Context(), &context) << c.name;
        if (c.how == 0) {
            EXPECT_NE(dynamic_cast<ANv_Page*>(palette.get()), nullptr) << c.name;
            EXPECT_EQ(palette->Width(), 78) << c.name;
        } else {
            int16_t w = 0;
            for (const auto& [list, item] : c.widths)
                w = std::max(w, TextWidthOf(list, item));
            EXPECT_GT(w, 20) << c.name << ": the texts are shipped";
            EXPECT_EQ(palette->Width(), w + 60) << c.name;
            ASSERT_EQ(palette->Controls().size(), c.buttons.size()) << c.name;
            for (size_t i = 0; i < c.buttons.size(); ++i) {
                auto* b = dynamic_cast<ANvButton*>(palette->Controls()[i].get());
                ASSERT_NE(b, nullptr) << c.name;
                EXPECT_EQ(b->Left(), 10) << c.name;
                EXPECT_EQ(b->Top(), c.buttons[i].top) << c.name;
                EXPECT_EQ(b->Action(), c.buttons[i].action) << c.name;
                EXPECT_EQ(b->Title(), c.buttons[i].title) << c.name;
                const TbRect f = b->Frame();
                EXPECT_EQ(f.right - f.left, w + 40) << c.name;
                EXPECT_EQ(f.bottom - f.top, 20) << c.name;
                // A click inside answers the action; the tracking sees the mouse up at once.
                EXPECT_EQ(b->HitTest(TbPoint { int16_t(f.top + 5), int16_t(f.left + 5) }), true) << c.name;
                EXPECT_EQ(b->HitTest(TbPoint { int16_t(f.bottom + 5), int16_t(f.left + 5) }), false) << c.name;
            }
        }
        palette.reset();
        context.SetListMode(false);
        context.dialog_ = nullptr;
        context.queryMode_ = 0;
        contexts_.clear();
    }
    TbResFileClose(file);
}

// A line of the palette runs from its first point to its second, below which nothing
// of it reaches.
TEST_F(NavigationPaletteTest, ALineEndsAtItsSecondPoint)
{
    const struct {
        int16_t left, top, toLeft, toTop, bottom;
    } cases[] = { { 2, 100, 70, 100, 100 }, { 5, 10, 5, 80, 80 }, { 5, 90, 60, 30, 90 } };
    for (const auto& c : cases) {
        ANvLine line(nullptr, c.left, c.top, c.toLeft, c.toTop);
        EXPECT_EQ(line.Bottom(), c.bottom);
        EXPECT_EQ(line.ToLeft(), c.toLeft);
        EXPECT_EQ(line.ToTop(), c.toTop);
        EXPECT_FALSE(line.HitTest(TbPoint { c.top, c.left })) << "a line never takes a click";
    }
}

// The pictures of the palette's background and of the user environment's window without
// a form or without a record are shipped, in the frames they are drawn in.
TEST(NavigationPaletteIcons, ThePicturesAreShipped)
{
    const int16_t file = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "Res7Q.RSR is shipped";
    // Read as the program reads its file: the pictures' headers come into host order.
    UseProgramByteOrder(file);
    // A pixel of each that only it has: the disc behind the record arrows, the red cross,
    // the blue lines of the empty list.
    const struct {
        int16_t id, width, height;
        int x, y;
        uint32_t rgb;
    } cases[] = { { 651, 78, 310, 37, 52, 0xC8CED6 }, { 1981, 48, 48, 24, 24, 0xC80000 }, { 1982, 48, 48, 20, 12, 0x0000A0 } };
    const TbPictureDrawer previous = TbPictureDrawerSet(PictDraw);
    for (const auto& c : cases) {
        Handle picture = TbResourceGet("PICT"_os, c.id);
        ASSERT_NE(picture, nullptr) << "'PICT' " << c.id;
        ASSERT_GE(TbHandleGetSize(picture), 10);
        const TbRect frame = PictureFrameOf(picture);
        EXPECT_EQ(frame.right - frame.left, c.width) << c.id;
        EXPECT_EQ(frame.bottom - frame.top, c.height) << c.id;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*picture);
        EXPECT_EQ(b[TbHandleGetSize(picture) - 2] << 8 | b[TbHandleGetSize(picture) - 1], 0xFF) << c.id << ": ends";
        TbPort port;
        ASSERT_EQ(TbPortOpenSized(&port, c.width, c.height), noErr);
        EXPECT_EQ(PictRender(reinterpret_cast<const uint8_t*>(*picture), TbHandleGetSize(picture),
                             TbRect { 0, 0, c.height, c.width }),
                  kPictRendered)
            << c.id;
        cairo_surface_flush(port.surface);
        uint32_t pixel = 0;
        std::memcpy(&pixel, cairo_image_surface_get_data(port.surface) + c.y * cairo_image_surface_get_stride(port.surface) + 4 * c.x, 4);
        EXPECT_EQ(pixel & 0xFFFFFF, c.rgb) << c.id;
        TbPortClose(&port);
    }
    TbPictureDrawerSet(previous);
    TbResFileClose(file);
}

// The shipped buttons of the palette: every icon with its pressed and disabled
// companions, and the buttons take clicks through the icons' round masks (a corner of
// the frame misses; a missing icon would be a box that takes it); the centre
// decoration never does. The save question's form is shipped with them.
TEST(NavigationPaletteIcons, TheShippedIconsTakeClicksThroughTheirMasks)
{
    const int16_t file = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "Res7Q.RSR is shipped";
    for (int16_t id = 665; id <= 694; ++id)
        EXPECT_NE(TbResourceGet("cicn"_os, id), nullptr) << "'cicn' " << id;
    const uint8_t saveRecord[] = "\x0ASaveRecord";
    EXPECT_NE(TbResourceGetByName("FO7Q"_os, saveRecord), nullptr) << "the \"SaveRecord\" form";
    struct Case {
        int16_t icon;
        uint8_t action;
        bool centre, corner;
    };
    const Case cases[] = {
        { 686, 3, true, false }, { 689, 4, true, false }, { 665, 6, true, false }, { 668, 5, true, false },
        { 671, 8, true, false }, { 674, 9, true, false }, { 683, 2, true, false }, { 680, 1, true, false },
        { 677, 7, true, false }, { 692, 0, false, false },
    };
    for (const Case& c : cases) {
        ANvPictureButton button(nullptr, 20, 40, c.action, c.icon);
        const TbRect frame = button.Frame();
        EXPECT_EQ(frame.right - frame.left, kPaletteIconSize) << c.icon;
        EXPECT_EQ(button.HitTest(TbPoint { int16_t(40 + 8), int16_t(20 + 8) }), c.centre) << c.icon;
        EXPECT_EQ(button.HitTest(TbPoint { 40, 20 }), c.corner) << c.icon;
    }
    TbResFileClose(file);
}

} // namespace
