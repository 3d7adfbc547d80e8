/*
 * Turns the fields, groups, styles and options of a sample into positioned form objects. Sizes
 * come first: a field's type and style font give its entry size, and the factories then create
 * styled objects, mostly at the origin. The placing code moves them into lines on a page or into
 * list columns and links them into chains that are handed back to the caller. Placement is
 * resumable, since the item index passed by pointer tells where the next call has to go on. The
 * derived looks steer the result through virtual spacings, margins and decoration hooks, while the
 * naming counter, the left-over buttons and the free space beside the bar are kept in the
 * decorator between calls.
 */
#include "design/formwizard/FormDecorator.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ObjectPainting.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormChains.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VString.h"
#include "framework/core/VTextForms.h"
#include "framework/core/VValue.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int16_t kBooleanList = 145;
constexpr int16_t kPunctuationList = 104;
// Width a page field of open width starts with; PlaceFields may still squeeze it to fit the area.
constexpr int16_t kOpenFieldWidth = 250;
// Least width left to a field beside a long label, and least height at which a field of open
// height is still placed.
constexpr int16_t kLeastFieldSide = 50;

std::string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

std::string FieldName(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    uint8_t name[32] = {};
    FieldArrayFieldName(entry ? entry->fieldArray : nullptr, field, name);
    return PascalText(name);
}

std::string TableName(int16_t table)
{
    uint8_t name[256] = {};
    CodeTableName(table, name);
    return PascalText(name);
}

void SetObjectName(LayoutObject* o, const std::string& name)
{
    // One length byte and up to 31 characters; longer names are cut.
    uint8_t pascal[32] = {};
    SetPascal(pascal, name, 31);
    o->SetName(pascal);
}

int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }
int16_t Height(const TbRect& r) { return int16_t(r.bottom - r.top); }

void SetSize(LayoutObject* o, int16_t top, int16_t left, int16_t width, int16_t height)
{
    o->SetBounds(TbRect { top, left, int16_t(top + height), int16_t(left + width) });
}

} // namespace

int16_t WizardTextWidth(const std::string& text, int16_t font, int16_t size, int16_t face)
{
    VComputingPainter painter;
    objpaint::UseFont(painter, font, size, face);
    std::vector<char16_t> units(text.size() + 2);
    VStrInMem shown(units.data(), int32_t(text.size()), true);
    shown.AppendEncodedBytes(text.data(), int32_t(text.size()), kCharSetMac);
    // Adding 0.999 before the cast rounds a fraction up, so the last character is not clipped:
    // 41.2 becomes 42, while an exact 41 stays 41.
    return int16_t(painter.GetTextWidth(shown) + 0.999);
}

int16_t WizardLineHeight(int16_t font, int16_t size, int16_t face)
{
    VComputingPainter painter;
    objpaint::UseFont(painter, font, size, face);
    return int16_t(painter.GetFontAscent() + painter.GetFontDescent() + painter.GetFontLeading());
}

AFormDecorator::AFormDecorator(AFormSample* sample, bool preview) : fSample(sample), fPreview(preview) {}

AStyleSet* AFormDecorator::Styles() const
{
    // The set is loaded at the first request and kept in the sample, so later calls, also from
    // another decorator on the same sample, reuse it. The result can still be null, which is why
    // the callers test it before they apply a style or ask for a font.
    if (!fSample->Styles())
        fSample->SetStyles(LoadStyleSet(fSample->Setting(4)));
    return fSample->Styles();
}

int16_t AFormDecorator::LineHeight(int16_t style) const
{
    // Without a style set the measure falls back to a default StyleFont, so sizes can still be
    // computed.
    const StyleFont f = Styles() ? Styles()->FontOf(style) : StyleFont {};
    return WizardLineHeight(f.font, f.size, f.face);
}

int16_t AFormDecorator::TextWidth(const std::string& text, int16_t style) const
{
    const StyleFont f = Styles() ? Styles()->FontOf(style) : StyleFont {};
    return WizardTextWidth(text, f.font, f.size, f.face);
}

// ---- Naming and the factories

void AFormDecorator::NameNewObject(LayoutObject* object)
{
    if (!object)
        return;
    // The defaults are set before the name, and before the caller sets its own properties; calling
    // this on a finished object would run InitDefaults over them.
    object->InitDefaults();
    RenameObject(object);
}

void AFormDecorator::RenameObject(LayoutObject* object)
{
    if (!object)
        return;
    // The number is used up even when the kind turns out to have no default name, so numbers can
    // have gaps.
    ++fCounter;
    // One counter serves every kind: the shared namer numbers from the value given.
    const uint8_t classKind = uint8_t(object->GetClassKind());
    const int16_t item = DefaultNameItem(classKind);
    if (item == 0)
        return;
    ObjectNameCounters counters;
    // The namer gets the value before this increment: with fCounter now at 5 it starts from 4.
    // Class kinds above 20 share slot 20, which keeps the index inside the array.
    counters.counts[classKind <= 20 ? classKind : 20] = uint32_t(fCounter - 1);
    const uint8_t none[1] = { 0 };
    object->SetName(none);
    AssignDefaultObjectName(classKind, object, &counters, nullptr);
    // A variable is addressed by its variable name, so that name is kept equal to the object name
    // just assigned.
    if (auto* v = dynamic_cast<VarObject*>(object)) {
        uint8_t name[32] = {};
        v->GetName(name);
        v->SetVariableName(name);
    }
}

TextObject* AFormDecorator::MakeText(const std::string& text, int16_t style, int16_t width)
{
    auto* t = new (std::nothrow) TextObject(Editor());
    if (!t)
        return nullptr;
    NameNewObject(t);
    uint8_t pascal[256] = {};
    SetPascal(pascal, text, 255);
    t->SetTextFromString(pascal);
    // The style goes on before the measuring because it can change the font, and with it the
    // natural size.
    if (Styles())
        Styles()->ApplyToObject(t, style);
    int16_t w = 0, h = 0;
    t->GetNaturalSize(&w, &h);
    // A negative width asks for the natural one; the height is the measured one in both cases. The
    // text sits at the origin until the caller moves it.
    t->fBounds = TbRect { 0, 0, h, width >= 0 ? width : w };
    return t;
}

