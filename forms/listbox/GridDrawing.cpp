// Drawing the cells and headers of a list box: the cell background (row colours and the
// row arrays), the grid lines, the value in the column's display format through the
// column's drawing editor, and the header's themed element, picture and title.
#include "forms/listbox/VGridColumn.h"
#include "forms/listbox/VGridControls.h"
#include "forms/listbox/VGridView.h"

#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VPictureValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/services/StorageServices.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The device colour (red in the low byte) of 0x00RRGGBB.
uint32_t Ref(int32_t rgb) { return gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

// The colour of a palette index, from the high bytes of its parts.
int32_t PaletteRgb(int32_t index)
{
    // The index is held to 0 to 255, so 300 reads entry 255. Each part has 16 bits and gives its
    // high byte: red 0xFFFF, green 0x8000 and blue 0 make 0xFF8000.
    RGBColor c {};
    TbPaletteGetEntry(int16_t(std::clamp(index, 0, 255)), &c);
    return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

// Moves each edge inwards, so the size shrinks by twice the distance. The width can become
// negative: 3 inset by 2 gives -1, which is why callers test it before drawing in the result.
VRect Inset(const VRect& r, int32_t dx, int32_t dy) { return VRect(r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy); }

std::u16string FromPascal(ConstStringPtr p)
{
    std::u16string u;
    // Byte 0 is the length. Bytes from 0x80 up are looked up in the Mac Roman table, the others
    // are ASCII and are taken as they are.
    for (int32_t i = 1; i <= p[0]; ++i)
        u.push_back(p[i] >= 0x80 ? kMacRomanHighToUnicode[p[i] - 0x80] : char16_t(p[i]));
    return u;
}

void ToPascal(const std::u16string& u, StringPtr p)
{
    p[0] = 0;
    // The test on the length comes before the increment; without it the byte would wrap from 255
    // to 0. Characters past the 255th are dropped.
    for (char16_t ch : u)
        if (p[0] < 255)
            p[++p[0]] = ch < 0x80 ? uint8_t(ch) : uint8_t('?');
}

std::u16string Units(const VString& s)
{
    std::u16string u;
    // VString counts its characters from 1.
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return u;
}

// The sample the drawing editor starts with, in Mac Roman; 0x88 is a with grave.
constexpr uint8_t kSample[] = "mercredi 7 avril 2004 \x88 16h06";

std::u16string SampleText()
{
    // The size of the array includes the closing zero, which is not part of the sample.
    const int32_t n = int32_t(sizeof(kSample) - 1);
    std::u16string out(size_t(n), u'\0');
    if (gIntlMgr != nullptr) {
        const uint8_t* in = kSample;
        char16_t* to = out.data();
        // MacToUni moves the output pointer forward, and the distance it moved is the length of
        // the result.
        if (gIntlMgr->MacToUni(in, to, out.data() + n, n)) {
            out.resize(size_t(to - out.data()));
            return out;
        }
    }
    // Used when there is no international manager or its conversion fails. Every position is
    // written, so nothing of a partial conversion remains.
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = kSample[i] >= 0x80 ? kMacRomanHighToUnicode[kSample[i] - 0x80] : char16_t(kSample[i]);
    return out;
}

// The column's check box on the cell with the value; a column without its control (the
// form editor's) draws the look's box in the same place.
void DrawCheckBox(VGridColumn& column, VPainter& painter, const VRect& rect, const VValue& value,
    const std::u16string& title)
{
    VGridControlView* control = column.GetControlView();
    if (control != nullptr && control->IsCheckBox()) {
        // One control serves all the cells of the column. It is placed and given its value again
        // for each cell just before it is drawn.
        control->PlaceOnCell(rect, 0, 0, nullptr);
        if (static_cast<VGridCheckBoxView*>(control)->IsThreeState()) {
            // A three-state box takes a number, since true and false cannot express its third
            // state. A null value shows as 0, and below as false.
            VLong n(value.IsNull() ? 0 : int32_t(value.GetReal()));
            control->SetValue(n, false);
        } else {
            VBoolean b(!value.IsNull() && value.GetBoolean());
            control->SetValue(b, false);
        }
        control->Draw(painter);
        return;
    }
    const VRect box = VGridColumn::CheckBoxRect(rect);
    VText t;
    GridUnitsToString(title, t);
    // The element starts 4 to the left of the box and runs to the cell's right edge, leaving room
    // for the title. For a cell at 0 of width 100 and a box at 10, it starts at 6 and is 94 wide.
    painter.DrawThemeElement(13, !value.IsNull() && value.GetReal() != 0 ? 1 : 0, box.x - 4, box.y,
        std::max(0, rect.x + rect.width - box.x + 4), box.height, title.empty() ? nullptr : &t, nullptr);
}

// A copy of a handle's bytes in a new handle; null when there are none.
Handle CopyBytes(const void* bytes, int32_t size)
{
    if (bytes == nullptr || size <= 0)
        return nullptr;
    // The new handle belongs to the caller. The header keeps it in fPicture and disposes of it
    // when the picture is loaded again.
    Handle h = TbHandleNew(size);
    if (h != nullptr)
        std::memcpy(*h, bytes, size_t(size));
    return h;
}

// The number a picture reference holds; 0 for none.
int16_t ReferenceNumber(const std::u16string& reference)
{
    int32_t n = 0;
    bool any = false, negative = false;
    for (char16_t ch : reference) {
        // A minus sign counts only before the first digit and spaces are skipped, so "-12" gives
        // -12 while "12-" or a letter gives 0.
        if (ch == u'-' && !any)
            negative = true;
        else if (ch >= u'0' && ch <= u'9') {
            any = true;
            // Capped at every digit, so a long number can neither overflow n nor the 16-bit
            // result: 99999 gives 32767.
            n = std::min(n * 10 + (ch - u'0'), 32767);
        } else if (ch != u' ')
            return 0;
    }
    return int16_t(negative ? -n : n);
}

} // namespace

// ---- Text

void VGridFont::DrawText(VPainter& painter, const VString& text, int32_t verticalAlignment, const VRect& rect,
    int32_t options) const
{
    // Each call uses its own editor with all font parts applied, so nothing has to be restored
    // afterwards. Cells share the column's editor instead.
    VGridTextEditor editor;
    editor.SetText(text, false);
    editor.ApplyFont(*this, kGridAllParts);
    editor.DrawTextInCell(painter, text, verticalAlignment, rect, options);
}

// ---- Values

void VGridFormat::DrawCellValue(VGridView& view, VGridColumn& column, VPainter& painter, const VValue& value,
    const VRect& rect, int32_t) const
{
    // Stays empty for the kinds that paint themselves, such as check boxes and pictures; the end
    // of the method draws only when there is text.
    std::u16string text;
    Str255 s {};
    const int32_t kind = value.GetKind();
    switch (kind) {
    case kValueBoolean:
        // 1 shows one of the two texts, with any reference in it resolved, and 2 shows a check
        // box. Other settings draw nothing.
        if (booleanDisplay == 1) {
            VText t;
            GridUnitsToString(value.GetBoolean() ? trueText : falseText, t);
            VGridView::ResolveTextReference(t);
            text = Units(t);
        } else if (booleanDisplay == 2) {
            DrawCheckBox(column, painter, rect, value, checkBoxTitle);
        }
        break;
    case kValueHour:
        TimeToString(value.GetHour(), s, timeFormat);
        text = FromPascal(s);
        break;
    case kValueDate: {
        DateRecord d;
        value.GetDate(d);
        // A date with a zero day, month or year is treated as empty and leaves the cell blank.
        if (d.day != 0 && d.month != 0 && d.year != 0) {
            DateToString(d, s, dateFormat);
            text = FromPascal(s);
        }
        break;
    }
    case kValueString:
        text = Units(static_cast<const VString&>(value));
        if (!textFormat.empty()) {
            Str255 format {};
            // The value goes into s and the format into a string of its own, because
            // ApplyTextFormat replaces the contents of s. Text without a format skips this step.
            ToPascal(text, s);
            ToPascal(textFormat, format);
            ApplyTextFormat(s, format);
            text = FromPascal(s);
        }
        break;
    case kValuePicture: {
        const auto& p = static_cast<const VPictureValue&>(value);
        if (p.GetData() == nullptr || p.GetDataLength() <= 0)
            break;
        VPicture picture(*p.GetData(), p.GetDataLength(), kImagePict);
        picture.x = rect.x;
        picture.y = rect.y;
        picture.width = rect.width;
        picture.height = rect.height;
        picture.displayMode = pictureFormat;
        picture.displayParameter = 8;
        // Drawing is clipped to the cell, and the old clip is put back afterwards so that the next
        // cells are not cut off.
        painter.SaveClip(false);
        painter.SetClipRect(rect, true);
        painter.DrawPicture(picture, 1.0);
        painter.RestoreClip();
        break;
    }
    case kValueWord:
    case kValueLong:
    case kValueBigLong:
    case kValueReal:
        // 2 shows the number as a check box, 1 as a number or, for a column that saves references,
        // as the text of the choice it stands for. Other settings leave the cell blank.
        if (column.GetNumericDisplay() == 2) {
            DrawCheckBox(column, painter, rect, value, checkBoxTitle);
        } else if (column.GetNumericDisplay() == 1 && !column.GetSaveAsReference()) {
            const double d = value.GetReal();
            FormatNumber(&d, s, false);
            if (!numberFormat.empty()) {
                Str255 format {};
                ToPascal(numberFormat, format);
                ApplyNumberFormat(s, format);
            }
            text = FromPascal(s);
        } else if (column.GetNumericDisplay() == 1) {
            const int32_t ref = value.GetLong();
            const std::vector<std::u16string>* choices = column.GetChoiceArray();
            // A required list comes first, even over a choice array; then the array, then the
            // choice list. A list number of -1 means that none is set.
            if (column.GetRequiredList() == -1 && choices == nullptr) {
                if (column.GetChoiceList() != -1)
                    GetChoiceItemText(column.GetChoiceList(), ref, text);
            } else if (choices != nullptr && column.GetRequiredList() == -1) {
                // References count from 1, so 2 shows the item at index 1. A reference of 0 or
                // past the end shows nothing.
                if (ref >= 1 && size_t(ref) <= choices->size())
                    text = (*choices)[size_t(ref - 1)];
            } else {
                GetChoiceItemText(column.GetRequiredList(), ref, text);
            }
        }
        break;
    default: break;
    }
    if (text.empty() || column.GetDrawingEditor() == nullptr)
        return;
    VText t;
    GridUnitsToString(text, t);
    // The text appears in the font DrawCell has applied to this editor, so that must happen before
    // this method is called.
    column.GetDrawingEditor()->DrawCellText(painter, t, 2, Inset(rect, 2, 2));
    (void)view;
}

// ---- Cells

void VGridColumn::DrawCell(VGridView& view, VPainter& painter, int32_t columnIndex, int32_t row, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t state, int32_t options)
{
    // The stretch column gets no vertical line at its right.
    const bool last = columnIndex == view.GetStretchColumn();
    const bool vertical = view.ShowsVerticalLines() && !last;
    const bool horizontal = view.ShowsHorizontalLines();
    // Each line takes one pixel from the cell. With a width of 100 and vertical lines, the cell is
    // 99 wide and the line stands at x + 99.
    VRect cell(x, y, width - (vertical ? 1 : 0), height - (horizontal ? 1 : 0));

    VGridFont font;
    GetEffectiveFont(font);
    VGridFormat format;
    GetEffectiveFormat(format);
    // Made at the first draw and kept. The whole base font is applied once here; later draws
    // change only the parts that differ and set them back.
    if (!fDrawingEditor) {
        fDrawingEditor = std::make_unique<VGridTextEditor>();
        VText sample;
        GridUnitsToString(SampleText(), sample);
        fDrawingEditor->SetText(sample, false);
        fDrawingEditor->ApplyFont(font, kGridAllParts);
    }

    const bool rowArrays = view.HasRowArrays();
    // Rows count from 1. A row past the end still gets its background and lines, but no value and
    // nothing from the row arrays.
    const bool rowExists = row >= 1 && row <= view.GetRowCount();
    auto rowValue = [&](int32_t index) {
        return rowArrays && rowExists ? view.GetRowStyle(index, row) : VGridView::kNoRowValue;
    };
    if (!view.DrawsWithoutBackground()) {
        // The column's colour for the row comes first, the row array replaces it, and the view has
        // the last word, with state 1 passed to it as a flag.
        int32_t color = fRowColors.ColorOfRow(row);
        if (const int32_t back = rowValue(VGridView::kRowBackground); back != VGridView::kNoRowValue)
            color = PaletteRgb(back);
        color = view.GetCellBackColor(painter, state == 1, color);
        painter.SetFillRGBColor(Ref(color));
        painter.PaintRect(cell);
    }

    // Changes go into a copy, so font keeps the base values needed to restore the editor. The
    // parts mask records what was changed.
    VGridFont drawn;
    drawn.CopyParts(font, kGridAllParts);
    int32_t parts = 0;
    int32_t textColor = view.GetCellTextColor(painter, state == 1, font.textColor);
    // Unlike the background, the row array's text colour is applied after the view's choice and so
    // wins over it.
    if (const int32_t c = rowValue(VGridView::kRowTextColor); c != VGridView::kNoRowValue)
        textColor = PaletteRgb(c);
    if (textColor != font.textColor) {
        drawn.textColor = textColor;
        parts |= kGridFontColor;
    }
    if (const int32_t style = rowValue(VGridView::kRowStyle); style != VGridView::kNoRowValue) {
        // Only the low three bits are used, so 9 gives 1. All three parts are marked even if the
        // style is 0, so that a row can also switch off the column's own styles.
        drawn.style = uint8_t(style & 7);
        parts |= kGridFontBold | kGridFontItalic | kGridFontUnderline;
    }

    if (vertical) {
        painter.SetFillRGBColor(Ref(VGridView::LineColorShown(view.GetVerticalLineColor())));
        painter.PaintRect(x + width - 1, y, 1, height);
    }
    // Drawn after the vertical line, so where the two cross the horizontal colour shows.
    if (horizontal) {
        painter.SetFillRGBColor(Ref(VGridView::LineColorShown(view.GetHorizontalLineColor())));
        painter.PaintRect(x, y + height - 1, width, 1);
    }

    // The design view shows the variable's name with the row, such as "name{3}", in place of a
    // value. It returns before the test for an existing row, so it needs no data.
    if (view.IsDesignView()) {
        std::u16string text = u"Array undefined";
        if (VGridVarData* var = GetVarData(); var != nullptr && var->GetStoredName()[0] != 0) {
            VText name;
            var->GetVariableName(name);
            text = Units(name) + u"{";
            for (char ch : std::to_string(row))
                text.push_back(char16_t(ch));
            text += u"}";
        }
        drawn.MergeStyleSheet();
        // Alignment 0 leaves the choice open. There is no value to decide by here, so the data
        // type does: types 3 to 5 get 2, the others 1.
        if (drawn.alignment == 0) {
            const uint8_t type = GetVarData() != nullptr ? GetVarData()->GetDataType() : uint8_t(kGridDataText);
            drawn.alignment = type >= 3 && type <= 5 ? 2 : 1;
        }
        VText t;
        GridUnitsToString(text, t);
        // Merging the style sheet can touch any part of the font, so all parts are applied and all
        // are restored after drawing.
        fDrawingEditor->ApplyFont(drawn, kGridAllParts);
        fDrawingEditor->DrawCellText(painter, t, 2, Inset(cell, 2, 2));
        fDrawingEditor->ApplyFont(font, kGridAllParts);
        return;
    }
    if (!rowExists || !fData)
        return;
    // The value returned is owned here and deleted at the end of the method.
    std::unique_ptr<VValue> value(fData->GetValue(row));
    if (!value)
        return;
    // An open alignment is settled from this value's kind, so cells of one column can differ. It
    // is marked in parts to be undone afterwards.
    if (drawn.alignment == 0) {
        drawn.alignment = VGridView::DefaultAlignment(value->GetKind());
        parts |= kGridFontAlignment;
    }
    // A drop-down's arrow is drawn on the cell; the text stands beside it (after a
    // control at the left, before one at the right).
    VRect text = cell;
    VGridControlView* control = fShowControls ? fControl.get() : nullptr;
    // A drop-down without items is treated as no control: no arrow is drawn and the text gets the
    // full cell.
    if (control != nullptr && control->IsDropDown() && control->GetItems().empty())
        control = nullptr;
    if (control != nullptr) {
        control->PlaceOnCell(cell, 0, 0, nullptr);
        control->SetFocused(view.IsCellHighlighted(columnIndex, row));
        // Only a drop-down is painted here. A check box is painted by DrawCheckBox once the value
        // is known.
        if (control->IsDropDown())
            control->Draw(painter);
        VRect r;
        control->GetControl()->GetControlRect(r);
        // These numbers hide the grid line flags of the same names until the end of the block.
        int32_t horizontal = 0, vertical = 0;
        control->GetControl()->GetAlignment(&horizontal, &vertical);
        if (control->IsDropDown() && horizontal == VGridControl::kAlignLeft) {
            // For a cell at 10 of width 100 with a control of width 16 at its left edge, the text
            // starts at 26 and is 84 wide.
            text.x = r.x + r.width;
            text.width = std::max(0, cell.x + cell.width - text.x);
        } else if (control->IsDropDown() && horizontal == VGridControl::kAlignRight) {
            text.width = std::max(0, r.x - cell.x);
        }
    }
    // The editor is shared by the column's cells, so the changed parts are applied, the value is
    // drawn, and the same parts are set back to the base font. Without the last step this row's
    // colour or style would carry over to the next cell.
    fDrawingEditor->ApplyFont(drawn, parts);
    format.DrawCellValue(view, *this, painter, *value, text, options);
    fDrawingEditor->ApplyFont(font, parts);
}

void VGridColumn::DrawHeader(VGridView& view, VPainter& painter, int32_t columnIndex, int32_t x, int32_t y,
    int32_t width, int32_t height, bool inactive, bool showSort, int32_t options)
{
    // A column without a header draws nothing.
    if (VGridHeader* h = GetHeader())
        h->Draw(view, painter, columnIndex, VRect(x, y, width, height), inactive, showSort, options);
}

// ---- Headers

void VGridHeader::Draw(VGridView& view, VPainter& painter, int32_t columnIndex, const VRect& rect, bool inactive,
    bool showSort, int32_t options)
{
    // Inactive comes first and gives -100 whatever the display state is; otherwise state 2 gives 3
    // and the rest give 0.
    const int32_t state = inactive || fDisplayState == 1 ? -100 : fDisplayState == 2 ? 3 : 0;
    // Stays 0, for no sort mark, unless this is the sorted column, marks are wanted and the sort
    // value is 1 or 2.
    int16_t sort = 0;
    if (columnIndex == view.GetSortedColumn() && showSort && (fSortValue == 1 || fSortValue == 2))
        sort = int16_t(fSortValue);
    painter.DrawThemeElement(39, state, rect.x, rect.y, rect.width, rect.height, nullptr, &sort);

    // The picture is a cached copy, loaded again only after a change has been counted. The old
    // copy is disposed of first, so a source that cannot be found leaves no picture.
    if (fChangeCount != 0) {
        if (fPicture) {
            TbHandleDispose(fPicture);
            fPicture = nullptr;
        }
        const int16_t number = ReferenceNumber(fPictureReference);
        if (fPictureSource == 1 && !fPictureReference.empty() && fPictureScope != kGridScopeNotGiven) {
            VText name;
            GridUnitsToString(fPictureReference, name);
            uint8_t pascal[256] = {};
            const int32_t scope = VEngine::ClassifyVariableName(pascal, name, fPictureScope);
            LanguageValueRecord v;
            // Local and interprocess scopes are passed on; any other result looks the variable up
            // as a process variable.
            const uint8_t byte = scope == kGridScopeLocal || scope == kGridScopeInterprocess ? uint8_t(scope)
                                                                                             : uint8_t(kScopeProcess);
            if (pascal[0] != 0 && GetVariableByName(nullptr, byte, pascal, v) && v.type == kLvPicture
                && v.DataHandle() != nullptr && *v.DataHandle() != nullptr)
                fPicture = CopyBytes(*v.DataHandle(), TbHandleGetSize(v.DataHandle()));
        } else if (fPictureSource == 2 && number != 0) {
            if (Handle h = gStorageServices.PseudoGetResource("PICT"_os, number); h != nullptr && *h != nullptr) {
                // The handle is locked because CopyBytes allocates memory before it reads from *h,
                // and its earlier state is restored afterwards. A copy is taken because the header
                // disposes of its picture itself.
                const uint8_t saved = TbHandleGetState(h);
                TbHandleLock(h);
                fPicture = CopyBytes(*h, TbHandleGetSize(h));
                TbHandleSetState(h, saved);
            }
        } else if (fPictureSource == 3 && number != 0) {
            if (Handle h = TbResourceGet("PICT"_os, number); h != nullptr && *h != nullptr) {
                const uint8_t saved = TbHandleGetState(h);
                TbHandleLock(h);
                fPicture = CopyBytes(*h, TbHandleGetSize(h));
                TbHandleSetState(h, saved);
            }
        }
        // Reset even when nothing was found, so a failed lookup is not repeated at every draw.
        fChangeCount = 0;
    }

    VRect text = Inset(rect, 2, 2);
    if (fPicture != nullptr) {
        VPicture picture(new VPictData(fPicture, false));
        const int32_t pw = picture.GetImageData()->GetWidth(), ph = picture.GetImageData()->GetHeight();
        const VRect box = Inset(rect, 2, 3);
        // A picture larger than the box is limited to it, and a smaller one keeps its size.
        const int32_t w = std::min(pw, box.width), h = std::min(ph, box.height);
        // A low picture is centred: a header 24 high has a box of 18, so a picture 10 high starts
        // 4 below the box's top. A narrow one stands at the chosen side.
        const int32_t top = ph < box.height ? box.y + (box.height - ph) / 2 : box.y;
        const bool right = fPicturePosition == 2;
        const int32_t left = right && pw < box.width ? box.x + box.width - pw : box.x;
        if (w > 0 && h > 0) {
            picture.x = left;
            picture.y = top;
            picture.width = w;
            picture.height = h;
            picture.displayMode = 1;
            picture.displayParameter = 8;
            painter.DrawPicture(picture, 1.0);
        }
        // The title gets what the picture leaves. In a header 100 wide, a picture 16 wide leaves
        // 80 on either side; one as wide as the box leaves 0, and the title is not drawn.
        if (right) {
            text.width = left - text.x;
        } else {
            const int32_t end = text.x + text.width;
            text.x = left + std::max(0, w);
            text.width = end - text.x;
        }
    }
    if (fTitle.empty())
        return;
    VGridFont font;
    GetEffectiveFont(font);
    VText title;
    GridUnitsToString(fTitle, title);
    // The design view shows the title as stored, while a running form shows the text its reference
    // stands for.
    if (view.IsDesignView())
        font.MergeStyleSheet();
    else
        VGridView::ResolveTextReference(title);
    // A negative colour means that none is set, so the view supplies it.
    if (font.textColor < 0)
        font.textColor = view.GetCellTextColor(painter, false, -1);
    // Headers settle an open alignment with a fixed 3, where cells go by the kind of their value.
    if (font.alignment == 0)
        font.alignment = 3;
    if (text.width > 0)
        font.DrawText(painter, title, 1, text, options);
}
