// Commands that read and change one chart object's attributes: its type, its frame,
// the pens, fills and texts of its elements, the legend, a 3D chart's view angles,
// the tips, the selected part, and its data read again from its table.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/PieChart.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Document units to a point. Pen widths are stored in them and given to the language as points, so
// 1.5 is stored as 1536.
constexpr int32_t kUnits = 1024;
// Patterns in each of the two tables, of 8 bytes each. The fill table takes 33 * 8 = 264 bytes
// from offset 211 and so ends at 475, just where the line table starts; changing the count or one
// offset means changing the others.
constexpr int16_t kPatternCount = 33;
constexpr int32_t kFillPatterns = 211;
constexpr int32_t kLinePatterns = 475;
// The string list holding the confirmation question; ChartUpdateChartValues uses its item 7.
constexpr int16_t kAskTexts = 14531;

const uint8_t (*Patterns(ChartDocument& doc, bool line))[8]
{
    // The tables are reached by byte offset from the start of the settings, so any field added or
    // resized ahead of them in that record shifts what is read here.
    return reinterpret_cast<const uint8_t(*)[8]>(reinterpret_cast<uint8_t*>(&doc.settings) +
                                                 (line ? kLinePatterns : kFillPatterns));
}

// The record flags the 2D case, so zero means 3D. The record's bytes are read without a test;
// callers go through ChartOf first.
bool Is3D(Handle record) { return ChartRecordBytes(record)[kCr2DFlag] == 0; }

// The chart of parameter 1 and its record; 13 for a chart object without one.
int16_t ChartOf(ChartDocument& doc, void** params, Handle* object, Handle* record)
{
    *record = nullptr;
    // The handlers below start with this call and then use the record's bytes without further
    // checks, which the test at the end makes possible.
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, ChartArg32(params, 1), object); error != 0)
        return error;
    *record = ChartRecordOfObject(*object);
    return ChartRecordBytes(*record) == nullptr ? int16_t(kChartErrWrongObjectType) : int16_t(0);
}

// After a change: marked changed, laid out again, both the old and new places drawn.
void Redraw(ChartDocument& doc, Handle object, const ChartDocRect& before)
{
    // The caller must take `before` ahead of its first change, because the layout run here can
    // move the object's bounds. The new bounds are read only after that layout.
    ChartMarkModified(doc);
    ChartObjectOf(object)->flags |= kChartFlagChanged;
    ChartRecomputeChart(doc, object);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartDocRect old = before;
    // A negative inset pushes the edges outward, so drawing just past the old bounds is covered
    // too.
    ChartInsetDocRect(&old, -5, -5);
    ChartInvalidateDocRect(doc, old);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
}