TextObject* AFormDecorator::MakeTextInRect(const std::string& text, int16_t style, const TbRect& rect)
{
    if (RectEmpty(rect))
        return nullptr;
    TextObject* t = MakeText(text, style, -1);
    if (t)
        FitTextInRect(t, rect);
    return t;
}

void AFormDecorator::FitTextInRect(TextObject* text, const TbRect& rect)
{
    int16_t w = 0, c = 0;
    text->GetNaturalSize(&w, &c);
    // A text too tall for the rectangle is tried at size 12 and then at 9, measured again each
    // time. If 9 is still too tall, the box is cut to the height of the rectangle. The width is
    // not tested, as the text simply takes the full width of the rectangle.
    if (Height(rect) < c) {
        text->fSize = 12;
        text->GetNaturalSize(&w, &c);
        if (Height(rect) < c) {
            text->fSize = 9;
            text->GetNaturalSize(&w, &c);
            if (Height(rect) < c)
                c = Height(rect);
        }
    }
    // Centres the text vertically and gives the odd unit to the lower half, so the height stays
    // exactly c. With a rectangle from 10 to 41 and c = 15, m is 25 and the text runs from 18 to
    // 33.
    const int16_t m = int16_t((rect.top + rect.bottom) / 2);
    text->fBounds = TbRect { int16_t(m - c / 2), rect.left, int16_t(m + c - c / 2), rect.right };
}

TextObject* AFormDecorator::MakeTitle(const TbRect& rect)
{
    // Null means no title: the option is off, the rectangle is empty or the object could not be
    // created. A form without a name shows the title of its table.
    if (!(Options() & kOptTitle))
        return nullptr;
    const std::string title = fSample->FormName().empty() ? fSample->GetTableTitle() : fSample->FormName();
    return MakeTextInRect(title, TitleStyle(), rect);
}

LayoutObject* AFormDecorator::MakeGroupBox(const TbRect& rect, const std::string& title)
{
    auto* box = new (std::nothrow) GroupBoxObj(Editor());
    if (!box)
        return nullptr;
    NameNewObject(box);
    uint8_t pascal[256] = {};
    SetPascal(pascal, title, 255);
    box->SetTextFromString(pascal);
    if (Styles())
        Styles()->ApplyToObject(box, GroupBoxStyle());
    box->fBounds = rect;
    return box;
}

TextObject* AFormDecorator::MakeLabel(int16_t table, int16_t field, int16_t width, int16_t style)
{
    std::string text;
    // The label then holds a reference instead of the name itself: field 5 of table 3 gives
    // "<?[3]5>", and without a positive table number "<?5>". Its length says nothing about the
    // text shown later, so the measuring functions work from the field name plus a reserve.
    if (Options() & kOptDynamicNames) {
        const int16_t number = fSample->RealTable(table);
        text = number > 0 ? "<?[" + std::to_string(number) + "]" + std::to_string(field) + ">"
                          : "<?" + std::to_string(field) + ">";
    } else {
        text = FieldName(fSample->RealTable(table), field);
    }
    if (Options() & kOptLabelColon)
        text += " : ";
    return MakeText(text, style, width);
}

EntrySizes AFormDecorator::GetEntrySize(int16_t table, int16_t field, bool listMode, int16_t style)
{
    EntrySizes s;
    uint8_t type = 0xFF;
    int16_t length = 0;
    fSample->FieldInfo(table, field, &type, nullptr, &length);
    const StyleFont f = Styles() ? Styles()->FontOf(style) : StyleFont {};
    const int16_t h = WizardLineHeight(f.font, f.size, f.face);
    // One sample character stands for the average width: a letter for types 0 and 2, a digit for
    // the others. The numeric sizes below are multiples of it.
    const int16_t W = WizardTextWidth(type == 0 || type == 2 ? "A" : "8", f.font, f.size, f.face);
    s.height = h;
    switch (type) {
    case kFieldAlpha:
        // In a list an alpha field of length 20 prefers 14 W, may shrink to 10 W and grow to 20 W.
        // On a page its width is the full length but at most 50 characters, so a length of 80
        // gives 50 W.
        s.preferred = int16_t(listMode ? W * (length * 7 / 10) : W * std::min<int16_t>(length, 50));
        if (listMode) {
            s.minimum = int16_t(std::min(W * length / 2, 10 * W));
            s.maximum = int16_t(W * length);
        }
        break;
    case kFieldRealValue:
    case kFieldInteger64:
        s.preferred = int16_t(9 * W), s.minimum = int16_t(6 * W), s.maximum = int16_t(15 * W);
        break;
    case kFieldTextValue:
        // In a list a text is one line high. On a page it is four lines high, and the preferred
        // width of 0 marks it as open, to be settled when the field is placed.
        if (listMode) {
            s.preferred = int16_t(30 * W), s.minimum = int16_t(15 * W), s.maximum = int16_t(80 * W);
        } else {
            s.height = int16_t(4 * h);
            s.preferred = 0;
        }
        break;
    case kFieldPicture:
        // A list picture is a fixed square of 50; on a page both sides are left open with 0.
        if (listMode) {
            s.height = 50, s.preferred = 50, s.minimum = 50, s.maximum = 50;
        } else {
            s.height = 0, s.preferred = 0;
        }
        break;
    case kFieldDateValue:
        // The width is measured on a formatted sample date, using the same format code 7 that
        // MakeField gives to date fields, plus 10 of slack. The three widths are equal, so a date
        // column is not stretched or squeezed.
        s.preferred = s.minimum = s.maximum =
            int16_t(WizardTextWidth(DateText(DateRecord { 28, 12, 2000 }, 7), f.font, f.size, f.face) + 10);
        break;
    case kFieldBooleanValue:
        // The line is at least 16 high, and a narrow column may go down to 16 wide. The preferred
        // width has room for the display format text plus 40.
        s.height = std::max<int16_t>(h, 16);
        s.preferred = int16_t(WizardTextWidth(ListItem(kBooleanList, 1), f.font, f.size, f.face) + 40);
        s.minimum = 16;
        break;
    case kFieldIntegerValue:
        s.preferred = int16_t(7 * W), s.minimum = int16_t(4 * W), s.maximum = int16_t(8 * W);
        break;
    case kFieldLongValue:
        s.preferred = int16_t(8 * W), s.minimum = int16_t(5 * W), s.maximum = int16_t(14 * W);
        break;
    case kFieldTimeValue:
        s.preferred = s.minimum = s.maximum = int16_t(WizardTextWidth(TimeText(0, 1), f.font, f.size, f.face) + 6);
        break;
    default:
        s.preferred = s.minimum = s.maximum = 20;
        break;
    }
    // Cases that leave minimum or maximum at 0 mean "as preferred". A preferred width of 0 passes
    // through unchanged, so open widths stay recognisable.
    if (s.minimum == 0)
        s.minimum = s.preferred;
    if (s.maximum == 0)
        s.maximum = s.preferred;
    return s;
}

