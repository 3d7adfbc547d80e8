/*
 * Prints a table's selection as a grid of labels and draws the same label elements for the
 * editor's preview. PrintLabelsWith drives a run: it checks the grid, opens printing, shows the
 * dialogs, fits the row height and then walks the records, while LabelPlacer decides the slot and
 * page of each label. PlanLabels steps the same placer without printing, so plan and run share one
 * placement rule. DrawLabelElement serves paper and preview alike, taking field text from
 * LabelFieldLineText and picture fields from DrawPictureField. The latest outcome stays in
 * gOutcome, which a new run resets before anything else.
 */
#include "data/print/LabelPrinting.h"

#include "data/print/FormPrinting.h"
#include "data/print/LabelCommand.h"
#include "data/print/LabelEditor.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"

#include "app/services/MenuBarServices.h"
#include "language/runtime/RuntimeErrors.h"
#include "support/dialogs/AlertDialogs.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/MethodListDialog.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int16_t kCornerSize = 16;
constexpr int16_t kLabelStrings = 1301;
constexpr int16_t kFieldSeparatorItem = 5;
constexpr int16_t kGridErrorItem = 6;
constexpr int16_t kPrintErrorMessage = 45;

// LastLabelPrintOutcome hands out a reference to this, so a caller that keeps the reference sees
// it change with the next run; PrintLabelsWith returns a copy.
LabelPrintOutcome gOutcome;

// Bounds a 32-bit coordinate before narrowing it: 40000 becomes 32767, where a bare cast would
// wrap to -25536 and throw the shape to the other side of the page.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }

std::string ToText(const VString& s)
{
    // The eight spare bytes keep the buffer non-empty for an empty text, so data() can be read as
    // a C string. The result ends at the first zero byte.
    std::vector<char> buffer(size_t(s.GetLength()) * 4 + 8, 0);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetMac);
    return std::string(buffer.data());
}

std::string FieldSeparator()
{
    Str255 item = {};
    GetIndexedString(item, kLabelStrings, kFieldSeparatorItem);
    // item[0] is the Pascal string's length byte. An empty item gives one space, so that
    // neighbouring field values do not run together.
    return item[0] ? std::string(reinterpret_cast<const char*>(item + 1), item[0]) : std::string(" ");
}

// Looks up one half of a colour pair, with 0 standing in for the other half. A back code also ends
// up as the port's foreground colour, because fills are painted as patterns in that colour.
void SetColour(int16_t code, bool back)
{
    int32_t fore = 0, backColour = 0;
    ColorPairByIndex(back ? int16_t(0) : code, back ? code : int16_t(0), &fore, &backColour);
    RGBColor c {};
    LongToRGB(back ? backColour : fore, &c);
    TbForeColorSet(c);
}

// A picture's frame: the four big-endian words after its size word.
TbRect PictureFrame(const std::vector<uint8_t>& p)
{
    // Ten bytes are the size word and four coordinates; shorter data gives an empty rectangle. As
    // an example, words of 0, 0, 100 and 200 after the size word give top 0, left 0, bottom 100
    // and right 200.
    if (p.size() < 10)
        return TbRect {};
    auto w = [&p](size_t at) { return int16_t(uint16_t(p[at] << 8 | p[at + 1])); };
    return TbRect { w(2), w(4), w(6), w(8) };
}

TbPattern PatternOf(const std::array<uint8_t, 8>& bytes)
{
    TbPattern p {};
    std::memcpy(p.rows, bytes.data(), 8);
    return p;
}

