// Commands that make drawn objects and read and change their pens, fills, user
// values, rectangles and places.
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTextEdit.h"
#include "toolbox/Memory.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "support/data/RealConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Document units in a point. The language passes points as reals; objects keep whole units.
constexpr int32_t kUnits = 1024;
// Patterns in each table. At 8 bytes each, 33 take 264 bytes, so the fill table at 211 ends where
// the line table at 475 begins.
constexpr int16_t kPatternCount = 33;
// The defaults for new objects within the settings (offsets of the 762 bytes).
constexpr int32_t kDefaultLine = 133;
// The default line's 16 bytes end here, and the fill's 14 bytes end at 163, where the radius
// begins.
constexpr int32_t kDefaultFill = 149;
constexpr int32_t kDefaultRadius = 163;
constexpr int32_t kDefaultLineEnds = 168;
constexpr int32_t kFillPatterns = 211;
constexpr int32_t kLinePatterns = 475;

// Gives a byte address within the settings. Many of these offsets are odd, so values wider than a
// byte are moved with memcpy rather than through a typed pointer.
uint8_t* SettingsAt(ChartDocument& doc, int32_t at) { return reinterpret_cast<uint8_t*>(&doc.settings) + at; }
const uint8_t (*Patterns(ChartDocument& doc, bool line))[8]
{
    return reinterpret_cast<const uint8_t(*)[8]>(SettingsAt(doc, line ? kLinePatterns : kFillPatterns));
}

// Language coordinates (points, y downward from the document's top-left) as units.
bool ToUnits(double points, int32_t* units)
{
    // Fractions of a unit are cut toward zero: 1.5 points are 1536 units.
    const double u = std::trunc(points * kUnits);
    // The test must come before the cast, because converting a NaN or a value too large for
    // int32_t is undefined. On failure the caller's variable keeps its value.
    if (!std::isfinite(u) || std::fabs(u) > 1.0e9)
        return false;
    *units = int32_t(u);
    return true;
}

// A rectangle of the language as document units; 39 when it is smaller than
// `least` units, larger than the document or outside it.
int16_t RectFromArgs(ChartDocument& doc, void** params, int first, int32_t least, ChartDocRect* out)
{
    // Reads four parameters from `first` on: x and y of one corner, then x and y of the opposite
    // one.
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!ToUnits(ChartArgReal(params, first + i), &v[i]))
            return kChartErrBadRect;
    // The corners may come in either order; sorting them gives left below right and top below
    // bottom, still measured downward.
    const int32_t left = std::min(v[0], v[2]), right = std::max(v[0], v[2]);
    const int32_t top = std::min(v[1], v[3]), bottom = std::max(v[1], v[3]);
    const ChartDocRect page = ChartDocumentRect(doc);
    if (right - left < least || bottom - top < least)
        return kChartErrBadRect;
    // Document coordinates grow upward, so the page height is top minus bottom, and a y of 10
    // points ends up at page.top - 10240.
    if (left < 0 || top < 0 || right > page.right - page.left || bottom > page.top - page.bottom)
        return kChartErrBadRect;
    *out = ChartDocRect { page.top - top, page.left + left, page.top - bottom, page.left + right };
    return 0;
}

// The objects an object-set reference names: -3 the text in edit, -1 all, 0 the
// selected ones, n the object with id n (groups searched). -2 (the defaults) gives
// no objects and `defaults`.
void FindById(Handle list, int32_t id, std::vector<Handle>& out, int depth)
{
    const int16_t n = ChartHandleListCount(list);
    // The search stops at the first match, so at most one object is found, the first in list order
    // should two share an id.
    for (int16_t i = 1; i <= n && out.empty(); ++i) {
        Handle o = ChartHandleListEntry(list, i);
        const ChartObject* head = ChartObjectOf(o);
        if (head == nullptr)
            continue;
        // A group whose own id matches is returned itself. Otherwise its members are searched, and
        // the depth limit ends the descent after 64 levels of nesting.
        if (head->id == id)
            out.push_back(o);
        else if (head->kind == kChartObjGroup && depth < 64)
            FindById(ChartHandleOf(ChartObjectAs<ChartGroupObject>(o)->members), id, out, depth + 1);
    }
}

// Fills `out` from a reference. On a 0 return with `defaults` false the set holds at least one
// valid object, and callers index set[0] on the strength of that. For -2 the return is also 0 but
// the set is empty, so `defaults` must be checked before the set is used.
int16_t ObjectSet(ChartDocument& doc, int32_t reference, std::vector<Handle>& out, bool* defaults)
{
    *defaults = false;
    out.clear();
    Handle list = ChartHandleOf(doc.objects);
    if (reference == -2) {
        *defaults = true;
        return 0;
    }
    if (reference == -3) {
        // The edited text is checked as an object first, since the stored reference may name none.
        if (ChartObjectOf(ChartHandleOf(doc.editedText)) == nullptr)
            return kChartErrNoTextEdited;
        out.push_back(ChartHandleOf(doc.editedText));
        return 0;
    }
    if (reference < -3)
        return kChartErrBadReference;
    if (reference > 0) {
        FindById(list, reference, out, 0);
        return out.empty() ? int16_t(kChartErrNoSuchObject) : int16_t(0);
    }
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(list, i);
        const ChartObject* head = ChartObjectOf(o);
        // References 0 and -1 take entries of the document's own list. A group counts as one
        // object and its members are not added.
        if (head != nullptr && (reference == -1 || (head->flags & kChartFlagSelected) != 0))
            out.push_back(o);
    }
    if (out.empty())
        return reference == -1 ? kChartErrNoObjects : kChartErrNothingSelected;
    return 0;
}

// The pointer leads into the object's own record, so writing through it changes the object. A text
// object's pen is its frame; kinds without a pen, groups and charts among them, give null, which
// callers take as nothing to do.
ChartLineStyle* PenOf(Handle o)
{
    ChartObject* head = ChartObjectOf(o);
    if (head == nullptr)
        return nullptr;
    switch (head->kind) {
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc: return &ChartObjectAs<ChartShapeObject>(o)->line;
    case kChartObjLine: return &ChartObjectAs<ChartLineObject>(o)->line;
    case kChartObjText: return &ChartObjectAs<ChartTextObject>(o)->frame;
    default: return nullptr;
    }
}

// Just the closed shapes have a fill. Lines and text objects give null, as do the kinds that have
// no pen.
ChartFillStyle* FillOf(Handle o)
{
    ChartObject* head = ChartObjectOf(o);
    if (head == nullptr)
        return nullptr;
    switch (head->kind) {
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc: return &ChartObjectAs<ChartShapeObject>(o)->fill;
    default: return nullptr;
    }
}

// A new shape takes the document's defaults for new objects, then goes on top.
int16_t AddNew(ChartDocument& doc, Handle object, void* result)
{
    // Defaults replace the pen and fill but leave geometry alone, so callers set bounds, radius
    // and arrow ends before they come here.
    ChartApplyNewObjectDefaults(doc, object, false);
    // AddNew takes over the object. When it cannot be added it is disposed of here, and the caller
    // just passes the error on.
    const OSErr error = ChartAddObject(doc, object);
    if (error != 0) {
        ChartDisposeObject(doc, &object);
        return error;
    }
    ChartMarkModified(doc);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
    // The id replaces the no-value answer that each caller put in the result at its start, so a
    // command that fails midway does not answer with an id.
    ChartResult32(result, ChartObjectOf(object)->id);
    return 0;
}

// Each side must be at least one point, the `least` of kUnits. The arguments are checked before
// the object is made, so a refusal leaves nothing to dispose of.
int16_t NewRectangle(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    ChartDocRect r {};
    if (const int16_t error = RectFromArgs(doc, params, 1, kUnits, &r); error != 0)
        return error;
    const double radius = ChartArgReal(params, 5);
    // The test is written as a negation so that a NaN radius is refused too.
    if (!(radius >= 0 && radius <= 100))
        return kChartErrBadRadius;
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjRect, &o); error != 0)
        return error;
    ChartObjectOf(o)->bounds = r;
    // The radius is kept in units: 5 points are stored as 5120.
    ChartObjectAs<ChartRectObject>(o)->cornerRadius = int32_t(radius * kUnits);
    return AddNew(doc, o, result);
}

// An oval is stored as an arc of the full 360 degrees; ObjectKindCode tells ovals from partial
// arcs by that angle.
int16_t NewOval(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    ChartDocRect r {};
    if (const int16_t error = RectFromArgs(doc, params, 1, kUnits, &r); error != 0)
        return error;
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjArc, &o); error != 0)
        return error;
    ChartObjectOf(o)->bounds = r;
    auto* arc = ChartObjectAs<ChartArcObject>(o);
    arc->radiusV = (r.top - r.bottom) / 2;
    arc->radiusH = (r.right - r.left) / 2;
    // The vertical coordinate grows upward, so the centre lies one radius above the bottom: a top
    // of 4096 and a bottom of 2048 give a radius of 1024 and a centre at 3072.
    arc->centre = ChartDocPoint { r.bottom + arc->radiusV, r.left + arc->radiusH };
    arc->start = 0;
    arc->arc = 360;
    return AddNew(doc, o, result);
}