int16_t AFormDecorator::GetEntryHeight(int16_t table, int16_t field, int16_t style)
{
    // Kinds 2 and 4 take the list sizes, so a text is one line high there and four lines high in
    // the other kinds.
    return GetEntrySize(table, field, Kind() == 2 || Kind() == 4, style).height;
}

FieldObject* AFormDecorator::MakeField(int16_t table, int16_t field, bool enterable, int16_t width, int16_t height,
                                       int16_t style)
{
    auto* o = new (std::nothrow) FieldObject(Editor());
    if (!o)
        return nullptr;
    // This has to come before the properties below, because it sets the object's defaults.
    NameNewObject(o);
    // Automatic colours until the style says otherwise (a style without a back colour
    // keeps the automatic one).
    o->fForeColor = -1;
    o->fBackColor = -2;
    const int16_t realTable = fSample->RealTable(table);
    o->fTableNumber = realTable;
    o->fFieldNumber = field;
    o->SetEnterableByte(enterable);
    // The type is preset to 0xFF so that the comparisons below have a defined value to work on.
    uint8_t type = 0xFF;
    fSample->FieldInfo(table, field, &type, nullptr, nullptr);
    // The scroll bar goes to text fields of kind 1 alone. Dates and Booleans get the display
    // format their widths were measured with in GetEntrySize.
    if (type == kFieldTextValue && Kind() == 1)
        o->fVerticalBar = 1;
    else if (type == kFieldDateValue)
        o->SetBuiltInFormatCode(7);
    else if (type == kFieldBooleanValue)
        o->SetDisplayFormat(ListItem(kBooleanList, 1));
    // This replaces the default name given above. A field of another table than the form's is
    // prefixed with that table's name, set between two punctuation strings, so that equal field
    // names from two tables stay apart.
    std::string name = FieldName(realTable, field);
    if (realTable != fSample->Table())
        name = ListItem(kPunctuationList, 2) + TableName(realTable) + ListItem(kPunctuationList, 3) + name;
    uint8_t pascal[64] = {};
    SetPascal(pascal, name, 63);
    // With an editor the name is also made unique on the form; without one it is set as it is, cut
    // to 31 characters.
    if (Editor())
        Editor()->MakeUniqueObjectName(pascal, o);
    else
        SetObjectName(o, name);
    if (height == -1)
        height = GetEntryHeight(table, field, style);
    o->fBounds = TbRect { 0, 0, height, width };
    // The style comes last so that its colours override the automatic ones set above.
    if (Styles())
        Styles()->ApplyToObject(o, style);
    return o;
}

FieldObject* AFormDecorator::MakeEntryField(int16_t table, int16_t field, bool listMode, bool enterable, int16_t style)
{
    const EntrySizes s = GetEntrySize(table, field, listMode, style);
    // A size of 0 is turned into kOpenSize here, the mark PlaceFields tests for when it decides
    // how much room the field really gets.
    return MakeField(table, field, enterable, s.preferred == 0 ? kOpenSize : s.preferred,
                     s.height == 0 ? kOpenSize : s.height, style);
}

LayoutObject* AFormDecorator::MakeRect(const TbRect& rect, int16_t appearance)
{
    auto* o = new (std::nothrow) RectObject(Editor());
    if (!o)
        return nullptr;
    NameNewObject(o);
    o->fBounds = rect;
    o->fDrawing.penWidth = o->fDrawing.penHeight = 1;
    o->fDrawing.foreColor = ObjectColorOfIndex(271, false);
    o->fDrawing.backColor = ObjectColorOfIndex(0, true);
    std::memset(o->fDrawing.fillPattern, 0xFF, 8);
    o->fDrawing.filled = 0;
    std::memset(o->fDrawing.penPattern, 0xFF, 8);
    // The plain one-unit frame is drawn for appearance 0 alone; with another appearance the
    // rectangle has neither fill nor frame of its own and relies on the appearance.
    o->fDrawing.framed = appearance == 0 ? 1 : 0;
    o->fAppearance = appearance;
    // The colours the form stores and draws are the object's own.
    o->fForeColor = o->fDrawing.foreColor;
    o->fBackColor = o->fDrawing.backColor;
    return o;
}

LayoutObject* AFormDecorator::MakeFrameRect(const TbRect& rect, int16_t color, bool whiteFrame)
{
    auto* o = new (std::nothrow) RectObject(Editor());
    if (!o)
        return nullptr;
    NameNewObject(o);
    o->fBounds = rect;
    o->fDrawing.penWidth = o->fDrawing.penHeight = 1;
    o->fDrawing.foreColor = ObjectColorOfIndex(color, false);
    o->fDrawing.backColor = ObjectColorOfIndex(1, true);
    std::memset(o->fDrawing.fillPattern, 0xFF, 8);
    o->fDrawing.filled = 1;
    // The rectangle is filled in both cases. With whiteFrame a frame is switched on whose pattern
    // has no bits set; without it the frame is off and just the fill shows.
    std::memset(o->fDrawing.penPattern, whiteFrame ? 0x00 : 0xFF, 8);
    o->fDrawing.framed = whiteFrame ? 1 : 0;
    // The colours the form stores and draws are the object's own.
    o->fForeColor = o->fDrawing.foreColor;
    o->fBackColor = o->fDrawing.backColor;
    return o;
}