// The element's lines of text, each in the rectangle with the font and justification.
void DrawTextLines(const std::string& text, const TbRect& r, const LabelElement& e, int16_t size)
{
    int16_t font = e.fontNumber;
    // A font name that the system knows wins over the stored number; the number is kept when the
    // name is empty or the lookup leaves 0.
    if (!e.fontName.empty()) {
        // Builds a Pascal string: the length byte first, cut to 255, then that many bytes without
        // a terminator.
        Str255 name = { uint8_t(std::min<size_t>(e.fontName.size(), 255)) };
        std::memcpy(name + 1, e.fontName.data(), name[0]);
        int16_t number = 0;
        TbFontGetNumberByName(name, &number);
        if (number > 0)
            font = number;
    }
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(e.textStyle);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // At least 1, so that y moves down with each line even if the font reports no height.
    const int32_t lineHeight = std::max<int32_t>(1, info.ascent + info.descent + info.leading);
    // The pen sits on the baseline, so the first line starts one ascent below the top. With top 20
    // and ascent 9, the first baseline is at 29.
    int32_t y = r.top + info.ascent;
    size_t start = 0;
    // A line is drawn while its top lies above the rectangle's bottom, so the last one may stick
    // out; the caller's clip cuts it. The <= lets an empty text or a text after a final return
    // count as one empty line.
    while (start <= text.size() && y - info.ascent < r.bottom) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Keeps the byte count inside the 16-bit range that measuring and drawing take; the rest
        // of a longer line is not drawn.
        const int16_t count = int16_t(std::min<size_t>(line.size(), 32000));
        const int16_t width = count ? TbTextMeasureBytes(line.data(), 0, count) : 0;
        int32_t x = r.left;
        if (e.justification == 1)
            x = r.left + (r.right - r.left - width) / 2;
        else if (e.justification == -1)
            x = r.right - width;
        TbPenSetLocation(Clamp16(x), Clamp16(y));
        if (count)
            TbTextDrawBytes(line.data(), 0, count);
        y += lineHeight;
        start = end + 1;
    }
}

// A field line whose first field is a picture: the current record's picture at its
// own size from the element's corner, cut to the element. False for other fields.
bool DrawPictureField(const LabelElement& e, const TbRect& r)
{
    if (e.fields.empty() || !gEngine)
        return false;
    // The sign of a stored field number marks a line break, not another field, so it is dropped
    // before the lookup.
    const int16_t table = e.fields[0].first, field = int16_t(std::abs(e.fields[0].second));
    if (table <= 0 || field <= 0 || gEngine->GetFieldType(table, field, false) != kFieldPicture)
        return false;
    std::unique_ptr<VValue> value(gEngine->GetFieldValue(table, field, false));
    std::unique_ptr<VPictData> pict;
    // The field's value can arrive as image data or as a plain picture value; either is wrapped in
    // a picture that this function owns, and any other class leaves pict empty.
    if (const auto* image = dynamic_cast<const VImageData*>(value.get()))
        pict = std::make_unique<VPictData>(*image);
    else if (const auto* plain = dynamic_cast<const VPictureValue*>(value.get());
             plain && plain->GetData() && plain->GetDataLength() > 0)
        pict = std::make_unique<VPictData>(*plain->GetData(), plain->GetDataLength());
    // A picture field without a picture still answers true, so that the caller draws nothing
    // instead of going on to text.
    if (!pict || !pict->GetHandle())
        return true;
    // The size comes from the picture, not the element: 200 by 100 placed at left 50, top 20
    // reaches right 250 and bottom 120. The clip below cuts what passes the element's edge.
    const TbRect dest { r.top, r.left, Clamp16(r.top + pict->GetHeight()), Clamp16(r.left + pict->GetWidth()) };
    TbScopedRegion before;
    TbClipGetRegion(before);
    TbScopedRegion inside;
    TbRegionSetRect(inside, r);
    // Intersecting with the earlier clip keeps the label's own clip in force; setting the
    // element's rectangle alone would let a crossing element draw into the next label.
    TbRegionIntersect(inside, before, inside);
    TbClipSetRegion(inside);
    TbPictureDraw(pict->GetHandle(), dest);
    TbClipSetRegion(before);
    return true;
}

} // namespace

// ---- placement

LabelSlot FirstLabelSlot(const LabelLayout& l)
{
    // Turns the one-based start position into a slot; below 2 it is the first slot, beyond the
    // grid the last one. With 3 rows, 2 columns and position 5, fill order 1 (down first) gives
    // column 4 / 3 + 1 = 2 and row 5 - 3 = 2. Across first gives row 4 / 2 + 1 = 3 and column 5 -
    // 4 = 1.
    LabelSlot s;
    const int16_t rows = std::max<int16_t>(l.rows, 1), columns = std::max<int16_t>(l.columns, 1);
    const int16_t start = std::min<int16_t>(l.startPosition, int16_t(rows * columns));
    if (start < 2)
        return s;
    if (l.fillOrder == 1) {
        s.column = int16_t((start - 1) / rows + 1);
        s.row = int16_t(start - rows * (s.column - 1));
    } else {
        s.row = int16_t((start - 1) / columns + 1);
        s.column = int16_t(start - columns * (s.row - 1));
    }
    return s;
}

