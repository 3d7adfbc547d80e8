/*
 * Shows one style of a sample's style set as a picture. The style's number decides which layout
 * object is built; the object takes the style's font and colours from the set, is placed, and is
 * painted offscreen on a white ground. The style set is kept locked while objects are built and
 * unlocked before painting. The sample's form is cleared on both sides of this work, and the
 * resulting handle passes to the caller, which for the dialog is a function here that disposes it
 * after use.
 */
#include "design/formwizard/StylePreview.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/FormDecorator.h"
#include "design/formwizard/FormSample.h"
#include "engine/records/CurrentRecord.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/code/InternalDialog.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int16_t kMenuTitles = 79;     // item 4: the label a style preview shows
constexpr int16_t kWatchAnswers = 50;   // item 7: the text when there is no table
constexpr int16_t kGroupTitleItem = 18; // of 'STR#' 852

std::string Item(int16_t list, int16_t item)
{
    // Room for a length byte and the 255 characters a Pascal string can hold.
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

void SetText(TextObject* t, const std::string& text)
{
    uint8_t pascal[256] = {};
    SetPascal(pascal, text, 255);
    t->SetTextFromString(pascal);
}

// A text's bounds from its natural size, placed at the origin.
void FitText(TextObject* t)
{
    int16_t w = 0, h = 0;
    t->GetNaturalSize(&w, &h);
    // Both sides are at least 1, so an empty text still has a drawable rectangle. TbRect takes
    // top, left, bottom, right, hence height before width.
    t->fBounds = TbRect { 0, 0, std::max<int16_t>(h, 1), std::max<int16_t>(w, 1) };
}

} // namespace

// Locks nest: the handle is locked on the first call and unlocked when the count returns to zero,
// so an inner pair doesn't release an outer one.
void AStyleSet::Lock()
{
    if (fLocks++ == 0 && fData)
        TbHandleLock(fData);
}

void AStyleSet::Unlock()
{
    // A surplus unlock is ignored, which keeps the count from going negative and upsetting the
    // next Lock.
    if (fLocks <= 0)
        return;
    if (--fLocks == 0 && fData)
        TbHandleUnlock(fData);
}

void AStyleSet::ApplyToPort(int16_t style) const
{
    const StyleFont f = FontOf(style);
    TbTextSetFont(f.font);
    TbTextSetSize(f.size);
    TbTextSetStyle(uint8_t(f.face));
}

// Below 1000 an odd style makes a field and an even one its label, so 7 is a field and 8 a text.
// Style 1019 makes a variable object, 1000 to 1005 a group box, and other numbers a text showing
// the table's name. The object is the caller's to delete; null means the allocation failed.
LayoutObject* AStyleSet::MakeStyleObject(LayoutEditor* editor, int16_t style, int16_t table) const
{
    const StyleFont f = FontOf(style);
    const int16_t line = WizardLineHeight(f.font, f.size, f.face);
    if (style > 0 && style < 1000 && (style & 1)) {
        auto* o = new (std::nothrow) FieldObject(editor);
        if (!o)
            return nullptr;
        o->InitDefaults();
        // The standard colours, in the values ObjectColorOfIndex gives. They are set before
        // ApplyToObject, which leaves the back colour alone when the style has none.
        o->fForeColor = -1;
        o->fBackColor = -2;
        o->fTableNumber = table;
        o->fFieldNumber = FirstSimpleField(table);
        ApplyToObject(o, style);
        const int16_t w = WizardTextWidth("AAAAAAAAAAAA", f.font, f.size, f.face);
        o->fBounds = TbRect { 0, 0, std::max<int16_t>(line, 8), std::max<int16_t>(w, 20) };
        return o;
    }
    if (style == 1019) {
        auto* o = new (std::nothrow) VarObject(editor);
        if (!o)
            return nullptr;
        o->InitDefaults();
        o->SetDataType(0, true);
        ApplyToObject(o, style);
        const int16_t w = WizardTextWidth(Item(kMenuTitles, 4), f.font, f.size, f.face);
        // Space is added round the label: a 12-point line and a 50-point text give 18 by 70.
        o->fBounds = TbRect { 0, 0, int16_t(std::max<int16_t>(line, 8) + 6), int16_t(w + 20) };
        return o;
    }
    if (style >= 1000 && style <= 1005) {
        auto* box = new (std::nothrow) GroupBoxObj(editor);
        if (!box)
            return nullptr;
        box->InitDefaults();
        SetText(box, Item(kStringListCodeNames, kGroupTitleItem));
        ApplyToObject(box, style);
        const int16_t w = WizardTextWidth(Item(kStringListCodeNames, kGroupTitleItem), f.font, f.size, f.face);
        // Three lines and 10 more in height, with a width of at least 120. A line of 12 and a
        // title of 60 give 46 by 120, since 60 + 40 is below the minimum.
        box->fBounds = TbRect { 0, 0, int16_t(line * 3 + 10), int16_t(std::max<int16_t>(w + 40, 120)) };
        return box;
    }
    auto* t = new (std::nothrow) TextObject(editor);
    if (!t)
        return nullptr;
    t->InitDefaults();
    if (style > 0 && style < 1000) {
        SetText(t, Item(kMenuTitles, 4));
    } else {
        uint8_t name[256] = {};
        if (table > 0)
            CodeTableName(table, name);
        SetText(t, table > 0 && name[0] != 0 ? PascalText(name) : Item(kWatchAnswers, 7));
    }
    ApplyToObject(t, style);
    if (style > 0 && style < 1000) {
        // A label on a white fill that is not drawn.
        std::memset(t->fFillPattern, 0, 8);
        // Has to follow ApplyToObject, which turns the fill on for a style with a back colour.
        t->fFilled = 0;
    }
    // Measured last, once both the text and the font are set.
    FitText(t);
    return t;
}

