/*
 * Works out what a set of chart objects has in common: one integer attribute, a fill, a line or a
 * text format. Small readers fetch the attribute from a single object or report that it has none,
 * and one recursive scan walks a handle list and compares each carrier with the first one found.
 * The ChartCommon functions wrap that scan and answer none, agree or mixed. The selection
 * functions run them over the members of the document's selection, and with nothing selected
 * ChartSelectionValue falls back to the document's defaults for new objects.
 */
#include "plugins/chart/ChartAttributes.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextObjects.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <optional>

namespace {

// Where the document keeps the justification of new texts in its settings.
constexpr size_t kDefaultJustificationAt = 122;

// A stored justification: the record's first byte, signed; -2 is left as well.
int32_t Alignment(int8_t stored) { return stored == -2 ? 0 : stored; }

std::optional<int32_t> TextAlignmentOf(Handle object)
{
    // A text whose record is missing, purged or empty still counts as carrying an alignment,
    // namely 0. The size test must come before the byte is read below.
    Handle record = ChartHandleOf(ChartObjectAs<ChartTextObject>(object)->textEdit);
    if (!ChartIsValidHandle(record) || *record == nullptr || TbHandleGetSize(record) < 1)
        return 0;
    // The byte has to be read as signed: 0xFF gives -1, and 0xFE gives -2, which becomes 0.
    return Alignment(int8_t(**record));
}

bool FillOf(Handle object, ChartFillStyle* out)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return false;
    switch (o->kind) {
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc: *out = ChartObjectAs<ChartShapeObject>(object)->fill; return true;
    case kChartObjImage: {
        // An image's fill: its kind and shade value.
        const auto* i = ChartObjectAs<ChartImageObject>(object);
        *out = ChartFillStyle {};
        // The reset above leaves the rest of the pattern zero. The shade goes into the first two
        // bytes because that is where SameStyle looks for it with kind 1, so images and shapes can
        // be compared with each other.
        out->kind = i->fillKind;
        out->colour = i->fillColour;
        std::memcpy(out->pattern, &i->shade, 2);
        return true;
    }
    default: return false;
    }
}

bool LineOf(Handle object, ChartLineStyle* out)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return false;
    switch (o->kind) {
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc: *out = ChartObjectAs<ChartShapeObject>(object)->line; return true;
    case kChartObjLine: *out = ChartObjectAs<ChartLineObject>(object)->line; return true;
    // A text answers with its frame, so line colour and line width also take in selected texts.
    case kChartObjText: *out = ChartObjectAs<ChartTextObject>(object)->frame; return true;
    default: return false;
    }
}

// Kind 1 compares the shade (the pattern's first 16 bits), kind 2 the whole pattern.
bool SameStyle(uint8_t kindA, const uint8_t* a, uint8_t kindB, const uint8_t* b)
{
    if (kindA != kindB)
        return false;
    if (kindA == 1)
        return std::memcmp(a, b, 2) == 0;
    if (kindA == 2)
        return std::memcmp(a, b, 8) == 0;
    // For other kinds an equal kind is enough; whatever is in the pattern is ignored.
    return true;
}

// An empty result means that the object does not carry the attribute, which the scan skips. That
// differs from carrying the value 0.
std::optional<int32_t> IntegerOf(Handle object, ChartAttribute attribute)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return std::nullopt;
    ChartFillStyle fill {};
    ChartLineStyle line {};
    switch (attribute) {
    case ChartAttribute::FillColour:
        if (FillOf(object, &fill))
            return int32_t(fill.colour);
        return std::nullopt;
    case ChartAttribute::LineColour:
        if (LineOf(object, &line))
            return int32_t(line.colour);
        return std::nullopt;
    case ChartAttribute::LineWidth:
        if (LineOf(object, &line))
            return int32_t(line.width);
        return std::nullopt;
    case ChartAttribute::LineEnds:
        if (o->kind == kChartObjLine)
            return ChartObjectAs<ChartLineObject>(object)->arrowEnds;
        return std::nullopt;
    case ChartAttribute::CornerRadius:
        if (o->kind == kChartObjRect)
            return ChartObjectAs<ChartRectObject>(object)->cornerRadius;
        return std::nullopt;
    case ChartAttribute::Angle:
        if (o->kind == kChartObjGroup)
            return std::nullopt;
        // Negative angles are moved up one turn so that equal directions compare equal: -90 is
        // reported as 270.
        return o->angle < 0 ? o->angle + 360 : o->angle;
    case ChartAttribute::TextAlignment:
        if (o->kind == kChartObjText)
            return TextAlignmentOf(object);
        return std::nullopt;
    case ChartAttribute::Kind: return ChartLanguageKind(*o);
    case ChartAttribute::CreationTag: return o->creationDefault;
    default: return std::nullopt;
    }
}