bool AdvanceLabelSlot(const LabelLayout& l, LabelSlot& s)
{
    // Rows and columns below 1 count as 1, so stepping still works for a grid that PrintLabelsWith
    // would refuse.
    const int16_t rows = std::max<int16_t>(l.rows, 1), columns = std::max<int16_t>(l.columns, 1);
    // Down first: with 3 rows and 2 columns, column 1 row 3 goes to column 2 row 1 on the same
    // page, and column 2 row 3 wraps to column 1 row 1 and answers true.
    if (l.fillOrder == 1) {
        if (++s.row <= rows)
            return false;
        s.row = 1;
        if (++s.column <= columns)
            return false;
        s.column = 1;
        return true;
    }
    // Across first: the column moves fastest, and the page is full when the row passes the last
    // one.
    if (++s.column <= columns)
        return false;
    s.column = 1;
    if (++s.row <= rows)
        return false;
    s.row = 1;
    return true;
}

namespace {

// The stepping one run shares with its plan: a page is begun only when a label comes
// to it.
struct LabelPlacer {
    // Held by reference, so the layout must outlive the placer, and a change to its grid during a
    // run would change the stepping.
    const LabelLayout& layout;
    int32_t lastPage;
    // The start position shapes the first page alone, since a wrap puts the slot back at column 1,
    // row 1.
    LabelSlot slot;
    int32_t page = 1;
    // Set when a page fills and taken up by the next label. Four labels in a grid of four
    // therefore use one page, with no empty second page.
    bool pagePending = false;

    LabelPlacer(const LabelLayout& l, int32_t last) : layout(l), lastPage(last), slot(FirstLabelSlot(l)) {}

    // Before a label: true when the label begins a new page.
    bool TakePage()
    {
        if (!pagePending)
            return false;
        pagePending = false;
        ++page;
        return true;
    }
    // After a label: false when the run ends at the end of the last page.
    bool Advance(bool copiesRemain)
    {
        if (!AdvanceLabelSlot(layout, slot))
            return true;
        // The limit is tested just when a page fills. With 4 places, 3 copies per record and
        // lastPage 1, the fourth label is the second record's first copy, so copies remain and the
        // run goes on to page 2. It then ends at the first full page whose last label is also a
        // record's last copy.
        if (layout.fillOrder == 0 && lastPage > 0 && page >= lastPage && !copiesRemain)
            return false;
        pagePending = true;
        return true;
    }
};

} // namespace

std::vector<PlacedLabel> PlanLabels(const LabelLayout& layout, int32_t records, int32_t lastPage)
{
    std::vector<PlacedLabel> out;
    LabelPlacer placer(layout, lastPage);
    // A setting below 1 still gives each record one label, as in PrintLabelsWith.
    const int16_t copies = std::max<int16_t>(layout.labelsPerRecord, 1);
    for (int32_t r = 0; r < records; ++r)
        for (int16_t c = 0; c < copies; ++c) {
            // TakePage comes before the label is recorded and Advance after it, so the stored page
            // and slot are the ones this label occupies. The plan gives every record a place,
            // while a run passes over records it cannot load.
            placer.TakePage();
            out.push_back({ r, c, placer.page, placer.slot });
            if (!placer.Advance(c + 1 < copies))
                return out;
        }
    return out;
}

TbRect LabelArea(const LabelLayout& l)
{
    // Margins are measured from the paper's edges, as the label size is: the area
    // starts that far inside the paper in the page's coordinates.
    const TbRect paper = PrintRecordGetRect(l.printRecord.bytes, kPrintPaperRect);
    // With a paper left edge of -18 and a left margin of 36, the area starts at 18. Bottom and
    // right margins are subtracted, so large margins can give an area with no height or width.
    return TbRect { Clamp16(paper.top + l.top), Clamp16(paper.left + l.left), Clamp16(paper.bottom - l.bottom),
        Clamp16(paper.right - l.right) };
}