Handle MakeStylePreviewPicture(AFormSample& sample, int16_t style, bool pair)
{
    AStyleSet* styles = sample.Styles();
    if (!styles)
        return nullptr;
    sample.ClearForm();
    styles->Lock();
    std::unique_ptr<LayoutObject> first(styles->MakeStyleObject(sample.Editor(), style, sample.Table()));
    std::unique_ptr<LayoutObject> label;
    if (first && pair && style > 0 && style < 1000) {
        // The field and its label (the even number) left of it, centred on it.
        const int16_t field = int16_t(style | 1);
        if (field != style)
            first.reset(styles->MakeStyleObject(sample.Editor(), field, sample.Table()));
        label.reset(styles->MakeStyleObject(sample.Editor(), int16_t(field + 1), sample.Table()));
        if (first && label) {
            const int16_t lw = int16_t(label->fBounds.right - label->fBounds.left);
            const int16_t lh = int16_t(label->fBounds.bottom - label->fBounds.top);
            const int16_t fh = int16_t(first->fBounds.bottom - first->fBounds.top);
            const int16_t fw = int16_t(first->fBounds.right - first->fBounds.left);
            // The taller of the two starts at 0 and the other is centred on it. A label 20 high
            // beside a field 12 high gives top 4 and ltop 4 + (12 - 20) / 2 = 0; with the heights
            // exchanged, top is 0 and ltop is 4.
            const int16_t top = int16_t(std::max(0, (lh - fh) / 2));
            first->fBounds = TbRect { top, int16_t(lw + 10), int16_t(top + fh), int16_t(lw + 10 + fw) };
            const int16_t ltop = int16_t(top + (fh - lh) / 2);
            label->fBounds = TbRect { ltop, 0, int16_t(ltop + lh), lw };
        }
    }
    styles->Unlock();
    Handle picture = nullptr;
    if (first) {
        TbRect all = first->fBounds;
        if (label) {
            all.top = std::min(all.top, label->fBounds.top);
            all.left = std::min(all.left, label->fBounds.left);
            all.bottom = std::max(all.bottom, label->fBounds.bottom);
            all.right = std::max(all.right, label->fBounds.right);
        }
        // Two extra pixels leave a margin of one on each side, so bounds 60 wide give 62. The
        // limits keep the surface from being empty or larger than 2000.
        const int32_t w = std::clamp<int32_t>(all.right - all.left + 2, 1, 2000);
        const int32_t h = std::clamp<int32_t>(all.bottom - all.top + 2, 1, 2000);
        VOffscreenPainter shown(w, h, 32);
        if (shown.GetDC() != nullptr) {
            shown.SetFillRGB(255, 255, 255);
            shown.SetFillPattern(6);
            shown.PaintRect(0, 0, w, h);
            // The offsets move the joint top left corner to (1, 1), inside the margin. A missing
            // label is skipped.
            for (LayoutObject* o : { label.get(), first.get() })
                if (o)
                    o->Draw(shown, int16_t(1 - all.left), int16_t(1 - all.top));
            // DetachHandle takes the handle out of the picture data, so it outlives that object
            // and can be returned.
            std::unique_ptr<VPictData> data(shown.MakePict());
            picture = data ? data->DetachHandle() : nullptr;
        }
    }
    // The objects are deleted by hand here because their pointers would otherwise delete them
    // after the form is cleared.
    label.reset();
    first.reset();
    sample.ClearForm();
    return picture;
}

void DrawStylePreview(AFormSample& sample, ADial7Q& dialog, const std::string& variable, int16_t style, bool pair)
{
    Handle picture = MakeStylePreviewPicture(sample, style, pair);
    // Called with null as well, so an earlier preview doesn't stay in the dialog.
    dialog.SetPicture(variable, picture);
    if (picture)
        TbHandleDispose(picture);
}