LayoutObject* AFormDecorator::MakeLine(int16_t top, int16_t left, int16_t width, int16_t height, int16_t color)
{
    auto* o = new (std::nothrow) LineObject(Editor());
    if (!o)
        return nullptr;
    NameNewObject(o);
    // A width of 0 makes the line vertical and a height of 0 makes it horizontal, which is how the
    // list form draws its dividers.
    o->fBounds = TbRect { top, left, int16_t(top + height), int16_t(left + width) };
    o->fDrawing.penWidth = o->fDrawing.penHeight = 1;
    o->fDrawing.foreColor = ObjectColorOfIndex(color, false);
    o->fDrawing.backColor = ObjectColorOfIndex(0, true);
    std::memset(o->fDrawing.fillPattern, 0xFF, 8);
    o->fDrawing.filled = 0;
    std::memset(o->fDrawing.penPattern, 0xFF, 8);
    o->fDrawing.framed = 1;
    // The colours the form stores and draws are the object's own.
    o->fForeColor = o->fDrawing.foreColor;
    o->fBackColor = o->fDrawing.backColor;
    return o;
}

VarObject* AFormDecorator::MakeSeparator(TbRect rect, int32_t number, bool vertical)
{
    auto* o = new (std::nothrow) VarObject(Editor());
    if (!o)
        return nullptr;
    // NameNewObject is bypassed on purpose of the name: it is built below from a list string and
    // the caller's number, so separators take nothing from the shared counter and the caller has
    // to pass distinct numbers.
    o->InitDefaults();
    o->SetDataType(vertical ? 7 : 29, true);
    o->fOptionJ = vertical ? 16 : 0;
    o->fAppearance = vertical ? 0 : 4;
    o->fOptionK = 1;
    // A line without thickness would be an empty rectangle, so it is widened by one on both sides:
    // left = right = 100 becomes 99 to 101. The same is done for the height below.
    if (rect.right == rect.left) {
        rect.left = int16_t(rect.left - 1);
        rect.right = int16_t(rect.right + 1);
    }
    if (rect.bottom == rect.top) {
        rect.top = int16_t(rect.top - 1);
        rect.bottom = int16_t(rect.bottom + 1);
    }
    o->fBounds = rect;
    uint8_t name[32] = {};
    SetPascal(name, ListItem(kStringListCodeNames, 56) + std::to_string(number), 31);
    o->SetName(name);
    o->SetVariableName(name);
    o->SetScriptFlags(16);
    return o;
}

VarObject* AFormDecorator::MakeSpecialField(const TbRect& rect, int16_t action, bool rightAligned)
{
    if (RectEmpty(rect))
        return nullptr;
    auto* o = new (std::nothrow) VarObject(Editor());
    if (!o)
        return nullptr;
    o->InitDefaults();
    o->SetDataType(1, true);
    o->fForeColor = -1;
    o->fBackColor = -2;
    if (Styles())
        Styles()->ApplyToObject(o, ButtonStyle());
    o->fTransparent = 1;
    // A justification set by the style wins; right alignment is applied just where the style
    // leaves it at 0.
    if (o->fJustification == 0 && rightAligned)
        o->fJustification = 9;
    const StyleFont f = Styles() ? Styles()->FontOf(ButtonStyle()) : StyleFont {};
    // The width comes from a sample of what the action shows: three digits for 1001, a time for
    // 1003 and a date for the rest, among them the combined 1005.
    const std::string sample = action == 1001 ? "999" : (action == 1003 ? TimeText(0, 1) : DateText(DateRecord { 28, 12, 2000 }, 1));
    const int16_t w = std::min<int16_t>(int16_t(WizardTextWidth(sample, f.font, f.size, f.face) + 6), Width(rect));
    const int16_t h = WizardLineHeight(f.font, f.size, f.face);
    // When right aligned, the field ends at the right edge but does not start left of the
    // rectangle. A right edge of 200 and w = 26 give left = 174. The width was already limited to
    // that of the rectangle.
    const int16_t left = rightAligned ? std::max<int16_t>(rect.left, int16_t(rect.right - w)) : rect.left;
    const int16_t c = std::min(h, Height(rect));
    const int16_t m = int16_t((rect.top + rect.bottom) / 2);
    o->fBounds = TbRect { int16_t(m - c / 2), left, int16_t(m + c - c / 2), int16_t(left + w) };
    if (const ActionEntry* a = FindAction(action))
        ApplyAction(*a, o, fPreview);
    else
        NameNewObject(o);
    o->SetScriptFlags(98);
    return o;
}

VarObject* AFormDecorator::MakePageNumberField(const TbRect& rect, bool rightAligned)
{
    // Page numbers are made for kinds 3 and 4 only; other kinds get null even with the option on.
    if (!(Options() & kOptPageNumber) || (Kind() != 3 && Kind() != 4))
        return nullptr;
    return MakeSpecialField(rect, 1001, rightAligned);
}

VarObject* AFormDecorator::MakeDateTimeField(const TbRect& rect, bool rightAligned)
{
    const bool date = Options() & kOptDate, time = Options() & kOptTime;
    if (!date && !time)
        return nullptr;
    // Date and time together are one object with action 1005, not two objects side by side.
    return MakeSpecialField(rect, date && time ? 1005 : (date ? 1002 : 1003), rightAligned);
}

int16_t MeasureGroupLabels(AFormDecorator& look, int32_t group)
{
    AFormSample& sample = *look.Sample();
    int32_t count = 0;
    bool unnamed = false;
    std::string title;
    sample.GetGroupInfo(group, &count, &unnamed, &title);
    int16_t widest = 0;
    for (int32_t i = 0; i < count; ++i) {
        int16_t field = 0;
        bool related = false, enterable = false;
        const int16_t table = sample.GetGroupField(group, i, &field, &related, &enterable);
        int16_t fieldStyle = 0, labelStyle = 0;
        sample.GetStyles(table, field, &fieldStyle, &labelStyle);
        const std::string name = FieldName(sample.RealTable(table), field);
        int16_t width = look.TextWidth(name, labelStyle);
        if (sample.Options() & kOptDynamicNames) {
            const int32_t L = int32_t(name.size());
            // Reserve for dynamic names, counted in widths of "w": names of up to 4 characters are
            // filled up to 10, names of up to 26 get 5 more, and longer ones are filled up to 31.
            // So 3 characters add 7, 10 add 5 and 28 add 3. The colon is not included; PlaceFields
            // adds its own allowance.
            const int32_t n = L <= 4 ? 10 - L : (L <= 26 ? 5 : 31 - L);
            width = int16_t(width + look.TextWidth("w", labelStyle) * n);
        }
        widest = std::max(widest, width);
    }
    return widest;
}