int32_t FitLabelRows(LabelLayout& l, int32_t areaHeight)
{
    const int32_t rows = std::max<int16_t>(l.rows, 1);
    // Example: 10 rows of height 72 in an area of 745 leave 25. Height 73 leaves 15, height 74
    // leaves 5, and the loop stops because 5 does not exceed 10. A second call with the same area
    // changes nothing.
    int32_t leftover = areaHeight - rows * l.labelHeight;
    while (std::abs(leftover) > rows) {
        if (leftover > 0) {
            l.labelHeight = int16_t(l.labelHeight + 1);
            leftover -= rows;
        } else {
            l.labelHeight = int16_t(l.labelHeight - 1);
            leftover += rows;
        }
    }
    return leftover;
}

int32_t LabelRowOffset(int16_t row, int32_t downStep, int32_t fitError)
{
    const int32_t before = std::max<int32_t>(row - 1, 0);
    // Spreads the leftover one point per row. With step 74 and leftover 5, row 4 starts at 3 * 74
    // + 3 = 225 and row 8 at 7 * 74 + 5 = 523. With leftover -5, row 4 starts at 219.
    const int32_t corrected = std::min<int32_t>(before, std::abs(fitError));
    return before * downStep + (fitError < 0 ? -corrected : corrected);
}

bool MarkElementsInside(LabelLayout& l)
{
    bool crossing = false;
    // Walks every element even after a crossing is found, because each one's inside mark must be
    // brought up to date. An edge lying exactly on the label's edge counts as inside, and the test
    // uses the current labelHeight, so the rows must be fitted first.
    for (LabelElement& e : l.elements) {
        const int32_t top = e.rect.top - l.labelOrigin.top, left = e.rect.left - l.labelOrigin.left;
        const int32_t bottom = e.rect.bottom - l.labelOrigin.top, right = e.rect.right - l.labelOrigin.left;
        e.inside = top >= 0 && left >= 0 && bottom <= l.labelHeight && right <= l.labelWidth;
        crossing = crossing || !e.inside;
    }
    return crossing;
}

// ---- field lines

std::string LabelFieldValueText(int16_t table, int16_t field, const std::string& format)
{
    if (!gEngine || table <= 0 || field <= 0)
        return {};
    const int16_t type = gEngine->GetFieldType(table, field, false);
    // Pictures draw as pictures; BLOBs and subtables have no text to show.
    if (type == kFieldPicture || type == kFieldBlob || type == kFieldSubtable || type == 12 || type == 10)
        return {};
    std::unique_ptr<VValue> value(gEngine->GetFieldValue(table, field, false));
    if (!value)
        return {};
    // Numbers get this format or a null pointer when none is set; dates and times read it as a
    // format number instead, and the text and default cases ignore it.
    VStr<255> fmt(format.c_str());
    VString* formatValue = format.empty() ? nullptr : &fmt;
    VStr<255> out;
    switch (type) {
    case kFieldDateValue: {
        // An empty or non-numeric format reads as 0, which is out of range like 7 and falls back
        // to 4.
        int32_t n = std::atoi(format.c_str());
        if (n < 1 || n > 6)
            n = 4;
        DateRecord d {};
        value->GetDate(d);
        out.FromDateWithFormat(d, n);
        return ToText(out);
    }
    case kFieldTimeValue: {
        // Same reading as for dates, but with the range 1 to 5 and the fallback 1.
        int32_t n = std::atoi(format.c_str());
        if (n < 1 || n > 5)
            n = 1;
        out.FromTimeWithFormat(value->GetHour(), n);
        return ToText(out);
    }
    case kFieldRealValue:
    case kFieldIntegerValue:
    case 9:
    case kFieldInteger64:
        value->FormatInto(out, formatValue);
        return ToText(out);
    case kFieldTextValue: {
        // A text may be long: its whole text, not the first 255 characters.
        VStr<255> probe;
        value->FormatInto(probe, nullptr);
        // Returns the complete string when the value is a VString; another class falls back to the
        // probe, which holds up to 255 characters.
        if (const auto* s = dynamic_cast<const VString*>(value.get()))
            return ToText(*s);
        return ToText(probe);
    }
    default:
        value->FormatInto(out, nullptr);
        return ToText(out);
    }
}