int16_t NewLine(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    // The order is x and y of the first end, then of the second. Unlike the corners of a rectangle
    // the ends are not sorted, because the line keeps which end is first.
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!ToUnits(ChartArgReal(params, 1 + i), &v[i]))
            return kChartErrBadRect;
    const ChartDocRect page = ChartDocumentRect(doc);
    // Even entries are x and are held against the page width, odd ones are y and are held against
    // its height. There is no least size, so a level or upright line passes.
    for (int i = 0; i < 4; ++i)
        if (v[i] < 0 || v[i] > (i % 2 == 0 ? page.right - page.left : page.top - page.bottom))
            return kChartErrBadRect;
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjLine, &o); error != 0)
        return error;
    auto* line = ChartObjectAs<ChartLineObject>(o);
    line->first = ChartDocPoint { page.top - v[1], page.left + v[0] };
    line->second = ChartDocPoint { page.top - v[3], page.left + v[2] };
    // Bounds are listed top, left, bottom, right. The top is the larger v, since v grows upward.
    ChartObjectOf(o)->bounds = ChartDocRect { std::max(line->first.v, line->second.v),
        std::min(line->first.h, line->second.h), std::min(line->first.v, line->second.v),
        std::max(line->first.h, line->second.h) };
    // Values 0 to 3 set the arrow ends; others take the document's default.
    const int16_t arrows = ChartArg16(params, 5);
    line->arrowEnds = arrows >= 0 && arrows <= 3 ? uint8_t(arrows) : *SettingsAt(doc, kDefaultLineEnds);
    return AddNew(doc, o, result);
}

// Gives the language's number for an object's kind. The head is not tested for null, so the handle
// must be a valid object, as those from ObjectSet are.
int16_t ObjectKindCode(Handle o)
{
    const ChartObject* head = ChartObjectOf(o);
    switch (head->kind) {
    case kChartObjText: return 1;
    case kChartObjPicture: return 3;
    case kChartObjImage: return 4;
    case kChartObjChart: return 5;
    case kChartObjRect: return 6;
    case kChartObjPolygon: return 7;
    // A full turn is an oval, 8; less than that is an arc, 9. An arc of 90 degrees gives 9.
    case kChartObjArc: return ChartObjectAs<ChartArcObject>(o)->arc >= 360 ? 8 : 9;
    case kChartObjLine: return 10;
    case kChartObjGroup: return 11;
    default: return 0;
    }
}

int16_t ObjectKind(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    std::vector<Handle> set;
    bool defaults = false;
    // Failures to find objects are all reported with the same code as mixed kinds. The defaults
    // end here as well, since their set is empty and they have no kind.
    if (ObjectSet(doc, ChartArg32(params, 1), set, &defaults) != 0 || set.empty())
        return kChartErrValuesDiffer;
    const int16_t kind = ObjectKindCode(set[0]);
    for (Handle o : set)
        if (ObjectKindCode(o) != kind)
            return kChartErrValuesDiffer;
    ChartResult32(result, kind);
    return 0;
}

int16_t GetUserValue(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults) {
        // For the defaults the answer is the value that the settings hold for new objects.
        ChartResult32(result, doc.settings.creationDefault);
        return 0;
    }
    if (error != 0 || set.empty())
        return kChartErrValuesDiffer;
    const int32_t value = ChartObjectOf(set[0])->creationDefault;
    // One number can be returned just when all objects agree; otherwise the result keeps its
    // no-value answer and an error is returned.
    for (Handle o : set)
        if (ChartObjectOf(o)->creationDefault != value)
            return kChartErrValuesDiffer;
    ChartResult32(result, value);
    return 0;
}

int16_t SetUserValue(ChartDocument& doc, void*, void** params)
{
    const int32_t value = ChartArg32(params, 2);
    // The no-value number cannot be stored, because GetUserValue answers with it when it has no
    // common value to give.
    if (value == kChartNoValue)
        return kChartErrNothingToChange;
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults) {
        doc.settings.creationDefault = value;
        return 0;
    }
    if (error != 0)
        return error;
    for (Handle o : set)
        ChartObjectOf(o)->creationDefault = value;
    ChartMarkModified(doc);
    return 0;
}

// The smallest rectangle around all objects of the set. The set must not be empty, as the first
// object's bounds start the result.
ChartDocRect Union(const std::vector<Handle>& set)
{
    ChartDocRect r = ChartObjectOf(set[0])->bounds;
    for (Handle o : set)
        ChartUnionDocRect(r, ChartObjectOf(o)->bounds, &r);
    return r;
}

int16_t ObjectRect(ChartDocument& doc, void*, void** params)
{
    // Parameters 2 to 5 are cleared before anything can fail, so they do not keep the caller's old
    // numbers.
    for (int i = 2; i <= 5; ++i)
        ChartSetArgReal(params, i, kChartNoValue);
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    // The defaults are no drawn object and so have no rectangle.
    if (defaults)
        error = kChartErrBadReference;
    if (error != 0)
        return error;
    const ChartDocRect r = Union(set);
    const ChartDocRect page = ChartDocumentRect(doc);
    // Back from units to points measured from the page's top-left corner, the reverse of
    // RectFromArgs. With the page top at 800000, an object top at 789760 is answered as 10 points.
    ChartSetArgReal(params, 2, (double(r.left) - page.left) / kUnits);
    ChartSetArgReal(params, 3, (double(page.top) - r.top) / kUnits);
    ChartSetArgReal(params, 4, (double(r.right) - page.left) / kUnits);
    ChartSetArgReal(params, 5, (double(page.top) - r.bottom) / kUnits);
    return 0;
}

// The pen or fill of a set: each attribute answered when all that have it agree.
struct StyleAnswer {
    // -1 is the answer for a pattern on which the objects differ; colour and width use the
    // no-value number for that.
    int32_t pattern = -1;
    int32_t colour = kChartNoValue;
    double width = kChartNoValue;
    bool differs = false;
    // Set once one object with the attribute has been gathered. The first fills in the answer and
    // later ones are compared with it.
    bool any = false;
};

// Adds one style to the answer. The first one is stored; each later one can just clear the
// matching `Same` flags, and a cleared flag is not set again. Everything is compared in the
// language's form, not as raw bytes.
void Gather(ChartDocument& doc, const uint8_t kind, const uint8_t* pattern, int32_t colour, int16_t width,
    bool line, StyleAnswer& a, bool first, bool& patternSame, bool& colourSame, bool& widthSame)
{
    const int32_t code = ChartPatternCodeOfStyle(kind, pattern, Patterns(doc, line), kPatternCount);
    const int32_t language = ChartColourToLanguage(colour) & 0xFFFFFF;
    // An int16_t divided by 1024 is exact in a double, so comparing widths with == below is sound.
    const double w = double(width) / kUnits;
    if (first) {
        a.pattern = code;
        a.colour = language;
        a.width = w;
        return;
    }
    patternSame = patternSame && code == a.pattern;
    colourSame = colourSame && language == a.colour;
    widthSame = widthSame && w == a.width;
}

// Serves both GetPen and GetFill. Pattern, colour and, for pens, width are answered separately, so
// objects that share a colour but not a pattern still give that colour.
int16_t GetStyle(ChartDocument& doc, void** params, bool pen)
{
    const int outputs = pen ? 3 : 2;
    ChartSetArg16(params, 2, int16_t(kChartNoValue));
    ChartSetArg32(params, 3, kChartNoValue);
    if (pen)
        ChartSetArgReal(params, 4, kChartNoValue);
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (error != 0)
        return error;
    StyleAnswer a;
    bool patternSame = true, colourSame = true, widthSame = true;
    if (defaults) {
        // A line style serves as the buffer for either kind. A fill's 14 bytes match the start of
        // a line style, and the width, which a fill lacks, makes up the last two and stays 0.
        ChartLineStyle p {};
        std::memcpy(&p, SettingsAt(doc, pen ? kDefaultLine : kDefaultFill), pen ? 16 : 14);
        Gather(doc, p.kind, p.pattern, p.colour, p.width, pen, a, true, patternSame, colourSame, widthSame);
        a.any = true;
    }
    for (Handle o : set) {
        if (pen) {
            // Objects without the attribute are passed over, so a picture among rectangles does
            // not spoil the answer.
            if (const ChartLineStyle* s = PenOf(o)) {
                Gather(doc, s->kind, s->pattern, s->colour, s->width, true, a, !a.any, patternSame, colourSame,
                    widthSame);
                a.any = true;
            }
        } else if (const ChartFillStyle* s = FillOf(o)) {
            Gather(doc, s->kind, s->pattern, s->colour, 0, false, a, !a.any, patternSame, colourSame, widthSame);
            a.any = true;
        }
    }
    if (!a.any)
        return kChartErrNoAttribute;
    // Differing values are an error just when nothing at all agrees. If one attribute is shared,
    // the return is 0 and the others carry their markers.
    const bool allDiffer = !patternSame && !colourSame && (!pen || !widthSame);
    ChartSetArg16(params, 2, int16_t(patternSame ? a.pattern : -1));
    ChartSetArg32(params, 3, colourSame ? a.colour : kChartNoValue);
    if (pen)
        ChartSetArgReal(params, 4, widthSame ? a.width : double(kChartNoValue));
    (void)outputs;
    return allDiffer ? int16_t(kChartErrValuesDiffer) : int16_t(0);
}