// ---- Base operations

LayoutObject* AFormDecorator::MakeSubform(const TbRect& rect, bool* nothingMade)
{
    return fSample->BuildSubform(*this, rect, nothingMade);
}

void AFormDecorator::BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain)
{
    *fieldArea = page;
    *chain = nullptr;
}

int16_t AFormDecorator::GetColumnsSpacing(int32_t n) const
{
    const ColumnSpacing s = GetColumnSpacing();
    // Room the columns need besides their own widths: the gaps between them and a margin at both
    // ends. Three columns with gap 4 and margin 5 need 2 * 4 + 2 * 5 = 18.
    return n <= 1 ? int16_t(2 * s.margin) : int16_t((n - 1) * s.gap + 2 * s.margin);
}

void AFormDecorator::GetColumnWidths(int32_t group, int32_t item, int16_t* preferred, int16_t* minimum, int16_t* maximum)
{
    // A negative item stands for no field of the group, so nothing is looked up and fixed widths
    // are returned.
    if (item < 0) {
        *preferred = 150, *minimum = 80, *maximum = 200;
        return;
    }
    int16_t field = 0;
    bool related = false, enterable = false;
    const int16_t table = fSample->GetGroupField(group, item, &field, &related, &enterable);
    int16_t fieldStyle = 0, labelStyle = 0;
    fSample->GetStyles(table, field, &fieldStyle, &labelStyle);
    const EntrySizes s = GetEntrySize(table, field, true, fieldStyle);
    *preferred = s.preferred, *minimum = s.minimum, *maximum = s.maximum;
    if (LabelsShown()) {
        const std::string name = FieldName(fSample->RealTable(table), field);
        int16_t label = TextWidth(name, labelStyle);
        if (Options() & kOptDynamicNames) {
            const int32_t L = int32_t(name.size());
            label = int16_t(label + TextWidth("w", labelStyle) * (L > 26 ? 31 - L : 5));
        }
        // With labels shown, all three widths are raised to the label's width plus 5, so a column
        // cannot be squeezed narrower than its heading. A field with minimum 40 under a label of
        // 70 gets a minimum of 75.
        label = int16_t(label + 5);
        *preferred = std::max(*preferred, label);
        *minimum = std::max(*minimum, label);
        *maximum = std::max(*maximum, label);
    }
}

bool AFormDecorator::MakeColumnField(const TbRect& column, int32_t group, int32_t* item, LayoutObject** field,
                                     LayoutObject** label)
{
    int16_t number = 0;
    bool related = false, enterable = false;
    const int16_t table = fSample->GetGroupField(group, *item, &number, &related, &enterable);
    int16_t fieldStyle = 0, labelStyle = 0;
    fSample->GetStyles(table, number, &fieldStyle, &labelStyle);
    *label = LabelsShown() ? MakeLabel(table, number, Width(column), labelStyle) : nullptr;
    *field = MakeField(table, number, enterable, Width(column), -1, fieldStyle);
    // The index moves on whether or not the objects could be made, so a failure cannot stall the
    // caller's loop. The result is true once the last item of the group has been used up, which
    // tells LayOutColumns to change to the next group.
    ++*item;
    int32_t count = 0;
    bool unnamed = false;
    std::string name;
    fSample->GetGroupInfo(group, &count, &unnamed, &name);
    return *item >= count;
}

int16_t AFormDecorator::GetButtonBarExtent() const
{
    Handle record = nullptr;
    AButtonFamily* family = fSample->GetButtonFamily(&record);
    // The size is tested before the count is read at byte 4, since a shorter record has no
    // complete head.
    if (!family || !record || TbHandleGetSize(record) < kButtonRecordHead)
        return 0;
    const int16_t count = Read16(reinterpret_cast<const uint8_t*>(*record) + 4);
    // Each button takes its size plus 40, and the whole bar 30 more: three buttons of size 32 need
    // 72 * 3 + 30 = 246.
    return int16_t((family->ButtonSize() + 40) * count + 30);
}

void AFormDecorator::GetFormSizeAdjustment(int16_t* first, int16_t* second) const
{
    switch (Kind()) {
    case 1: *first = -20, *second = -20; break;
    case 2: *first = -10, *second = -16; break;
    default: *first = 0, *second = 0; break;
    }
}

// ---- Page placement