// Joins the element's fields into one text in which returns separate the lines, as DrawTextLines
// expects. A negative stored number starts a new line: fields 2 and -3 of a table print as the
// first value, a return, and the second value.
std::string LabelFieldLineText(const LabelElement& e, bool caption)
{
    std::string text;
    const std::string separator = FieldSeparator();
    bool first = true;
    for (const auto& [table, storedField] : e.fields) {
        const int16_t field = int16_t(std::abs(storedField));
        std::string part;
        if (caption) {
            VStr<255> tableName, fieldName;
            if (gEngine && table > 0 && table <= gEngine->CountTables(false))
                gEngine->GetTableName(tableName, table, false);
            // Without a table name the field is not looked up, so an unknown table shows as [?]?
            // in the editor.
            if (gEngine && tableName.GetLength() > 0 && field > 0 && field <= gEngine->CountFields(table, false))
                gEngine->GetFieldName(fieldName, table, field, false);
            part = "[" + (tableName.GetLength() ? ToText(tableName) : std::string("?")) + "]" +
                (fieldName.GetLength() ? ToText(fieldName) : std::string("?"));
        } else {
            // The display format belongs to the first field; the later ones use their type's
            // default form.
            part = LabelFieldValueText(table, field, first ? e.displayFormat : std::string());
        }
        // The first field's sign has no effect here, since nothing precedes it.
        if (!first)
            text += storedField < 0 ? std::string("\r") : (caption ? std::string("+") : separator);
        text += part;
        first = false;
    }
    return text;
}

// ---- drawing