int16_t GetPen(ChartDocument& doc, void*, void** params) { return GetStyle(doc, params, true); }
int16_t GetFill(ChartDocument& doc, void*, void** params) { return GetStyle(doc, params, false); }

// The style change of a chart object goes to the part selected in it (none: nothing
// changes): a 2D chart's part by its reference, a 3D chart's through its type.
bool ChartStyleSelectedPart(ChartDocument& doc, Handle object, bool pen, int16_t flags, const ChartLineStyle& style)
{
    Handle record = ChartRecordOfObject(object);
    const uint8_t* r = ChartRecordBytes(record);
    // No record, or no attribute to change, counts as nothing changed; SetStyle then neither
    // recomputes the chart nor counts it as altered.
    if (r == nullptr || flags == 0)
        return false;
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    if (part == 0)
        return false;
    // A zero flag marks a 3D chart, whose type gets the change as a message. The part is not
    // decoded here, and the answer is true once the message is sent.
    if (r[kCr2DFlag] == 0) {
        ChartElementStyleMessage m { 0, 0, flags, {} };
        // A pen fills 16 bytes of the message and a fill 14, the same split as in the settings.
        std::memcpy(m.style, &style, pen ? 16 : 14);
        ChartTypeMessage(&doc, pen ? kChartMsgPenSet : kChartMsgFillSet, &m, nullptr, record);
        return true;
    }
    int16_t kind = 0;
    int32_t number = 0;
    // For a 2D chart the part number is split into a kind and a number, and these are decoded into
    // an element and its index. An element kind of 0 means that nothing there can be styled.
    ChartPartToReference(part, &kind, &number);
    const ChartElement e = ChartDecodeTypeVariant(kind, number);
    if (e.kind == 0)
        return false;
    if (pen)
        return ChartSetElementPen(&doc, e.kind, e.index, style, flags, record);
    ChartFillStyle fill {};
    // The fill takes the first 14 bytes of the line style, everything but the width.
    std::memcpy(&fill, &style, 14);
    return ChartSetElementFill(&doc, e.kind, e.index, fill, flags, record);
}

// A text change of a chart object goes to the part selected in it the same way.
bool ChartTextSelectedPart(ChartDocument& doc, Handle object, int16_t flags, const ChartTextStyle& text)
{
    Handle record = ChartRecordOfObject(object);
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || flags == 0)
        return false;
    // Text goes to the chart's selected part too; with no part selected nothing changes and the
    // answer is false.
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    if (part == 0)
        return false;
    if (r[kCr2DFlag] == 0) {
        ChartElementStyleMessage m { 0, 0, flags, {} };
        // The text style is packed without gaps: font at 0, size at 2, face at 4 and colour at 6,
        // ten bytes in all. The default text in the settings has the same layout.
        std::memcpy(m.style, &text.font, 2);
        std::memcpy(m.style + 2, &text.size, 2);
        std::memcpy(m.style + 4, &text.face, 2);
        std::memcpy(m.style + 6, &text.colour, 4);
        ChartTypeMessage(&doc, kChartMsgTextSet, &m, nullptr, record);
        return true;
    }
    int16_t kind = 0;
    int32_t number = 0;
    ChartPartToReference(part, &kind, &number);
    const ChartElement e = ChartDecodeTypeVariant(kind, number);
    return e.kind != 0 && ChartSetElementText(&doc, e.kind, e.index, text, flags, record);
}

// Serves SetPen and SetFill, and through StylesFromArrays the array commands. An argument outside
// its range leaves that attribute alone: a pattern code below 1, a negative colour, or a width
// outside 0 to 16 points.
int16_t SetStyle(ChartDocument& doc, void** params, bool pen)
{
    const int16_t code = ChartArg16(params, 2);
    const int32_t colour = ChartArg32(params, 3);
    const double width = pen ? ChartArgReal(params, 4) : -1.0;
    const bool setPattern = code >= 1 && code <= 36;
    const bool setColour = colour >= 0;
    const bool setWidth = pen && width >= 0 && width <= 16;
    // A pattern code above 36 is an error rather than a request to leave the pattern alone.
    if (code > 36)
        return kChartErrBadOption;
    if (!setPattern && !setColour && !setWidth)
        return kChartErrNothingToChange;
    uint8_t kind = 0, pattern[8] = {};
    // The code is turned into kind and pattern before any object is touched, so one that cannot be
    // used changes nothing.
    if (setPattern && !ChartStyleFromPatternCode(code, Patterns(doc, pen), kPatternCount, &kind, pattern))
        return kChartErrBadOption;
    // The styles lie packed in their records: their fields are written byte by byte.
    auto apply = [&](uint8_t* styleKind, uint8_t* stylePattern, void* styleColour, void* styleWidth) {
        if (setPattern) {
            *styleKind = kind;
            std::memcpy(stylePattern, pattern, 8);
        }
        if (setColour) {
            // Just the low 24 bits of the language's colour are used, the same mask that GetStyle
            // puts on its answer.
            const int32_t c = ChartColourFromLanguage(colour & 0xFFFFFF);
            std::memcpy(styleColour, &c, sizeof c);
        }
        if (setWidth && styleWidth != nullptr) {
            // Widths are rounded to whole units: 2.5 points give 2560. The largest accepted, 16
            // points, gives 16384 and fits the int16_t field.
            const int16_t w = int16_t(std::lround(width * kUnits) > 32767 ? 32767 : std::lround(width * kUnits));
            std::memcpy(styleWidth, &w, sizeof w);
        }
    };
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults) {
        ChartLineStyle s {};
        // The defaults are copied out, changed and copied back whole, so attributes that were not
        // asked for keep their stored values.
        uint8_t* at = SettingsAt(doc, pen ? kDefaultLine : kDefaultFill);
        std::memcpy(&s, at, pen ? 16 : 14);
        apply(&s.kind, s.pattern, &s.colour, pen ? static_cast<void*>(&s.width) : nullptr);
        std::memcpy(at, &s, pen ? 16 : 14);
        return 0;
    }
    if (error != 0)
        return error;
    bool changed = false;
    for (Handle o : set) {
        // The old bounds are kept because recomputing a chart may alter them; the areas before and
        // after are both redrawn.
        const ChartDocRect before = ChartObjectOf(o)->bounds;
        if (ChartObjectOf(o)->kind == kChartObjChart) {
            // A chart takes the change on its selected part, as the change flags of
            // its own styles.
            ChartLineStyle s {};
            // The style starts out as zeros, so just the fields named in the flags mean anything
            // to the chart.
            apply(&s.kind, s.pattern, &s.colour, pen ? static_cast<void*>(&s.width) : nullptr);
            int16_t flags = 0;
            // A code that yields kind 1 is passed as a shade, any other as a pattern.
            if (setPattern)
                flags |= kind == 1 ? kChartStyleShade : kChartStylePattern;
            if (setColour)
                flags |= kChartStyleColour;
            if (setWidth)
                flags |= kChartStyleWidth;
            if (ChartStyleSelectedPart(doc, o, pen, flags, s)) {
                changed = true;
                ChartRecomputeChart(doc, o);
            }
        } else if (pen) {
            if (ChartLineStyle* s = PenOf(o)) {
                apply(&s->kind, s->pattern, &s->colour, &s->width);
                changed = true;
            }
        } else if (ChartFillStyle* s = FillOf(o)) {
            apply(&s->kind, s->pattern, &s->colour, static_cast<void*>(nullptr));
            changed = true;
        }
        ChartInvalidateDocRect(doc, before);
        ChartInvalidateDocRect(doc, ChartObjectOf(o)->bounds);
    }
    // Nothing in the set had the attribute, for example fills asked of lines; the document is then
    // not marked as modified.
    if (!changed)
        return kChartErrNoAttribute;
    ChartMarkModified(doc);
    return 0;
}

int16_t SetPen(ChartDocument& doc, void*, void** params) { return SetStyle(doc, params, true); }
int16_t SetFill(ChartDocument& doc, void*, void** params) { return SetStyle(doc, params, false); }