bool AFormDecorator::PlaceFields(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                                 LayoutObject** decoration)
{
    *chain = nullptr;
    if (decoration)
        *decoration = nullptr;
    const uint16_t o = Options();
    const bool shown = LabelsShown();
    const bool front = (o & kOptLabelFront) != 0;
    const bool onePer = (o & kOptOnePerLine) != 0;
    int32_t count = 0;
    bool unnamed = false;
    std::string title;
    fSample->GetGroupInfo(group, &count, &unnamed, &title);

    // With -1 MakeLabel uses the natural width of each label. One field per line needs a common
    // width instead, that of the widest label plus 15 for the colon, so that the fields line up.
    int16_t labelWidth = -1;
    if (onePer && shown)
        labelWidth = int16_t(MeasureGroupLabels(*this, group) + ((o & kOptLabelColon) ? 15 : 0));

    const FieldSpacing sp = GetFieldSpacing();
    const TbRect R { int16_t(rect.top + sp.vInset), int16_t(rect.left + sp.hInset), int16_t(rect.bottom - sp.vInset),
                     int16_t(rect.right - sp.hInset) };
    // x and y are where the next item goes; n is the top of the next line, pushed down by the
    // tallest item of the current one.
    int16_t x = R.left, y = R.top, n = R.top;
    LayoutObject* labels = nullptr;
    LayoutObject* lastLabel = nullptr;
    LayoutObject* fields = nullptr;
    LayoutObject* lastField = nullptr;
    bool placed = false;
    int32_t next = *item;
    for (int32_t i = *item; i < count; ++i) {
        // Reset for each field, so after the loop it tells whether the last field tried was
        // placed, not whether some field was.
        placed = false;
        int16_t field = 0;
        bool related = false, enterable = false;
        const int16_t table = fSample->GetGroupField(group, i, &field, &related, &enterable);
        int16_t fieldStyle = 0, labelStyle = 0;
        fSample->GetStyles(table, field, &fieldStyle, &labelStyle);
        TextObject* label = shown ? MakeLabel(table, field, labelWidth, labelStyle) : nullptr;
        FieldObject* f = MakeEntryField(table, field, false, enterable, fieldStyle);
        if (!f || (shown && !label)) {
            delete label;
            delete f;
            break;
        }
        int16_t lw = label ? Width(label->fBounds) : int16_t(0);
        int16_t lh = label ? Height(label->fBounds) : int16_t(0);
        int16_t fw = Width(f->fBounds), fh = Height(f->fBounds);
        bool wrapped = false;
        // The first attempt uses the current line. If the item overflows there, the second one
        // repeats the test at the start of a new line, and only an item too wide for a whole line
        // is squeezed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A field of open width wants a line of its own, so it starts a new one unless x is
            // already at the left edge.
            if ((fw >= kOpenSize && x != R.left) || onePer || wrapped) {
                x = R.left;
                y = n;
            }
            if (fw >= kOpenSize)
                fw = kOpenFieldWidth;
            // A label in front adds its width and the gap to the field's; a label above shares the
            // width, so the wider of the two counts.
            const int16_t need = front ? int16_t(lw + sp.labelGap + fw) : std::max(lw, fw);
            if (x + need <= R.right)
                break;
            if (!onePer && x != R.left && !wrapped) {
                wrapped = true;
                continue;
            }
            if (front) {
                const int16_t over = int16_t(need - Width(R));
                // The field gives way first, and the label only when the field would end at 50 or
                // less. In a width of 300 with gap 5, a label of 100 and a field of 250 are 55
                // over, so the field becomes 195. A label of 280 with a field of 60 is 45 over:
                // the field gets 50 and the label 280 + 60 - 45 - 50 = 245, which fills the line
                // exactly.
                if (fw - over > kLeastFieldSide) {
                    fw = int16_t(fw - over);
                } else {
                    lw = int16_t(lw + fw - over - kLeastFieldSide);
                    fw = kLeastFieldSide;
                }
            } else {
                lw = std::min(lw, Width(R));
                fw = std::min(fw, Width(R));
            }
            break;
        }
        // Height taken above the field by its label; 0 when the label stands in front or is
        // hidden.
        const int16_t d = shown && !front ? int16_t(lh + sp.labelGap) : int16_t(0);
        bool fits = true;
        if (fh >= kOpenSize) {
            // A field of open height is made square. If that runs past the bottom it takes what is
            // left on the page, and it counts as not fitting when less than 50 remains.
            fh = fw;
            if (y + d + fh > R.bottom) {
                fh = int16_t(R.bottom - d - y - sp.lineGap);
                fits = fh >= kLeastFieldSide;
            }
        } else if (y + d + fh > R.bottom) {
            fits = false;
        }
        // The first field that does not fit ends the run, even if a later and smaller one would,
        // so the order of the fields is kept.
        if (!fits) {
            delete label;
            delete f;
            break;
        }
        // Look 11 with one field a line arranges label and field around the middle of the area
        // instead of from x.
        if (GetLookNumber() == 11 && onePer) {
            PlaceLabelAndField(label, f, y, lw, fw, lh, fh, sp.labelGap, shown, R);
        } else if (shown) {
            SetSize(label, y, x, lw, lh);
            const int16_t left = front ? int16_t(label->fBounds.right + sp.labelGap) : x;
            const int16_t top = front ? y : int16_t(label->fBounds.bottom + sp.labelGap);
            SetSize(f, top, left, fw, fh);
        } else {
            SetSize(f, y, x, fw, fh);
        }
        // Labels and fields grow as two separate chains, because the decoration hook wants them
        // apart.
        if (label) {
            if (!labels)
                labels = label;
            ChainAppend(label, &lastLabel);
        }
        fields = fields ? fields : f;
        ChainAppend(f, &lastField);
        int16_t bottom = f->fBounds.bottom, right = f->fBounds.right;
        if (label) {
            bottom = std::max(bottom, label->fBounds.bottom);
            right = std::max(right, label->fBounds.right);
        }
        // Taking the maximum keeps the next line below the tallest field of this one, not just
        // below the last.
        n = std::max<int16_t>(n, int16_t(bottom + sp.lineGap));
        if (!onePer)
            x = int16_t(right + sp.fieldGap);
        placed = true;
        next = i + 1;
    }
    // An unnamed group may be split: what fitted is kept, `*item` points to the first field left,
    // and the result is false if the run broke off. A titled group is placed to its end or not at
    // all; on a break its objects are destroyed and `*item` stays, so the caller can start it
    // again elsewhere.
    if (placed || unnamed) {
        // The decoration has to be built before the join, after which walking the labels would run
        // on into the fields.
        if (decoration)
            *decoration = DecorateFieldBlock(rect, labels, fields);
        *chain = ChainJoin(labels, fields);
        *item = next;
    } else {
        ChainDelete(ChainJoin(labels, fields), true);
    }
    return placed;
}