void DrawLabelElement(const LabelLayout& layout, int16_t element, int16_t h, int16_t v, bool print, bool printColours)
{
    if (element < 0 || element >= layout.ElementCount())
        return;
    const LabelElement& e = layout.elements[size_t(element)];
    // Paper uses scale 1, whatever the preview scale is.
    const double scale = print ? 1.0 : layout.previewScale;
    auto sc = [scale](int32_t x) { return Clamp16(int32_t(std::lround(x * scale))); };
    // When printing, the label's origin is taken off, so an element at left 30 in a label with
    // origin 10, printed at h 100, lands at 120.
    TbRect r { Clamp16(v + sc(e.rect.top - (print ? layout.labelOrigin.top : 0))),
        Clamp16(h + sc(e.rect.left - (print ? layout.labelOrigin.left : 0))),
        Clamp16(v + sc(e.rect.bottom - (print ? layout.labelOrigin.top : 0))),
        Clamp16(h + sc(e.rect.right - (print ? layout.labelOrigin.left : 0))) };
    const int16_t fore = printColours ? e.foreColour : kStandardForeCode;
    const int16_t back = printColours ? e.backColour : kStandardBackCode;
    // Decided by the element's own codes, where a negative one means no fill or no frame. Printing
    // without colours replaces the colour but does not add or drop a shape.
    const bool fill = e.backColour >= 0, frame = e.frameBackColour >= 0 && e.lineThickness > 0;
    // At least 1, so that a thin frame does not vanish at a small preview scale.
    const int16_t thickness = std::max<int16_t>(1, sc(e.lineThickness));
    const int16_t corner = std::max<int16_t>(1, sc(kCornerSize));
    TbPenReset();
    auto fillShape = [&](auto paint) {
        if (!fill)
            return;
        SetColour(back, true);
        paint(PatternOf(e.fillPattern));
    };
    // The pen is reset after framing, so its thickness and pattern do not reach what is drawn
    // next.
    auto frameShape = [&](auto framer) {
        if (!frame)
            return;
        SetColour(printColours ? e.frameForeColour : kStandardForeCode, false);
        TbPenSetSize(thickness, thickness);
        TbPenSetPattern(PatternOf(e.framePattern));
        framer();
        TbPenReset();
    };
    switch (e.kind) {
    case kLabelRectangle:
        fillShape([&](const TbPattern& p) { TbRectFillPattern(r, p); });
        frameShape([&] { TbRectFrame(r); });
        break;
    case kLabelRoundRect:
        fillShape([&](const TbPattern& p) { TbRoundRectFillPattern(r, corner, corner, p); });
        frameShape([&] { TbRoundRectFrame(r, corner, corner); });
        break;
    case kLabelOval:
        fillShape([&](const TbPattern& p) { TbOvalFillPattern(r, p); });
        frameShape([&] { TbOvalFrame(r); });
        break;
    // Here justification picks the direction: 1 rises from bottom left to top right, 2 is
    // vertical, 3 is horizontal and other values fall from top left to bottom right. The line uses
    // the frame colour and pattern without consulting the frame test above.
    case kLabelLine: {
        SetColour(printColours ? e.frameForeColour : kStandardForeCode, false);
        TbPenSetSize(thickness, thickness);
        TbPenSetPattern(PatternOf(e.framePattern));
        switch (e.justification) {
        case 1: TbPenSetLocation(r.left, r.bottom); TbLineDrawToPoint(r.right, r.top); break;
        case 2: TbPenSetLocation(Clamp16(r.left + 1), r.top); TbLineDrawToPoint(Clamp16(r.left + 1), r.bottom); break;
        case 3: TbPenSetLocation(r.left, Clamp16(r.top + 1)); TbLineDrawToPoint(r.right, Clamp16(r.top + 1)); break;
        default: TbPenSetLocation(r.left, r.top); TbLineDrawToPoint(r.right, r.bottom); break;
        }
        TbPenReset();
        break;
    }
    case kLabelPicture:
        // An element without a picture shows as a crossed box in the editor and leaves no mark on
        // paper.
        if (e.picture.empty() && !print) {
            SetColour(kStandardForeCode, false);
            TbRectFrame(r);
            TbPenSetLocation(r.left, r.top);
            TbLineDrawToPoint(r.right, r.bottom);
            TbPenSetLocation(r.left, r.bottom);
            TbLineDrawToPoint(r.right, r.top);
        } else if (!e.picture.empty()) {
            // Drawing needs a handle, so the stored bytes are copied into a temporary one and
            // released straight after; if none can be made, the picture is skipped.
            Handle pict = TbHandleNew(int32_t(e.picture.size()));
            if (pict) {
                std::memcpy(*pict, e.picture.data(), e.picture.size());
                TbPictureDraw(pict, r);
                TbHandleDispose(pict);
            }
        }
        break;
    case kLabelText:
    case kLabelFieldLine:
    default: {
        if (e.kind == kLabelFieldLine) {
            fillShape([&](const TbPattern& p) { TbRectFillPattern(r, p); });
            frameShape([&] { TbRectFrame(r); });
        }
        // Tried after the fill and frame, so a picture field keeps its background. The preview
        // does not reach this call and shows the field's caption.
        if (e.kind == kLabelFieldLine && print && DrawPictureField(e, r))
            break;
        const std::string text = e.kind == kLabelFieldLine ? LabelFieldLineText(e, !print) : e.text;
        // The preview keeps text at size 6 or more so that it can still be read: size 12 at scale
        // 0.25 would be 3 and becomes 6.
        const int16_t size = print ? e.fontSize : std::max<int16_t>(6, sc(e.fontSize));
        SetColour(fore, false);
        TbScopedRegion before;
        TbClipGetRegion(before);
        TbScopedRegion inside;
        TbRegionSetRect(inside, r);
        TbRegionIntersect(inside, before, inside);
        TbClipSetRegion(inside);
        DrawTextLines(text, r, e, size);
        TbClipSetRegion(before);
        break;
    }
    }
    // Leaves the standard colour behind, so that the next drawing does not inherit this element's.
    SetColour(kStandardForeCode, false);
}