// Moves the whole set so that the top-left corner of its joint rectangle lands on the given point.
// The objects keep their places relative to each other.
int16_t MoveObjects(ChartDocument& doc, void*, void** params)
{
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults)
        error = kChartErrBadReference;
    if (error != 0)
        return error;
    int32_t x = 0, y = 0;
    if (!ToUnits(ChartArgReal(params, 2), &x) || !ToUnits(ChartArgReal(params, 3), &y))
        return kChartErrWouldLeave;
    const ChartDocRect r = Union(set);
    const ChartDocRect page = ChartDocumentRect(doc);
    // The shift is worked out in 64 bits because the sums may pass the int32_t range. With the
    // page's left at 0, a target of 2048 units and a set starting at 5120 give a shift of -3072.
    const int64_t dh64 = int64_t(page.left) + x - r.left;
    const int64_t dv64 = int64_t(page.top) - y - r.top;
    // The joint rectangle must stay inside the document; otherwise nothing moves at all.
    if (r.left + dh64 < page.left || r.right + dh64 > page.right || r.top + dv64 > page.top ||
        r.bottom + dv64 < page.bottom)
        return kChartErrWouldLeave;
    // Narrowing is left until after the page test, which has bounded both shifts.
    const int32_t dh = int32_t(dh64), dv = int32_t(dv64);
    Handle list = nullptr;
    // -108 is the Mac's error for lack of memory, which other commands here return as well.
    if (ChartNewHandleList(0, &list) != 0)
        return -108;
    for (Handle o : set)
        ChartAppendToHandleList(o, list);
    // The old area is invalidated before the move and the new one after it. The bounds are read
    // again for the second, since the move has changed them.
    ChartInvalidateDocRect(doc, r);
    ChartMoveObjects(doc, dh, dv, list);
    // This frees the temporary list; the objects are still used on the next line and stay in the
    // document.
    ChartDisposeHandle(list);
    ChartInvalidateDocRect(doc, Union(set));
    ChartMarkModified(doc);
    return 0;
}

int16_t CountObjects(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    std::vector<Handle> set;
    bool defaults = false;
    const int32_t reference = ChartArg32(params, 1);
    const int16_t error = ObjectSet(doc, reference, set, &defaults);
    // An empty document is a valid count of 0 for -1, though ObjectSet reports it as an error.
    if (reference == -1 && error == kChartErrNoObjects) {
        ChartResult32(result, 0);
        return 0;
    }
    if (error != 0 || defaults)
        return error != 0 ? error : int16_t(kChartErrBadReference);
    // A group named by its id is counted by its direct members, so a group of three gives 3. With
    // other references it counts as one object.
    if (reference > 0 && ChartObjectOf(set[0])->kind == kChartObjGroup) {
        ChartResult32(result, ChartHandleListCount(ChartHandleOf(ChartObjectAs<ChartGroupObject>(set[0])->members)));
        return 0;
    }
    ChartResult32(result, int32_t(set.size()));
    return 0;
}

int16_t ObjectId(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    const int32_t reference = ChartArg32(params, 1);
    const int32_t index = ChartArg32(params, 2);
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, reference, set, &defaults);
    if (defaults)
        error = kChartErrBadReference;
    // With -1 an empty document is let through and fails the index test instead, so the caller
    // gets an index error.
    if (error != 0 && !(reference == -1 && error == kChartErrNoObjects))
        return error;
    // With an id the index runs over the direct members of that group; other kinds have nothing to
    // index.
    if (reference > 0) {
        if (ChartObjectOf(set[0])->kind != kChartObjGroup)
            return kChartErrWrongObjectType;
        // The member list is fetched before the set is cleared, because the group itself is the
        // set's first entry.
        Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(set[0])->members);
        set.clear();
        for (int16_t i = 1; i <= ChartHandleListCount(members); ++i)
            set.push_back(ChartHandleListEntry(members, i));
    }
    // Indexes count from 1, so the lookup below subtracts one.
    if (index < 1 || index > int32_t(set.size()))
        return kChartErrBadIndex;
    ChartResult32(result, ChartObjectOf(set[size_t(index - 1)])->id);
    return 0;
}

// The elements of an array parameter as numbers; false when it is no array of
// reals, integers or longs.
bool NumbersOf(void** params, int index, std::vector<double>& out)
{
    LanguageValueRecord a;
    // The parameter points to a language value; it is copied to a local record, so nothing is read
    // through a pointer of another type.
    std::memcpy(static_cast<void*>(&a), params[index], sizeof a);
    if (a.type != kLvRealArray && a.type != kLvIntegerArray && a.type != kLvLongArray)
        return false;
    // A negative count is treated as an empty array.
    const int32_t n = std::max(0, a.Get<int32_t>(kLvArrayCount));
    out.clear();
    // Reading starts at element 1; element 0 is not part of the numbers.
    for (int32_t i = 1; i <= n; ++i) {
        LanguageValueRecord v;
        GetArrayElement(a, i, 0, false, v);
        // The element's own type decides how it is read, and all three kinds end up as doubles.
        out.push_back(v.type == kLvReal ? v.Real() : v.type == kLvInteger ? v.Integer() : double(v.Long()));
    }
    return true;
}

// Tells whether the array value has a data handle at all, which is a different question from
// whether its count is 0.
bool HasData(void** params, int index)
{
    LanguageValueRecord a;
    std::memcpy(static_cast<void*>(&a), params[index], sizeof a);
    return a.GetHandle(kLvDataHandle) != nullptr;
}

// Builds a polygon from an array of x and an array of y in points. The whole shape is checked
// before memory is taken, so the early returns have nothing to free.
int16_t NewPolygon(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    std::vector<double> xs, ys;
    if (!NumbersOf(params, 1, xs) || !NumbersOf(params, 2, ys))
        return kChartErrBadArrayType;
    if (xs.size() != ys.size() || xs.size() < 3)
        return kChartErrBadArrayType;
    // The limit keeps the point count and the 1-based indexes below within int16_t.
    if (xs.size() > 32760)
        return kChartErrTooManyPoints;
    const ChartDocRect page = ChartDocumentRect(doc);
    std::vector<ChartDocPoint> points;
    for (size_t i = 0; i < xs.size(); ++i) {
        int32_t x = 0, y = 0;
        if (!ToUnits(xs[i], &x) || !ToUnits(ys[i], &y))
            return kChartErrBadRect;
        points.push_back(ChartDocPoint { page.top - y, page.left + x });
    }
    // A last point equal to the first is dropped: a square given as five points with the start
    // repeated is stored as four.
    if (points.back().v == points.front().v && points.back().h == points.front().h)
        points.pop_back();
    // The bounds start from the first point and not from zero, which would stretch them to the
    // origin.
    ChartDocRect bounds { points[0].v, points[0].h, points[0].v, points[0].h };
    for (const ChartDocPoint& p : points)
        ChartExtendDocRect(&bounds, p);
    // Testing the joint bounds covers all points at once.
    if (bounds.left < page.left || bounds.right > page.right || bounds.top > page.top || bounds.bottom < page.bottom)
        return kChartErrBadRect;
    Handle list = ChartNewPointList(int16_t(points.size()));
    if (list == nullptr)
        return -108;
    // Points in the list count from 1, and this call takes h before v, the reverse of their order
    // in ChartDocPoint.
    for (size_t i = 0; i < points.size(); ++i)
        ChartSetPointHV(list, int16_t(i + 1), points[i].h, points[i].v);
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjPolygon, &o); error != 0) {
        // Until the list is stored in the object it belongs to this function, so it has to be
        // freed by hand here.
        ChartDisposeHandle(list);
        return error;
    }
    ChartObjectOf(o)->bounds = bounds;
    ChartObjectAs<ChartPolygonObject>(o)->points = ChartHandleValue(list);
    return AddNew(doc, o, result);
}

int16_t NewPicture(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    Handle given = ChartArgPicture(params, 1);
    // The last six bytes of the handle are left out of the picture. What remains must be at least
    // 10 bytes, enough for the size word and the frame of a QuickDraw picture.
    const int32_t size = given != nullptr ? TbHandleGetSize(given) - 6 : 0;
    if (size < 10)
        return kChartErrEmptyHandle;
    int16_t frame[4];
    // The frame follows the two-byte size and lists top, left, bottom, right.
    std::memcpy(frame, *given + 2, 8);
    int32_t left = 0, top = 0;
    if (!ToUnits(ChartArgReal(params, 2), &left) || !ToUnits(ChartArgReal(params, 3), &top))
        return kChartErrBadRect;
    // One picture point becomes one document point. A frame of 0, 0, 72, 144 gives a width of
    // 147456 units and a height of 73728.
    const int32_t width = (int32_t(frame[3]) - frame[1]) * kUnits, height = (int32_t(frame[2]) - frame[0]) * kUnits;
    const ChartDocRect page = ChartDocumentRect(doc);
    const ChartDocRect bounds { page.top - top, page.left + left, page.top - top - height, page.left + left + width };
    if (width < 0 || height < 0 || left < 0 || top < 0 || bounds.right > page.right || bounds.bottom < page.bottom)
        return kChartErrBadRect;
    // The object gets a copy of its own, so the caller's picture stays with the caller.
    Handle copy = ChartNewHandle(size);
    if (copy == nullptr)
        return -108;
    std::memcpy(*copy, *given, size_t(size));
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjPicture, &o); error != 0) {
        ChartDisposeHandle(copy);
        return error;
    }
    ChartObjectOf(o)->bounds = bounds;
    ChartObjectAs<ChartPictureObject>(o)->picture = ChartHandleValue(copy);
    return AddNew(doc, o, result);
}

