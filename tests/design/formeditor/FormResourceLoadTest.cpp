// Stored forms through the form runtime's own loading: the design start's reader
// builds the records that VFormContext loads and draws. A written form is cut at every
// length and has every byte of it replaced in turn: each read ends with an error or a
// sound form, which loads, draws and is freed (no crash and no leak under the
// sanitizers).
#include "tests/design/formeditor/FormBytes.h"
#include "tests/forms/runtime/FormFixture.h"

#include "design/formeditor/FormEditorStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "framework/memory/LastError.h"
#include "toolbox/Ports.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using namespace formbytes;

class FormResourceLoad : public formtest::FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        StartFormEditor();
        ASSERT_EQ(TbOffscreenNew(&fWorld, 32, TbRect { 0, 0, 120, 200 }, 0), noErr);
    }
    void TearDown() override
    {
        if (fWorld)
            TbOffscreenDispose(fWorld);
        FormFixture::TearDown();
    }

    // A form of pages 0..2: a framed rectangle on page 1 with its themes, a text, a
    // field with entry settings and a button with default strings below it, a filled
    // rectangle, a line and a button grid on page 2, and the whole 'FLAG'.
    static Bytes Stored()
    {
        LayoutEditor e;
        e.fPages.lastPage = 2;
        e.fPages.pages.assign(3, { nullptr, nullptr });
        auto add = [&](size_t page, TbRect bounds, const char* name) {
            auto* r = new RectObject(&e);
            r->fBounds = bounds;
            uint8_t n[32] = { uint8_t(std::strlen(name)) };
            std::memcpy(n + 1, name, n[0]);
            r->SetName(n);
            e.fPages.pages[page] = { r, r };
            return r;
        };
        RectObject* framed = add(1, TbRect { 20, 30, 60, 90 }, "frame");
        framed->Themes().Add(471);
        auto* text = new TextObject(&e);
        text->fBounds = TbRect { 70, 10, 86, 150 };
        text->SetText("Hello", 5);
        auto* field = new FieldObject(&e);
        field->fBounds = TbRect { 90, 10, 106, 150 };
        field->fAppearance = 1;
        field->fFieldNumber = 1;
        EntryAttributes* a = field->EditAttributes();
        a->choiceList = 2;
        a->choiceListSet = 1;
        a->entryFilter[0] = 2;
        std::memcpy(a->entryFilter + 1, "&9", 2);
        auto* button = new VarObject(&e);
        button->fBounds = TbRect { 108, 10, 118, 60 };
        button->SetDataType(2, true);
        button->SetDisplayFormat("OK");
        Handle strings = TbHandleNew(8);
        std::memcpy(*strings, "#RTS\1\0\1x", 8);
        button->SetDefaultStrings(strings);
        framed->SetNext(text);
        text->SetPrevious(framed);
        text->SetNext(field);
        field->SetPrevious(text);
        field->SetNext(button);
        button->SetPrevious(field);
        e.fPages.pages[1] = { framed, button };
        RectObject* filled = add(2, TbRect { 5, 5, 15, 15 }, "");
        filled->fDrawing.filled = 1;
        std::memset(filled->fDrawing.fillPattern, 0xFF, 8);
        auto* line = new LineObject(&e);
        line->fBounds = TbRect { 40, 5, 20, 60 };
        auto* grid = new MatrixObject(&e);
        grid->fBounds = TbRect { 50, 5, 80, 60 };
        filled->SetNext(line);
        line->SetPrevious(filled);
        line->SetNext(grid);
        grid->SetPrevious(line);
        e.fPages.pages[2] = { filled, grid };
        uint8_t title[] = "\005Title";
        std::memcpy(e.fProperties.windowTitle, title, 6);
        Handle h = TbHandleNew(0);
        EXPECT_TRUE(e.Save(h));
        Bytes out = BytesOf(h);
        TbHandleDispose(h);
        return out;
    }

    // Loads the bytes as the structure's form `id` and draws page 1: whether it loaded.
    bool LoadAndDraw(const Bytes& bytes, int16_t id)
    {
        Replace("FO7Q"_os, id, HandleOf(bytes));
        VFormContext context(fTable, false);
        if (!context.LoadForm(RefTo(id), false))
            return false;
        EXPECT_TRUE(formrec::IsSoundForm(context.Form()));
        context.SetCurrentPage(1);
        PortSetter port(fWorld);
        TbRectErase(TbRect { 0, 0, 120, 200 });
        const TbRect all { 0, 0, 120, 200 };
        context.Draw(&all);
        return true;
    }

    uint32_t Pixel(int x, int y) const { return testsupport::PixelAt(fWorld->surface, x, y) & 0xFFFFFF; }

    TbPort* fWorld = nullptr;
};