int16_t GetType(ChartDocument& doc, void* result, void** params)
{
    // Set before anything can fail, so that an error leaves "no value" in the result and not what
    // happened to be there.
    ChartResult32(result, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartResult32(result, ChartRecordBytes(record)[kCrType]);
    return 0;
}

int16_t SetType(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const int16_t type = ChartArg16(params, 2);
    // A chart can't cross families: a 3D one takes 100 to 105, a 2D one 1 to 8 or 80. Asking a 2D
    // column chart for 101 returns kChartErrBadChartType and changes nothing.
    const bool valid = Is3D(record) ? type >= 100 && type <= 105 : (type >= 1 && type <= 8) || type == 80;
    if (!valid)
        return kChartErrBadChartType;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    if (const int16_t error = ChartChangeType(&doc, record, type); error != 0)
        return error;
    Redraw(doc, object, before);
    return 0;
}

int16_t GetFrame(ChartDocument& doc, void*, void** params)
{
    // The four results are zeroed first, so a failed call gives an empty frame.
    for (int i = 2; i <= 5; ++i)
        ChartSetArg16(params, i, 0);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    TbRect frame;
    // Copied as 8 raw bytes, since the record is a plain byte block. The rectangle holds top,
    // left, bottom, right, while the parameters run left, top, right, bottom, so the two orders
    // must not be mixed.
    std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
    ChartSetArg16(params, 2, frame.left);
    ChartSetArg16(params, 3, frame.top);
    ChartSetArg16(params, 4, frame.right);
    ChartSetArg16(params, 5, frame.bottom);
    return 0;
}

// The frame is put in order and must hold something: an inverted or empty one would
// give the layout negative sizes.
int16_t SetFrame(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const int16_t l = ChartArg16(params, 2), t = ChartArg16(params, 3), r = ChartArg16(params, 4),
                  b = ChartArg16(params, 5);
    // Left 200, right 50, top 10 and bottom 110 become a frame from 50 to 200 across and 10 to 110
    // down. The size test subtracts as int, so extreme 16-bit values can't wrap.
    const TbRect frame { std::min(t, b), std::min(l, r), std::max(t, b), std::max(l, r) };
    if (frame.right - frame.left < 1 || frame.bottom - frame.top < 1)
        return kChartErrBadRect;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    std::memcpy(ChartRecordBytes(record) + kCrFrame, &frame, 8);
    // The type hears of the new frame after it is stored and before Redraw lays the chart out.
    ChartTypeMessage(&doc, kChartMsgFrameChanged, const_cast<TbRect*>(&frame), nullptr, record);
    Redraw(doc, object, before);
    return 0;
}

// An element of the language (kind, number) decoded for the chart's family.
bool ElementOf(void** params, ChartElement* element)
{
    *element = ChartDecodeTypeVariant(ChartArg16(params, 2), ChartArg32(params, 3));
    // Kind 0 means the pair names no element, and the callers return kChartErrValuesDiffer. Only
    // 2D charts come this way; 3D element numbers are passed on undecoded.
    return element->kind != 0;
}

// A 3D chart finds its parts by its own element numbers: its styles go through the
// type's messages (get, then set one number higher). A part the chart has not leaves
// the style read untouched, whatever it was preset to.
bool Style3D(ChartDocument& doc, Handle record, int16_t getMessage, void** params, int16_t flags, void* style,
             size_t size, bool set)
{
    ChartElementStyleMessage m { ChartArg16(params, 2), ChartArg32(params, 3), 0, {} };
    bool found = false;
    // The part's existence is told by whether the buffer changes. One pass is not enough, because
    // a style made up entirely of the preset byte would look untouched; no byte can equal both
    // 0xA5 and 0x5A, so the second pass shows it. After the loop the buffer holds the answer of
    // the second get.
    for (const uint8_t preset : { uint8_t(0xA5), uint8_t(0x5A) }) {
        std::memset(m.style, preset, sizeof m.style);
        ChartTypeMessage(&doc, getMessage, &m, nullptr, record);
        for (size_t i = 0; i < size; ++i)
            found = found || m.style[i] != preset;
    }
    // For an unknown part no set message is sent, and the handlers turn false into
    // kChartErrNoAttribute.
    if (!found)
        return false;
    if (!set) {
        std::memcpy(style, m.style, size);
        return true;
    }
    // The flags tell the type which attributes of the style to take; the others in it are just
    // zeroes from the caller's empty struct.
    m.flags = flags;
    std::memcpy(m.style, style, size);
    // This relies on each set message being numbered one above its get. Renumbering one of a pair
    // would send the style to another message.
    ChartTypeMessage(&doc, int16_t(getMessage + 1), &m, nullptr, record);
    return true;
}

void TextBytes(const ChartTextStyle& t, uint8_t* out)
{
    // The packed 10-byte form used in 3D text messages: font at 0, size at 2, face at 4, colour at
    // 6. Fields are copied one by one so that padding in the struct can't shift the colour.
    std::memcpy(out, &t.font, 2);
    std::memcpy(out + 2, &t.size, 2);
    std::memcpy(out + 4, &t.face, 2);
    std::memcpy(out + 6, &t.colour, 4);
}
ChartTextStyle TextOfBytes(const uint8_t* in)
{
    // The reverse of TextBytes; both must keep the same offsets.
    ChartTextStyle t {};
    std::memcpy(&t.font, in, 2);
    std::memcpy(&t.size, in + 2, 2);
    std::memcpy(&t.face, in + 4, 2);
    std::memcpy(&t.colour, in + 6, 4);
    return t;
}

int16_t SetPen(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    // Each attribute is optional. A value outside its range leaves its flag unset, and the element
    // then keeps what it has; only when no flag is set does the command fail.
    const int16_t code = ChartArg16(params, 4);
    const int32_t colour = ChartArg32(params, 5);
    const double width = ChartArgReal(params, 6);
    ChartLineStyle pen {};
    int16_t flags = 0;
    // The code is turned into a kind and 8 pattern bytes. Kind 1 is flagged as a shade and any
    // other as a pattern, so just one of the two flags is set.
    if (code >= 1 && code <= 36 && ChartStyleFromPatternCode(code, Patterns(doc, true), kPatternCount, &pen.kind, pen.pattern))
        flags |= pen.kind == 1 ? kChartStyleShade : kChartStylePattern;
    if (colour >= 0) {
        // A negative colour means "keep", so the sign is tested before the mask cuts the value to
        // 24 bits.
        pen.colour = ChartColourFromLanguage(colour & 0xFFFFFF);
        flags |= kChartStyleColour;
    }
    // The upper limit of 16 points gives 16384, which still fits the 16-bit width. A width of 0.25
    // is stored as 256, and 0 is a valid width, not "keep".
    if (width >= 0 && width <= 16) {
        pen.width = int16_t(std::lround(width * kUnits));
        flags |= kChartStyleWidth;
    }
    if (flags == 0)
        return kChartErrNothingToChange;
    ChartElement e {};
    // This test comes ahead of the change, so a bad element leaves the chart untouched.
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // 2D charts set the pen by decoded kind and index, 3D charts through their type's messages,
    // with the same flags for both.
    const bool done = Is3D(record) ? Style3D(doc, record, kChartMsgPenGet, params, flags, &pen, sizeof pen, true)
                                   : ChartSetElementPen(&doc, e.kind, e.index, pen, flags, record);
    if (!done)
        return kChartErrNoAttribute;
    Redraw(doc, object, before);
    return 0;
}

int16_t GetPen(ChartDocument& doc, void*, void** params)
{
    // All three results are preset, so each early return leaves "no value" in them. The inputs in
    // parameters 1 to 3 are not touched.
    ChartSetArg16(params, 4, int16_t(kChartNoValue));
    ChartSetArg32(params, 5, kChartNoValue);
    ChartSetArgReal(params, 6, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartElement e {};
    ChartLineStyle pen {};
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    const bool found = Is3D(record) ? Style3D(doc, record, kChartMsgPenGet, params, 0, &pen, sizeof pen, false)
                                    : ChartGetElementPen(&doc, e.kind, e.index, &pen, record);
    if (!found)
        return kChartErrNoAttribute;
    // The line table has to be the one SetPen used, or a pattern would come back under another
    // code.
    ChartSetArg16(params, 4, ChartPatternCodeOfStyle(pen.kind, pen.pattern, Patterns(doc, true), kPatternCount));
    ChartSetArg32(params, 5, ChartColourToLanguage(pen.colour) & 0xFFFFFF);
    // The inverse of SetPen's scaling, without rounding: 1536 is returned as 1.5.
    ChartSetArgReal(params, 6, double(pen.width) / kUnits);
    return 0;
}

int16_t SetFill(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    // Works as SetPen does, but with the fill table and no width, so the flags can only hold shade
    // or pattern and colour.
    const int16_t code = ChartArg16(params, 4);
    const int32_t colour = ChartArg32(params, 5);
    ChartFillStyle fill {};
    int16_t flags = 0;
    if (code >= 1 && code <= 36 && ChartStyleFromPatternCode(code, Patterns(doc, false), kPatternCount, &fill.kind, fill.pattern))
        flags |= fill.kind == 1 ? kChartStyleShade : kChartStylePattern;
    if (colour >= 0) {
        fill.colour = ChartColourFromLanguage(colour & 0xFFFFFF);
        flags |= kChartStyleColour;
    }
    if (flags == 0)
        return kChartErrNothingToChange;
    ChartElement e {};
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    const bool done = Is3D(record) ? Style3D(doc, record, kChartMsgFillGet, params, flags, &fill, sizeof fill, true)
                                   : ChartSetElementFill(&doc, e.kind, e.index, fill, flags, record);
    if (!done)
        return kChartErrNoAttribute;
    Redraw(doc, object, before);
    return 0;
}

int16_t GetFill(ChartDocument& doc, void*, void** params)
{
    // Preset for the early returns, as in GetPen.
    ChartSetArg16(params, 4, int16_t(kChartNoValue));
    ChartSetArg32(params, 5, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartElement e {};
    ChartFillStyle fill {};
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    // With `set` false the flags argument is not used, and a found style is copied into `fill`.
    const bool found = Is3D(record) ? Style3D(doc, record, kChartMsgFillGet, params, 0, &fill, sizeof fill, false)
                                    : ChartGetElementFill(&doc, e.kind, e.index, &fill, record);
    if (!found)
        return kChartErrNoAttribute;
    ChartSetArg16(params, 4, ChartPatternCodeOfStyle(fill.kind, fill.pattern, Patterns(doc, false), kPatternCount));
    ChartSetArg32(params, 5, ChartColourToLanguage(fill.colour) & 0xFFFFFF);
    return 0;
}

int16_t SetText(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    // The fields are filled in whatever the parameters hold; the flags below decide which of them
    // count. A font of 0 or less and a size under 4 mean "keep".
    ChartTextStyle text {};
    int16_t flags = 0;
    text.font = ChartArg16(params, 4);
    text.size = ChartArg16(params, 5);
    text.face = ChartArg16(params, 6);
    const int32_t colour = ChartArg32(params, 7);
    if (text.font > 0)
        flags |= kChartTextFont;
    if (text.size >= 4)
        flags |= kChartTextSize;
    // The face is a set of five style bits, so 31 is all of them. Here 0 is a real value, plain
    // text, and only a negative or larger one keeps the old face.
    if (text.face >= 0 && text.face <= 31)
        flags |= kChartTextFace;
    if (colour >= 0) {
        text.colour = ChartColourFromLanguage(colour & 0xFFFFFF);
        flags |= kChartTextColour;
    }
    if (flags == 0)
        return kChartErrNothingToChange;
    ChartElement e {};
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    uint8_t bytes[10];
    // Needed for the 3D messages only; the 2D call takes the struct itself.
    TextBytes(text, bytes);
    const bool done = Is3D(record) ? Style3D(doc, record, kChartMsgTextGet, params, flags, bytes, sizeof bytes, true)
                                   : ChartSetElementText(&doc, e.kind, e.index, text, flags, record);
    if (!done)
        return kChartErrNoAttribute;
    Redraw(doc, object, before);
    return 0;
}

int16_t GetText(ChartDocument& doc, void*, void** params)
{
    // Font, size, face and then colour are preset to "no value" before the chart is looked up.
    for (int i = 4; i <= 6; ++i)
        ChartSetArg16(params, i, int16_t(kChartNoValue));
    ChartSetArg32(params, 7, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartElement e {};
    ChartTextStyle text {};
    if (!Is3D(record) && !ElementOf(params, &e))
        return kChartErrValuesDiffer;
    uint8_t bytes[10] = {};
    const bool found = Is3D(record) ? Style3D(doc, record, kChartMsgTextGet, params, 0, bytes, sizeof bytes, false)
                                    : ChartGetElementText(&doc, e.kind, e.index, &text, record);
    if (!found)
        return kChartErrNoAttribute;
    // For a 3D chart the answer arrived in the packed bytes and `text` is still empty; a 2D chart
    // has filled `text` directly.
    if (Is3D(record))
        text = TextOfBytes(bytes);
    ChartSetArg16(params, 4, text.font);
    ChartSetArg16(params, 5, text.size);
    ChartSetArg16(params, 6, text.face);
    ChartSetArg32(params, 7, ChartColourToLanguage(text.colour) & 0xFFFFFF);
    return 0;
}

int16_t SelectedPart(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 2, int16_t(kChartNoValue));
    ChartSetArg32(params, 3, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    int16_t kind = 0;
    int32_t number = 0;
    // The record keeps the selected part as one 32-bit value, which is split here into the kind
    // and number that the other commands take as parameters 2 and 3.
    ChartPartToReference(ChartRecordGet32(record, kCrSelectedPart), &kind, &number);
    ChartSetArg16(params, 2, kind);
    ChartSetArg32(params, 3, number);
    return 0;
}

int16_t UpdateChart(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    // Any non-zero second parameter asks the user before the values are fetched.
    return ChartUpdateChartValues(doc, object, ChartArg16(params, 2) != 0);
}

// --- The legend ---

// The language's position codes 0 to 8 and the legend's (side, alignment) pairs.
constexpr int16_t kLegendPlaces[9][2] = { { 0, 0 }, { 1, 2 }, { 1, 4 }, { 3, 2 }, { 3, 4 }, { 1, 3 }, { 3, 3 },
                                          { 2, 1 }, { 2, 5 } };

int16_t GetLegend(ChartDocument& doc, void*, void** params)
{
    // Parameter 6 depends on this preset beyond the error case: it keeps "no value" when the
    // stored place matches no code.
    for (int i = 2; i <= 8; ++i)
        ChartSetArg16(params, i, int16_t(kChartNoValue));
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    ChartSetArg16(params, 2, r[kCrLegendShown] != 0 ? 1 : 0);
    // The record says vertical while the language asks for horizontal, so the value is turned
    // round: stored 1 gives 0. SetLegend does the same the other way.
    ChartSetArg16(params, 3, r[kCrLegendVertical] != 0 ? 0 : 1);
    ChartSetArg16(params, 4, r[kCrLegendReverse] != 0 ? 1 : 0);
    ChartSetArg16(params, 5, r[kCrLegendSwatchAfter] != 0 ? 1 : 0);
    // The table is searched for the stored pair: side 3 with alignment 2 gives code 3. Its rows
    // are all different, so at most one code matches.
    for (int16_t code = 0; code < 9; ++code)
        if (kLegendPlaces[code][0] == r[kCrLegendHPlace] && kLegendPlaces[code][1] == r[kCrLegendVPlace])
            ChartSetArg16(params, 6, code);
    // The legend's rectangle is kept from the chart's top left.
    const TbRect legend = ChartLegendRect(record);
    ChartSetArg16(params, 7, legend.left);
    ChartSetArg16(params, 8, legend.top);
    return 0;
}

int16_t SetLegend(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    uint8_t* r = ChartRecordBytes(record);
    // A negative parameter leaves the byte alone and any other is reduced to 0 or 1, so a call can
    // change one flag without knowing the rest.
    const auto flag = [&](int index, int32_t at) {
        if (const int16_t v = ChartArg16(params, index); v >= 0)
            r[at] = v != 0 ? 1 : 0;
    };
    flag(2, kCrLegendShown);
    if (const int16_t across = ChartArg16(params, 3); across >= 0)
        r[kCrLegendVertical] = across != 0 ? 0 : 1;
    flag(4, kCrLegendReverse);
    flag(5, kCrLegendSwatchAfter);
    const int16_t code = ChartArg16(params, 6);
    // Code 5 stores side 1 and alignment 3. A code outside 0 to 8 keeps the place; the bounds also
    // guard the table index.
    if (code >= 0 && code <= 8) {
        r[kCrLegendHPlace] = uint8_t(kLegendPlaces[code][0]);
        r[kCrLegendVPlace] = uint8_t(kLegendPlaces[code][1]);
    }
    if (code == 0) {
        // A free legend goes where it is put, its size kept.
        TbRect legend = ChartLegendRect(record);
        // The position counts only with code 0. Negative values are taken as coordinates here, not
        // as "keep", so a caller that sends code 0 must give both.
        const int16_t h = ChartArg16(params, 7), v = ChartArg16(params, 8);
        // The offset is the difference to the present corner: a left of 20 and a wanted 50 shift
        // the rectangle by 30, so its width and height stay.
        TbRectOffset(&legend, int16_t(h - legend.left), int16_t(v - legend.top));
        std::memcpy(r + kCrLegendRect, &legend, 8);
    }
    // The order matters: the type adjusts to the changed legend first, then the object's extent is
    // brought up to date, and Redraw comes last with the bounds from before all of it.
    ChartTypeMessage(&doc, kChartMsgLegendChanged, nullptr, nullptr, record);
    ChartUpdateObjectExtent(doc, object);
    Redraw(doc, object, before);
    return 0;
}

// --- A 3D chart's view ---

constexpr double kFixedOne = 65536.0;

int16_t GetView(ChartDocument& doc, void*, void** params)
{
    // Preset so that a 2D chart, refused below, gives "no value" for both angles.
    ChartSetArgReal(params, 2, kChartNoValue);
    ChartSetArgReal(params, 3, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    if (!Is3D(record))
        return kChartErrWrongFamily;
    // Angles are stored as 16.16 fixed point: 2949120 / 65536 is 45 degrees.
    ChartSetArgReal(params, 2, ChartRecordGet32(record, kCr3DHoriz) / kFixedOne);
    ChartSetArgReal(params, 3, ChartRecordGet32(record, kCr3DVert) / kFixedOne);
    return 0;
}

int16_t SetView(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    if (!Is3D(record))
        return kChartErrWrongFamily;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // Each angle is judged alone, so one can be changed while the other is given out of range to
    // keep it. Not-a-number fails both comparisons and keeps the angle too.
    const double horizontal = ChartArgReal(params, 2), vertical = ChartArgReal(params, 3);
    // An angle outside 0 to 90 degrees keeps the old one.
    if (horizontal >= 0 && horizontal <= 90)
        ChartRecordSet32(record, kCr3DHoriz, int32_t(std::lround(horizontal * kFixedOne)));
    if (vertical >= 0 && vertical <= 90)
        ChartRecordSet32(record, kCr3DVert, int32_t(std::lround(vertical * kFixedOne)));
    Redraw(doc, object, before);
    return 0;
}

// --- Tips ---

// The four codes, then the value's format, the X value's format and a third text the
// tips do not keep (always empty).
int16_t GetTips(ChartDocument& doc, void*, void** params)
{
    // The codes and all three strings are given values before the chart is looked up; parameter 6
    // then holds a resource text if the lookup fails.
    for (int i = 2; i <= 5; ++i)
        ChartSetArg16(params, i, 0);
    uint8_t failure[256] = {};
    if (Handle h = TbResourceGet(MakeOSType('S', 'T', 'R', ' '), 14501); h != nullptr && *h != nullptr &&
                                                                           TbHandleGetSize(h) >= 1) {
        // The first byte is the string's length, and it is cut to what the resource holds: a
        // length of 20 in a 12-byte handle copies 11 characters. Without the resource the text
        // stays empty.
        failure[0] = uint8_t(std::min<int32_t>(uint8_t((*h)[0]), TbHandleGetSize(h) - 1));
        std::memcpy(failure + 1, *h + 1, failure[0]);
    }
    const uint8_t empty[1] = { 0 };
    ChartSetArgString(params, 6, failure);
    ChartSetArgString(params, 7, empty);
    ChartSetArgString(params, 8, empty);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartTipSettings t;
    ChartGetTipSettings(&doc, record, &t);
    ChartSetArg16(params, 2, t.inToolbar);
    ChartSetArg16(params, 3, t.display);
    ChartSetArg16(params, 4, t.mode);
    ChartSetArg16(params, 5, t.flags);
    ChartSetArgString(params, 6, t.format);
    ChartSetArgString(params, 7, t.xFormat);
    return 0;
}

int16_t SetTips(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ChartTipSettings t;
    // The present settings are the starting point, so whatever the parameters leave out is written
    // back unchanged.
    ChartGetTipSettings(&doc, record, &t);
    // A negative code keeps; the rest the chart checks as its dialog's are.
    const auto code = [&](int index, uint8_t* to) {
        // Capped at 255 before the narrowing: 300 becomes 255, where a bare cast would give 44.
        if (const int16_t v = ChartArg16(params, index); v >= 0)
            *to = uint8_t(std::min<int16_t>(v, 255));
    };
    code(2, &t.inToolbar);
    code(3, &t.display);
    code(4, &t.mode);
    code(5, &t.flags);
    uint8_t text[256];
    ChartArgString(params, 6, text);
    // An empty string keeps the old format, so a format can't be emptied this way. The copy takes
    // the length byte along, hence the + 1.
    if (text[0] > 0) {
        std::memcpy(t.format, text, size_t(text[0]) + 1);
        // The date and time codes are derived from the format and must be renewed with it, or they
        // would describe the former one.
        ChartFormatCodes(t.format, &t.date, &t.time);
    }
    ChartArgString(params, 7, text);
    if (text[0] > 0) {
        std::memcpy(t.xFormat, text, size_t(text[0]) + 1);
        ChartFormatCodes(t.xFormat, &t.xDate, &t.xTime);
    }
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // A refusal returns before Redraw, so the document is not marked changed.
    if (const int16_t error = ChartSetTipSettings(&doc, record, t); error != 0)
        return error;
    Redraw(doc, object, before);
    return 0;
}

} // namespace

int16_t ChartUpdateChartValues(ChartDocument& doc, Handle object, bool ask)
{
    // The record is looked up and tested here as well, because the function is also declared for
    // callers that have not been through ChartOf.
    Handle record = ChartRecordOfObject(object);
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrWrongObjectType;
    // Asked before the pending edit is ended or any value fetched, so a cancel leaves everything
    // as it was.
    if (ask) {
        uint8_t question[256] = {};
        TbStringListGetItem(question, kAskTexts, 7);
        if (!ChartHostConfirm(question))
            return kChartErrCancelled;
    }
    if (TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
    // No source fields means there is nothing to fetch again. That counts as success, and the
    // chart is neither laid out again nor marked changed.
    if (ChartRecordGet16(record, kCrSourceFields) <= 0)
        return 0;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // The flag in the record picks the reader: one for charts of X and Y values, one for the rest.
    const int16_t error = ChartRecordBytes(record)[kCrXYFlag] != 0 ? ChartRefreshXYZ(doc, object)
                                                                    : ChartRefreshFromTable(doc, object, true);
    if (error != 0)
        return error;
    Redraw(doc, object, before);
    return 0;
}

namespace {

// The depth offsets of a 2D chart, through its type (messages 30 and 31 with two
// 16-bit values, horizontal first).
int16_t GetDepth(ChartDocument& doc, void*, void** params)
{
    // Both results are preset, so the refusal of a 3D chart gives "no value".
    ChartSetArg16(params, 2, int16_t(kChartNoValue));
    ChartSetArg16(params, 3, int16_t(kChartNoValue));
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    if (Is3D(record))
        return kChartErrWrongFamily;
    // Starts at zero, so a type that does not answer the message reads as no depth.
    int16_t depth[2] = {};
    ChartTypeMessage(&doc, kChartMsgDepthGet, depth, nullptr, record);
    ChartSetArg16(params, 2, depth[0]);
    ChartSetArg16(params, 3, depth[1]);
    return 0;
}

int16_t SetDepth(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    if (Is3D(record))
        return kChartErrWrongFamily;
    int16_t depth[2] = {};
    // The present depths are fetched first because the set message carries both values. With 150
    // and -20 given, the horizontal one is out of range and stays, and only the vertical one
    // changes.
    ChartTypeMessage(&doc, kChartMsgDepthGet, depth, nullptr, record);
    for (int i = 0; i < 2; ++i) {
        const int16_t v = ChartArg16(params, 2 + i);
        if (v >= -100 && v <= 100)
            depth[i] = v;
    }
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    ChartTypeMessage(&doc, kChartMsgDepthSet, depth, nullptr, record);
    Redraw(doc, object, before);
    return 0;
}

// The options of a chart's type: message 8 hands over a new record (i16 count and
// that many 16-bit values) in *data, message 9 takes one back and checks it.
bool OptionsArray(void** params, int index, LanguageValueRecord* array)
{
    // The parameter points to the array's value record, which is copied as raw bytes. The type
    // test admits only real, integer and long arrays, and must come before the element count is
    // used.
    std::memcpy(static_cast<void*>(array), params[index], sizeof *array);
    return array->type == kLvRealArray || array->type == kLvIntegerArray || array->type == kLvLongArray;
}

int16_t GetOptions(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    LanguageValueRecord array;
    if (!OptionsArray(params, 2, &array))
        return kChartErrBadArrayType;
    Handle options = nullptr;
    // The type hands over a handle that this command then owns and disposes of at the end.
    ChartTypeMessage(&doc, kChartMsgOptionsGet, &options, nullptr, record);
    int16_t count = 0;
    if (ChartIsValidHandle(options) && options != nullptr && TbHandleGetSize(options) >= 2) {
        std::memcpy(&count, *options, 2);
        // The stored count is checked against the handle: 10 bytes leave room for (10 - 2) / 2 = 4
        // options, so a count of 9 is cut to 4 and a negative one to 0.
        count = int16_t(std::clamp<int32_t>(count, 0, (TbHandleGetSize(options) - 2) / 2));
    }
    // The array arrives as the variable's own value, which a command cannot resize:
    // its elements take the options as far as both go.
    const int32_t room = std::max(0, array.Get<int32_t>(kLvArrayCount));
    for (int16_t i = 1; i <= std::min<int32_t>(count, room); ++i) {
        int16_t v = 0;
        // The count fills the first two bytes, so option i, counted from 1, starts at byte 2 * i.
        std::memcpy(&v, *options + 2 * i, 2);
        const LanguageValueRecord value = array.type == kLvRealArray ? MakeReal(v) : MakeLong(v);
        SetArrayElementAt(array, i, 0, value);
    }
    ChartDisposeHandle(options);
    return 0;
}

int16_t SetOptions(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    LanguageValueRecord array;
    if (!OptionsArray(params, 2, &array))
        return kChartErrBadArrayType;
    Handle options = nullptr;
    // The present options serve as the base: an array with fewer elements changes only the first
    // ones, and the rest go back as they came. The number of options stays the type's own.
    ChartTypeMessage(&doc, kChartMsgOptionsGet, &options, nullptr, record);
    if (!ChartIsValidHandle(options) || options == nullptr || TbHandleGetSize(options) < 2) {
        // A chart type that hands over no options has nothing to set; the command succeeds without
        // a redraw.
        ChartDisposeHandle(options);
        return 0;
    }
    int16_t count = 0;
    std::memcpy(&count, *options, 2);
    count = int16_t(std::clamp<int32_t>(count, 0, (TbHandleGetSize(options) - 2) / 2));
    const int32_t given = std::max(0, array.Get<int32_t>(kLvArrayCount));
    for (int32_t i = 1; i <= std::min<int32_t>(given, count); ++i) {
        LanguageValueRecord v;
        GetArrayElement(array, i, 0, false, v);
        // Brought to double whatever the array's type, so that one range test serves reals and
        // longs alike.
        const double n = v.type == kLvReal ? v.Real() : v.type == kLvInteger ? v.Integer() : double(v.Long());
        // The finite test is needed for not-a-number, which passes both comparisons.
        if (n < -32768 || n > 32767 || !std::isfinite(n))
            continue;  // that option stays
        // The cast drops the fraction toward zero: 2.7 becomes 2 and -2.7 becomes -2.
        const int16_t option = int16_t(n);
        std::memcpy(*options + 2 * i, &option, 2);
    }
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // The type gets the edited record to check and take over; the handle remains this command's
    // and is disposed of right after, ahead of the redraw.
    ChartTypeMessage(&doc, kChartMsgOptionsSet, options, nullptr, record);
    ChartDisposeHandle(options);
    Redraw(doc, object, before);
    return 0;
}

// Slices pulled out of a pie (slice 0 every slice): pie charts only.
constexpr int16_t kPieType = 6;
int16_t ExplodePie(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    if (ChartRecordBytes(record)[kCrType] != kPieType)
        return kChartErrWrongFamily;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // Clamped before the cast to 16 bits. Without it 65536 would turn into 0, which stands for
    // every slice, and pull the whole pie apart.
    const int32_t slice = std::clamp<int32_t>(ChartArg32(params, 2), -1, 32767);
    // Redrawn, and so marked changed, only when the call reports that it did something; otherwise
    // the command still returns 0.
    if (ChartExplodeSlice(&doc, record, int16_t(slice), ChartArg16(params, 3)))
        Redraw(doc, object, before);
    return 0;
}

} // namespace

void ChartInstallAttributeCommands()
{
    // The numbers are the keys the dispatcher finds the handlers by, so they must stay as they are
    // for existing callers. Each handler reads its parameters by fixed index from 1, the chart's
    // reference, and nothing here checks how many were passed.
    ChartRegisterDocumentCommand(29, UpdateChart);
    ChartRegisterDocumentCommand(35, SetPen);
    ChartRegisterDocumentCommand(36, SetFill);
    ChartRegisterDocumentCommand(37, SetText);
    ChartRegisterDocumentCommand(38, GetLegend);
    ChartRegisterDocumentCommand(39, SetLegend);
    ChartRegisterDocumentCommand(46, GetDepth);
    ChartRegisterDocumentCommand(47, SetDepth);
    ChartRegisterDocumentCommand(48, GetView);
    ChartRegisterDocumentCommand(49, SetView);
    ChartRegisterDocumentCommand(50, SelectedPart);
    ChartRegisterDocumentCommand(86, GetOptions);
    ChartRegisterDocumentCommand(87, SetOptions);
    ChartRegisterDocumentCommand(89, GetPen);
    ChartRegisterDocumentCommand(90, GetFill);
    ChartRegisterDocumentCommand(91, GetText);
    ChartRegisterDocumentCommand(92, GetType);
    ChartRegisterDocumentCommand(93, SetType);
    ChartRegisterDocumentCommand(98, ExplodePie);
    ChartRegisterDocumentCommand(110, GetFrame);
    ChartRegisterDocumentCommand(111, SetFrame);
    ChartRegisterDocumentCommand(116, GetTips);
    ChartRegisterDocumentCommand(117, SetTips);
}