// The scan: `take` answers whether the object carries the attribute and, when so,
// whether it agrees with what was seen first (it keeps the first itself).
template <typename Take> int16_t Scan(Handle list, Take& take, bool* seen)
{
    // One difference settles the answer, but the walk still goes on to the end. For line widths 1,
    // 1, 2 the first is kept, the second agrees and the third sets mixed.
    bool mixed = false;
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        Handle h = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(h);
        // Entries without an object are passed over and affect neither the answer nor the first
        // value.
        if (o == nullptr)
            continue;
        // Groups (but not for the kind and tag, which a group has itself).
        if (o->kind == kChartObjGroup && take.entersGroups) {
            // The members share take and seen with the outer list, so they are compared with the
            // first value found anywhere before them. Only a mixed result has to be carried up; a
            // carrier found inside is already recorded in seen.
            if (Scan(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members), take, seen) == kChartCommonMixed)
                mixed = true;
            continue;
        }
        const int r = take(h, *seen);
        if (r < 0)
            continue;
        if (r == 0)
            mixed = true;
        *seen = true;
    }
    return mixed ? kChartCommonMixed : *seen ? kChartCommonAgree : kChartCommonNone;
}

// Holds the first value between calls, so one instance must serve a whole scan, nested groups
// included.
struct IntegerTake {
    ChartAttribute attribute;
    int32_t first = 0;
    bool entersGroups = true;
    // -1 not carried, 0 differs, 1 agrees.
    int operator()(Handle h, bool seen)
    {
        const std::optional<int32_t> v = IntegerOf(h, attribute);
        if (!v)
            return -1;
        if (!seen) {
            first = *v;
            return 1;
        }
        return *v == first ? 1 : 0;
    }
};

} // namespace

int16_t ChartLanguageKind(const ChartObject& o)
{
    switch (o.kind) {
    case kChartObjText: return 1;
    case kChartObjPicture: return 3;
    case kChartObjChart: return 5;
    case kChartObjImage: return 4;
    case kChartObjRect: return 6;
    case kChartObjPolygon: return 7;
    case kChartObjArc: return 8;
    case kChartObjLine: return 10;
    case kChartObjGroup: return 11;
    default: return 0;
    }
}

int16_t ChartCommonValue(Handle list, ChartAttribute attribute, int32_t* value)
{
    IntegerTake take { attribute };
    // Kind and tag are asked of the group itself: a group of two rectangles answers 11, not 6.
    take.entersGroups = attribute != ChartAttribute::Kind && attribute != ChartAttribute::CreationTag;
    bool seen = false;
    const int16_t r = Scan(list, take, &seen);
    // The caller's value is written only on agreement; otherwise it keeps what it held before.
    if (r == kChartCommonAgree && value != nullptr)
        *value = take.first;
    return r;
}

int16_t ChartCommonFill(Handle list, ChartFillStyle* fill)
{
    struct {
        ChartFillStyle first {};
        bool entersGroups = true;
        int operator()(Handle h, bool seen)
        {
            ChartFillStyle f {};
            if (!FillOf(h, &f))
                return -1;
            if (!seen) {
                first = f;
                return 1;
            }
            // Agreement rests on kind and pattern alone. Colours may differ, and the result then
            // holds the colour of the first carrier.
            return SameStyle(f.kind, f.pattern, first.kind, first.pattern) ? 1 : 0;
        }
    } take;
    bool seen = false;
    const int16_t r = Scan(list, take, &seen);
    *fill = take.first;
    // The kind is the mark of a mixed result; the other fields still come from the first carrier.
    // With no carrier the style stays zeroed.
    if (r == kChartCommonMixed)
        fill->kind = kChartMixedKind;
    return r;
}