TEST_F(FormResourceLoad, AStoredFormLoadsThroughTheRuntimeAndDrawsItsRectangle)
{
    const Bytes bytes = Stored();
    ASSERT_TRUE(LoadAndDraw(bytes, 1));
    cairo_surface_flush(fWorld->surface);
    EXPECT_EQ(Pixel(30, 40), 0x000000u) << "the left edge of the frame";
    EXPECT_EQ(Pixel(89, 40), 0x000000u) << "the right edge";
    EXPECT_EQ(Pixel(60, 40), 0xFFFFFFu) << "inside the frame";
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu) << "page 2's rectangle is not on page 1";
}

TEST_F(FormResourceLoad, AFormCutAtAnyLengthFailsWithAnErrorAndLeavesNothing)
{
    const Bytes bytes = Stored();
    // The font table comes last and may be missing: a cut just before it leaves a
    // whole form.
    size_t fontTable = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "#NOF", 4) == 0)
            fontTable = at;
        at += 8 + size + (size & 1);
    }
    ASSERT_NE(fontTable, 0u) << "the text and the field enter their fonts";
    int16_t id = 10;
    for (size_t n = 0; n < bytes.size(); ++n) {
        // The group's size says what is left, so every chunk boundary is tried too.
        Bytes cut(bytes.begin(), bytes.begin() + long(n));
        if (n >= 8) {
            const uint32_t size = uint32_t(n - 8);
            std::memcpy(cut.data() + 4, &size, 4);
        }
        const bool whole = n == fontTable;
        Handle h = HandleOf(cut);
        SetLastError(0);
        Handle form = ReadFormForRuntime(h);
        EXPECT_EQ(form != nullptr, whole) << n;
        EXPECT_EQ(LastError() < 0, !whole) << n;
        if (form)
            formrec::FreeForm(form, nullptr);
        TbHandleDispose(h);
        EXPECT_EQ(LoadAndDraw(cut, id++), whole) << n;
    }
}

TEST_F(FormResourceLoad, EveryByteReplacedReadsAsAnErrorOrASoundForm)
{
    const Bytes bytes = Stored();
    // The size field of each chunk header, for the sizes that cannot fit.
    std::vector<size_t> sizeFields { 4 };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        sizeFields.push_back(at + 4);
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8 + size + (size & 1);
    }
    int16_t id = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t value : { uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[i] + 1) }) {
            if (value == bytes[i])
                continue;
            Bytes changed = bytes;
            changed[i] = value;
            Handle h = HandleOf(changed);
            Handle form = ReadFormForRuntime(h);
            TbHandleDispose(h);
            const bool fieldTooLarge = value == 0xFF && std::find(sizeFields.begin(), sizeFields.end(), i - 3) !=
                                                             sizeFields.end();
            if (fieldTooLarge) {
                EXPECT_EQ(form, nullptr) << "a size beyond the data at " << i;
            }
            if (form) {
                EXPECT_TRUE(formrec::IsSoundForm(form)) << i;
                formrec::FreeForm(form, nullptr);
            }
            LoadAndDraw(changed, id++);
        }
    }
}

} // namespace