int16_t SelectObjects(ChartDocument& doc, void*, void** params)
{
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults)
        error = kChartErrBadReference;
    if (error != 0)
        return error;
    // Any pending edit is ended before the selection changes.
    if (TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
    const int16_t mode = ChartArg16(params, 2);
    // Only top-level objects are selected.
    Handle list = ChartHandleOf(doc.objects);
    for (Handle o : set) {
        // A reference by id can find an object inside a group. Such an object is not in the
        // document's list, so it is skipped and the command still returns 0.
        bool top = false;
        for (int16_t i = 1; i <= ChartHandleListCount(list) && !top; ++i)
            top = ChartHandleListEntry(list, i) == o;
        if (!top)
            continue;
        const bool selected = (ChartObjectOf(o)->flags & kChartFlagSelected) != 0;
        // Mode 0 deselects, 2 reverses each object by itself, and other values select.
        ChartSelectObject(doc, o, mode == 0 ? false : mode == 2 ? !selected : true);
    }
    // The flags are set one by one above; the selection is rebuilt once after them, before the
    // redraw and the menus that follow.
    ChartRebuildSelection(doc);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
    return 0;
}

// Gives each object of the set the same width and height. The top-left corner stays where it is
// and the right and bottom edges move.
int16_t SizeObjects(ChartDocument& doc, void*, void** params)
{
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults)
        error = kChartErrBadReference;
    if (error != 0)
        return error;
    int32_t width = 0, height = 0;
    // Negative sizes are raised to 0 before conversion.
    if (!ToUnits(std::max(0.0, ChartArgReal(params, 2)), &width) || !ToUnits(std::max(0.0, ChartArgReal(params, 3)), &height))
        return kChartErrBadRect;
    for (Handle o : set) {
        const ChartDocRect before = ChartObjectOf(o)->bounds;
        // The new bottom is the top minus the height, as v grows upward.
        ChartSetObjectBounds(doc, ChartDocRect { before.top, before.left, before.top - height, before.left + width }, o);
        ChartInvalidateDocRect(doc, before);
        ChartInvalidateDocRect(doc, ChartObjectOf(o)->bounds);
    }
    ChartMarkModified(doc);
    return 0;
}

// Lines the objects up with the joint rectangle of the set. For each direction 1 is the left or
// top edge, 2 the centre and 3 the right or bottom edge; other values leave that direction alone.
int16_t AlignObjects(ChartDocument& doc, void*, void** params)
{
    std::vector<Handle> set;
    bool defaults = false;
    int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults)
        error = kChartErrBadReference;
    if (error != 0)
        return error;
    const int16_t horizontal = ChartArg16(params, 2), vertical = ChartArg16(params, 3);
    const ChartDocRect all = Union(set);
    const ChartDocRect page = ChartDocumentRect(doc);
    // The shifts are all worked out and tested first, so one object that would leave the document
    // stops the command before any has moved.
    std::vector<std::pair<int32_t, int32_t>> moves;
    for (Handle o : set) {
        const ChartDocRect& r = ChartObjectOf(o)->bounds;
        // The sums are taken in 64 bits, as adding two edges may pass the int32_t range. For a
        // centre, a set from 0 to 10000 and an object from 1000 to 3000 give 5000 - 2000, a shift
        // of 3000.
        int64_t dh = 0, dv = 0;
        if (horizontal == 1)
            dh = int64_t(all.left) - r.left;
        else if (horizontal == 2)
            dh = (int64_t(all.left) + all.right) / 2 - (int64_t(r.left) + r.right) / 2;
        else if (horizontal == 3)
            dh = int64_t(all.right) - r.right;
        if (vertical == 1)
            dv = int64_t(all.top) - r.top;
        else if (vertical == 2)
            dv = (int64_t(all.top) + all.bottom) / 2 - (int64_t(r.top) + r.bottom) / 2;
        else if (vertical == 3)
            dv = int64_t(all.bottom) - r.bottom;
        if (r.left + dh < page.left || r.right + dh > page.right || r.top + dv > page.top || r.bottom + dv < page.bottom)
            return kChartErrWouldLeave;
        moves.emplace_back(int32_t(dh), int32_t(dv));
    }
    Handle one = nullptr;
    // One list with a single slot serves for all moves, because each object has its own shift and
    // is moved alone.
    if (ChartNewHandleList(1, &one) != 0)
        return -108;
    for (size_t i = 0; i < set.size(); ++i) {
        ChartSetHandleListEntry(one, 1, set[i]);
        ChartInvalidateDocRect(doc, ChartObjectOf(set[i])->bounds);
        ChartMoveObjects(doc, moves[i].first, moves[i].second, one);
        ChartInvalidateDocRect(doc, ChartObjectOf(set[i])->bounds);
    }
    // The slot is emptied before the list is let go, so it no longer refers to an object.
    ChartSetHandleListEntry(one, 1, nullptr);
    ChartDisposeHandle(one);
    ChartMarkModified(doc);
    return 0;
}

// The selection of the text being edited.
int16_t TextSelection(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 1, int16_t(kChartNoValue));
    ChartSetArg16(params, 2, int16_t(kChartNoValue));
    Handle object = ChartHandleOf(doc.editedText);
    // The text record is asked for just when the edited text is a valid object.
    TbTextEdit* edit = ChartObjectOf(object) != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return kChartErrNoTextEdited;
    // The two ends may be stored in either order, so the smaller is answered as the start. Both
    // are held to 32767 to fit the 16-bit parameters.
    ChartSetArg16(params, 1, int16_t(std::clamp<int32_t>(std::min(edit->selStart, edit->selEnd), 0, 32767)));
    ChartSetArg16(params, 2, int16_t(std::clamp<int32_t>(std::max(edit->selStart, edit->selEnd), 0, 32767)));
    return 0;
}

// The text object a text command names (-3 the one being edited), edited from now on
// with the range of parameters 2 and 3 selected.
int16_t EditTextRange(ChartDocument& doc, void** params)
{
    const int32_t reference = ChartArg32(params, 1);
    Handle text = nullptr;
    if (reference == -3) {
        text = ChartHandleOf(doc.editedText);
        if (ChartObjectOf(text) == nullptr)
            return kChartErrNoTextEdited;
    } else if (const int16_t error = ChartResolveObjectRef(doc, kChartObjText, reference, &text); error != 0) {
        return error;
    }
    // The range is checked before editing begins, so a bad one does not open a text for editing.
    const int16_t start = ChartArg16(params, 2), end = ChartArg16(params, 3);
    if (start < 0 || end < 0 || start > end)
        return kChartErrBadRange;
    // Editing is started just when another text, or none, is being edited; a text already in edit
    // gets the new selection alone.
    if (ChartHandleOf(doc.editedText) != text && !ChartBeginTextEdit(doc, text))
        return kChartErrWrongObjectType;
    ChartTextSelect(doc, start, end);
    return 0;
}

int16_t SelectText(ChartDocument& doc, void*, void** params) { return EditTextRange(doc, params); }

// A field's reference in place of the range: the field must be one a text can show.
int16_t InsertField(ChartDocument& doc, void*, void** params)
{
    // Table and field are checked before EditTextRange, so a wrong one leaves the current edit and
    // selection as they were. Both are numbered from 1.
    const int16_t table = ChartArg16(params, 4), field = ChartArg16(params, 5);
    int16_t tables = 0, fields = 0, type = -1;
    if (ChartHostCountTables(&tables) != 0 || table < 1 || table > tables)
        return kChartErrBadTable;
    if (ChartHostCountFields(table, &fields) != 0 || field < 1 || field > fields ||
        ChartHostGetFieldType(table, field, &type) != 0)
        return kChartErrBadField;
    // Picture and blob fields are refused because they have no value a text can show.
    if (type == kChartValuePicture || type == kChartValueBlob)
        return kChartErrNotPictureField;
    if (const int16_t error = EditTextRange(doc, params); error != 0)
        return error;
    uint8_t format[256];
    ChartArgString(params, 6, format);
    ChartMarkModified(doc);
    // The format came as a length-prefixed string, so its text starts at the second byte.
    return ChartInsertFieldReference(doc, table, field, std::string(reinterpret_cast<const char*>(format + 1), format[0]));
}