void DrawLabel(const LabelLayout& layout, bool force)
{
    // A layout with its first state byte set is drawn just when the caller forces it.
    if (layout.state[0] && !force)
        return;
    const double scale = layout.previewScale;
    const TbRect& label = layout.labelRect;
    if (!layout.formPicture.empty()) {
        Handle pict = TbHandleNew(int32_t(layout.formPicture.size()));
        if (!pict)
            return;
        std::memcpy(*pict, layout.formPicture.data(), layout.formPicture.size());
        const TbRect frame = PictureFrame(layout.formPicture);
        // The picture is scaled and then centred: a frame 200 by 100 at scale 0.5 becomes 100 by
        // 50, and in a label from 0 to 300 it starts at left 100. The elements are not drawn in
        // this case.
        const int16_t w = int16_t((frame.right - frame.left) * scale), hgt = int16_t((frame.bottom - frame.top) * scale);
        const int16_t left = int16_t((label.left + label.right - w) / 2), top = int16_t((label.top + label.bottom - hgt) / 2);
        TbPictureDraw(pict, TbRect { top, left, int16_t(top + hgt), int16_t(left + w) });
        TbHandleDispose(pict);
        return;
    }
    for (int16_t i = 0; i < layout.ElementCount(); ++i)
        DrawLabelElement(layout, i, label.left, label.top, false, true);
}

// ---- printing

const LabelPrintOutcome& LastLabelPrintOutcome() { return gOutcome; }

LabelPrintOutcome PrintLabels(int16_t table, bool noDialog)
{
    LabelLayout* layout = CurrentLabelLayout(true);
    if (!layout) {
        gOutcome = LabelPrintOutcome();
        gOutcome.error = memFullErr;
        return gOutcome;
    }
    // The shared layout goes in by reference, so the fitted label height and the inside marks
    // remain in it after the run.
    return PrintLabelsWith(*layout, table, noDialog ? LabelDialogs::None : LabelDialogs::PrintJob);
}

bool LabelGridUsable(const LabelLayout& l)
{
    return l.rows >= 1 && l.columns >= 1 && l.labelHeight >= 1 && l.labelWidth >= 1;
}