bool AFormDecorator::PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                                LayoutObject** decoration)
{
    int32_t count = 0;
    bool unnamed = false;
    std::string title;
    fSample->GetGroupInfo(group, &count, &unnamed, &title);
    if (unnamed)
        return PlaceFields(rect, group, item, chain, decoration);
    const GroupBoxMargins m = GetGroupBoxMargins();
    // The fields are placed inside the margins, so the box drawn around them afterwards still lies
    // within the given rectangle.
    const TbRect inner { int16_t(rect.top + m.top), int16_t(rect.left + m.left), int16_t(rect.bottom - m.bottom),
                         int16_t(rect.right - m.right) };
    const bool ok = PlaceFields(inner, group, item, chain, decoration);
    if (ok && *chain) {
        TbRect b {};
        ChainBounds(*chain, &b, true);
        // The box is sized from the objects really placed plus the margins, so a short group gets
        // a small box and not the whole area. It goes to the head of the chain, before the fields
        // it surrounds. If it cannot be made, the fields stay without it.
        const TbRect boxRect { int16_t(b.top - m.top), int16_t(b.left - m.left), int16_t(b.bottom + m.bottom),
                               int16_t(b.right + m.right) };
        if (LayoutObject* box = MakeGroupBox(boxRect, title.substr(0, 31)))
            *chain = ChainJoin(box, *chain);
    }
    return ok;
}

void AFormDecorator::PlaceLabelAndField(LayoutObject* label, LayoutObject* field, int16_t top, int16_t labelWidth,
                                        int16_t fieldWidth, int16_t labelHeight, int16_t fieldHeight, int16_t labelGap,
                                        bool labelsShown, const TbRect& rect)
{
    // The vertical axis in the middle of the area, which the positions below are measured from.
    const int16_t c = int16_t(rect.left + Width(rect) / 2);
    const bool front = (Options() & kOptLabelFront) != 0;
    auto setJust = [](LayoutObject* o, int16_t j) {
        if (auto* t = dynamic_cast<TextObject*>(o))
            t->fJustification = j;
        else if (auto* e = dynamic_cast<EditableObject*>(o))
            e->fJustification = j;
    };
    // Trims left, right and bottom to the area; the top is the caller's and stays. SetBounds is
    // called only when something changed.
    auto clip = [&rect](LayoutObject* o) {
        TbRect b = o->fBounds;
        b.left = std::max(b.left, rect.left);
        b.right = std::min(b.right, rect.right);
        b.bottom = std::min(b.bottom, rect.bottom);
        if (std::memcmp(&b, &o->fBounds, sizeof b) != 0)
            o->SetBounds(b);
    };
    if (!labelsShown || !label) {
        SetSize(field, top, int16_t(c - fieldWidth / 2), fieldWidth, fieldHeight);
        setJust(field, 11);
    } else if (front) {
        // The label ends left of the axis and the field starts right of it, with an odd gap split
        // so that nothing is lost: a gap of 5 gives 2 on the left and 3 on the right.
        // Justification 9, the one used for right-aligned special fields, brings the label's text
        // up to the axis.
        SetSize(label, top, int16_t(c - labelGap / 2 - labelWidth), labelWidth, labelHeight);
        SetSize(field, top, int16_t(c + (labelGap + 1) / 2), fieldWidth, fieldHeight);
        setJust(label, 9);
        setJust(field, 8);
    } else {
        SetSize(label, top, int16_t(c - labelWidth / 2), labelWidth, labelHeight);
        SetSize(field, int16_t(label->fBounds.bottom + labelGap), int16_t(c - fieldWidth / 2), fieldWidth, fieldHeight);
        setJust(label, 11);
        setJust(field, 11);
    }
    if (label)
        clip(label);
    clip(field);
    fLabelColumn = true;
}

bool AFormDecorator::GetButtonPosition(int16_t* position) const
{
    Handle record = nullptr;
    // Kinds other than 1 and 2 have no button bar, so the family is not even asked for. The record
    // must hold a whole head and a count of at least 1, otherwise the result is false and
    // `*position` keeps its value.
    AButtonFamily* family = (Kind() == 1 || Kind() == 2) ? fSample->GetButtonFamily(&record) : nullptr;
    if (!family || !record || TbHandleGetSize(record) < kButtonRecordHead ||
        Read16(reinterpret_cast<const uint8_t*>(*record) + 4) < 1)
        return false;
    *position = Read16(reinterpret_cast<const uint8_t*>(*record) + 2);
    return true;
}

LayoutObject* AFormDecorator::BuildButtonBar(const TbRect& rect, bool fit, int16_t* position)
{
    if (!GetButtonPosition(position))
        return nullptr;
    Handle record = nullptr;
    AButtonFamily* family = fSample->GetButtonFamily(&record);
    int32_t options = 0;
    if (fit)
        options |= kBarAlign;
    if (fPreview)
        options |= kBarPreview;
    if (!fSeveralPages)
        options |= kBarSkipPages;
    // Building also sets fButtonsLeftOver, which the measuring after it reads, so the two steps
    // cannot change places.
    LayoutObject* chain = BuildButtons(*family, Editor(), record, rect, true, Kind() != 2, options, &fButtonsLeftOver);
    if (fit)
        MeasureSpaceBesideButtons(rect, chain, *position);
    return chain;
}

void AFormDecorator::MeasureSpaceBesideButtons(const TbRect& rect, LayoutObject* chain, int16_t position)
{
    // Both spaces are cleared first, so a position outside 1 to 12 reports no room at all.
    fSpaceH = fSpaceV = 0;
    if (position < 1 || position > 12)
        return;
    TbRect b {};
    ChainBounds(chain, &b, false);
    if (IsVerticalBar(position)) {
        // 32767 stands for no limit across the bar; along it the free room is what the buttons
        // leave over, or 0 when some of them found no place. A horizontal bar 400 wide whose
        // buttons take 260 gives fSpaceH = 140.
        fSpaceH = 32767;
        fSpaceV = fButtonsLeftOver > 0 ? int16_t(0) : int16_t(Height(rect) - Height(b));
    } else {
        fSpaceV = 32767;
        fSpaceH = fButtonsLeftOver > 0 ? int16_t(0) : int16_t(Width(rect) - Width(b));
    }
}

void AFormDecorator::FitButtonBar(LayoutObject** chain, const TbRect& strip)
{
    TbRect b {};
    ChainBounds(*chain, &b, false);
    int16_t position = 0;
    GetButtonPosition(&position);
    // If the finished bar has room in the strip, it is just moved into place and the free space
    // measured again. Only the size is compared, as aligning changes the position anyway.
    if (*chain && Width(b) <= Width(strip) && Height(b) <= Height(strip)) {
        AlignChainByPosition(*chain, strip, position);
        MeasureSpaceBesideButtons(strip, *chain, position);
        return;
    }
    // Too large or not there yet: the old buttons go together with their object methods, and a new
    // bar is built to the strip. With a null chain the deletion does nothing.
    ChainDelete(*chain, true);
    *chain = BuildButtonBar(strip, true, &position);
}