// An expression's reference in place of the range (the text a handle of the caller's).
int16_t InsertExpression(ChartDocument& doc, void*, void** params)
{
    // The parameter carries a handle as a 32-bit number. It is tested before use, and one that is
    // invalid or empty is reported as empty text.
    Handle given = ChartHandleOf(ChartArg32(params, 4));
    const int32_t length = ChartIsValidHandle(given) && *given != nullptr ? TbHandleGetSize(given) : 0;
    if (length < 1)
        return kChartErrEmptyText;
    if (length > 253)
        return kChartErrTextTooLong;
    // The text is copied before editing starts, so the rest of the command does not depend on the
    // caller's handle.
    const std::string expression(*given, size_t(length));
    if (const int16_t error = EditTextRange(doc, params); error != 0)
        return error;
    uint8_t format[256];
    ChartArgString(params, 5, format);
    ChartMarkModified(doc);
    return ChartInsertExpressionReference(doc, expression, std::string(reinterpret_cast<const char*>(format + 1), format[0]));
}

// Commands 72 and 74 for each element of parallel arrays.
int16_t StylesFromArrays(ChartDocument& doc, void** params, bool pen)
{
    // The arrays are ids, patterns, colours and, for pens, widths.
    const int arrays = pen ? 4 : 3;
    std::vector<std::vector<double>> columns(static_cast<size_t>(arrays));
    for (int i = 0; i < arrays; ++i) {
        LanguageValueRecord a;
        std::memcpy(static_cast<void*>(&a), params[1 + i], sizeof a);
        // Ids and colours need 32 bits, so integer arrays are refused for them; patterns and
        // widths accept those too.
        const bool idOrColour = i == 0 || i == 2;
        const bool typeOk = idOrColour ? (a.type == kLvRealArray || a.type == kLvLongArray)
                                       : (a.type == kLvRealArray || a.type == kLvIntegerArray || a.type == kLvLongArray);
        if (!typeOk)
            return kChartErrBadArrayType;
        if (!HasData(params, 1 + i))
            return kChartErrNotHandle;
        NumbersOf(params, 1 + i, columns[size_t(i)]);
    }
    // The arrays are read as rows and must have equal lengths. The check comes before the first
    // change.
    for (const auto& c : columns)
        if (c.size() != columns[0].size())
            return kChartErrBadArrayType;
    // The code returned is the last row's. A row that fails does not stop the ones after it, and
    // arrays without elements give 0.
    int16_t code = 0;
    for (size_t k = 0; k < columns[0].size(); ++k) {
        // Each row is laid out as a parameter list for SetStyle. Entry 0 stays empty because
        // SetStyle reads from index 1, and ten bytes are enough for a width as an 80-bit extended
        // real.
        uint8_t buffers[5][10] = {};
        void* element[5] = { buffers[0], buffers[1], buffers[2], buffers[3], buffers[4] };
        const int32_t id = int32_t(columns[0][k]);
        // Held to the int16_t range first, since casting a larger double would be undefined.
        const int16_t pattern = int16_t(std::clamp(columns[1][k], -32768.0, 32767.0));
        const int32_t colour = int32_t(columns[2][k]);
        std::memcpy(buffers[1], &id, 4);
        std::memcpy(buffers[2], &pattern, 2);
        std::memcpy(buffers[3], &colour, 4);
        if (pen)
            DoubleToExtended(columns[3][k], buffers[4]);
        code = SetStyle(doc, element, pen);
    }
    return code;
}

int16_t LinesFromArrays(ChartDocument& doc, void*, void** params) { return StylesFromArrays(doc, params, true); }
int16_t FillsFromArrays(ChartDocument& doc, void*, void** params) { return StylesFromArrays(doc, params, false); }

// Editions: the edition services are not served here, so publishing reports their
// error (the edition made for it is let go) and a named one is never found; without a
// name the publish dialog asks for one.
int16_t Publish(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 2, name);
    // The dialog is shown just for an empty name; refusing it ends the command before the objects
    // are looked up.
    if (name[0] == 0 && !ChartAskEditionName(doc, name))
        return kChartErrCancelled;
    std::vector<Handle> set;
    bool defaults = false;
    if (const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults); error != 0 || defaults)
        return defaults ? int16_t(kChartErrBadReference) : error;
    return ChartPublishObjects(doc, set, name);
}

// An edition's name from the command, or chosen from the document's editions (title
// 2 for the publisher's editions, 3 to subscribe); false when the user cancelled.
bool EditionName(ChartDocument& doc, void** params, int index, int16_t title, uint8_t* name)
{
    // The callers' buffers hold 256 bytes. The name is cut to 31 by lowering its length byte; the
    // bytes after it stay but no longer count.
    ChartArgString(params, index, name);
    if (name[0] > 31)
        name[0] = 31;
    if (name[0] != 0)
        return true;
    ChartNameChoice chosen;
    if (!ChartChooseNameDialog(doc, title, &chosen))
        return false;
    // The copy takes the length byte and the text, hence one more than the length.
    std::memcpy(name, chosen.name, size_t(std::min<uint8_t>(chosen.name[0], 31)) + 1);
    return true;
}

// The document's picture edition of that name (null when none).
Handle PictureEdition(ChartDocument& doc, const uint8_t* name)
{
    // The lookup key is the 4-byte format followed by the length-prefixed name, with the rest
    // zero. The callers pass names that EditionName has cut to 31 bytes.
    uint8_t info[kChartEditionInfoSize] = {};
    const uint32_t format = kChartEditionPicture;
    std::memcpy(info, &format, 4);
    std::memcpy(info + 4, name, size_t(name[0]) + 1);
    return ChartFindEdition(doc, info);
}

int16_t Unpublish(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    if (!EditionName(doc, params, 1, 2, name))
        return kChartErrCancelled;
    Handle edition = PictureEdition(doc, name);
    // An edition that is not found is an error, and the document is then not marked as modified.
    if (edition == nullptr)
        return kChartErrNoEdition;
    ChartRemoveEdition(doc, edition);
    ChartMarkModified(doc);
    return 0;
}

// Subscribing goes through the edition services, which this host does not serve: an
// edition named or chosen is never there.
int16_t Subscribe(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    uint8_t name[256];
    if (!EditionName(doc, params, 1, 3, name))
        return kChartErrCancelled;
    return kChartErrNoEdition;
}

// Gives an existing edition its objects. This works just for an edition that has no members yet;
// one that has some is refused with 22.
int16_t EditionMembers(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    if (!EditionName(doc, params, 2, 2, name))
        return kChartErrCancelled;
    Handle edition = PictureEdition(doc, name);
    if (edition == nullptr)
        return kChartErrNoEdition;
    const ChartEdition* e = reinterpret_cast<const ChartEdition*>(*edition);
    if (ChartHandleListCount(ChartHandleOf(e->members)) > 0)
        return 22;
    std::vector<Handle> set;
    bool defaults = false;
    if (const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults); error != 0 || defaults)
        return defaults ? int16_t(kChartErrBadReference) : error;
    Handle members = nullptr;
    // The list is made at its full length and its slots, counted from 1, are filled in afterwards.
    if (ChartNewHandleList(int32_t(set.size()), &members) != 0)
        return -108;
    for (size_t i = 0; i < set.size(); ++i)
        ChartSetHandleListEntry(members, int16_t(i + 1), set[i]);
    // The record is reached through the handle again and not through `e`, which was taken before
    // the list was allocated; an allocation may move a handle's block.
    reinterpret_cast<ChartEdition*>(*edition)->members = ChartHandleValue(members);
    reinterpret_cast<ChartEdition*>(*edition)->changed = 1;
    ChartMarkModified(doc);
    return 0;
}

int16_t DeleteNamed(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 1, name);
    if (name[0] == 0) {
        // Without a name the user picks one of the document's named objects.
        ChartNameChoice chosen;
        if (!ChartChooseNameDialog(doc, 1, &chosen))
            return kChartErrCancelled;
        std::memcpy(name, chosen.name, size_t(chosen.name[0]) + 1);
    }
    // A name that matches nothing is no error: the command returns 0 and the document is not
    // marked as modified.
    if (ChartDeleteByName(doc, name))
        ChartMarkModified(doc);
    return 0;
}

// Text objects keep their text record as the document stream holds it (in this
// machine's order) until the text is edited: justification, line breaks, two
// rectangles, the text, and a style scrap of 20-byte runs.
constexpr int32_t kTextRecordFixed = 22;
// The longest text NewText accepts, in bytes.
constexpr int32_t kTextLimit = 32000;
constexpr int32_t kDefaultJustification = 122;
// Font, size, face and colour take 10 bytes from here and end at 133, where the default line
// begins. The justification is the byte just before.
constexpr int32_t kDefaultText = 123;
// Width or height given to a text whose rectangle has none: 216 points, or 221184 units.
constexpr int32_t kWidenedText = 216 * kUnits;

struct TextStyle {
    int16_t font = 0, size = 0, face = 0;
    int32_t colour = 0;  // packed, red highest
    // Holds 0, 1 or 0xFF; the language knows 0xFF as 2.
    uint8_t justification = 0;
};

