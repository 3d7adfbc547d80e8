// A form of a text, a field and a button stored in the structure file and shown by
// the program in the next run: one run of the whole program writes the form with the
// editor's writer; the next (a new process, only the files in common) opens the
// structure's form 1 in a window through the form runtime's loader and the design
// layer's reader, draws it headless and saves the screen as PNG. Read back from the
// file, the text's letters, the field's frame and the button show at their places.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "host/Display.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using namespace dbrun;
using FormObjectsProgramTest = DatabaseRunFixture;

// The window's place on the screen and its size. The rectangles below are relative to the window's
// content, so kX and kY are added when a pixel is read back.
constexpr int16_t kX = 60, kY = 80, kW = 300, kH = 160;
// Top, left, bottom, right: the text is 20 high and 180 wide. The gaps between the three, 30 to 50
// and 74 to 100, keep one object's pixels out of another's count.
const TbRect kText { 10, 20, 30, 200 }, kField { 50, 20, 74, 200 }, kButton { 100, 20, 124, 120 };

// Builds a name with its length in the first byte. The buffer holds 32 bytes, so a name may have
// at most 31 characters.
void Name(LayoutObject* o, const char* name)
{
    uint8_t n[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(n + 1, name, n[0]);
    o->SetName(n);
}

// All three colour channels must be below 0x60: 0x5F5F5F is dark, 0x606060 is not, and neither is
// a strong pure colour such as 0xFF0000.
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

TEST_F(FormObjectsProgramTest, AStoredTextFieldAndButtonShowInAWindowOfTheNextRun)
{
    // The first run makes the database and the second has to open that same one, so the flag is
    // turned off between them.
    newDatabase = true;
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            LayoutEditor e;
            e.fTable = 1;
            e.fPages.lastPage = 1;
            // Pages are indexed by their number: entry 1 is page 1, and entry 0 stays empty.
            e.fPages.pages.assign(2, { nullptr, nullptr });
            auto* text = new TextObject(&e);
            text->fBounds = kText;
            Name(text, "label");
            text->SetText("Total amount", 12);
            auto* field = new FieldObject(&e);
            field->fBounds = kField;
            field->fFieldNumber = 1;
            field->fAppearance = 1;
            Name(field, "amount");
            auto* button = new VarObject(&e);
            button->fBounds = kButton;
            button->SetDataType(2, true);
            const uint8_t var[] = "\003vOK";
            button->SetVariableName(var);
            button->SetDisplayFormat("OK");
            button->fLookNumber = 6;
            Name(button, "ok");
            // The chain is linked by hand in both directions, and the page then takes its first
            // and last object. This order is the one the next run reads back as kinds 5, 1 and 9.
            text->SetNext(field);
            field->SetPrevious(text);
            field->SetNext(button);
            button->SetPrevious(field);
            e.fPages.pages[1] = { text, button };
            Handle h = TbHandleNew(0);
            testsupport::ChildReport("written", e.Save(h));
            // The size is read after Save has filled the handle, which began empty. The form goes
            // in under number 1, the number the next run loads, and a result of 0 means it was
            // stored.
            testsupport::ChildReport("stored", int32_t(PseudoWriteResource(*h, TbHandleGetSize(h), "FO7Q"_os, 1, 0)));
            TbHandleDispose(h);
        },
        ProgramLayers());
    ASSERT_TRUE(wrote.Bool("open"));
    ASSERT_TRUE(wrote.Bool("written"));
    ASSERT_EQ(wrote.Int("stored"), 0);

    newDatabase = false;
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-stored-form-" + std::to_string(::getpid()) + ".png");
    testsupport::ChildOutcome shown = RunInNewProcess(
        [png] {
            auto* window = new VFormWindow(nullptr, 5, false, false, false);
            window->SetPosition(kX, kY, 0);
            window->SetSize(kW, kH, 0);
            window->SetShown(true);
            auto context = std::make_unique<VFormContext>(nullptr, false, window);
            int16_t err = 0;
            testsupport::ChildReport("loaded", context->LoadFormByNumber(1, 0, &err));
            testsupport::ChildReport("error", int32_t(err));
            Handle form = context->Form();
            std::string kinds;
            // Walks page 1 from its first record until there is no next one, noting each kind in
            // stored order.
            for (Handle h = formrec::PageFirst(form, 1); h; h = formrec::Next(h))
                kinds += std::to_string(formrec::Kind(h)) + " ";
            testsupport::ChildReport("kinds", kinds);
            context->SetCurrentPage(1);
            context->SetWindowContentOrigin(0, 0);
            context->SetWindowContentWidth(kW);
            context->SetWindowContentHeight(kH);
            context->UpdateExtent(true);
            // The rectangle takes the height before the width. The whole content is marked for
            // redrawing before DrawNow is called.
            InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, kH, kW });
            testsupport::ChildReport("drawn", context->DrawNow());
            TbWindowsMarkScreenChanged();
            // The window's drawing has to be composited onto the screen surface before the screen
            // is saved, or the PNG would lack it.
            TbWindowsComposite(HostDisplayScreenSurface());
            testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
        },
        ProgramLayers());
    ASSERT_TRUE(shown.Bool("open"));
    ASSERT_TRUE(shown.Bool("loaded")) << "error " << shown.Int("error");
    EXPECT_EQ(shown.Text("kinds"), "5 1 9 ") << "a text, a field and an active object, in the stored order";
    ASSERT_TRUE(shown.Bool("drawn"));
    ASSERT_TRUE(shown.Bool("saved"));

    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    // Turns a place in the form into one on the screen and drops the alpha byte, so white compares
    // equal to 0xFFFFFF.
    auto at = [&](int x, int y) { return testsupport::PixelAt(saved, kX + x, kY + y) & 0xFFFFFF; };
    // The right and bottom edges are left out, so kText covers 20 rows of 180 pixels, 3600 in all.
    auto count = [&](const TbRect& r, const std::function<bool(uint32_t)>& test) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    };
    const auto white = [](uint32_t p) { return p == 0xFFFFFFu; };
    EXPECT_GT(count(kText, Dark), 20) << "the text's letters";
    // More than 1800 of the 3600 pixels must be white, which a filled or black box would fail.
    EXPECT_GT(count(kText, white), (kText.right - kText.left) * (kText.bottom - kText.top) / 2) << "on white";
    // The field's frame (drawn just outside its bounds): its edges drawn, its inside
    // empty.
    const TbRect leftEdge { kField.top, int16_t(kField.left - 1), kField.bottom, int16_t(kField.left + 1) };
    // Drawn in by 4 on each side, to rows 54 to 69 and columns 24 to 195, so the frame itself is
    // not counted as content.
    const TbRect inside { int16_t(kField.top + 4), int16_t(kField.left + 4), int16_t(kField.bottom - 4),
                          int16_t(kField.right - 4) };
    EXPECT_GT(count(leftEdge, [&](uint32_t p) { return !white(p); }), (kField.bottom - kField.top) / 2)
        << "the field's frame";
    EXPECT_EQ(count(inside, Dark), 0) << "an empty field";
    // The button is 100 wide and 24 high; more than 1000 of its 2400 pixels must differ from
    // white.
    EXPECT_GT(count(kButton, [&](uint32_t p) { return !white(p); }), (kButton.right - kButton.left) * 10)
        << "the button's face";
    // Starts 6 below the field and ends 4 above the button, leaving room for edges drawn just
    // outside the bounds.
    const TbRect between { 80, 20, 96, 200 };
    EXPECT_EQ(count(between, [&](uint32_t p) { return !white(p); }), 0) << "nothing between the field and the button";
    cairo_surface_destroy(saved);
    // The picture is removed only when every check passed; otherwise it stays and the added
    // failure gives its path.
    if (!HasFailure())
        std::filesystem::remove(png);
    else
        ADD_FAILURE() << "the screen is kept in " << png;
}

} // namespace