LabelPrintOutcome PrintLabelsWith(LabelLayout& l, int16_t table, LabelDialogs dialogs)
{
    gOutcome = LabelPrintOutcome();
    TableSelection* selection = SelectionOf(table);
    const int32_t count = selection ? selection->count : 0;
    // An empty selection ends here with error 0 and looped false, before a dialog or print job is
    // opened.
    if (count <= 0)
        return gOutcome;
    // A grid without a row, a column or a label's height has no place for a label.
    if (!LabelGridUsable(l)) {
        Str255 item = {};
        GetIndexedString(item, kLabelStrings, kGridErrorItem);
        AlertDialogText(std::string(reinterpret_cast<const char*>(item + 1), item[0]));
        gOutcome.error = kLabelSettingsError;
        return gOutcome;
    }
    Handle record = NewPrintRecordFromBytes(l.printRecord.bytes);
    if (!record) {
        gOutcome.error = memFullErr;
        return gOutcome;
    }
    ResetPrintJobPages(record);
    if (OpenPrinting() != 0) {
        gOutcome.error = GetPrintError();
        ClosePrinting();
        TbHandleDispose(record);
        return gOutcome;
    }
    // Cancelling the page setup skips the print job dialog. Both work on the temporary record, so
    // a cancel leaves the current print record alone and reports cancelled with error 0.
    if ((dialogs == LabelDialogs::PageSetupAndPrintJob && !RunPageSetupDialog(record)) ||
        (dialogs != LabelDialogs::None && !RunPrintJobDialog(record, true))) {
        ClosePrinting();
        TbHandleDispose(record);
        gOutcome.cancelled = true;
        return gOutcome;
    }
    SetCurrentPrintRecord(*record);
    // Read before the temporary record is released in the next step.
    const int32_t lastPage = PrintRecordGet16(*record, kPrintLastPage);
    TbHandleDispose(record);

    const TbRect area = LabelArea(l);
    // The order matters: fitting changes labelHeight, which MarkElementsInside and downStep both
    // use.
    const int32_t fitError = FitLabelRows(l, area.bottom - area.top);
    const bool clip = MarkElementsInside(l);
    gOutcome.clipped = clip;
    const int32_t acrossStep = l.labelWidth + l.gapH, downStep = l.labelHeight + l.gapV;
    const bool perLabel = !l.labelMethod.empty() && l.methodTiming == 1 && l.outputForm < 0;
    const bool perRecord = !l.labelMethod.empty() && l.methodTiming == 0;
    const int16_t copies = std::max<int16_t>(l.labelsPerRecord, 1);

    // A last page outside 1 to 9998 becomes 0, which the placer takes as no limit.
    LabelPlacer placer(l, lastPage >= 1 && lastPage < 9999 ? lastPage : 0);
    TbPort* port = nullptr;
    bool open = false, ended = false;
    // The first print error of the run is told once and stops it.
    auto checkError = [&]() {
        const int16_t error = GetPrintError();
        if (error == 0 || gOutcome.error != 0)
            return error != 0;
        gOutcome.error = error;
        ThePrintJob().abort = true;
        // A job the user stopped is no error to tell.
        if (error != kTbPrintAbort)
            ShowErrorAlert(kPrintErrorMessage, error);
        return true;
    };
    gOutcome.looped = true;
    for (int32_t p = 0; p < count && !ended; ++p) {
        UpdatePrintProgress();
        // Seen at the start of each record, so an abort raised while copies were printing also
        // ends the whole run here.
        if (ThePrintJob().abort || CurrentPrintProcess().stopRequest)
            break;
        const int32_t number = SelectedRecordNumber(p, table);
        // A record that cannot be loaded is passed over without using up a slot, so the labels
        // close up.
        if (number < 0 || !GotoRecord(number, table))
            continue;
        if (perRecord)
            RunChosenMethod(l.labelMethod);
        for (int16_t c = 0; c < copies; ++c) {
            if (perLabel)
                RunChosenMethod(l.labelMethod);
            // TakePage must be called first, since it also moves the page number on; the open test
            // then decides whether there is a page to end.
            if (placer.TakePage() && open) {
                EndPrintJob(&port);
                open = false;
                if (checkError()) {
                    ended = true;
                    break;
                }
            }
            // Pages open when a label needs one, so a run in which no record loads begins no page.
            if (!open) {
                BeginPrintJob(&port);
                if (checkError() || !port || ThePrintJob().abort) {
                    ended = true;
                    break;
                }
                open = true;
                ++gOutcome.pages;
            }
            // With area.left 18, width 180 and gap 10, column 3 starts at 18 + 2 * 190 = 398.
            const int16_t h = Clamp16(area.left + (placer.slot.column - 1) * acrossStep);
            const int16_t v = Clamp16(area.top + LabelRowOffset(placer.slot.row, downStep, fitError));
            {
                // The scope restores the clip first and the earlier port last, before the next
                // page change can touch the port.
                PortSetter keep(port);
                TbScopedRegion before;
                TbClipGetRegion(before);
                const TbRect label { v, h, Clamp16(v + l.labelHeight), Clamp16(h + l.labelWidth) };
                if (l.outputForm > 0) {
                    PrintFormInRect(table, l.outputForm, label);
                } else {
                    // Clipping to the label is switched on for the whole run as soon as one
                    // element crosses the edge.
                    if (clip)
                        TbClipSetRect(label);
                    for (int16_t i = 0; i < l.ElementCount(); ++i)
                        DrawLabelElement(l, i, h, v, true, true);
                }
                TbClipSetRegion(before);
            }
            ++gOutcome.labels;
            if (!placer.Advance(c + 1 < copies)) {
                ended = true;
                break;
            }
            if (ThePrintJob().abort)
                break;
        }
    }
    // Ends the page still open after the last label, an abort or a stop; a page that was already
    // ended is not ended twice.
    if (open) {
        EndPrintJob(&port);
        checkError();
    }
    if (port || !ThePrintJob().noPageOpen)
        ClosePrintPort(&port);
    FinishPrinting();
    // Finishing the job can fail as well, so the error is looked at once more before printing is
    // closed.
    checkError();
    ClosePrinting();
    UnloadRecord(table);
    return gOutcome;
}

void RunLabelsOnTable(int16_t table)
{
    // No document named: the current layout in the editor, then the print job dialog.
    PrintLabels(table, false, true, kNoLabelDocument);
}

void InstallLabelPrinting() { TheMenuBarServices().runLabels = RunLabelsOnTable; }

void RemoveLabelPrinting()
{
    // Clears the hook just when it still holds this function, so that one installed by other code
    // survives.
    if (TheMenuBarServices().runLabels == RunLabelsOnTable)
        TheMenuBarServices().runLabels = nullptr;
}