// Collects the text defaults from their packed bytes. SetDefaultText writes the same offsets, so a
// change to one must be made in the other.
TextStyle DefaultText(ChartDocument& doc)
{
    TextStyle t;
    const uint8_t* p = SettingsAt(doc, kDefaultText);
    std::memcpy(&t.font, p, 2);
    std::memcpy(&t.size, p + 2, 2);
    std::memcpy(&t.face, p + 4, 2);
    std::memcpy(&t.colour, p + 6, 4);
    t.justification = *SettingsAt(doc, kDefaultJustification);
    return t;
}

void SetDefaultText(ChartDocument& doc, const TextStyle& t)
{
    uint8_t* p = SettingsAt(doc, kDefaultText);
    std::memcpy(p, &t.font, 2);
    std::memcpy(p + 2, &t.size, 2);
    std::memcpy(p + 4, &t.face, 2);
    std::memcpy(p + 6, &t.colour, 4);
    *SettingsAt(doc, kDefaultJustification) = t.justification;
}

// The style run at `at` of a text record and back.
void PutRun(uint8_t* e, const TextStyle& t)
{
    // The line height is the size and a quarter of it, in whole numbers: size 12 gives height 15
    // and ascent 12.
    const int16_t height = int16_t(t.size + t.size / 4), ascent = t.size;
    // Writing begins at byte 4. The first four bytes say where the run starts in the text and are
    // left as they are, so a restyled run keeps its place.
    std::memcpy(e + 4, &height, 2);
    std::memcpy(e + 6, &ascent, 2);
    std::memcpy(e + 8, &t.font, 2);
    e[10] = uint8_t(t.face);
    std::memcpy(e + 12, &t.size, 2);
    const uint32_t c = uint32_t(t.colour);
    // Each 8-bit component is widened to 16 bits by multiplying by 257, so 0x80 becomes 0x8080 and
    // 0xFF becomes 0xFFFF. The lowest byte of the packed colour is not stored.
    const uint16_t rgb[3] = { uint16_t(((c >> 24) & 0xFF) * 257), uint16_t(((c >> 16) & 0xFF) * 257),
        uint16_t(((c >> 8) & 0xFF) * 257) };
    std::memcpy(e + 14, rgb, 6);
}

// The reverse of PutRun. The justification is passed in because it belongs to the whole record and
// not to a run.
TextStyle RunOf(const uint8_t* e, uint8_t justification)
{
    TextStyle t;
    std::memcpy(&t.font, e + 8, 2);
    t.face = e[10];
    std::memcpy(&t.size, e + 12, 2);
    uint16_t rgb[3];
    std::memcpy(rgb, e + 14, 6);
    // The high byte of each component gives back the 8-bit value, 0x8080 becoming 0x80; the lowest
    // byte of the colour is set to 0.
    t.colour = int32_t(uint32_t(rgb[0] >> 8) << 24 | uint32_t(rgb[1] >> 8) << 16 | uint32_t(rgb[2] >> 8) << 8);
    t.justification = justification;
    return t;
}

// The text record of a text object: its style runs (first character, then 16 bytes).
struct TextRecordView {
    // Null when the text has no usable record. The pointer leads into the handle's block, so it
    // holds good just as long as that block stays in place.
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    int32_t runsAt = 0;  // the run count's offset, 0 without runs
    int16_t runs = 0;
};
TextRecordView ViewOf(Handle object)
{
    TextRecordView v;
    Handle h = ChartHandleOf(ChartObjectAs<ChartTextObject>(object)->textEdit);
    // The smallest record is 26 bytes: the fixed part and the 4-byte length of the styles, with no
    // text.
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < kTextRecordFixed + 4)
        return v;
    v.bytes = reinterpret_cast<uint8_t*>(*h);
    v.size = TbHandleGetSize(h);
    int32_t length = 0, styles = 0;
    std::memcpy(&length, v.bytes + 18, 4);
    // Added in 64 bits, so that a very large stored length cannot wrap round and pass the test.
    if (length < 0 || kTextRecordFixed + int64_t(length) + 4 > v.size)
        return v;
    std::memcpy(&styles, v.bytes + kTextRecordFixed + length, 4);
    // With a text of 5 bytes the style length is at 27, the run count at 31 and the first run at
    // 33.
    const int32_t at = kTextRecordFixed + length + 4;
    if (styles >= 2 && int64_t(at) + styles <= v.size) {
        std::memcpy(&v.runs, v.bytes + at, 2);
        // The count is accepted just when all its 20-byte runs fit in the styles. Otherwise it
        // becomes 0, and loops over the runs do nothing.
        if (v.runs > 0 && 2 + int32_t(v.runs) * 20 <= styles)
            v.runsAt = at;
        else
            v.runs = 0;
    }
    return v;
}

// Builds the text record by hand in the layout ViewOf reads: one run in the default style over the
// whole text. The rectangle may be empty, as `least` is 0 here.
int16_t NewText(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    ChartDocRect r {};
    if (const int16_t error = RectFromArgs(doc, params, 1, 0, &r); error != 0)
        return error;
    Handle given = ChartHandleOf(ChartArg32(params, 5));
    const int32_t length = ChartIsValidHandle(given) && given != nullptr && *given != nullptr ? TbHandleGetSize(given) : 0;
    if (length < 1)
        return kChartErrEmptyText;
    if (length > kTextLimit)
        return kChartErrTextTooLong;
    const ChartDocRect page = ChartDocumentRect(doc);
    // An empty width is replaced by the standard one, cut at the page's right edge; the height is
    // treated the same way down to the page's bottom.
    if (r.right - r.left < 1)
        r.right = std::min(r.left + kWidenedText, page.right);
    if (r.top - r.bottom < 1)
        r.bottom = std::max(r.top - kWidenedText, page.bottom);
    const TextStyle style = DefaultText(doc);
    // The fixed part, the text, the style length, the run count and one run: a text of 5 bytes
    // takes 53.
    const int32_t record = kTextRecordFixed + length + 4 + 2 + 20;
    Handle text = ChartNewHandle(record);
    if (text == nullptr)
        return -108;
    uint8_t* p = reinterpret_cast<uint8_t*>(*text);
    p[0] = style.justification;
    const TbRect shown = ChartDocToWindowRect(doc, r);
    // Both rectangles start at 0, 0 and have the object's size as converted to window coordinates,
    // not document units.
    const int16_t rects[8] = { 0, 0, int16_t(shown.bottom - shown.top), int16_t(shown.right - shown.left), 0, 0,
        int16_t(shown.bottom - shown.top), int16_t(shown.right - shown.left) };
    std::memcpy(p + 2, rects, 16);
    std::memcpy(p + 18, &length, 4);
    std::memcpy(p + kTextRecordFixed, *given, size_t(length));
    // Two bytes of run count and one run of 20.
    const int32_t styles = 22;
    std::memcpy(p + kTextRecordFixed + length, &styles, 4);
    const int16_t one = 1;
    std::memcpy(p + kTextRecordFixed + length + 4, &one, 2);
    PutRun(p + kTextRecordFixed + length + 6, style);
    Handle o = nullptr;
    if (const OSErr error = ChartNewObject(doc, kChartObjText, &o); error != 0) {
        // The object does not hold the record yet, so it is freed here when the object cannot be
        // made.
        ChartDisposeHandle(text);
        return error;
    }
    ChartObjectOf(o)->bounds = r;
    ChartObjectAs<ChartTextObject>(o)->textEdit = ChartHandleValue(text);
    // The bounds are recalculated once the text is attached, before AddNew uses them to redraw.
    ChartRecalcObjectBounds(doc, o);
    return AddNew(doc, o, result);
}

int16_t GetTextAttributes(ChartDocument& doc, void*, void** params)
{
    for (int i = 2; i <= 4; ++i)
        ChartSetArg16(params, i, int16_t(kChartNoValue));
    ChartSetArg32(params, 5, kChartNoValue);
    ChartSetArg16(params, 6, int16_t(kChartNoValue));
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (error != 0)
        return error;
    std::vector<TextStyle> styles;
    if (defaults)
        styles.push_back(DefaultText(doc));
    for (Handle o : set) {
        if (ChartObjectOf(o)->kind != kChartObjText)
            continue;
        const TextRecordView v = ViewOf(o);
        // Each run counts as a style of its own, so one text in two fonts already differs in font.
        for (int16_t i = 0; i < v.runs; ++i)
            styles.push_back(RunOf(v.bytes + v.runsAt + 2 + i * 20, v.bytes[0]));
    }
    if (styles.empty())
        return kChartErrNoAttribute;
    TextStyle t = styles[0];
    bool font = true, size = true, face = true, colour = true, just = true;
    // Gathers the face bits that all styles share: faces 3 and 1 leave 1, while faces 1 and 2
    // leave none.
    int16_t common = int16_t(t.face);
    for (const TextStyle& s : styles) {
        font = font && s.font == t.font;
        size = size && s.size == t.size;
        face = face && s.face == t.face;
        colour = colour && s.colour == t.colour;
        just = just && s.justification == t.justification;
        common = int16_t(common & s.face);
    }
    // -1 reports differing fonts, and differing sizes below.
    ChartSetArg16(params, 2, font ? t.font : int16_t(-1));
    ChartSetArg16(params, 3, size ? t.size : int16_t(-1));
    // Differing styles give the bits they all have, 0x8000 when they share none.
    ChartSetArg16(params, 4, face ? int16_t(t.face) : common != 0 ? common : int16_t(0x8000));
    // Differing colours are answered with -3, while real ones are cut to 24 bits and so are not
    // negative.
    ChartSetArg32(params, 5, colour ? ChartColourToLanguage(t.colour) & 0xFFFFFF : -3);
    ChartSetArg16(params, 6, just ? (t.justification == 0xFF ? int16_t(2) : int16_t(t.justification)) : int16_t(kChartNoValue));
    return 0;
}