// ---- List forms

LayoutObject* AFormDecorator::BuildListForm(const std::vector<int16_t>& widths)
{
    // x is the left edge of the next column, h the bottom of the heading band and b the lowest
    // field edge so far; 20 holds for the last two when nothing is made.
    int16_t x = 5, h = 20, b = 20;
    size_t column = 0;
    LayoutObject* result = nullptr;
    LayoutObject* last = nullptr;
    LayoutObject* fields = nullptr;
    LayoutObject* lastField = nullptr;
    std::vector<int16_t> separators;
    const AFieldGroupArray* groups = fSample->FieldGroups();
    for (size_t g = 0; groups && g < groups->size(); ++g) {
        const AFieldGroup& group = *(*groups)[g];
        // Only unnamed groups with fields become columns; titled ones are passed over here.
        if (group.Count() == 0 || !group.Unnamed())
            continue;
        for (int32_t i = 0; i < group.Count() && column < widths.size(); ++i) {
            int16_t field = 0;
            bool related = false, enterable = false;
            const int16_t table = fSample->GetGroupField(int32_t(g), i, &field, &related, &enterable);
            int16_t fieldStyle = 0, labelStyle = 0;
            fSample->GetStyles(table, field, &fieldStyle, &labelStyle);
            const int16_t w = widths[column];
            if (TextObject* label = MakeLabel(table, field, w, labelStyle)) {
                if (!result)
                    result = label;
                ChainAppend(label, &last);
                label->Offset(x, 5);
                h = int16_t(label->fBounds.bottom + 5);
            }
            // Fields are created enterable here, whatever the group says, and with height -1,
            // which lets MakeField work out the height.
            if (FieldObject* f = MakeField(table, field, true, w, -1, fieldStyle)) {
                if (!fields)
                    fields = f;
                ChainAppend(f, &lastField);
                f->Offset(x, int16_t(h + 5));
                b = std::max(b, f->fBounds.bottom);
            }
            // The divider stands 4 after the column and the next column 5 after the divider: x = 5
            // with a width of 80 gives a divider at 89 and the next column at 94.
            x = int16_t(x + w + 4);
            separators.push_back(x);
            x = int16_t(x + 5);
            ++column;
        }
    }
    b = int16_t(b + 5);
    // The vertical lines wait until the loop is over because their length b depends on the tallest
    // field.
    for (int16_t s : separators)
        if (LayoutObject* line = MakeLine(0, s, 0, b, 271)) {
            if (!result)
                result = line;
            ChainAppend(line, &last);
        }
    if (!separators.empty()) {
        const int16_t X = separators.back();
        // One line closes the heading band and one the record, both ending at the last divider.
        for (int16_t y : { int16_t(h - 2), b })
            if (LayoutObject* line = MakeLine(y, 0, X, 0, 271)) {
                if (!result)
                    result = line;
                ChainAppend(line, &last);
            }
    }
    // The fields come after labels and lines in the chain.
    result = ChainJoin(result, fields);
    // The markers follow the layout just measured: the end of the heading, the end of the record,
    // and two more 4 and 14 below it.
    fSample->SetMarkers(h, b, int16_t(b + 4), int16_t(b + 14));
    return result;
}

void AFormDecorator::LayOutColumns(const std::vector<int16_t>& widths, std::vector<int16_t>* separators, int16_t* x,
                                   LayoutObject** fields, LayoutObject** labels)
{
    const ColumnSpacing spacing = GetColumnSpacing();
    *fields = *labels = nullptr;
    LayoutObject* lastField = nullptr;
    LayoutObject* lastLabel = nullptr;
    // Previews skip the column names, so the strings are not looked up for them.
    const std::string columnPrefix = fPreview ? std::string() : ListItem(kStringListCodeNames, 57);
    const std::string fieldPrefix = fPreview ? std::string() : ListItem(kStringListObjectNames, 33);
    const std::string textPrefix = fPreview ? std::string() : ListItem(kStringListObjectNames, 35);
    int32_t group = -1;
    int32_t item = 0;
    // Starting from -1 lets NextGroup deliver the first group; the loop then ends when either the
    // widths or the groups run out.
    bool more = fSample->NextGroup(&group);
    for (size_t i = 0; i < widths.size() && more; ++i) {
        const int16_t w = widths[i];
        LayoutObject* field = nullptr;
        LayoutObject* label = nullptr;
        // Only the width of this rectangle matters. The objects come back at the origin and are
        // shifted to `*x` below, where their vertical position is left for the caller.
        const bool finished = MakeColumnField(TbRect { 0, 0, 50, w }, group, &item, &field, &label);
        if (field) {
            if (!fPreview) {
                // Columns are numbered from 1 in the names, so the field and the label of one
                // column carry the same number and differ in the ending.
                SetObjectName(field, columnPrefix + std::to_string(i + 1) + "_" + fieldPrefix);
                if (label)
                    SetObjectName(label, columnPrefix + std::to_string(i + 1) + "_" + textPrefix);
            }
            if (label) {
                ChainOffset(label, *x, 0);
                if (!*labels)
                    *labels = label;
                ChainAppend(label, &lastLabel);
            }
            ChainOffset(field, *x, 0);
            if (!*fields)
                *fields = field;
            ChainAppend(field, &lastField);
        }
        *x = int16_t(*x + w);
        // The separator position is the right edge of the column, before the gap: x = 10, width 80
        // and gap 5 give a separator at 90 and the next column at 95. After the last column `*x`
        // therefore includes one gap too many for use as the right edge; the last separator has
        // that value.
        separators->push_back(*x);
        *x = int16_t(*x + spacing.gap);
        // The item index belongs to one group and has to start at 0 again before the next one is
        // read.
        if (finished) {
            item = 0;
            more = fSample->NextGroup(&group);
        }
    }
}