int16_t ChartCommonLine(Handle list, ChartLineStyle* line)
{
    struct {
        ChartLineStyle first {};
        bool entersGroups = true;
        int operator()(Handle h, bool seen)
        {
            ChartLineStyle l {};
            if (!LineOf(h, &l))
                return -1;
            if (!seen) {
                first = l;
                return 1;
            }
            // Width and colour do not count here; ChartCommonValue compares those as attributes of
            // their own.
            return SameStyle(l.kind, l.pattern, first.kind, first.pattern) ? 1 : 0;
        }
    } take;
    bool seen = false;
    const int16_t r = Scan(list, take, &seen);
    *line = take.first;
    if (r == kChartCommonMixed)
        line->kind = kChartMixedKind;
    return r;
}

int16_t ChartCommonReferenceFormat(Handle list, std::string* format)
{
    struct {
        std::string first;
        bool entersGroups = true;
        int operator()(Handle h, bool seen)
        {
            // The scan has already dropped entries without an object, so the pointer can be used
            // unchecked.
            if (ChartObjectOf(h)->kind != kChartObjText)
                return -1;
            // Stays -1 for a text without runs, which then counts as not carrying a format.
            int r = -1;
            for (const ChartTextRun& run : ChartTextRuns(h)) {
                // The runs of one text are compared among themselves too. In the first text, run
                // one sets the format and the local copy of seen, so a differing second run
                // returns 0 and makes the result mixed.
                if (!seen && r < 0) {
                    first = run.format;
                    seen = true;
                    r = 1;
                } else if (run.format != first) {
                    return 0;
                } else {
                    r = 1;
                }
            }
            return r;
        }
    } take;
    bool seen = false;
    const int16_t r = Scan(list, take, &seen);
    // An empty string stands for mixed and for none alike; the return value tells them apart.
    if (format != nullptr)
        *format = r == kChartCommonAgree ? take.first : std::string();
    return r;
}

std::string ChartSelectionReferenceFormat(ChartDocument& doc)
{
    const auto* selection = ChartObjectAs<ChartGroupObject>(ChartHandleOf(doc.selection));
    std::string format;
    // The result code is dropped, so no selection, no texts and differing formats all come back as
    // an empty string.
    if (ChartSelectionCount(doc) > 0 && selection != nullptr)
        ChartCommonReferenceFormat(ChartHandleOf(selection->members), &format);
    return format;
}

int32_t ChartSelectionValue(ChartDocument& doc, ChartAttribute attribute)
{
    const bool colour = attribute == ChartAttribute::FillColour || attribute == ChartAttribute::LineColour;
    // Each sort of attribute has its own mixed value, which callers must test for before using the
    // result as a colour, alignment or number.
    const int32_t mixed = colour                                       ? kChartMixedColour
        : attribute == ChartAttribute::TextAlignment ? kChartMixedAlignment
                                                     : kChartMixedValue;
    if (ChartSelectionCount(doc) == 0) {
        // The default alignment is read straight from a fixed byte offset in the settings, so a
        // change to that structure's layout must keep the offset in step.
        if (attribute == ChartAttribute::TextAlignment)
            return Alignment(int8_t(reinterpret_cast<const uint8_t*>(&doc.settings)[kDefaultJustificationAt]));
        ChartLineStyle line {};
        ChartFillStyle fill {};
        int32_t radius = 0;
        uint8_t ends = 0;
        ChartNewObjectDefaults(doc, &line, &fill, &radius, &ends);
        switch (attribute) {
        case ChartAttribute::FillColour: return int32_t(fill.colour);
        case ChartAttribute::LineColour: return int32_t(line.colour);
        case ChartAttribute::LineWidth: return int32_t(line.width);
        case ChartAttribute::LineEnds: return ends;
        case ChartAttribute::CornerRadius: return radius;
        // Angle, kind and tag have no default for new objects, so they give the mixed value.
        default: return mixed;
        }
    }
    const auto* selection = ChartObjectAs<ChartGroupObject>(ChartHandleOf(doc.selection));
    int32_t value = 0;
    // A selection in which nothing carries the attribute gives the same mixed value as one that
    // disagrees, such as the corner radius of selected lines.
    if (selection == nullptr ||
        ChartCommonValue(ChartHandleOf(selection->members), attribute, &value) != kChartCommonAgree)
        return mixed;
    return value;
}