int16_t SetTextAttributes(ChartDocument& doc, void*, void** params)
{
    const int16_t font = ChartArg16(params, 2), size = ChartArg16(params, 3), face = ChartArg16(params, 4);
    const int32_t colour = ChartArg32(params, 5);
    const int16_t justification = ChartArg16(params, 6);
    // An argument outside its range leaves that attribute alone. The face is a sum of bits up to
    // 31, and 0 is a real choice, plain text.
    const bool setFont = font > 0, setSize = size >= 4, setFace = face >= 0 && face <= 31, setColour = colour >= 0,
               setJust = justification >= 0 && justification <= 2;
    if (!setFont && !setSize && !setFace && !setColour && !setJust)
        return kChartErrNothingToChange;
    // Changes just the chosen attributes of one style. The defaults and each run of a text go
    // through it, so both follow the same rules.
    auto apply = [&](TextStyle& t) {
        if (setFont)
            t.font = font;
        if (setSize)
            t.size = size;
        if (setFace)
            t.face = face;
        if (setColour)
            t.colour = ChartColourFromLanguage(colour & 0xFFFFFF);
        if (setJust)
            t.justification = justification == 2 ? 0xFF : uint8_t(justification);
    };
    std::vector<Handle> set;
    bool defaults = false;
    const int16_t error = ObjectSet(doc, ChartArg32(params, 1), set, &defaults);
    if (defaults) {
        TextStyle t = DefaultText(doc);
        apply(t);
        SetDefaultText(doc, t);
        return 0;
    }
    if (error != 0)
        return error;
    bool any = false;
    for (Handle o : set) {
        if (ChartObjectOf(o)->kind == kChartObjChart) {
            // A chart takes the font, size, style and colour on its selected part.
            ChartTextStyle text { font, size, face, setColour ? ChartColourFromLanguage(colour & 0xFFFFFF) : 0 };
            // The flags tell the chart which fields to take, as the others hold the unused
            // arguments. Justification has no flag, so asking for it alone changes nothing in a
            // chart.
            const int16_t flags = int16_t((setFont ? kChartTextFont : 0) | (setSize ? kChartTextSize : 0) |
                                          (setFace ? kChartTextFace : 0) | (setColour ? kChartTextColour : 0));
            const ChartDocRect before = ChartObjectOf(o)->bounds;
            if (ChartTextSelectedPart(doc, o, flags, text)) {
                any = true;
                ChartRecomputeChart(doc, o);
                ChartInvalidateDocRect(doc, before);
                ChartInvalidateDocRect(doc, ChartObjectOf(o)->bounds);
            }
            continue;
        }
        if (ChartObjectOf(o)->kind != kChartObjText)
            continue;
        TextRecordView v = ViewOf(o);
        if (v.bytes == nullptr)
            continue;
        any = true;
        // Each run is decoded, changed and written back by itself, so a text in several fonts
        // keeps them when just the size is set. PutRun also renews the height and ascent.
        for (int16_t i = 0; i < v.runs; ++i) {
            uint8_t* e = v.bytes + v.runsAt + 2 + i * 20;
            TextStyle t = RunOf(e, v.bytes[0]);
            apply(t);
            PutRun(e, t);
        }
        // The justification is one byte for the whole text, so it is written once, outside the
        // runs.
        if (setJust)
            v.bytes[0] = justification == 2 ? 0xFF : uint8_t(justification);
        ChartRecalcObjectBounds(doc, o);
        ChartInvalidateDocRect(doc, ChartObjectOf(o)->bounds);
    }
    // Groups and drawn shapes are skipped, so a set without texts or a usable chart part ends with
    // this error.
    if (!any)
        return kChartErrNoAttribute;
    ChartMarkModified(doc);
    return 0;
}

} // namespace

// Hands out the stored defaults for callers that draw or build an object themselves. The styles
// are copied as whole structures, so their layout must match the bytes in the settings.
void ChartNewObjectDefaults(ChartDocument& doc, ChartLineStyle* line, ChartFillStyle* fill, int32_t* radius,
    uint8_t* lineEnds)
{
    std::memcpy(line, SettingsAt(doc, kDefaultLine), sizeof *line);
    // A stored width of 0 is answered as one point; the settings themselves are not changed.
    if (line->width == 0)
        line->width = int16_t(kUnits);
    std::memcpy(fill, SettingsAt(doc, kDefaultFill), sizeof *fill);
    std::memcpy(radius, SettingsAt(doc, kDefaultRadius), sizeof *radius);
    *lineEnds = *SettingsAt(doc, kDefaultLineEnds);
}

// Stores the shape defaults. A negative radius or line ends outside 0 to 3 leave the stored value
// alone, so a caller can set just one of the two.
void ChartSetNewObjectShapeDefaults(ChartDocument& doc, int32_t radius, int16_t lineEnds)
{
    if (radius >= 0)
        std::memcpy(SettingsAt(doc, kDefaultRadius), &radius, sizeof radius);
    if (lineEnds >= 0 && lineEnds <= 3)
        *SettingsAt(doc, kDefaultLineEnds) = uint8_t(lineEnds);
}

void ChartApplyNewObjectDefaults(ChartDocument& doc, Handle object, bool keepUnsetLine)
{
    // PenOf would give a text's frame, so text objects are left out and keep the frame they have.
    if (ChartLineStyle* pen = ChartObjectOf(object)->kind != kChartObjText ? PenOf(object) : nullptr) {
        ChartLineStyle line {};
        std::memcpy(&line, SettingsAt(doc, kDefaultLine), sizeof line);
        const ChartLineStyle unset {};
        // With `keepUnsetLine` a default line that is all zeros counts as not set, and the object
        // keeps its own pen. Without it the zeros are copied as well.
        if (!keepUnsetLine || std::memcmp(&line, &unset, sizeof line) != 0)
            *pen = line;
    }
    if (ChartFillStyle* fill = FillOf(object))
        std::memcpy(fill, SettingsAt(doc, kDefaultFill), sizeof *fill);
}

// Ties each handler to its command number. The handlers themselves are local to these files, so
// this registration is how they are reached. The order of the calls follows no number; what must
// agree is each number with its handler's parameter list.
void ChartInstallObjectCommands()
{
    ChartRegisterDocumentCommand(51, Publish);
    ChartRegisterDocumentCommand(52, Unpublish);
    ChartRegisterDocumentCommand(53, Subscribe);
    ChartRegisterDocumentCommand(54, DeleteNamed);
    ChartRegisterDocumentCommand(55, EditionMembers);
    ChartRegisterDocumentCommand(58, NewText);
    ChartRegisterDocumentCommand(59, NewLine);
    ChartRegisterDocumentCommand(69, GetTextAttributes);
    ChartRegisterDocumentCommand(70, SetTextAttributes);
    ChartRegisterDocumentCommand(60, NewRectangle);
    ChartRegisterDocumentCommand(61, NewOval);
    ChartRegisterDocumentCommand(64, ObjectId);
    ChartRegisterDocumentCommand(65, ObjectKind);
    ChartRegisterDocumentCommand(66, GetUserValue);
    ChartRegisterDocumentCommand(67, SetUserValue);
    ChartRegisterDocumentCommand(68, ObjectRect);
    ChartRegisterDocumentCommand(71, GetPen);
    ChartRegisterDocumentCommand(72, SetPen);
    ChartRegisterDocumentCommand(73, GetFill);
    ChartRegisterDocumentCommand(74, SetFill);
    ChartRegisterDocumentCommand(76, MoveObjects);
    ChartRegisterDocumentCommand(88, CountObjects);
    ChartRegisterDocumentCommand(62, NewPolygon);
    ChartRegisterDocumentCommand(63, NewPicture);
    ChartRegisterDocumentCommand(75, SelectObjects);
    ChartRegisterDocumentCommand(77, SizeObjects);
    ChartRegisterDocumentCommand(99, AlignObjects);
    ChartRegisterDocumentCommand(100, TextSelection);
    ChartRegisterDocumentCommand(101, SelectText);
    ChartRegisterDocumentCommand(102, InsertField);
    ChartRegisterDocumentCommand(103, InsertExpression);
    ChartRegisterDocumentCommand(118, LinesFromArrays);
    ChartRegisterDocumentCommand(119, FillsFromArrays);
}
